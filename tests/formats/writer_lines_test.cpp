// Whole files written by each record writer for the data a lane receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coff/coff.h"
#include "formats/record_harness.h"

namespace {

struct file_case {
  const char* name;
  lane_setup setup;
  std::vector<data_run> runs;
  std::string expected;
  uint32_t entry = 0;
};

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

const lane_setup DEBUG_BYTES{FMT_DEBUG, 1};
const lane_setup DEBUG_WORDS{FMT_DEBUG, 2};
const lane_setup TEK_BYTES{FMT_TEKTRONIX, 1};
const lane_setup TEK_WORDS{FMT_TEKTRONIX, 2};

const std::vector<file_case> FILE_CASES = {
    {"debug_words",
     DEBUG_WORDS,
     {{0x100, bytes_of("1234 5678")}},
     "*** FILE HEADER ***\n"
     "ADDR:00000100: DATA:1234 5678 :END:\n"
     "*** FILE FOOTER ***\n"},
    {"debug_address_lower_case_and_jump",
     DEBUG_BYTES,
     {{0xABCDEF, bytes_of("01")}, {0xFFFFFFFE, bytes_of("02 03")}},
     "*** FILE HEADER ***\n"
     "ADDR:00abcdef: DATA:01 :END:\n"
     "ADDR:fffffffe: DATA:02 03 :END:\n"
     "*** FILE FOOTER ***\n"},
    // A full line starts the next one at the address of its first item.
    {"debug_full_line_of_bytes",
     DEBUG_BYTES,
     {{0, counting_bytes(17)}},
     "*** FILE HEADER ***\n"
     "ADDR:00000000: DATA:00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F :END:\n"
     "ADDR:00000010: DATA:10 :END:\n"
     "*** FILE FOOTER ***\n"},
    {"debug_full_line_of_words",
     DEBUG_WORDS,
     {{0x20, counting_bytes(22)}},
     "*** FILE HEADER ***\n"
     "ADDR:00000020: DATA:0001 0203 0405 0607 0809 0A0B 0C0D 0E0F 1011 1213 :END:\n"
     "ADDR:0000002a: DATA:1415 :END:\n"
     "*** FILE FOOTER ***\n"},
    {"debug_no_data", DEBUG_BYTES, {}, "*** FILE HEADER ***\n*** FILE FOOTER ***\n"},

    {"tektronix_record_and_entry_point",
     TEK_BYTES,
     {{0x100, bytes_of("12 34")}},
     "%1261C8000001001234\n"
     "%0E826800000080\n",
     0x80},
    {"tektronix_no_data_entry_zero", TEK_BYTES, {}, "%0E81E800000000\n"},
    // 32 bytes fill a record; the 33rd starts a new one at its own address.
    {"tektronix_full_record_of_bytes",
     TEK_BYTES,
     {{0x10, counting_bytes(33, 0xE0)}},
     "%4E6E1800000010"
     "E0E1E2E3E4E5E6E7E8E9EAEBECEDEEEFF0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF\n"
     "%1061280000003000\n"
     "%0E81E800000000\n"},
    {"tektronix_full_record_of_words_at_top",
     TEK_WORDS,
     {{0xFFFFFFF0, std::vector<uint8_t>(34, 0xA5)}},
     "%4E6698FFFFFFF0" + repeat("A5", 32) + "\n" +
         "%1262F800000000A5A5\n"
         "%0E81E800000000\n"},
    // A jump ends the pending record even when it is not full.
    {"tektronix_jump",
     TEK_WORDS,
     {{0x100, bytes_of("1234")}, {0x200, bytes_of("5678")}},
     "%1261C8000001001234\n"
     "%1262D8000002005678\n"
     "%0E81E800000000\n"},
};

class WriterFile : public testing::TestWithParam<file_case> {};

TEST_P(WriterFile, WritesExactly) {
  const file_case& c = GetParam();
  lane_setup setup = c.setup;
  std::vector<data_run> runs = c.runs;
  entry_point = c.entry;
  EXPECT_EQ(write_records(setup, runs), c.expected);
  entry_point = 0;
}

INSTANTIATE_TEST_SUITE_P(Formats, WriterFile, testing::ValuesIn(FILE_CASES),
                         [](const testing::TestParamInfo<file_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
