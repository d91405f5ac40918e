// Whole map files of real runs of the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/map_text.h"
#include "support/run_program.h"

namespace {

std::string header(const std::string& format = "Extended Tektronix",
                   const std::string& memory_width = "16", const std::string& output_width = " 8",
                   const std::string& data_width = "16") {
  return rule('*') + "Orvex COFF/Hex Converter" + std::string(43, ' ') + " Version 3.70\n" +
         rule('*') + "\nINPUT FILE NAME: <prog.out>\nOUTPUT FORMAT:   " + format +
         "\n\nPHYSICAL MEMORY PARAMETERS\n"
         "   Default data width   :  " +
         data_width + "\n   Default memory width :  " + memory_width +
         "\n   Default output width :  " + output_width + "\n";
}

// .text and .data on page 0, .vars on page 1; .bss has no data and stays
// out of the map.
coff_image two_page_program() {
  coff_image image;
  image.entry = 0x80;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {1, 2, 3, 4}});
  image.sections.push_back({.name = ".data", .load_addr = 0x100, .words = {5, 6}});
  image.sections.push_back(
      {.name = ".bss", .load_addr = 0x200, .no_raw_data = true, .size_override = 0x10});
  image.sections.push_back({.name = ".vars", .load_addr = 0x40, .page = 1, .words = {7}});
  image.symbols.push_back({.name = "_c_int00", .value = 0x82});
  return image;
}

struct map_run {
  run_result result;
  std::string map;
};

// One whole run and the map it writes.
struct map_case {
  const char* label;
  coff_image image;
  std::vector<std::string> options;
  std::string commands;  // of conv.cmd, if any
  int status;
  std::string err;
  std::string map;
};

void PrintTo(const map_case& c, std::ostream* os) { *os << c.label; }

// Converts prog.out. Without commands the map is asked for on the command
// line, before the options; with commands they go into conv.cmd, which asks
// for the map itself, and are the only argument after the COFF file.
map_run convert(const coff_image& image, std::vector<std::string> options,
                const std::string& commands = "") {
  temp_dir dir;
  dir.write("prog.out", image.build());
  std::vector<std::string> args{"-q", "prog.out"};
  if (commands.empty()) {
    args.insert(args.end(), {"-map", "prog.map"});
  } else {
    dir.write("conv.cmd", commands);
    args.push_back("conv.cmd");
  }
  args.insert(args.end(), options.begin(), options.end());
  map_run run{run_coffhex(dir, args), ""};
  run.map = dir.read("prog.map");
  return run;
}

map_case DefaultTwoRangeConversion() {
  return {"DefaultTwoRangeConversion",
          two_page_program(),
          {},
          "",
          0,
          "",
          header() + translation_title +
              range_title("00000000..00ffffff  Page=0  Memory Width=16  ROM Width=8") +
              "   OUTPUT FILES: prog.x00 [b0..b7]\n"
              "                 prog.x01 [b8..b15]\n"
              "\n   CONTENTS: 00000080..00000083   .text Data Width=2   \n" +
              indent + "00000100..00000101   .data Data Width=2   \n" +
              range_title("00000000..00ffffff  Page=1  Memory Width=16  ROM Width=8  "
                          "\"*DEFAULT PAGE 1*\"") +
              "   OUTPUT FILES: prog.x10 [b0..b7]\n"
              "                 prog.x11 [b8..b15]\n"
              "\n   CONTENTS: 00000040..00000040   .vars Data Width=2   \n"};
}

// Two boot-loaded sections in a layout-48 table at 0x400: header (5 words),
// .text's block (3 + 3), .data's block (3 + 2) and the terminator.
coff_image boot_program() {
  coff_image image;
  image.extra_flags = 0x0010;
  image.entry = 0x1000;
  image.sections.push_back({.name = ".text", .load_addr = 0x1000, .words = {1, 2, 3}});
  image.sections.push_back({.name = ".data", .load_addr = 0x2000, .words = {4, 5}});
  image.symbols.push_back({.name = "_c_int00", .value = 0x1002});
  return image;
}

const std::string empty_page1 =
    range_title("00000000..00ffffff  Page=1  Memory Width=16  ROM Width=16  \"*DEFAULT PAGE 1*\"") +
    "   NO CONTENTS\n";

const std::string boot_program_ranges =
    translation_title + range_title("00000000..00ffffff  Page=0  Memory Width=16  ROM Width=16") +
    "   OUTPUT FILES: prog.x00 [b0..b15]\n"
    "\n   CONTENTS: 00000400..00000410   BOOT TABLE\n" +
    indent + "               .text : dest=00001000  size=00000003  width=00000002\n" + indent +
    "               .data : dest=00002000  size=00000002  width=00000002\n" + empty_page1;

const std::vector<std::string> boot_options = {"-boot", "-e",        "_c_int00", "-bootorg",
                                               "0x400", "-romwidth", "16"};

map_case BootTableWithRegistersAndEntrySymbol() {
  return {"BootTableWithRegistersAndEntrySymbol",
          boot_program(),
          boot_options,
          "",
          0,
          "",
          header("Extended Tektronix", "16", "16") +
              "\nBOOT LOADER PARAMETERS\n"
              "   Table Address: 0x0400, PAGE 0\n"
              "   Entry Point  : 0x1002  (_c_int00)\n" +
              default_registers + boot_program_ranges};
}

// Without a symbol table neither the header nor the boot-loader block is
// written: the range blocks alone. The entry symbol asked for cannot be
// found then, which is an error of its own.
map_case NoSymbolTableMeansNoHeader() {
  coff_image image = boot_program();
  image.symbols.clear();
  return {"NoSymbolTableMeansNoHeader",
          image,
          boot_options,
          "",
          1,
          ">> Requested boot table entry point symbol '_c_int00' not found\n\n",
          boot_program_ranges};
}

// The warm-boot table (control word, swwsr, bscr, 0, entry) lies at 0x40,
// before .text, and was written when .text arrived.
map_case WarmBootTableLine() {
  coff_image image = two_page_program();
  image.extra_flags = 0x0010;
  return {"WarmBootTableLine",
          image,
          {"-warm", "-bootorg", "0x40"},
          "",
          0,
          "",
          header() +
              "\nBOOT LOADER PARAMETERS\n"
              "WARM BOOT\n"
              "   Table Address: 0x0040, PAGE 0\n"
              "   Entry Point  : 0x0080\n" +
              default_registers + translation_title +
              range_title("00000000..00ffffff  Page=0  Memory Width=16  ROM Width=8") +
              "   OUTPUT FILES: prog.x00 [b0..b7]\n"
              "                 prog.x01 [b8..b15]\n"
              "\n   CONTENTS: 00000040..00000045   BOOT TABLE\n" +
              indent + "00000080..00000083   .text Data Width=2   \n" + indent +
              "00000100..00000101   .data Data Width=2   \n" +
              range_title("00000000..00ffffff  Page=1  Memory Width=16  ROM Width=8  "
                          "\"*DEFAULT PAGE 1*\"") +
              "   OUTPUT FILES: prog.x10 [b0..b7]\n"
              "                 prog.x11 [b8..b15]\n"
              "\n   CONTENTS: 00000040..00000040   .vars Data Width=2   \n"};
}

// 32-bit memory words over 8-bit ROMs: four files, one byte lane each;
// addresses still count 16-bit words, two per memory word.
map_case RangeWithFourFiles() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {1, 2, 3, 4}});
  image.symbols.push_back({.name = "_c_int00", .value = 0x80});
  return {"RangeWithFourFiles",
          image,
          {"-datawidth", "32", "-memwidth", "32"},
          "",
          0,
          ">> WARNING: memwidth(32) is greater than target width(16)\n",
          header("Extended Tektronix", "32", " 8", "32") + translation_title +
              range_title("00000000..00ffffff  Page=0  Memory Width=32  ROM Width=8") +
              "   OUTPUT FILES: prog.x00 [b0..b7]\n"
              "                 prog.x01 [b8..b15]\n"
              "                 prog.x02 [b16..b23]\n"
              "                 prog.x03 [b24..b31]\n"
              "\n   CONTENTS: 00000080..00000083   .text Data Width=4   \n" +
              range_title("00000000..00ffffff  Page=1  Memory Width=32  ROM Width=8  "
                          "\"*DEFAULT PAGE 1*\"") +
              "   NO CONTENTS\n"};
}

TEST(map_run, UnwritableMapEndsTheRunEarly) {
  temp_dir dir;
  dir.write("prog.out", two_page_program().build());
  run_result result = run_coffhex(dir, {"-q", "prog.out", "-map", "/dev/full"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            ">> error writing map file /dev/full (No space left on device)\n>> no output files "
            "written\n");
}

// Under -image each hole of a range is one fill line; .text and .data back
// to back get none between them, and .tail ends at its range's end.
map_case RomsAndSectionsWithImageAndGaps() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {1, 2, 3, 4}});
  image.sections.push_back({.name = ".data", .load_addr = 0x90, .words = {5, 6}});
  image.sections.push_back({.name = ".more", .load_addr = 0xa0, .words = {7}});
  image.sections.push_back(
      {.name = ".tail", .load_addr = 0x400, .words = std::vector<uint16_t>(0x20, 8)});
  image.symbols.push_back({.name = "_main", .value = 0x80});
  return {"RomsAndSectionsWithImageAndGaps",
          image,
          {},
          "-image -map prog.map\n"
          "ROMS {\n"
          "  LOW: origin = 0, length = 0x100, romwidth = 16,\n"
          "       fill = 0xffff, files = { low.hex }\n"
          "  HIGH: origin = 0x100, length = 0x40, romwidth = 16,\n"
          "        fill = 0x1234, files = { high.hex }\n"
          "}\n"
          "SECTIONS {\n"
          "  .text: paddr = 0x10\n"
          "  .data: paddr = 0x14\n"
          "  .more: paddr = 0x40\n"
          "  .tail: paddr = 0x120\n"
          "}\n",
          0,
          "",
          header() + translation_title +
              range_title("00000000..000000ff  Page=0  Memory Width=16  ROM Width=16  \"LOW\"") +
              "   OUTPUT FILES: low.hex [b0..b15]\n"
              "\n   CONTENTS: 00000000..0000000f   FILL = 0000ffff\n" +
              indent + "00000010..00000013   .text Data Width=2   \n" + indent +
              "00000014..00000015   .data Data Width=2   \n" + indent +
              "00000016..0000003f   FILL = 0000ffff\n" + indent +
              "00000040..00000040   .more Data Width=2   \n" + indent +
              "00000041..000000ff   FILL = 0000ffff\n" +
              range_title("00000100..0000013f  Page=0  Memory Width=16  ROM Width=16  \"HIGH\"") +
              "   OUTPUT FILES: high.hex [b0..b15]\n"
              "\n   CONTENTS: 00000100..0000011f   FILL = 00001234\n" +
              indent + "00000120..0000013f   .tail Data Width=2   \n"};
}

// The table (header 0-4, .text's block header 5-7, its 6 data words 8-0xd,
// .data's block 0xe-0x12, terminator 0x13) crosses from A into B inside
// .text's data: each block shows the table's words in its own range, and
// B shows .text again as continued.
map_case BootSectionContinuedInSecondRange() {
  coff_image image = boot_program();
  image.sections[0].words = {1, 2, 3, 4, 5, 6};
  return {"BootSectionContinuedInSecondRange",
          image,
          {},
          "-boot -map prog.map\n"
          "ROMS {\n"
          "  A: origin = 0, length = 10, romwidth = 16, files = { a.hex }\n"
          "  B: origin = 10, length = 0x100, romwidth = 16, files = { b.hex }\n"
          "}\n",
          0,
          "",
          header() +
              "\nBOOT LOADER PARAMETERS\n"
              "   Table Address: 0x0000, PAGE 0\n"
              "   Entry Point  : 0x1000\n" +
              default_registers + translation_title +
              range_title("00000000..00000009  Page=0  Memory Width=16  ROM Width=16  \"A\"") +
              "   OUTPUT FILES: a.hex [b0..b15]\n"
              "\n   CONTENTS: 00000000..00000009   BOOT TABLE\n" +
              indent + "               .text : dest=00001000  size=00000006  width=00000002\n" +
              range_title("0000000a..00000109  Page=0  Memory Width=16  ROM Width=16  \"B\"") +
              "   OUTPUT FILES: b.hex [b0..b15]\n"
              "\n   CONTENTS: 0000000a..00000013   BOOT TABLE\n" +
              indent + "               .text : (continued)\n" + indent +
              "               .data : dest=00002000  size=00000002  width=00000002\n"};
}

class map_run_test : public testing::TestWithParam<map_case> {};

TEST_P(map_run_test, WholeMap) {
  const map_case& c = GetParam();
  map_run run = convert(c.image, c.options, c.commands);
  EXPECT_EQ(run.result.status, c.status) << run.result.err;
  EXPECT_EQ(run.result.err, c.err);
  EXPECT_EQ(run.map, c.map);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, map_run_test,
    testing::Values(DefaultTwoRangeConversion(), BootTableWithRegistersAndEntrySymbol(),
                    NoSymbolTableMeansNoHeader(), WarmBootTableLine(), RangeWithFourFiles(),
                    RomsAndSectionsWithImageAndGaps(), BootSectionContinuedInSecondRange()),
    [](const testing::TestParamInfo<map_case>& info) { return std::string(info.param.label); });

}  // namespace
