// Boot tables of real runs, read back from DEBUG output files, whose lines
// show each record's address and its ROM words.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/debug_text.h"
#include "support/run_program.h"

namespace {

// Words at consecutive addresses from addr.
std::vector<rom_word> words_from(uint32_t addr, const std::vector<std::string>& digits) {
  std::vector<rom_word> words;
  for (const std::string& d : digits) words.push_back({addr++, d});
  return words;
}

std::vector<rom_word> join(std::vector<std::vector<rom_word>> parts) {
  std::vector<rom_word> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

constexpr uint16_t LAYOUT48 = 0x0010;
constexpr uint16_t LAYOUT45 = 0x0020;
constexpr uint32_t COPY = 0x0010;

// The one boot section of the table examples: d1 d2 d3 loaded at 0x1000,
// entry point 0x1000.
coff_image one_section(uint16_t layout_flags) {
  coff_image image;
  image.extra_flags = layout_flags;
  image.entry = 0x1000;
  image.sections.push_back({.name = ".text", .load_addr = 0x1000, .words = {0xd1, 0xd2, 0xd3}});
  image.symbols.push_back({.name = "_main", .value = 0x1000});
  return image;
}

struct boot_run {
  run_result result;
  std::vector<rom_word> words;  // of prog.d00
};

boot_run convert(const coff_image& image, std::vector<std::string> options) {
  temp_dir dir;
  dir.write("prog.out", image.build());
  std::vector<std::string> args{"-q", "prog.out", "--d"};
  args.insert(args.end(), options.begin(), options.end());
  boot_run run{run_coffhex(dir, args), {}};
  run.words = debug_words(dir.read("prog.d00"));
  return run;
}

const std::vector<std::string> sixteen_bit_boot = {"-boot", "-romwidth", "16"};

std::vector<std::string> with(std::vector<std::string> more) {
  std::vector<std::string> all = sixteen_bit_boot;
  all.insert(all.end(), more.begin(), more.end());
  return all;
}

coff_image with_section(coff_image image, const coff_section& section) {
  image.sections.push_back(section);
  return image;
}

coff_image loaded_at(coff_image image, uint32_t addr) {
  image.sections[0].load_addr = addr;
  return image;
}

coff_image with_symbol(coff_image image, const coff_symbol& symbol) {
  image.symbols.push_back(symbol);
  return image;
}

// A RAM-model .cinit in front of .text and a .bss for its records.
coff_image with_cinit_first(coff_image image) {
  image.sections.insert(image.sections.begin(), {.name = ".cinit",
                                                 .load_addr = 0x3000,
                                                 .flags = COPY,
                                                 .words = {2, 0x80, 0x11, 0x22, 1, 0x90, 0x33, 0}});
  image.sections.push_back(
      {.name = ".bss", .load_addr = 0x80, .no_raw_data = true, .size_override = 0x20});
  return image;
}

// One DEBUG file (prog.d00) of a run on prog.out with the options.
struct table_case {
  const char* label;
  coff_image image;
  std::vector<std::string> options;
  std::vector<rom_word> words;
  int status = 0;
  std::string err = "";
};

void PrintTo(const table_case& c, std::ostream* os) { *os << c.label; }

class boot_run_test : public testing::TestWithParam<table_case> {};

TEST_P(boot_run_test, WholeTable) {
  const table_case& c = GetParam();
  boot_run run = convert(c.image, c.options);
  EXPECT_EQ(run.result.status, c.status) << run.result.err;
  EXPECT_EQ(run.result.err, c.err);
  EXPECT_EQ(run.words, c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, boot_run_test,
    testing::Values(
        table_case{"Layout48", one_section(LAYOUT48), sixteen_bit_boot,
                   words_from(0, {"10AA", "7FFF", "F800", "0000", "1000", "0003", "0000", "1000",
                                  "00D1", "00D2", "00D3", "0000"})},
        table_case{"Layout45", one_section(LAYOUT45), sixteen_bit_boot,
                   words_from(0, {"1000", "0003", "00D1", "00D2", "00D3", "0000"})},
        table_case{"Layout0", one_section(0), sixteen_bit_boot,
                   words_from(0, {"1000", "0002", "00D1", "00D2", "00D3", "0000"})},
        table_case{"SerialRegisters", one_section(LAYOUT48),
                   with({"-bootorg", "serial", "-bkr", "0x1234"}),
                   words_from(0, {"10AA", "0018", "0003", "0800", "1234", "0000", "1000", "0003",
                                  "0000", "1000", "00D1", "00D2", "00D3", "0000"})},
        table_case{"TableAtGivenAddress", one_section(LAYOUT45), with({"-bootorg", "0x300"}),
                   words_from(0x300, {"1000", "0003", "00D1", "00D2", "00D3", "0000"})},
        // 8-bit table memory: the control word says so and every word takes
        // two addresses, most significant byte first.
        table_case{"EightBitTableMemory",
                   one_section(LAYOUT48),
                   {"-boot", "-memwidth", "8", "-romwidth", "8"},
                   words_from(0, {"08", "AA", "7F", "FF", "F8", "00", "00", "00",
                                  "10", "00", "00", "03", "00", "00", "10", "00",
                                  "00", "D1", "00", "D2", "00", "D3", "00", "00"})},
        // Two boot sections in a layout that expects one: one warning, both
        // blocks.
        table_case{
            "SecondSectionInLayout45Warns",
            with_section(one_section(LAYOUT45),
                         {.name = ".data", .load_addr = 0x2000, .words = {0xe1}}),
            sixteen_bit_boot,
            words_from(0, {"1000", "0003", "00D1", "00D2", "00D3", "2000", "0001", "00E1", "0000"}),
            0, ">> WARNING: more than one section in boot loader table\n"},
        // Warm boot: header with swwsr, bscr and 0, the entry point, no
        // terminator, written at 0x40 when .text arrives at 0x80.
        table_case{"WarmBootTableInLayout48",
                   loaded_at(one_section(LAYOUT48), 0x80),
                   {"-warm", "-bootorg", "0x40", "-romwidth", "16"},
                   join({words_from(0x40, {"10AA", "7FFF", "F800", "0000", "0000", "1000"}),
                         words_from(0x80, {"00D1", "00D2", "00D3"})})},
        // The warm table lies beyond every section: it is written at the end
        // of the run.
        table_case{"WarmBootTableAfterLastSection",
                   one_section(LAYOUT48),
                   {"-warm", "-bootorg", "0x2000", "-romwidth", "16", "-e", "0x1001"},
                   join({words_from(0x1000, {"00D1", "00D2", "00D3"}),
                         words_from(0x2000, {"10AA", "7FFF", "F800", "0000", "0000", "1001"})})},
        // A symbol name longer than eight characters is kept in the string
        // table; its value is the entry point of the header.
        table_case{
            "EntryPointFromLongSymbolName",
            with_symbol(one_section(LAYOUT48), {.name = "_c_int00_entry_point", .value = 0x12345}),
            with({"-e", "_c_int00_entry_point"}),
            words_from(0, {"10AA", "7FFF", "F800", "0001", "2345", "0003", "0000", "1000", "00D1",
                           "00D2", "00D3", "0000"})},
        // A missing entry symbol is an error, but the table is still written,
        // with the COFF file's own entry point.
        table_case{"MissingEntrySymbolStillConverts", one_section(LAYOUT48),
                   with({"-e", "_nosuch"}),
                   words_from(0, {"10AA", "7FFF", "F800", "0000", "1000", "0003", "0000", "1000",
                                  "00D1", "00D2", "00D3", "0000"}),
                   1, ">> Requested boot table entry point symbol '_nosuch' not found\n\n"},
        // A RAM-model .cinit in the table: each record becomes a block of its
        // own at the record's address, after the other boot sections.
        table_case{"CinitRecordsAsTableBlocks", with_cinit_first(one_section(LAYOUT48)),
                   sixteen_bit_boot,
                   words_from(0, {"10AA", "7FFF", "F800", "0000", "1000",          //
                                  "0003", "0000", "1000", "00D1", "00D2", "00D3",  //
                                  "0002", "0000", "0080", "0011", "0022",          //
                                  "0001", "0000", "0090", "0033", "0000"})}),
    [](const testing::TestParamInfo<table_case>& info) { return std::string(info.param.label); });

struct bootstrap_case {
  const char* label;
  std::vector<std::string> options;
  std::vector<rom_word> words;
};

class bootstrap_run_test : public testing::TestWithParam<bootstrap_case> {};

// B is the bootstrap, C and D the sections it loads.
TEST_P(bootstrap_run_test, BootstrapThenSectionsCAndD) {
  coff_image image;
  image.extra_flags = LAYOUT48;
  image.entry = 0x1000;
  image.sections.push_back({.name = "C", .load_addr = 0x1000, .words = {0xc1}});
  image.sections.push_back({.name = "D", .load_addr = 0x2000, .words = {0xd1}});
  image.sections.push_back({.name = "B", .load_addr = 0x3000, .words = {0xb1}});
  image.symbols.push_back({.name = "_main", .value = 0x1000});
  boot_run run = convert(image, GetParam().options);
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  EXPECT_EQ(run.words, GetParam().words);
}

const std::vector<std::string> header_words = {"10AA", "7FFF", "F800", "0000", "1000"};
const std::vector<std::string> bootstrap_block = {"0001", "0000", "3000", "00B1", "0000"};
const std::vector<std::string> c_and_d = {"0001", "0000", "1000", "00C1", "0001",
                                          "0000", "2000", "00D1", "0000"};

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(
    Placement, bootstrap_run_test,
    testing::Values(bootstrap_case{"HeaderAfterBootstrap", with({"-bootstrap=B"}),
                                   words_from(0, concat({bootstrap_block, header_words, c_and_d}))},
                    bootstrap_case{
                        "HeaderFirstWhenGlobal", with({"-bootstrap=B", "-bootstrap_global"}),
                        words_from(0, concat({header_words, bootstrap_block, c_and_d}))}),
    [](const testing::TestParamInfo<bootstrap_case>& info) {
      return std::string(info.param.label);
    });

struct commands_run {
  run_result result;
  std::map<std::string, std::vector<rom_word>> words;  // per DEBUG file
};

// DEBUG conversion of prog.out with a command file; the words of every
// output file the run wrote.
commands_run convert_with_commands(const coff_image& image, const std::string& commands,
                                   std::vector<std::string> options = {"-q"}) {
  temp_dir dir;
  dir.write("prog.out", image.build());
  dir.write("conv.cmd", commands);
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--d", "prog.out", "conv.cmd"});
  commands_run run{run_coffhex(dir, args), {}};
  for (const std::string& name : dir.files())
    if (name != "prog.out" && name != "conv.cmd") run.words[name] = debug_words(dir.read(name));
  return run;
}

// .text and .cinit are boot-loaded, .data is an ordinary section above the
// table. The .cinit records are delivered right after .text, while the
// table is open, and announced once, before .data.
coff_image cinit_program() {
  coff_image image = one_section(LAYOUT48);
  image.sections.push_back({.name = ".cinit",
                            .load_addr = 0x3000,
                            .flags = COPY,
                            .words = {2, 0x80, 0x11, 0x22, 1, 0x90, 0x33, 0}});
  image.sections.push_back({.name = ".data", .load_addr = 0x40, .words = {0xe1}});
  image.sections.push_back(
      {.name = ".bss", .load_addr = 0x80, .no_raw_data = true, .size_override = 0x20});
  return image;
}

struct commands_case {
  const char* label;
  coff_image image;
  std::string commands;
  std::vector<std::string> options;                    // before the DEBUG option and the files
  std::map<std::string, std::vector<rom_word>> words;  // of every file written
  int status = 0;
  std::string err = "";
  std::string out_part = "";  // a piece of standard output, if any
};

void PrintTo(const commands_case& c, std::ostream* os) { *os << c.label; }

class boot_commands_test : public testing::TestWithParam<commands_case> {};

TEST_P(boot_commands_test, FilesOfTheRanges) {
  const commands_case& c = GetParam();
  commands_run run = convert_with_commands(c.image, c.commands, c.options);
  EXPECT_EQ(run.result.status, c.status) << run.result.err;
  EXPECT_EQ(run.result.err, c.err);
  EXPECT_EQ(run.words, c.words);
  EXPECT_NE(run.result.out.find(c.out_part), std::string::npos) << run.result.out;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, boot_commands_test,
    testing::Values(
        // The table's memory width is that of the range holding its address
        // on its own page: the 8-bit range on page 1 at the same addresses
        // does not count (and gets no file).
        commands_case{
            "TableMemoryWidthFromRangeOnTablePage",
            one_section(LAYOUT45 | LAYOUT48),
            "-boot -bootorg 0x10\n"
            "ROMS {\n"
            "  PAGE 0: WORDS: origin = 0, length = 0x100,\n"
            "          romwidth = 16, files = { w.d }\n"
            "  PAGE 1: BYTES: origin = 0, length = 0x100,\n"
            "          memwidth = 8, romwidth = 8, files = { b.d }\n"
            "}\n",
            {"-q"},
            {{"w.d", words_from(0x10, {"10AA", "7FFF", "F800", "0000", "1000", "0003", "0000",
                                       "1000", "00D1", "00D2", "00D3", "0000"})}}},
        // Without -bootorg the table starts at the first range on its page;
        // 8-bit table memory: every word takes two addresses, high byte first.
        commands_case{"DefaultTableAddressFromFirstRangeOnTablePage",
                      one_section(LAYOUT45),
                      "-boot -bootpage 1\n"
                      "ROMS {\n"
                      "  PAGE 0: LOW: origin = 0x100, length = 0x100,\n"
                      "          romwidth = 16, files = { low.d }\n"
                      "  PAGE 1: HIGH: origin = 0x800, length = 0x100,\n"
                      "          memwidth = 8, romwidth = 8, files = { high.d }\n"
                      "}\n",
                      {"-q"},
                      {{"high.d", words_from(0x800, {"10", "00", "00", "03", "00", "D1", "00", "D2",
                                                     "00", "D3", "00", "00"})}}},
        // The .cinit records are delivered right after .text, while the table
        // is open, and announced once, before .data.
        commands_case{"BootLoadedCinitGoesIntoOpenTable",
                      cinit_program(),
                      "ROMS { R: origin = 0, length = 0x100, romwidth = 16,\n"
                      "       files = { r.d } }\n"
                      "SECTIONS { .text: boot .cinit: boot .data }\n",
                      {},
                      {{"r.d", join({words_from(0, {"10AA", "7FFF", "F800", "0000", "1000",  //
                                                    "0003", "0000", "1000", "00D1", "00D2",
                                                    "00D3",                                  //
                                                    "0002", "0000", "0080", "0011", "0022",  //
                                                    "0001", "0000", "0090", "0033", "0000"}),
                                     words_from(0x40, {"00E1"})})}},
                      0,
                      "",
                      "   \"prog.out\"   ==> .text \t(BOOT LOAD)\n"
                      "   \"prog.out\"   ==> .cinit \t(BOOT LOAD)\n"
                      "   \"prog.out\"   ==> .data\n"},
        // A record whose block cannot be placed is an error naming the record.
        commands_case{"CinitRecordThatCannotBePlacedIsAnError",
                      cinit_program(),
                      "ROMS { R: origin = 0, length = 0x10, romwidth = 16,\n"
                      "       files = { r.d } }\n"
                      "SECTIONS { .text: boot .cinit: boot }\n",
                      {"-q"},
                      {{"r.d", words_from(0, {"10AA", "7FFF", "F800", "0000", "1000", "0003",
                                              "0000", "1000", "00D1", "00D2", "00D3", "0002",
                                              "0000", "0080", "0011", "0022"})}},
                      1,
                      ">> WARNING: boot table falls in unconfigured memory at 010h\n"
                      ">> cannot place .cinit record at 090h in the boot table\n"}),
    [](const testing::TestParamInfo<commands_case>& info) {
      return std::string(info.param.label);
    });

// A RAM-model .cinit outside the table is announced once, at its first
// record, although no record lies at the start of .bss.
TEST(boot_run, CinitAnnouncedOnceAtFirstRecord) {
  coff_image image = cinit_program();
  image.sections[1].words = {1, 0x90, 0x33, 1, 0x80, 0x44, 0};
  commands_run run = convert_with_commands(image, "--d\n", {});
  EXPECT_EQ(run.result.status, 0) << run.result.err;
  std::string line = "   \"prog.out\"   ==> .cinit\n";
  size_t first = run.result.out.find(line);
  ASSERT_NE(first, std::string::npos) << run.result.out;
  EXPECT_EQ(run.result.out.find(line, first + 1), std::string::npos) << run.result.out;
}

struct warm_refusal_case {
  const char* label;
  std::vector<std::string> options;
};

class warm_refusal_test : public testing::TestWithParam<warm_refusal_case> {};

// A warm-boot table is a header only; boot-loaded sections are refused
// before anything is converted.
TEST_P(warm_refusal_test, BootSectionsWithWarmBootAreRefused) {
  temp_dir dir;
  dir.write("prog.out", one_section(LAYOUT48).build());
  std::vector<std::string> args{"-q", "--d", "prog.out"};
  args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
  run_result result = run_coffhex(dir, args);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            ">> boot-loaded sections cannot go into a warm-boot table\n"
            ">> fatal errors prevent conversion (aborting)\n");
  EXPECT_EQ(dir.files(), std::vector<std::string>{"prog.out"});
}

INSTANTIATE_TEST_SUITE_P(Options, warm_refusal_test,
                         testing::Values(warm_refusal_case{"Warm", {"-boot", "-warm"}},
                                         warm_refusal_case{"BootorgWarm",
                                                           {"-bootorg", "warm", "-boot"}}),
                         [](const testing::TestParamInfo<warm_refusal_case>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
