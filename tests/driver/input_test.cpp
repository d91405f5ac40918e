// Input files: what the first two bytes make of a file, and the file-name
// helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cmdfile/cmdfile.h"
#include "driver/release_state.h"
#include "driver/settings.h"
#include "support/run_program.h"
#include "support/stop_capture.h"
#include "support/test_run.h"

namespace {

// Checks how input names are completed, split and classified. set_extension and split_path work on
// strings alone and are driven by tables. classify_input reads real files, so ClassifyTest writes
// them into a temporary folder and compares the warnings. A recognised COFF file stays open in the
// run's coff state with its name in the settings, so a second one is only warned about until that
// state is released. Names that are too long and files that cannot be opened or read end the
// program.
TEST(SetExtension, AddsKeepsOrReplaces) {
  struct {
    const char* path;
    const char* ext;
    int replace;
    const char* expected;
  } const cases[] = {
      {"prog", ".out", 0, "prog.out"},
      {"prog.x", ".out", 0, "prog.x"},
      {"dir.d/prog", ".out", 0, "dir.d/prog.out"},
      {"dir.d\\prog", ".out", 0, "dir.d\\prog.out"},
      {"./prog", ".out", 0, "./prog.out"},
      {"", ".out", 0, ".out"},
      {"prog", "out", 0, "prog.out"},
      {"prog", "", 0, "prog"},
      {"a.out", ".x00", 1, "a.x00"},
      {"a", ".x00", 1, "a.x00"},
      {"a.out", ".x00", 0, "a.out"},
      {"a.out", "x00", 1, "a.x00"},
      {"a.b.c", ".i01", 1, "a.b.i01"},
      {"a.", ".x00", 1, "a.x00"},
      {"c:prog", ".out", 0, "c:prog.out"},
      {"c:a.b:prog", ".out", 0, "c:a.b:prog"},  // a colon is not a separator here
  };
  for (const auto& test : cases) {
    // set_extension edits the name in place and is told the size of the buffer, so each path is
    // copied into one with room to grow. Only a dot after the last slash or backslash counts:
    // "dir.d/prog" has no extension and gets one. With replace set, only the last extension goes,
    // so "a.b.c" becomes "a.b.i01".
    char path[NAME_BUFSIZE];
    std::snprintf(path, sizeof path, "%s", test.path);
    EXPECT_TRUE(set_extension(current_run(), path, sizeof path, test.ext, test.replace));
    EXPECT_STREQ(path, test.expected) << test.path << " " << test.ext << " " << test.replace;
  }
}

// Eight characters, three for ".ab" and the terminator make exactly 12; one character more needs
// 13 and stops the program.
TEST(SetExtension, ResultThatWouldNotFitEndsTheProgram) {
  char path[12] = "abcdefgh";
  EXPECT_TRUE(
      set_extension(current_run(), path, sizeof path, ".ab", 0));  // exactly fills the buffer
  EXPECT_STREQ(path, "abcdefgh.ab");
  char longer[12] = "abcdefghi";
  EXPECT_STOP((void)set_extension(current_run(), longer, sizeof longer, ".ab", 0), 1,
              "^>> file name too long: abcdefghi\\.\\.\\. \\(aborting\\)\n$");
}

// The base starts after the last slash, backslash or colon, and the last dot splits it, so
// "prog.old.out" gives "prog.old" and "out". Unlike in set_extension, a colon does separate here:
// "a:b.c" gives "b" and "c".
TEST(SplitPath, BaseAndExtension) {
  struct {
    const char* path;
    const char* base;
    const char* ext;
  } const cases[] = {
      {"c:\\work\\prog.old.out", "prog.old", "out"},
      {"prog", "prog", ""},
      {"", "", ""},
      {"dir.d/prog", "prog", ""},
      {"a:b.c", "b", "c"},
      {"prog.", "prog", ""},
      {".hidden", "", "hidden"},
      {"dir/", "", ""},
  };
  for (const auto& test : cases) {
    const file_name_parts parts = split_path(test.path);
    EXPECT_STREQ(parts.base, test.base) << test.path;
    EXPECT_STREQ(parts.ext, test.ext) << test.path;
  }
}

// The base is cut to 256 characters, but the extension is still found at the real end of the name,
// beyond the cut.
TEST(SplitPath, LongBaseKeepsItsExtension) {
  std::string path = "d/" + std::string(300, 'b') + ".out";
  const file_name_parts parts = split_path(path.c_str());
  EXPECT_EQ(std::string(parts.base), std::string(256, 'b'));
  EXPECT_STREQ(parts.ext, "out");
}

// Each test gets a fresh run and its own folder; classify returns the warnings of one input.
class ClassifyTest : public testing::Test {
 protected:
  void SetUp() override {
    start_test_run();
    init_lexer(current_run());
  }
  // An accepted COFF file is still held by the run at this point, and cmd_file_name may point at a
  // test's local array.
  void TearDown() override {
    release_driver_state();
    current_run().cmdfile->cmd_file_name = nullptr;
  }
  std::string classify(const std::string& name) {
    testing::internal::CaptureStderr();
    // EXPECT rather than ASSERT: the latter cannot be used in a function that returns a value, and
    // the capture must be ended either way.
    EXPECT_TRUE(classify_input(current_run(), name.c_str()));
    return testing::internal::GetCapturedStderr();
  }
  std::string path(const std::string& name) const { return dir_ / name; }

  temp_dir dir_;
};

TEST_F(ClassifyTest, EitherByteOrderOfTheMagicMakesACoffFile) {
  const std::vector<uint8_t> starts[] = {
      {0xC0, 0x00}, {0xC1, 0x00}, {0xC2, 0x00}, {0x98, 0x00},
      {0x00, 0xC0}, {0x00, 0xC1}, {0x00, 0xC2}, {0x00, 0x98},
  };
  for (const std::vector<uint8_t>& start : starts) {
    // Without a new run, the file kept from the previous start would make this one a second COFF
    // file, which is ignored.
    release_driver_state();
    start_test_run();
    std::vector<uint8_t> bytes = start;
    bytes.push_back(0xFF);  // whatever follows
    dir_.write("prog.out", bytes);
    // The name is given without its extension, so this also checks that ".out" is added before the
    // file is opened.
    EXPECT_EQ(classify(path("prog")), "");
    ASSERT_NE(current_run().coff->coff_file, nullptr);
    EXPECT_EQ(std::string(current_run().settings.coff_name), path("prog.out"));
    // Positioned back at the start for the loader.
    EXPECT_EQ(std::fgetc(current_run().coff->coff_file), start[0]);
  }
}

// The first file wins: the second is a valid COFF file too, but coff_name stays with the first.
TEST_F(ClassifyTest, SecondCoffFileIsIgnored) {
  dir_.write("a.out", std::vector<uint8_t>{0xC2, 0x00});
  dir_.write("b.x", std::vector<uint8_t>{0x00, 0x98});
  EXPECT_EQ(classify(path("a")), "");
  EXPECT_EQ(classify(path("b.x")),
            ">> WARNING: multiple COFF files: " + path("b.x") + " ignored\n");
  EXPECT_EQ(std::string(current_run().settings.coff_name), path("a.out"));
}

TEST_F(ClassifyTest, TopBitInEitherByteIsAnIllegalType) {
  // The last start shares its first byte with a magic, yet 0xC2 followed by 0x01 matches in
  // neither byte order.
  const std::vector<uint8_t> starts[] = {{0xEF, 0xBB, 0xBF, 'x'}, {'a', 0x80}, {0xC2, 0x01}};
  for (const std::vector<uint8_t>& start : starts) {
    dir_.write("odd.bin", start);
    EXPECT_EQ(classify(path("odd.bin")),
              ">> WARNING: illegal input file type: " + path("odd.bin") + " ignored\n");
    // Nothing was kept open, so the loop can go on without releasing the state.
    EXPECT_EQ(current_run().coff->coff_file, nullptr);
  }
}

TEST_F(ClassifyTest, CommandFileInsideACommandFileIsRefused) {
  dir_.write("inner.cmd", "-i\n");
  char outer[] = "outer.cmd";
  // A command file name in the run is what makes the next command file a nested one.
  current_run().cmdfile->cmd_file_name = outer;
  current_run().cmdfile->line_no = 2;
  EXPECT_EQ(classify(path("inner.cmd")), "\"outer.cmd\", line 2: WARNING: nested command file: " +
                                             path("inner.cmd") + " ignored\n");
  // The inner file's -i would have set the format to 1; the default 7 shows that it was not read.
  EXPECT_EQ(current_run().settings.format, 7);
}

TEST_F(ClassifyTest, UnreadableInputsEndTheProgram) {
  // A single byte is too short for the two that decide the type.
  dir_.write("one.cmd", "x");
  EXPECT_STOP(
      (void)classify_input(current_run(), path("missing").c_str()), 1,
      "^>> cannot open input file " + path("missing.out") + " \\(No such file or directory\\)\n$");
  EXPECT_STOP((void)classify_input(current_run(), path("one.cmd").c_str()), 1,
              "^>> cannot read input file " + path("one.cmd") + "\n$");
  // 256 characters is one more than is accepted; the message shows the first 40 of them.
  std::string long_name(256, 'n');
  EXPECT_STOP(
      (void)classify_input(current_run(), long_name.c_str()), 1,
      "^>> input file name too long: " + std::string(40, 'n') + "\\.\\.\\. \\(aborting\\)\n$");
}

TEST_F(ClassifyTest, LongestNameStillGetsItsExtension) {
  // 255 characters in all, so the default extension must still fit.
  std::string name = path("");
  // The folder counts towards the 255 and the rest is padding. With ".out" the name has 259
  // characters, and the failure must be the missing file, not the length.
  name += std::string(255 - name.size(), 'p');
  EXPECT_STOP((void)classify_input(current_run(), name.c_str()), 1,
              "^>> cannot open input file " + name + "\\.out \\(No such file or directory\\)\n$");
}

}  // namespace
