// -verify reads the reports back too: the map, the JSON map and the
// memory picture are compared with what was written to them, and a run
// whose report differs puts no file in place.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/run_in_child.h"
#include "support/run_program.h"

namespace {

using file_map = std::map<std::string, std::string>;

// Enough sections that the picture and the JSON map run past 4 KiB.
coff_image many_sections() {
  coff_image image;
  for (uint32_t i = 0; i < 24; ++i)
    image.sections.push_back({.name = ".s" + std::to_string(i),
                              .load_addr = 0x100 * i,
                              .words = {static_cast<uint16_t>(0x1234 + i), 0x5678}});
  return image;
}

const std::vector<std::string> ARGS{"-q",       "prog.out", "-i",       "-verify", "-map",
                                    "prog.map", "-json",    "run.json", "-svg",    "run.svg"};

// The hook: one byte of the named report changed, a given distance from
// its end (or one byte added at 0), between its writing and its reading
// back.
struct damage {
  const char* name;
  size_t from_end;
};

void damage_report(void* context, const char* path, const char* name) {
  const auto* d = static_cast<const damage*>(context);
  if (std::string(name) != d->name) return;
  std::string text = read_file(path);
  if (d->from_end == 0) {
    text += 'x';  // one byte more than was written
  } else {
    char& byte = text[text.size() - d->from_end];
    byte = byte == 'x' ? 'y' : 'x';
  }
  FILE* file = std::fopen(path, "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// The line where the 4 KiB stretch holding byte `at` begins.
unsigned long stretch_line(const std::string& text, size_t at) {
  const size_t start = at / 4096 * 4096;
  unsigned long line = 1;
  for (size_t i = 0; i < start; ++i) line += text[i] == '\n';
  return line;
}

TEST(ReportVerify, DamageIsCaughtAndNothingIsPutInPlace) {
  temp_dir fresh;
  fresh.write("prog.out", many_sections().build());
  ASSERT_EQ(run_converter_in_child(fresh, ARGS).status, 0);
  for (const damage& d : {damage{"prog.map", 3}, damage{"run.json", 2}, damage{"run.svg", 2},
                          damage{"prog.map", 0}}) {
    SCOPED_TRACE(std::string(d.name) + " " + std::to_string(d.from_end));
    temp_dir dir;
    dir.write("prog.out", many_sections().build());
    for (const char* name : {"prog.i00", "prog.map", "run.json", "run.svg"})
      dir.write(name, std::string("old ") + name + "\n");
    const file_map before = dir.snapshot();
    run_result result = run_converter_in_child(dir, ARGS, {damage_report, const_cast<damage*>(&d)});
    const std::string report = fresh.read(d.name);
    // Past the end: the byte after the last one, a file one byte longer.
    const size_t at = d.from_end == 0 ? report.size() : report.size() - d.from_end;
    EXPECT_EQ(result.err, ">> verification failed: " + std::string(d.name) + ", line " +
                              std::to_string(stretch_line(report, at)) +
                              "\n>> no output files written\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(dir.snapshot(), before);
  }
}

// The last line counts the hex files and the reports read back, each word
// in the singular for one; a report written into a stream is not among them.
TEST(ReportVerify, TheVerifiedLineCountsTheReports) {
  struct {
    std::vector<std::string> args;
    std::string last_line;
    std::string err;
  } const cases[] = {
      {{"-romwidth", "16", "-map", "prog.map"},
       "verified 1 output file and 1 report: 4 data bytes\n",
       ""},
      {{"-map", "prog.map", "-json", "run.json", "-svg", "run.svg"},
       "verified 2 output files and 3 reports: 4 data bytes\n",
       ""},
      {{"-map", "/dev/null", "-json", "run.json"},
       "verified 2 output files and 1 report: 4 data bytes\n",
       ">> WARNING: cannot verify /dev/null (not a regular file)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.last_line);
    temp_dir dir;
    coff_image image;
    image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234, 0x5678}});
    dir.write("prog.out", image.build());
    std::vector<std::string> args{"prog.out", "-i", "-verify"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result result = run_coffhex(dir, args);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(result.out.ends_with("...\n" + c.last_line) ||
                result.out.ends_with(".text\n" + c.last_line))
        << result.out;
  }
}

}  // namespace
