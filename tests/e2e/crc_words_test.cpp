// Whole runs with CRC words in a range: the value in the files, on
// standard output, in the map and in the JSON map equals the CRC that
// Python computes over the memory words read back by srec_cat; and every
// refusal, with nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "map/report_check.h"
#include "support/coff_writer.h"
#include "support/format_fixture.h"
#include "support/run_program.h"

namespace {

const std::string banner =
    "Orvex COFF/Hex Converter          Version 3.70\n"
    "Copyright (c) the Orvex tool chain developers\n";

// Code and data with a gap between them, both below the CRC.
coff_image crc_image(bool big_endian) {
  // .text takes 41 words, 0x80..0xA8, and .data 20 words, 0x300..0x313. The CRC addresses in
  // REFUSALS and the boot table checks are worked out from these sizes, so a change here moves the
  // expected overlaps too.
  coff_image image;
  image.big_endian_data = big_endian;
  image.entry = 0x80;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = word_pattern(41, 0x1234)});
  image.sections.push_back(
      {.name = ".data", .load_addr = 0x300, .words = word_pattern(20, 0xBEEF)});
  return image;
}

// One run and what it must show. The origin, address and file names repeat what command_file says,
// because the test does not parse the directive; change them together.
struct crc_case {
  const char* name;
  bool big_endian;
  std::vector<std::string> options;
  std::string command_file;
  // Text expected in the "Translating prog.out to ..." line of standard output.
  const char* format_name;
  const char* algorithm;  // for the referee: crc16 or crc32
  const char* layout;     // how the referee reads the words back
  // The srec_cat input option for the format; it is put after each file name when the referee's
  // command is built.
  const char* reader;
  std::vector<std::string> files;
  // First address of the range. The CRC covers origin up to address - 1, so the slot itself is not
  // part of its own sum.
  uint32_t origin;
  uint32_t address;
  uint32_t last;  // last address of the value
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failing case would be shown as a dump of raw bytes.
void PrintTo(const crc_case& c, std::ostream* os) { *os << c.name; }

// The range is 0x40..0x43F. A CRC-32 needs two 16-bit words, so 0x43E is the last address where it
// fits. The constants below also vary the spelling on purpose of coverage: upper or lower case,
// with or without the equals sign, with or without a comma before the word.
const char* const two_lanes_crc32 =
    "ROMS { ROM: origin = 0x40, length = 0x400, files = { lo.hex hi.hex } CRC32 = 0x43E }\n";
const char* const two_lanes_crc16 =
    "ROMS { ROM: origin = 0x40, length = 0x400, files = { lo.hex hi.hex }, crc16 0x43F }\n";
// With memwidth = 8 an address holds one byte, so the CRC-32 takes four addresses, 0x43C..0x43F,
// and the CRC-16 below takes two, 0x43E..0x43F.
const char* const byte_memory_crc32 =
    "ROMS { ROM: origin = 0x40, length = 0x400, memwidth = 8, files = { rom.hex } crc32 0x43C }\n"
    "SECTIONS { .text: paddr = 0x80 .data: paddr = 0x200 }\n";
const char* const byte_memory_crc16 =
    "ROMS { ROM: origin = 0x40, length = 0x400, memwidth = 8, files = { rom.hex } CRC16 = 0x43E }\n"
    "SECTIONS { .text: paddr = 0x80 .data: paddr = 0x200 }\n";
const char* const wide_rom_crc32 =
    "ROMS { ROM: origin = 0x40, length = 0x400, romwidth = 32, files = { rom.hex } crc32 = 0x43E "
    "}\n";
const char* const word_rom_crc16 =
    "ROMS { ROM: origin = 0x40, length = 0x400, romwidth = 16, files = { rom.hex } crc16 = 0x43F "
    "}\n";

// In each case the value ends on 0x43F, the last address of the range. How far it reaches back
// depends on memory width and algorithm: one address for a CRC-16 in 16-bit memory, two for a
// CRC-32 there or a CRC-16 in bytes, four for a CRC-32 in bytes. The layout string must match the
// widths and the byte order of the case, or the referee reads other words than the program summed.
const std::vector<crc_case> CRC_CASES = {
    {"w16_rom8_little_endian_crc32",
     false,
     {"-i"},
     two_lanes_crc32,
     "Intel",
     "crc32",
     "w16x8",
     "-Intel",
     {"lo.hex", "hi.hex"},
     0x40,
     0x43E,
     0x43F},
    {"w16_rom8_big_endian_crc32",
     true,
     {"-m3"},
     two_lanes_crc32,
     "Motorola-S3",
     "crc32",
     "w16x8",
     "-Motorola",
     {"lo.hex", "hi.hex"},
     0x40,
     0x43E,
     0x43F},
    {"w16_rom8_big_endian_crc16",
     true,
     {"-x"},
     two_lanes_crc16,
     "Extended Tektronix",
     "crc16",
     "w16x8",
     "-Tektronix_Extended",
     {"lo.hex", "hi.hex"},
     0x40,
     0x43F,
     0x43F},
    {"w16_rom8_order_ms_crc16",
     false,
     {"-i", "-order", "MS"},
     two_lanes_crc16,
     "Intel",
     "crc16",
     "w16x8",
     "-Intel",
     {"lo.hex", "hi.hex"},
     0x40,
     0x43F,
     0x43F},
    {"w8_order_ms_crc32",
     false,
     {"-a", "-order", "MS"},
     byte_memory_crc32,
     "ASCII-Hex",
     "crc32",
     "w8",
     "-Ascii_Hex",
     {"rom.hex"},
     0x40,
     0x43C,
     0x43F},
    {"w8_order_ls_crc16",
     false,
     {"-i"},
     byte_memory_crc16,
     "Intel",
     "crc16",
     "w8ls",
     "-Intel",
     {"rom.hex"},
     0x40,
     0x43E,
     0x43F},
    {"w16_rom32_crc32",
     false,
     {"-m3", "-byte"},
     wide_rom_crc32,
     "Motorola-S3",
     "crc32",
     "w16r32",
     "-Motorola",
     {"rom.hex"},
     0x40,
     0x43E,
     0x43F},
    {"w16_rom16_big_endian_crc16",
     true,
     {"-i", "-byte"},
     word_rom_crc16,
     "Intel",
     "crc16",
     "w16",
     "-Intel",
     {"rom.hex"},
     0x40,
     0x43F,
     0x43F},
};

// The digits argument is a minimum width: hex_text(0x43E, 8) gives "0000043e" and hex_text(0x43E,
// 1) gives "43e". Eight digits and the terminator fit the buffer with room to spare.
std::string hex_text(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

class CrcWords : public testing::TestWithParam<crc_case> {};

// One run is judged by an outside computation: the referee script supplies the CRC, and the other
// checks compare the program's own reports with that value, so no CRC is written down in the
// cases.
TEST_P(CrcWords, SlotStdoutMapAndJsonHoldTheCrcOfTheWordsReadBack) {
  const crc_case& c = GetParam();
  temp_dir dir;
  dir.write("prog.out", crc_image(c.big_endian).build());
  dir.write("run.cmd", c.command_file);
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"-image", "-fill", "0x1234", "-map", "run.map", "-json", "run.json",
                           "prog.out", "run.cmd"});
  run_result result = run_coffhex(dir, args);
  ASSERT_EQ(result.err, "");
  ASSERT_EQ(result.status, 0);

  // The referee gets the algorithm, the layout, the origin and the slot's address in decimal, then
  // the file and reader pairs in the order of c.files. That order matters for two lanes, where
  // lo.hex comes before hi.hex.
  std::string command = std::string("/usr/bin/python3 '") + COFFHEX_SOURCE_DIR +
                        "/tests/e2e/checksum_referee.py' crc " + c.algorithm + " " + c.layout +
                        " " + std::to_string(c.origin) + " " + std::to_string(c.address);
  for (const std::string& file : c.files) command += std::string(" ") + c.reader + " " + file;
  const std::string said = command_output(dir, command);
  const bool crc32 = std::string(c.algorithm) == "crc32";
  const int digits = crc32 ? 8 : 4;
  // The expected text is "crc=", the digits, " slot=", the digits and a newline: 27 characters for
  // CRC-32 and 19 for CRC-16. It has to be an ASSERT, since substr and stoul below would throw on
  // an empty or foreign answer.
  ASSERT_EQ(said.size(), 4 + digits + 6 + digits + 1) << said;
  const std::string crc = said.substr(4, digits);
  // crc is what the referee computed and slot what it found at the address. Building both halves
  // from the same string makes this the check that the stored value is right.
  EXPECT_EQ(said, "crc=" + crc + " slot=" + crc + "\n");
  const uint32_t value = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));

  const std::string name = crc32 ? "CRC-32" : "CRC-16";
  // The printed range stops one below the slot. For an address of 0x43E it reads
  // 00000040..0000043d, and the place is written as 043eh, with a leading zero and no padding.
  EXPECT_EQ(result.out, banner + "Translating prog.out to " + c.format_name + " format...\n" +
                            "   \"prog.out\"   ==> .text\n   \"prog.out\"   ==> .data\n   " + name +
                            " of ROM " + hex_text(c.origin, 8) + ".." + hex_text(c.address - 1, 8) +
                            ": " + crc + " at 0" + hex_text(c.address, 1) + "h\n");
  // The map gives the addresses of the value, not of the summed range: 0000043e..0000043f for a
  // two-word CRC-32, and 0000043f..0000043f for a one-word CRC-16.
  EXPECT_NE(dir.read("run.map").find(hex_text(c.address, 8) + ".." + hex_text(c.last, 8) + "   " +
                                     name + " = " + crc + "\n"),
            std::string::npos)
      << dir.read("run.map");
  const std::string algorithm = crc32 ? "CRC-32/ISO-HDLC" : "CRC-16/IBM-3740";
  // Under -byte the files count their own bytes: two per 16-bit word.
  const bool bytes = std::find(c.options.begin(), c.options.end(), "-byte") != c.options.end();
  // For a CRC-32 at 0x43E..0x43F this gives 0x87C..0x87F, four bytes. The + 1 on the last address
  // takes in the second byte of the last word.
  const uint32_t file_first = bytes ? 2 * c.address : c.address;
  const uint32_t file_last = bytes ? 2 * c.last + 1 : c.last;
  // The whole object is searched for as text, so key order, spacing and decimal numbers count as
  // part of the expected format.
  EXPECT_NE(dir.read("run.json")
                .find("{\"kind\": \"crc\", \"first\": " + std::to_string(c.address) +
                      ", \"last\": " + std::to_string(c.last) +
                      ", \"file_first\": " + std::to_string(file_first) +
                      ", \"file_last\": " + std::to_string(file_last) + ", \"algorithm\": \"" +
                      algorithm + "\", \"value\": " + std::to_string(value) + "}"),
            std::string::npos)
      << dir.read("run.json");
}

// The picture draws the CRC as a band of its own colour, named in the
// legend, and stays a picture that rsvg-convert draws without a word.
TEST(CrcWords, PictureHasTheCrcBandAndItsLegend) {
  temp_dir dir;
  dir.write("prog.out", crc_image(false).build());
  dir.write("run.cmd", two_lanes_crc32);
  run_result result = run_coffhex(
      dir, {"-q", "-i", "-image", "-svg", "run.svg", "-json", "run.json", "prog.out", "run.cmd"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string picture = dir.read("run.svg");
  EXPECT_NE(picture.find(">CRC</text>"), std::string::npos);
  EXPECT_NE(picture.find("fill=\"#fb9a99\""), std::string::npos);
  const std::string json = dir.read("run.json");
  const size_t value_at = json.find("\"value\": ");
  ASSERT_NE(value_at, std::string::npos);
  // The offset 9 is the length of the searched key with its quotes, colon and blank; stoul then
  // stops at the first character that is no digit. The first "value" key in the JSON has to be
  // that of the CRC.
  const uint32_t value = static_cast<uint32_t>(std::stoul(json.substr(value_at + 9)));
  EXPECT_NE(picture.find(">CRC-32 = " + hex_text(value, 8)), std::string::npos) << picture;
  EXPECT_EQ(tool_check("svg", dir / "run.svg"), "");
  EXPECT_EQ(tool_check("json", dir / "run.json"), "");
}

// The prefix makes this suite Layouts/CrcWords, which keeps it apart from the plain TESTs
// registered as CrcWords. The names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, CrcWords, testing::ValuesIn(CRC_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct refusal_case {
  const char* name;
  std::vector<std::string> options;  // before the input files
  std::string command_file;
  std::vector<std::string> after;  // after the command file
  std::string err;
  uint16_t file_flags = 0;  // of the COFF file header: the table's layout
};

void PrintTo(const refusal_case& c, std::ostream* os) { *os << c.name; }

// These strings are built at start-up in the order they are defined, so fatal must stay above
// refused, and both above REFUSALS, which copies them.
const std::string fatal = ">> fatal errors prevent conversion (aborting)\n";
// The map's temporary goes, and the run says so.
const std::string refused = fatal + ">> no output files written\n";

const std::vector<refusal_case> REFUSALS = {
    {"crc_given_twice",
     {"-image"},
     "ROMS { ROM: origin = 0, length = 0x400\n crc16 = 0x10 CRC32 0x20 }\n",
     {},
     "\"run.cmd\", line 2: crc redefined for ROM\n" + refused},
    {"crc_without_image",
     {},
     "ROMS { ROM: origin = 0, length = 0x400, crc16 = 0x3FF }\n",
     {},
     ">> CRC on ROM requires -image\n" + refused},
    {"crc_value_past_the_end",
     {"-image"},
     "ROMS { ROM: origin = 0, length = 0x400, crc32 = 0x3FF }\n",
     {},
     ">> CRC address 03ffh outside ROM\n" + refused},
    {"crc_below_the_origin",
     {"-image"},
     "ROMS { ROM: origin = 0x40, length = 0x400, CRC16 = 0x3F }\n",
     {},
     ">> CRC address 03fh outside ROM\n" + refused},
    {"crc_on_a_section",
     {"-image"},
     "ROMS { ROM: origin = 0, length = 0x400, crc16 = 0x80 }\n",
     {},
     ">> CRC of ROM at 080h overlaps .text\n" + refused},
    {"crc_on_the_last_word_of_a_section",
     {"-image"},
     "ROMS { ROM: origin = 0, length = 0x400, crc32 = 0x312 }\n",
     {},
     ">> CRC of ROM at 0312h overlaps .data\n" + refused},
    {"crc_on_the_boot_table",
     {"-image", "-boot", "-bootorg", "0x200"},
     "ROMS { ROM: origin = 0, length = 0x400, crc16 = 0x241 }\n",
     {},
     ">> CRC of ROM at 0241h overlaps boot table\n" + refused},
    // The warm-boot table of layout 48 is six words: 0x3F0..0x3F5.
    {"crc_on_the_warm_table",
     {"-image", "-warm", "-bootorg", "0x3F0"},
     "ROMS { ROM: origin = 0, length = 0x400, crc16 = 0x3F5 }\n",
     {},
     ">> CRC of ROM at 03f5h overlaps boot table\n" + refused,
     0x0010},
};

class CrcRefusal : public testing::TestWithParam<refusal_case> {};

TEST_P(CrcRefusal, SaysWhyAndWritesNothing) {
  const refusal_case& c = GetParam();
  temp_dir dir;
  coff_image image = crc_image(false);
  image.extra_flags = c.file_flags;
  dir.write("prog.out", image.build());
  dir.write("run.cmd", c.command_file);
  // Asking for a map gives the run an output besides the hex files, so the file list at the end
  // also shows that no map is left after a refusal.
  std::vector<std::string> args = {"-q", "-map", "run.map"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.insert(args.end(), {"prog.out", "run.cmd"});
  args.insert(args.end(), c.after.begin(), c.after.end());
  run_result result = run_coffhex(dir, args);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 1);
  // The listing must hold the two inputs and nothing else; a partial hex file, a map or a
  // temporary would make it differ.
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"prog.out", "run.cmd"}));
}

INSTANTIATE_TEST_SUITE_P(Errors, CrcRefusal, testing::ValuesIn(REFUSALS),
                         [](const auto& info) { return std::string(info.param.name); });

// -image counts as given when it comes after the command file that asks
// for the CRC; the table ending right below the CRC is no overlap.
TEST(CrcWords, ImageAfterTheCommandFileAndATableRightBelow) {
  temp_dir dir;
  dir.write("prog.out", crc_image(false).build());
  // The table occupies 0x200..0x241, so 0x242 is the first free address. Together with the refusal
  // at 0x241 this pins the limit from both sides.
  dir.write("run.cmd",
            "ROMS { ROM: origin = 0, length = 0x400, files = { a b }, crc16 = 0x242 }\n");
  run_result result =
      run_coffhex(dir, {"-q", "-boot", "-bootorg", "0x200", "prog.out", "run.cmd", "-image"});
  // The warning comes out in spite of -q and leaves the status at 0, so standard error is compared
  // with it and not with an empty string.
  EXPECT_EQ(result.err, ">> WARNING: more than one section in boot loader table\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"a", "b", "prog.out", "run.cmd"}));
}

// After the progress lines come the CRC line, then the -sums lines, and
// -verify's line last.
TEST(CrcWords, CrcLineThenSumsThenVerified) {
  temp_dir dir;
  dir.write("prog.out", crc_image(false).build());
  dir.write("run.cmd", two_lanes_crc16);
  run_result result = run_coffhex(dir, {"-i", "-image", "-sums", "-verify", "prog.out", "run.cmd"});
  ASSERT_EQ(result.status, 0) << result.err;
  const size_t progress = result.out.find("   \"prog.out\"   ==> .data\n");
  const size_t crc = result.out.find("   CRC-16 of ROM 00000040..0000043e: ");
  // The range is 0x400 words and each of the two files carries one byte of a word, hence 1024 data
  // bytes in each.
  const size_t low = result.out.find("   lo.hex: 1024 data bytes, sum ");
  const size_t high = result.out.find("   hi.hex: 1024 data bytes, sum ");
  const size_t verified = result.out.find("verified 2 output files");
  // The positions are asserted before they are compared, because npos is the largest size_t: a
  // missing last line would otherwise pass EXPECT_LT.
  ASSERT_NE(progress, std::string::npos) << result.out;
  ASSERT_NE(crc, std::string::npos) << result.out;
  ASSERT_NE(low, std::string::npos) << result.out;
  ASSERT_NE(high, std::string::npos) << result.out;
  ASSERT_NE(verified, std::string::npos) << result.out;
  EXPECT_LT(progress, crc);
  EXPECT_LT(crc, low);
  EXPECT_LT(low, high);
  EXPECT_LT(high, verified);
}

// The CRC words are keywords of the directives only: as a range or
// section name they are a syntax error, outside the directives a file name.
TEST(CrcWords, KeywordsCannotNameARangeOrASection) {
  temp_dir dir;
  dir.write("prog.out", crc_image(false).build());
  dir.write("run.cmd", "ROMS { crc16: origin = 0, length = 0x400 }\nSECTIONS { CRC32 }\n");
  run_result result = run_coffhex(dir, {"-q", "prog.out", "run.cmd"});
  // Standard output echoes each line up to the offending keyword, with the caret one column after
  // it. Two echoes show that parsing goes on after the first error.
  EXPECT_EQ(result.out, "ROMS { crc16\n            ^\nSECTIONS { CRC32\n                ^\n");
  // The text ends with fatal and not with refused: no map was asked for here, so the line about
  // output files is not expected.
  EXPECT_EQ(result.err,
            "\"run.cmd\", line 1: syntax error\n\"run.cmd\", line 2: syntax error\n" + fatal);
  EXPECT_EQ(result.status, 1);
}

}  // namespace
