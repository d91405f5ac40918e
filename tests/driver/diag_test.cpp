// Diagnostics: the message layout, the running severity, fatal ends and
// the load-error table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/shown_name.h"
#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "driver/settings.h"
#include "support/stop_capture.h"
#include "support/test_run.h"

namespace {

// Checks the exact text emit_message and report_load_error put on stderr, and the severity they
// leave in the run. Tests either capture stderr around the calls or, for messages that end the
// program, expect a stop with a status and a pattern. The command file name in the run's cmdfile
// state selects the message prefix, so tests set it and the line number by hand. The last tests
// cover shown_name, first alone through a table and then through a whole message.
class DiagTest : public testing::Test {
 protected:
  // The run is started first because init_lexer works on that run.
  void SetUp() override {
    start_test_run();
    init_lexer(current_run());
  }
  // Tests point cmd_file_name at a local array, so it is cleared before that array's test is
  // forgotten; a null name also brings back the ">> " prefix.
  void TearDown() override { current_run().cmdfile->cmd_file_name = nullptr; }
};

// Only a warning carries its word; an error shows just the prefix and the text. Without a command
// file name the prefix is ">> ", with one it is the quoted name and the line number.
TEST_F(DiagTest, PrefixesAndTheWarningWord) {
  testing::internal::CaptureStderr();
  emit_message(current_run(), SEV_WARNING, "width %d of %s", 12, "rom");
  emit_message(current_run(), SEV_ERROR, "bad %s", "thing");
  char name[] = "setup.cmd";
  current_run().cmdfile->cmd_file_name = name;
  current_run().cmdfile->line_no = 3;
  emit_message(current_run(), SEV_WARNING, "odd");
  emit_message(current_run(), SEV_ERROR, "worse");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            ">> WARNING: width 12 of rom\n"
            ">> bad thing\n"
            "\"setup.cmd\", line 3: WARNING: odd\n"
            "\"setup.cmd\", line 3: worse\n");
}

// A warning leaves max_severity at 0 and an error raises it to 1.
TEST_F(DiagTest, SeverityOnlyRises) {
  testing::internal::CaptureStderr();
  emit_message(current_run(), SEV_WARNING, "w");
  EXPECT_EQ(current_run().max_severity, 0);
  emit_message(current_run(), SEV_ERROR, "e1");
  emit_message(current_run(), SEV_ERROR, "e2");
  // This last warning would take the severity back down if it were simply assigned instead of
  // raised.
  emit_message(current_run(), SEV_WARNING, "w");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(current_run().max_severity, 1);
}

// The line end is added whether or not the text already has one, so this text ends in two.
TEST_F(DiagTest, MessageEndingInNewlineIsFollowedByAnEmptyLine) {
  testing::internal::CaptureStderr();
  emit_message(current_run(), SEV_ERROR, "Requested boot table entry point symbol '%s' not found\n",
               "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            ">> Requested boot table entry point symbol 'x' not found\n\n");
}

// The pattern is a regular expression anchored at both ends, so nothing else may reach stderr. The
// word "(aborting)" belongs to the text passed in: the second message has none and shows none.
TEST_F(DiagTest, FatalEndsTheProgramWithStatusOne) {
  EXPECT_STOP(emit_message(current_run(), SEV_FATAL, "no input files (aborting)"), 1,
              "^>> no input files \\(aborting\\)\n$");
  char name[] = "a.cmd";
  current_run().cmdfile->cmd_file_name = name;
  current_run().cmdfile->line_no = 7;
  EXPECT_STOP(emit_message(current_run(), SEV_FATAL, "cannot open input file %s", "b.out"), 1,
              "^\"a\\.cmd\", line 7: cannot open input file b\\.out\n$");
}

// The code is placed in the coff state directly, so no broken file is needed to reach each text.
TEST_F(DiagTest, LoadErrorCodesWithTextsAreFatal) {
  struct {
    int code;
    const char* pattern;
  } const cases[] = {
      {1, "^>> error reading COFF file\n$"},
      {2, "^>> COFF file has wrong magic number\n$"},
      {4, "^>> symbol read error\n$"},
      {7, "^>> error writing target memory\n$"},
  };
  for (const auto& test : cases) {
    current_run().coff->load_error = test.code;
    EXPECT_STOP(report_load_error(current_run()), 1, test.pattern) << test.code;
  }
}

// These are the gaps between the codes with a text, plus 0 and 8 on either side of them; for them
// the call returns normally.
TEST_F(DiagTest, LoadErrorCodesWithoutTextSayNothing) {
  for (int code : {0, 3, 5, 6, 8}) {
    current_run().coff->load_error = code;
    testing::internal::CaptureStderr();
    report_load_error(current_run());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << code;
  }
  // Severity never falls within a run, so one check after the loop covers all five codes.
  EXPECT_EQ(current_run().max_severity, 0);
}

TEST_F(DiagTest, AllocationFailureEndsTheProgram) {
#ifdef __SANITIZE_ADDRESS__
  // GTEST_SKIP returns from the test, so the checks below, the small ones too, do not run under
  // the sanitizer.
  GTEST_SKIP() << "the address sanitizer ends a huge allocation itself";
#endif
  EXPECT_STOP(xmalloc(SIZE_MAX / 2), 1, "^>> out of memory \\(aborting\\)\n$");
  void* block = xmalloc(16);
  // The block is live here, so this takes the path that grows an existing allocation.
  EXPECT_STOP(xrealloc(block, SIZE_MAX / 2), 1, "^>> out of memory \\(aborting\\)\n$");
  // The C standard lets malloc(0) return null, which must not be mistaken for running out of
  // memory.
  EXPECT_NE(xmalloc(0), nullptr);
  EXPECT_STREQ(xstrdup("copy"), "copy");
}

// The edges of each class of the rule: the first and last code point
// shown escaped, and the neighbours that stay.
TEST(ShownName, EscapesEachClassAndKeepsItsNeighbours) {
  // In the shown column a doubled backslash is one backslash of text: the single byte 0x7f becomes
  // the four characters \x7f. Malformed UTF-8 is escaped byte by byte, while whole characters
  // beside it stay as they are.
  struct {
    std::string name, shown;
  } const cases[] = {
      {"\x1f \x20", "\\x1f  "},
      {"~\x7f", "~\\x7f"},
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},  // U+0080, U+009F, U+00A0
      {"\x80\x9f", "\\x80\\x9f"},                                    // raw C1 bytes
      {"\xd8\x9b\xd8\x9c", "\xd8\x9b\\xd8\\x9c"},                    // U+061B, U+061C
      {"\xe2\x80\x8d\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\x90",
       "\xe2\x80\x8d\\xe2\\x80\\x8e\\xe2\\x80\\x8f\xe2\x80\x90"},  // U+200D..U+2010
      {"\xe2\x80\xa9\xe2\x80\xaa\xe2\x80\xae\xe2\x80\xaf",
       "\xe2\x80\xa9\\xe2\\x80\\xaa\\xe2\\x80\\xae\xe2\x80\xaf"},  // U+2029..U+202F
      {"\xe2\x81\xa5\xe2\x81\xa6\xe2\x81\xa9\xe2\x81\xaa",
       "\xe2\x81\xa5\\xe2\\x81\\xa6\\xe2\\x81\\xa9\xe2\x81\xaa"},   // U+2065..U+206A
      {"\xc1\xbf\xe0\x9f\xbf", "\\xc1\\xbf\\xe0\\x9f\\xbf"},        // overlong
      {"\xed\x9f\xbf\xed\xa0\x80", "\xed\x9f\xbf\\xed\\xa0\\x80"},  // U+D7FF, a surrogate
      {"\xf4\x8f\xbf\xbf\xf4\x90\x80\x80", "\xf4\x8f\xbf\xbf\\xf4\\x90\\x80\\x80"},
      {"\xe2\x82", "\\xe2\\x82"},  // cut short
      {"a\\x01", "a\\x01"},        // a shown name shows as it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown_name(c.name), c.shown) << c.shown;
    // A second pass must change nothing, since an escape consists only of a backslash, an x and
    // hex digits, which are themselves left alone.
    EXPECT_EQ(shown_name(shown_name(c.name)), c.shown);
  }
}

// Names reach messages from every source; the message shows them by the
// same rule, its own line end kept.
TEST_F(DiagTest, MessagesShowTheirNames) {
  testing::internal::CaptureStderr();
  char name[] = "s\x1b.cmd";
  current_run().cmdfile->cmd_file_name = name;
  current_run().cmdfile->line_no = 2;
  // The literal is split because a hex escape takes every hex digit that follows, so "\xaeb" would
  // be read as one escape.
  emit_message(current_run(), SEV_WARNING, "file %s",
               "a\xe2\x80\xae"
               "b");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\"s\\x1b.cmd\", line 2: WARNING: file a\\xe2\\x80\\xaeb\n");
  // The stored text keeps the raw bytes and has neither prefix nor line end; escaping applies only
  // to what is printed.
  EXPECT_EQ(current_run().messages.back().text,
            "file a\xe2\x80\xae"
            "b");
}

}  // namespace
