// The Binary format in whole runs: every file is the device's bytes from its
// range's origin on, as srec_cat's binary image of the Intel file of the
// same layout shows them; holes before data hold the fill pattern, a file
// ends with its last data (on a whole ROM word) or, under -image, with its
// range; -zero, -byte and -crlf change nothing in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/report_check.h"
#include "support/coff_writer.h"
#include "support/format_fixture.h"
#include "support/run_in_child.h"
#include "support/run_program.h"
#include "support/srec_reader.h"

namespace {

// 0x40..0x403F with 8-bit ROMs on 16-bit memory, and with one 32-bit ROM.
const std::string RANGE_ROM8 =
    "ROMS\n{\n  PAGE 0:\n"
    "    EPROM: origin = 0x40, length = 0x4000, romwidth = 8, memwidth = 16\n}\n";
const std::string RANGE_ROM32 =
    "ROMS\n{\n  PAGE 0:\n"
    "    FLASH: origin = 0x40, length = 0x4000, romwidth = 32, memwidth = 16\n}\n";

struct binary_layout {
  const char* name;
  std::vector<std::string> options;
  std::string command_file;
  coff_image image;
  // The files of the run (after "prog.b" or "prog.i") and the size of each
  // without -image: from the range's origin to the last data byte, on a
  // whole ROM word.
  std::vector<std::string> files;
  std::vector<size_t> sizes;
};

void PrintTo(const binary_layout& c, std::ostream* os) { *os << c.name; }

// two_sections(): .text 0x80..0xA8, .data 0x3FF0..0x403A.
std::vector<binary_layout> layouts() {
  return {
      {"rom8_mem16", {}, RANGE_ROM8, two_sections(), {"0", "1"}, {0x3FFB, 0x3FFB}},
      {"rom16", {}, IMAGE_RANGE_16, two_sections(), {"0"}, {2 * 0x3FFB}},
      // 0x3FFB memory words end in the middle of a ROM word: the file ends
      // on its end.
      {"rom32_mem16", {}, RANGE_ROM32, two_sections(), {"0"}, {2 * 0x3FFC}},
      // LOW from 0 holds .text, HIGH from 0x3000 holds .data.
      {"two_ranges_one_page",
       {},
       TWO_RANGES,
       two_sections(),
       {"00", "01", "10"},
       {0xA9, 0xA9, 2 * 0x103B}},
      // The six table words at the range's origin.
      {"boot_table", {"-boot"}, IMAGE_RANGE_16, boot_image(), {"0"}, {12}},
  };
}

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

std::vector<std::string> output_names(const temp_dir& dir) {
  std::vector<std::string> names = dir.files();
  std::erase(names, "prog.out");
  std::erase(names, "ranges.cmd");
  return names;
}

class BinaryAgainstSrecCat : public testing::TestWithParam<binary_layout> {};

// The reference of each file is srec_cat's binary image of the Intel file
// of the same layout made with -byte -zero -image: byte addresses from 0
// at the range's origin, every word of the range written.
TEST_P(BinaryAgainstSrecCat, EachFileIsTheDeviceImageFromTheOrigin) {
  const binary_layout& c = GetParam();
  temp_dir ref;
  ref.write("prog.out", c.image.build());
  ref.write("ranges.cmd", c.command_file);
  const std::vector<std::string> layout_args =
      with(with({"-fill", "0x1234"}, c.options), {"prog.out", "ranges.cmd"});
  run_result intel = run_coffhex(ref, with({"-q", "-i", "-byte", "-zero", "-image"}, layout_args));
  ASSERT_EQ(intel.status, 0) << intel.err;

  for (bool image : {false, true}) {
    SCOPED_TRACE(image ? "-image" : "without -image");
    temp_dir dir;
    dir.write("prog.out", c.image.build());
    dir.write("ranges.cmd", c.command_file);
    std::vector<std::string> args = {"-q", "-bin", "-verify"};
    if (image) args.push_back("-image");
    run_result result = run_coffhex(dir, with(args, layout_args));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    std::vector<std::string> names;
    for (const std::string& file : c.files) names.push_back("prog.b" + file);
    EXPECT_EQ(output_names(dir), names);

    for (size_t i = 0; i < c.files.size(); ++i) {
      const std::string reference = "ref.b" + c.files[i];
      std::string output;
      ASSERT_TRUE(srec_to_binary((ref / ("prog.i" + c.files[i])).string(), "-intel",
                                 (ref / reference).string(), output))
          << output;
      const std::string expected = ref.read(reference);
      const std::string actual = dir.read(names[i]);
      if (image) {
        EXPECT_EQ(actual, expected) << names[i];
      } else {
        ASSERT_EQ(actual.size(), c.sizes[i]) << names[i];
        EXPECT_EQ(actual, expected.substr(0, c.sizes[i])) << names[i];
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BinaryAgainstSrecCat, testing::ValuesIn(layouts()),
                         [](const testing::TestParamInfo<binary_layout>& info) {
                           return std::string(info.param.name);
                         });

std::vector<std::string> file_texts(const temp_dir& dir) {
  std::vector<std::string> texts;
  for (const std::string& name : output_names(dir)) texts.push_back(name + "\n" + dir.read(name));
  return texts;
}

// A binary file is origin-relative and byte-addressed by construction:
// -zero, -byte and -crlf leave every byte as it is and say nothing. The
// second spelling selects the same format.
TEST(BinaryOptions, ZeroByteAndCrlfChangeNothing) {
  struct variant {
    std::vector<std::string> plain;
    std::vector<std::string> more;
  };
  const std::vector<variant> variants = {
      {{"-bin"}, {"-byte", "-crlf"}},
      {{"-bin", "-image"}, {"-zero", "-byte", "-crlf"}},
      {{"-bin"}, {"-binary"}},
  };
  for (const std::string& layout : {RANGE_ROM8, RANGE_ROM32}) {
    for (const variant& v : variants) {
      temp_dir plain, changed;
      for (const temp_dir* dir : {&plain, &changed}) {
        dir->write("prog.out", two_sections().build());
        dir->write("ranges.cmd", layout);
      }
      const std::vector<std::string> inputs = {"-fill", "0x5AA5", "prog.out", "ranges.cmd"};
      run_result a = run_coffhex(plain, with(with({"-q"}, v.plain), inputs));
      run_result b = run_coffhex(changed, with(with(with({"-q"}, v.plain), v.more), inputs));
      EXPECT_EQ(a.status, 0);
      EXPECT_EQ(b.status, 0);
      EXPECT_EQ(a.err, "");
      EXPECT_EQ(b.err, "");
      EXPECT_EQ(file_texts(changed), file_texts(plain));
    }
  }
}

// The default ranges begin at 0: a section high up gives files that begin
// at address 0 with the fill pattern, each lane taking its byte of it.
TEST(BinaryDefaultRanges, FileStartsAtTheRangeOrigin) {
  coff_image image;
  image.sections.push_back(
      {.name = ".high", .load_addr = 0x7F0000, .words = word_pattern(16, 0xA1B2)});
  temp_dir dir;
  dir.write("prog.out", image.build());
  run_result result = run_coffhex(dir, {"-q", "-bin", "-fill", "0x1234", "prog.out"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // Nothing on page 1: its range has no files.
  ASSERT_EQ(output_names(dir), (std::vector<std::string>{"prog.b00", "prog.b01"}));
  const std::string low = dir.read("prog.b00"), high = dir.read("prog.b01");
  ASSERT_EQ(low.size(), 0x7F0010u);
  ASSERT_EQ(high.size(), 0x7F0010u);
  EXPECT_EQ(low.find_first_not_of('\x34'), 0x7F0000u);
  EXPECT_EQ(high.find_first_not_of('\x12'), 0x7F0000u);
  std::string low_data, high_data;
  for (uint16_t word : image.sections[0].words) {
    low_data += static_cast<char>(word & 0xFF);
    high_data += static_cast<char>(word >> 8);
  }
  EXPECT_EQ(low.substr(0x7F0000), low_data);
  EXPECT_EQ(high.substr(0x7F0000), high_data);
}

// The whole 16M-word range under -image: exactly 32 MiB in one 16-bit
// file, written through the fixed buffers (memory does not grow with it).
TEST(BinaryImage, SixteenMegawordRangeInSmallMemory) {
  coff_image image;
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x100, .words = word_pattern(64, 0x1357)});
  const auto run_range = [&](temp_dir& dir, const char* length) {
    dir.write("prog.out", image.build());
    dir.write("ranges.cmd", std::string("ROMS\n{\n  PAGE 0:\n    ALL: origin = 0, length = ") +
                                length + ", romwidth = 16, memwidth = 16\n}\n");
    return run_coffhex(dir, {"-q", "-bin", "-image", "-fill", "0x1234", "prog.out", "ranges.cmd"});
  };
  temp_dir small_dir, full_dir;
  run_result small = run_range(small_dir, "0x1000");
  run_result full = run_range(full_dir, "0x1000000");
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(full.status, 0);
  EXPECT_EQ(full.err, "");
  EXPECT_EQ(std::filesystem::file_size(full_dir / "prog.b0"), 32u * 1024 * 1024);
  EXPECT_EQ(full_dir.read("prog.b0").substr(0, 0x1000 * 2), small_dir.read("prog.b0"));
  EXPECT_LT(full.max_rss_kib, small.max_rss_kib + 4 * 1024);
}

// The filled holes are fill like any other: the map names them FILL.
TEST(BinaryMap, FilledHolesShowAsFill) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  dir.write("ranges.cmd", TWO_RANGES);
  run_result result = run_coffhex(
      dir, {"-q", "-bin", "-fill", "0x1234", "-map", "prog.map", "prog.out", "ranges.cmd"});
  EXPECT_EQ(result.status, 0);
  const std::string map = dir.read("prog.map");
  EXPECT_NE(map.find("   CONTENTS: 00000000..0000007f   FILL = 00001234\n"
                     "             00000080..000000a8   .text Data Width=2   \n\n"),
            std::string::npos)
      << map;
  EXPECT_NE(map.find("   CONTENTS: 00003000..00003fef   FILL = 00001234\n"
                     "             00003ff0..0000403a   .data Data Width=2   \n"),
            std::string::npos)
      << map;
}

// The JSON map of a binary run: the format's name, the filled holes as fill,
// valid by the schema and telling what the text map tells.
TEST(BinaryMap, JsonMapAgreesWithTheMap) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  dir.write("ranges.cmd", TWO_RANGES);
  run_result result = run_coffhex(dir, {"-q", "-bin", "-fill", "0x1234", "-map", "prog.map",
                                        "-json", "prog.json", "prog.out", "ranges.cmd"});
  EXPECT_EQ(result.status, 0);
  const std::string json = dir.read("prog.json");
  EXPECT_NE(json.find("\"output\": {\"format\": \"Binary\""), std::string::npos) << json;
  EXPECT_NE(json.find("{\"kind\": \"fill\", \"first\": 0, \"last\": 127"), std::string::npos)
      << json;
  EXPECT_EQ(tool_check("json", dir / "prog.json"), "");
  EXPECT_EQ(tool_check("agree", dir / "prog.map", dir / "prog.json"), "");
}

// -verify reads a binary file back byte by byte: a changed byte, or a
// file cut short, between writing and reading back is named by the file
// and the address where its checkpoint of 4096 bytes begins (the whole file
// counts as line 1), and no file of the run is put in place.
struct binary_fault {
  const char* file;
  size_t offset;
  bool cut;  // cut the file there instead of changing the byte
};

void damage(void* context, const char* path, const char* name) {
  const auto* fault = static_cast<const binary_fault*>(context);
  if (std::string(name) != fault->file) return;
  std::string bytes = read_file(path);
  ASSERT_LT(fault->offset, bytes.size());
  if (fault->cut)
    bytes.resize(fault->offset);
  else
    bytes[fault->offset] = static_cast<char>(bytes[fault->offset] ^ 0x10);
  ASSERT_TRUE(write_file(path, bytes));
}

TEST(BinaryVerify, DamageIsCaughtAndNothingIsPutInPlace) {
  struct fault_case {
    binary_fault fault;
    std::string error;
  };
  // 6000 words at 0x100 in the default ranges: each file 0x1870 bytes from
  // address 0, checkpoints from 0 and 0x1000.
  const fault_case cases[] = {
      {{"prog.b01", 5000, false}, "verification failed: prog.b01, line 1, address 01000h"},
      {{"prog.b00", 0x80, false}, "verification failed: prog.b00, line 1, address 00h"},
      {{"prog.b00", 0x186F, true}, "verification failed: prog.b00, line 1, address 01000h"},
  };
  coff_image image;
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x100, .words = word_pattern(6000, 0x3C5A, 0x0123)});
  for (const fault_case& c : cases) {
    temp_dir dir;
    dir.write("prog.out", image.build());
    binary_fault fault = c.fault;
    run_result result =
        run_converter_in_child(dir, {"-q", "-verify", "-bin", "prog.out"}, {damage, &fault});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, ">> " + c.error + "\n>> no output files written\n");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"prog.out"});
  }
}

// -compare reads binary files back by their byte offsets, whatever -zero
// and -byte say: a clean file matches, a changed byte is named by its
// offset, a file cut short leaves bytes only in the conversion.
TEST(BinaryCompare, ComparesByOffset) {
  temp_dir dir;
  dir.write("prog.out", two_sections().build());
  dir.write("ranges.cmd", RANGE_ROM32);
  const std::vector<std::string> args = {"-bin", "-fill", "0x1234", "prog.out", "ranges.cmd"};
  ASSERT_EQ(run_coffhex(dir, with({"-q"}, args)).status, 0);
  const std::string written = dir.read("prog.b0");
  ASSERT_EQ(written.size(), 2u * 0x3FFC);

  run_result clean = run_coffhex(dir, with({"-compare", "-byte"}, args));
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.err, "");
  EXPECT_TRUE(clean.out.ends_with("\ncompared 1 file: 32760 bytes match\n")) << clean.out;

  std::string changed = written;
  changed[0x101] = static_cast<char>(changed[0x101] ^ 0x40);
  dir.write("prog.b0", changed);
  run_result differs = run_coffhex(dir, with({"-q", "-compare"}, args));
  EXPECT_EQ(differs.status, 1);
  char expected[128];
  std::snprintf(expected, sizeof expected,
                ">> compare failed: prog.b0, line 1, address 0101h: file has %02x, conversion "
                "gives %02x\n>> compare failed: prog.b0: 1 bytes differ\n",
                static_cast<unsigned char>(changed[0x101]),
                static_cast<unsigned char>(written[0x101]));
  EXPECT_EQ(differs.err, expected);

  dir.write("prog.b0", written.substr(0, written.size() - 4));
  run_result cut = run_coffhex(dir, with({"-q", "-compare"}, args));
  EXPECT_EQ(cut.status, 0);
  EXPECT_EQ(cut.err,
            ">> WARNING: compare: prog.b0: 0 bytes only in the file, 4 only in the "
            "conversion\n");
  EXPECT_EQ(dir.read("prog.b0"), written.substr(0, written.size() - 4));
}

}  // namespace
