// -verify in whole runs of the real program: every format and lane layout
// reads back clean, with the files and messages of the run without it and
// one more line on standard output; an output that is no regular file
// cannot be read back and says so.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/format_fixture.h"
#include "support/run_program.h"

namespace {

const std::string IMAGE_RANGE_8 =
    "ROMS\n{\n  PAGE 0:\n"
    "    EPROM: origin = 0x40, length = 0x4000, romwidth = 8, memwidth = 16\n}\n";

struct layout_case {
  const char* name;
  std::vector<std::string> options;  // after the format option
  std::string command_file;          // empty: none
  bool sixteen_bit_roms;             // every file takes 16-bit ROM words
  coff_image image;
  // What the verified line says: the hex files of the run and the data
  // bytes they hold.
  int files;
  unsigned long data_bytes;
};

std::vector<layout_case> layout_cases() {
  const coff_image image = two_sections();
  return {
      {"rom8_mem16", {}, "", false, image, 2, 232},
      {"rom16", {"-romwidth", "16"}, "", true, image, 1, 232},
      {"rom32_mem16", {"-romwidth", "32"}, "", false, image, 1, 232},
      {"mem8", {"-memwidth", "8", "-romwidth", "8"}, "", false, image, 1, 232},
      {"byte_rom8", {"-byte"}, "", false, image, 2, 232},
      {"byte_rom16", {"-byte", "-romwidth", "16"}, "", true, image, 1, 232},
      {"image_rom8", {"-image", "-fill", "0x5AA5"}, IMAGE_RANGE_8, false, image, 2, 2 * 0x4000},
      {"image_zero_rom16",
       {"-image", "-zero", "-fill", "0xA5C3"},
       IMAGE_RANGE_16,
       true,
       image,
       1,
       2 * 0x4000},
      {"several_ranges", {}, TWO_RANGES, false, image, 3, 232},
      {"boot_table", {"-boot", "-romwidth", "16"}, "", true, boot_image(), 1, 12},
      {"boot_table_rom8", {"-boot"}, "", false, boot_image(), 2, 12},
  };
}

struct verify_case {
  format_row format;
  layout_case layout;
};

void PrintTo(const verify_case& c, std::ostream* os) {
  *os << c.format.name << "/" << c.layout.name;
}

std::map<std::string, std::string> snapshot(const temp_dir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.files()) files[name] = dir.read(name);
  return files;
}

// The run of a case in a fresh folder, with the extra arguments first.
struct case_run {
  temp_dir dir;
  run_result result;
};

void run_case(case_run& run, const verify_case& c, const std::vector<std::string>& extra) {
  const layout_case& layout = c.layout;
  run.dir.write("prog.out", layout.image.build());
  std::vector<std::string> args = extra;
  args.push_back(c.format.option);
  args.insert(args.end(), layout.options.begin(), layout.options.end());
  args.push_back("prog.out");
  if (!layout.command_file.empty()) {
    run.dir.write("ranges.cmd", layout.command_file);
    args.push_back("ranges.cmd");
  }
  run.result = run_coffhex(run.dir, args);
}

std::string verified_line(int files, unsigned long data_bytes) {
  return "verified " + std::to_string(files) + (files == 1 ? " output file: " : " output files: ") +
         std::to_string(data_bytes) + " data bytes\n";
}

class VerifyRun : public testing::TestWithParam<verify_case> {};

// The verified run writes the same files and messages as the plain run,
// and says on its last line how many files and data bytes it read back.
TEST_P(VerifyRun, CleanRunVerifies) {
  const layout_case& layout = GetParam().layout;
  case_run plain, verified;
  run_case(plain, GetParam(), {});
  run_case(verified, GetParam(), {"-verify"});
  ASSERT_EQ(plain.result.status, 0) << plain.result.err;
  EXPECT_EQ(verified.result.status, 0);
  EXPECT_EQ(verified.result.err, plain.result.err);
  EXPECT_EQ(verified.result.out, plain.result.out + verified_line(layout.files, layout.data_bytes));
  EXPECT_EQ(snapshot(verified.dir), snapshot(plain.dir));
}

std::vector<verify_case> all_cases() {
  std::vector<verify_case> cases;
  for (const layout_case& layout : layout_cases())
    for (const format_row& f : FORMAT_ROWS)
      if (f.format != FMT_TAGGED || layout.sixteen_bit_roms) cases.push_back({f, layout});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FormatsAndLayouts, VerifyRun, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<verify_case>& info) {
                           return std::string(info.param.format.name) + "_" +
                                  info.param.layout.name;
                         });

// The option in a command file, and -q, which keeps the line back.
TEST(VerifyOption, FromACommandFileAndQuiet) {
  const coff_image image = two_sections();
  struct {
    std::vector<std::string> args;
    std::string out;
  } const cases[] = {
      {{"prog.out", "ranges.cmd"},
       "Orvex COFF/Hex Converter          Version 3.70\n"
       "Copyright (c) the Orvex tool chain developers\n"
       "Translating prog.out to Intel format...\n"
       "   \"prog.out\"   ==> .text\n"
       "   \"prog.out\"   ==> .data\n"
       "verified 3 output files: 232 data bytes\n"},
      {{"-q", "prog.out", "ranges.cmd"}, ""},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.args[0]);
    temp_dir dir;
    dir.write("prog.out", image.build());
    dir.write("ranges.cmd", "-i -verify\n" + TWO_RANGES);
    run_result result = run_coffhex(dir, test.args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, test.out);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"prog.i00", "prog.i01", "prog.i10", "prog.out",
                                                     "ranges.cmd"}));
  }
}

// A device takes its data but cannot be read back: a warning, and the
// other file still verifies and is put in place.
TEST(VerifyOption, DeviceCannotBeVerified) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  run_result result =
      run_coffhex(dir, {"-q", "-i", "-verify", "-o", "/dev/null", "-o", "odd.hex", "prog.out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, ">> WARNING: cannot verify /dev/null (not a regular file)\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"odd.hex", "prog.out"}));

  result = run_coffhex(dir, {"-i", "-verify", "-o", "/dev/null", "-o", "odd.hex", "prog.out"});
  EXPECT_EQ(result.err, ">> WARNING: cannot verify /dev/null (not a regular file)\n");
  EXPECT_TRUE(result.out.ends_with("\nverified 1 output file: 116 data bytes\n")) << result.out;
}

// Two dashes make it the second-dash word --v: loader details, no
// read-back.
TEST(VerifyOption, TwoDashesAreTheVerboseWord) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  run_result verbose = run_coffhex(dir, {"-i", "--v", "prog.out"});
  run_result result = run_coffhex(dir, {"-i", "--verify", "prog.out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, ">> WARNING: --verify taken as --v\n");
  EXPECT_EQ(result.out, verbose.out);
  EXPECT_EQ(result.out.find("verified"), std::string::npos);
}

// A full 16M-word range under -image, read back through two 8-bit lanes:
// what is kept for the comparison does not grow with the image (16 bytes
// per 4 KiB of a lane's stream), so memory stays near that of a range of
// 16 words.
TEST(VerifyOption, FullImageRangeVerifiesInSmallMemory) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  dir.write("full.cmd", "ROMS { ALL: origin = 0, length = 0x1000000 }\n");
  dir.write("small.cmd", "ROMS { ALL: origin = 0x80, length = 0x10 }\n");
  run_result full = run_coffhex(dir, {"-verify", "-i", "-image", "prog.out", "full.cmd"});
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.err, "");
  EXPECT_TRUE(full.out.ends_with("\nverified 2 output files: 33554432 data bytes\n")) << full.out;
  run_result small = run_coffhex(dir, {"-verify", "-i", "-image", "prog.out", "small.cmd"});
  EXPECT_TRUE(small.out.ends_with("\nverified 2 output files: 32 data bytes\n")) << small.out;
  // Whatever the build adds (sanitizers) is in both runs.
  EXPECT_LT(full.max_rss_kib, small.max_rss_kib + 4 * 1024);
}

}  // namespace
