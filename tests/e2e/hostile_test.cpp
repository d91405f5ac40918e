// Hostile COFF files: huge counts and lengths, offsets past the end,
// overlapping parts, zero and maximal sizes. Each run ends with its exact
// message and exit status, quickly and in little memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/run_program.h"

namespace {

// Bounds that hold for any of these inputs; generous for sanitizer builds.
constexpr double max_seconds = 20.0;
constexpr long max_rss_kib = 256 * 1024;

// One small program: a section on each page and a symbol table.
coff_image program() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1122, 0x3344}});
  image.sections.push_back({.name = ".data", .load_addr = 0x10, .page = 1, .words = {0xA1B2}});
  image.symbols.push_back({.name = "_c_int00", .value = 0x80});
  return image;
}

coff_image with(std::function<void(coff_image&)> change) {
  coff_image image = program();
  change(image);
  return image;
}

struct hostile_case {
  const char* name;
  std::function<std::vector<uint8_t>()> make;
  std::vector<std::string> args;  // before the file name
  int status;
  std::string err;
};

const hostile_case hostile_cases[] = {
    {"EmptyFile",
     [] { return std::vector<uint8_t>{}; },
     {},
     1,
     ">> cannot read input file prog.out\n"},
    {"MagicOnly",
     [] {
       return std::vector<uint8_t>{0xC2, 0x00};
     },
     {},
     1,
     ">> error reading COFF file\n"},
    {"NoSections",
     [] { return with([](coff_image& i) { i.sections.clear(); }).build(); },
     {},
     1,
     ">> no initialized sections in prog.out (aborting)\n"},
    {"SectionSizeAllOnes",
     [] { return with([](coff_image& i) { i.sections[0].size_override = 0xFFFFFFFFu; }).build(); },
     {},
     1,
     ">> error reading COFF file\n"},
    {"DataPointerPastTheEnd",
     [] {
       return with([](coff_image& i) { i.sections[0].data_ptr_override = 0xFFFFFFF0u; }).build();
     },
     {},
     1,
     ">> error reading COFF file\n"},
    {"DataInsideTheHeaders",
     [] { return with([](coff_image& i) { i.sections[0].data_ptr_override = 2; }).build(); },
     {},
     0,
     ""},
    {"SymbolTablePastTheEnd",
     [] { return with([](coff_image& i) { i.symtab_ptr_override = 0x7FFFFFF0u; }).build(); },
     {},
     1,
     ">> symbol read error\n"},
    {"SymbolCountAllOnes",
     [] { return with([](coff_image& i) { i.nsymbols_override = 0xFFFFFFFFu; }).build(); },
     {},
     1,
     ">> symbol read error\n"},
    {"StringTableLongerThanTheFile",
     [] {
       return with([](coff_image& i) { i.string_table_length_override = 0x7FFFFFFFu; }).build();
     },
     {},
     1,
     ">> error reading COFF file\n"},
    {"SymbolNameOutsideTheStringTable",
     [] {
       return with([](coff_image& i) { i.symbols[0].name_offset_override = 0x7FFFFFF0u; }).build();
     },
     {},
     1,
     ">> symbol read error\n"},
    {"SectionCountMaximal",
     [] { return with([](coff_image& i) { i.nsections_override = 0xFFFF; }).build(); },
     {},
     1,
     ">> error reading COFF file\n"},
    // An optional header of any size but 28 is passed over unread.
    {"OptionalHeaderMaximal",
     [] { return with([](coff_image& i) { i.opthdr_size = 0xFFFF; }).build(); },
     {},
     0,
     ""},
};

class Hostile : public testing::TestWithParam<hostile_case> {};

TEST_P(Hostile, EndsWithItsMessageInBoundedTimeAndMemory) {
  const hostile_case& c = GetParam();
  temp_dir dir;
  dir.write("prog.out", c.make());
  std::vector<std::string> args{"-q"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.push_back("prog.out");
  run_result result = run_coffhex(dir, args);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(result.err, c.err);
  EXPECT_LT(result.seconds, max_seconds);
  EXPECT_LT(result.max_rss_kib, max_rss_kib);
}

INSTANTIATE_TEST_SUITE_P(Files, Hostile, testing::ValuesIn(hostile_cases),
                         [](const testing::TestParamInfo<hostile_case>& info) {
                           return std::string(info.param.name);
                         });

// A full 16M-word range under -image is written word by word from a fixed
// pattern: the output is complete while memory stays small.
TEST(Hostile, FullImageRangeStaysInSmallMemory) {
  temp_dir dir;
  dir.write("prog.out", with([](coff_image& i) { i.sections.pop_back(); }).build());
  dir.write("full.cmd", "ROMS { ALL: origin = 0, length = 0x1000000, romwidth = 16 }\n");
  run_result result =
      run_coffhex(dir, {"-q", "-a", "-image", "-fill", "0xFFFF", "prog.out", "full.cmd"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // 32M bytes of two digits and a blank, 24 to a line, behind STX, and ETX
  // at the end. The range starts at 0 where the records start, so no
  // address line is needed.
  const size_t bytes = 2 * 0x1000000u;
  std::string file = dir.read("prog.a0");
  EXPECT_EQ(file.size(), 2 + (bytes / 24) * (24 * 3 + 1) + (bytes % 24) * 3 + 1 + 1);
  EXPECT_EQ(file.substr(0, 11), "\x02\nFF FF FF ");
  EXPECT_EQ(file.substr(file.size() - 6), " FF \n\x03");
  // Against a run that fills a range of 16 words: whatever the build adds
  // (sanitizers) is in both.
  dir.write("small.cmd", "ROMS { ALL: origin = 0, length = 0x10, romwidth = 16 }\n");
  run_result small = run_coffhex(dir, {"-q", "-a", "-image", "prog.out", "small.cmd"});
  EXPECT_LT(result.max_rss_kib, small.max_rss_kib + 8 * 1024);
}

}  // namespace
