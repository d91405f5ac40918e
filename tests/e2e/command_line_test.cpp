// The command line as users type it: --version, two-dash words longer
// than one letter, names that are files without the default extension,
// file-name values that hold blanks, and a name typed at the prompt. Each
// case is a whole run of the program with its exact output, messages,
// exit status and the files it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/run_program.h"

namespace {

const std::string banner =
    "Orvex COFF/Hex Converter          Version 3.70\n"
    "Copyright (c) the Orvex tool chain developers\n";
const std::string version = "coffhex 3.70\n";
const std::string prompt = "   Input file [.out]: ";
const std::string translating = "Translating prog.out to Extended Tektronix format...\n";
const std::string progress = "   \"prog.out\"   ==> .text\n";

// Files of the default format's two default ranges: the one section lies
// on page 0, so page 1 stays without files.
const std::vector<std::string> tektronix_files = {"prog.x00", "prog.x01"};

// One section on page 0, so that a conversion writes the two files of the
// first default range; a symbol, so that the verbose symbol line appears.
std::vector<uint8_t> small_program() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234, 0x5678}});
  image.symbols.push_back({.name = "start", .value = 0x80});
  return image.build();
}

// Every case starts in a folder holding these.
const std::vector<std::string> fixture_files = {"cmds",        "firmware", "long.cmd",
                                                "prog",        "prog.out", "quoted.cmd",
                                                "reports.cmd", "sub",      "version.cmd"};

void write_fixture(const temp_dir& dir) {
  dir.write("prog.out", small_program());
  // A command file without a dot: "cmds.out" does not exist.
  dir.write("cmds", "-i prog\n");
  // A COFF file without an extension.
  dir.write("firmware", small_program());
  // A file named like the COFF file without its extension: the name prog
  // still means prog.out.
  dir.write("prog", "-i prog.out\n");
  // --version inside a command file keeps its second-letter meaning.
  dir.write("version.cmd", "--version\nprog\n");
  dir.write("long.cmd", "-q\n--debug prog\n");
  dir.write("quoted.cmd", "-q -map \"my map.txt\" -o \" lo part.hex \" -o \"ROMS\" prog\n");
  dir.write("reports.cmd", "-q -json \"my report.json\" -svg \" my picture.svg \" prog\n");
  // A folder named like a file without extension is never opened.
  std::filesystem::create_directory(dir / "sub");
}

struct command_line_case {
  const char* what;
  std::vector<std::string> args;
  std::string input;  // standard input
  std::string out;
  std::string err;
  int status;
  std::vector<std::string> new_files;  // sorted
};

const command_line_case cases[] = {
    // --version as the only argument: one line, nothing else.
    {"version alone", {"--version"}, "", version, "", 0, {}},
    {"version in capitals", {"--VERSION"}, "", version, "", 0, {}},
    // Elsewhere: after the banner, and the run ends there.
    {"version after an option", {"-i", "--version", "prog"}, "", banner + version, "", 0, {}},
    {"version first, but not alone", {"--version", "prog"}, "", banner + version, "", 0, {}},
    {"version after the COFF file", {"prog", "--version"}, "", banner + version, "", 0, {}},
    {"version with -q first", {"-q", "--version"}, "", version, "", 0, {}},
    {"version after a warning",
     {"-nosuch", "--version"},
     "",
     banner + version,
     ">> WARNING: invalid option: -nosuch\n",
     0,
     {}},
    {"version after an error",
     {"-romwidth", " 16", "--version"},
     "",
     banner + version,
     ">> illegal input character: 0x20\n"
     ">> WARNING: invalid value for -romwidth option (ignored)\n",
     1,
     {}},
    // A map file named before --version is not written, as with --help.
    {"version after -map", {"-map", "a.map", "--version"}, "", banner + version, "", 0, {}},
    {"single-dash version",
     {"-q", "-version", "prog"},
     "",
     "",
     ">> WARNING: invalid option: -version\n",
     0,
     tektronix_files},
    {"version in a command file",
     {"-q", "version.cmd"},
     "",
     "   1 symbols.  String table size=0\n"
     "   1 sections, unswapped format, little-E data\n"
     "   No relocation\n"
     ".\n",
     "\"version.cmd\", line 1: WARNING: --version taken as --v\n",
     0,
     tektronix_files},

    // Longer two-dash words keep their second-letter meaning, with a warning.
    {"--boot",
     {"-q", "--boot", "prog"},
     "",
     "",
     ">> WARNING: --boot taken as --b\n",
     0,
     {"prog.s00", "prog.s01"}},
    {"--Byte keeps its case in the message",
     {"-q", "--Byte", "prog"},
     "",
     "",
     ">> WARNING: --Byte taken as --B\n",
     0,
     {"prog.s00", "prog.s01"}},
    {"--debug in a command file",
     {"long.cmd"},
     "",
     banner,
     "\"long.cmd\", line 2: WARNING: --debug taken as --d\n",
     0,
     {"prog.d00", "prog.d01"}},
    {"one-letter word: no warning", {"-q", "--d", "prog"}, "", "", "", 0, {"prog.d00", "prog.d01"}},
    {"unknown two-dash word",
     {"-q", "--xyz", "prog"},
     "",
     "",
     ">> WARNING: invalid option: --xyz\n",
     0,
     tektronix_files},

    // A name whose .out form does not exist is opened as given.
    {"command file without a dot", {"-q", "cmds"}, "", "", "", 0, {"prog.i00", "prog.i01"}},
    {"command file with a path", {"-q", "./cmds"}, "", "", "", 0, {"prog.i00", "prog.i01"}},
    // Its output files are named after the name as opened.
    {"COFF file without a dot",
     {"firmware"},
     "",
     banner + "Translating firmware to Extended Tektronix format...\n"
              "   \"firmware\"   ==> .text\n",
     "",
     0,
     {"firmware.x00", "firmware.x01"}},
    {"the .out form comes first", {"-q", "prog"}, "", "", "", 0, tektronix_files},
    {"neither form",
     {"-q", "nothere"},
     "",
     "",
     ">> cannot open input file nothere.out (No such file or directory)\n",
     1,
     {}},
    {"a folder is not opened",
     {"-q", "sub"},
     "",
     "",
     ">> cannot open input file sub.out (No such file or directory)\n",
     1,
     {}},

    // File-name values on the command line are whole arguments, trimmed.
    {"map name with a blank",
     {"-q", "-map", "my map.txt", "prog"},
     "",
     "",
     "",
     0,
     {"my map.txt", "prog.x00", "prog.x01"}},
    {"blanks around a map name",
     {"-q", "-map", "  prog.map \t", "prog"},
     "",
     "",
     "",
     0,
     {"prog.map", "prog.x00", "prog.x01"}},
    {"blank map name is no name",
     {"-q", "-map", "  ", "prog"},
     "",
     "",
     ">> WARNING: no name on -map (ignored)\n",
     0,
     tektronix_files},
    {"JSON and SVG names with blanks",
     {"-q", "-json", "my report.json", "-svg", " my picture.svg\t", "prog"},
     "",
     "",
     "",
     0,
     {"my picture.svg", "my report.json", "prog.x00", "prog.x01"}},
    {"JSON and SVG names that look like options",
     {"-q", "-json", "-i", "-svg", "-map", "prog"},
     "",
     "",
     "",
     0,
     {"-i", "-map", "prog.x00", "prog.x01"}},
    {"empty JSON and blank SVG names are no names",
     {"-q", "-json", "", "-svg", " ", "prog"},
     "",
     "",
     ">> WARNING: no name on -json (ignored)\n>> WARNING: no name on -svg (ignored)\n",
     0,
     tektronix_files},
    {"JSON name missing at the end",
     {"-q", "prog", "-json"},
     "",
     "",
     ">> WARNING: no name on -json (ignored)\n",
     0,
     tektronix_files},
    {"empty output name is no name",
     {"-q", "-o", "", "-o", "hi part.hex", "prog"},
     "",
     "",
     ">> WARNING: no name on -o (ignored)\n",
     0,
     {"hi part.hex", "prog.x01"}},
    // In a command file, quoted names are taken whole (and trimmed); a
    // quoted ROMS is a file name there, not the directive.
    {"quoted names in a command file",
     {"quoted.cmd"},
     "",
     banner,
     "",
     0,
     {"ROMS", "lo part.hex", "my map.txt"}},
    {"quoted JSON and SVG names in a command file",
     {"reports.cmd"},
     "",
     banner,
     "",
     0,
     {"my picture.svg", "my report.json", "prog.x00", "prog.x01"}},

    // A name typed at the prompt loses a trailing CR.
    {"prompt line ending in CR LF", {"-q"}, "prog\r\n", prompt, "", 0, tektronix_files},
    {"prompt with a name without a dot",
     {"-q"},
     "cmds\r\n",
     prompt,
     "",
     0,
     {"prog.i00", "prog.i01"}},
    {"prompt: only the last CR goes",
     {"-q"},
     "prog\r\r\n",
     prompt,
     ">> cannot open input file prog\\x0d.out (No such file or directory)\n",
     1,
     {}},
    {"full run for reference",
     {"prog"},
     "",
     banner + translating + progress,
     "",
     0,
     tektronix_files},
};

std::vector<std::string> files_added(const temp_dir& dir) {
  std::vector<std::string> added;
  for (const std::string& name : dir.files())
    if (std::find(fixture_files.begin(), fixture_files.end(), name) == fixture_files.end())
      added.push_back(name);
  return added;
}

TEST(CommandLine, CasesWithTheirExactOutputAndStatus) {
  for (const command_line_case& test : cases) {
    SCOPED_TRACE(test.what);
    temp_dir dir;
    write_fixture(dir);
    run_result result = run_coffhex(dir, test.args, test.input);
    EXPECT_EQ(result.out, test.out);
    EXPECT_EQ(result.err, test.err);
    EXPECT_EQ(result.status, test.status);
    EXPECT_EQ(files_added(dir), test.new_files);
  }
}

}  // namespace
