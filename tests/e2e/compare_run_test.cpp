// -compare in whole runs of the real program: the files of a run match the
// conversion that wrote them, also after srec_cat rewrote them or their
// digits went to lower case; a changed byte, a missing file, a damaged
// record, another format and extra bytes each say so; a programmer's
// read-back of a whole device compares clean under -strict. No run of
// -compare changes anything in its folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/format_fixture.h"
#include "support/run_program.h"

namespace {

std::string compared_line(int files, unsigned long bytes) {
  return "compared " + std::to_string(files) + (files == 1 ? " file: " : " files: ") +
         std::to_string(bytes) + " bytes match\n";
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Runs a shell command in the folder; the test fails when it does.
void shell(const temp_dir& dir, const std::string& command) {
  const std::string line = "cd '" + dir.path().string() + "' && " + command;
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// A -compare run that must leave the folder as it was.
run_result compare_run(const temp_dir& dir, const std::vector<std::string>& args,
                       const std::string& input = "") {
  const auto before = dir.snapshot();
  run_result result = run_coffhex(dir, args, input);
  EXPECT_EQ(dir.snapshot(), before) << "a -compare run changed its folder";
  return result;
}

struct layout_case {
  const char* name;
  std::vector<std::string> options;  // after the format option
  std::string command_file;          // empty: none
  bool sixteen_bit_roms;
  int files;
  unsigned long bytes;
};

const std::vector<layout_case> LAYOUTS = {
    {"rom8_mem16", {}, "", false, 2, 232},
    {"rom16", {"-romwidth", "16"}, "", true, 1, 232},
    {"rom32_mem16", {"-romwidth", "32"}, "", false, 1, 232},
    {"byte_rom16", {"-byte", "-romwidth", "16"}, "", true, 1, 232},
    {"image_zero_rom16",
     {"-image", "-zero", "-fill", "0xA5C3"},
     IMAGE_RANGE_16,
     true,
     1,
     2 * 0x4000},
    {"several_ranges", {}, TWO_RANGES, false, 3, 232},
};

struct match_case {
  format_row format;
  layout_case layout;
};

void PrintTo(const match_case& c, std::ostream* os) {
  *os << c.format.name << "/" << c.layout.name;
}

class CompareRun : public testing::TestWithParam<match_case> {};

// The run with -compare after the run that wrote the files: the same
// messages and progress lines, the compared line at the end, exit 0.
TEST_P(CompareRun, MatchesTheFilesOfTheSameRun) {
  const auto& [format, layout] = GetParam();
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  std::vector<std::string> args = with({format.option}, layout.options);
  args.push_back("prog.out");
  if (!layout.command_file.empty()) {
    dir.write("ranges.cmd", layout.command_file);
    args.push_back("ranges.cmd");
  }
  const run_result written = run_coffhex(dir, args);
  ASSERT_EQ(written.status, 0) << written.err;
  const run_result result = compare_run(dir, with({"-compare"}, args));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, written.err);
  EXPECT_EQ(result.out, written.out + compared_line(layout.files, layout.bytes));
}

std::vector<match_case> match_cases() {
  std::vector<match_case> cases;
  for (const layout_case& layout : LAYOUTS)
    for (const format_row& f : FORMAT_ROWS)
      if (f.format != FMT_TAGGED || layout.sixteen_bit_roms) cases.push_back({f, layout});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FormatsAndLayouts, CompareRun, testing::ValuesIn(match_cases()),
                         [](const testing::TestParamInfo<match_case>& info) {
                           return std::string(info.param.format.name) + "_" +
                                  info.param.layout.name;
                         });

// Files rewritten by another tool, with 16 data bytes a record and CR LF
// line ends, then with every digit in lower case: they still match.
TEST(CompareOption, FilesRewrittenBySrecCatStillMatch) {
  struct {
    const char* option;
    const char* srec_format;
  } const formats[] = {
      {"-i", "-intel"},     {"-m1", "-motorola"},          {"-m2", "-motorola"},
      {"-m3", "-motorola"}, {"-x", "-tektronix-extended"}, {"-a", "-ascii-hex"},
  };
  for (const auto& f : formats) {
    SCOPED_TRACE(f.option);
    temp_dir dir;
    dir.write("prog.out", two_sections().build());
    // Byte addresses: srec_cat counts bytes, also in the 16-bit file.
    const std::vector<std::string> args = {"-q", "-byte", f.option, "prog.out", "ranges.cmd"};
    dir.write("ranges.cmd", TWO_RANGES);
    ASSERT_EQ(run_coffhex(dir, args).status, 0);
    std::vector<std::string> hex_files;
    for (const std::string& name : dir.files())
      if (name != "prog.out" && name != "ranges.cmd") hex_files.push_back(name);
    ASSERT_EQ(hex_files.size(), 3u);
    for (const std::string& name : hex_files) {
      const std::string fmt = f.srec_format;
      shell(dir, "srec_cat " + name + " " + fmt + " -o " + name + ".new " + fmt +
                     " -obs 16 -crlf && mv " + name + ".new " + name);
      ASSERT_NE(dir.read(name).find("\r\n"), std::string::npos) << name;
    }
    const std::vector<std::string> compare = {"-compare", "-strict",  "-byte",
                                              f.option,   "prog.out", "ranges.cmd"};
    run_result result = compare_run(dir, compare);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.ends_with(compared_line(3, 232))) << result.out;

    for (const std::string& name : hex_files)
      shell(dir, "tr A-F a-f < " + name + " > " + name + ".new && mv " + name + ".new " + name);
    result = compare_run(dir, compare);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.ends_with(compared_line(3, 232))) << result.out;
  }
}

// Intel text with the two's-complement checksum of its bytes.
std::string intel_record(const std::vector<uint8_t>& bytes) {
  static const char HEX[] = "0123456789ABCDEF";
  std::string text = ":";
  unsigned sum = 0;
  for (uint8_t b : bytes) {
    sum += b;
    text += HEX[b >> 4];
    text += HEX[b & 0xF];
  }
  const uint8_t check = static_cast<uint8_t>(-sum);
  text += HEX[check >> 4];
  text += HEX[check & 0xF];
  return text + "\n";
}

// Replaces the first occurrence of from in the file.
void replace_in(const temp_dir& dir, const std::string& name, const std::string& from,
                const std::string& to) {
  std::string text = dir.read(name);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  dir.write(name, text.replace(at, from.size(), to));
}

struct fault_case {
  const char* name;
  std::function<void(const temp_dir&)> change;
  std::string err;
  int status;
  bool compared;  // the compared line is printed
};

std::vector<fault_case> fault_cases() {
  // .text's first words are 0x1234 and 0x1540: prog.i00 holds their low
  // bytes 34 and 40 at 080h and 081h on line 1.
  return {
      {"changed_byte",
       [](const temp_dir& dir) {
         std::string text = dir.read("prog.i00");
         const std::string first = text.substr(0, text.find('\n') + 1);
         std::vector<uint8_t> bytes;
         for (size_t i = 1; i + 1 < first.size() - 1; i += 2)
           bytes.push_back(static_cast<uint8_t>(std::stoul(first.substr(i, 2), nullptr, 16)));
         bytes.pop_back();  // the checksum
         bytes[5] = 0x41;   // 081h
         dir.write("prog.i00", intel_record(bytes) + text.substr(first.size()));
       },
       ">> compare failed: prog.i00, line 1, address 081h: file has 41, conversion gives 40\n"
       ">> compare failed: prog.i00: 1 bytes differ\n",
       1, false},
      {"removed_file", [](const temp_dir& dir) { std::filesystem::remove(dir / "prog.i01"); },
       ">> compare failed: prog.i01 is missing\n", 1, false},
      {"damaged_checksum",
       [](const temp_dir& dir) {
         std::string text = dir.read("prog.i01");
         const size_t end = text.find('\n');
         text[end - 1] = text[end - 1] == '0' ? '1' : '0';
         dir.write("prog.i01", text);
       },
       ">> compare failed: prog.i01, line 1: bad checksum\n", 1, false},
      {"another_format", [](const temp_dir& dir) { dir.write("prog.i00", "%0E81E800000000\n"); },
       ">> compare failed: prog.i00, line 1: not an Intel record\n", 1, false},
      {"extra_bytes_at_the_end",
       [](const temp_dir& dir) {
         replace_in(dir, "prog.i00", ":00000001FF\n",
                    intel_record({4, 0x50, 0x00, 0, 0x12, 0x34, 0x56, 0x78}) + ":00000001FF\n");
       },
       ">> WARNING: compare: prog.i00: 4 bytes only in the file, 0 only in the conversion\n", 0,
       true},
      {"records_out_of_order",
       [](const temp_dir& dir) {
         // The first record last, just before the end-of-file record.
         const std::string text = dir.read("prog.i00");
         const size_t second = text.find('\n') + 1;
         const size_t end_record = text.rfind(":00000001FF");
         dir.write("prog.i00", text.substr(second, end_record - second) + text.substr(0, second) +
                                   text.substr(end_record));
       },
       "", 0, true},
  };
}

// Each change of the files written by the plain run, then the -compare
// run: its messages, its status, and the compared line only when no
// compare error was found.
TEST(CompareOption, ChangedFilesSayWhatIsWrong) {
  for (const fault_case& c : fault_cases()) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    dir.write("prog.out", two_sections().build());
    ASSERT_EQ(run_coffhex(dir, {"-q", "-i", "-o", "prog.i00", "-o", "prog.i01", "prog.out"}).status,
              0);
    c.change(dir);
    const run_result result = compare_run(dir, {"-compare", "-i", "prog.out"});
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out.ends_with(compared_line(2, c.compared && c.status == 0 ? 232 : 0)),
              c.compared)
        << result.out;
  }
}

// A programmer reads back the whole device, blank cells included, from
// address 0: -image with the device's blank value and -zero make the
// conversion cover it as the programmer reads it. The read-back here is
// srec_cat's copy of the files in 16-byte records with CR LF line ends.
TEST(CompareOption, WholeDeviceReadBackComparesCleanUnderStrict) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  dir.write("device.cmd",
            "ROMS { FLASH: origin = 0x40, length = 0x4000, romwidth = 8, files = { lo.hex, hi.hex "
            "} }\n");
  const std::vector<std::string> args = {"-i",    "-image",  "-fill",    "0xFFFF",
                                         "-zero", "-strict", "prog.out", "device.cmd"};
  ASSERT_EQ(run_coffhex(dir, args).status, 0);
  for (const char* name : {"lo.hex", "hi.hex"}) {
    const std::string n = name;
    shell(dir, "srec_cat " + n + " -intel -o device." + n + " -intel -obs 16 -crlf && mv device." +
                   n + " " + n);
  }
  const run_result result = compare_run(dir, with({"-q", "-compare"}, args));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
  const run_result told = compare_run(dir, with({"-compare"}, args));
  EXPECT_TRUE(told.out.ends_with(compared_line(2, 2 * 0x4000))) << told.out;

  // One blank cell programmed: the read-back fails under -strict.
  std::string lo = dir.read("lo.hex");
  const size_t last_record = lo.rfind(":10");
  ASSERT_NE(last_record, std::string::npos);
  lo.replace(last_record, lo.find('\n', last_record) - last_record + 1, "");
  dir.write("lo.hex", lo);
  const run_result shorter = compare_run(dir, with({"-q", "-compare"}, args));
  EXPECT_EQ(shorter.status, 1);
  EXPECT_EQ(shorter.err,
            ">> WARNING: compare: lo.hex: 0 bytes only in the file, 16 only in the conversion\n"
            ">> -strict: warnings treated as errors (aborting)\n");
}

// A name that is no regular file is read as it is: standard input holds
// the file, /dev/null is empty.
TEST(CompareOption, NamesThatAreNoRegularFiles) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  ASSERT_EQ(run_coffhex(dir, {"-q", "-i", "-o", "lo.hex", "-o", "hi.hex", "prog.out"}).status, 0);
  const std::string lo = dir.read("lo.hex");
  run_result result = compare_run(
      dir, {"-compare", "-q", "-i", "-o", "/dev/stdin", "-o", "hi.hex", "prog.out"}, lo);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  result = compare_run(dir, {"-compare", "-i", "-o", "/dev/null", "-o", "hi.hex", "prog.out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            ">> WARNING: compare: /dev/null: 0 bytes only in the file, 116 only in the "
            "conversion\n");
  EXPECT_TRUE(result.out.ends_with(compared_line(2, 116))) << result.out;
}

// The JSON map of a -compare run: output.strict and a compare object per
// file; the map is written as usual, the hex files are not.
TEST(CompareOption, JsonMapTellsEveryFile) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  ASSERT_EQ(run_coffhex(dir, {"-q", "-i", "-o", "lo.hex", "-o", "hi.hex", "prog.out"}).status, 0);
  std::filesystem::remove(dir / "hi.hex");
  const run_result result = run_coffhex(
      dir, {"-q", "-compare", "-i", "-o", "lo.hex", "-o", "hi.hex", "-json", "p.json", "prog.out"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, ">> compare failed: hi.hex is missing\n");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"lo.hex", "p.json", "prog.out"}));
  const std::string json = dir.read("p.json");
  // Each file's line ends in its compare object.
  const auto line_of = [&](const std::string& name) {
    const size_t at = json.find("{\"name\": \"" + name + "\"");
    return at == std::string::npos ? std::string() : json.substr(at, json.find('\n', at) - at);
  };
  EXPECT_TRUE(line_of("lo.hex").ends_with(
      R"("compare": {"matched": 116, "differing": 0, "only_in_file": 0, "only_in_conversion": 0, "missing": false}},)"))
      << json;
  EXPECT_TRUE(line_of("hi.hex").ends_with(
      R"("compare": {"matched": 0, "differing": 0, "only_in_file": 0, "only_in_conversion": 116, "missing": true}})"))
      << json;
}

}  // namespace

namespace {

// The S2 data records of a Motorola-S file below and from an address, and
// its other lines.
struct split_records {
  std::string header, low, high, end;
};

split_records split_at(const std::string& text, uint32_t split) {
  split_records parts;
  for (size_t at = 0; at < text.size();) {
    const size_t next = text.find('\n', at) + 1;
    const std::string line = text.substr(at, next - at);
    at = next;
    if (line[1] == '0') {
      parts.header += line;
    } else if (line[1] == '2') {
      const auto address = static_cast<uint32_t>(std::stoul(line.substr(4, 6), nullptr, 16));
      (address < split ? parts.low : parts.high) += line;
    } else {
      parts.end += line;
    }
  }
  return parts;
}

// A file whose data begin far above the conversion's: the bytes it passes
// by are kept only up to a limit; then one look through the file settles
// whether it comes back to them. In order, they are only in the
// conversion; with the low records at the end, they match.
TEST(CompareOption, LongStretchesMissingFromTheFileAreSettled) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  dir.write("big.cmd", "ROMS { BIG: origin = 0, length = 0x180000, files = { lo.hex, hi.hex } }\n");
  const std::vector<std::string> args = {"-q",     "-m2",      "-image", "-fill",
                                         "0x1234", "prog.out", "big.cmd"};
  ASSERT_EQ(run_coffhex(dir, args).status, 0);
  const uint32_t split = 0x130000;  // more than a MiB of each file lies below
  const split_records lo = split_at(dir.read("lo.hex"), split);
  ASSERT_FALSE(lo.low.empty());
  ASSERT_FALSE(lo.high.empty());

  dir.write("lo.hex", lo.header + lo.high + lo.end);
  run_result result = compare_run(dir, with({"-compare"}, args));
  EXPECT_EQ(result.status, 0);
  // Everything below the first record left is missing.
  const unsigned long missing = std::stoul(lo.high.substr(4, 6), nullptr, 16);
  EXPECT_EQ(result.err, ">> WARNING: compare: lo.hex: 0 bytes only in the file, " +
                            std::to_string(missing) + " only in the conversion\n");

  dir.write("lo.hex", lo.header + lo.high + lo.low + lo.end);
  result = compare_run(dir, with({"-compare"}, args));
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
}

// With -verify the reports alone are read back: the hex files are not
// written.
TEST(CompareOption, VerifyReadsBackTheReportsAlone) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  ASSERT_EQ(run_coffhex(dir, {"-q", "-i", "prog.out"}).status, 0);
  const auto before = dir.snapshot();
  const run_result result =
      run_coffhex(dir, {"-compare", "-verify", "-i", "-map", "prog.map", "prog.out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(
      result.out.ends_with("compared 2 files: 232 bytes match\n"
                           "verified 0 output files and 1 report: 0 data bytes\n"))
      << result.out;
  auto after = dir.snapshot();
  EXPECT_EQ(after.erase("prog.map"), 1u);
  EXPECT_EQ(after, before);
}

}  // namespace
