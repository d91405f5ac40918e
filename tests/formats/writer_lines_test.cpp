// Whole files written by each record writer for the data a lane receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "coff/coff.h"
#include "formats/record_harness.h"
#include "support/stop_capture.h"

namespace {

// One row of the table below: the lane to set up, the data to feed it and the complete file it
// must produce.
struct file_case {
  // Becomes part of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  lane_setup setup;
  // May be empty, which leaves just what the writer puts out on open and close, such as the lone
  // end record of intel_no_data.
  std::vector<data_run> runs;
  // Compared character by character, so blanks before a line end count, as does the missing line
  // end after the closing 03 of the ASCII hex files.
  std::string expected;
};

// Used for long data fields: 32 times A5 is the 64 digits of one full Tektronix record. Zero times
// gives an empty string.
std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The setups name just format and ROM width; the other members keep their defaults, among them an
// address step of 1 per item, an olength of 20 and no record limit. A debug line holds 16 bytes,
// so the 17th opens the line at 00000010.
const lane_setup DEBUG_BYTES{FMT_DEBUG, 1};
// Ten words fill a debug line. Addresses count words here, not bytes: after ten words from 20 the
// next line starts at 2a.
const lane_setup DEBUG_WORDS{FMT_DEBUG, 2};
// The two digits after the percent sign count the characters that follow it: 14 for the fixed
// fields plus two for each data byte, so two bytes give 12 hex and a full 32 give 4E. The checksum
// adds up the digit values of the other fields; for two bytes 1234 at 100 that is 28, written 1C.
const lane_setup TEK_BYTES{FMT_TEKTRONIX, 1};
// Sixteen words fill a record. From FFFFFFF0 they use up the address space, so the seventeenth
// word's address wraps to 00000000.
const lane_setup TEK_WORDS{FMT_TEKTRONIX, 2};
// The checksum makes all bytes of a record add up to zero in 8 bits: 02 + 01 + 00 + 00 + 12 + 34
// is 49, so B7 follows. Records carry the low 16 address bits; a 04 record gives the upper half
// whenever it changes, starting from an assumed 0000.
const lane_setup INTEL_BYTES{FMT_INTEL, 1};
// The count byte covers address, data and checksum. S1 takes 31 single bytes a record: 2 + 31 + 1
// is 34, written 22, and the next record starts at 001F.
const lane_setup S1_BYTES{FMT_MOTOROLA_S1, 1};
// The address is one byte longer than in S1 and the data one byte shorter, 3 + 30 + 1, so the
// count stays at 22.
const lane_setup S2_BYTES{FMT_MOTOROLA_S2, 1};
// With four address bytes 29 data bytes remain, again a count of 22; the next record starts at 1D.
const lane_setup S3_BYTES{FMT_MOTOROLA_S3, 1};
// Words fill records differently from bytes: 16 of them give 2 + 32 + 1, a count of 23, one more
// than single bytes reach.
const lane_setup S1_WORDS{FMT_MOTOROLA_S1, 2};
// Fifteen words, 3 + 30 + 1, give 22; a sixteenth would need a count of 24. The next address is
// 0F, counted in words.
const lane_setup S2_WORDS{FMT_MOTOROLA_S2, 2};
// Fifteen words again, but the longer address brings the count to 23.
const lane_setup S3_WORDS{FMT_MOTOROLA_S3, 2};
// Tag 9 leads an address, B a 16-bit word, an asterisk a single last byte and 7 the checksum, with
// F ending the data. The checksum is the negated 16-bit sum of the character codes up to and
// including the 7: the line with AAAA and BBBB sums to 2C7, giving FD39.
const lane_setup TAGGED_WORDS{FMT_TAGGED, 2};
// 24 bytes go on a line. Addresses have at least four digits, in lower case, and appear only after
// a jump, not on continuation lines.
const lane_setup ASCII_BYTES{FMT_ASCII_HEX, 1};
// Each line starts with its address, at least four digits and longer when needed: 10 prints as
// 0010, ABCDE as abcde.
const lane_setup GENERIC_BYTES{FMT_GENERIC, 1};
// The smaller of olength and the line limit decides. Nineteen words at five columns take 95
// columns; for bytes with an olength of 40 the limit gives 33, at three columns each 99.
const lane_setup GENERIC_WORDS{FMT_GENERIC, 2};

// Count 06 stands for two address bytes, three data bytes and the checksum. The checksum is the
// complement of the sum: 06 + 48 + 44 + 52 is E4, which leaves 1B.
const std::string S0 = "S00600004844521B\n";
// Written once per file; a jump starts a new line but no new heading.
const std::string GENERIC_HEADING = "ADDRESS\tDATA\n-------\t----\n";
// Nine words fill the first QZ-Tagged line (after its header and address).
const std::string NINE_WORDS = "1111 2222 3333 4444 5555 6666 7777 8888 9999";
// The line is 80 columns wide: 13 for the header, 5 for the address, 45 for nine words, 6 for
// checksum and F, then blanks up to column 72 and the 8-character name. A tenth word would run
// into the name.
const std::string FULL_TAGGED_LINE =
    "K0000COFFTOQZ90000B1111B2222B3333B4444B5555B6666B7777B8888B99997F193F   COFFTOQZ\n";

// The strings defined above must stay above this table: objects at namespace scope are built in
// their order in the file, and the rows copy from them. Many rows feed one item more than a record
// holds, so the second record shows both the limit and the address the writer goes on from. With
// an explicit limit the split is just as visible: seven bytes under a limit of 5 give records of 5
// and 2, the second at 0105.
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
     {FMT_TEKTRONIX, 1, 1, 20, 0x80},
     {{0x100, bytes_of("12 34")}},
     "%1261C8000001001234\n"
     "%0E826800000080\n"},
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

    {"intel_at_100",
     INTEL_BYTES,
     {{0x100, bytes_of("1234")}},
     ":020100001234B7\n"
     ":00000001FF\n"},
    {"intel_first_record_at_10000",
     INTEL_BYTES,
     {{0x10000, bytes_of("1234")}},
     ":020000040001F9\n"
     ":020000001234B8\n"
     ":00000001FF\n"},
    // The record ends after the byte at FFFF; the next page gets its own.
    {"intel_crossing_fffe",
     INTEL_BYTES,
     {{0xFFFE, bytes_of("AABB CCDD")}},
     ":02FFFE00AABB9C\n"
     ":020000040001F9\n"
     ":02000000CCDD55\n"
     ":00000001FF\n"},
    {"intel_full_record",
     INTEL_BYTES,
     {{0, counting_bytes(33)}},
     ":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF0\n"
     ":0100200020BF\n"
     ":00000001FF\n"},
    // Two-byte ROM words at byte addresses, crossing from page 1 to page 2.
    {"intel_words_by_byte_address",
     {FMT_INTEL, 2, 2},
     {{0x1FFFC, bytes_of("1122 3344 5566 7788")}},
     ":020000040001F9\n"
     ":04FFFC001122334457\n"
     ":020000040002F8\n"
     ":040000005566778842\n"
     ":00000001FF\n"},
    {"intel_top_of_address_space",
     INTEL_BYTES,
     {{0xFFFFFFFF, bytes_of("5A")}},
     ":02000004FFFFFC\n"
     ":01FFFF005AA7\n"
     ":00000001FF\n"},
    // Page 0 needs its extended address record again after page 1.
    {"intel_back_to_page_zero",
     INTEL_BYTES,
     {{0x10000, bytes_of("01")}, {0x20, bytes_of("02")}},
     ":020000040001F9\n"
     ":0100000001FE\n"
     ":020000040000FA\n"
     ":0100200002DD\n"
     ":00000001FF\n"},
    // A 256-bit ROM word still fits a record, one word per record.
    {"intel_wide_rom_word_per_record",
     {FMT_INTEL, 32, 32},
     {{0, counting_bytes(64)}},
     ":20000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FF0\n"
     ":20002000202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3FD0\n"
     ":00000001FF\n"},
    {"intel_no_data", INTEL_BYTES, {}, ":00000001FF\n"},

    {"s1_at_100",
     S1_BYTES,
     {{0x100, bytes_of("1234")}},
     "S00600004844521B\n"
     "S10501001234B3\n"
     "S9030000FC\n"},
    {"s2_at_10100",
     S2_BYTES,
     {{0x10100, bytes_of("1234")}},
     "S00600004844521B\n"
     "S2060101001234B1\n"
     "S804000000FB\n"},
    {"motorola_row_writes_s2",
     {FMT_MOTOROLA, 1},
     {{0x10100, bytes_of("1234")}},
     "S00600004844521B\n"
     "S2060101001234B1\n"
     "S804000000FB\n"},
    {"s3_keeps_all_32_address_bits",
     S3_BYTES,
     {{0x12345678, bytes_of("1234")}},
     "S00600004844521B\n"
     "S3071234567812349E\n"
     "S70500000000FA\n"},
    {"s1_bytes_per_record",
     S1_BYTES,
     {{0, counting_bytes(32)}},
     "S00600004844521B\n"
     "S1220000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E0C\n"
     "S104001F1FBD\n"
     "S9030000FC\n"},
    {"s2_bytes_per_record",
     S2_BYTES,
     {{0, counting_bytes(31)}},
     "S00600004844521B\n"
     "S222000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D2A\n"
     "S20500001E1EBE\n"
     "S804000000FB\n"},
    {"s3_bytes_per_record",
     S3_BYTES,
     {{0, counting_bytes(30)}},
     "S00600004844521B\n"
     "S32200000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C47\n"
     "S3060000001D1DBF\n"
     "S70500000000FA\n"},
    {"s1_words_per_record",
     S1_WORDS,
     {{0, counting_bytes(34)}},
     "S00600004844521B\n"
     "S1230000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1FEC\n"
     "S10500102021A9\n"
     "S9030000FC\n"},
    {"s2_words_per_record",
     S2_WORDS,
     {{0, counting_bytes(32)}},
     "S00600004844521B\n"
     "S222000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D2A\n"
     "S20600000F1E1FAD\n"
     "S804000000FB\n"},
    {"s3_words_per_record",
     S3_WORDS,
     {{0, counting_bytes(32)}},
     "S00600004844521B\n"
     "S32300000000000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D29\n"
     "S3070000000F1E1FAC\n"
     "S70500000000FA\n"},
    {"s1_address_cut_to_16_bits",
     S1_BYTES,
     {{0x12345, bytes_of("AB")}},
     "S00600004844521B\n"
     "S1042345ABE8\n"
     "S9030000FC\n"},
    {"s2_address_cut_to_24_bits",
     S2_BYTES,
     {{0x1234567, bytes_of("AB")}},
     "S00600004844521B\n"
     "S205234567AB80\n"
     "S804000000FB\n"},

    // Data at 0 with no jump write their address tag themselves.
    {"tagged_first_data_at_zero",
     TAGGED_WORDS,
     {{0, bytes_of("1234"), false}},
     "K0000COFFTOQZ90000B12347FA4DF                                           COFFTOQZ\n"
     ":\n"},
    {"tagged_address_line_after_full_line",
     TAGGED_WORDS,
     {{0, bytes_of(NINE_WORDS)}, {0x100, bytes_of("1234 ABCD")}},
     FULL_TAGGED_LINE +
         "90100B1234BABCD7FC77F                                                   COFFTOQZ\n"
         ":\n"},
    {"tagged_full_line_continues_without_address",
     TAGGED_WORDS,
     {{0, bytes_of(NINE_WORDS + "AAAA BBBB")}},
     FULL_TAGGED_LINE +
         "BAAAABBBBB7FD39F                                                        COFFTOQZ\n"
         ":\n"},
    {"tagged_jump_on_same_line",
     TAGGED_WORDS,
     {{0x10, bytes_of("1234")}, {0x200, bytes_of("5678")}},
     "K0000COFFTOQZ90010B123490200B56787F835F                                 COFFTOQZ\n"
     ":\n"},
    {"tagged_odd_last_byte",
     TAGGED_WORDS,
     {{0, bytes_of("0102 03")}},
     "K0000COFFTOQZ90000B0102*037F9C7F                                        COFFTOQZ\n"
     ":\n"},
    // A 128-bit ROM word is split between lines at a 16-bit word.
    {"tagged_wide_rom_word_splits_between_lines",
     {FMT_TAGGED, 16},
     {{0, counting_bytes(32)}},
     "K0000COFFTOQZ90000B0001B0203B0405B0607B0809B0A0BB0C0DB0E0FB10117F1A2F   COFFTOQZ\n"
     "B1213B1415B1617B1819B1A1BB1C1DB1E1F7F80CF                               COFFTOQZ\n"
     ":\n"},
    {"tagged_address_cut_to_16_bits",
     TAGGED_WORDS,
     {{0x12345, bytes_of("1234")}},
     "K0000COFFTOQZ92345B12347FA3FF                                           COFFTOQZ\n"
     ":\n"},

    {"ascii_hex_at_100",
     ASCII_BYTES,
     {{0x100, bytes_of("1234")}},
     "\x02\n"
     "$A0100,\n"
     "12 34 \n"
     "\x03"},
    {"ascii_hex_24_bytes_per_line",
     ASCII_BYTES,
     {{0x12345, counting_bytes(25)}},
     "\x02\n"
     "$A12345,\n"
     "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 \n"
     "18 \n"
     "\x03"},
    {"ascii_hex_jump_and_data_without_address",
     ASCII_BYTES,
     {{0, bytes_of("AB"), false}, {0xabcdef01, bytes_of("CD")}},
     "\x02\n"
     "AB \n"
     "$Aabcdef01,\n"
     "CD \n"
     "\x03"},

    {"generic_words",
     GENERIC_WORDS,
     {{0x100, bytes_of("1234 5678")}},
     GENERIC_HEADING + "0100\t1234 5678 \n"},
    {"generic_olength",
     {FMT_GENERIC, 2, 1, 4},
     {{0x100, counting_bytes(12)}},
     GENERIC_HEADING + "0100\t0001 0203 0405 0607 \n"
                       "0104\t0809 0A0B \n"},
    // The 100-character line caps the default of 20 words at 19.
    {"generic_line_limit_words",
     GENERIC_WORDS,
     {{0x100, counting_bytes(40)}},
     GENERIC_HEADING +
         "0100\t0001 0203 0405 0607 0809 0A0B 0C0D 0E0F 1011 1213 1415 1617 1819 1A1B 1C1D 1E1F "
         "2021 2223 2425 \n"
         "0113\t2627 \n"},
    {"generic_line_limit_bytes",
     {FMT_GENERIC, 1, 1, 40},
     {{0, counting_bytes(34)}},
     GENERIC_HEADING + "0000\t00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 "
                       "17 18 19 1A 1B "
                       "1C 1D 1E 1F 20 \n"
                       "0021\t21 \n"},
    // -reclen: a record ends before the item that would take it past the
    // limit; an item is never split, so a limit below one item gives one
    // item a record.
    {"intel_reclen_below_a_word",
     {.format = FMT_INTEL, .romwidth = 2, .reclen = 3},
     {{0x100, bytes_of("1234 5678 9ABC")}},
     ":020100001234B7\n:0201010056782E\n:020102009ABCA5\n:00000001FF\n"},
    {"s1_reclen_5",
     {.format = FMT_MOTOROLA_S1, .romwidth = 1, .reclen = 5},
     {{0x100, bytes_of("01 02 03 04 05 06 07")}},
     S0 + "S10801000102030405E7\nS10501050607E7\nS9030000FC\n"},
    {"tektronix_reclen_4",
     {.format = FMT_TEKTRONIX, .romwidth = 1, .reclen = 4},
     {{0x100, bytes_of("A1 B2 C3 D4 E5 F6")}},
     "%1664E800000100A1B2C3D4\n%1263E800000104E5F6\n%0E81E800000000\n"},
    {"ascii_hex_reclen_below_a_word",
     {.format = FMT_ASCII_HEX, .romwidth = 2, .reclen = 3},
     {{0x100, bytes_of("1234 5678")}},
     "\x02\n$A0100,\n12 34 \n56 78 \n\x03"},
    {"generic_jump_and_long_address",
     GENERIC_BYTES,
     {{0x10, bytes_of("01")}, {0xABCDE, bytes_of("02")}},
     GENERIC_HEADING + "0010\t01 \n"
                       "abcde\t02 \n"},
};

// googletest finds this by argument type and prints the name for a failing case instead of the raw
// bytes of the struct.
void PrintTo(const file_case& c, std::ostream* os) { *os << c.name; }

class WriterFile : public testing::TestWithParam<file_case> {};

// write_records starts a new test run for each row, so a row does not depend on the settings or
// writer state left by the one before.
TEST_P(WriterFile, WritesExactly) {
  const file_case& c = GetParam();
  EXPECT_EQ(write_records(c.setup, c.runs), c.expected);
}

// The generator names tests after their rows, as in Formats/WriterFile.WritesExactly/debug_words,
// so a single format can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Formats, WriterFile, testing::ValuesIn(FILE_CASES),
                         [](const testing::TestParamInfo<file_case>& info) {
                           return std::string(info.param.name);
                         });

// ROM words too wide for any record of the format end the run instead of
// being cut, which would misplace their bytes.
TEST(WideRomWord, RefusedWhenNoRecordCanHoldIt) {
  // 64 bytes is twice the 32 that a full Intel or Tektronix record holds. Tagged and ASCII hex are
  // left out because they accept such words.
  for (int format : {FMT_DEBUG, FMT_INTEL, FMT_MOTOROLA_S3, FMT_TEKTRONIX, FMT_GENERIC}) {
    std::string name = format_table[format].name;
    // The message names the Motorola family, not the table row, so the name from the table is
    // replaced for S3.
    if (format == FMT_MOTOROLA_S3) name = "Motorola-S";
    // The expected text is a regular expression: the parentheses are escaped to be taken
    // literally, and the anchors leave no room for other output around the message.
    EXPECT_STOP(write_records({format, 64, 64}, {{0, counting_bytes(64)}}), 1,
                "^>> ROM width too wide for " + name + " format \\(aborting\\)\n$")
        << name;
  }
}

}  // namespace
