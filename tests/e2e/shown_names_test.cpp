// One rule for the names a run shows: from the COFF file (sections,
// symbols), the command line and command files (FILES, SECTIONS), every
// byte that could move a terminal's cursor, turn its text around or is no
// text at all is shown as \xNN on the terminal and in the text map; the
// JSON map stays valid and the picture still renders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/report_check.h"
#include "support/coff_writer.h"
#include "support/run_program.h"

namespace {

// Every class of the rule once, between printable text that stays:
// controls, DEL, a C1 control as UTF-8 and raw, the bidirectional and
// mark controls, an overlong form, a surrogate, a code point past
// U+10FFFF, a cut sequence; then printable UTF-8.
const std::string HOSTILE =
    "n\x01\x1b[2J\x7f"
    "\xc2\x85\x85"
    "\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9"
    "\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xe2\x82"
    "\xc3\xa9x";

const std::string SHOWN =
    "n\\x01\\x1b[2J\\x7f"
    "\\xc2\\x85\\x85"
    "\\xd8\\x9c\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xe2\\x80\\xaa\\xe2\\x80\\xae\\xe2\\x81\\xa6"
    "\\xe2\\x81\\xa9"
    "\\xc0\\xaf\\xed\\xa0\\x80\\xf4\\x90\\x80\\x80\\xe2\\x82"
    "\xc3\xa9x";

// The code point of the UTF-8 sequence at text[i] (moving i past it), or
// -1 when no well-formed sequence begins there.
long next_code_point(const std::string& text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  int length = lead < 0x80                   ? 1
               : lead >= 0xC2 && lead < 0xE0 ? 2
               : lead >= 0xE0 && lead < 0xF0 ? 3
               : lead >= 0xF0 && lead < 0xF5 ? 4
                                             : 0;
  if (length == 0 || i + static_cast<size_t>(length) > text.size()) return -1;
  long point = length == 1 ? lead : lead & (0x3F >> (length - 1));
  for (int k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return -1;
    point = (point << 6) | (byte(i + k) & 0x3F);
  }
  static const long least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return -1;
  i += static_cast<size_t>(length);
  return point;
}

// The first thing in text that the rule keeps off a terminal, or "" when
// it holds none (line ends and tabs are the program's own).
std::string first_raw_byte(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    const long point = next_code_point(text, i);
    const bool hidden = point < 0 || (point < 0x20 && point != '\n' && point != '\t') ||
                        (point >= 0x7F && point <= 0x9F) || point == 0x61C || point == 0x200E ||
                        point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
                        (point >= 0x2066 && point <= 0x2069);
    if (hidden)
      return "byte " + std::to_string(static_cast<unsigned char>(text[at])) + " at " +
             std::to_string(at) + " in: " + text.substr(0, at);
    if (point < 0) ++i;
  }
  return "";
}

struct source_case {
  const char* what;
  bool section_named;  // the COFF section carries the name
  bool symbol_named;   // a COFF symbol carries it (the boot entry point)
  std::string command_file;
  std::vector<std::string> args;
};

const std::string ROMS = "ROMS { R: origin = 0, length = 0x400, romwidth = 16 ";

const source_case source_cases[] = {
    {"COFF section", true, false, ROMS + "}\n", {"-o", "low"}},
    // The boot table's entry point names the symbol, the name quoted.
    {"COFF symbol",
     false,
     true,
     "-e \"" + HOSTILE + "\"\n" + ROMS + "}\n",
     {"-boot", "-bootorg", "0x300"}},
    {"command line", false, false, ROMS + "}\n", {"-o", HOSTILE}},
    {"FILES", false, false, ROMS + "FILES = { \"" + HOSTILE + "\" } }\n", {}},
    {"SECTIONS", false, false, ROMS + "}\nSECTIONS { \"" + HOSTILE + "\" .text }\n", {"-o", "low"}},
};

class ShownNames : public testing::TestWithParam<source_case> {};

TEST_P(ShownNames, KeepRawBytesOffTheTerminalAndTheMap) {
  const source_case& c = GetParam();
  coff_image image;
  image.sections.push_back({.name = c.section_named ? HOSTILE : ".text",
                            .load_addr = 0x80,
                            .words = {0x1234, 0x5678, 0x9abc}});
  image.symbols.push_back({.name = c.symbol_named ? HOSTILE : "_c_int00", .value = 0x80});
  temp_dir dir;
  dir.write("prog.out", image.build());
  dir.write("c.cmd", c.command_file);
  std::vector<std::string> args{"prog.out", "c.cmd",    "-i",   "-map",   "prog.map",
                                "-json",    "run.json", "-svg", "run.svg"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  run_result result = run_coffhex(dir, args);
  EXPECT_EQ(result.status, 0) << result.err;
  const std::string map = dir.read("prog.map");
  const std::string terminal = result.out + result.err;
  EXPECT_EQ(first_raw_byte(terminal), "");
  EXPECT_EQ(first_raw_byte(map), "");
  EXPECT_NE((terminal + map).find(SHOWN), std::string::npos) << terminal << map;
  EXPECT_EQ(tool_check("json", dir / "run.json"), "");
  EXPECT_EQ(tool_check("svg", dir / "run.svg"), "");
  EXPECT_EQ(tool_check("agree", dir / "prog.map", dir / "run.json"), "");
}

INSTANTIATE_TEST_SUITE_P(Sources, ShownNames, testing::ValuesIn(source_cases),
                         [](const testing::TestParamInfo<source_case>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p != '\0'; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
