// Whole runs of the program: banner, prompt, the end of a run without a
// COFF file, refused conversions, help.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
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

TEST(Run, BannerUnlessTheFirstArgumentStartsWithQ) {
  struct {
    std::vector<std::string> args;
    bool banner;
    std::string err;
  } const cases[] = {
      {{"a.cmd"}, true, ""},        {{"-q", "a.cmd"}, false, ""},
      {{"-Q", "a.cmd"}, false, ""}, {{"-qx", "a.cmd"}, false, ">> WARNING: invalid option: -qx\n"},
      {{"a.cmd", "-q"}, true, ""},  {{"-i", "-q", "a.cmd"}, true, ""},
  };
  for (const auto& test : cases) {
    temp_dir dir;
    dir.write("a.cmd", "/* names no COFF file */\n");
    run_result result = run_coffhex(dir, test.args);
    SCOPED_TRACE(test.args[0]);
    EXPECT_EQ(result.out, test.banner ? banner : "");
    EXPECT_EQ(result.err, test.err + ">> no input files (aborting)\n");
    EXPECT_EQ(result.status, 1);
  }
}

TEST(Run, NoArgumentsAsksForAName) {
  temp_dir dir;
  run_result result = run_coffhex(dir, {}, "prog\n");
  EXPECT_EQ(result.out, banner + prompt);
  EXPECT_EQ(result.err, ">> cannot open input file prog.out\n");
  EXPECT_EQ(result.status, 1);
}

TEST(Run, EndOfInputAtThePromptIsAnEmptyName) {
  temp_dir dir;
  run_result result = run_coffhex(dir, {"-q"}, "");
  EXPECT_EQ(result.out, prompt);
  EXPECT_EQ(result.err, ">> cannot open input file .out\n");
  EXPECT_EQ(result.status, 1);
}

TEST(Run, PromptComesAfterTheOptionsTookEffect) {
  temp_dir dir;
  run_result result = run_coffhex(dir, {"-q", "-nosuch"}, "x.y\n");
  EXPECT_EQ(result.out, prompt);
  EXPECT_EQ(result.err,
            ">> WARNING: invalid option: -nosuch\n"
            ">> cannot open input file x.y\n");
}

TEST(Run, OverlongTypedNameIsRefused) {
  temp_dir dir;
  run_result result = run_coffhex(dir, {"-q"}, std::string(300, 'n') + "\n");
  EXPECT_EQ(result.err,
            ">> input file name too long: " + std::string(40, 'n') + "... (aborting)\n");
  EXPECT_EQ(result.status, 1);
}

TEST(Run, CommandFileNamingNoCoffFile) {
  temp_dir dir;
  dir.write("setup.cmd", "-i /* and no file name */\n");
  run_result result = run_coffhex(dir, {"-q", "setup"}, "never read\n");
  EXPECT_EQ(result.out, "");  // a name was given: no prompt
  EXPECT_EQ(result.err, ">> cannot open input file setup.out\n");
  run_result named = run_coffhex(dir, {"-q", "setup.cmd"}, "never read\n");
  EXPECT_EQ(named.out, "");
  EXPECT_EQ(named.err, ">> no input files (aborting)\n");
  EXPECT_EQ(named.status, 1);
}

TEST(Run, IgnoredFilesStillCountAsNamed) {
  temp_dir dir;
  dir.write("bom.txt", std::vector<uint8_t>{0xEF, 0xBB, 0xBF, '-', 'i'});
  run_result result = run_coffhex(dir, {"-q", "bom.txt"}, "never read\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            ">> WARNING: illegal input file type: bom.txt ignored\n"
            ">> no input files (aborting)\n");
  EXPECT_EQ(result.status, 1);
}

TEST(Run, IllegalCharacterInAnOptionValueRefusesTheConversion) {
  temp_dir dir;
  dir.write("prog.out", coff_start);
  run_result result = run_coffhex(dir, {"-q", "-romwidth", " 16", "prog"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            ">> illegal input character: 0x20\n"
            ">> WARNING: invalid value for -romwidth option (ignored)\n"
            ">> fatal errors prevent conversion (aborting)\n");
  EXPECT_EQ(result.status, 1);
}

// A small linked program: one section of code and the symbol that marks
// its start, so that the symbol step (entry point, map header) runs.
std::vector<uint8_t> small_program() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234, 0x5678}});
  image.symbols.push_back({.name = "start", .value = 0x80});
  return image.build();
}

TEST(Run, WarningsAloneDoNotRefuseTheConversion) {
  temp_dir dir;
  dir.write("prog.out", small_program());
  dir.write("other.out", small_program());
  run_result result = run_coffhex(dir, {"-q", "-nosuch", "prog", "other"});
  EXPECT_EQ(result.err,
            ">> WARNING: invalid option: -nosuch\n"
            ">> WARNING: multiple COFF files: other.out ignored\n");
  EXPECT_EQ(result.status, 0);
}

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

// The output files were complete, but a run with a broken map ends early:
// none of them replaces anything.
TEST(Run, MapFileThatCannotBeWrittenEndsTheRunEarly) {
  temp_dir dir;
  dir.write("prog.out", small_program());
  run_result result = run_coffhex(dir, {"-q", "-map", "/dev/full", "prog"});
  EXPECT_EQ(result.err, ">> error writing map file /dev/full\n>> no output files written\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"prog.out"});
}

TEST(Run, CommandFileTakesEffectWhereItsNameStands) {
  struct {
    std::vector<std::string> args;
    std::vector<std::string> outputs;
  } const cases[] = {
      // Value on the line after its option word, behind a comment.
      {{"-q", "wide.cmd", "prog"}, {"prog.i00"}},
      // Options after the command file override it.
      {{"-q", "wide.cmd", "-x", "-romwidth", "8", "prog"}, {"prog.x00", "prog.x01"}},
      // Options before it are overridden by it.
      {{"-q", "-m", "-romwidth", "8", "wide.cmd", "prog"}, {"prog.i00"}},
  };
  for (const auto& test : cases) {
    temp_dir dir;
    dir.write("prog.out", small_program());
    dir.write("wide.cmd", "-i -romwidth\n   /* bits */ 16\n");
    run_result result = run_coffhex(dir, test.args);
    SCOPED_TRACE(test.args[1]);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    std::vector<std::string> expected = test.outputs;
    expected.insert(expected.end(), {"prog.out", "wide.cmd"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.files(), expected);
  }
}

TEST(Run, MessagesFromACommandFileCarryItsNameAndLine) {
  temp_dir dir;
  dir.write("prog.out", small_program());
  dir.write("inner.cmd", "-i\n");
  dir.write("outer.cmd", "-x\n\ninner.cmd /* not read */\n-nosuch prog\n");
  run_result result = run_coffhex(dir, {"-q", "outer.cmd", "-nosuch"});
  EXPECT_EQ(result.err,
            "\"outer.cmd\", line 3: WARNING: nested command file: inner.cmd ignored\n"
            "\"outer.cmd\", line 4: WARNING: invalid option: -nosuch\n"
            ">> WARNING: invalid option: -nosuch\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(dir.exists("prog.x00"));
}

TEST(Run, IllegalCharacterInACommandFileRefusesTheConversion) {
  temp_dir dir;
  dir.write("prog.out", small_program());
  dir.write("bad.cmd", std::vector<uint8_t>{'-', 'i', '\n', 0xE9, ' ', 'p', 'r', 'o', 'g', '\n'});
  run_result result = run_coffhex(dir, {"-q", "bad.cmd"});
  EXPECT_EQ(result.err,
            "\"bad.cmd\", line 2: illegal input character: 0xE9\n"
            ">> fatal errors prevent conversion (aborting)\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"bad.cmd", "prog.out"}));
}

// A syntax error cuts range B short after the complete range A; the refused
// run still ends without a lost block (the sanitizer build checks leaks of
// every run of the program).
TEST(Run, RangeCutShortBySyntaxErrorRefusesTheConversion) {
  temp_dir dir;
  dir.write("prog.out", small_program());
  dir.write("c.cmd", "ROMS { PAGE 0: A: origin = 0, length = 0x10 B: origin = 0 0 }\n");
  run_result result = run_coffhex(dir, {"-q", "prog.out", "c.cmd"});
  EXPECT_EQ(result.err,
            "\"c.cmd\", line 1: syntax error\n"
            ">> fatal errors prevent conversion (aborting)\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"c.cmd", "prog.out"}));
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

// Inside a command file the help words are invalid options: the run goes
// on and converts.
TEST(Run, HelpInsideACommandFileIsAnInvalidOption) {
  temp_dir dir;
  dir.write("prog.out", small_program());
  dir.write("help.cmd", "-h\n-help\n--help\nprog.out\n");
  run_result result = run_coffhex(dir, {"-q", "help.cmd"});
  EXPECT_EQ(result.err,
            "\"help.cmd\", line 1: WARNING: invalid option: -h\n"
            "\"help.cmd\", line 2: WARNING: invalid option: -help\n"
            "\"help.cmd\", line 3: WARNING: invalid option: --help\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(dir.exists("prog.x00"));
}

// Widths of 0 or not a power of two fall back to 16 bits with a warning
// and the run converts as with the default.
TEST(Run, IllegalMemoryAndDataWidthsConvertWithTheDefault) {
  for (auto [option, value, warnings] :
       {std::tuple{"-memwidth", "0", ">> WARNING: illegal memwidth of 0, using memwidth=16\n"},
        std::tuple{"-memwidth", "24",
                   ">> WARNING: memwidth(24) is greater than target width(16)\n"
                   ">> WARNING: illegal memwidth of 24, using memwidth=16\n"},
        std::tuple{"-datawidth", "24",
                   ">> WARNING: illegal datawidth of 24, using datawidth=16\n"}}) {
    SCOPED_TRACE(std::string(option) + " " + value);
    temp_dir dir;
    dir.write("prog.out", small_program());
    run_result result = run_coffhex(dir, {"-q", option, value, "prog.out"});
    EXPECT_EQ(result.err, warnings);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"prog.out", "prog.x00", "prog.x01"}));
  }
}

}  // namespace
