// -verify catches a damaged file: the test hook of the read-back changes
// one written file between its writing and its reading back, in a whole
// run of the converter. Each fault is the error naming the file, a line
// and an address at or before the fault; the run ends with status 1 and no
// file of it is put in place.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/run_in_child.h"
#include "support/run_program.h"

namespace {

enum class fault_kind { data_digit, checksum_digit, address_digit, dropped_record };

struct planted_fault {
  const char* file;  // the output file damaged, by its name as given
  fault_kind kind;
  int line;    // of the file, from 1
  int column;  // of the digit changed, from 0; a negative one counts from the line's end
};

// Another hex digit in place of c.
char other_digit(char c) { return c == '0' ? '1' : c == 'A' || c == 'a' ? '9' : c - 1; }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The hook: damages the planted file in place, in the folder where the
// run writes it (its temporary).
void plant(void* context, const char* path, const char* name) {
  const auto* fault = static_cast<const planted_fault*>(context);
  if (std::string(name) != fault->file) return;
  std::vector<std::string> lines = split_lines(read_file(path));
  ASSERT_GE(fault->line, 1);
  ASSERT_LE(fault->line, static_cast<int>(lines.size()));
  std::string& line = lines[fault->line - 1];
  if (fault->kind == fault_kind::dropped_record) {
    lines.erase(lines.begin() + (fault->line - 1));
  } else {
    // Columns from the end skip the line end.
    const int column = fault->column >= 0
                           ? fault->column
                           : static_cast<int>(line.find_last_not_of("\r\n")) + 1 + fault->column;
    line[column] = other_digit(line[column]);
  }
  std::string text;
  for (const std::string& l : lines) text += l;
  FILE* out = std::fopen(path, "wb");
  ASSERT_NE(out, nullptr);
  std::fwrite(text.data(), 1, text.size(), out);
  std::fclose(out);
}

// The hook of one run, handed to it with its arguments; the fault lives
// until the run ends.
written_file_hook planted_hook(planted_fault& fault) { return {plant, &fault}; }

// 6000 words at 0x100 for two 8-bit ROMs: each file holds 6000 bytes, two
// checkpoints of the read-back, the second from address 0x1100 (4096
// bytes on). The faults go into the record of address 0x1400, inside it.
coff_image one_long_section() {
  coff_image image;
  std::vector<uint16_t> words(6000);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(0x3C5A + 0x0123 * i);
  image.sections.push_back({.name = ".text", .load_addr = 0x100, .words = words});
  return image;
}

std::map<std::string, std::string> snapshot(const temp_dir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.files()) files[name] = dir.read(name);
  return files;
}

struct seam_case {
  const char* name;
  const char* option;  // the format
  planted_fault fault;
  std::string error;
};

void PrintTo(const seam_case& c, std::ostream* os) { *os << c.name; }

// Intel and Extended Tektronix lines hold 32 bytes each, from 0x100: the
// record of 0x1400 is line 153, and the second checkpoint begins on line
// 129 (0x1100). A record whose checksum no longer fits is named itself; a
// record gone is found where its checkpoint's digest differs, named by the
// line and the address where that checkpoint begins.
//
// Generic lines hold 20 bytes below two heading lines: the fault goes into
// line 246 (0x13FC), and the second checkpoint begins inside line 207.
// Generic records carry no checksum: every fault there is named by its
// checkpoint.
const seam_case SEAM_CASES[] = {
    {"intel_data_byte",
     "-i",
     {"prog.i01", fault_kind::data_digit, 153, 9},
     "verification failed: prog.i01, line 153, address 01100h"},
    {"intel_checksum_digit",
     "-i",
     {"prog.i01", fault_kind::checksum_digit, 153, -1},
     "verification failed: prog.i01, line 153, address 01100h"},
    {"intel_address_digit",
     "-i",
     {"prog.i01", fault_kind::address_digit, 153, 4},
     "verification failed: prog.i01, line 153, address 01100h"},
    {"intel_dropped_record",
     "-i",
     {"prog.i01", fault_kind::dropped_record, 153, 0},
     "verification failed: prog.i01, line 129, address 01100h"},
    {"tektronix_data_byte",
     "-x",
     {"prog.x01", fault_kind::data_digit, 153, 15},
     "verification failed: prog.x01, line 153, address 01100h"},
    {"tektronix_checksum_digit",
     "-x",
     {"prog.x01", fault_kind::checksum_digit, 153, 4},
     "verification failed: prog.x01, line 153, address 01100h"},
    {"tektronix_address_digit",
     "-x",
     {"prog.x01", fault_kind::address_digit, 153, 12},
     "verification failed: prog.x01, line 153, address 01100h"},
    {"tektronix_dropped_record",
     "-x",
     {"prog.x01", fault_kind::dropped_record, 153, 0},
     "verification failed: prog.x01, line 129, address 01100h"},
    {"generic_data_byte",
     "--b",
     {"prog.s01", fault_kind::data_digit, 246, 6},
     "verification failed: prog.s01, line 207, address 01100h"},
    {"generic_address_digit",
     "--b",
     {"prog.s01", fault_kind::address_digit, 246, 2},
     "verification failed: prog.s01, line 207, address 01100h"},
    {"generic_dropped_record",
     "--b",
     {"prog.s01", fault_kind::dropped_record, 246, 0},
     "verification failed: prog.s01, line 207, address 01100h"},
};

class VerifySeam : public testing::TestWithParam<seam_case> {};

TEST_P(VerifySeam, DamageIsCaughtAndNothingIsPutInPlace) {
  const seam_case& c = GetParam();
  temp_dir dir;
  dir.write("prog.out", one_long_section().build());
  // An older file of a name the run writes stays as it was.
  const std::string old_name = std::string(c.fault.file).substr(0, 6) + "00";
  dir.write(old_name, "from an earlier run\n");
  const auto before = snapshot(dir);
  planted_fault fault = c.fault;
  run_result result =
      run_converter_in_child(dir, {"-q", "-verify", c.option, "prog.out"}, planted_hook(fault));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, ">> " + c.error + "\n>> no output files written\n");
  EXPECT_EQ(snapshot(dir), before);
}

INSTANTIATE_TEST_SUITE_P(Faults, VerifySeam, testing::ValuesIn(SEAM_CASES),
                         [](const testing::TestParamInfo<seam_case>& info) {
                           return std::string(info.param.name);
                         });

// The same run with the hook on a file the run does not write: both files
// verify and are put in place.
TEST(VerifySeamRun, UndamagedRunPutsItsFilesInPlace) {
  temp_dir dir;
  dir.write("prog.out", one_long_section().build());
  planted_fault elsewhere{"other.hex", fault_kind::data_digit, 1, 1};
  run_result result =
      run_converter_in_child(dir, {"-verify", "-i", "prog.out"}, planted_hook(elsewhere));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(result.out.ends_with("\nverified 2 output files: 12000 data bytes\n")) << result.out;
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"prog.i00", "prog.i01", "prog.out"}));
}

}  // namespace
