// Whole runs with -sums and the JSON map: every output file's data bytes,
// first and last address, sum and CRC-32, against what srec_cat reads back
// from the file and Python's zlib computes from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/format_fixture.h"
#include "support/run_program.h"

namespace {

const std::string banner =
    "Orvex COFF/Hex Converter          Version 3.70\n"
    "Copyright (c) the Orvex tool chain developers\n";

std::string referee(const std::string& arguments) {
  return std::string("/usr/bin/python3 '") + COFFHEX_SOURCE_DIR +
         "/tests/e2e/checksum_referee.py' " + arguments;
}

struct sums_case {
  const char* name;
  std::vector<std::string> options;  // before the input files
  std::string command_file;          // written as run.cmd and given when not empty
  const char* format_name;
  const char* reader;
  std::vector<std::string> files;  // in range order and file order
};

void PrintTo(const sums_case& c, std::ostream* os) { *os << c.name; }

// Two ramps on page 0 and one word run on page 1.
coff_image sums_image() {
  coff_image image;
  image.entry = 0x80;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = word_pattern(41, 0x1234)});
  image.sections.push_back(
      {.name = ".data", .load_addr = 0x3FF0, .words = word_pattern(75, 0xBEEF)});
  image.sections.push_back(
      {.name = ".vect", .load_addr = 0x10, .page = 1, .words = word_pattern(3, 0x0F0F)});
  return image;
}

// 16-bit memory in two 8-bit files, filled under -image with 0x1234.
const char* const filled_lanes =
    "ROMS { PAGE 0: ROM: origin = 0x70, length = 0x40, files = { lo.hex hi.hex }\n"
    "               DATA: origin = 0x3FE0, length = 0x80, files = { dlo.hex dhi.hex } }\n"
    "SECTIONS { .text .data }\n";
// One 16-bit file with byte addresses that start at 0.
const char* const word_rom =
    "ROMS { PAGE 0: FLASH: origin = 0x40, length = 0x4000, romwidth = 16, files = { flash.hex } }\n"
    "SECTIONS { .text .data }\n";
// 8-bit memory: one byte per address.
const char* const byte_memory =
    "ROMS { PAGE 0: RAM: origin = 0x80, length = 0x8000, memwidth = 8, files = { ram.hex } }\n"
    "SECTIONS { .text: paddr = 0x80 .data: paddr = 0x200 }\n";

const std::vector<sums_case> SUMS_CASES = {
    {"intel_default_ranges",
     {"-i"},
     "",
     "Intel",
     "-Intel",
     {"prog.i00", "prog.i01", "prog.i10", "prog.i11"}},
    {"motorola_s1_filled",
     {"-m1", "-image", "-fill", "0x1234"},
     filled_lanes,
     "Motorola-S1",
     "-Motorola",
     {"lo.hex", "hi.hex", "dlo.hex", "dhi.hex"}},
    {"motorola_s2_filled",
     {"-m2", "-image", "-fill", "0x1234"},
     filled_lanes,
     "Motorola-S2",
     "-Motorola",
     {"lo.hex", "hi.hex", "dlo.hex", "dhi.hex"}},
    {"motorola_s3_word_rom_zero",
     {"-m3", "-byte", "-image", "-zero", "-fill", "0x1234"},
     word_rom,
     "Motorola-S3",
     "-Motorola",
     {"flash.hex"}},
    {"tektronix_filled",
     {"-x", "-image", "-fill", "0x1234"},
     filled_lanes,
     "Extended Tektronix",
     "-Tektronix_Extended",
     {"lo.hex", "hi.hex", "dlo.hex", "dhi.hex"}},
    {"ascii_hex_byte_memory", {"-a"}, byte_memory, "ASCII-Hex", "-Ascii_Hex", {"ram.hex"}},
    {"intel_word_rom_byte_addresses", {"-i", "-byte"}, word_rom, "Intel", "-Intel", {"flash.hex"}},
    // Binary files are taken byte by byte: every byte from the range's
    // origin is data, the fill before and between the sections too.
    {"binary_lanes_fill_to_the_data",
     {"-bin", "-fill", "0x1234"},
     filled_lanes,
     "Binary",
     "binary",
     {"lo.hex", "hi.hex", "dlo.hex", "dhi.hex"}},
    {"binary_word_rom_whole_range",
     {"-bin", "-image", "-fill", "0x1234"},
     word_rom,
     "Binary",
     "binary",
     {"flash.hex"}},
};

class FileSums : public testing::TestWithParam<sums_case> {};

TEST_P(FileSums, StdoutAndJsonEqualWhatTheFilesHold) {
  const sums_case& c = GetParam();
  temp_dir dir;
  dir.write("prog.out", sums_image().build());
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"-sums", "-json", "run.json", "prog.out"});
  if (!c.command_file.empty()) {
    dir.write("run.cmd", c.command_file);
    args.push_back("run.cmd");
  }
  run_result result = run_coffhex(dir, args);
  ASSERT_EQ(result.err, "");
  ASSERT_EQ(result.status, 0);

  std::string files;
  for (const std::string& file : c.files) files += std::string(" ") + c.reader + " " + file;
  const std::string expected_sums = command_output(dir, referee("sums run.json" + files));
  std::string progress = "   \"prog.out\"   ==> .text\n   \"prog.out\"   ==> .data\n";
  if (c.command_file.empty()) progress += "   \"prog.out\"   ==> .vect\n";
  EXPECT_EQ(result.out, banner + "Translating prog.out to " + c.format_name + " format...\n" +
                            progress + expected_sums);
}

INSTANTIATE_TEST_SUITE_P(Formats, FileSums, testing::ValuesIn(SUMS_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// -q keeps standard output empty, -sums or not; -verify's line comes last.
TEST(FileSums, QuietSaysNothingAndVerifyComesLast) {
  temp_dir dir;
  dir.write("prog.out", sums_image().build());
  run_result quiet = run_coffhex(dir, {"-q", "-i", "-sums", "prog.out"});
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.status, 0);
  run_result verified = run_coffhex(dir, {"-i", "-sums", "-verify", "prog.out"});
  const std::string last_sums = "   prog.i11: 3 data bytes";
  const size_t sums_at = verified.out.find(last_sums);
  const size_t verified_at = verified.out.find("verified 4 output files");
  ASSERT_NE(sums_at, std::string::npos) << verified.out;
  EXPECT_NE(verified_at, std::string::npos) << verified.out;
  EXPECT_GT(verified_at, sums_at) << verified.out;
}

}  // namespace
