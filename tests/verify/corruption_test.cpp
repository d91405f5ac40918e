// Files written by the record writers and compared with the digest of what
// they were handed: a clean file verifies, and a flipped data byte, a bad
// checksum digit, a bad address digit, a dropped record or a bad count is
// caught at its line or before it.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/record_harness.h"
#include "support/run_program.h"
#include "support/test_run.h"
#include "verify/verify.h"

namespace {

// Columns of one record line where each kind of fault is put; -1 where
// the format has no such field. The line is a data line of the format.
struct columns {
  int data;
  int checksum;  // counted from the end of the line when negative below -1
  int address;
  int count;
};

struct format_case {
  const char* name;
  int format;
  int romwidth;
  // Finds the fields in a data line (or returns nothing for other lines).
  std::function<bool(const std::string& line, columns& at)> fields;
};

void PrintTo(const format_case& c, std::ostream* os) { *os << c.name; }

bool starts(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }

int last_pair(const std::string& line) { return static_cast<int>(line.size()) - 3; }

const std::vector<format_case> FORMAT_CASES = {
    {"intel", FMT_INTEL, 1,
     [](const std::string& l, columns& at) {
       if (!starts(l, ":") || l.substr(7, 2) != "00" || l.size() < 13) return false;
       at = {9, last_pair(l), 3, 1};
       return true;
     }},
    {"motorola_s1", FMT_MOTOROLA_S1, 1,
     [](const std::string& l, columns& at) {
       if (!starts(l, "S1")) return false;
       at = {8, last_pair(l), 4, 2};
       return true;
     }},
    {"motorola_s2", FMT_MOTOROLA_S2, 1,
     [](const std::string& l, columns& at) {
       if (!starts(l, "S2")) return false;
       at = {10, last_pair(l), 6, 2};
       return true;
     }},
    {"motorola_s3", FMT_MOTOROLA_S3, 2,
     [](const std::string& l, columns& at) {
       if (!starts(l, "S3")) return false;
       at = {12, last_pair(l), 8, 2};
       return true;
     }},
    {"tektronix", FMT_TEKTRONIX, 1,
     [](const std::string& l, columns& at) {
       if (!starts(l, "%") || l[3] != '6') return false;
       at = {15, 4, 12, 1};
       return true;
     }},
    {"tagged", FMT_TAGGED, 2,
     [](const std::string& l, columns& at) {
       // Tags and values alternate; the fields are found by walking them.
       if (l.size() != 81) return false;
       size_t pos = starts(l, "K") ? 13 : 0;
       at = {-1, -1, -1, -1};
       while (pos < 72 && l[pos] != '7') {
         if (l[pos] == '9' && at.address < 0) at.address = static_cast<int>(pos) + 3;
         if (l[pos] == 'B' && at.data < 0) at.data = static_cast<int>(pos) + 1;
         pos += l[pos] == '*' ? 3 : 5;
       }
       at.checksum = static_cast<int>(pos) + 4;
       return at.data >= 0;
     }},
    {"ascii_hex", FMT_ASCII_HEX, 1,
     [](const std::string& l, columns& at) {
       if (!starts(l, "$A")) return false;
       at = {-1, -1, 4, -1};
       return true;
     }},
    {"generic", FMT_GENERIC, 2,
     [](const std::string& l, columns& at) {
       size_t tab = l.find('\t');
       if (tab == std::string::npos || starts(l, "ADDRESS") || starts(l, "-")) return false;
       at = {static_cast<int>(tab) + 2, -1, 2, -1};
       return true;
     }},
    {"debug", FMT_DEBUG, 1,
     [](const std::string& l, columns& at) {
       if (!starts(l, "ADDR:")) return false;
       at = {21, -1, 11, -1};
       return true;
     }},
};

std::vector<uint8_t> pattern(size_t count, uint8_t seed) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + 29 * i + (i >> 8));
  return bytes;
}

// Several records and checkpoints, two jumps.
const std::vector<data_run> RUNS = {
    {0x100, pattern(300, 1)}, {0x2000, pattern(9000, 2)}, {0x4100, pattern(40, 3)}};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size() - 1;
    lines.push_back(text.substr(at, nl + 1 - at));
    at = nl + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l;
  return text;
}

// Another digit in place of the one at col.
char other_digit(char c) {
  return c == '0'               ? '1'
         : c == 'F' || c == 'f' ? 'E'
         : c == '9'             ? 'A'
         : c == 'e'             ? 'd'
                                : static_cast<char>(c - 1);
}

class Corruption : public testing::TestWithParam<format_case> {
 protected:
  // Writes the runs with the format's writer and records what they were.
  void SetUp() override {
    const format_case& c = GetParam();
    lane_setup setup{c.format, c.romwidth};
    path_ = (dir_ / "out.hex").string();
    text_ = write_records(setup, RUNS, path_);
    verify_recorder recorder;
    recorder.open_lane(0, path_.c_str(), c.format, {static_cast<uint32_t>(c.romwidth), 1, 32});
    for (const data_run& run : RUNS)
      recorder.feed(0, run.addr, run.bytes.data(), static_cast<uint32_t>(c.romwidth),
                    static_cast<uint32_t>(c.romwidth),
                    static_cast<uint32_t>(run.bytes.size()) / c.romwidth);
    recorder.close_lane(0);
    ASSERT_EQ(recorder.files().size(), 1u);
    expected_ = recorder.files()[0];
    lines_ = split_lines(text_);
    columns at;
    for (size_t i = 0; i < lines_.size(); ++i)
      if (c.fields(lines_[i], at)) data_lines_.push_back(i);
    ASSERT_GT(data_lines_.size(), 2u) << text_.substr(0, 400);
  }

  // A data line well inside the file (in the second run, past its first
  // checkpoint) with the given field, or the first one that has it.
  bool pick(int columns::*field) {
    const size_t from = GetParam().format == FMT_ASCII_HEX ? 1 : 200;
    for (size_t n = 0; n < data_lines_.size(); ++n) {
      size_t i = data_lines_[(from + n) % data_lines_.size()];
      columns at;
      GetParam().fields(lines_[i], at);
      if (at.*field >= 0) {
        target_ = i;
        at_ = at;
        return true;
      }
    }
    return false;
  }

  verify_outcome verify_with(const std::vector<std::string>& lines) {
    dir_.write("out.hex", join(lines));
    return verify_file(current_run(), expected_, path_.c_str());
  }

  void expect_caught(const verify_outcome& outcome, bool exact_line) {
    const unsigned long line = target_ + 1;
    EXPECT_EQ(outcome.status, VERIFY_FAILED);
    if (exact_line)
      EXPECT_EQ(outcome.line, line) << outcome.reason;
    else
      EXPECT_LE(outcome.line, line) << outcome.reason;
    EXPECT_GT(outcome.line, 0u);
  }

  void corrupt_digit(int columns::*field, bool exact_line) {
    if (!pick(field)) GTEST_SKIP() << "the format has no such field";
    std::vector<std::string> lines = lines_;
    const int col = at_.*field;
    lines[target_][col] = other_digit(lines[target_][col]);
    expect_caught(verify_with(lines), exact_line);
  }

  temp_dir dir_;
  std::string path_, text_;
  expected_file expected_;
  std::vector<std::string> lines_;
  std::vector<size_t> data_lines_;
  size_t target_ = 0;
  columns at_{};
};

bool has_checksum(int format) {
  return format != FMT_ASCII_HEX && format != FMT_GENERIC && format != FMT_DEBUG;
}

TEST_P(Corruption, CleanFileVerifies) {
  verify_outcome outcome = verify_file(current_run(), expected_, path_.c_str());
  EXPECT_EQ(outcome.status, VERIFY_OK) << "line " << outcome.line << ": " << outcome.reason;
  EXPECT_EQ(outcome.data_bytes, 9340u);
}

TEST_P(Corruption, FlippedDataByte) {
  if (GetParam().format == FMT_ASCII_HEX) {
    // The line after an address line holds its data.
    ASSERT_TRUE(pick(&columns::address));
    std::vector<std::string> lines = lines_;
    lines[target_ + 1][0] = other_digit(lines[target_ + 1][0]);
    target_ += 1;
    return expect_caught(verify_with(lines), false);
  }
  corrupt_digit(&columns::data, has_checksum(GetParam().format));
}

TEST_P(Corruption, BadAddressDigit) {
  corrupt_digit(&columns::address, has_checksum(GetParam().format));
}

TEST_P(Corruption, DroppedRecord) {
  ASSERT_TRUE(pick(&columns::data) || pick(&columns::address));
  std::vector<std::string> lines = lines_;
  lines.erase(lines.begin() + static_cast<long>(target_));
  expect_caught(verify_with(lines), false);
}

void note_line(void* context, uint32_t, uint32_t, uint8_t, unsigned long line) {
  static_cast<std::vector<unsigned long>*>(context)->push_back(line);
}

// The error names the line and the address where the checkpoint holding
// the fault begins: at most one checkpoint before it.
TEST_P(Corruption, NamesWhereTheCheckpointOfTheFaultBegins) {
  target_ = data_lines_[data_lines_.size() * 3 / 4];
  std::vector<unsigned long> byte_lines;
  const format_case& c = GetParam();
  read_output_file(c.format, path_.c_str(), expected_.geometry, note_line, &byte_lines);
  size_t before = 0;
  while (before < byte_lines.size() && byte_lines[before] <= target_) ++before;
  if (c.format == FMT_ASCII_HEX) ++target_;  // drop the data after the address line
  const size_t k = before / CHECKPOINT_BYTES;
  ASSERT_GT(k, 0u) << "the fault should lie past the first checkpoint";

  std::vector<std::string> lines = lines_;
  lines.erase(lines.begin() + static_cast<long>(target_));
  verify_outcome outcome = verify_with(lines);
  ASSERT_EQ(outcome.status, VERIFY_FAILED);
  EXPECT_EQ(outcome.address, expected_.checkpoints.at(k).address);
  EXPECT_EQ(outcome.line, byte_lines.at(k * CHECKPOINT_BYTES));
}

// Data cut short at the end of the file.
TEST_P(Corruption, DroppedLastDataRecord) {
  std::vector<std::string> lines = lines_;
  size_t last = 0;
  columns at;
  for (size_t i = 0; i < lines.size(); ++i)
    if (GetParam().fields(lines[i], at)) last = i;
  if (GetParam().format == FMT_ASCII_HEX) last += 1;  // the data after the address line
  lines.erase(lines.begin() + static_cast<long>(last));
  EXPECT_EQ(verify_with(lines).status, VERIFY_FAILED);
}

INSTANTIATE_TEST_SUITE_P(Formats, Corruption, testing::ValuesIn(FORMAT_CASES),
                         [](const testing::TestParamInfo<format_case>& info) {
                           return std::string(info.param.name);
                         });

// The formats whose records carry a checksum, and those that also carry a
// count or length.
class ChecksumCorruption : public Corruption {};
class CountCorruption : public Corruption {};

TEST_P(ChecksumCorruption, BadChecksumDigit) { corrupt_digit(&columns::checksum, true); }

TEST_P(CountCorruption, BadCount) { corrupt_digit(&columns::count, true); }

std::vector<format_case> cases_with(int columns::*field) {
  std::vector<format_case> cases;
  for (const format_case& c : FORMAT_CASES) {
    columns at{-1, -1, -1, -1};
    // Probe a data line of the format's own writer.
    std::string text = write_records(lane_setup{c.format, c.romwidth}, {{0x100, pattern(40, 9)}});
    for (const std::string& line : split_lines(text))
      if (c.fields(line, at) && at.*field >= 0) {
        cases.push_back(c);
        break;
      }
  }
  return cases;
}

auto case_name = [](const testing::TestParamInfo<format_case>& info) {
  return std::string(info.param.name);
};

INSTANTIATE_TEST_SUITE_P(Formats, ChecksumCorruption,
                         testing::ValuesIn(cases_with(&columns::checksum)), case_name);
INSTANTIATE_TEST_SUITE_P(Formats, CountCorruption, testing::ValuesIn(cases_with(&columns::count)),
                         case_name);

TEST(Verify, DeviceIsNotARegularFile) {
  expected_file file{"/dev/null", FMT_INTEL, {1, 1, 32}, {}, 0};
  EXPECT_EQ(verify_file(current_run(), file).status, VERIFY_NOT_REGULAR);
}

TEST(Verify, MissingFileCannotBeOpened) {
  temp_dir dir;
  expected_file file{(dir / "none").string(), FMT_INTEL, {1, 1, 32}, {}, 0};
  EXPECT_EQ(verify_file(current_run(), file).status, VERIFY_CANNOT_OPEN);
}

// S1 keeps 16 address bits: a file whose records show only the low four
// digits of the addresses matches the full addresses it was handed.
TEST(Verify, TruncatedAddressesCompareInTheirBits) {
  temp_dir dir;
  std::string path = (dir / "out.m00").string();
  std::vector<data_run> runs = {{0x12340, pattern(100, 5)}, {0x3FFF0, pattern(64, 6)}};
  write_records(lane_setup{FMT_MOTOROLA_S1, 1}, runs, path);
  verify_recorder recorder;
  recorder.open_lane(3, path.c_str(), FMT_MOTOROLA_S1, geometry_for(FMT_MOTOROLA_S1, 1, 1, false));
  for (const data_run& run : runs)
    recorder.feed(3, run.addr, run.bytes.data(), 1, 1, static_cast<uint32_t>(run.bytes.size()));
  recorder.close_lane(3);
  verify_outcome outcome = verify_file(current_run(), recorder.files().at(0));
  EXPECT_EQ(outcome.status, VERIFY_OK) << outcome.line << ": " << outcome.reason;
  EXPECT_EQ(outcome.data_bytes, 164u);
}

// Two 8-bit ROMs on a 16-bit memory fed as whole memory words: the first
// file holds the first byte of every word (the less significant one in
// lane order), the second the other.
TEST(Verify, RangeFedAsMemoryWords) {
  temp_dir dir;
  const std::vector<uint8_t> words = pattern(2 * 5000, 7);
  std::vector<uint8_t> lane_bytes[2];
  for (size_t i = 0; i < words.size(); ++i) lane_bytes[i % 2].push_back(words[i]);
  verify_recorder recorder;
  const lane_geometry geometry = geometry_for(FMT_INTEL, 2, 1, false);
  for (int k = 0; k < 2; ++k) {
    std::string path = (dir / ("out.i0" + std::to_string(k))).string();
    write_records(lane_setup{FMT_INTEL, 1}, {{0x300, lane_bytes[k]}}, path);
    recorder.open_lane(k, path.c_str(), FMT_INTEL, geometry);
  }
  // In two pieces, as the loader hands data on.
  recorder.feed_range(0x300, words.data(), 4000, 2, 1);
  recorder.feed_range(0x300 + 2000, words.data() + 4000, static_cast<uint32_t>(words.size()) - 4000,
                      2, 1);
  recorder.close_lane(0);
  recorder.close_lane(1);
  ASSERT_EQ(recorder.files().size(), 2u);
  for (const expected_file& file : recorder.files()) {
    verify_outcome outcome = verify_file(current_run(), file);
    EXPECT_EQ(outcome.status, VERIFY_OK) << file.name << " line " << outcome.line;
    EXPECT_EQ(outcome.data_bytes, 5000u);
  }
}

}  // namespace
