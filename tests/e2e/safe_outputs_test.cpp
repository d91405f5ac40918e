// A run never destroys its inputs and never leaves a partial or mixed file:
// names used twice are refused before anything is written, outputs go
// through temporaries that replace the old files only at a successful end,
// and an early end (error, full device, signal) leaves every file as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/coff_writer.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

using file_map = std::map<std::string, std::string>;

// Three sections on page 0, so that a cut can fall inside the third.
coff_image three_sections() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1122, 0x3344}});
  image.sections.push_back({.name = ".data", .load_addr = 0x100, .words = {0x5566}});
  image.sections.push_back({.name = ".more", .load_addr = 0x200, .words = {0x7788, 0x99AA}});
  return image;
}

const std::string one_range_16 = "ROMS { R: origin = 0, length = 0x1000, romwidth = 16";

struct clash_case {
  const char* what;
  file_map files;  // besides a.out, the COFF file
  std::vector<std::string> args;
  std::string err;
  std::string link;  // a symbolic link to a.out of this name
};

const clash_case clash_cases[] = {
    {"output named like the input",
     {},
     {"-o", "a.out", "a.out"},
     ">> a.out is used twice: as the COFF file and as output file 1 of range *DEFAULT* "
     "(aborting)\n"},
    {"second lane named like the input",
     {},
     {"-o", "x", "-o", "a.out", "a.out"},
     ">> a.out is used twice: as the COFF file and as output file 2 of range *DEFAULT* "
     "(aborting)\n"},
    {"another spelling of the input",
     {},
     {"-o", "./a.out", "a.out"},
     ">> ./a.out is used twice: as the COFF file and as output file 1 of range *DEFAULT* "
     "(aborting)\n"},
    {"symbolic link to the input",
     {},
     {"-o", "l.x", "a.out"},
     ">> l.x is used twice: as the COFF file and as output file 1 of range *DEFAULT* (aborting)\n",
     "l.x"},
    {"FILES naming the input",
     {{"c.cmd", one_range_16 + " FILES = { a.out } }\n"}},
     {"a.out", "c.cmd"},
     ">> a.out is used twice: as the COFF file and as output file 1 of range R (aborting)\n"},
    {"default name equal to the input's name",
     {{"prog.i00", ""}},
     {"-i", "prog.i00"},
     ">> prog.i00 is used twice: as the COFF file and as output file 1 of range *DEFAULT* "
     "(aborting)\n"},
    {"map before the input",
     {},
     {"-map", "a.out", "a.out"},
     ">> a.out is used twice: as the COFF file and as the map file (aborting)\n"
     ">> no output files written\n"},
    {"map after the input",
     {},
     {"a.out", "-map", "a.out"},
     ">> a.out is used twice: as the COFF file and as the map file (aborting)\n"
     ">> no output files written\n"},
    {"map written inside its command file",
     {{"c.cmd", "-map c.cmd\na.out\n"}},
     {"c.cmd"},
     ">> c.cmd is used twice: as command file and as the map file (aborting)\n"
     ">> no output files written\n"},
    {"FILES naming its command file",
     {{"c.cmd", one_range_16 + " FILES = { c.cmd } }\n"}},
     {"a.out", "c.cmd"},
     ">> c.cmd is used twice: as command file and as output file 1 of range R (aborting)\n"},
    {"two lanes of one name",
     {{"dup", "old dup\n"}},
     {"-o", "dup", "-o", "dup", "a.out"},
     ">> dup is used twice: as output file 1 of range *DEFAULT* and as output file 2 of range "
     "*DEFAULT* (aborting)\n"},
    {"FILES naming one new file twice",
     {{"c.cmd", "ROMS { R: origin = 0, length = 0x1000 FILES = { twin twin } }\n"}},
     {"a.out", "c.cmd"},
     ">> twin is used twice: as output file 1 of range R and as output file 2 of range R "
     "(aborting)\n"},
    {"two ranges naming one file",
     {{"c.cmd",
       "ROMS { A: origin = 0, length = 0x100, romwidth = 16 FILES = { one }\n"
       "       B: origin = 0x100, length = 0x100, romwidth = 16 FILES = { one } }\n"},
      {"one", "old one\n"}},
     {"a.out", "c.cmd"},
     ">> one is used twice: as output file 1 of range A and as output file 1 of range B "
     "(aborting)\n"},
    {"map and an output",
     {{"out.x", "old out\n"}},
     {"-map", "out.x", "-o", "out.x", "a.out"},
     ">> out.x is used twice: as the map file and as output file 1 of range *DEFAULT* (aborting)\n"
     ">> no output files written\n"},
    // The JSON map and the memory picture are made only at the end: no
    // temporary of theirs exists yet.
    {"JSON map named like the input",
     {},
     {"-json", "a.out", "a.out"},
     ">> a.out is used twice: as the COFF file and as the JSON map (aborting)\n"},
    {"JSON map and memory picture of one name",
     {{"r", "old report\n"}},
     {"-json", "r", "-svg", "./r", "a.out"},
     ">> ./r is used twice: as the JSON map and as the memory picture (aborting)\n"},
    {"memory picture and an output",
     {{"out.x", "old out\n"}},
     {"-svg", "out.x", "-o", "out.x", "a.out"},
     ">> out.x is used twice: as the memory picture and as output file 1 of range *DEFAULT* "
     "(aborting)\n"},
    {"map and JSON map",
     {{"m", "old map\n"}},
     {"-map", "m", "-json", "m", "a.out"},
     ">> m is used twice: as the map file and as the JSON map (aborting)\n"
     ">> no output files written\n"},
};

class Clash : public testing::TestWithParam<clash_case> {};

TEST_P(Clash, IsFatalAndChangesNoFile) {
  const clash_case& c = GetParam();
  temp_dir dir;
  dir.write("a.out", three_sections().build());
  for (const auto& [name, text] : c.files) dir.write(name, text);
  if (!c.link.empty()) fs::create_symlink("a.out", dir / c.link);
  if (c.files.count("prog.i00")) dir.write("prog.i00", three_sections().build());
  const file_map before = dir.snapshot();
  std::vector<std::string> args{"-q"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  run_result result = run_coffhex(dir, args);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dir.snapshot(), before);
  if (!c.link.empty()) {
    EXPECT_TRUE(fs::is_symlink(dir / c.link));
  }
}

INSTANTIATE_TEST_SUITE_P(Names, Clash, testing::ValuesIn(clash_cases),
                         [](const testing::TestParamInfo<clash_case>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// -o names that no range takes write nothing, so they cannot clash; two
// reads of one command file are no clash either.
TEST(Clash, UnusedNamesAndRepeatedInputsAreNone) {
  temp_dir dir;
  dir.write("a.out", three_sections().build());
  dir.write("c.cmd", "/* options only */\n");
  run_result result = run_coffhex(dir, {"-q", "-romwidth", "16", "-o", "p0", "-o", "p1", "-o",
                                        "a.out", "c.cmd", "a.out", "c.cmd"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.out", "c.cmd", "p0"}));
}

// Devices are no files of the run's own: /dev/null may take every output.
TEST(Clash, DevicesAreExempt) {
  temp_dir dir;
  dir.write("a.out", three_sections().build());
  run_result result =
      run_coffhex(dir, {"-q", "-map", "/dev/null", "-o", "/dev/null", "-o", "/dev/null", "a.out"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"a.out"});
}

// Only the last -map writes a map: the file of an earlier one is not touched.
TEST(LaterMap, LeavesTheEarlierMapFileAsItWas) {
  temp_dir dir;
  dir.write("a.out", three_sections().build());
  dir.write("first.map", "old first map\n");
  run_result result = run_coffhex(dir, {"-q", "-map", "first.map", "-map", "second.map", "a.out"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.read("first.map"), "old first map\n");
  EXPECT_NE(dir.read("second.map").find("OUTPUT TRANSLATION MAP"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Early ends
// ---------------------------------------------------------------------------

// Old outputs of an earlier run, which an early end must leave alone.
const file_map old_outputs = {
    {"prog.i00", "old low byte file, longer than any new one will be\n"},
    {"prog.i01", "old high byte file\n"},
    {"prog.map", "old map\n"},
};

void add_old_outputs(const temp_dir& dir, const std::vector<uint8_t>& program) {
  dir.write("prog.out", program);
  for (const auto& [name, text] : old_outputs) dir.write(name, text);
}

TEST(EarlyEnd, CoffFileCutInsideItsThirdSection) {
  coff_layout layout;
  coff_image image = three_sections();
  image.build(&layout);
  image.truncate_to = layout.data_offsets[2] + 2;
  temp_dir dir;
  add_old_outputs(dir, image.build());
  const file_map before = dir.snapshot();
  run_result result = run_coffhex(dir, {"-q", "-i", "-map", "prog.map", "prog.out"});
  EXPECT_EQ(result.err, ">> error reading COFF file\n>> no output files written\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dir.snapshot(), before);
}

// The first range is complete when the second one's device refuses data.
TEST(EarlyEnd, SecondRangeOnAFullDevice) {
  coff_image image = three_sections();
  image.sections[2].page = 1;
  temp_dir dir;
  add_old_outputs(dir, image.build());
  dir.write(
      "two.cmd",
      "ROMS { PAGE 0: A: origin = 0, length = 0x1000, romwidth = 16 FILES = { prog.i00 }\n"
      "       PAGE 1: B: origin = 0, length = 0x1000, romwidth = 16 FILES = { /dev/full } }\n");
  const file_map before = dir.snapshot();
  run_result result = run_coffhex(dir, {"-q", "-i", "-map", "prog.map", "prog.out", "two.cmd"});
  EXPECT_EQ(result.err,
            ">> error writing output file /dev/full (No space left on device)\n>> no output files "
            "written\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dir.snapshot(), before);
}

TEST(EarlyEnd, SuccessfulRunReplacesOldFilesCompletely) {
  temp_dir fresh;
  fresh.write("prog.out", three_sections().build());
  run_result clean = run_coffhex(fresh, {"-q", "-i", "-map", "prog.map", "prog.out"});
  ASSERT_EQ(clean.status, 0);
  temp_dir dir;
  add_old_outputs(dir, three_sections().build());
  fs::permissions(dir / "prog.i01", fs::perms(0640));
  run_result result = run_coffhex(dir, {"-q", "-i", "-map", "prog.map", "prog.out"});
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(dir.snapshot(), fresh.snapshot());
  // An existing file keeps its mode; a new one gets what the umask leaves.
  EXPECT_EQ(fs::status(dir / "prog.i01").permissions(), fs::perms(0640));
  EXPECT_EQ(fs::status(fresh / "prog.i01").permissions(),
            fs::status(fresh / "prog.out").permissions());
}

// One large section: its low bytes go into a pipe that the test does not
// read, so the program blocks writing them at a known point.
struct blocked_run {
  temp_dir dir;
  temp_dir pipe_dir;
  file_map before;
  int read_end = -1;
  running_program run;
};

std::unique_ptr<blocked_run> start_blocked_run() {
  auto blocked = std::make_unique<blocked_run>();
  coff_image image;
  std::vector<uint16_t> words(200000);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i * 7);
  image.sections.push_back({.name = ".text", .load_addr = 0x100, .words = words});
  blocked->dir.write("prog.out", image.build());
  for (const auto& [name, text] : old_outputs) blocked->dir.write(name, text);
  blocked->before = blocked->dir.snapshot();
  const std::string fifo = blocked->pipe_dir / "lane0";
  if (mkfifo(fifo.c_str(), 0600) != 0) return nullptr;
  // Not inherited: a read end in the program would keep the pipe open.
  blocked->read_end = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  blocked->run =
      start_coffhex(blocked->dir, {"-q", "-i", "-map", "prog.map", "-o", fifo, "prog.out"});
  // The pipe is full when the program can write no more into it.
  int capacity = fcntl(blocked->read_end, F_GETPIPE_SZ);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int queued = 0; queued < capacity && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ioctl(blocked->read_end, FIONREAD, &queued);
  }
  return blocked;
}

TEST(EarlyEnd, SignalWhileBlockedWritingIntoAPipe) {
  for (int sig : {SIGTERM, SIGPIPE}) {
    SCOPED_TRACE(strsignal(sig));
    std::unique_ptr<blocked_run> blocked = start_blocked_run();
    ASSERT_NE(blocked, nullptr);
    if (sig == SIGPIPE)
      close(blocked->read_end);  // the program's write fails with SIGPIPE
    else
      kill(blocked->run.pid, sig);
    run_result result = wait_coffhex(blocked->run);
    if (sig != SIGPIPE) close(blocked->read_end);
    EXPECT_EQ(result.status, -sig);
    EXPECT_EQ(result.err, ">> no output files written\n");
    EXPECT_EQ(blocked->dir.snapshot(), blocked->before);
  }
}

// ---------------------------------------------------------------------------
// Runs side by side
// ---------------------------------------------------------------------------

std::vector<std::string> parallel_args(int i) {
  const std::string n = std::to_string(i);
  return {"-q", "-i", "-map", "m" + n + ".map", "-o", "a" + n, "-o", "b" + n, "prog.out"};
}

TEST(Parallel, EightRunsIntoOneFolderAsOneAfterAnother) {
  temp_dir together, in_turn;
  for (const temp_dir* dir : {&together, &in_turn})
    dir->write("prog.out", three_sections().build());
  std::vector<running_program> runs;
  for (int i = 0; i < 8; ++i) runs.push_back(start_coffhex(together, parallel_args(i)));
  for (running_program& run : runs) {
    run_result result = wait_coffhex(run);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(run_coffhex(in_turn, parallel_args(i)).status, 0);
  EXPECT_EQ(together.snapshot(), in_turn.snapshot());
  EXPECT_EQ(together.files().size(), 1u + 8 * 3);
}

// ---------------------------------------------------------------------------
// Files that cannot be written
// ---------------------------------------------------------------------------

// The program runs as nobody when the tests run as root, so that the
// permissions below bind it.
TEST(Unwritable, ReadOnlyFileAndFolderGiveTheirMessages) {
  if (geteuid() == 0 && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  temp_dir dir;
  fs::permissions(dir.path(), fs::perms::all);
  dir.write("prog.out", three_sections().build());
  dir.write("prog.i00", "read-only old file\n");
  fs::permissions(dir / "prog.i00", fs::perms(0444));
  fs::create_directory(dir / "ro");
  fs::permissions(dir / "ro", fs::perms(0555));
  const file_map before = dir.snapshot();
  struct {
    std::vector<std::string> args;
    std::string err;
    int status;
  } const cases[] = {
      {{"-q", "-i", "prog.out"}, ">> cannot open output file prog.i00 (Permission denied)\n", 1},
      {{"-q", "-i", "-o", "ro/low", "prog.out"},
       ">> cannot open output file ro/low (Permission denied)\n",
       1},
      // The map's own message comes at once, and the run goes on without it.
      {{"-q", "-i", "-map", "ro/m.map", "-o", "/dev/null", "-o", "/dev/null", "prog.out"},
       ">> WARNING: cannot open map file ro/m.map (Permission denied)\n",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[c.args.size() - 2]);
    running_program run = start_coffhex(dir, c.args, "", true);
    run_result result = wait_coffhex(run);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(dir.snapshot(), before);
    EXPECT_TRUE(fs::is_empty(dir / "ro"));
  }
}

// ---------------------------------------------------------------------------
// What the COFF file says about itself
// ---------------------------------------------------------------------------

// Section names from the string table reach the terminal and the map with
// their control characters escaped; a backslash and bytes from 0x80 up stay.
TEST(CoffNames, ControlCharactersAreShownEscaped) {
  coff_image image;
  // Lies inside the range, so it shows in the progress line and the map.
  image.sections.push_back(
      {.name = "\x1b[2Jbad\x7f\\\xc3\xa9", .load_addr = 0x80, .words = {0x1122, 0x3344}});
  // Overlaps the first, so that both names appear in a warning.
  image.sections.push_back({.name = "\x01overlap", .load_addr = 0x81, .words = {0x5566}});
  // Names longer than 8 bytes live in the string table, which comes with
  // the symbol table.
  image.symbols.push_back({.name = "_main", .value = 0x80});
  temp_dir dir;
  dir.write("prog.out", image.build());
  run_result result = run_coffhex(dir, {"-i", "-map", "prog.map", "prog.out"});
  EXPECT_EQ(result.status, 0);
  const std::string shown = "\\x1b[2Jbad\\x7f\\\xc3\xa9";
  EXPECT_NE(result.out.find("   \"prog.out\"   ==> " + shown + "\n"), std::string::npos)
      << result.out;
  EXPECT_EQ(result.err, ">> WARNING: section \\x01overlap at 081h overlaps " + shown +
                            " (\\x01overlap incomplete or skipped)\n");
  const std::string map = dir.read("prog.map");
  EXPECT_NE(map.find("00000080..00000081   " + shown + " Data Width=2"), std::string::npos) << map;
  for (const std::string& text : {result.out, result.err, map})
    EXPECT_EQ(text.find_first_of("\x1b\x01\x7f"), std::string::npos);
}

// Two headers naming the same raw data: both sections are converted.
TEST(CoffRawData, SectionsSharingRawDataConvert) {
  coff_image shared;
  shared.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1122, 0x3344}});
  shared.sections.push_back(
      {.name = ".copy", .load_addr = 0x200, .words = {0x1122, 0x3344}, .no_raw_data = true});
  coff_layout layout;
  shared.build(&layout);
  shared.sections[1].data_ptr_override = layout.data_offsets[0];
  coff_image separate;
  separate.sections = {shared.sections[0],
                       {.name = ".copy", .load_addr = 0x200, .words = {0x1122, 0x3344}}};
  temp_dir dir_shared, dir_separate;
  dir_shared.write("prog.out", shared.build());
  dir_separate.write("prog.out", separate.build());
  run_result a = run_coffhex(dir_shared, {"-q", "-i", "prog.out"});
  run_result b = run_coffhex(dir_separate, {"-q", "-i", "prog.out"});
  EXPECT_EQ(a.err, "");
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(dir_shared.snapshot().at("prog.i00"), dir_separate.snapshot().at("prog.i00"));
}

// Shared raw data must not let a small file claim gigabytes: 11000 headers
// each name 500000 bytes of the file's own headers.
TEST(CoffRawData, MoreThanFourGibibytesInTotalIsRefusedBeforeAnyOutput) {
  coff_image image;
  image.symbols.clear();
  for (int i = 0; i < 11000; ++i)
    image.sections.push_back({.name = ".s",
                              .load_addr = static_cast<uint32_t>(i) * 0x40000,
                              .no_raw_data = true,
                              .size_override = 250000,
                              .data_ptr_override = 50});
  temp_dir dir;
  dir.write("prog.out", image.build());
  dir.write("prog.map", "old map\n");
  run_result result = run_coffhex(dir, {"-q", "-map", "prog.map", "prog.out"});
  EXPECT_EQ(result.err,
            ">> sections claim more than 4 GiB of raw data (aborting)\n"
            ">> no output files written\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"prog.map", "prog.out"}));
  EXPECT_EQ(dir.read("prog.map"), "old map\n");
  EXPECT_LT(result.seconds, 20.0);
}

}  // namespace
