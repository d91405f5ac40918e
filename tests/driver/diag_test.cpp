// Diagnostics: the message layout, the running severity, fatal ends and
// the load-error table.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "driver/settings.h"
#include "support/stop_capture.h"
#include "support/test_run.h"

namespace {

// Checks the text and the effects of diagnostics by sending messages into the shared test run and
// reading stderr back. SetUp starts a fresh run and then its lexer, so each test begins with
// severity 0. The prefix depends on the run: ">>" while cmd_file_name is null, the quoted file
// name and line number once it is set. Calls that must end the program go through EXPECT_STOP with
// a status and a pattern; the others are captured directly.
class DiagTest : public testing::Test {
 protected:
  void SetUp() override {
    start_test_run();
    init_lexer(current_run());
  }
  // Tests point cmd_file_name at a local array, so it is cleared before the next test could read a
  // dead pointer or get a file prefix.
  void TearDown() override { current_run().cmdfile->cmd_file_name = nullptr; }
};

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

// A warning leaves max_severity at 0 and the first error raises it to 1. The warning sent last
// shows that a milder message does not lower it again.
TEST_F(DiagTest, SeverityOnlyRises) {
  testing::internal::CaptureStderr();
  emit_message(current_run(), SEV_WARNING, "w");
  EXPECT_EQ(current_run().max_severity, 0);
  emit_message(current_run(), SEV_ERROR, "e1");
  emit_message(current_run(), SEV_ERROR, "e2");
  emit_message(current_run(), SEV_WARNING, "w");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(current_run().max_severity, 1);
}

TEST_F(DiagTest, MessageEndingInNewlineIsFollowedByAnEmptyLine) {
  testing::internal::CaptureStderr();
  emit_message(current_run(), SEV_ERROR, "Requested boot table entry point symbol '%s' not found\n",
               "x");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            ">> Requested boot table entry point symbol 'x' not found\n\n");
}

TEST_F(DiagTest, FatalEndsTheProgramWithStatusOne) {
  EXPECT_STOP(emit_message(current_run(), SEV_FATAL, "no input files (aborting)"), 1,
              "^>> no input files \\(aborting\\)\n$");
  char name[] = "a.cmd";
  current_run().cmdfile->cmd_file_name = name;
  current_run().cmdfile->line_no = 7;
  EXPECT_STOP(emit_message(current_run(), SEV_FATAL, "cannot open input file %s", "b.out"), 1,
              "^\"a\\.cmd\", line 7: cannot open input file b\\.out\n$");
}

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

// These codes must neither print nor raise the severity. Code 0 is among them, so
// report_load_error may be called when no error was recorded.
TEST_F(DiagTest, LoadErrorCodesWithoutTextSayNothing) {
  for (int code : {0, 3, 5, 6, 8}) {
    current_run().coff->load_error = code;
    testing::internal::CaptureStderr();
    report_load_error(current_run());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << code;
  }
  EXPECT_EQ(current_run().max_severity, 0);
}

TEST_F(DiagTest, AllocationFailureEndsTheProgram) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the address sanitizer ends a huge allocation itself";
#endif
  EXPECT_STOP(xmalloc(SIZE_MAX / 2), 1, "^>> out of memory \\(aborting\\)\n$");
  void* block = xmalloc(16);
  EXPECT_STOP(xrealloc(block, SIZE_MAX / 2), 1, "^>> out of memory \\(aborting\\)\n$");
  // The C library may answer malloc(0) with null, which a wrapper could take for a failure;
  // xmalloc must return a pointer here.
  EXPECT_NE(xmalloc(0), nullptr);
  EXPECT_STREQ(xstrdup("copy"), "copy");
}

}  // namespace
