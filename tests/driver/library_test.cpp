// The converter as a library: conversions run in-process, one after the
// other and two at once on two threads in two folders, give the same files,
// the same standard output and error and the same exit status as the
// program run as a process on the same inputs; and a run leaves the process
// umask alone, so that files another thread makes meanwhile get their mode
// from it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "driver/coffhex.h"
#include "support/coff_writer.h"
#include "support/example_program.h"
#include "support/run_program.h"

// The process umask as the C library sets it, with one difference while a
// test holds umask_watch: a call that clears the mask holds it cleared for a
// while before it returns. A run that set the umask to 0 for a moment, as
// a way to read it, would then let the other thread's files be made with
// no mask at all, which a test sees every time instead of once in a great
// many runs.
namespace {
std::atomic<bool> umask_watch{false};
std::atomic<int> umask_calls_watched{0};
}  // namespace

extern "C" mode_t umask(mode_t mask) noexcept {
  const auto previous = static_cast<mode_t>(syscall(SYS_umask, mask));
  if (umask_watch) {
    ++umask_calls_watched;
    if (mask == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return previous;
}

namespace {

struct library_case {
  const char* name;
  std::vector<std::string> args;
  std::string command_file;  // written as run.cmd when not empty
  std::string input;         // standard input
};

// What a conversion leaves behind: every file of its folder with its
// contents, and its streams and status.
struct run_trace {
  std::vector<std::pair<std::string, std::string>> files;
  std::string out;
  std::string err;
  int status;
  bool operator==(const run_trace&) const = default;
};

// A section name outside a string table that does not exist: the file is
// corrupt, which ends the run with 255.
std::vector<uint8_t> corrupted_image() {
  coff_image image;
  image.sections.push_back({.name = ".a_long_section_name", .words = {1}});
  return image.build();
}

const std::vector<library_case> cases = {
    {"DefaultConversionWithMap", {"coffhex", "-map", "prog.map", "prog.out"}, "", ""},
    {"VerifiedWithReportsOnStandardOutput",
     {"coffhex", "-i", "-verify", "-json", "prog.json", "-svg", "prog.svg", "prog.out"},
     "",
     ""},
    {"TwoRangesFromACommandFile",
     {"coffhex", "-i", "run.cmd"},
     "prog.out -map two.map\nROMS {\n EVEN: origin = 0x0, length = 0x400, romwidth = 8,\n"
     "  memwidth = 16, files = { lo.hex hi.hex }\n}\n",
     ""},
    {"WarningsAndTheirStatus", {"coffhex", "-romwidth", "12", "-x", "prog.out"}, "", ""},
    {"FatalAfterOutputsWereOpened",
     {"coffhex", "-map", "f.map", "run.cmd"},
     "prog.out\nROMS {\n R: origin = 0x0, length = 0x4000, files = { missing/only.x }\n}\n",
     ""},
    {"FatalInTheConfiguration", {"coffhex", "-t", "-romwidth", "8", "prog.out"}, "", ""},
    {"PromptedInputName", {"coffhex"}, "", "prog\n"},
    {"NoInputAtThePrompt", {"coffhex", "-q"}, "", ""},
    {"CorruptedFile", {"coffhex", "bad.out"}, "", ""},
    {"HelpInTheMiddle", {"coffhex", "-map", "x.map", "-h", "prog.out"}, "", ""},
    {"Version", {"coffhex", "--version"}, "", ""},
};

void write_inputs(const temp_dir& dir, const library_case& c) {
  dir.write("prog.out", example_program().build());
  dir.write("bad.out", corrupted_image());
  if (!c.command_file.empty()) dir.write("run.cmd", c.command_file);
}

std::vector<std::pair<std::string, std::string>> folder_files(const temp_dir& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : dir.files()) files.emplace_back(name, dir.read(name));
  return files;
}

run_trace run_as_process(const library_case& c) {
  temp_dir dir;
  write_inputs(dir, c);
  std::vector<std::string> args(c.args.begin() + 1, c.args.end());
  run_result result = run_coffhex(dir, args, c.input);
  return {folder_files(dir), result.out, result.err, result.status};
}

// A stream that collects what is written to it.
class text_sink {
 public:
  text_sink() : file_(open_memstream(&text_, &size_)) {}
  ~text_sink() {
    if (file_) std::fclose(file_);
    std::free(text_);
  }
  std::FILE* file() const { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

run_trace run_in_process(const library_case& c) {
  temp_dir dir;
  write_inputs(dir, c);
  std::string input = c.input;
  std::FILE* in = fmemopen(input.empty() ? nullptr : input.data(), input.size() + 1, "r");
  text_sink out, err;
  int status = run_conversion({c.args, in, out.file(), err.file(), dir.path().string()});
  std::fclose(in);
  return {folder_files(dir), out.text(), err.text(), status};
}

std::string differences(const run_trace& expected, const run_trace& got) {
  std::string text;
  if (expected.status != got.status)
    text +=
        "status " + std::to_string(got.status) + ", not " + std::to_string(expected.status) + "\n";
  if (expected.out != got.out) text += "stdout:\n" + got.out + "\nnot:\n" + expected.out + "\n";
  if (expected.err != got.err) text += "stderr:\n" + got.err + "\nnot:\n" + expected.err + "\n";
  if (expected.files != got.files) {
    text += "files:";
    for (const auto& file : got.files) text += " " + file.first;
    text += " (";
    for (const auto& file : expected.files) text += " " + file.first;
    text += " expected)\n";
  }
  return text;
}

TEST(Library, RunsOneAfterTheOtherAsProcessesDo) {
  for (const library_case& c : cases) {
    SCOPED_TRACE(c.name);
    const run_trace expected = run_as_process(c);
    // Twice, so that nothing of a run carries over into the next one.
    for (int round = 0; round < 2; ++round) {
      const run_trace got = run_in_process(c);
      EXPECT_EQ(got, expected) << differences(expected, got);
    }
  }
}

TEST(Library, TwoRunsOnTwoThreadsAtOnceAsProcessesDo) {
  std::vector<run_trace> expected;
  for (const library_case& c : cases) expected.push_back(run_as_process(c));
  // Every pair of cases, so that a run stopping early meets one that goes on.
  for (size_t a = 0; a < cases.size(); ++a) {
    const size_t b = (a + 1) % cases.size();
    run_trace got_a, got_b;
    std::thread first([&] { got_a = run_in_process(cases[a]); });
    std::thread second([&] { got_b = run_in_process(cases[b]); });
    first.join();
    second.join();
    EXPECT_EQ(got_a, expected[a]) << cases[a].name << "\n" << differences(expected[a], got_a);
    EXPECT_EQ(got_b, expected[b]) << cases[b].name << "\n" << differences(expected[b], got_b);
  }
}

// Files another thread makes while a run makes its outputs get the mode
// the process umask gives, as do the run's own new files: the run never
// changes the umask, not even for a moment.
TEST(Library, FilesMadeOnAnotherThreadDuringARunGetTheUmaskMode) {
  const mode_t saved = umask(027);
  temp_dir dir, probes;
  dir.write("prog.out", example_program().build());
  umask_watch = true;
  std::atomic<bool> run_done{false};
  std::vector<mode_t> probe_modes;
  std::thread prober([&] {
    // At least a few probes, and one every half millisecond until the run
    // has ended.
    for (int i = 0; i < 20 || !run_done; ++i) {
      const std::string path = probes / ("probe" + std::to_string(i));
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      ASSERT_GE(fd, 0) << path;
      struct stat info {};
      fstat(fd, &info);
      probe_modes.push_back(info.st_mode & 07777);
      close(fd);
      unlink(path.c_str());
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
  });
  text_sink out, err;
  const int status =
      run_conversion({{"coffhex", "-q", "-i", "-map", "prog.map", "-json", "prog.json", "prog.out"},
                      stdin,
                      out.file(),
                      err.file(),
                      dir.path().string()});
  run_done = true;
  prober.join();
  umask_watch = false;
  EXPECT_EQ(umask(saved), mode_t{027});
  EXPECT_EQ(status, 0) << err.text();
  EXPECT_EQ(umask_calls_watched, 0);
  for (mode_t mode : probe_modes) ASSERT_EQ(mode, mode_t{0640});
  for (const char* name : {"prog.i00", "prog.i01", "prog.map", "prog.json"}) {
    struct stat info {};
    ASSERT_EQ(stat((dir / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 07777, mode_t{0640}) << name;
  }
}

}  // namespace
