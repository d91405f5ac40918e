// How the text files are cut into lines and records, in whole runs: -crlf
// ends every line with CR LF and changes nothing else; -reclen caps the
// data bytes of each record (never splitting a ROM word), within each
// format's limits, and leaves the bytes where they were. srec_cat reads
// the four formats it knows back to the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "map/report_check.h"
#include "support/coff_writer.h"
#include "support/format_fixture.h"
#include "support/run_in_child.h"
#include "support/run_program.h"
#include "support/srec_reader.h"

namespace {

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Every file of the folder but the input, by name.
std::map<std::string, std::string> outputs(const temp_dir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.files())
    if (name != "prog.out" && name != "ranges.cmd") files[name] = dir.read(name);
  return files;
}

struct format_run {
  temp_dir dir;
  run_result result;
};

// A run of the format on the image; QZ-Tagged needs 16-bit ROMs.
void run_format(format_run& run, const format_row& format, const coff_image& image,
                const std::vector<std::string>& options) {
  run.dir.write("prog.out", image.build());
  std::vector<std::string> args = {"-q", format.option};
  if (format.format == FMT_TAGGED) args = with(args, {"-romwidth", "16"});
  run.result = run_coffhex(run.dir, with(with(args, options), {"prog.out"}));
}

class CrlfRun : public testing::TestWithParam<format_row> {};

// Against the run without the option: the same files once each CR LF is
// turned into LF; no LF without its CR and no CR without its LF (the
// ASCII-Hex ETX, the last byte, has no line end); srec_cat reads the same
// bytes; the read-back of -verify requires the CR LF and passes.
TEST_P(CrlfRun, EveryLineEndsWithCrLfAndNothingElseChanges) {
  const format_row& f = GetParam();
  format_run plain, crlf;
  run_format(plain, f, two_sections(), {});
  run_format(crlf, f, two_sections(), {"-crlf", "-verify"});
  ASSERT_EQ(plain.result.status, 0) << plain.result.err;
  EXPECT_EQ(crlf.result.status, 0);
  EXPECT_EQ(crlf.result.err, "");
  EXPECT_EQ(crlf.result.out, "");
  const auto plain_files = outputs(plain.dir);
  const auto crlf_files = outputs(crlf.dir);
  ASSERT_EQ(crlf_files.size(), plain_files.size());
  for (const auto& [name, text] : crlf_files) {
    std::string lf = text;
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    EXPECT_EQ(lf, plain_files.at(name)) << name;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << name << " LF at " << i;
      }
      if (text[i] == '\r') {
        ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << name << " CR at " << i;
      }
    }
    if (f.format == FMT_ASCII_HEX) {
      EXPECT_EQ(text.back(), '\x03') << name;
    }
    if (const char* reader = srec_reader_of(f.format)) {
      byte_map from_crlf, from_lf;
      std::string output;
      EXPECT_TRUE(read_back((crlf.dir / name).string(), reader, from_crlf, output)) << output;
      EXPECT_TRUE(read_back((plain.dir / name).string(), reader, from_lf, output)) << output;
      EXPECT_FALSE(from_lf.empty());
      EXPECT_EQ(from_crlf, from_lf) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TextFormats, CrlfRun, testing::ValuesIn(FORMAT_ROWS),
                         [](const testing::TestParamInfo<format_row>& info) {
                           return std::string(info.param.name);
                         });

// The map and the JSON map keep their own line ends.
TEST(CrlfReports, MapsKeepTheirLineEnds) {
  format_run plain, crlf;
  const format_row intel = FORMAT_ROWS[FMT_INTEL];
  run_format(plain, intel, two_sections(), {"-map", "prog.map", "-json", "prog.json"});
  run_format(crlf, intel, two_sections(), {"-map", "prog.map", "-json", "prog.json", "-crlf"});
  EXPECT_EQ(crlf.dir.read("prog.map"), plain.dir.read("prog.map"));
  EXPECT_EQ(crlf.dir.read("prog.map").find('\r'), std::string::npos);
}

// The JSON map tells both settings: the record length in effect, or null
// where the format's own holds; every document is valid by the schema.
TEST(ShapeReports, JsonMapTellsLineEndsAndRecordLength) {
  struct report_case {
    std::vector<std::string> options;
    std::string output_end;
  };
  const report_case cases[] = {
      {{"-i"}, "\"strict\": false, \"crlf\": false, \"reclen\": null},\n"},
      {{"-i", "-crlf", "-reclen", "16"}, "\"strict\": false, \"crlf\": true, \"reclen\": 16},\n"},
      {{"-x", "-reclen", "121"}, "\"strict\": false, \"crlf\": false, \"reclen\": null},\n"},
      {{"--b", "-reclen", "16"}, "\"strict\": false, \"crlf\": false, \"reclen\": null},\n"},
  };
  for (const report_case& c : cases) {
    temp_dir dir;
    dir.write("prog.out", two_sections().build());
    run_result result =
        run_coffhex(dir, with(with({"-q", "-json", "prog.json"}, c.options), {"prog.out"}));
    EXPECT_EQ(result.status, 0);
    const std::string json = dir.read("prog.json");
    const size_t output = json.find("\n  \"output\": ");
    ASSERT_NE(output, std::string::npos);
    EXPECT_EQ(json.substr(json.find("\"strict\"", output),
                          json.find('\n', output + 1) + 1 - json.find("\"strict\"", output)),
              c.output_end);
    EXPECT_EQ(tool_check("json", dir / "prog.json"), "");
  }
}

// The read-back takes the line ends the run writes and no other: a line
// changed between writing and reading back is named.
struct line_end_fault {
  const char* file;
  int line;  // from 1
  bool add_cr;
};

void change_line_end(void* context, const char* path, const char* name) {
  const auto* fault = static_cast<const line_end_fault*>(context);
  if (std::string(name) != fault->file) return;
  std::string text = read_file(path);
  size_t end = std::string::npos;
  for (int line = 1; line <= fault->line; ++line) end = text.find('\n', end + 1);
  ASSERT_NE(end, std::string::npos);
  if (fault->add_cr)
    text.insert(end, "\r");
  else
    text.erase(end - 1, 1);
  ASSERT_TRUE(write_file(path, text));
}

TEST(CrlfVerify, ReadBackRequiresTheRunsLineEnds) {
  struct fault_case {
    std::vector<std::string> options;
    line_end_fault fault;
    std::string error;
  };
  const fault_case cases[] = {
      {{"-x", "-crlf"},
       {"prog.x01", 3, false},
       "verification failed: prog.x01, line 3, address 080h"},
      {{"-i"}, {"prog.i00", 2, true}, "verification failed: prog.i00, line 2, address 080h"},
  };
  for (const fault_case& c : cases) {
    temp_dir dir;
    dir.write("prog.out", two_sections().build());
    line_end_fault fault = c.fault;
    run_result result = run_converter_in_child(
        dir, with(with({"-q", "-verify"}, c.options), {"prog.out"}), {change_line_end, &fault});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, ">> " + c.error + "\n>> no output files written\n");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"prog.out"});
  }
}

// 600 words from 0x100: long runs of records in every format.
coff_image long_section() {
  coff_image image;
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x100, .words = word_pattern(600, 0x3C5A, 0x0123)});
  return image;
}

// The data bytes of a data record, or -1 for any other line.
int data_bytes_of(int format, const std::string& line) {
  const auto byte_at = [&](size_t pos) { return std::stoi(line.substr(pos, 2), nullptr, 16); };
  switch (format) {
    case FMT_INTEL:
      return line.size() > 9 && line.substr(7, 2) == "00" ? byte_at(1) : -1;
    case FMT_MOTOROLA:
    case FMT_MOTOROLA_S1:
    case FMT_MOTOROLA_S2:
    case FMT_MOTOROLA_S3:
      if (line[0] != 'S' || line[1] < '1' || line[1] > '3') return -1;
      return byte_at(2) - (line[1] - '0' + 1) - 1;
    case FMT_TEKTRONIX:
      return line[3] == '6' ? (byte_at(1) - 14) / 2 : -1;
    case FMT_ASCII_HEX:
      return !line.empty() && line[0] != '$' && line[0] != '\x02' && line[0] != '\x03'
                 ? static_cast<int>(line.size() / 3)
                 : -1;
    default:
      return -1;
  }
}

// The data bytes of every data record of a file, in order.
std::vector<int> record_lengths(int format, const std::string& text) {
  std::vector<int> lengths;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const int bytes = data_bytes_of(format, text.substr(at, end - at));
    if (bytes >= 0) lengths.push_back(bytes);
    at = end + 1;
  }
  return lengths;
}

// The formats -reclen shapes, with their largest value.
struct reclen_format {
  format_row format;
  int most;
};

void PrintTo(const reclen_format& c, std::ostream* os) { *os << c.format.name; }

const std::vector<reclen_format> RECLEN_FORMATS = {
    {FORMAT_ROWS[FMT_INTEL], 255},       {FORMAT_ROWS[FMT_MOTOROLA], 251},
    {FORMAT_ROWS[FMT_MOTOROLA_S1], 252}, {FORMAT_ROWS[FMT_MOTOROLA_S2], 251},
    {FORMAT_ROWS[FMT_MOTOROLA_S3], 250}, {FORMAT_ROWS[FMT_TEKTRONIX], 120},
    {FORMAT_ROWS[FMT_ASCII_HEX], 255},
};

class ReclenRun : public testing::TestWithParam<reclen_format> {};

// Each accepted value against the run without the option: records of that
// many data bytes (the last of a run shorter), the same bytes at the same
// addresses for srec_cat, a clean read-back. ROM words are never split:
// with 16-bit ROMs a value of 3 gives one word a record. Out of the
// format's limits, the warning and the run without the option.
TEST_P(ReclenRun, RecordsTakeAtMostThatManyDataBytes) {
  const reclen_format& c = GetParam();
  struct value_case {
    int value;
    bool sixteen_bit;
    int expected_longest;  // 0: ignored with the warning
  };
  const value_case values[] = {
      {16, false, 16},         {16, true, 16}, {3, true, 2},           {1, false, 1},
      {c.most, false, c.most}, {0, false, 0},  {c.most + 1, false, 0}, {300, false, 0},
  };
  for (const value_case& v : values) {
    SCOPED_TRACE("-reclen " + std::to_string(v.value) + (v.sixteen_bit ? " -romwidth 16" : ""));
    // Byte addresses, so that srec_cat reads 16-bit ROM words where they are.
    const std::vector<std::string> width =
        v.sixteen_bit ? std::vector<std::string>{"-romwidth", "16", "-byte"}
                      : std::vector<std::string>{};
    format_run plain, shaped;
    run_format(plain, c.format, long_section(), width);
    run_format(shaped, c.format, long_section(),
               with(width, {"-reclen", std::to_string(v.value), "-verify"}));
    ASSERT_EQ(plain.result.status, 0);
    EXPECT_EQ(shaped.result.status, 0);
    if (v.expected_longest == 0) {
      EXPECT_EQ(shaped.result.err, ">> WARNING: illegal value " + std::to_string(v.value) +
                                       " for -reclen (ignored)\n");
      EXPECT_EQ(outputs(shaped.dir), outputs(plain.dir));
      continue;
    }
    EXPECT_EQ(shaped.result.err, "");
    const auto files = outputs(shaped.dir);
    ASSERT_EQ(files.size(), outputs(plain.dir).size());
    for (const auto& [name, text] : files) {
      const std::vector<int> lengths = record_lengths(c.format.format, text);
      ASSERT_GT(lengths.size(), 1u) << name;
      EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), v.expected_longest) << name;
      // Only the last record of the run may be shorter.
      EXPECT_EQ(std::count(lengths.begin(), lengths.end() - 1, v.expected_longest),
                static_cast<long>(lengths.size() - 1))
          << name;
      byte_map shaped_bytes, plain_bytes;
      std::string output;
      const char* reader = srec_reader_of(c.format.format);
      EXPECT_TRUE(read_back((shaped.dir / name).string(), reader, shaped_bytes, output)) << output;
      EXPECT_TRUE(read_back((plain.dir / name).string(), reader, plain_bytes, output)) << output;
      EXPECT_EQ(shaped_bytes.size(), v.sixteen_bit ? 1200u : 600u) << name;
      EXPECT_EQ(shaped_bytes, plain_bytes) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(RecordFormats, ReclenRun, testing::ValuesIn(RECLEN_FORMATS),
                         [](const testing::TestParamInfo<reclen_format>& info) {
                           return std::string(info.param.format.name);
                         });

// The formats whose lines -reclen does not shape say so and write what
// they write without it.
TEST(ReclenRun, NoEffectWithTheOtherFormats) {
  const std::vector<std::pair<format_row, const char*>> others = {
      {FORMAT_ROWS[FMT_TAGGED], "QZ-Tagged"},
      {FORMAT_ROWS[FMT_GENERIC], "Generic"},
      {FORMAT_ROWS[FMT_DEBUG], "DEBUG"},
      {{"binary", "-bin", 'b', FMT_BINARY}, "Binary"},
  };
  for (const auto& [format, name] : others) {
    format_run plain, shaped;
    run_format(plain, format, long_section(), {});
    run_format(shaped, format, long_section(), {"-reclen", "16"});
    EXPECT_EQ(shaped.result.status, 0);
    EXPECT_EQ(shaped.result.err, std::string(">> WARNING: -reclen has no effect with ") + name +
                                     " format (ignored)\n");
    EXPECT_EQ(outputs(shaped.dir), outputs(plain.dir)) << name;
  }
}

// In a command file like on the command line; a value that is no number
// is the option's usual warning.
TEST(ReclenRun, FromACommandFileAndWithABadValue) {
  format_run from_line, from_file, bad;
  const format_row intel = FORMAT_ROWS[FMT_INTEL];
  run_format(from_line, intel, long_section(), {"-reclen", "8"});
  from_file.dir.write("opts.cmd", "-reclen\n  8\n");
  run_format(from_file, intel, long_section(), {"opts.cmd"});
  run_format(bad, intel, long_section(), {"-reclen", "many"});
  EXPECT_EQ(from_file.result.err, "");
  auto line_files = outputs(from_line.dir), file_files = outputs(from_file.dir);
  file_files.erase("opts.cmd");
  EXPECT_EQ(file_files, line_files);
  const std::vector<int> lengths = record_lengths(FMT_INTEL, line_files.begin()->second);
  EXPECT_EQ(*std::max_element(lengths.begin(), lengths.end()), 8);
  EXPECT_EQ(bad.result.err, ">> WARNING: invalid value for -reclen option (ignored)\n");
}

}  // namespace
