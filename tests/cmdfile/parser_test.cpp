// The command-file grammar: what each text yields in ranges, section entries
// and settings, the moments its actions run, and the syntax-error display
// and recovery.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cmdfile/cmdfile.h"
#include "cmdfile/command_text.h"
#include "driver/settings.h"
#include "memcfg/memcfg.h"
#include "support/test_run.h"

namespace {

using lines = std::vector<std::string>;

// The buffer needs 11 bytes at most: 0x, eight digits and the terminating zero.
std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", value);
  return text;
}

// One range as "NAME page P origin-end romwidth/memwidth fill files".
std::string describe_range(const memory_range& r) {
  std::string text = std::string(r.name) + " page " + std::to_string(r.page) + " " + hex(r.origin) +
                     "-" + hex(r.end) + " rw " + std::to_string(r.romwidth) + " mw " +
                     std::to_string(r.memwidth);
  // Printed on the strength of the flag and not of the value, so that a given fill of 0 would
  // differ from no fill at all.
  if (r.fill_given) text += " fill " + hex(r.fill);
  for (const output_file* f = r.files; f != nullptr; f = f->next)
    text += " [" + std::string(f->name) + "]";
  return text;
}

// Follows the links in list order, so the comparisons also check the order of the ranges. The list
// belongs to the current run and can still be read after parse has closed its file.
lines all_ranges() {
  lines result;
  for (const memory_range* r = current_run().memcfg->range_list; r != nullptr; r = r->next)
    result.push_back(describe_range(*r));
  return result;
}

// One section entry as "NAME paddr P dw D [boot]"; paddr - when not given.
lines all_sections() {
  lines result;
  // A section sent to the boot table by "paddr = boot" has the flag set but no address, so it
  // prints as "paddr -" with "boot" at the end.
  for (const section_spec* s = current_run().memcfg->section_list; s != nullptr; s = s->next) {
    std::string text = std::string(s->name) + " paddr " +
                       (s->paddr == NOT_GIVEN ? std::string("-") : hex(s->paddr)) + " dw " +
                       std::to_string(s->datawidth);
    if (s->flags & SPEC_BOOT) text += " boot";
    result.push_back(text);
  }
  return result;
}

std::string message(int line, const std::string& text) {
  // "cmd.txt" is the default name of a command_text; a test that passes another name cannot use
  // this helper.
  return "\"cmd.txt\", line " + std::to_string(line) + ": " + text + "\n";
}

const std::string syntax_error_1 = message(1, "syntax error");

// One text and all that parsing it should leave behind. The result is 0 even after syntax errors
// the parser recovered from, and 1 when the input ends inside a directive; the errors themselves
// show in out and err.
struct parse_case {
  const char* label;
  std::string text;
  int result;
  lines ranges;
  lines sections;
  std::string out;  // the error display
  std::string err;  // the diagnostics
};

// Failures are reported by label, since the texts run over several lines.
void PrintTo(const parse_case& c, std::ostream* os) { *os << c.label; }

class ParserCases : public testing::TestWithParam<parse_case> {};

TEST_P(ParserCases, YieldsRangesSectionsAndMessages) {
  const parse_case& c = GetParam();
  // The command file is gone once this returns, but the run is not replaced until the next
  // command_text, so the lists below are those of this parse.
  parse_run run = parse(c.text);
  EXPECT_EQ(run.result, c.result);
  EXPECT_EQ(all_ranges(), c.ranges);
  EXPECT_EQ(all_sections(), c.sections);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
}

// A range ends at origin + length - 1, so 0x8000 with length 0x4000 gives 0xBFFF. Widths are
// written in bits and kept in bytes: 8, 16 and 32 become 1, 2 and 4, and -1 means not given. A
// page designator holds for the ranges after it until the next one. In the error displays the
// caret stands just after the offending token, the last one read: a comma promises another
// attribute, so it is the closing brace that is wrong in "0x8000, }". An entry with an error is
// dropped whole, while the entries after it are still taken.
INSTANTIATE_TEST_SUITE_P(
    Roms, ParserCases,
    testing::Values(
        parse_case{"OnlyComments", "/* nothing\n here */\n\n   \t\n", 0, {}, {}, "", ""},
        parse_case{"CommaIsOptionalBetweenAttributes",
                   "ROMS { EPROM: origin = 0x8000, length = 0x4000 romwidth = 8 }",
                   0,
                   {"EPROM page 0 0x8000-0xBFFF rw 1 mw -1"},
                   {},
                   "",
                   ""},
        parse_case{"ShortFormsWithoutEquals",
                   "ROMS { EPROM: org 0x8000 l 0x4000 }",
                   0,
                   {"EPROM page 0 0x8000-0xBFFF rw -1 mw -1"},
                   {},
                   "",
                   ""},
        parse_case{
            "EverySpellingOfEveryAttribute",
            "ROMS {\n"
            " A: ORIGIN 0 LENGTH 1 ROMWIDTH 8 MEMWIDTH 8 FILL 1 FILES { a }\n"
            " B ORIGIN=2 LENGTH=1 WIDTH=16 MWIDTH=16, FILL=2, FILES={b}\n"
            " C: origin 4 length 1 romwidth 32 memwidth 32 fill 3 files {c}\n"
            " D: o 6 len 1 width 8 mwidth 8 f 4\n"
            " E: org 8 l 1 w 16 mw 16 }",
            0,
            {"A page 0 0x0-0x0 rw 1 mw 1 fill 0x1 [a]", "B page 0 0x2-0x2 rw 2 mw 2 fill 0x2 [b]",
             "C page 0 0x4-0x4 rw 4 mw 4 fill 0x3 [c]", "D page 0 0x6-0x6 rw 1 mw 1 fill 0x4",
             "E page 0 0x8-0x8 rw 2 mw 2"},
            {},
            "",
            // 32 bits are more than the target's word: a warning, still taken.
            message(4, "WARNING: memwidth(32) is greater than target width(16)")},
        parse_case{"PageDesignatorWithFiles",
                   "ROMS { PAGE 1: DATA: o = 0x100, l = 0x100 files = { d.hex, e.hex } }",
                   0,
                   {"DATA page 1 0x100-0x1FF rw -1 mw -1 [d.hex] [e.hex]"},
                   {},
                   "",
                   ""},
        parse_case{"PagesApplyToLaterRangesAndMayEndTheDirective",
                   "ROMS { A: o 0 l 1 page 1: B: o 0 l 1 PAGE 2: }",
                   0,
                   {"A page 0 0x0-0x0 rw -1 mw -1", "B page 1 0x0-0x0 rw -1 mw -1"},
                   {},
                   "",
                   ""},
        parse_case{"NestedParentheses",
                   "ROMS { A: origin = ((0x100)) length (((2))) }",
                   0,
                   {"A page 0 0x100-0x101 rw -1 mw -1"},
                   {},
                   "",
                   ""},
        // FILES switches to option mode: keywords and colons are names there;
        // the closing brace switches back before the next attribute.
        parse_case{
            "KeywordsAreFileNamesInsideFiles",
            "ROMS { A: o 0 files { fill o, l c:rom.hex files } fill 5 }",
            0,
            {"A page 0 0x0-0xFFFFFF rw -1 mw -1 fill 0x5 [fill] [o] [l] [c:rom.hex] [files]"},
            {},
            "",
            ""},
        parse_case{"QuotedRomsIsTheKeyword",
                   "\"ROMS\" { A: o 1 l 1 }",
                   0,
                   {"A page 0 0x1-0x1 rw -1 mw -1"},
                   {},
                   "",
                   ""},
        parse_case{"CommaAfterTheLastAttributeLosesTheRange",
                   "ROMS { EPROM: origin = 0x8000, }",
                   0,
                   {},
                   {},
                   "ROMS { EPROM: origin = 0x8000, }\n"
                   "                                ^\n",
                   syntax_error_1},
        parse_case{"EmptyRoms", "ROMS { }", 0, {}, {}, "ROMS { }\n        ^\n", syntax_error_1},
        parse_case{"EmptyFiles",
                   "ROMS { A: o 1 files { } }",
                   0,
                   {},
                   {},
                   "ROMS { A: o 1 files { }\n"
                   "                       ^\n",
                   syntax_error_1},
        parse_case{"KeywordIsNoRangeName",
                   "ROMS { o: o 1 }",
                   0,
                   {},
                   {},
                   "ROMS { o\n        ^\n",
                   syntax_error_1},
        parse_case{"SectionAttributeInRoms",
                   "ROMS { A: paddr 1 }",
                   0,
                   {},
                   {},
                   "ROMS { A: paddr\n               ^\n",
                   syntax_error_1},
        parse_case{"ErrorLosesOnlyItsEntry",
                   "ROMS { A: o 1 ) B: o 2 l 1 }",
                   0,
                   {"B page 0 0x2-0x2 rw -1 mw -1"},
                   {},
                   "ROMS { A: o 1 )\n               ^\n",
                   syntax_error_1},
        // Attribute values run at once: the redefinition is reported on the
        // line of the value; the range ends when the next name is seen.
        parse_case{"ActionsRunOnTheLinesOfTheirTokens",
                   "ROMS { A: o 5 o 6\n"
                   "  l 1\n"
                   "  B: o 0 l 1 }",
                   0,
                   {"A page 0 0x6-0x6 rw -1 mw -1", "B page 0 0x0-0x0 rw -1 mw -1"},
                   {},
                   "",
                   message(1, "origin redefined for A") +
                       message(3, "memory ranges A and B out of order")}));

// A comma after an attribute must be followed by another attribute. In "paddr = 0x100, .data" the
// name is therefore the offending token: .text is lost, but .data still starts an entry of its
// own. Without the comma both are kept. A name followed by a colon or by a boot designation is
// already a complete entry, so in "boot paddr" and ": page" the section survives the error after
// it. As the value of paddr, boot sets the flag and leaves the address not given. Datawidth is
// kept in bytes, so 16 gives 2.
INSTANTIATE_TEST_SUITE_P(
    Sections, ParserCases,
    testing::Values(parse_case{"NamesAloneWithCommas",
                               "SECTIONS { .text, .data }",
                               0,
                               {},
                               {".text paddr - dw -1", ".data paddr - dw -1"},
                               "",
                               ""},
                    parse_case{"CommaAfterAttributesIsAnError",
                               "SECTIONS { .text: paddr = 0x100, .data: paddr = 0x200 }",
                               0,
                               {},
                               {".data paddr 0x200 dw -1"},
                               "SECTIONS { .text: paddr = 0x100, .data\n"
                               "                                      ^\n",
                               syntax_error_1},
                    parse_case{"AttributesFollowEachOtherWithoutComma",
                               "SECTIONS { .text: paddr = 0x100 .data: paddr = 0x200 }",
                               0,
                               {},
                               {".text paddr 0x100 dw -1", ".data paddr 0x200 dw -1"},
                               "",
                               ""},
                    parse_case{"FourBootDesignations",
                               "SECTIONS { .text boot .data = boot .cinit: boot .switch(boot) }",
                               0,
                               {},
                               {".text paddr - dw -1 boot", ".data paddr - dw -1 boot",
                                ".cinit paddr - dw -1 boot", ".switch paddr - dw -1 boot"},
                               "",
                               ""},
                    parse_case{"BootAsPaddrValueWithDatawidth",
                               "SECTIONS { .text: paddr = boot, datawidth = 16 }",
                               0,
                               {},
                               {".text paddr - dw 2 boot"},
                               "",
                               ""},
                    parse_case{"EveryEntryForm",
                               "SECTIONS { .a: , .b .c: PADDR 5 DATAWIDTH 8 .d paddr boot dw 32 "
                               ".e: DWIDTH=16, paddr ((7)) .f BOOT, .g }",
                               0,
                               {},
                               {".a paddr - dw -1", ".b paddr - dw -1", ".c paddr 0x5 dw 1",
                                ".d paddr - dw 4 boot", ".e paddr 0x7 dw 2",
                                ".f paddr - dw -1 boot", ".g paddr - dw -1"},
                               "",
                               ""},
                    // The entry before the offending token is complete and kept.
                    parse_case{"BootDesignationTakesNoAttributes",
                               "SECTIONS { .text boot paddr 5 }",
                               0,
                               {},
                               {".text paddr - dw -1 boot"},
                               "SECTIONS { .text boot paddr\n                           ^\n",
                               syntax_error_1},
                    parse_case{"PageIsNoSectionAttribute",
                               "SECTIONS { .text: page 1 }",
                               0,
                               {},
                               {".text paddr - dw -1"},
                               "SECTIONS { .text: page\n                      ^\n",
                               syntax_error_1},
                    parse_case{"EmptySections",
                               "SECTIONS {}",
                               0,
                               {},
                               {},
                               "SECTIONS {}\n           ^\n",
                               syntax_error_1},
                    parse_case{"KeywordIsNoSectionName",
                               "SECTIONS { .text \"o\" }",
                               0,
                               {},
                               {".text paddr - dw -1"},
                               "SECTIONS { .text \"o\"\n                    ^\n",
                               syntax_error_1}));

INSTANTIATE_TEST_SUITE_P(
    Recovery, ParserCases,
    testing::Values(
        // Errors are shown again only after three tokens were accepted.
        parse_case{"ErrorWithinThreeTokensIsNotShown",
                   "ROMS { A: o 1 ) B o ) C: o 3 l 1 }",
                   0,
                   {"C page 0 0x3-0x3 rw -1 mw -1"},
                   {},
                   "ROMS { A: o 1 )\n               ^\n",
                   syntax_error_1},
        parse_case{"ErrorAfterThreeTokensIsShown",
                   "ROMS { A: o 1 )\n B o 2 )\n C: o 3 l 1 }",
                   0,
                   {"C page 0 0x3-0x3 rw -1 mw -1"},
                   {},
                   "ROMS { A: o 1 )\n               ^\n"
                   " B o 2 )\n        ^\n",
                   syntax_error_1 + message(2, "syntax error")},
        parse_case{"EndInsideADirectiveGivesOneError",
                   "ROMS {\n  A: o = 1\n",
                   1,
                   {},
                   {},
                   "  A: o = 1\n          ^\n",
                   message(2, "syntax error")},
        parse_case{"EndInsideSectionsGivesOneError",
                   "SECTIONS { .text: paddr",
                   1,
                   {},
                   {},
                   "SECTIONS { .text: paddr\n                       ^\n",
                   syntax_error_1},
        // A top-level error drops its line and the first token of the next.
        parse_case{"TopLevelErrorSkipsToTheNextLine",
                   "= ROMS { A: o 1 }\n"
                   "}  ROMS { B: o 2 l 1 }\n",
                   0,
                   {"B page 0 0x2-0x2 rw -1 mw -1"},
                   {},
                   "=\n ^\n",
                   syntax_error_1},
        parse_case{"NextTopLevelErrorIsShownAgain",
                   "= a\n=\n=",
                   0,
                   {},
                   {},
                   "=\n ^\n=\n ^\n",
                   syntax_error_1 + message(3, "syntax error")},
        parse_case{"TopLevelErrorAtTheEnd", "-", 0, {}, {}, "-\n ^\n", syntax_error_1}));

TEST(Parser, DeepParenthesesGrowTheStack) {
  // The text is one line of more than 10000 characters, which the lexer reads in pieces of 255.
  // Each token after ROMS is a single character, so the end of a piece cannot cut one in two. All
  // 5000 open parentheses are pending when the 7 is reached.
  std::string text =
      "ROMS { A: o " + std::string(5000, '(') + "7" + std::string(5000, ')') + " l 1 }";
  parse_run run = parse(text);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(all_ranges(), lines{"A page 0 0x7-0x7 rw -1 mw -1"});
}

TEST(Parser, TooDeepParenthesesAreASyntaxErrorNotACrash) {
  // Lines of 200 parentheses, so that the display shows a short line.
  std::string text = "ROMS { A: o\n";
  // 12000 parentheses in all, more than the parser can hold; the text never closes them because
  // parsing is expected to stop before the 7.
  for (int i = 0; i < 60; ++i) text += std::string(200, '(') + "\n";
  text += "7 }\n";
  parse_run run = parse(text);
  // A result of its own, neither the 0 of a finished parse nor the 1 of input that ended too
  // early.
  EXPECT_EQ(run.result, 2);
  EXPECT_EQ(run.err, message(51, "syntax error"));
  EXPECT_EQ(all_ranges(), lines{});
  // The parenthesis that did not fit any more is the last one shown.
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.back(), '\n');
  // Nothing follows the caret, so the display was printed once for the failing token and parsing
  // stopped there.
  EXPECT_EQ(run.out.substr(run.out.size() - 2), "^\n");
}

// Lexer modes are switched by the actions before the next token is read.
TEST(Parser, ModesFollowTheDirectives) {
  // A text, complete or cut short, and the mode the lexer is in when the parser returns.
  struct mode_case {
    const char* text;
    int mode_at_end;
  };
  // The mode is not put back when the input ends early, so a cut text shows which mode was in
  // force at that point. A file list is read in option mode, its closing brace returns to
  // directive mode, and the directive's closing brace returns to option mode. The same range cut
  // before and after the brace of its file list therefore ends in different modes.
  const mode_case cases[] = {
      {"ROMS { A: o 1 }", OPTION_MODE},
      {"SECTIONS { .t }", OPTION_MODE},
      {"ROMS { A: o 1 files { x } }", OPTION_MODE},
      {"ROMS { A: o 1 files { x }", DIRECTIVE_MODE},
      {"ROMS { A: o 1 files { x", OPTION_MODE},
      {"SECTIONS { .t", DIRECTIVE_MODE},
  };
  for (const mode_case& c : cases) {
    SCOPED_TRACE(c.text);
    parse(c.text);
    EXPECT_EQ(current_run().cmdfile->keyword_mode, c.mode_at_end);
  }
}

// The actions of a command file, recorded with the conversion each was
// handed.
class recorded_actions final : public command_file_actions {
 public:
  // Keeps the word and the address of the conversion instead of acting on them; unlike
  // program_file_actions it reads no further tokens and changes no settings.
  void option(conversion& cv, const char* word) override {
    calls.push_back("option " + std::string(word));
    runs.push_back(&cv);
  }
  bool input_file(conversion& cv, const char* name) override {
    calls.push_back("name " + std::string(name));
    runs.push_back(&cv);
    // The parser reads on after this, which the test relies on to reach the error in the line
    // after the file name.
    return true;
  }
  lines calls;
  std::vector<const conversion*> runs;
};

// A parse works on the conversion it is given: its lexer, ranges, section entries,
// actions, messages and streams; the thread's current conversion is left
// as it was.
TEST(Parser, WorksOnTheConversionItIsGiven) {
  start_test_run();
  temp_dir dir;
  dir.write("cmd.txt",
            "-q --v\n"
            "ROMS { EPROM: o 0x100 l 0x10 files { a.hex } }\n"
            "SECTIONS { .text: paddr 0x100 .text }\n"
            "in.out\n"
            "=\n");
  conversion_run other;
  conversion& cv = other.run();
  cv.io.out = std::fopen((dir / "out.txt").c_str(), "w");
  cv.io.err = std::fopen((dir / "err.txt").c_str(), "w");
  ASSERT_NE(cv.io.out, nullptr);
  ASSERT_NE(cv.io.err, nullptr);
  std::string name = "cmd.txt";
  init_lexer(cv);
  cv.cmdfile->cmd_file = std::fopen((dir / "cmd.txt").c_str(), "r");
  cv.cmdfile->cmd_file_name = name.data();
  recorded_actions actions;

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int result = parse_command_file(cv, actions);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::fclose(cv.cmdfile->cmd_file);
  cv.cmdfile->cmd_file = nullptr;
  cv.cmdfile->cmd_file_name = nullptr;
  std::fclose(cv.io.out);
  std::fclose(cv.io.err);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(actions.calls, (lines{"option q", "option -v", "name in.out"}));
  EXPECT_EQ(actions.runs, (std::vector<const conversion*>(3, &cv)));
  const memory_range* range = cv.memcfg->range_list;
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(describe_range(*range), "EPROM page 0 0x100-0x10F rw -1 mw -1 [a.hex]");
  ASSERT_NE(cv.memcfg->section_list, nullptr);
  EXPECT_STREQ(cv.memcfg->section_list->name, ".text");
  EXPECT_EQ(cv.memcfg->section_list->next, nullptr);
  EXPECT_EQ(dir.read("out.txt"), "=\n ^\n");
  EXPECT_EQ(dir.read("err.txt"), message(3, "WARNING: duplicate section name '.text' (ignored)") +
                                     message(5, "syntax error"));
  EXPECT_EQ(cv.max_severity, SEV_ERROR);
  EXPECT_EQ(cv.cmdfile->keyword_mode, OPTION_MODE);

  EXPECT_EQ(current_run().memcfg->range_list, nullptr);
  EXPECT_EQ(current_run().memcfg->section_list, nullptr);
  EXPECT_EQ(current_run().cmdfile->line_no, 0);
  EXPECT_EQ(current_run().max_severity, 0);
  EXPECT_TRUE(current_run().messages.empty());
}

}  // namespace
