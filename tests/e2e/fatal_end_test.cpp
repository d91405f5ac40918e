// Whole runs that end with a fatal message: the message is the last thing
// the run says. With both streams in one, in the order a terminal shows
// them, it is followed by nothing but the note that no output file was
// written (a map file named first is pending in every run), and no file
// of the run is left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/run_program.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// One section of code at 0x80, a ramp of two-byte words, and its symbol.
coff_image program() {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0x1234, 0x5678, 0x9ABC}});
  image.symbols.push_back({.name = "start", .value = 0x80});
  return image;
}

std::vector<uint8_t> program_bytes() { return program().build(); }

std::vector<uint8_t> nothing_initialized() {
  coff_image image;
  image.sections.push_back({.name = ".bss", .load_addr = 0x100, .no_raw_data = true});
  return image.build();
}

std::vector<uint8_t> cut_in_section_table() {
  coff_layout layout;
  coff_image image = program();
  image.build(&layout);
  image.truncate_to = layout.section_headers_offset + 20;
  return image.build();
}

std::vector<uint8_t> wrong_target() {
  coff_image image = program();
  image.target_id = 0x0099;
  return image.build();
}

std::vector<uint8_t> symbols_past_the_end() {
  coff_image image = program();
  image.symtab_ptr_override = 0x7FFFFFF0u;
  return image.build();
}

// Shared raw data must not let a small file claim gigabytes.
std::vector<uint8_t> claims_gigabytes() {
  coff_image image;
  image.symbols.clear();
  for (int i = 0; i < 11000; ++i)
    image.sections.push_back({.name = ".s",
                              .load_addr = static_cast<uint32_t>(i) * 0x40000,
                              .no_raw_data = true,
                              .size_override = 250000,
                              .data_ptr_override = 50});
  return image.build();
}

struct input_file {
  std::string name;
  std::vector<uint8_t> bytes;
};

struct fatal_case {
  const char* label;
  std::vector<input_file> inputs;
  std::vector<std::string> args;  // after -q -map run.map
  std::string fatal;              // the fatal line, without its end
};

void PrintTo(const fatal_case& c, std::ostream* os) { *os << c.label; }

std::vector<fatal_case> fatal_cases() {
  const input_file prog{"prog.out", program_bytes()};
  const std::string long_name(300, 'n');
  return {
      {"NoInputFiles",
       {{"a.cmd", bytes_of("/* names no COFF file */\n")}},
       {"a.cmd"},
       ">> no input files (aborting)"},
      {"InputFileCannotBeOpened",
       {},
       {"nosuch.out"},
       ">> cannot open input file nosuch.out (No such file or directory)"},
      {"InputFileCannotBeRead",
       {{"empty.out", {}}},
       {"empty.out"},
       ">> cannot read input file empty.out"},
      {"InputFileNameTooLong",
       {},
       {long_name},
       ">> input file name too long: " + std::string(40, 'n') + "... (aborting)"},
      {"ErrorsInTheConfiguration",
       {prog, {"img.cmd", bytes_of("ROMS { R: length = 0x100 }\n")}},
       {"-image", "prog.out", "img.cmd"},
       ">> fatal errors prevent conversion (aborting)"},
      // A ROM width the lanes cannot carry is refused at the option now
      // (a warning, and 8); a range of length 0 is the configuration's
      // refusal that used to write without bound.
      {"ZeroLengthRange",
       {prog, {"z.cmd", bytes_of("ROMS { E: origin = 0, length = 0 }\n")}},
       {"-image", "prog.out", "z.cmd"},
       ">> fatal errors prevent conversion (aborting)"},
      {"MoreFilesThanLanes",
       {prog,
        {"m.cmd", bytes_of("ROMS { R0: origin = 0, length = 0x1000, romwidth = 8, "
                           "memwidth = 128 }\n")}},
       {"prog.out", "m.cmd"},
       ">> range R0 needs 16 output files, at most 8 are supported (aborting)"},
      {"RomWiderThan64Bits",
       {prog, {"w.cmd", bytes_of("ROMS { R0: origin = 0, length = 0x1000, romwidth = 128 }\n")}},
       {"prog.out", "w.cmd"},
       ">> romwidth(128) of R0 is wider than 64 bits (aborting)"},
      {"FileUsedTwice",
       {prog},
       {"prog.out", "-o", "run.map"},
       ">> run.map is used twice: as the map file and as output file 1 of range *DEFAULT* "
       "(aborting)"},
      {"TaggedWithNarrowRoms",
       {prog},
       {"-t", "-romwidth", "8", "prog.out"},
       ">> QZ-Tagged format must have a ROM width of 16 bits"},
      {"BootstrapSectionMissing",
       {prog},
       {"-bootstrap=nosuch", "-boot", "prog.out"},
       ">> bootstrap section nosuch not found"},
      {"NothingInitialized",
       {{"prog.out", nothing_initialized()}},
       {"prog.out"},
       ">> no initialized sections in prog.out (aborting)"},
      {"RawDataBeyondFourGibibytes",
       {{"prog.out", claims_gigabytes()}},
       {"prog.out"},
       ">> sections claim more than 4 GiB of raw data (aborting)"},
      {"CoffFileCut",
       {{"prog.out", cut_in_section_table()}},
       {"prog.out"},
       ">> error reading COFF file"},
      {"WrongTarget",
       {{"prog.out", wrong_target()}},
       {"prog.out"},
       ">> COFF file has wrong magic number"},
      {"SymbolTablePastTheEnd",
       {{"prog.out", symbols_past_the_end()}},
       {"prog.out"},
       ">> symbol read error"},
      {"OutputFileCannotBeOpened",
       {prog},
       {"-o", "nosuch/x.hex", "prog.out"},
       ">> cannot open output file nosuch/x.hex (No such file or directory)"},
      {"OutputDeviceFull",
       {prog},
       {"-o", "/dev/full", "prog.out"},
       ">> error writing output file /dev/full (No space left on device)"},
      {"JsonMapDeviceFull",
       {prog},
       {"-json", "/dev/full", "prog.out"},
       ">> error writing JSON map file /dev/full (No space left on device)"},
      {"JsonMapCannotBeOpened",
       {prog},
       {"-json", "no/such/run.json", "prog.out"},
       ">> cannot open JSON map file no/such/run.json (No such file or directory)"},
      {"StrictAfterAWarning",
       {prog, {"s.cmd", bytes_of("SECTIONS { .text }\n")}},
       {"-strict", "-boot", "prog.out", "s.cmd"},
       ">> -strict: warnings treated as errors (aborting)"},
  };
}

class fatal_end_test : public ::testing::TestWithParam<fatal_case> {};

TEST_P(fatal_end_test, FatalLineIsLastBeforeTheNote) {
  const fatal_case& c = GetParam();
  temp_dir dir;
  std::vector<std::string> names;
  for (const input_file& input : c.inputs) {
    dir.write(input.name, input.bytes);
    names.push_back(input.name);
  }
  std::vector<std::string> args = {"-q", "-map", "run.map"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const run_result merged = run_coffhex_merged(dir, args);
  const std::string tail = c.fatal + "\n>> no output files written\n";
  ASSERT_GE(merged.out.size(), tail.size()) << merged.out;
  EXPECT_EQ(merged.out.substr(merged.out.size() - tail.size()), tail) << merged.out;
  EXPECT_EQ(merged.status, 1);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.files(), names);
}

INSTANTIATE_TEST_SUITE_P(Runs, fatal_end_test, ::testing::ValuesIn(fatal_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The map file's own write failure comes after the data pass, while the
// output files are still pending.
TEST(FatalEnd, MapDeviceFullIsLastBeforeTheNote) {
  temp_dir dir;
  dir.write("prog.out", program_bytes());
  const run_result merged = run_coffhex_merged(dir, {"-q", "-map", "/dev/full", "prog.out"});
  EXPECT_EQ(merged.out,
            ">> error writing map file /dev/full (No space left on device)\n"
            ">> no output files written\n");
  EXPECT_EQ(merged.status, 1);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"prog.out"});
}

}  // namespace
