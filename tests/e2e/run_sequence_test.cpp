// Whole runs of the program: banner, prompt, the end of a run without a
// COFF file, refused conversions, help.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/run_program.h"

namespace {

const std::string banner =
    "Orvex COFF/Hex Converter          Version 3.70\n"
    "Copyright (c) the Orvex tool chain developers\n";
const std::string prompt = "   Input file [.out]: ";

// The first two bytes of a COFF file; the rest is the loader's business.
const std::vector<uint8_t> coff_start = {0xC2, 0x00};

// A small linked program: one section of code and the symbol that marks
// its start, so that the symbol step (entry point, map header) runs.
std::vector<uint8_t> small_program() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234, 0x5678}});
  image.symbols.push_back({.name = "start", .value = 0x80});
  return image.build();
}

std::vector<uint8_t> text(const std::string& characters) {
  return std::vector<uint8_t>(characters.begin(), characters.end());
}

struct input_file {
  std::string name;
  std::vector<uint8_t> bytes;
};

// One whole run in a fresh folder holding the inputs: its standard output,
// messages and exit status, and every file in the folder afterwards.
struct run_case {
  const char* label;
  std::vector<input_file> inputs;
  std::vector<std::string> args;
  std::string input;  // on standard input
  std::string out;
  std::string err;
  int status;
  std::vector<std::string> files;  // sorted
};

void PrintTo(const run_case& c, std::ostream* os) { *os << c.label; }

const input_file no_coff_file{"a.cmd", text("/* names no COFF file */\n")};
const std::string no_input_files = ">> no input files (aborting)\n";
// Value on the line after its option word, behind a comment.
const input_file wide_cmd{"wide.cmd", text("-i -romwidth\n   /* bits */ 16\n")};

std::vector<run_case> run_cases() {
  const input_file prog{"prog.out", small_program()};
  const std::vector<std::string> converted = {"prog.out", "prog.x00", "prog.x01"};
  return {
      // The banner comes unless the first argument starts with q.
      {"Banner", {no_coff_file}, {"a.cmd"}, "", banner, no_input_files, 1, {"a.cmd"}},
      {"NoBannerAfterQ", {no_coff_file}, {"-q", "a.cmd"}, "", "", no_input_files, 1, {"a.cmd"}},
      {"NoBannerAfterCapitalQ",
       {no_coff_file},
       {"-Q", "a.cmd"},
       "",
       "",
       no_input_files,
       1,
       {"a.cmd"}},
      {"NoBannerAfterAnInvalidQWord",
       {no_coff_file},
       {"-qx", "a.cmd"},
       "",
       "",
       ">> WARNING: invalid option: -qx\n" + no_input_files,
       1,
       {"a.cmd"}},
      {"BannerWhenQComesLater",
       {no_coff_file},
       {"a.cmd", "-q"},
       "",
       banner,
       no_input_files,
       1,
       {"a.cmd"}},
      {"BannerWhenQIsNotFirst",
       {no_coff_file},
       {"-i", "-q", "a.cmd"},
       "",
       banner,
       no_input_files,
       1,
       {"a.cmd"}},
      {"NoArgumentsAsksForAName",
       {},
       {},
       "prog\n",
       banner + prompt,
       ">> cannot open input file prog.out (No such file or directory)\n",
       1,
       {}},
      {"EndOfInputAtThePromptIsAnEmptyName",
       {},
       {"-q"},
       "",
       prompt,
       ">> cannot open input file .out (No such file or directory)\n",
       1,
       {}},
      {"PromptComesAfterTheOptionsTookEffect",
       {},
       {"-q", "-nosuch"},
       "x.y\n",
       prompt,
       ">> WARNING: invalid option: -nosuch\n"
       ">> cannot open input file x.y (No such file or directory)\n",
       1,
       {}},
      {"OverlongTypedNameIsRefused",
       {},
       {"-q"},
       std::string(300, 'n') + "\n",
       prompt,
       ">> input file name too long: " + std::string(40, 'n') + "... (aborting)\n",
       1,
       {}},
      // A name was given: no prompt.
      {"CommandFileNamedWithoutExtensionIsTakenForTheCoffFile",
       {{"setup.cmd", text("-i /* and no file name */\n")}},
       {"-q", "setup"},
       "never read\n",
       "",
       ">> cannot open input file setup.out (No such file or directory)\n",
       1,
       {"setup.cmd"}},
      {"CommandFileNamingNoCoffFile",
       {{"setup.cmd", text("-i /* and no file name */\n")}},
       {"-q", "setup.cmd"},
       "never read\n",
       "",
       no_input_files,
       1,
       {"setup.cmd"}},
      {"IgnoredFilesStillCountAsNamed",
       {{"bom.txt", {0xEF, 0xBB, 0xBF, '-', 'i'}}},
       {"-q", "bom.txt"},
       "never read\n",
       "",
       ">> WARNING: illegal input file type: bom.txt ignored\n" + no_input_files,
       1,
       {"bom.txt"}},
      {"IllegalCharacterInAnOptionValueRefusesTheConversion",
       {{"prog.out", coff_start}},
       {"-q", "-romwidth", " 16", "prog"},
       "",
       "",
       ">> illegal input character: 0x20\n"
       ">> WARNING: invalid value for -romwidth option (ignored)\n"
       ">> fatal errors prevent conversion (aborting)\n",
       1,
       {"prog.out"}},
      {"WarningsAloneDoNotRefuseTheConversion",
       {prog, {"other.out", small_program()}},
       {"-q", "-nosuch", "prog", "other"},
       "",
       "",
       ">> WARNING: invalid option: -nosuch\n"
       ">> WARNING: multiple COFF files: other.out ignored\n",
       0,
       {"other.out", "prog.out", "prog.x00", "prog.x01"}},
      // The output files were complete, but a run with a broken map ends
      // early: none of them replaces anything.
      {"MapFileThatCannotBeWrittenEndsTheRunEarly",
       {prog},
       {"-q", "-map", "/dev/full", "prog"},
       "",
       "",
       ">> error writing map file /dev/full (No space left on device)\n>> no output files "
       "written\n",
       1,
       {"prog.out"}},
      // A command file takes effect where its name stands.
      {"CommandFileTakesEffect",
       {prog, wide_cmd},
       {"-q", "wide.cmd", "prog"},
       "",
       "",
       "",
       0,
       {"prog.i00", "prog.out", "wide.cmd"}},
      {"OptionsAfterTheCommandFileOverrideIt",
       {prog, wide_cmd},
       {"-q", "wide.cmd", "-x", "-romwidth", "8", "prog"},
       "",
       "",
       "",
       0,
       {"prog.out", "prog.x00", "prog.x01", "wide.cmd"}},
      {"OptionsBeforeTheCommandFileAreOverriddenByIt",
       {prog, wide_cmd},
       {"-q", "-m", "-romwidth", "8", "wide.cmd", "prog"},
       "",
       "",
       "",
       0,
       {"prog.i00", "prog.out", "wide.cmd"}},
      {"MessagesFromACommandFileCarryItsNameAndLine",
       {prog,
        {"inner.cmd", text("-i\n")},
        {"outer.cmd", text("-x\n\ninner.cmd /* not read */\n-nosuch prog\n")}},
       {"-q", "outer.cmd", "-nosuch"},
       "",
       "",
       "\"outer.cmd\", line 3: WARNING: nested command file: inner.cmd ignored\n"
       "\"outer.cmd\", line 4: WARNING: invalid option: -nosuch\n"
       ">> WARNING: invalid option: -nosuch\n",
       0,
       {"inner.cmd", "outer.cmd", "prog.out", "prog.x00", "prog.x01"}},
      {"IllegalCharacterInACommandFileRefusesTheConversion",
       {prog, {"bad.cmd", {'-', 'i', '\n', 0xE9, ' ', 'p', 'r', 'o', 'g', '\n'}}},
       {"-q", "bad.cmd"},
       "",
       "",
       "\"bad.cmd\", line 2: illegal input character: 0xE9\n"
       ">> fatal errors prevent conversion (aborting)\n",
       1,
       {"bad.cmd", "prog.out"}},
      // A syntax error cuts range B short after the complete range A; the
      // refused run still ends without a lost block (the sanitizer build
      // checks leaks of every run of the program).
      {"RangeCutShortBySyntaxErrorRefusesTheConversion",
       {prog, {"c.cmd", text("ROMS { PAGE 0: A: origin = 0, length = 0x10 B: origin = 0 0 }\n")}},
       {"-q", "prog.out", "c.cmd"},
       "",
       // The line so far, and a caret under the place of the error.
       "ROMS { PAGE 0: A: origin = 0, length = 0x10 B: origin = 0 0\n"
       "                                                           ^\n",
       "\"c.cmd\", line 1: syntax error\n"
       ">> fatal errors prevent conversion (aborting)\n",
       1,
       {"c.cmd", "prog.out"}},
      // Inside a command file the help words are invalid options: the run
      // goes on and converts.
      {"HelpInsideACommandFileIsAnInvalidOption",
       {prog, {"help.cmd", text("-h\n-help\n--help\nprog.out\n")}},
       {"-q", "help.cmd"},
       "",
       "",
       "\"help.cmd\", line 1: WARNING: invalid option: -h\n"
       "\"help.cmd\", line 2: WARNING: invalid option: -help\n"
       "\"help.cmd\", line 3: WARNING: invalid option: --help\n",
       0,
       {"help.cmd", "prog.out", "prog.x00", "prog.x01"}},
      // Widths of 0 or not a power of two fall back to 16 bits with a
      // warning and the run converts as with the default.
      {"MemoryWidthZeroConvertsWithTheDefault",
       {prog},
       {"-q", "-memwidth", "0", "prog.out"},
       "",
       "",
       ">> WARNING: illegal memwidth of 0, using memwidth=16\n",
       0,
       converted},
      {"MemoryWidth24ConvertsWithTheDefault",
       {prog},
       {"-q", "-memwidth", "24", "prog.out"},
       "",
       "",
       ">> WARNING: memwidth(24) is greater than target width(16)\n"
       ">> WARNING: illegal memwidth of 24, using memwidth=16\n",
       0,
       converted},
      {"DataWidth24ConvertsWithTheDefault",
       {prog},
       {"-q", "-datawidth", "24", "prog.out"},
       "",
       "",
       ">> WARNING: illegal datawidth of 24, using datawidth=16\n",
       0,
       converted},
  };
}

class run_sequence_test : public testing::TestWithParam<run_case> {};

TEST_P(run_sequence_test, ExactOutputMessagesStatusAndFiles) {
  const run_case& c = GetParam();
  temp_dir dir;
  for (const input_file& file : c.inputs) dir.write(file.name, file.bytes);
  run_result result = run_coffhex(dir, c.args, c.input);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, c.status);
  EXPECT_EQ(dir.files(), c.files);
}

INSTANTIATE_TEST_SUITE_P(Run, run_sequence_test, testing::ValuesIn(run_cases()),
                         [](const testing::TestParamInfo<run_case>& info) {
                           return std::string(info.param.label);
                         });

TEST(Run, EntrySymbolIsLookedUpAndAMissingOneIsAnError) {
  temp_dir dir;
  coff_image image;
  image.entry = 0x40;  // the optional header's entry point
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234, 0x5678}});
  image.symbols.push_back({.name = "start", .value = 0x82});
  dir.write("prog.out", image.build());
  struct {
    std::vector<std::string> args;
    std::string err;
    int status;
    std::string entry_line;
  } const cases[] = {
      {{"-e", "start"}, "", 0, "   Entry Point  : 0x0082  (start)\n"},
      {{"-e", "0x90"}, "", 0, "   Entry Point  : 0x0090\n"},
      {{}, "", 0, "   Entry Point  : 0x0040\n"},
      // The conversion still runs to its end, with the header's entry point.
      {{"-e", "nosuch"},
       ">> Requested boot table entry point symbol 'nosuch' not found\n\n",
       1,
       "   Entry Point  : 0x0040  (nosuch)\n"},
  };
  for (const auto& test : cases) {
    std::vector<std::string> args = {"-q", "-boot", "-map", "prog.map", "prog"};
    args.insert(args.end(), test.args.begin(), test.args.end());
    run_result result = run_coffhex(dir, args);
    SCOPED_TRACE(test.args.empty() ? "no -e" : test.args[1]);
    EXPECT_EQ(result.err, test.err);
    EXPECT_EQ(result.status, test.status);
    EXPECT_NE(dir.read("prog.map").find(test.entry_line), std::string::npos)
        << dir.read("prog.map");
    EXPECT_TRUE(dir.exists("prog.x00"));
  }
}

// Without a symbol table the boot table still gets the optional header's
// entry point, and a symbol named with -e is reported as missing.
TEST(Run, EntryPointOfAFileWithoutSymbols) {
  temp_dir dir;
  coff_image image;
  image.entry = 0x40;
  image.extra_flags = 0x0010;  // a table with a header: it holds the entry point
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234}});
  dir.write("prog.out", image.build());
  struct {
    std::vector<std::string> args;
    std::string err;
    int status;
    std::string entry_words;
  } const cases[] = {
      {{}, "", 0, "0000 0040 "},
      {{"-e", "0x90"}, "", 0, "0000 0090 "},
      // As with a symbol table: the error, and the header's entry point.
      {{"-e", "start"},
       ">> Requested boot table entry point symbol 'start' not found\n\n",
       1,
       "0000 0040 "},
  };
  for (const auto& test : cases) {
    std::vector<std::string> args = {"-q", "-boot", "-romwidth", "16", "--d", "prog"};
    args.insert(args.end(), test.args.begin(), test.args.end());
    run_result result = run_coffhex(dir, args);
    SCOPED_TRACE(test.args.empty() ? "no -e" : test.args[1]);
    EXPECT_EQ(result.err, test.err);
    EXPECT_EQ(result.status, test.status);
    // Control word, two register words, then the entry point's two words.
    EXPECT_NE(dir.read("prog.d00").find("10AA 7FFF F800 " + test.entry_words), std::string::npos)
        << dir.read("prog.d00");
  }
}

TEST(Run, HelpListsTheOptionsAndStops) {
  for (const char* word : {"-h", "-help", "--help", "-HELP"}) {
    temp_dir dir;
    run_result result = run_coffhex(dir, {word, "never.out"});
    SCOPED_TRACE(word);
    EXPECT_EQ(result.out.rfind(banner + "Usage: coffhex [options] [file ...]\n", 0), 0u);
    EXPECT_NE(result.out.find("  -romwidth BITS     ROM width: 8, 16, 32 or 64 [8]\n"),
              std::string::npos);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
  }
  temp_dir dir;
  run_result quiet = run_coffhex(dir, {"-q", "-h"});
  EXPECT_EQ(quiet.out.rfind("Usage: ", 0), 0u);
}

// After an error the summary is still shown, but the run has failed.
TEST(Run, HelpAfterAnErrorExitsWithOne) {
  temp_dir dir;
  dir.write("bad.cmd", "-romwidth \xe9\n");
  run_result result = run_coffhex(dir, {"-q", "bad.cmd", "-h"});
  EXPECT_EQ(result.err,
            "\"bad.cmd\", line 1: illegal input character: 0xE9\n"
            "\"bad.cmd\", line 1: WARNING: invalid value for -romwidth option (ignored)\n");
  EXPECT_EQ(result.out.rfind("Usage: coffhex [options] [file ...]\n", 0), 0u);
  EXPECT_EQ(result.status, 1);
}

}  // namespace
