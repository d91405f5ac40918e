// Whole runs whose map must tell exactly what the output files of the same
// run hold: every address a contents line claims is in the range's files,
// and every address in the files is claimed by exactly one line.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/coff_writer.h"
#include "support/debug_text.h"
#include "support/map_text.h"
#include "support/run_program.h"

namespace {

constexpr uint16_t LAYOUT48 = 0x0010;
constexpr uint16_t LAYOUT45 = 0x0020;

// Addresses written into a DEBUG file (one item per address: the tests
// below use ROMs no wider than their memory).
std::set<uint32_t> debug_addresses(const std::string& text) {
  std::set<uint32_t> addresses;
  for (const rom_word& word : debug_words(text)) addresses.insert(word.addr);
  return addresses;
}

struct map_block {
  std::string title;
  std::vector<std::string> files;
  std::vector<std::pair<uint32_t, uint32_t>> spans;  // of the contents lines
};

// The range blocks of a map: title line, output files, address spans.
std::vector<map_block> range_blocks(const std::string& map) {
  std::vector<map_block> blocks;
  std::istringstream lines(map);
  std::string line;
  bool title_next = false;
  while (std::getline(lines, line)) {
    if (line == std::string(80, '-')) {
      title_next = !title_next;
      if (title_next) blocks.emplace_back();
      continue;
    }
    if (blocks.empty()) continue;
    map_block& block = blocks.back();
    if (title_next) {
      block.title = line;
      continue;
    }
    std::string text = line;
    for (const char* lead : {"   OUTPUT FILES: ", "   CONTENTS: "})
      if (text.rfind(lead, 0) == 0)
        text = std::string(13, ' ') + text.substr(std::string(lead).size());
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    text = text.substr(at);
    if (text.size() > 18 && text.substr(8, 2) == ".." && text.find(' ') == 18) {
      block.spans.push_back({static_cast<uint32_t>(std::stoul(text.substr(0, 8), nullptr, 16)),
                             static_cast<uint32_t>(std::stoul(text.substr(10, 8), nullptr, 16))});
    } else if (text.find(" [b") != std::string::npos) {
      block.files.push_back(text.substr(0, text.find(' ')));
    }
  }
  return blocks;
}

struct truth_run {
  run_result result;
  std::string map;
  std::map<std::string, std::string> files;
};

// Converts prog.out with the command file into DEBUG files and the map.
truth_run convert(const coff_image& image, const std::string& commands,
                  std::vector<std::string> options = {}) {
  temp_dir dir;
  dir.write("prog.out", image.build());
  dir.write("conv.cmd", "-map prog.map\n" + commands);
  std::vector<std::string> args{"-q", "--d", "prog.out", "conv.cmd"};
  args.insert(args.end(), options.begin(), options.end());
  truth_run run{run_coffhex(dir, args), dir.read("prog.map"), {}};
  for (const std::string& name : dir.files())
    if (name != "prog.out" && name != "conv.cmd" && name != "prog.map")
      run.files[name] = dir.read(name);
  return run;
}

// Every block's lines claim, without overlap and in rising order, exactly
// the addresses its files hold.
void expect_map_agrees_with_files(const truth_run& run) {
  for (const map_block& block : range_blocks(run.map)) {
    std::set<uint32_t> claimed;
    uint64_t next = 0;
    for (auto [first, last] : block.spans) {
      EXPECT_GE(first, next) << block.title << ": lines overlap or go down";
      EXPECT_LE(first, last) << block.title;
      for (uint64_t a = first; a <= last; ++a) claimed.insert(static_cast<uint32_t>(a));
      next = uint64_t{last} + 1;
    }
    for (const std::string& file : block.files) {
      auto found = run.files.find(file);
      std::set<uint32_t> written =
          found == run.files.end() ? std::set<uint32_t>{} : debug_addresses(found->second);
      EXPECT_EQ(written, claimed) << block.title << ", file " << file;
    }
  }
}

// The map from the translation map title on.
std::string ranges_part(const std::string& map) {
  size_t at = map.find("\n\nOUTPUT TRANSLATION MAP");
  return at == std::string::npos ? map : map.substr(at);
}

std::string block(const std::string& title, const std::string& files, const std::string& contents) {
  return range_title(title) + "   OUTPUT FILES: " + files + "\n   CONTENTS: " + contents;
}

const std::string translation_title = "\n\nOUTPUT TRANSLATION MAP";

struct truth_case {
  const char* label;
  coff_image image;
  std::string commands;
  std::vector<std::string> options;
  std::string ranges;  // the map from its translation title on
  std::string err;
};

class map_truth_test : public testing::TestWithParam<truth_case> {};

TEST_P(map_truth_test, MapListsWhatTheFilesHold) {
  const truth_case& c = GetParam();
  truth_run run = convert(c.image, c.commands, c.options);
  EXPECT_EQ(run.result.err, c.err);
  EXPECT_EQ(ranges_part(run.map), c.ranges);
  expect_map_agrees_with_files(run);
}

coff_image with_sections(std::vector<coff_section> sections, uint16_t flags = 0) {
  coff_image image;
  image.extra_flags = flags;
  image.entry = 0x1000;
  image.sections = std::move(sections);
  image.symbols.push_back({.name = "_main", .value = 0x1000});
  return image;
}

std::vector<uint16_t> words(size_t n, uint16_t value) { return std::vector<uint16_t>(n, value); }

const std::string one_range_16 =
    "ROMS { R: origin = 0, length = 0x100, romwidth = 16, files = { r.d } }\n";

const std::string r_title = "00000000..000000ff  Page=0  Memory Width=16  ROM Width=16  \"R\"";
const std::string r_file = "r.d [b0..b15]\n";

INSTANTIATE_TEST_SUITE_P(
    Situations, map_truth_test,
    testing::Values(
        // Layout 45: .text's block (2 + 3 words) and the terminator fill
        // A up to its end and go on in B.
        truth_case{
            "TableCutByLastRangeEnd",
            with_sections({{.name = ".text", .load_addr = 0x1000, .words = words(6, 0xd1)}},
                          LAYOUT45),
            "-boot\nROMS { A: origin = 0, length = 4, romwidth = 16, files = { a.d } }\n",
            {},
            translation_title +
                block("00000000..00000003  Page=0  Memory Width=16  ROM Width=16  \"A\"",
                      "a.d [b0..b15]\n",
                      "00000000..00000003   BOOT TABLE (INCOMPLETE)\n" + indent +
                          "               .text : dest=00001000  size=00000006  width=00000002\n"),
            ">> WARNING: boot table falls in unconfigured memory at 04h\n"},
        // Range A (0..0xf) is full of table words: header, .text's block
        // header and 8 of its data words; the rest goes on in B.
        truth_case{
            "TableSplitAcrossRanges",
            with_sections({{.name = ".text", .load_addr = 0x1000, .words = words(10, 0xd1)},
                           {.name = ".data", .load_addr = 0x2000, .words = {0xe1, 0xe2}}},
                          LAYOUT48),
            "-boot\nROMS {\n A: origin = 0, length = 0x10, romwidth = 16, files = { a.d }\n"
            " B: origin = 0x10, length = 0x100, romwidth = 16, files = { b.d }\n}\n",
            {},
            translation_title +
                block("00000000..0000000f  Page=0  Memory Width=16  ROM Width=16  \"A\"",
                      "a.d [b0..b15]\n",
                      "00000000..0000000f   BOOT TABLE\n" + indent +
                          "               .text : dest=00001000  size=0000000a  width=00000002\n") +
                block("00000010..0000010f  Page=0  Memory Width=16  ROM Width=16  \"B\"",
                      "b.d [b0..b15]\n",
                      "00000010..00000017   BOOT TABLE\n" + indent +
                          "               .text : (continued)\n" + indent +
                          "               .data : dest=00002000  size=00000002  width=00000002\n"),
            ""},
        // Under -image: fill up to the table, the table, fill after the
        // table's last word (its terminator), not after the section sizes.
        truth_case{
            "ImageFillAroundBootTable",
            with_sections({{.name = ".text", .load_addr = 0x1000, .words = {1, 2, 3}}}, LAYOUT45),
            "-boot -image -bootorg 0x10\n" + one_range_16,
            {},
            translation_title +
                block(r_title, r_file,
                      "00000000..0000000f   FILL = 00000000\n" + indent +
                          "00000010..00000015   BOOT TABLE\n" + indent +
                          "               .text : dest=00001000  size=00000003  width=00000002\n" +
                          indent + "00000016..000000ff   FILL = 00000000\n"),
            ""},
        // Under -image the warm-boot table is no fill.
        truth_case{"ImageWarmTableIsNoFill",
                   with_sections({{.name = ".text", .load_addr = 0x80, .words = {1, 2}}}, LAYOUT48),
                   "-warm -image -bootorg 0x40\n" + one_range_16,
                   {},
                   translation_title + block(r_title, r_file,
                                             "00000000..0000003f   FILL = 00000000\n" + indent +
                                                 "00000040..00000045   BOOT TABLE\n" + indent +
                                                 "00000046..0000007f   FILL = 00000000\n" + indent +
                                                 "00000080..00000081   .text Data Width=2   \n" +
                                                 indent + "00000082..000000ff   FILL = 00000000\n"),
                   ""},
        // .text is ordinary at 0x10; the boot-loaded .data's table follows
        // it in the same range and is listed once.
        truth_case{
            "BootSectionAfterOrdinarySection",
            with_sections({{.name = ".text", .load_addr = 0x10, .words = {1, 2}},
                           {.name = ".data", .load_addr = 0x2000, .words = {3}}},
                          LAYOUT45),
            "-bootorg 0x20\n" + one_range_16 + "SECTIONS { .text .data: boot }\n",
            {},
            translation_title +
                block(r_title, r_file,
                      "00000010..00000011   .text Data Width=2   \n" + indent +
                          "00000020..00000023   BOOT TABLE\n" + indent +
                          "               .data : dest=00002000  size=00000001  width=00000002\n"),
            ""},
        // Section headers in the order .data (0x20), .text (0x10).
        truth_case{
            "HeadersOutOfAddressOrder",
            with_sections({{.name = ".data", .load_addr = 0x20, .words = {3}},
                           {.name = ".text", .load_addr = 0x10, .words = {1, 2}}}),
            one_range_16,
            {},
            translation_title + block(r_title, r_file,
                                      "00000010..00000011   .text Data Width=2   \n" + indent +
                                          "00000020..00000020   .data Data Width=2   \n"),
            ""},
        truth_case{
            "SectionsListedAgainstAddressOrder",
            with_sections({{.name = ".text", .load_addr = 0x10, .words = {1, 2}},
                           {.name = ".data", .load_addr = 0x20, .words = {3}}}),
            one_range_16 + "SECTIONS { .data .text }\n",
            {},
            translation_title + block(r_title, r_file,
                                      "00000010..00000011   .text Data Width=2   \n" + indent +
                                          "00000020..00000020   .data Data Width=2   \n"),
            ""},
        // The table at 0x10 lies below .z at 0x40.
        truth_case{
            "TableBelowFirstListedSection",
            with_sections({{.name = ".text", .load_addr = 0x1000, .words = {1}},
                           {.name = ".z", .load_addr = 0x40, .words = {9}}},
                          LAYOUT45),
            "-bootorg 0x10\n" + one_range_16 + "SECTIONS { .z .text: boot }\n",
            {},
            translation_title +
                block(r_title, r_file,
                      "00000010..00000013   BOOT TABLE\n" + indent +
                          "               .text : dest=00001000  size=00000001  width=00000002\n" +
                          indent + "00000040..00000040   .z Data Width=2   \n"),
            ""},
        // .late is placed after the table (0x40 > 0x10) but linked below
        // the boot section.
        truth_case{
            "SectionAfterTableLinkedLower",
            with_sections({{.name = ".text", .load_addr = 0x1000, .words = {1}},
                           {.name = ".late", .load_addr = 0x800, .words = {9}}},
                          LAYOUT45),
            "-bootorg 0x10\n" + one_range_16 + "SECTIONS { .text: boot .late: paddr = 0x40 }\n",
            {},
            translation_title +
                block(r_title, r_file,
                      "00000010..00000013   BOOT TABLE\n" + indent +
                          "               .text : dest=00001000  size=00000001  width=00000002\n" +
                          indent + "00000040..00000040   .late Data Width=2   \n"),
            ""},
        // Layouts 45 and 0 have an empty warm-boot table.
        truth_case{"EmptyWarmTable",
                   with_sections({{.name = ".text", .load_addr = 0x80, .words = {1}}}, LAYOUT45),
                   "-warm -bootorg 0x40\n" + one_range_16,
                   {},
                   translation_title +
                       block(r_title, r_file, "00000080..00000080   .text Data Width=2   \n"),
                   ""},
        // .data at 0xf0 runs 0x20 words into a range that ends at 0xff.
        truth_case{
            "SectionCutByRangeEnd",
            with_sections({{.name = ".data", .load_addr = 0xf0, .words = words(0x20, 7)}}),
            one_range_16,
            {},
            translation_title +
                block(r_title, r_file, "000000f0..000000ff   .data Data Width=2    (INCOMPLETE)\n"),
            ">> WARNING: section .data at 0100h falls in unconfigured memory (skipped)\n"}),
    [](const testing::TestParamInfo<truth_case>& info) { return std::string(info.param.label); });

}  // namespace
