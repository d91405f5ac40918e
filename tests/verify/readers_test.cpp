// Each reader on records written out by hand from the formats' own
// examples: the bytes and their addresses, and the faults it refuses.
#include "verify/readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/run_program.h"
#include "verify/line_source.h"
#include "verify/verify.h"

namespace {

// One callback's worth of reader output. The defaulted comparison covers the line number as well
// as address, index and byte, so a reader that delivers the right data but counts lines wrongly
// still fails.
struct read_byte {
  uint32_t address;
  uint32_t index;
  uint8_t byte;
  unsigned long line;
  bool operator==(const read_byte&) const = default;
};

// Prints for example 100.0=12@1: address, index and byte in hex, the line in decimal. The byte
// goes through int because a uint8_t would print as a character, and std::dec comes before the
// line because std::hex stays set on the stream.
std::ostream& operator<<(std::ostream& out, const read_byte& b) {
  return out << std::hex << b.address << "." << b.index << "=" << int(b.byte) << std::dec << "@"
             << b.line;
}

// The callback given to read_output_file. The context must point to a std::vector<read_byte>;
// bytes are appended in the order of the calls, so the later comparison checks their order too.
void collect(void* context, uint32_t address, uint32_t index, uint8_t byte, unsigned long line) {
  static_cast<std::vector<read_byte>*>(context)->push_back({address, index, byte, line});
}

struct read_case {
  const char* name;
  int format;
  lane_geometry geometry;
  // A std::string rather than a char pointer, since the binary case holds a zero byte and is built
  // with an explicit length of 4.
  std::string text;
  std::vector<read_byte> bytes;  // when the text is good
  // Lines count from 1, so 0 is free to mean that the file must be accepted.
  unsigned long bad_line;        // else: the line the reader refuses
};

// GoogleTest finds this by argument lookup and shows the case's name in place of a dump of the
// struct.
void PrintTo(const read_case& c, std::ostream* os) { *os << c.name; }

// With this geometry each data byte has an address of its own and index 0: 12 34 at 0x100 gives
// 0x100 and 0x101.
constexpr lane_geometry BYTES = {1, 1, 32};
// Here two bytes share an address and the index tells them apart: 1234 at 0x100 gives 0x12 as
// index 0 and 0x34 as index 1, and 5678 follows at 0x101.
constexpr lane_geometry WORDS = {2, 1, 32};
const std::string S0 = "S00600004844521B\n";

// The Intel and S1 cases with a bad count carry a checksum that fits the altered count, so only
// the count can be at fault: 03+01+12+34 is 4A, and its two's complement is B6. A missing end
// record, termination, ETX or footer is expected at the last line present, as there is no later
// line to name. In intel_upper_bits the value 0001 supplies the bits above 16, so 0100 becomes
// 0x10100.
const std::vector<read_case> READ_CASES = {
    {"intel",
     FMT_INTEL,
     BYTES,
     ":020100001234B7\n:00000001FF\n",
     {{0x100, 0, 0x12, 1}, {0x101, 0, 0x34, 1}},
     0},
    // The upper address bits come from the extended linear address record.
    {"intel_upper_bits",
     FMT_INTEL,
     BYTES,
     ":020000040001F9\n:020100001234B7\n:00000001FF\n",
     {{0x10100, 0, 0x12, 2}, {0x10101, 0, 0x34, 2}},
     0},
    {"intel_bad_checksum", FMT_INTEL, BYTES, ":020100001234B8\n:00000001FF\n", {}, 1},
    {"intel_bad_count", FMT_INTEL, BYTES, ":030100001234B6\n:00000001FF\n", {}, 1},
    {"intel_lower_case", FMT_INTEL, BYTES, ":020100001234b7\n:00000001FF\n", {}, 1},
    {"intel_no_end", FMT_INTEL, BYTES, ":020100001234B7\n", {}, 1},
    {"intel_after_end", FMT_INTEL, BYTES, ":00000001FF\n:020100001234B7\n", {}, 2},
    {"intel_start_address_type", FMT_INTEL, BYTES, ":040000050000008077\n:00000001FF\n", {}, 1},
    {"intel_no_line_end", FMT_INTEL, BYTES, ":020100001234B7\n:00000001FF", {}, 2},
    {"s1",
     FMT_MOTOROLA_S1,
     BYTES,
     S0 + "S10501001234B3\nS9030000FC\n",
     {{0x100, 0, 0x12, 2}, {0x101, 0, 0x34, 2}},
     0},
    {"s2",
     FMT_MOTOROLA_S2,
     BYTES,
     S0 + "S2060101001234B1\nS804000000FB\n",
     {{0x10100, 0, 0x12, 2}, {0x10101, 0, 0x34, 2}},
     0},
    {"s3",
     FMT_MOTOROLA_S3,
     BYTES,
     S0 + "S307000101001234B0\nS70500000000FA\n",
     {{0x10100, 0, 0x12, 2}, {0x10101, 0, 0x34, 2}},
     0},
    {"s1_without_header", FMT_MOTOROLA_S1, BYTES, "S10501001234B3\nS9030000FC\n", {}, 1},
    {"s1_record_in_s2_file", FMT_MOTOROLA_S2, BYTES, S0 + "S10501001234B3\nS804000000FB\n", {}, 2},
    {"s1_bad_checksum", FMT_MOTOROLA_S1, BYTES, S0 + "S10501001234B4\nS9030000FC\n", {}, 2},
    {"s1_bad_count", FMT_MOTOROLA_S1, BYTES, S0 + "S10601001234B2\nS9030000FC\n", {}, 2},
    {"s3_above_24_bits",
     FMT_MOTOROLA_S3,
     BYTES,
     S0 + "S307010101001234AF\nS70500000000FA\n",
     {{0x1010100, 0, 0x12, 2}, {0x1010101, 0, 0x34, 2}},
     0},
    {"s1_no_termination", FMT_MOTOROLA_S1, BYTES, S0 + "S10501001234B3\n", {}, 2},
    {"tektronix",
     FMT_TEKTRONIX,
     BYTES,
     "%1261C8000001001234\n%0E826800000080\n",
     {{0x100, 0, 0x12, 1}, {0x101, 0, 0x34, 1}},
     0},
    {"tektronix_bad_checksum",
     FMT_TEKTRONIX,
     BYTES,
     "%1261D8000001001234\n%0E826800000080\n",
     {},
     1},
    {"tektronix_bad_length", FMT_TEKTRONIX, BYTES, "%1461C8000001001234\n%0E826800000080\n", {}, 1},
    {"tektronix_no_termination", FMT_TEKTRONIX, BYTES, "%1261C8000001001234\n", {}, 1},
    {"ascii_hex",
     FMT_ASCII_HEX,
     BYTES,
     "\x02\n$A0100,\n12 34 \n\x03",
     {{0x100, 0, 0x12, 3}, {0x101, 0, 0x34, 3}},
     0},
    // Data before any address line begin at 0; lines run on.
    {"ascii_hex_without_address",
     FMT_ASCII_HEX,
     BYTES,
     "\x02\n12 \n34 \n\x03",
     {{0, 0, 0x12, 2}, {1, 0, 0x34, 3}},
     0},
    {"ascii_hex_line_end_after_etx", FMT_ASCII_HEX, BYTES, "\x02\n$A0100,\n12 34 \n\x03\n", {}, 4},
    {"ascii_hex_no_etx", FMT_ASCII_HEX, BYTES, "\x02\n$A0100,\n12 34 \n", {}, 3},
    {"ascii_hex_missing_blank", FMT_ASCII_HEX, BYTES, "\x02\n$A0100,\n12 345\n\x03", {}, 3},
    {"ascii_hex_upper_case_address", FMT_ASCII_HEX, BYTES, "\x02\n$A010A,\n12 34 \n\x03", {}, 2},
    {"generic",
     FMT_GENERIC,
     WORDS,
     "ADDRESS\tDATA\n-------\t----\n0100\t1234 5678 \n",
     {{0x100, 0, 0x12, 3}, {0x100, 1, 0x34, 3}, {0x101, 0, 0x56, 3}, {0x101, 1, 0x78, 3}},
     0},
    {"generic_no_heading", FMT_GENERIC, WORDS, "0100\t1234 5678 \n", {}, 1},
    {"generic_odd_digits", FMT_GENERIC, WORDS, "ADDRESS\tDATA\n-------\t----\n0100\t123 \n", {}, 3},
    {"debug",
     FMT_DEBUG,
     WORDS,
     "*** FILE HEADER ***\nADDR:00000100: DATA:1234 5678 :END:\n*** FILE FOOTER ***\n",
     {{0x100, 0, 0x12, 2}, {0x100, 1, 0x34, 2}, {0x101, 0, 0x56, 2}, {0x101, 1, 0x78, 2}},
     0},
    // A binary file has no addresses: its bytes come in order, the whole
    // file counting as line 1.
    {"binary",
     FMT_BINARY,
     {1, 1, 0},
     std::string("\x12\x34\x00\x0A", 4),
     {{0, 0, 0x12, 1}, {0, 0, 0x34, 1}, {0, 0, 0x00, 1}, {0, 0, 0x0A, 1}},
     0},
    {"debug_no_footer",
     FMT_DEBUG,
     WORDS,
     "*** FILE HEADER ***\nADDR:00000100: DATA:1234 5678 :END:\n",
     {},
     2},
    {"debug_no_end_marker",
     FMT_DEBUG,
     WORDS,
     "*** FILE HEADER ***\nADDR:00000100: DATA:1234 5678 \n*** FILE FOOTER ***\n",
     {},
     2},
};

class ReaderLines : public testing::TestWithParam<read_case> {};

// Each case goes through a real file and the public entry point. The data_bytes check ties the
// reader's own count to the number of callbacks expected.
TEST_P(ReaderLines, BytesAtTheirAddressesOrTheRefusedLine) {
  const read_case& c = GetParam();
  temp_dir dir;
  dir.write("file", c.text);
  std::vector<read_byte> bytes;
  read_outcome outcome =
      read_output_file(c.format, (dir / "file").c_str(), c.geometry, collect, &bytes);
  if (c.bad_line == 0) {
    EXPECT_TRUE(outcome.ok) << "line " << outcome.line << ": " << outcome.reason;
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(outcome.data_bytes, c.bytes.size());
  } else {
    // What was collected before the refusal is not compared, so a case with a bad line leaves its
    // bytes empty without claiming that none were delivered.
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.line, c.bad_line) << outcome.reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderLines, testing::ValuesIn(READ_CASES),
                         [](const testing::TestParamInfo<read_case>& info) {
                           // GoogleTest takes only letters, digits and underscores here and needs
                           // each name to be unique, which binds the names in READ_CASES.
                           return std::string(info.param.name);
                         });

// An over-long line is refused without the buffer growing for it.
TEST(ReaderLines, LineLongerThanAnyRecord) {
  temp_dir dir;
  dir.write("file", ":" + std::string(5000, '0') + "\n:00000001FF\n");
  std::vector<read_byte> bytes;
  read_outcome outcome =
      read_output_file(FMT_INTEL, (dir / "file").c_str(), BYTES, collect, &bytes);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.line, 1u);
}

// The line ends a reader takes: CR LF under -crlf, LF alone without; the
// CR is no part of the line. A CR inside a line is the reader's to judge;
// a last line without any line end is reported as such (ASCII-Hex ends so).
TEST(LineSource, TakesTheLineEndsItIsSetFor) {
  struct line_case {
    const char* name;
    std::string text;
    bool crlf;
    std::vector<std::string> lines;  // read before the result
    // The first result that is not LINE. After BAD_LINE_END the offending line is absent from
    // lines: in crlf_bare_lf only "a" is expected, not "b".
    line_source::result last;
  };
  const line_case cases[] = {
      {"crlf", "a\r\nbc\r\n", true, {"a", "bc"}, line_source::END},
      {"crlf_bare_lf", "a\r\nb\n", true, {"a"}, line_source::BAD_LINE_END},
      {"lf_with_cr", "a\nb\r\n", false, {"a"}, line_source::BAD_LINE_END},
      {"crlf_empty_line", "\r\n\n", true, {""}, line_source::BAD_LINE_END},
      {"crlf_open_end", "a\r\n\x03", true, {"a", "\x03"}, line_source::END},
      {"crlf_inner_cr", "a\rb\r\n", true, {"a\rb"}, line_source::END},
      {"lf", "a\n\nb\n", false, {"a", "", "b"}, line_source::END},
  };
  for (const line_case& c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    dir.write("file", c.text);
    // Binary mode keeps the C library from translating CR LF on platforms where text mode does so,
    // which would hide the very bytes under test.
    std::FILE* file = std::fopen((dir / "file").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    line_source in(file);
    // Set before the first call of next, so that the rule covers the first line too.
    in.require_line_ends(c.crlf);
    std::vector<std::string> lines;
    const char* text;
    size_t length;
    line_source::result got;
    while ((got = in.next(text, length)) == line_source::LINE) lines.emplace_back(text, length);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(got, c.last);
    std::fclose(file);
  }
  // Without a rule (the readers of -compare) every line end is taken, the
  // CR staying in the line.
  temp_dir dir;
  // One line end of each kind in the same file: with either setting of require_line_ends one of
  // the two would be refused.
  dir.write("file", "a\r\nb\n");
  std::FILE* file = std::fopen((dir / "file").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  line_source in(file);
  const char* text;
  size_t length;
  ASSERT_EQ(in.next(text, length), line_source::LINE);
  EXPECT_EQ(std::string(text, length), "a\r");
  ASSERT_EQ(in.next(text, length), line_source::LINE);
  EXPECT_EQ(std::string(text, length), "b");
  std::fclose(file);
}

// A binary file longer than the reader's buffer comes in several chunks,
// each at its offset: the file's bytes in order, nothing lost or doubled.
TEST(BinaryReader, HandsOnTheWholeFileInOrder) {
  std::string content(200000, '\0');
  // The cast keeps the low eight bits. As 7 is odd, the pattern runs through all 256 byte values
  // before repeating, so zero, CR and LF occur in the data, and neighbouring bytes always differ.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(0x5A + 7 * i);
  temp_dir dir;
  dir.write("file", content);
  // The size of bytes doubles as the offset expected of the next chunk, and in_order, once false,
  // stays false.
  struct gathered {
    std::string bytes;
    bool in_order = true;
  } seen;
  // Captures nothing; its state arrives through the context pointer, which must be the gathered
  // object passed beside it to read_binary.
  const auto take = [](void* context, const data_chunk& chunk) {
    auto* g = static_cast<gathered*>(context);
    // The address stays 0 for every chunk and only the offset advances. A gap or an overlap makes
    // the offset differ from the bytes gathered so far.
    if (chunk.address != 0 || chunk.offset != g->bytes.size() || chunk.line != 1)
      g->in_order = false;
    g->bytes.append(reinterpret_cast<const char*>(chunk.bytes), chunk.count);
    return true;
  };
  std::FILE* file = std::fopen((dir / "file").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  line_source in(file);
  read_failure failure;
  // Called directly and not through read_output_file, because the byte callback there does not
  // show the chunks and their offsets.
  EXPECT_TRUE(read_binary(in, {take, &seen}, failure));
  std::fclose(file);
  EXPECT_TRUE(seen.in_order);
  EXPECT_EQ(seen.bytes, content);
}

}  // namespace
