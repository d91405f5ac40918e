// The tolerant readers of -compare, line by line: what other tools write
// (other record types and lengths, lower-case digits, headers and counts)
// gives its data at their addresses, and a damaged line its fault.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/formats.h"
#include "verify/tolerant.h"

namespace {

// A data_chunk with its bytes copied into a vector of its own, so it can be compared after the
// line is gone. The chunk's line number is not kept.
struct chunk_seen {
  uint32_t address;
  uint64_t offset;
  std::vector<uint8_t> bytes;
  bool operator==(const chunk_seen&) const = default;
};

// Prints for example 10004+0: a5 c3 12, all in hex, and sets the stream back to decimal for
// whatever is printed next.
std::ostream& operator<<(std::ostream& out, const chunk_seen& c) {
  out << std::hex << c.address << "+" << c.offset << ":";
  for (uint8_t b : c.bytes) out << " " << int(b);
  return out << std::dec;
}

struct reading {
  std::vector<chunk_seen> chunks;
  std::string fault;  // of the line that failed, or of the end check
  // Stays 0 when nothing failed; the lines count from 1.
  unsigned long fault_line = 0;
};

// The lines through the format's tolerant reader, then its end check.
reading read_lines(int format, const std::vector<std::string>& lines) {
  const tolerant_entry& entry = tolerant_table[format];
  // One state serves all the lines, because a record can affect later ones: after a segment record
  // of 1000, an Intel offset of 0004 means 0x10004.
  tolerant_state state;
  reading result;
  unsigned long number = 0;
  for (const std::string& line : lines) {
    ++number;
    // Fresh for each line, so a line without data cannot repeat the chunks of the one before.
    line_data data;
    // A null pointer means the line was accepted. On a fault the chunks of earlier lines are kept,
    // those of this line are not taken, and the end check is skipped.
    if (const char* fault = entry.read_line(state, line.data(), line.size(), number, data)) {
      result.fault = fault;
      result.fault_line = number;
      return result;
    }
    for (int i = 0; i < data.count; ++i) {
      const data_chunk& c = data.chunks[i];
      // The two pointers form a range, from which the vector copies count bytes.
      result.chunks.push_back({c.address, c.offset, {c.bytes, c.bytes + c.count}});
    }
  }
  if (const char* fault = entry.check_end(state)) {
    result.fault = fault;
    // A fault at the end belongs to no line, so it is put one past the last: the single line of
    // intel_without_end gives 2.
    result.fault_line = number + 1;
  }
  return result;
}

struct tolerant_case {
  const char* name;
  int format;
  // Without line ends, as read_line gets them here.
  std::vector<std::string> lines;
  // Compared in faulty cases too, and then holds what came before the fault: intel_without_end
  // expects both a chunk and a fault.
  std::vector<chunk_seen> chunks;
  std::string fault;
  unsigned long fault_line;
};

// The second Intel case shows that a segment record replaces the linear base and does not add to
// it: 0001 puts 0010 at 0x10010, then segment 0010 puts 0000 at 0x100. In motorola_count_off the
// raised count upsets the checksum as well, so the case also fixes that the count is the fault
// reported.
std::vector<tolerant_case> cases() {
  return {
      {"intel_segment_and_start_records_lower_case",
       FMT_INTEL,
       {":020000021000EC", ":03000400a5c3127f", ":0400000300001234b3", ":0400000512345678e3",
        ":00000001FF"},
       {{0x10004, 0, {0xA5, 0xC3, 0x12}}},
       "",
       0},
      {"intel_linear_address_then_segment",
       FMT_INTEL,
       {":020000040001F9", ":0100100034BB", ":020000020010EC", ":0100000056A9", ":00000001FF"},
       {{0x10010, 0, {0x34}}, {0x100, 0, {0x56}}},
       "",
       0},
      {"intel_bad_checksum", FMT_INTEL, {":0100100034BC"}, {}, "bad checksum", 1},
      {"intel_type_six", FMT_INTEL, {":00000006FA"}, {}, "record type not allowed", 1},
      {"intel_without_end",
       FMT_INTEL,
       {":0100100034BB"},
       {{0x10, 0, {0x34}}},
       "no end-of-file record",
       2},
      {"motorola_s1_s2_s3_headers_and_counts",
       FMT_MOTOROLA,
       {"S00F000068656C6C6F202020202000003C", "S1051000A5C382", "S206012000123492",
        "S307000130005678F9", "S5030003F9", "S9030000FC"},
       {{0x1000, 0, {0xA5, 0xC3}}, {0x12000, 0, {0x12, 0x34}}, {0x13000, 0, {0x56, 0x78}}},
       "",
       0},
      {"motorola_termination_with_an_address",
       FMT_MOTOROLA_S1,
       {"s1051000a5c382", "S9031000EC"},
       {{0x1000, 0, {0xA5, 0xC3}}},
       "",
       0},
      {"motorola_s4", FMT_MOTOROLA, {"S4030000FC"}, {}, "record type not allowed", 1},
      {"motorola_count_off",
       FMT_MOTOROLA,
       {"S1061000A5C382"},
       {},
       "count does not match the record",
       1},
      {"tektronix_short_addresses_and_any_termination",
       FMT_TEKTRONIX,
       {"%0d6353100a5c3", "%0781010"},
       {{0x100, 0, {0xA5, 0xC3}}},
       "",
       0},
      {"tektronix_bad_checksum", FMT_TEKTRONIX, {"%0D6363100A5C3"}, {}, "bad checksum", 1},
      {"ascii_hex_items_on_the_stx_line",
       FMT_ASCII_HEX,
       {"\x02 $A0080,", "12 34 56", "$a90,", "ab", "\x03", "$S0123,"},
       {{0x80, 0, {0x12, 0x34, 0x56}}, {0x90, 0, {0xAB}}},
       "",
       0},
      {"ascii_hex_text_after_etx", FMT_ASCII_HEX, {"\x02", "\x03", "12"}, {}, "text after ETX", 3},
      {"generic_any_case_and_blanks",
       FMT_GENERIC,
       {"ADDRESS\tDATA", "-------\t----", "00aB\tA5c3  1234"},
       {{0xAB, 0, {0xA5, 0xC3, 0x12, 0x34}}},
       "",
       0},
  };
}

TEST(TolerantReaders, LinesOfOtherTools) {
  for (const tolerant_case& c : cases()) {
    // All cases share one test, so the trace is what names the failing one; the checks do not
    // abort, and the remaining cases still run.
    SCOPED_TRACE(c.name);
    const reading result = read_lines(c.format, c.lines);
    EXPECT_EQ(result.chunks, c.chunks);
    EXPECT_EQ(result.fault, c.fault);
    EXPECT_EQ(result.fault_line, c.fault_line);
  }
}

}  // namespace
