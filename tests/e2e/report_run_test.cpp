// The JSON map and the memory picture of real runs of the program: the
// shipped examples and a boot table over two ranges and two pages, each
// checked by the independent tools (JSON Schema, XML parser, rsvg-convert)
// and compared line by line with the text map of the same run; the run's
// messages in the document; the same input giving the same bytes; and a
// report that cannot be written ending the run like any output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/doc_text.h"
#include "map/report_check.h"
#include "support/coff_writer.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

const fs::path examples_dir = fs::path(COFFHEX_SOURCE_DIR) / "examples";

// Everything the independent tools say about the three maps of a run in
// dir (check.map, run.json, run.svg); empty when all holds.
std::string report_problems(const temp_dir& dir) {
  std::string said;
  for (const char* name : {"check.map", "run.json", "run.svg"})
    if (!dir.exists(name)) said += std::string(name) + " was not written\n";
  if (!said.empty()) return said;
  said += tool_check("json", dir / "run.json");
  said += tool_check("svg", dir / "run.svg");
  said += tool_check("agree", dir / "check.map", dir / "run.json");
  return said;
}

const std::vector<std::string> report_options = {"-map",     "check.map", "-json",
                                                 "run.json", "-svg",      "run.svg"};

}  // namespace

// Every shipped example, run as its command file says, with all three maps:
// the later -map on the command line replaces the one of the command file.
TEST(report_run, ShippedExamplesGiveValidAndAgreeingReports) {
  for (const std::string& name : example_names(examples_dir)) {
    SCOPED_TRACE(name);
    std::vector<std::string> args = documented_arguments(examples_dir / (name + ".cmd"));
    ASSERT_FALSE(args.empty());
    args.insert(args.end(), report_options.begin(), report_options.end());
    temp_dir dir;
    for (const std::string& file : shipped_example_files(examples_dir))
      dir.write(file, read_file(examples_dir / file));
    run_result result = run_coffhex(dir, args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, read_file(examples_dir / "expected" / name / "stderr"));
    EXPECT_EQ(report_problems(dir), "");
    // The same input gives the same bytes.
    const std::string json = dir.read("run.json");
    const std::string svg = dir.read("run.svg");
    run_coffhex(dir, args);
    EXPECT_EQ(dir.read("run.json"), json);
    EXPECT_EQ(dir.read("run.svg"), svg);
  }
}

namespace {

// Layout-48 table (the F_BOOT48 flag) at 0x400 on page 0: its header and
// .text's block fill EPROM0, .text's block runs on into EPROM1, where
// .data's block and the terminator follow; -image fills the rest of both.
// .vars is an ordinary section of page 1, in DATA, an 8-bit memory whose
// addresses count bytes.
coff_image two_range_boot_program() {
  coff_image image;
  image.extra_flags = 0x0010;
  image.entry = 0x1000;
  image.sections.push_back({.name = ".text", .load_addr = 0x1000, .words = {1, 2, 3, 4, 5, 6}});
  image.sections.push_back({.name = ".data", .load_addr = 0x2000, .words = {7, 8}});
  image.sections.push_back({.name = ".vars", .load_addr = 0x10, .page = 1, .words = {9, 10}});
  image.symbols.push_back({.name = "_c_int00", .value = 0x1002});
  return image;
}

const char* const two_range_boot_commands =
    "-bootorg 0x400 -e _c_int00 -image -fill 0xFFFF -romwidth 16\n"
    "ROMS\n"
    "{\n"
    "  PAGE 0:\n"
    "    EPROM0: origin = 0x400, length = 0x0c, files = { lo.hex }\n"
    "    EPROM1: origin = 0x40c, length = 0x14, files = { hi.hex }\n"
    "  PAGE 1:\n"
    "    DATA: origin = 0, length = 0x40, memwidth = 8, romwidth = 8, files = { data.hex }\n"
    "}\n"
    "SECTIONS\n"
    "{\n"
    "  .text: boot\n"
    "  .data: boot\n"
    "  .vars: paddr = 0x20\n"
    "}\n";

// Addresses in the units of the text map: target words on page 0, bytes in
// DATA; .text's block begun in EPROM0 is "continued" in EPROM1.
const char* const two_range_boot_json = R"({
  "schema_version": 2,
  "program": {"name": "coffhex", "version": "3.70"},
  "input": {"file": "prog.out", "coff_version": 2, "target": 152, "entry_point": 4096},
  "output": {"format": "Extended Tektronix", "data_width_bits": 16, "memory_width_bits": 16, "rom_width_bits": 16, "byte_order": "MS", "image": true, "zero": false, "byte": false, "strict": false, "crlf": false, "reclen": null},
  "boot_table": {
    "layout": 48,
    "mode": "none",
    "origin": 1024,
    "page": 0,
    "entry": 4098,
    "entry_name": "_c_int00",
    "registers": {"spc": 24, "spce": 3, "arr": 2048, "bkr": 16, "tcsr": 0, "trta": 1, "swwsr": 32767, "bscr": 63488},
    "blocks": [
      {"name": ".text", "coff_address": 4096, "coff_size": 6, "data_width_bits": 16},
      {"name": ".data", "coff_address": 8192, "coff_size": 2, "data_width_bits": 16}
    ]
  },
  "ranges": [
    {
      "name": "EPROM0",
      "page": 0,
      "origin": 1024,
      "end": 1035,
      "length": 12,
      "memory_width_bits": 16,
      "rom_width_bits": 16,
      "fill": 65535,
      "files": [
        {"name": "lo.hex", "first_bit": 0, "last_bit": 15, "data_bytes": 24, "file_first": 1024, "file_last": 1035, "sum32": 866, "crc32": 1891479151}
      ],
      "contents": [
        {"kind": "boot_table", "first": 1024, "last": 1035, "file_first": 1024, "file_last": 1035, "blocks": [{"name": ".text", "coff_address": 4096, "coff_size": 6, "data_width_bits": 16, "continued": false}], "incomplete": false}
      ],
      "words": {"data": 12, "fill": 0, "free": 0}
    },
    {
      "name": "EPROM1",
      "page": 0,
      "origin": 1036,
      "end": 1055,
      "length": 20,
      "memory_width_bits": 16,
      "rom_width_bits": 16,
      "fill": 65535,
      "files": [
        {"name": "hi.hex", "first_bit": 0, "last_bit": 15, "data_bytes": 40, "file_first": 1036, "file_last": 1055, "sum32": 6180, "crc32": 3287652331}
      ],
      "contents": [
        {"kind": "boot_table", "first": 1036, "last": 1043, "file_first": 1036, "file_last": 1043, "blocks": [{"name": ".text", "coff_address": 4096, "coff_size": 6, "data_width_bits": 16, "continued": true}, {"name": ".data", "coff_address": 8192, "coff_size": 2, "data_width_bits": 16, "continued": false}], "incomplete": false},
        {"kind": "fill", "first": 1044, "last": 1055, "file_first": 1044, "file_last": 1055}
      ],
      "words": {"data": 8, "fill": 12, "free": 0}
    },
    {
      "name": "DATA",
      "page": 1,
      "origin": 0,
      "end": 63,
      "length": 64,
      "memory_width_bits": 8,
      "rom_width_bits": 8,
      "fill": 65535,
      "files": [
        {"name": "data.hex", "first_bit": 0, "last_bit": 7, "data_bytes": 64, "file_first": 0, "file_last": 63, "sum32": 15319, "crc32": 4171232347}
      ],
      "contents": [
        {"kind": "fill", "first": 0, "last": 31, "file_first": 0, "file_last": 31},
        {"kind": "section", "name": ".vars", "first": 32, "last": 35, "file_first": 32, "file_last": 35, "coff_address": 16, "coff_size": 2, "data_width_bits": 16, "continued": false, "incomplete": false},
        {"kind": "fill", "first": 36, "last": 63, "file_first": 36, "file_last": 63}
      ],
      "words": {"data": 4, "fill": 60, "free": 0}
    }
  ],
  "messages": [],
  "verify": {"ran": false, "passed": null}
}
)";

}  // namespace

TEST(report_run, BootTableOverTwoRangesAndTwoPages) {
  temp_dir dir;
  dir.write("prog.out", two_range_boot_program().build());
  dir.write("boot.cmd", two_range_boot_commands);
  std::vector<std::string> args{"-q", "prog.out", "boot.cmd"};
  args.insert(args.end(), report_options.begin(), report_options.end());
  run_result result = run_coffhex(dir, args);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(report_problems(dir), "");
  EXPECT_EQ(dir.read("run.json"), two_range_boot_json);
  // The picture: a column per page, a box per range, and the table's two
  // parts with their blocks.
  const std::string svg = dir.read("run.svg");
  for (const char* text :
       {">Page 0</text>", ">Page 1</text>", ">EPROM0  00000400..0000040b</text>",
        ">EPROM1  0000040c..0000041f</text>", ">DATA  00000000..0000003f</text>",
        ">bytes: data 4, fill 60, free 0</text>",
        "<title>BOOT TABLE: .text  00000400..0000040b</title>",
        "<title>BOOT TABLE: .text (continued), .data  0000040c..00000413</title>",
        "<title>FILL = 0000ffff  00000414..0000041f</title>",
        "<title>.vars  00000020..00000023</title>"})
    EXPECT_NE(svg.find(text), std::string::npos) << text;
}

namespace {

// .text on page 0 and a symbol table without the entry symbol asked for.
coff_image small_program() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {1, 2}});
  image.symbols.push_back({.name = "start", .value = 0x80});
  return image;
}

std::string messages_of(const std::string& json) {
  size_t from = json.find("  \"messages\": ");
  size_t to = json.find("  \"verify\": ");
  if (from == std::string::npos || to == std::string::npos) return json;
  return json.substr(from, to - from);
}

}  // namespace

// Warnings of the command line and of a command file (with its name and
// line) and an error of the conversion, which still runs to its end: the
// document lists each with its text as given, in order.
TEST(report_run, ListsTheWarningsAndErrorsOfTheRun) {
  temp_dir dir;
  dir.write("prog.out", small_program().build());
  dir.write("opts.cmd", "-i\n-fill 0x12345\n");
  run_result result =
      run_coffhex(dir, {"-q", "-w", "prog.out", "opts.cmd", "-e", "missing", "-json", "run.json"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            ">> WARNING: invalid option: -w\n"
            "\"opts.cmd\", line 2: WARNING: fill value truncated to 2 bytes: 2345\n"
            ">> Requested boot table entry point symbol 'missing' not found\n\n");
  EXPECT_EQ(messages_of(dir.read("run.json")),
            "  \"messages\": [\n"
            "    {\"severity\": \"warning\", \"text\": \"invalid option: -w\", \"file\": null, "
            "\"line\": null},\n"
            "    {\"severity\": \"warning\", \"text\": \"fill value truncated to 2 bytes: 2345\", "
            "\"file\": \"opts.cmd\", \"line\": 2},\n"
            "    {\"severity\": \"error\", \"text\": \"Requested boot table entry point symbol "
            "'missing' not found\\n\", \"file\": null, \"line\": null}\n"
            "  ],\n");
  EXPECT_EQ(tool_check("json", dir / "run.json"), "");
}

// A report that cannot be made or written ends the run like an output file
// that cannot: nothing of the run replaces an old file.
TEST(report_run, AFailedReportEndsTheRunEarly) {
  struct failure_case {
    std::vector<std::string> args;
    std::string err;
  };
  const failure_case cases[] = {
      {{"-json", "/dev/full"},
       ">> error writing JSON map file /dev/full (No space left on device)\n>> no output files "
       "written\n"},
      {{"-svg", "/dev/full"},
       ">> error writing memory picture file /dev/full (No space left on device)\n>> no output "
       "files written\n"},
      {{"-json", "no/such/folder/run.json"},
       ">> cannot open JSON map file no/such/folder/run.json (No such file or directory)\n"
       ">> no output files written\n"},
      {{"-json", "run.json", "-svg", "no/such/folder/run.svg"},
       ">> cannot open memory picture file no/such/folder/run.svg (No such file or directory)\n"
       ">> no output files written\n"},
  };
  for (const failure_case& c : cases) {
    SCOPED_TRACE(c.err);
    temp_dir dir;
    dir.write("prog.out", small_program().build());
    dir.write("prog.x00", "old low bytes\n");
    dir.write("run.json", "old JSON map\n");
    std::vector<std::string> args{"-q", "prog.out", "-map", "prog.map"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    run_result result = run_coffhex(dir, args);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"prog.out", "prog.x00", "run.json"}));
    EXPECT_EQ(dir.read("prog.x00"), "old low bytes\n");
    EXPECT_EQ(dir.read("run.json"), "old JSON map\n");
  }
}

// An old report of the same name is replaced, and no temporary is left.
TEST(report_run, ReplacesOldReportsAtTheEnd) {
  temp_dir dir;
  dir.write("prog.out", small_program().build());
  dir.write("run.json", "old JSON map\n");
  run_result result = run_coffhex(dir, {"-q", "prog.out", "-json", "run.json", "-svg", "run.svg"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(dir.files(),
            (std::vector<std::string>{"prog.out", "prog.x00", "prog.x01", "run.json", "run.svg"}));
  EXPECT_EQ(tool_check("json", dir / "run.json"), "");
  EXPECT_EQ(tool_check("svg", dir / "run.svg"), "");
}

// Under -verify the reports are written once the read-back has passed, and
// say so; without it they say that nothing was read back.
TEST(report_run, SaysWhetherTheFilesWereReadBack) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"-verify"}, "  \"verify\": {\"ran\": true, \"passed\": true}\n"},
      {{}, "  \"verify\": {\"ran\": false, \"passed\": null}\n"},
  };
  for (const auto& [options, verify] : cases) {
    SCOPED_TRACE(verify);
    temp_dir dir;
    dir.write("prog.out", small_program().build());
    std::vector<std::string> args{"-q", "prog.out", "-json", "run.json"};
    args.insert(args.end(), options.begin(), options.end());
    run_result result = run_coffhex(dir, args);
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string json = dir.read("run.json");
    EXPECT_NE(json.find(verify), std::string::npos) << json;
    EXPECT_EQ(tool_check("json", dir / "run.json"), "");
  }
}
