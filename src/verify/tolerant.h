// The tolerant readers of -compare: files of a run's format as other tools
// write them, an image read back from a device programmer or an older
// release's files. Where the strict readers of -verify refuse whatever
// our writers would not write, these take any record length, upper- and
// lower-case digits, CR LF or LF line ends, records in any address order,
// the record types of every variant of the format, and headers, counts
// and start addresses of any content; only a record that is damaged (a
// bad checksum or count, a line that is no record of the format) is a
// fault.
//
// A tolerant reader takes one line at a time, so that the comparison can
// pull a file forward as the conversion produces its bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "verify/readers.h"

// What one line holds: the data chunks in it, their bytes in the line's
// own buffer (valid until the next line).
struct line_data {
  static constexpr int MAX_CHUNKS = 48;
  data_chunk chunks[MAX_CHUNKS];
  int count = 0;
  uint8_t bytes[line_source::MAX_LINE / 2 + 2];
};

// What a reader carries from one line to the next.
struct tolerant_state {
  // False for the first pass over a file, which looks only at where the
  // data lie: data digits and checksums are then not read (a reader may
  // still read them where that costs nothing).
  bool check_data = true;
  uint32_t base = 0;     // Intel: the upper address of an extended address record
  uint32_t address = 0;  // formats whose lines run on: the last address given
  uint64_t offset = 0;   // bytes since that address
  bool have_address = false;
  bool started = false;  // the format's start (STX, heading, header) was read
  bool ended = false;    // its end record (end line, ETX, footer) was read
};

// Reads one line, without its line end (a CR before the LF already
// dropped), into out; null when the line is sound, else what is wrong.
using tolerant_line_reader = const char* (*)(tolerant_state& state, const char* text, size_t length,
                                             unsigned long line, line_data& out);
// After the last line: null when the file is complete, else what is
// missing.
using tolerant_end_check = const char* (*)(const tolerant_state& state);

struct tolerant_entry {
  tolerant_line_reader read_line;
  tolerant_end_check check_end;
};

// One row per row of the format table (reader_table.cpp).
extern const tolerant_entry tolerant_table[READER_COUNT];

using line_reader_signature = const char*(tolerant_state& state, const char* text, size_t length,
                                          unsigned long line, line_data& out);
line_reader_signature read_intel_line, read_motorola_line, read_tektronix_line, read_ascii_hex_line,
    read_tagged_line, read_generic_line, read_debug_line;
// A binary file has no lines: it is read in blocks of whatever size, each
// handed to this reader as a line (format_entry::raw_image).
line_reader_signature read_binary_block;
const char* binary_end(const tolerant_state& state);
const char* intel_end(const tolerant_state& state);
const char* motorola_end(const tolerant_state& state);  // also Extended Tektronix
const char* ascii_hex_end(const tolerant_state& state);
const char* tagged_end(const tolerant_state& state);
const char* generic_end(const tolerant_state& state);
const char* debug_end(const tolerant_state& state);

// Digits of either case.
inline int any_digit(char c) { return DIGITS.either[static_cast<unsigned char>(c)]; }

// The value of n digits of either case; false at a non-digit.
inline bool any_value(const char* text, int n, uint32_t& value) {
  return digits_value(DIGITS.either, text, n, value);
}

// The value of a digit of either case, 0xFF for any other character.
struct any_case_digit_table {
  uint8_t value[256];
  constexpr any_case_digit_table() : value() {
    for (int c = 0; c < 256; ++c) value[c] = 0xFF;
    for (int d = 0; d < 10; ++d) value['0' + d] = static_cast<uint8_t>(d);
    for (int d = 0; d < 6; ++d) {
      value['A' + d] = static_cast<uint8_t>(10 + d);
      value['a' + d] = static_cast<uint8_t>(10 + d);
    }
  }
};
inline constexpr any_case_digit_table ANY_CASE_DIGITS;

// Pairs of digits of either case into bytes, adding each byte to sum. Two
// look-ups in a small table per byte: it stays in the first-level cache.
inline bool any_bytes_sum(const char* text, uint32_t npairs, uint8_t* out, unsigned& sum) {
  unsigned bad = 0;
  unsigned total = 0;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  for (uint32_t i = 0; i < npairs; ++i) {
    const unsigned hi = ANY_CASE_DIGITS.value[t[2 * i]];
    const unsigned lo = ANY_CASE_DIGITS.value[t[2 * i + 1]];
    bad |= hi | lo;
    const unsigned byte = (hi << 4 | lo) & 0xFF;
    out[i] = static_cast<uint8_t>(byte);
    total += byte;
  }
  sum = total;
  return bad < 0x10;
}
