// Runs that would write more than the destination can take: a range of
// length 0, and files that do not fit their file system, are refused
// before any output is made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/run_program.h"

namespace {

coff_image small_program() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x10, .words = {0x1234, 0x5678}});
  return image;
}

// A length of 0 is no range, at origin 0 as anywhere else: -image would
// otherwise fill the whole 32-bit address space.
TEST(ZeroLength, IsAnInvalidLengthWithAndWithoutImage) {
  for (const char* option : {"-image", "-q"}) {
    SCOPED_TRACE(option);
    temp_dir dir;
    dir.write("prog.out", small_program().build());
    dir.write("zero.cmd", "ROMS { E: origin = 0, length = 0 }\n");
    run_result result = run_coffhex(dir, {"-q", option, "prog.out", "zero.cmd"});
    EXPECT_EQ(result.err,
              "\"zero.cmd\", line 1: invalid length on E\n"
              ">> fatal errors prevent conversion (aborting)\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"prog.out", "zero.cmd"}));
  }
}

// Commands run with a 1.5 MiB file system at small/, in a mount namespace
// of the test's own.
run_result run_with_small_file_system(const temp_dir& dir, const std::string& commands) {
  return run_in_shell(
      dir, "unshare -m sh -c 'mount -t tmpfs -o size=1536k tmpfs small && " + commands + "'");
}

// The run happens in the small file system, and the exit status ends the
// script's output.
run_result run_on_small_file_system(const temp_dir& dir, const std::string& options) {
  return run_with_small_file_system(
      dir,
      "echo old map > small/prog.map && "
      "$COFFHEX -q -image prog.out -i image.cmd -map small/prog.map " +
          options + "; echo status $?; ls -A small; cat small/prog.map");
}

// A folder with the program and a mount point for the small file system;
// the tests skip where no mount namespace may be made.
class SpaceCheck : public testing::Test {
 protected:
  void SetUp() override {
    if (run_in_shell(dir, "unshare -m true").status != 0)
      GTEST_SKIP() << "skipped: no mount namespace (unshare -m refused)";
    dir.write("prog.out", small_program().build());
    std::filesystem::create_directory(dir / "small");
  }
  temp_dir dir;
};

// Two lanes of 1 MiB each under -image: the first fits the small file
// system, the second does not, counted together with the first.
TEST_F(SpaceCheck, RefusesTheFirstFileThatDoesNotFitAndCreatesNothing) {
  struct {
    const char* range_length;
    std::string options;
    std::string out, err;
  } const cases[] = {
      {"0x100000", "-o small/lo.hex -o small/hi.hex", "status 1\nprog.map\nold map\n",
       ">> not enough space for small/hi.hex: needs 2 MiB, 1 MiB free (aborting)\n"
       ">> no output files written\n"},
      // A run that fits is never refused.
      {"0x1000", "-o small/lo.hex -o small/hi.hex", "status 0\nhi.hex\nlo.hex\nprog.map\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    dir.write("image.cmd", std::string("ROMS { R: origin = 0, length = ") + c.range_length +
                               ", romwidth = 8 }\n");
    run_result result = run_on_small_file_system(dir, c.options);
    if (c.out.starts_with("status 0")) {
      EXPECT_TRUE(result.out.starts_with(c.out)) << result.out;
    } else {
      EXPECT_EQ(result.out, c.out);
    }
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"image.cmd", "prog.out", "small"}));
  }
}

// A binary file holds every byte from its range's origin on, so it is
// counted to the range's end also without -image: two 1 MiB lanes do not
// fit, a small range does.
TEST_F(SpaceCheck, CountsBinaryFilesFromTheOriginWithoutImage) {
  struct {
    const char* range_length;
    std::string out, err;
  } const cases[] = {
      {"0x100000", "status 1\n",
       ">> not enough space for small/hi.bin: needs 2 MiB, 1 MiB free (aborting)\n"},
      {"0x1000", "status 0\nhi.bin\nlo.bin\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range_length);
    dir.write("bin.cmd", std::string("ROMS { R: origin = 0, length = ") + c.range_length +
                             ", romwidth = 8 }\n");
    run_result result = run_with_small_file_system(
        dir,
        "$COFFHEX -q -bin prog.out bin.cmd -o small/lo.bin -o small/hi.bin; echo status $?; "
        "ls -A small");
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
}

}  // namespace
