// The converter as a library: conversions run in-process, one after the
// other and two at once on two threads in two folders, give the same files,
// the same standard output and error and the same exit status as the
// program run as a process on the same inputs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "driver/coffhex.h"
#include "support/coff_writer.h"
#include "support/example_program.h"
#include "support/run_program.h"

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

}  // namespace
