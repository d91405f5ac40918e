// -strict in whole runs of the real program: every kind of warning that
// lets a conversion drop data, and an error that lets it finish, fails the
// run at its end with every file of the folder as it was; a run without
// either is not changed by the option.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/format_fixture.h"
#include "support/run_program.h"

namespace {

constexpr char STRICT_FAILS[] =
    ">> -strict: warnings treated as errors (aborting)\n"
    ">> no output files written\n";

struct strict_case {
  const char* name;
  std::vector<std::string> args;  // before prog.out (and run.cmd when given)
  std::string command_file;       // run.cmd; empty: none
  coff_image image;
  std::string messages;  // standard error before the -strict lines
  std::string out = "";  // standard output (loader details of --v)
};

std::vector<strict_case> failing_cases() {
  const std::string text_only = "SECTIONS { .text }\n";
  return {
      {"unconfigured_memory",
       {"-i"},
       "ROMS { ALL: origin = 0x3000, length = 0x2000 }\n",
       two_sections(),
       ">> WARNING: section .text at 080h falls in unconfigured memory (skipped)\n"},
      {"section_cut_at_range_end",
       {"-i"},
       "ROMS { ALL: origin = 0x80, length = 0x20 }\n" + text_only,
       two_sections(),
       ">> WARNING: section .text at 0a0h falls in unconfigured memory (skipped)\n"},
      {"boot_table_does_not_fit",
       {"-i", "-boot", "-romwidth", "16"},
       "ROMS { ALL: origin = 0x1000, length = 0x4 }\n",
       boot_image(),
       ">> WARNING: boot table falls in unconfigured memory at 01004h\n"},
      {"misspelled_section",
       {"-i"},
       "SECTIONS { .txet .text .data }\n",
       two_sections(),
       ">> WARNING: section .txet not found in prog.out\n"},
      {"unknown_option", {"-m4"}, "", two_sections(), ">> WARNING: invalid option: -m4\n"},
      {"verify_with_two_dashes",
       {"-i", "--verify"},
       "",
       two_sections(),
       ">> WARNING: --verify taken as --v\n",
       "   2 sections, unswapped format, little-E data\n   No relocation\n.\n.\n"},
      {"entry_symbol_missing",
       {"-i", "-boot", "-e", "_nosuch"},
       "",
       boot_image(),
       ">> Requested boot table entry point symbol '_nosuch' not found\n\n"},
      {"device_cannot_be_verified",
       {"-i", "-verify", "-o", "/dev/null"},
       "",
       two_sections(),
       ">> WARNING: cannot verify /dev/null (not a regular file)\n"},
      {"strict_in_a_command_file_after_the_warning",
       {"-m4"},
       "-strict\n-i\n",
       two_sections(),
       ">> WARNING: invalid option: -m4\n"},
  };
}

void PrintTo(const strict_case& c, std::ostream* os) { *os << c.name; }

// Old files of every name the run writes, and a map and JSON map asked
// for, so that a failed run shows it left all of them alone.
void write_old_files(const temp_dir& dir) {
  for (const char* name : {"prog.i00", "prog.i01", "prog.i10", "prog.i11", "prog.x00", "prog.x01",
                           "prog.map", "prog.json"})
    dir.write(name, std::string("old ") + name + "\n");
}

std::vector<std::string> arguments(const strict_case& c, bool strict) {
  std::vector<std::string> args = {"-q"};
  if (strict && c.command_file.find("-strict") == std::string::npos) args.push_back("-strict");
  args.insert(args.end(), c.args.begin(), c.args.end());
  args.insert(args.end(), {"-map", "prog.map", "-json", "prog.json", "prog.out"});
  if (!c.command_file.empty()) args.push_back("run.cmd");
  return args;
}

class StrictRun : public testing::TestWithParam<strict_case> {};

// The plain run gives the message and puts its files in place; the strict
// run gives the same message, then fails with status 1 and leaves the
// folder exactly as it was.
TEST_P(StrictRun, FailsAndLeavesEveryFile) {
  const strict_case& c = GetParam();
  temp_dir plain, strict;
  for (const temp_dir* dir : {&plain, &strict}) {
    dir->write("prog.out", c.image.build());
    if (!c.command_file.empty()) dir->write("run.cmd", c.command_file);
    write_old_files(*dir);
  }
  const std::map<std::string, std::string> before = strict.snapshot();
  std::string plain_command = c.command_file;
  if (plain_command.starts_with("-strict\n")) plain.write("run.cmd", plain_command.substr(8));

  const run_result without = run_coffhex(plain, arguments(c, false));
  EXPECT_EQ(without.err, c.messages);
  EXPECT_NE(plain.snapshot(), before) << "the plain run writes its files";

  const run_result result = run_coffhex(strict, arguments(c, true));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.messages + STRICT_FAILS);
  EXPECT_EQ(strict.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(WarningsAndErrors, StrictRun, testing::ValuesIn(failing_cases()),
                         [](const testing::TestParamInfo<strict_case>& info) {
                           return std::string(info.param.name);
                         });

// Without warnings and errors the option changes nothing: the same files,
// streams and status as the run without it, but for the JSON map's flag.
TEST(StrictOption, CleanRunIsUnchanged) {
  temp_dir plain, strict;
  for (const temp_dir* dir : {&plain, &strict}) {
    dir->write("prog.out", two_sections().build());
    write_old_files(*dir);
  }
  const std::vector<std::string> args = {"-i",    "-verify",   "-map",    "prog.map",
                                         "-json", "prog.json", "prog.out"};
  std::vector<std::string> strict_args = args;
  strict_args.insert(strict_args.begin(), "-strict");
  const run_result without = run_coffhex(plain, args);
  const run_result result = run_coffhex(strict, strict_args);
  ASSERT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, without.out);
  std::map<std::string, std::string> expected = plain.snapshot();
  const std::string flag = "\"byte\": false, \"strict\": ";
  const size_t at = expected["prog.json"].find(flag + "false");
  ASSERT_NE(at, std::string::npos);
  expected["prog.json"].replace(at, flag.size() + 5, flag + "true");
  EXPECT_EQ(strict.snapshot(), expected);
}

}  // namespace
