// Whole runs of the program on COFF files made in code, for every output
// format: the files are read back by srec_cat where it knows the format,
// and compared whole where it does not.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/format_fixture.h"
#include "support/run_program.h"
#include "support/srec_reader.h"

namespace {

// The words of these runs (their files are compared whole).
constexpr int WORD_STEP = 0x0101;

// Sections of two pages, one without raw data, and one running across a
// 64K boundary of the record addresses.
coff_image multi_section_image() {
  coff_image image;
  image.entry = 0x80;
  // More than one record per file in every format.
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x80, .words = word_pattern(40, 0x1234, WORD_STEP)});
  image.sections.push_back({.name = ".bss",
                            .load_addr = 0x400,
                            .words = word_pattern(8, 0, WORD_STEP),
                            .no_raw_data = true});
  // Crosses 0x20000: an Intel page change inside one section.
  image.sections.push_back(
      {.name = ".data", .load_addr = 0x1FFF0, .words = word_pattern(40, 0xA55A, WORD_STEP)});
  // Page 1 goes to the second default range and its own files.
  image.sections.push_back(
      {.name = ".vect", .load_addr = 0x10, .page = 1, .words = word_pattern(3, 0x0F0F, WORD_STEP)});
  return image;
}

// One file per 8-bit lane: the first holds the low byte of every word,
// the second the high byte, at the word's address.
void expect_lane(byte_map& lane, const coff_section& section, bool high_byte) {
  for (size_t i = 0; i < section.words.size(); ++i) {
    uint16_t word = section.words[i];
    lane[section.load_addr + static_cast<uint32_t>(i)] =
        static_cast<uint8_t>(high_byte ? word >> 8 : word & 0xFF);
  }
}

// The files a run wrote beside its input, sorted.
std::vector<std::string> output_files(const temp_dir& dir) {
  std::vector<std::string> names = dir.files();
  std::erase(names, "prog.out");
  return names;
}

struct format_run {
  const char* name;
  const char* option;
  const char* extension;  // first letter of the file extensions
  const char* reader;
};

void PrintTo(const format_run& c, std::ostream* os) { *os << c.name; }

const std::vector<format_run> FORMAT_RUNS = {
    {"intel", "-i", "i", "-Intel"},
    {"motorola", "-m", "m", "-Motorola"},
    {"motorola_s2", "-m2", "m", "-Motorola"},
    {"motorola_s3", "-m3", "m", "-Motorola"},
    {"tektronix", "-x", "x", "-Tektronix_Extended"},
    {"ascii_hex", "-a", "a", "-Ascii_Hex"},
};

class ConversionReadBack : public testing::TestWithParam<format_run> {};

TEST_P(ConversionReadBack, EveryLaneHoldsItsBytesAtTheWordAddresses) {
  const format_run& c = GetParam();
  coff_image image = multi_section_image();
  temp_dir dir;
  dir.write("prog.out", image.build());
  run_result result = run_coffhex(dir, {"-q", c.option, "prog.out"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);

  std::string ext = c.extension;
  std::vector<std::string> names = {"prog." + ext + "00", "prog." + ext + "01",
                                    "prog." + ext + "10", "prog." + ext + "11"};
  EXPECT_EQ(output_files(dir), names);

  byte_map expected[4];
  for (const coff_section& section : image.sections) {
    if (section.no_raw_data) continue;
    int first = section.page == 0 ? 0 : 2;
    expect_lane(expected[first], section, false);
    expect_lane(expected[first + 1], section, true);
  }
  for (int file = 0; file < 4; ++file) {
    byte_map actual;
    std::string output;
    EXPECT_TRUE(read_back((dir / names[file]).string(), c.reader, actual, output))
        << names[file] << "\n"
        << output;
    EXPECT_EQ(actual, expected[file]) << names[file] << "\n" << output;
  }
}

// Under -byte with 16-bit ROMs a record address counts bytes, so word
// addresses from 0x8000 and 0x800000 up need more than 16 and 24 bits.
class ConversionByteAddress : public testing::TestWithParam<format_run> {};

TEST_P(ConversionByteAddress, AboveSixteenAndTwentyFourBits) {
  const format_run& c = GetParam();
  coff_image image;
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x80, .words = word_pattern(20, 1, WORD_STEP)});
  image.sections.push_back(
      {.name = ".high", .load_addr = 0x9000, .words = word_pattern(20, 2, WORD_STEP)});
  image.sections.push_back(
      {.name = ".far", .load_addr = 0x800010, .words = word_pattern(20, 3, WORD_STEP)});
  temp_dir dir;
  dir.write("prog.out", image.build());
  run_result result = run_coffhex(dir, {"-q", c.option, "-byte", "-romwidth", "16", "prog.out"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  std::string name = std::string("prog.") + c.extension + "00";
  EXPECT_EQ(output_files(dir), std::vector<std::string>{name});

  // A 16-bit ROM word shows its memory word most significant byte first.
  byte_map expected;
  for (const coff_section& section : image.sections)
    for (size_t i = 0; i < section.words.size(); ++i) {
      uint32_t byte_addr = 2 * (section.load_addr + static_cast<uint32_t>(i));
      expected[byte_addr] = static_cast<uint8_t>(section.words[i] >> 8);
      expected[byte_addr + 1] = static_cast<uint8_t>(section.words[i] & 0xFF);
    }
  byte_map actual;
  std::string output;
  EXPECT_TRUE(read_back((dir / name).string(), c.reader, actual, output)) << output;
  EXPECT_EQ(actual, expected) << output;
}

INSTANTIATE_TEST_SUITE_P(Formats, ConversionReadBack, testing::ValuesIn(FORMAT_RUNS),
                         [](const testing::TestParamInfo<format_run>& info) {
                           return std::string(info.param.name);
                         });

// The formats whose address field holds 32 bits.
const std::vector<format_run> WIDE_ADDRESS_RUNS = {
    {"intel", "-i", "i", "-Intel"},
    {"motorola_s3", "-m3", "m", "-Motorola"},
    {"tektronix", "-x", "x", "-Tektronix_Extended"},
    {"ascii_hex", "-a", "a", "-Ascii_Hex"},
};

INSTANTIATE_TEST_SUITE_P(Formats, ConversionByteAddress, testing::ValuesIn(WIDE_ADDRESS_RUNS),
                         [](const testing::TestParamInfo<format_run>& info) {
                           return std::string(info.param.name);
                         });

TEST(Conversion, MotorolaRowAndS2WriteIdenticalFiles) {
  temp_dir plain, s2;
  plain.write("prog.out", multi_section_image().build());
  s2.write("prog.out", multi_section_image().build());
  ASSERT_EQ(run_coffhex(plain, {"-q", "-m", "prog.out"}).status, 0);
  ASSERT_EQ(run_coffhex(s2, {"-q", "-m2", "prog.out"}).status, 0);
  ASSERT_EQ(plain.files(), s2.files());
  for (const std::string& name : plain.files()) EXPECT_EQ(plain.read(name), s2.read(name)) << name;
}

// S1 keeps 16 address bits: the section above 0xFFFF is cut, with one
// warning for the section although both of its files are cut.
TEST(Conversion, MotorolaS1WarnsOnceForTheSectionItCuts) {
  temp_dir dir;
  dir.write("prog.out", multi_section_image().build());
  run_result result = run_coffhex(dir, {"-q", "-m1", "prog.out"});
  EXPECT_EQ(result.err,
            ">> WARNING: address 0x0001fff0 exceeds 4 digits - truncated (use -m or -m2)\n");
  EXPECT_EQ(result.status, 0);
  // Type, count and address of every record of the low-byte file: .data
  // begins at FFF0 and continues at 000F after the page change.
  std::vector<std::string> heads;
  std::istringstream low(dir.read("prog.m00"));
  for (std::string line; std::getline(low, line);) heads.push_back(line.substr(0, 8));
  EXPECT_EQ(heads, (std::vector<std::string>{"S0060000", "S1220080", "S10C009F", "S122FFF0",
                                             "S10C000F", "S9030000"}));
}

// Two small sections with a gap, one file per range with 16-bit ROMs.
coff_image two_section_image() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234, 0xABCD, 0x0042}});
  image.sections.push_back({.name = ".data", .load_addr = 0x10200, .words = {0x5678}});
  return image;
}

struct golden_run {
  const char* name;
  std::vector<std::string> options;
  std::string expected;  // the page-0 file
};

void PrintTo(const golden_run& c, std::ostream* os) { *os << c.name; }

const std::vector<golden_run> GOLDEN_RUNS = {
    {"generic_16_bit_roms",
     {"--w"},
     "ADDRESS\tDATA\n-------\t----\n"
     "0080\t1234 ABCD 0042 \n"
     "10200\t5678 \n"},
    {"generic_olength",
     {"--w", "-olength", "2"},
     "ADDRESS\tDATA\n-------\t----\n"
     "0080\t1234 ABCD \n"
     "0082\t0042 \n"
     "10200\t5678 \n"},
    {"debug_16_bit_roms",
     {"--d", "-romwidth", "16"},
     "*** FILE HEADER ***\n"
     "ADDR:00000080: DATA:1234 ABCD 0042 :END:\n"
     "ADDR:00010200: DATA:5678 :END:\n"
     "*** FILE FOOTER ***\n"},
};

class ConversionGolden : public testing::TestWithParam<golden_run> {};

TEST_P(ConversionGolden, WritesTheWholeFile) {
  const golden_run& c = GetParam();
  temp_dir dir;
  dir.write("prog.out", two_section_image().build());
  std::vector<std::string> args = {"-q"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back("prog.out");
  run_result result = run_coffhex(dir, args);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  std::vector<std::string> files = output_files(dir);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(dir.read(files[0]), c.expected) << files[0];
}

INSTANTIATE_TEST_SUITE_P(Formats, ConversionGolden, testing::ValuesIn(GOLDEN_RUNS),
                         [](const testing::TestParamInfo<golden_run>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

struct wide_rom_fill_case {
  const char* label;
  const char* option;
  std::string file;  // the whole output file
};

class wide_rom_fill_test : public testing::TestWithParam<wide_rom_fill_case> {};

// A 32-bit ROM over 16-bit memory: fill goes to the lanes one memory word
// at a time, so its records break as the memory words do, while section
// data go as whole ROM words. .text (2 words) at 0x4, fill around it.
TEST_P(wide_rom_fill_test, FillRecordsBreakAtMemoryWords) {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x4, .words = {0x1111, 0x2222}});
  temp_dir dir;
  dir.write("prog.out", image.build());
  dir.write("conv.cmd",
            "-image\nROMS { R: origin = 0, length = 0x20, romwidth = 32, fill = 0xffff,\n"
            "                files = { r.hex } }\n");
  run_result run = run_coffhex(dir, {"-q", GetParam().option, "prog.out", "conv.cmd"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read("r.hex"), GetParam().file);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, wide_rom_fill_test,
    testing::Values(
        wide_rom_fill_case{
            "Debug", "--d",
            "*** FILE HEADER ***\n"
            "ADDR:00000000: DATA:FFFF FFFF FFFF FFFF 11112222 FFFF FFFF FFFF FFFF :END:\n"
            "ADDR:0000000a: DATA:FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF :END:\n"
            "ADDR:00000014: DATA:FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF :END:\n"
            "ADDR:0000001e: DATA:FFFF FFFF :END:\n"
            "*** FILE FOOTER ***\n"},
        // 30 data bytes per record: 15 memory words.
        wide_rom_fill_case{
            "MotorolaS2", "-m2",
            "S00600004844521B\n"
            "S222000000FFFFFFFFFFFFFFFF11112222FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF91\n"
            "S22200000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFEC\n"
            "S20800001EFFFFFFFFDD\n"
            "S804000000FB\n"}),
    [](const testing::TestParamInfo<wide_rom_fill_case>& info) {
      return std::string(info.param.label);
    });

}  // namespace
