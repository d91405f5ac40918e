// Options and input file names inside command files: the option parser
// and the input-file classification act before the parser reads on, so
// that they can read their values from the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cmdfile/cmdfile.h"
#include "cmdfile/command_text.h"
#include "driver/output_files.h"
#include "driver/settings.h"
#include "formats/formats.h"
#include "support/run_program.h"
#include "support/stop_capture.h"
#include "support/test_run.h"

namespace {

std::string in_quotes(const std::string& text) { return '"' + text + '"'; }

std::string message(int line, const std::string& text) {
  return "\"cmd.txt\", line " + std::to_string(line) + ": " + text + "\n";
}

// If the parser looked ahead after "-map", it would take the file name as
// an input file; the option parser must read it, from a later line too.
TEST(CommandFileOptions, OptionReadsItsValueFromTheFile) {
  temp_dir dir;
  std::string map = (dir / "out.map").string();
  parse_run run = parse("-map\n /* the name follows */\n " + map + " -q\n-romwidth\n16 -i");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.err, "");
  ASSERT_NE(current_run().settings.map_name, nullptr);
  EXPECT_EQ(std::string(current_run().settings.map_name), map);
  EXPECT_NE(current_run().map->map_file, nullptr);
  EXPECT_TRUE(outputs_pending(current_run()));  // out.map is written into a temporary
  EXPECT_EQ(current_run().settings.quiet, 1);
  EXPECT_EQ(current_run().settings.romwidth, 2);
  EXPECT_EQ(current_run().settings.format, FMT_INTEL);
}

TEST(CommandFileOptions, SecondDashKeepsOneHyphen) {
  struct dash_case {
    const char* text;
    int format;
    std::string err;
  };
  const dash_case cases[] = {
      {"-i --d", FMT_DEBUG, ""},
      {"-i - -d", FMT_DEBUG, ""},  // a blank may stand between the tokens
      {"-i --x", FMT_INTEL, message(1, "WARNING: invalid option: --x")},
      {"-i\n--b", FMT_GENERIC, ""},
      {"-d", FMT_TEKTRONIX, message(1, "WARNING: invalid option: -d")},
  };
  for (const dash_case& c : cases) {
    SCOPED_TRACE(c.text);
    parse_run run = parse(c.text);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(current_run().settings.format, c.format);
    EXPECT_EQ(run.err, c.err);
  }
}

TEST(CommandFileOptions, QuotedOptionWordHoldsAnEqualsSign) {
  parse_run run = parse("-\"bootstrap=Boot_Sect\" -bootstrap=x");
  EXPECT_EQ(std::string(current_run().boot.bootstrap), "Boot_Sect");
  // Unquoted, the name ends at the equals sign, which then stands alone.
  EXPECT_EQ(run.err,
            message(1, "WARNING: invalid option: -bootstrap") + message(1, "syntax error"));
  EXPECT_EQ(run.out, "-\"bootstrap=Boot_Sect\" -bootstrap=\n                                  ^\n");
}

TEST(CommandFileInputs, NamesAreClassifiedAtOnce) {
  temp_dir dir;
  dir.write("prog.out", std::string("\xC2\x00rest", 6));
  dir.write("other.out", std::string("\x98\x00", 2));
  dir.write("more.cmd", std::string("-q\n"));
  std::string prog = (dir / "prog").string();
  std::string other = (dir / "other").string();
  std::string more = (dir / "more.cmd").string();
  // Quoted, since the folder's name holds hyphens.
  parse_run run = parse(in_quotes(prog) + "\n" + in_quotes(other) + " " + in_quotes(more) + " -i");
  EXPECT_EQ(run.result, 0);
  ASSERT_NE(current_run().settings.coff_name, nullptr);
  EXPECT_EQ(std::string(current_run().settings.coff_name), prog + ".out");
  EXPECT_EQ(run.err, message(2, "WARNING: multiple COFF files: " + other + ".out ignored") +
                         message(2, "WARNING: nested command file: " + more + " ignored"));
  EXPECT_EQ(current_run().settings.quiet, 0);
  EXPECT_EQ(current_run().settings.format, FMT_INTEL);
  if (current_run().coff->coff_file != nullptr) std::fclose(current_run().coff->coff_file);
  current_run().coff->coff_file = nullptr;
}

// After a top-level error the first token of the next line is dropped: an
// option there loses its hyphen and its word becomes an input file name.
TEST(CommandFileInputs, HyphenIsLostAfterATopLevelError) {
  temp_dir dir;
  dir.write("q.out", std::string("-x\n"));
  std::string q = (dir / "q").string();
  parse_run run = parse("-i = -m\n-" + in_quotes(q) + "\n-m1\n");
  EXPECT_EQ(run.out, "-i =\n    ^\n");
  EXPECT_EQ(run.err, message(1, "syntax error") +
                         message(2, "WARNING: nested command file: " + q + ".out ignored"));
  EXPECT_EQ(current_run().settings.format, 3);  // -m1 after the lost line
}

TEST(CommandFileInputsDeathTest, UnknownNameEndsTheRun) {
  // Only ROMS and SECTIONS are keywords outside the directives: roms is a
  // file name, and there is no such file.
  EXPECT_STOP(
      {
        command_text file("roms {");
        program_file_actions actions;
        parse_command_file(current_run(), actions);
      },
      1,
      "^\"cmd.txt\", line 1: cannot open input file roms.out \\(No such file or directory\\)\n$");
}

}  // namespace
