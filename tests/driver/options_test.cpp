// Options against the settings records: every option word, its value
// checks and their exact warnings.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "boot/boot.h"
#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "driver/output_files.h"
#include "driver/release_state.h"
#include "driver/settings.h"
#include "memcfg/memcfg.h"
#include "support/run_parts.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace {

// Parses a command line of options only; returns what went to stderr.
std::string parse_command_line(std::vector<std::string> args) {
  // The driver gets pointers into args and argv, which live only as long as this call, so arg_list
  // must not be read after it returns.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  current_run().driver->arg_count = static_cast<int>(argv.size());
  current_run().driver->arg_list = argv.data();
  testing::internal::CaptureStderr();
  // The index lives in the run because parse_option moves it on when it takes the next argument as
  // a value; the loop then steps past that value. For "-romwidth 16 -q" the passes start at 0 and
  // 2. The + 1 drops the first dash, so "--w" arrives as "-w".
  for (current_run().driver->arg_index = 0;
       current_run().driver->arg_index < current_run().driver->arg_count;
       ++current_run().driver->arg_index)
    parse_option(current_run(), current_run().driver->arg_list[current_run().driver->arg_index] + 1,
                 FROM_COMMAND_LINE);
  return testing::internal::GetCapturedStderr();
}

// Gives each test a fresh run with a ready lexer.
class OptionTest : public testing::Test {
 protected:
  void SetUp() override {
    start_test_run();
    init_lexer(current_run());
  }
  // Options can leave names and an open map in the run, which have to go before the next test.
  void TearDown() override { release_driver_state(); }
};

using field_reader = int64_t (*)();

// The settings a case looks at.
constexpr field_reader format = [] { return int64_t{current_run().settings.format}; };
// Held in bytes, so 16 on the command line reads back as 2. Each reader looks up current_run()
// when it is called, so it sees the run started for its own row.
constexpr field_reader romwidth = [] { return int64_t{current_run().settings.romwidth}; };
// Turns 1 as soon as the option is seen, even when its value is missing or invalid.
constexpr field_reader romwidth_given = [] {
  return int64_t{current_run().settings.romwidth_given};
};
// In bytes as well; a refused value gives the default 2, not the value set before.
constexpr field_reader memwidth = [] { return int64_t{current_run().settings.memwidth}; };
// In bytes, with the same fall back to 2; unlike memwidth, 32 bits brings no warning.
constexpr field_reader datawidth = [] { return int64_t{current_run().settings.datawidth}; };
// 0 until an order is given, 1 for LS and 2 for MS.
constexpr field_reader order = [] { return int64_t{current_run().settings.order}; };
constexpr field_reader image = [] { return int64_t{current_run().settings.image}; };
constexpr field_reader zero = [] { return int64_t{current_run().settings.zero}; };
constexpr field_reader byte = [] { return int64_t{current_run().settings.byte}; };
constexpr field_reader bootload = [] { return int64_t{current_run().settings.bootload}; };
// Holds 16 bits at most; higher bits are cut off with a warning.
constexpr field_reader fill = [] { return int64_t{current_run().settings.fill}; };
// A count of words, at least 1.
constexpr field_reader olength = [] { return int64_t{current_run().settings.olength}; };
constexpr field_reader quiet = [] { return int64_t{current_run().settings.quiet}; };
constexpr field_reader verbose = [] { return int64_t{current_run().settings.verbose}; };
constexpr field_reader verify = [] { return int64_t{current_run().settings.verify}; };
// NOT_GIVEN until -bootorg gets a number; the words it also accepts change mode instead.
constexpr field_reader origin = [] { return int64_t{current_run().boot.origin}; };
constexpr field_reader page = [] { return int64_t{current_run().boot.page}; };
// NOT_GIVEN also while the entry point is known only by name.
constexpr field_reader entry = [] { return int64_t{current_run().boot.entry}; };
// 0 when none was chosen, 1 for comm, 2 for serial, 3 for parallel and 4 for warm.
constexpr field_reader mode = [] { return int64_t{current_run().boot.mode}; };
// Kept in the boot table state, apart from mode; both -warm and "-bootorg warm" set the two
// together.
constexpr field_reader warm = [] { return int64_t{current_run().boot_table->warm_pending}; };
constexpr field_reader spc = [] { return int64_t{current_run().boot.spc}; };
constexpr field_reader spce = [] { return int64_t{current_run().boot.spce}; };
constexpr field_reader arr = [] { return int64_t{current_run().boot.arr}; };
constexpr field_reader bkr = [] { return int64_t{current_run().boot.bkr}; };
constexpr field_reader tcsr = [] { return int64_t{current_run().boot.tcsr}; };
constexpr field_reader trta = [] { return int64_t{current_run().boot.trta}; };
// Widening to 64 bits keeps 0xFFFFFFFF positive, so the full 32-bit range compares correctly with
// the expected value.
constexpr field_reader swwsr = [] { return int64_t{current_run().boot.swwsr}; };
constexpr field_reader bscr = [] { return int64_t{current_run().boot.bscr}; };
constexpr field_reader bootstrap_global = [] {
  return int64_t{current_run().boot.bootstrap_global};
};
// Tells a warning, which leaves 0, from an error, which leaves 1.
constexpr field_reader severity = [] { return int64_t{current_run().max_severity}; };

// One row reads one field, so an option with two effects takes two rows: "--w" sets the format to
// 9 and romwidth to 2.
struct option_case {
  std::vector<std::string> args;
  field_reader field;
  int64_t expected;
  std::string messages;  // exactly what goes to stderr
};

// Rows with repeated options show what a bad value does to an earlier good one. For the widths it
// brings back the default: "-memwidth 8 -memwidth y" ends at 2 bytes. For -order and -e the
// earlier value stays. A fill of 0x12345 is cut to 0x2345 and warned about. Numbers follow C
// notation, so 010 is 8. A memwidth of 20 gives two warnings, first for exceeding the target width
// and then for being illegal, and their order is part of the check. Of the three widths only
// romwidth accepts 0.
const option_case option_cases[] = {
    // Formats; option words are case-blind.
    {{"-a"}, format, 8, ""},
    {{"-i"}, format, 1, ""},
    {{"-I"}, format, 1, ""},
    {{"-m"}, format, 2, ""},
    {{"-m1"}, format, 3, ""},
    {{"-m2"}, format, 4, ""},
    {{"-M3"}, format, 5, ""},
    {{"-t"}, format, 6, ""},
    {{"-i", "-x"}, format, 7, ""},
    {{}, format, 7, ""},
    // Second-dash options: the second character alone decides.
    {{"--b"}, format, 9, ""},
    {{"--w"}, format, 9, ""},
    {{"--w"}, romwidth, 2, ""},
    {{"--w", "--bytes"}, romwidth, 1, ">> WARNING: --bytes taken as --b\n"},
    {{"-romwidth", "16", "--w"}, romwidth, 2, ""},
    {{"-romwidth", "24", "--b"},
     romwidth,
     1,
     ">> WARNING: illegal romwidth of 24, using romwidth=8\n"},
    {{"--w", "-romwidth", "8"}, romwidth, 1, ""},
    {{"--w", "-romwidth", "8"}, format, 9, ""},
    {{"--d"}, format, 0, ""},
    {{"--v", "--verbose"}, verbose, 2, ">> WARNING: --verbose taken as --v\n"},
    {{"--Debug"}, format, 0, ">> WARNING: --Debug taken as --D\n"},
    {{"--xyz"}, format, 7, ">> WARNING: invalid option: --xyz\n"},
    {{"--x"}, format, 7, ">> WARNING: invalid option: --x\n"},
    {{"-w"}, format, 7, ">> WARNING: invalid option: -w\n"},
    {{"-b"}, format, 7, ">> WARNING: invalid option: -b\n"},
    {{"-"}, format, 7, ">> WARNING: invalid option: -\n"},
    {{"-Quiet"}, quiet, 0, ">> WARNING: invalid option: -Quiet\n"},
    {{"-bootstrap"}, bootstrap_global, 0, ">> WARNING: invalid option: -bootstrap\n"},
    // Flags.
    {{"-q"}, quiet, 1, ""},
    {{"-image"}, image, 1, ""},
    {{"-IMAGE"}, image, 1, ""},
    {{"-zero"}, zero, 1, ""},
    {{"-z"}, zero, 1, ""},
    {{"-byte"}, byte, 1, ""},
    {{"-boot"}, bootload, 1, ""},
    {{"-bootstrap_global"}, bootstrap_global, 1, ""},
    {{"-warm"}, mode, 4, ""},
    {{"-warm"}, warm, 1, ""},
    {{"-verify"}, verify, 1, ""},
    {{"-Verify"}, verify, 1, ""},
    // With two dashes it is a second-dash word: --v, not the read-back.
    {{"--verify"}, verbose, 1, ">> WARNING: --verify taken as --v\n"},
    {{"--verify"}, verify, 0, ">> WARNING: --verify taken as --v\n"},
    // Fill: the low 16 bits are kept.
    {{"-fill", "0x1234"}, fill, 0x1234, ""},
    {{"-f", "7"}, fill, 7, ""},
    {{"-fill", "0xFFFF"}, fill, 0xFFFF, ""},
    {{"-fill", "0x12345"}, fill, 0x2345, ">> WARNING: fill value truncated to 2 bytes: 2345\n"},
    {{"-fill", "0x10005"}, fill, 5, ">> WARNING: fill value truncated to 2 bytes: 0005\n"},
    {{"-fill", "x"}, fill, 0, ">> WARNING: invalid value for -fill option (ignored)\n"},
    // Widths in bits, held in bytes.
    {{"-romwidth", "16"}, romwidth, 2, ""},
    {{"-ROMWIDTH", "16"}, romwidth, 2, ""},
    {{"-romwidth", "16"}, romwidth_given, 1, ""},
    {{"-romwidth", "0"}, romwidth, 0, ""},
    {{"-romwidth", "12"}, romwidth, 1, ">> WARNING: illegal romwidth of 12, using romwidth=8\n"},
    {{"-romwidth", "16", "-romwidth", "x"},
     romwidth,
     1,
     ">> WARNING: invalid value for -romwidth option (ignored)\n"},
    {{"-ROMWIDTH", "x"},
     romwidth_given,
     1,
     ">> WARNING: invalid value for -ROMWIDTH option (ignored)\n"},
    {{"-romwidth"},
     romwidth_given,
     1,
     ">> WARNING: invalid value for -romwidth option (ignored)\n"},
    // The value is the next argument, whatever it holds.
    {{"-romwidth", "-q"}, quiet, 0, ">> WARNING: invalid value for -romwidth option (ignored)\n"},
    {{"-memwidth", "8"}, memwidth, 1, ""},
    {{"-memwidth", "32"},
     memwidth,
     4,
     ">> WARNING: memwidth(32) is greater than target width(16)\n"},
    {{"-memwidth", "12"}, memwidth, 2, ">> WARNING: illegal memwidth of 12, using memwidth=16\n"},
    {{"-memwidth", "20"},
     memwidth,
     2,
     ">> WARNING: memwidth(20) is greater than target width(16)\n"
     ">> WARNING: illegal memwidth of 20, using memwidth=16\n"},
    {{"-memwidth", "8", "-memwidth", "y"},
     memwidth,
     2,
     ">> WARNING: invalid value for -memwidth option (ignored)\n"},
    // Widths scale addresses by their ratios: 0 and widths that are not
    // powers of two are illegal.
    {{"-memwidth", "0"}, memwidth, 2, ">> WARNING: illegal memwidth of 0, using memwidth=16\n"},
    {{"-memwidth", "24"},
     memwidth,
     2,
     ">> WARNING: memwidth(24) is greater than target width(16)\n"
     ">> WARNING: illegal memwidth of 24, using memwidth=16\n"},
    {{"-datawidth", "0"}, datawidth, 2, ">> WARNING: illegal datawidth of 0, using datawidth=16\n"},
    {{"-datawidth", "24"},
     datawidth,
     2,
     ">> WARNING: illegal datawidth of 24, using datawidth=16\n"},
    {{"-datawidth", "32"}, datawidth, 4, ""},
    {{"-datawidth", "8"}, datawidth, 1, ""},
    {{"-datawidth", "9"}, datawidth, 2, ">> WARNING: illegal datawidth of 9, using datawidth=16\n"},
    {{"-datawidth", "8", "-datawidth", "z"},
     datawidth,
     2,
     ">> WARNING: invalid value for -datawidth option (ignored)\n"},
    // Words per Generic line, compared as a signed number.
    {{"-olength", "5"}, olength, 5, ""},
    {{"-olength", "0"}, olength, 1, ">> WARNING: illegal value 0 for -olength, using 1\n"},
    {{"-olength", "0xFFFFFFFF"},
     olength,
     1,
     ">> WARNING: illegal value -1 for -olength, using 1\n"},
    // Byte order: only the first letter counts.
    {{"-order", "ls"}, order, 1, ""},
    {{"-order", "LSB"}, order, 1, ""},
    {{"-order", "lower"}, order, 1, ""},
    {{"-order", "MS"}, order, 2, ""},
    {{"-order", "ms", "-order", "x"},
     order,
     2,
     ">> WARNING: invalid -order option: specify MS or LS\n"},
    {{"-order"}, order, 0, ">> WARNING: invalid -order option: specify MS or LS\n"},
    // Boot table.
    {{"-bootorg", "SERIAL"}, mode, 2, ""},
    {{"-bootorg", "comm"}, mode, 1, ""},
    {{"-bootorg", "Parallel"}, mode, 3, ""},
    {{"-bootorg", "warm"}, mode, 4, ""},
    {{"-bootorg", "warm"}, warm, 1, ""},
    {{"-bootorg", "serial"}, warm, 0, ""},
    {{"-bootorg", "0x800"}, origin, 0x800, ""},
    {{"-bootorg", "0x800"}, mode, 0, ""},
    {{"-bootorg", "rom"}, mode, 0, ">> WARNING: illegal value on -bootorg (ignored)\n"},
    {{"-bootorg", "="}, origin, NOT_GIVEN, ">> WARNING: illegal value on -bootorg (ignored)\n"},
    {{"-bootorg"}, origin, NOT_GIVEN, ">> WARNING: illegal value on -bootorg (ignored)\n"},
    {{"-bootpage", "1"}, page, 1, ""},
    {{"-e", "0x100"}, entry, 0x100, ""},
    {{"-e", "start"}, entry, NOT_GIVEN, ""},
    {{"-e"}, entry, NOT_GIVEN, ">> WARNING: invalid value for -e option (ignored)\n"},
    {{"-e", "0x100", "-e", "("},
     entry,
     0x100,
     ">> WARNING: invalid value for -e option (ignored)\n"},
    {{"-spc", "1"}, spc, 1, ""},
    {{"-spce", "2"}, spce, 2, ""},
    {{"-arr", "3"}, arr, 3, ""},
    {{"-bkr", "4"}, bkr, 4, ""},
    {{"-tcsr", "5"}, tcsr, 5, ""},
    {{"-trta", "6"}, trta, 6, ""},
    {{"-swwsr", "0xFFFFFFFF"}, swwsr, 0xFFFFFFFF, ""},
    {{"-bscr", "010"}, bscr, 8, ""},
    {{"-spc", "x"}, spc, 0x18, ">> WARNING: invalid value for -spc option (ignored)\n"},
    // Values the lexer refuses are errors: the run will not convert.
    {{"-romwidth", " 16"},
     romwidth,
     1,
     ">> illegal input character: 0x20\n"
     ">> WARNING: invalid value for -romwidth option (ignored)\n"},
    {{"-romwidth", " 16"},
     severity,
     1,
     ">> illegal input character: 0x20\n"
     ">> WARNING: invalid value for -romwidth option (ignored)\n"},
    {{"-fill", ""},
     severity,
     1,
     ">> illegal input character: 0x00\n"
     ">> WARNING: invalid value for -fill option (ignored)\n"},
    {{"-romwidth", "12"}, severity, 0, ">> WARNING: illegal romwidth of 12, using romwidth=8\n"},
};

TEST_F(OptionTest, EachOptionSetsItsFieldAndWarnsExactly) {
  for (const option_case& test : option_cases) {
    // Brackets around each argument make blanks and empty arguments visible in a failure report,
    // as in "[-romwidth] [ 16]".
    std::string shown;
    for (const std::string& arg : test.args) shown += "[" + arg + "] ";
    SCOPED_TRACE(shown);
    // Each row needs its own run, since settings persist between calls. The old state is released
    // first because start_test_run drops the pointers to it.
    release_driver_state();
    start_test_run();
    init_lexer(current_run());
    // The parse has to come first: the field below is read from the run it changed.
    EXPECT_EQ(parse_command_line(test.args), test.messages);
    EXPECT_EQ(test.field(), test.expected);
  }
}

// Widths are in bytes, so the default romwidth is 8 bits and the other two are 16. These values
// are also what the option table relies on when a bad value falls back.
TEST_F(OptionTest, DefaultsOfBothRecords) {
  EXPECT_EQ(current_run().settings.format, 7);
  EXPECT_EQ(current_run().settings.romwidth, 1);
  EXPECT_EQ(current_run().settings.romwidth_given, 0);
  EXPECT_EQ(current_run().settings.memwidth, 2);
  EXPECT_EQ(current_run().settings.datawidth, 2);
  EXPECT_EQ(current_run().settings.order, 0);
  // The flags are joined with a bitwise or, so the result is 0 only if every one of them is 0.
  EXPECT_EQ(current_run().settings.image | current_run().settings.zero |
                current_run().settings.byte | current_run().settings.bootload |
                current_run().settings.quiet | current_run().settings.verbose,
            0);
  EXPECT_EQ(current_run().settings.fill, 0u);
  EXPECT_EQ(current_run().settings.olength, 20);
  EXPECT_EQ(current_run().map->map_file, nullptr);
  EXPECT_EQ(current_run().settings.coff_name, nullptr);
  EXPECT_EQ(current_run().memcfg->pending_names, nullptr);
  EXPECT_EQ(current_run().boot.origin, NOT_GIVEN);
  EXPECT_EQ(current_run().boot.page, 0);
  // The boot record has a memwidth of its own, separate from the one in the settings checked
  // above.
  EXPECT_EQ(current_run().boot.memwidth, 2);
  EXPECT_EQ(current_run().boot.alignment, 1);
  EXPECT_EQ(current_run().boot.entry, NOT_GIVEN);
  EXPECT_EQ(current_run().boot.entry_name, nullptr);
  EXPECT_EQ(current_run().boot.mode, 0);
  const uint32_t registers[] = {current_run().boot.spc,   current_run().boot.spce,
                                current_run().boot.arr,   current_run().boot.bkr,
                                current_run().boot.tcsr,  current_run().boot.trta,
                                current_run().boot.swwsr, current_run().boot.bscr};
  // In the same order as the registers array; the index in the failure text tells which one
  // differs.
  const uint32_t expected[] = {0x18, 0x3, 0x800, 0x10, 0x0, 0x1, 0x7FFF, 0xF800};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(registers[i], expected[i]) << "register " << i;
  EXPECT_EQ(current_run().boot.bootstrap, nullptr);
  EXPECT_EQ(current_run().boot.bootstrap_global, 0);
  EXPECT_EQ(current_run().max_severity, 0);
}

// start_test_run must reset a run that has been used, not only one that is still untouched.
TEST_F(OptionTest, DefaultsUndoAnEarlierRun) {
  // The options cover plain numbers, the names held through pointers, and the warm flag outside
  // the boot record.
  parse_command_line({"-i", "-romwidth", "16", "-fill", "5", "-e", "start", "-o", "a.hex", "-warm",
                      "-bootstrap=boot"});
  // Set by hand, because these options cause no error that would raise it.
  current_run().max_severity = 1;
  // start_test_run sets these pointers to null without releasing what they point at, so they are
  // kept here.
  output_file* names = current_run().memcfg->pending_names;
  char* entry_name = current_run().boot.entry_name;
  char* bootstrap = current_run().boot.bootstrap;
  start_test_run();
  EXPECT_EQ(current_run().settings.format, 7);
  EXPECT_EQ(current_run().settings.romwidth, 1);
  EXPECT_EQ(current_run().settings.romwidth_given, 0);
  EXPECT_EQ(current_run().settings.fill, 0u);
  EXPECT_EQ(current_run().memcfg->pending_names, nullptr);
  EXPECT_EQ(current_run().boot.entry_name, nullptr);
  EXPECT_EQ(current_run().boot.bootstrap, nullptr);
  EXPECT_EQ(current_run().boot.mode, 0);
  EXPECT_EQ(current_run().boot_table->warm_pending, 0);
  EXPECT_EQ(current_run().max_severity, 0);
  // Put back so that release_driver_state in TearDown finds the names again and they do not leak.
  current_run().memcfg->pending_names = names;
  current_run().boot.entry_name = entry_name;
  current_run().boot.bootstrap = bootstrap;
}

// The last -e decides: a number clears the name, and a name sets the number back to NOT_GIVEN, so
// the two never hold at once.
TEST_F(OptionTest, EntryNumberAndNameReplaceEachOther) {
  parse_command_line({"-e", "start"});
  ASSERT_NE(current_run().boot.entry_name, nullptr);
  EXPECT_STREQ(current_run().boot.entry_name, "start");
  EXPECT_EQ(current_run().boot.entry, NOT_GIVEN);

  parse_command_line({"-e", "0x100"});
  EXPECT_EQ(current_run().boot.entry_name, nullptr);
  EXPECT_EQ(current_run().boot.entry, 0x100u);

  // Digits inside a word do not make it a number, and the 0x100 from the step before must be gone.
  parse_command_line({"-e", "_c_int00"});
  EXPECT_STREQ(current_run().boot.entry_name, "_c_int00");
  EXPECT_EQ(current_run().boot.entry, NOT_GIVEN);
}

// The option word is matched without regard to case, but the section name after the equals sign
// must come through unchanged.
TEST_F(OptionTest, BootstrapKeepsTheCaseOfItsName) {
  EXPECT_EQ(parse_command_line({"-BOOTSTRAP=Boot_Sect"}), "");
  ASSERT_NE(current_run().boot.bootstrap, nullptr);
  EXPECT_STREQ(current_run().boot.bootstrap, "Boot_Sect");
}

// The whole argument is the name, without the blanks around it.
TEST_F(OptionTest, OutputNamesAreKeptInTheirOrder) {
  EXPECT_EQ(parse_command_line({"-o", "first.hex", "-o", "  second  part.hex \t", "-o", " ", "-o",
                                "/* x */", "-o", "", "-o"}),
            ">> WARNING: no name on -o (ignored)\n"
            ">> WARNING: no name on -o (ignored)\n"
            ">> WARNING: no name on -o (ignored)\n");
  std::vector<std::string> names;
  // Names are appended, so walking the list gives them in command line order.
  for (output_file* file = current_run().memcfg->pending_names; file != nullptr; file = file->next)
    names.push_back(file->name);
  EXPECT_EQ(names, (std::vector<std::string>{"first.hex", "second  part.hex", "/* x */"}));
}

TEST_F(OptionTest, MapFileIsOpenedAtOnceAndOnlyTheLastOneIsKept) {
  temp_dir dir;
  std::string first = dir / "first.map", second = dir / "second.map";
  EXPECT_EQ(parse_command_line({"-map", first, "-map", second}), "");
  // Maps are written into a temporary beside the file: only the last one
  // is left, and first.map is never made.
  EXPECT_TRUE(outputs_pending(current_run()));
  EXPECT_FALSE(dir.exists("first.map"));
  ASSERT_NE(current_run().map->map_file, nullptr);
  // The name in the settings has to follow the open file to the second map.
  EXPECT_STREQ(current_run().settings.map_name, second.c_str());

  // The folder is missing, so the open itself fails, and its system error text is part of the
  // warning.
  std::string unwritable = dir / "no-such-folder" / "x.map";
  EXPECT_EQ(parse_command_line({"-map", unwritable}),
            ">> WARNING: cannot open map file " + unwritable + " (No such file or directory)\n");
  // A failed open leaves no map at all: the one opened before has already been given up, and the
  // name is cleared with it.
  EXPECT_EQ(current_run().map->map_file, nullptr);
  EXPECT_EQ(current_run().settings.map_name, nullptr);

  EXPECT_EQ(parse_command_line({"-map", second, "-map"}),
            ">> WARNING: no name on -map (ignored)\n");
  // With no name there is nothing to open, so the map from the first -map in this call stays open.
  EXPECT_NE(current_run().map->map_file, nullptr);
}

// Separate values are limited to 255 characters, and a longer one is an error rather than a
// warning. Option words themselves have no such limit and are matched and shown in full.
TEST_F(OptionTest, OverlongWordsAndValuesAreHandledWhole) {
  std::string long_name(300, 'n');
  EXPECT_EQ(parse_command_line({"-o", long_name, "-romwidth", long_name}),
            ">> value for -o option longer than 255 characters\n"
            ">> value for -romwidth option longer than 255 characters\n");
  EXPECT_EQ(current_run().max_severity, 1);
  // A refused value is dropped, not cut to fit: no shortened name joins the list.
  EXPECT_EQ(current_run().memcfg->pending_names, nullptr);
  // The option was seen, so this is set although its value was refused.
  EXPECT_EQ(current_run().settings.romwidth_given, 1);

  // Starts with a real option word, so a comparison that stopped early would switch on image.
  std::string long_word = "image" + std::string(300, 'x');
  EXPECT_EQ(parse_command_line({"-" + long_word}),
            ">> WARNING: invalid option: -" + long_word + "\n");
  EXPECT_EQ(current_run().settings.image, 0);

  // The name here is part of the option word rather than a value of its own, so 300 characters are
  // accepted.
  EXPECT_EQ(parse_command_line({"-bootstrap=" + long_name}), "");
  EXPECT_EQ(std::string(current_run().boot.bootstrap), long_name);
  // The character after the first dash pair is another dash, which names no option, so the w at
  // the end plays no part.
  EXPECT_EQ(parse_command_line({"-" + std::string(300, '-') + "w"}),
            ">> WARNING: invalid option: -" + std::string(300, '-') + "w\n");
  // Only the letter after the two dashes counts; the rest is repeated in the warning at its full
  // length.
  EXPECT_EQ(parse_command_line({"--w" + long_name}),
            ">> WARNING: --w" + long_name + " taken as --w\n");
  EXPECT_EQ(current_run().settings.format, 9);
}

// Values inside a command file come from the file itself, wherever they
// stand after the option word.
class CommandFileOptionTest : public OptionTest {
 protected:
  // Opens a command file holding text, positioned as if its parser had
  // just read an option word.
  void open_command_file(const std::string& text) {
    dir_.write("options.cmd", text);
    // A member rather than a local, because cmd_file_name below points into its storage for the
    // rest of the test.
    name_ = dir_ / "options.cmd";
    current_run().cmdfile->cmd_file = std::fopen(name_.c_str(), "r");
    // ASSERT leaves only this helper; the calling test would still go on.
    ASSERT_NE(current_run().cmdfile->cmd_file, nullptr);
    current_run().cmdfile->cmd_file_name = name_.data();
    // Done after the file is in place, so that reading and line counting start at its beginning.
    reset_lexer(current_run());
  }
  // Closes the file and clears the name before the base class releases the rest of the run.
  void TearDown() override {
    // A test may already have closed the file itself, as the one for quoted names does.
    if (current_run().cmdfile->cmd_file != nullptr) std::fclose(current_run().cmdfile->cmd_file);
    current_run().cmdfile->cmd_file = nullptr;
    current_run().cmdfile->cmd_file_name = nullptr;
    OptionTest::TearDown();
  }
  // The word is passed without its dash. Values are read through the lexer from the open file, so
  // each call goes on where the one before stopped.
  std::string parse(const char* word) {
    testing::internal::CaptureStderr();
    parse_option(current_run(), word, FROM_COMMAND_FILE);
    return testing::internal::GetCapturedStderr();
  }

  temp_dir dir_;
  std::string name_;
};

// Line ends, blanks and a comment over two lines may all stand between the word and its value; 16
// bits are then held as 2 bytes.
TEST_F(CommandFileOptionTest, ValueOnALaterLineAfterAComment) {
  open_command_file("\n/* the width\n   follows */  16\n");
  EXPECT_EQ(parse("romwidth"), "");
  EXPECT_EQ(current_run().settings.romwidth, 2);
}

TEST_F(CommandFileOptionTest, WarningCarriesTheFileAndLine) {
  open_command_file("\n\n12\n");
  EXPECT_EQ(parse("romwidth"),
            "\"" + name_ + "\", line 3: WARNING: illegal romwidth of 12, using romwidth=8\n");
}

// Dashes, equals signs and dots do not end a name; only the blank before "next" does.
TEST_F(CommandFileOptionTest, WordValueRunsToTheNextBlank) {
  open_command_file("  a-b=c.hex next\n");
  EXPECT_EQ(parse("o"), "");
  ASSERT_NE(current_run().memcfg->pending_names, nullptr);
  EXPECT_STREQ(current_run().memcfg->pending_names->name, "a-b=c.hex");
}

// The two calls take one zero each from the same line.
TEST_F(CommandFileOptionTest, ZeroWidthsAreIllegal) {
  open_command_file("0 0\n");
  EXPECT_EQ(parse("memwidth"),
            "\"" + name_ + "\", line 1: WARNING: illegal memwidth of 0, using memwidth=16\n");
  EXPECT_EQ(parse("datawidth"),
            "\"" + name_ + "\", line 1: WARNING: illegal datawidth of 0, using datawidth=16\n");
  // Both fields stay at their default of 2 bytes.
  EXPECT_EQ(current_run().settings.memwidth, 2);
  EXPECT_EQ(current_run().settings.datawidth, 2);
}

// A quoted name is the whole value of a file-name option, whatever it
// holds; an unquoted one still ends at the first blank.
TEST_F(CommandFileOptionTest, QuotedFileNameIsTakenWhole) {
  // Blanks just inside the quotes are trimmed while inner ones stay, so "  a-b = c.hex " gives
  // "a-b = c.hex". A quote left open ends with its line. Empty or blank quotes give no name, but
  // they are still consumed, so the token after them is the next word.
  struct {
    const char* text;
    const char* name;  // null: no name taken
    const char* next;  // the text of the token after it
    const char* err;   // after the file's prefix
  } const cases[] = {
      {"\"my map.txt\" next", "my map.txt", "next", ""},
      {"\n  \"  a-b = c.hex \"next", "a-b = c.hex", "next", ""},
      {"\"ROMS\" next", "ROMS", "next", ""},  // a file name, not the directive
      {"\"open to the end\nnext", "open to the end", "next", ""},
      {"my map.txt", "my", "map.txt", ""},
      {"\"\" next", nullptr, "next", "line 1: WARNING: no name on -o (ignored)\n"},
      {"\" \t \" next", nullptr, "next", "line 1: WARNING: no name on -o (ignored)\n"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    // Empties the list of names from the row before; the checks below look only at its first
    // entry.
    release_driver_state();
    open_command_file(test.text);
    // The capital letter shows that option words are case-blind in a command file too.
    std::string err = parse("O");
    // The table leaves out the quoted path because it depends on the temporary folder; an empty
    // column means no output at all.
    EXPECT_EQ(err, *test.err == '\0' ? "" : "\"" + name_ + "\", " + test.err);
    if (test.name == nullptr) {
      EXPECT_EQ(current_run().memcfg->pending_names, nullptr);
    } else {
      ASSERT_NE(current_run().memcfg->pending_names, nullptr);
      EXPECT_STREQ(current_run().memcfg->pending_names->name, test.name);
    }
    // Reading on shows that the option consumed exactly its value: neither a leftover quote nor
    // the following word was taken.
    EXPECT_EQ(next_token(current_run()), TOKEN_NAME);
    EXPECT_STREQ(current_run().cmdfile->token_value.text, test.next);
    // open_command_file overwrites the handle without closing it, so each row closes its own file.
    // The null keeps TearDown from closing it again.
    std::fclose(current_run().cmdfile->cmd_file);
    current_run().cmdfile->cmd_file = nullptr;
  }
}

// A comment is no value, so both options reach the end of the file empty-handed. The second call
// starts at that end and must still return with its warning.
TEST_F(CommandFileOptionTest, MissingValueAtTheEndOfTheFile) {
  open_command_file("/* nothing */\n");
  EXPECT_EQ(parse("e"),
            "\"" + name_ + "\", line 1: WARNING: invalid value for -e option (ignored)\n");
  EXPECT_EQ(parse("map"), "\"" + name_ + "\", line 1: WARNING: no name on -map (ignored)\n");
}

// The header's entry point is used only while boot.entry is NOT_GIVEN.
TEST_F(OptionTest, EntryPointFallsBackToTheOptionalHeader) {
  current_run().coff->entry_point = 0x1234;
  current_run().boot.entry = NOT_GIVEN;
  resolve_entry_point(current_run());
  EXPECT_EQ(current_run().boot.entry, 0x1234u);

  // The header still holds 0x1234, so keeping 0x80 shows that a given number wins.
  current_run().boot.entry = 0x80;
  resolve_entry_point(current_run());
  EXPECT_EQ(current_run().boot.entry, 0x80u);
}

// An unknown symbol is reported as an error, and the run still goes on to settle on an entry
// point.
TEST_F(OptionTest, UnknownEntrySymbolIsAnErrorAndLeavesTheEntry) {
  // With an empty symbol table the lookup cannot succeed, whatever an earlier test may have
  // loaded.
  clear_symbol_table();
  parse_command_line({"-e", "no_such_symbol"});
  current_run().coff->entry_point = 0x40;
  testing::internal::CaptureStderr();
  resolve_entry_point(current_run());
  // The message text brings one line end and emit_message adds the other.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            ">> Requested boot table entry point symbol 'no_such_symbol' not found\n\n");
  EXPECT_EQ(current_run().max_severity, 1);
  // Still not given, so the header's entry point is taken.
  EXPECT_EQ(current_run().boot.entry, 0x40u);
}

}  // namespace
