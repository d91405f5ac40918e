// Files of the loader formats read back by srec_cat, an independent
// reader that also checks every checksum: the bytes and the addresses
// must come back exactly as written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/record_harness.h"
#include "support/run_program.h"
#include "support/srec_reader.h"

namespace {

struct readback_case {
  const char* name;
  int format;
  const char* reader;  // srec_cat's name for the format
  std::vector<data_run> runs;
};

std::vector<uint8_t> pattern(int count, uint8_t seed) {
  std::vector<uint8_t> bytes(count);
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(seed + 37 * i);
  return bytes;
}

// Runs that cross record lengths and 64K pages, and reach high addresses
// as far as the format's address field allows.
const std::vector<data_run> LOW_RUNS = {{0x100, pattern(70, 1)}, {0xFFC0, pattern(50, 2)}};
const std::vector<data_run> HIGH_RUNS = {{0x100, pattern(70, 1)},
                                         {0xFFC0, pattern(100, 2)},
                                         {0xFFFFD0, pattern(80, 3)},
                                         {0x7654321, pattern(33, 4)},
                                         {0xFFFFFFC0, pattern(64, 5)}};
const std::vector<data_run> S2_RUNS = {
    {0x100, pattern(70, 1)}, {0xFFC0, pattern(100, 2)}, {0xFFFF80, pattern(128, 3)}};

const std::vector<readback_case> READBACK_CASES = {
    {"intel", FMT_INTEL, "-Intel", HIGH_RUNS},
    {"motorola_s1", FMT_MOTOROLA_S1, "-Motorola", LOW_RUNS},
    {"motorola_s2", FMT_MOTOROLA_S2, "-Motorola", S2_RUNS},
    {"motorola_s3", FMT_MOTOROLA_S3, "-Motorola", HIGH_RUNS},
    {"tektronix", FMT_TEKTRONIX, "-Tektronix_Extended", HIGH_RUNS},
    {"ascii_hex", FMT_ASCII_HEX, "-Ascii_Hex", HIGH_RUNS},
};

void PrintTo(const readback_case& c, std::ostream* os) { *os << c.name; }

class SrecCatReadBack : public testing::TestWithParam<readback_case> {};

TEST_P(SrecCatReadBack, GivesTheBytesAtTheirAddresses) {
  const readback_case& c = GetParam();
  byte_map expected;
  for (const data_run& run : c.runs)
    for (size_t i = 0; i < run.bytes.size(); ++i)
      expected[run.addr + static_cast<uint32_t>(i)] = run.bytes[i];
  temp_dir dir;
  std::string path = (dir / "out.hex").string();
  lane_setup setup{c.format, 1};
  write_records(setup, c.runs, path);
  byte_map actual;
  std::string output;
  ASSERT_TRUE(read_back(path, c.reader, actual, output)) << output;
  EXPECT_EQ(actual, expected) << output;
}

INSTANTIATE_TEST_SUITE_P(Formats, SrecCatReadBack, testing::ValuesIn(READBACK_CASES),
                         [](const testing::TestParamInfo<readback_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
