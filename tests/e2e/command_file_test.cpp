// Whole conversions driven by command files: the ranges, pages, file names
// and section placements of the directives reach the output files.
#include <gtest/gtest.h>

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

// The named file takes the page-0 range; the -o names, in their order, the
// two 8-bit ROMs of the page-1 range, low byte first.
TEST(CommandFileConversion, TwoRangesOnTwoPagesWithNamedFiles) {
  temp_dir dir;
  dir.write("prog.out", two_page_program().build());
  dir.write("mem.cmd",
            "--d /* DEBUG records */\n"
            "ROMS {\n"
            "  PAGE 0: PROG: origin = 0x80, length = 0x10, romwidth = 16, files = { prog.hex }\n"
            "  PAGE 1: DATA: o = 0x10 l = 0x10 w 8\n"
            "}\n");
  run_result run = run_coffhex(dir, {"prog", "mem.cmd", "-o", "d0.hex", "-o", "d1.hex"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.files(),
            (std::vector<std::string>{"d0.hex", "d1.hex", "mem.cmd", "prog.hex", "prog.out"}));
  EXPECT_EQ(dir.read("prog.hex"), debug_file({"ADDR:00000080: DATA:1122 3344 :END:"}));
  EXPECT_EQ(dir.read("d0.hex"), debug_file({"ADDR:00000010: DATA:B2 D4 :END:"}));
  EXPECT_EQ(dir.read("d1.hex"), debug_file({"ADDR:00000010: DATA:A1 C3 :END:"}));
}

// Output addresses come from paddr; 8-bit data keep one byte per word and
// two of them share a memory word. A section left out is not converted.
TEST(CommandFileConversion, SectionsWithPaddrAndDatawidth) {
  coff_image image = two_page_program();
  image.sections.push_back({.name = ".const", .load_addr = 0x90, .words = {0xEEEE}});
  temp_dir dir;
  dir.write("prog.out", image.build());
  dir.write("mem.cmd",
            "--d\n"
            "ROMS { PAGE 0: P0: o 0 l 0x1000 w 16 files {p0.dbg}\n"
            "       PAGE 1: P1: o 0 l 0x1000 w 16 files {p1.dbg} }\n"
            "SECTIONS { .text: paddr = 0x200\n"
            "           .data: paddr 0x40, datawidth 8 }\n");
  run_result run = run_coffhex(dir, {"mem.cmd", "prog"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read("p0.dbg"), debug_file({"ADDR:00000200: DATA:1122 3344 :END:"}));
  EXPECT_EQ(dir.read("p1.dbg"), debug_file({"ADDR:00000040: DATA:D4B2 :END:"}));
}

// A 32-bit memory word is two target words; its four bytes go to four
// 8-bit ROM files, the first file holding the least significant byte.
TEST(CommandFileConversion, WideMemorySplitOverFourFiles) {
  coff_image image;
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x80, .words = {0x1122, 0x3344, 0x5566, 0x7788}});
  temp_dir dir;
  dir.write("prog.out", image.build());
  dir.write("mem.cmd",
            "ROMS { R: o 0 l 0x100 memwidth 32 romwidth 8\n"
            "          files { a.dbg, b.dbg c.dbg d.dbg } }\n"
            "SECTIONS { .text: paddr 0x10 datawidth 32 }\n");
  run_result run = run_coffhex(dir, {"--d", "mem.cmd", "prog"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "\"mem.cmd\", line 1: WARNING: memwidth(32) is greater than target width(16)\n");
  EXPECT_EQ(dir.read("a.dbg"), debug_file({"ADDR:00000010: DATA:22 66 :END:"}));
  EXPECT_EQ(dir.read("b.dbg"), debug_file({"ADDR:00000010: DATA:11 55 :END:"}));
  EXPECT_EQ(dir.read("c.dbg"), debug_file({"ADDR:00000010: DATA:44 88 :END:"}));
  EXPECT_EQ(dir.read("d.dbg"), debug_file({"ADDR:00000010: DATA:33 77 :END:"}));
}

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
