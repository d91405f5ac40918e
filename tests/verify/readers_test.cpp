// Each reader on records written out by hand from the formats' own
// examples: the bytes and their addresses, and the faults it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/run_program.h"
#include "verify/verify.h"

namespace {

struct read_byte {
  uint32_t address;
  uint32_t index;
  uint8_t byte;
  unsigned long line;
  bool operator==(const read_byte&) const = default;
};

std::ostream& operator<<(std::ostream& out, const read_byte& b) {
  return out << std::hex << b.address << "." << b.index << "=" << int(b.byte) << std::dec << "@"
             << b.line;
}

void collect(void* context, uint32_t address, uint32_t index, uint8_t byte, unsigned long line) {
  static_cast<std::vector<read_byte>*>(context)->push_back({address, index, byte, line});
}

struct read_case {
  const char* name;
  int format;
  lane_geometry geometry;
  std::string text;
  std::vector<read_byte> bytes;  // when the text is good
  unsigned long bad_line;        // else: the line the reader refuses
};

void PrintTo(const read_case& c, std::ostream* os) { *os << c.name; }

constexpr lane_geometry BYTES = {1, 1, 32};
constexpr lane_geometry WORDS = {2, 1, 32};
const std::string S0 = "S00600004844521B\n";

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
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.line, c.bad_line) << outcome.reason;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderLines, testing::ValuesIn(READ_CASES),
                         [](const testing::TestParamInfo<read_case>& info) {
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

}  // namespace
