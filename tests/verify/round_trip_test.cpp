// The readers as the suite's round-trip oracle: COFF files converted by
// the real program into every format and lane layout, read back through
// the readers, must hold the COFF words at every address.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/coff_writer.h"
#include "support/format_fixture.h"
#include "support/run_program.h"
#include "support/test_run.h"
#include "verify/verify.h"

namespace {

// Memory words (or bytes, in an 8-bit memory) by address.
using memory_map = std::map<uint32_t, uint32_t>;

struct range_layout {
  uint32_t origin;
  int memwidth;                    // bytes
  int romwidth;                    // bytes
  std::vector<std::string> files;  // the digits that end the names of its files
};

struct layout_case {
  const char* name;
  std::vector<std::string> options;  // after the format option
  std::string command_file;          // empty: none
  std::vector<range_layout> ranges;  // in the order of the files' range digit
  bool byte_addresses = false;
  bool zero = false;
  bool not_tagged = false;  // widths that QZ-Tagged widens or refuses
  coff_image image;
  memory_map expected;
};

// The COFF words by word address (16-bit memory).
memory_map coff_words(const coff_image& image) {
  memory_map words;
  for (const coff_section& s : image.sections)
    for (size_t i = 0; i < s.words.size(); ++i)
      words[s.load_addr + static_cast<uint32_t>(i)] = s.words[i];
  return words;
}

// The COFF words as bytes of an 8-bit memory: two addresses per word, the
// less significant byte first (LS order, the default of a little-endian file).
memory_map coff_bytes(const coff_image& image) {
  memory_map bytes;
  for (const auto& [addr, word] : coff_words(image)) {
    bytes[2 * addr] = word & 0xFF;
    bytes[2 * addr + 1] = word >> 8;
  }
  return bytes;
}

// Every word of [first, last] that holds no COFF word gets the fill.
memory_map filled(memory_map words, uint32_t first, uint32_t last, uint32_t fill) {
  for (uint32_t a = first; a <= last; ++a) words.emplace(a, fill);
  return words;
}

std::vector<layout_case> layout_cases() {
  const coff_image image = two_sections();
  return {
      {"rom8_mem16",
       {},
       "",
       {{0, 2, 1, {"00", "01"}}},
       false,
       false,
       true,
       image,
       coff_words(image)},
      {"rom16",
       {"-romwidth", "16"},
       "",
       {{0, 2, 2, {"00"}}},
       false,
       false,
       false,
       image,
       coff_words(image)},
      {"rom32",
       {"-romwidth", "32"},
       "",
       {{0, 2, 4, {"00"}}},
       false,
       false,
       true,
       image,
       coff_words(image)},
      {"mem8",
       {"-memwidth", "8", "-romwidth", "8"},
       "",
       {{0, 1, 1, {"00"}}},
       false,
       false,
       true,
       image,
       coff_bytes(image)},
      {"byte_rom16",
       {"-byte", "-romwidth", "16"},
       "",
       {{0, 2, 2, {"00"}}},
       true,
       false,
       false,
       image,
       coff_words(image)},
      {"byte_rom8",
       {"-byte"},
       "",
       {{0, 2, 1, {"00", "01"}}},
       true,
       false,
       true,
       image,
       coff_words(image)},
      {"image_zero",
       {"-image", "-zero", "-fill", "0xA5C3"},
       IMAGE_RANGE_16,
       {{0x40, 2, 2, {"0"}}},
       false,
       true,
       false,
       image,
       filled(coff_words(image), 0x40, 0x403F, 0xA5C3)},
      {"several_ranges",
       {},
       TWO_RANGES,
       {{0, 2, 1, {"00", "01"}}, {0x3000, 2, 2, {"10"}}},
       false,
       false,
       true,
       image,
       coff_words(image)},
      {"boot_table",
       {"-boot", "-romwidth", "16"},
       "",
       {{0, 2, 2, {"00"}}},
       false,
       false,
       false,
       boot_image(),
       memory_map{{0, 0x1000}, {1, 3}, {2, 0xd1}, {3, 0xd2}, {4, 0xd3}, {5, 0}}},
  };
}

struct round_trip_case {
  format_row format;
  layout_case layout;
};

void PrintTo(const round_trip_case& c, std::ostream* os) {
  *os << c.format.name << "/" << c.layout.name;
}

// Puts each byte a file gives back into its memory word.
struct file_decoder {
  const layout_case& layout;
  const range_layout& range;
  int file;
  memory_map& memory;
  std::map<std::pair<uint32_t, int>, int> seen;  // (address, byte position) -> times
  // The bytes fed again, a unit per call, to a recorder of their own.
  verify_recorder recorder;
  uint32_t unit_address = 0;
  std::vector<uint8_t> unit;

  void feed_unit() {
    if (unit.empty()) return;
    const uint32_t n = static_cast<uint32_t>(unit.size());
    recorder.feed(0, unit_address, unit.data(), n, n, 1);
    unit.clear();
  }
};

void decode_byte(void* context, uint32_t address, uint32_t index, uint8_t byte, unsigned long) {
  auto* d = static_cast<file_decoder*>(context);
  if (index == 0) d->feed_unit();
  if (d->unit.empty()) d->unit_address = address;
  d->unit.push_back(byte);
  const uint32_t mw = static_cast<uint32_t>(d->range.memwidth);
  const uint32_t rw = static_cast<uint32_t>(d->range.romwidth);
  const uint32_t units = mw <= 2 ? 1 : mw / 2;
  const uint32_t slice = rw <= mw ? rw : mw;  // bytes of a memory word per unit
  uint32_t addr = address;
  uint32_t r = index;
  if (d->layout.byte_addresses) {
    addr = address / slice * units;
    r = address % slice;
  }
  if (d->layout.zero) addr += d->range.origin;
  // The first file holds the least significant slice; within a slice the
  // more significant byte comes first.
  const uint32_t lane_base = rw <= mw ? rw * static_cast<uint32_t>(d->file) : 0;
  const int pos = static_cast<int>(lane_base + slice - 1 - r);
  ++d->seen[{addr, pos}];
  d->memory[addr] |= static_cast<uint32_t>(byte) << (8 * pos);
}

class RoundTrip : public testing::TestWithParam<round_trip_case> {};

TEST_P(RoundTrip, EveryAddressHoldsTheCoffWord) {
  const format_row& f = GetParam().format;
  const layout_case& layout = GetParam().layout;
  temp_dir dir;
  dir.write("prog.out", layout.image.build());
  std::vector<std::string> args{"-q", f.option};
  args.insert(args.end(), layout.options.begin(), layout.options.end());
  args.push_back("prog.out");
  if (!layout.command_file.empty()) {
    dir.write("ranges.cmd", layout.command_file);
    args.push_back("ranges.cmd");
  }
  run_result result = run_coffhex(dir, args);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");

  memory_map memory;
  int files_read = 0;
  for (size_t r = 0; r < layout.ranges.size(); ++r) {
    const range_layout& range = layout.ranges[r];
    const lane_geometry geometry =
        geometry_for(f.format, range.memwidth, range.romwidth, layout.byte_addresses);
    for (size_t i = 0; i < range.files.size(); ++i) {
      std::string name = std::string("prog.") + f.letter + range.files[i];
      file_decoder decoder{layout, range, static_cast<int>(i), memory, {}, {}, 0, {}};
      decoder.recorder.open_lane(0, (dir / name).c_str(), f.format, geometry);
      read_outcome read =
          read_output_file(f.format, (dir / name).c_str(), geometry, decode_byte, &decoder);
      ASSERT_TRUE(read.ok) << name << " line " << read.line << ": " << read.reason;
      // Fed a unit at a time, the stream verifies against the file read in
      // records: the digest does not depend on how the bytes are cut.
      decoder.feed_unit();
      decoder.recorder.close_lane(0);
      verify_outcome outcome = verify_file(current_run(), decoder.recorder.files().at(0));
      EXPECT_EQ(outcome.status, VERIFY_OK)
          << name << " line " << outcome.line << ": " << (outcome.reason ? outcome.reason : "");
      EXPECT_EQ(outcome.data_bytes, read.data_bytes);
      for (const auto& [where, times] : decoder.seen)
        ASSERT_EQ(times, 1) << name << " gives address " << std::hex << where.first << " twice";
      ++files_read;
    }
  }
  EXPECT_EQ(files_read + 1,
            static_cast<int>(dir.files().size() - (layout.command_file.empty() ? 0 : 1)))
      << "every output file is read";
  EXPECT_EQ(memory, layout.expected);
}

std::vector<round_trip_case> all_cases() {
  std::vector<round_trip_case> cases;
  for (const layout_case& layout : layout_cases())
    for (const format_row& f : FORMAT_ROWS)
      if (!(f.format == FMT_TAGGED && layout.not_tagged)) cases.push_back({f, layout});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(FormatsAndLayouts, RoundTrip, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<round_trip_case>& info) {
                           return std::string(info.param.format.name) + "_" +
                                  info.param.layout.name;
                         });

}  // namespace
