// Whole conversions driven by command files: the ranges, pages, file names
// and section placements of the directives reach the output files.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/run_program.h"

namespace {

// .text on page 0 and .data on page 1; two words each, so that the order
// of the halves of a word shows in every output file.
coff_image two_page_program() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1122, 0x3344}});
  image.sections.push_back(
      {.name = ".data", .load_addr = 0x10, .page = 1, .words = {0xA1B2, 0xC3D4}});
  return image;
}

std::string debug_file(const std::vector<std::string>& records) {
  std::string text = "*** FILE HEADER ***\n";
  for (const std::string& record : records) text += record + "\n";
  return text + "*** FILE FOOTER ***\n";
}

coff_image with_const(coff_image image) {
  image.sections.push_back({.name = ".const", .load_addr = 0x90, .words = {0xEEEE}});
  return image;
}

coff_image four_words() {
  coff_image image;
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x80, .words = {0x1122, 0x3344, 0x5566, 0x7788}});
  return image;
}

// A run on prog.out with mem.cmd: the messages, and every file it writes
// beside the two inputs, whole.
struct command_file_case {
  const char* label;
  coff_image image;
  std::string commands;
  std::vector<std::string> args;
  std::string err;
  std::map<std::string, std::string> outputs;
};

void PrintTo(const command_file_case& c, std::ostream* os) { *os << c.label; }

class command_file_run : public testing::TestWithParam<command_file_case> {};

TEST_P(command_file_run, WritesEveryFileWhole) {
  const command_file_case& c = GetParam();
  temp_dir dir;
  dir.write("prog.out", c.image.build());
  dir.write("mem.cmd", c.commands);
  run_result run = run_coffhex(dir, c.args);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, c.err);
  std::vector<std::string> expected_names = {"mem.cmd", "prog.out"};
  for (const auto& [name, text] : c.outputs) expected_names.push_back(name);
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(dir.files(), expected_names);
  for (const auto& [name, text] : c.outputs)
    EXPECT_EQ(dir.exists(name) ? dir.read(name) : "<missing>", text) << name;
}

INSTANTIATE_TEST_SUITE_P(
    CommandFileConversion, command_file_run,
    testing::Values(
        // The named file takes the page-0 range; the -o names, in their
        // order, the two 8-bit ROMs of the page-1 range, low byte first.
        command_file_case{
            "TwoRangesOnTwoPagesWithNamedFiles",
            two_page_program(),
            "--d /* DEBUG records */\n"
            "ROMS {\n"
            "  PAGE 0: PROG: origin = 0x80, length = 0x10, romwidth = 16, files = { prog.hex }\n"
            "  PAGE 1: DATA: o = 0x10 l = 0x10 w 8\n"
            "}\n",
            {"prog", "mem.cmd", "-o", "d0.hex", "-o", "d1.hex"},
            "",
            {{"prog.hex", debug_file({"ADDR:00000080: DATA:1122 3344 :END:"})},
             {"d0.hex", debug_file({"ADDR:00000010: DATA:B2 D4 :END:"})},
             {"d1.hex", debug_file({"ADDR:00000010: DATA:A1 C3 :END:"})}}},
        // Output addresses come from paddr; 8-bit data keep one byte per word
        // and two of them share a memory word. A section left out is not
        // converted.
        command_file_case{"SectionsWithPaddrAndDatawidth",
                          with_const(two_page_program()),
                          "--d\n"
                          "ROMS { PAGE 0: P0: o 0 l 0x1000 w 16 files {p0.dbg}\n"
                          "       PAGE 1: P1: o 0 l 0x1000 w 16 files {p1.dbg} }\n"
                          "SECTIONS { .text: paddr = 0x200\n"
                          "           .data: paddr 0x40, datawidth 8 }\n",
                          {"mem.cmd", "prog"},
                          "",
                          {{"p0.dbg", debug_file({"ADDR:00000200: DATA:1122 3344 :END:"})},
                           {"p1.dbg", debug_file({"ADDR:00000040: DATA:D4B2 :END:"})}}},
        // A 32-bit memory word is two target words; its four bytes go to four
        // 8-bit ROM files, the first file holding the least significant byte.
        command_file_case{
            "WideMemorySplitOverFourFiles",
            four_words(),
            "ROMS { R: o 0 l 0x100 memwidth 32 romwidth 8\n"
            "          files { a.dbg, b.dbg c.dbg d.dbg } }\n"
            "SECTIONS { .text: paddr 0x10 datawidth 32 }\n",
            {"--d", "mem.cmd", "prog"},
            "\"mem.cmd\", line 1: WARNING: memwidth(32) is greater than target width(16)\n",
            {{"a.dbg", debug_file({"ADDR:00000010: DATA:22 66 :END:"})},
             {"b.dbg", debug_file({"ADDR:00000010: DATA:11 55 :END:"})},
             {"c.dbg", debug_file({"ADDR:00000010: DATA:44 88 :END:"})},
             {"d.dbg", debug_file({"ADDR:00000010: DATA:33 77 :END:"})}}}),
    [](const testing::TestParamInfo<command_file_case>& info) {
      return std::string(info.param.label);
    });

// A syntax error refuses the conversion: nothing is written.
TEST(CommandFileConversion, SyntaxErrorRefusesTheConversion) {
  temp_dir dir;
  dir.write("prog.out", two_page_program().build());
  dir.write("mem.cmd", "ROMS { R: o 0 l 0x100, }\n");
  run_result run = run_coffhex(dir, {"mem.cmd", "prog"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.out.find("ROMS { R: o 0 l 0x100, }\n                        ^\n"),
            std::string::npos);
  EXPECT_EQ(run.err,
            "\"mem.cmd\", line 1: syntax error\n"
            ">> fatal errors prevent conversion (aborting)\n");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"mem.cmd", "prog.out"}));
}

}  // namespace
