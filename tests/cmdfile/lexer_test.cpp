// The command-file lexer: numbers, names, keywords, both modes, comments,
// long lines, option values and the error display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdfile/cmdfile.h"
#include "cmdfile/command_text.h"
#include "driver/settings.h"
#include "support/test_run.h"

using tokens = std::vector<std::string>;

// One text, the lexer mode it is scanned in, and the tokens expected in the notation of
// describe_token.
struct lex_case {
  const char* text;
  int mode;
  tokens expected;
};

// GoogleTest picks this up by its name and argument types, so a failing case is named by its text
// instead of a dump of the struct's bytes.
void PrintTo(const lex_case& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class LexerCases : public testing::TestWithParam<lex_case> {};

TEST_P(LexerCases, GivesTokens) {
  const lex_case& c = GetParam();
  command_text file(c.text);
  // The constructor has left the lexer in option mode, so only the other mode needs a switch, and
  // it has to come after the constructor, whose reset_lexer would undo it.
  if (c.mode == DIRECTIVE_MODE) enter_directive_mode(current_run());
  testing::internal::CaptureStderr();
  EXPECT_EQ(all_tokens(), c.expected);
  // An illegal character would be reported and skipped without showing in the tokens, so the empty
  // error output is checked as well.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The first case spells 31 in seven ways, as 0x1F, 1Fh, 037 (3 * 8 + 7) and 37q among others. A
// suffix counts only if the digits before it fit: 38q is decimal 38 and then the name q. A hex
// number needs a leading digit, so FFh is a name and 0FFh is 255. 08 is read as decimal 8, while
// 0789 is octal 07 followed by 89. Values keep their low 32 bits: 4294967297 is 2^32 + 1 and gives
// 1.
INSTANTIATE_TEST_SUITE_P(
    Numbers, LexerCases,
    testing::Values(lex_case{"0x1F 0X1F 1Fh 1fH 037 37q 37Q",
                             OPTION_MODE,
                             {"number:31", "number:31", "number:31", "number:31", "number:31",
                              "number:31", "number:31"}},
                    lex_case{"38q", OPTION_MODE, {"number:38", "name:q"}},
                    lex_case{"0 08 0FFh 0Ah 0q",
                             OPTION_MODE,
                             {"number:0", "number:8", "number:255", "number:10", "number:0"}},
                    lex_case{"FFh", OPTION_MODE, {"name:FFh"}},
                    lex_case{"0x1Fh", OPTION_MODE, {"number:31", "name:h"}},
                    lex_case{"12ab", OPTION_MODE, {"number:12", "name:ab"}},
                    // An octal number stops at its first non-octal digit.
                    lex_case{"0789", OPTION_MODE, {"number:7", "number:89"}},
                    // A prefix without a hex digit after it is no prefix.
                    lex_case{"0xg", OPTION_MODE, {"number:0", "name:xg"}},
                    lex_case{"4294967297 0x123456789 0xFFFFFFFF",
                             OPTION_MODE,
                             {"number:1", "number:591751049", "number:4294967295"}},
                    lex_case{"-5", OPTION_MODE, {"-", "number:5"}}));

// In option mode a colon with a name character after it belongs to the name, as in file:x, but
// before a blank or an equals sign it stands alone; in directive mode it stands alone in each of
// these cases. A hyphen splits a name unless the name is quoted. Quotes do not hide a keyword:
// "ROMS" and, in directive mode, "o" are still looked up. A quoted name ends early at a form feed
// or line end, so in the case with \f the closing quote opens a new, empty name.
INSTANTIATE_TEST_SUITE_P(
    NamesAndModes, LexerCases,
    testing::Values(
        lex_case{"c:\\work\\prog.out", OPTION_MODE, {"name:c:\\work\\prog.out"}},
        lex_case{"EPROM: o", DIRECTIVE_MODE, {"name:EPROM", ":", "ORIGIN"}},
        lex_case{"file:x EPROM: x", OPTION_MODE, {"name:file:x", "name:EPROM", ":", "name:x"}},
        lex_case{"c:\\x", DIRECTIVE_MODE, {"name:c", ":", "name:\\x"}},
        lex_case{"my-file.out \"my-file.out\"",
                 OPTION_MODE,
                 {"name:my", "-", "name:file.out", "name:my-file.out"}},
        lex_case{"fill o files", OPTION_MODE, {"name:fill", "name:o", "name:files"}},
        lex_case{"fill o files", DIRECTIVE_MODE, {"FILL", "ORIGIN", "FILES"}},
        lex_case{"\"ROMS\" roms Sections SECTIONS",
                 OPTION_MODE,
                 {"ROMS", "name:roms", "name:Sections", "SECTIONS"}},
        lex_case{"Origin \"o\" \"\"", DIRECTIVE_MODE, {"name:Origin", "ORIGIN", "name:"}},
        lex_case{"(),-:={}", DIRECTIVE_MODE, {"(", ")", ",", "-", ":", "=", "{", "}"}},
        lex_case{"a:=b", OPTION_MODE, {"name:a", ":", "=", "name:b"}},
        lex_case{"a/b .x ./y", OPTION_MODE, {"name:a/b", "name:.x", "name:./y"}},
        lex_case{"\"a b\tc\fd\"", OPTION_MODE, {"name:a b\tc", "name:d", "name:"}},
        lex_case{"\"open\nnext", OPTION_MODE, {"name:open", "name:next"}},
        lex_case{"x$[1]~_ y", OPTION_MODE, {"name:x$[1]~_", "name:y"}}));

// A comment separates tokens like a blank, does not nest, and is not closed by a star and slash
// with a blank between them. One that is never closed runs to the end of input without a message.
// In the case with \r the c is missing, since the rest of a line after a carriage return is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    BlanksAndComments, LexerCases,
    testing::Values(lex_case{"a/*c*/b", OPTION_MODE, {"name:a", "name:b"}},
                    lex_case{"a /* one\n two * / */ b", OPTION_MODE, {"name:a", "name:b"}},
                    lex_case{"/* /* */ x", OPTION_MODE, {"name:x"}},
                    lex_case{"a /* never closed\n b", OPTION_MODE, {"name:a"}},
                    lex_case{"\ta\f b\r c\nd", OPTION_MODE, {"name:a", "name:b", "name:d"}},
                    lex_case{"", OPTION_MODE, {}}));

// Every row of the keyword table is found by the bisection, in its mode.
TEST(Lexer, EveryKeywordInBothModes) {
  // A spelling and the name that describe_token gives its token; several spellings share one
  // token, such as o, org and origin.
  struct row {
    const char* keyword;
    const char* token;
  };
  const row rows[] = {
      {"BOOT", "BOOT"},
      {"DATAWIDTH", "DATAWIDTH"},
      {"DWIDTH", "DATAWIDTH"},
      {"FILES", "FILES"},
      {"FILL", "FILL"},
      {"LENGTH", "LENGTH"},
      {"MEMWIDTH", "MEMWIDTH"},
      {"MWIDTH", "MEMWIDTH"},
      {"ORIGIN", "ORIGIN"},
      {"PADDR", "PADDR"},
      {"PAGE", "PAGE"},
      {"ROMS", "ROMS"},
      {"ROMWIDTH", "ROMWIDTH"},
      {"SECTIONS", "SECTIONS"},
      {"WIDTH", "ROMWIDTH"},
      {"boot", "BOOT"},
      {"datawidth", "DATAWIDTH"},
      {"dw", "DATAWIDTH"},
      {"dwidth", "DATAWIDTH"},
      {"f", "FILL"},
      {"files", "FILES"},
      {"fill", "FILL"},
      {"l", "LENGTH"},
      {"len", "LENGTH"},
      {"length", "LENGTH"},
      {"memwidth", "MEMWIDTH"},
      {"mw", "MEMWIDTH"},
      {"mwidth", "MEMWIDTH"},
      {"o", "ORIGIN"},
      {"org", "ORIGIN"},
      {"origin", "ORIGIN"},
      {"paddr", "PADDR"},
      {"page", "PAGE"},
      {"romwidth", "ROMWIDTH"},
      {"w", "ROMWIDTH"},
      {"width", "ROMWIDTH"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.keyword);
    // These two open the directives, so they must be known in option mode too; the other spellings
    // are plain names there.
    bool everywhere = std::string(r.token) == "ROMS" || std::string(r.token) == "SECTIONS";
    {
      // The inner scope closes this file before the next command_text opens its own as the current
      // run's cmd_file.
      command_text file(r.keyword);
      enter_directive_mode(current_run());
      EXPECT_EQ(all_tokens(), tokens{r.token});
    }
    command_text file(r.keyword);
    EXPECT_EQ(all_tokens(), tokens{everywhere ? r.token : std::string("name:") + r.keyword});
  }
  // Near misses around the table's rows stay names.
  command_text file("ROM SECTION Boot PAGES a z");
  enter_directive_mode(current_run());
  EXPECT_EQ(all_tokens(),
            (tokens{"name:ROM", "name:SECTION", "name:Boot", "name:PAGES", "name:a", "name:z"}));
}

TEST(Lexer, LongLinesArriveInPiecesCountedAsLines) {
  command_text file(std::string(300, 'x') + "\nz");
  EXPECT_EQ(next_token(current_run()), TOKEN_NAME);
  EXPECT_EQ(std::string(current_run().cmdfile->token_value.text), std::string(255, 'x'));
  EXPECT_EQ(current_run().cmdfile->line_no, 1);
  EXPECT_EQ(next_token(current_run()), TOKEN_NAME);
  EXPECT_EQ(std::string(current_run().cmdfile->token_value.text), std::string(45, 'x'));
  EXPECT_EQ(current_run().cmdfile->line_no, 2);
  EXPECT_EQ(describe_token(next_token(current_run())), "name:z");
  EXPECT_EQ(current_run().cmdfile->line_no, 3);
  EXPECT_EQ(next_token(current_run()), TOKEN_END);
  EXPECT_EQ(next_token(current_run()), TOKEN_END);
}

// A line of exactly 255 characters is one line, whatever its line end; what
// follows a carriage return is never scanned.
TEST(Lexer, LineOfExactlyTheBufferIsOneLine) {
  for (const char* end : {"\n", "\r\n", "\r junk\n"}) {
    SCOPED_TRACE(testing::PrintToString(end));
    command_text file(std::string(255, 'y') + end + "z\n");
    EXPECT_EQ(next_token(current_run()), TOKEN_NAME);
    EXPECT_EQ(std::string(current_run().cmdfile->token_value.text), std::string(255, 'y'));
    EXPECT_EQ(describe_token(next_token(current_run())), "name:z");
    // Still 2 for z: neither the carriage return nor the text after it was counted as a further
    // piece of the first line.
    EXPECT_EQ(current_run().cmdfile->line_no, 2);
  }
}

TEST(Lexer, LineNumbersFollowCommentsAcrossLines) {
  command_text file("/* one\ntwo\nthree */ a\n\n b");
  EXPECT_EQ(describe_token(next_token(current_run())), "name:a");
  EXPECT_EQ(current_run().cmdfile->line_no, 3);
  EXPECT_EQ(describe_token(next_token(current_run())), "name:b");
  EXPECT_EQ(current_run().cmdfile->line_no, 5);
}

TEST(Lexer, IllegalCharacterIsReportedAndSkipped) {
  command_text file("a\n b\xE9;c");
  testing::internal::CaptureStderr();
  EXPECT_EQ(all_tokens(), (tokens{"name:a", "name:b", "name:c"}));
  // The byte is printed as two hex digits without sign extension, 0xE9 and not 0xFFFFFFE9.
  // Scanning goes on after each report, so c is still found, but the run keeps the severity.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\"cmd.txt\", line 2: illegal input character: 0xE9\n"
            "\"cmd.txt\", line 2: illegal input character: 0x3B\n");
  EXPECT_EQ(current_run().max_severity, SEV_ERROR);
}

TEST(Lexer, NamesStayValidAcrossPoolBlocks) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "name_" + std::to_string(i) + "\n";
  command_text file(text);
  // Pointers are kept, not copies, and compared after the last name has been read; a lexer that
  // moved or reused the text of earlier names would fail here.
  std::vector<const char*> names;
  while (next_token(current_run()) == TOKEN_NAME)
    names.push_back(current_run().cmdfile->token_value.text);
  ASSERT_EQ(names.size(), 3000u);
  for (int i = 0; i < 3000; ++i) EXPECT_EQ(names[i], "name_" + std::to_string(i));
}

// next_word first skips blanks, comments and line ends, then takes the characters as they are: the
// hyphen, equals sign, semicolon and quotes that next_token would split, reject or strip all stay
// in the word. Ordinary scanning resumes right after it on the same line.
TEST(Lexer, NextWordTakesEverythingUpToABlank) {
  command_text file("  /* the value may come later */\n\n\tout-1=x;\xE9\"q\" rest\n");
  EXPECT_EQ(next_word(current_run()), TOKEN_NAME);
  EXPECT_EQ(std::string(current_run().cmdfile->token_value.text), "out-1=x;\xE9\"q\"");
  EXPECT_EQ(current_run().cmdfile->line_no, 3);
  EXPECT_EQ(describe_token(next_token(current_run())), "name:rest");
  EXPECT_EQ(next_word(current_run()), TOKEN_END);
}

TEST(Lexer, ModeSwitchesChangeTheColon) {
  command_text file("a:b a:b");
  EXPECT_EQ(current_run().cmdfile->keyword_mode, OPTION_MODE);
  EXPECT_EQ(describe_token(next_token(current_run())), "name:a:b");
  // The second a:b is already in the line being scanned, so this shows that the mode is looked at
  // for each token and not for each line.
  enter_directive_mode(current_run());
  EXPECT_EQ(current_run().cmdfile->keyword_mode, DIRECTIVE_MODE);
  EXPECT_EQ(all_tokens(), (tokens{"name:a", ":", "name:b"}));
  enter_directive_mode(current_run());
  // Resetting must bring back both the mode and the line count, or one command file's state would
  // carry over into the next.
  reset_lexer(current_run());
  EXPECT_EQ(current_run().cmdfile->keyword_mode, OPTION_MODE);
  EXPECT_EQ(current_run().cmdfile->line_no, 0);
}

// With token_wanted the value is scanned as a single token from its very first character; without
// it, leading blanks are skipped and everything up to the next blank is taken. That is why " 5" is
// an illegal character in the first form while "   " is simply the end in the second. Messages
// start with ">> ", there being no command file and line to name.
struct text_case {
  const char* text;
  bool token_wanted;
  std::string expected;  // describe_token of the result
  std::string messages;
};

TEST(Lexer, LexTextScansOneCommandLineValue) {
  const text_case cases[] = {
      {"0x10", true, "number:16", ""},
      {"a:b", true, "name:a:b", ""},
      {"\"-q\" x", true, "name:-q", ""},
      {"-q", true, "-", ""},
      {" 5", true, "end", ">> illegal input character: 0x20\n"},
      {"", true, "end", ">> illegal input character: 0x00\n"},
      {"  out.map rest", false, "name:out.map", ""},
      {"", false, "end", ""},
      {"   ", false, "end", ""},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.text);
    start_test_run();
    init_lexer(current_run());
    // Set on purpose, so that the mode check below proves that lex_text itself goes back to option
    // mode; a:b as one name depends on that.
    enter_directive_mode(current_run());
    testing::internal::CaptureStderr();
    EXPECT_EQ(describe_token(lex_text(current_run(), c.text, c.token_wanted)), c.expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.messages);
    EXPECT_EQ(current_run().cmdfile->keyword_mode, OPTION_MODE);
  }
}

// The options report a value that is too long; the lexer only keeps it
// out of its line.
TEST(Lexer, LexTextKeepsValuesLongerThanALineOut) {
  start_test_run();
  init_lexer(current_run());
  // The longest value that is accepted; one character more gives TOKEN_END, with no message and no
  // change of severity, and no shortened name is returned.
  std::string fits(255, '7');
  EXPECT_EQ(lex_text(current_run(), fits.c_str(), false), TOKEN_NAME);
  EXPECT_EQ(std::string(current_run().cmdfile->token_value.text), fits);
  std::string too_long(256, '7');
  for (bool token_wanted : {true, false}) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(lex_text(current_run(), too_long.c_str(), token_wanted), TOKEN_END);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  EXPECT_EQ(current_run().max_severity, 0);
}

// The line is shown up to the point the scanner has reached, and the caret stands one column after
// it. Each tab becomes a single blank, so columns equal character counts: the second display has
// 12 characters and the caret follows 12 blanks. The e is not shown because it has not been read
// yet.
TEST(Lexer, ErrorPositionShowsTabsAsBlanks) {
  command_text file("x\n\tab\tcd \"q\tr\" e\n");
  next_token(current_run());
  next_token(current_run());
  testing::internal::CaptureStdout();
  show_error_position(current_run());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " ab\n   ^\n");
  next_token(current_run());
  next_token(current_run());
  testing::internal::CaptureStdout();
  show_error_position(current_run());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " ab cd \"q r\"\n            ^\n");
}

// Running out of input must leave the last line in place, or a syntax error at the end would have
// nothing to display; the caret then stands after its 10 characters.
TEST(Lexer, ErrorPositionAtEndOfInputShowsTheLastLine) {
  command_text file("ROMS {\n  a: o = 1");
  while (next_token(current_run()) != TOKEN_END) {
  }
  testing::internal::CaptureStdout();
  show_error_position(current_run());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "  a: o = 1\n          ^\n");
}
