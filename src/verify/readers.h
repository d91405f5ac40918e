// The readers of the output formats: one per row of the format table. They
// share nothing with the writers; each parses every record of a file,
// checks the record's own count, checksum and address fields, refuses
// whatever its format does not allow, and hands on the data bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "verify/line_source.h"

// Data bytes that follow each other in a file: the first of them lies
// offset bytes after the last address the file gave (a record's address
// field, or an address tag or line for the formats whose data run on
// without one), on the given line.
struct data_chunk {
  uint32_t address;
  uint64_t offset;
  const uint8_t* bytes;
  uint32_t count;
  unsigned long line;
};

// Where a reader sends its chunks; false from take stops the reading.
struct chunk_sink {
  bool (*take)(void* context, const data_chunk& chunk);
  void* context;
};

// Why a reading ended early: the line and a short text, or a null text
// when the sink stopped it.
struct read_failure {
  unsigned long line = 0;
  const char* reason = nullptr;
};

// Reads the whole file; false at the first fault (or when the sink says
// stop).
using record_reader = bool (*)(line_source& in, const chunk_sink& sink, read_failure& failure);

struct reader_entry {
  const char* name;
  record_reader read;
  int address_bits;  // the low bits of an address the format holds
};

constexpr int READER_COUNT = 11;
extern const reader_entry reader_table[READER_COUNT];

bool read_debug(line_source& in, const chunk_sink& sink, read_failure& failure);
bool read_intel(line_source& in, const chunk_sink& sink, read_failure& failure);
bool read_s1(line_source& in, const chunk_sink& sink, read_failure& failure);
bool read_s2(line_source& in, const chunk_sink& sink, read_failure& failure);
bool read_s3(line_source& in, const chunk_sink& sink, read_failure& failure);
bool read_tagged(line_source& in, const chunk_sink& sink, read_failure& failure);
bool read_tektronix(line_source& in, const chunk_sink& sink, read_failure& failure);
bool read_ascii_hex(line_source& in, const chunk_sink& sink, read_failure& failure);
bool read_generic(line_source& in, const chunk_sink& sink, read_failure& failure);
bool read_binary(line_source& in, const chunk_sink& sink, read_failure& failure);

// Helpers shared by the readers.

// Digit values of upper-case, lower-case and either-case hexadecimal
// digits, -1 for any other character.
struct digit_tables {
  signed char upper[256];
  signed char lower[256];
  signed char either[256];
  constexpr digit_tables() : upper(), lower(), either() {
    for (int c = 0; c < 256; ++c) upper[c] = lower[c] = either[c] = -1;
    for (int d = 0; d < 10; ++d)
      upper['0' + d] = lower['0' + d] = either['0' + d] = static_cast<signed char>(d);
    for (int d = 0; d < 6; ++d) {
      upper['A' + d] = either['A' + d] = static_cast<signed char>(10 + d);
      lower['a' + d] = either['a' + d] = static_cast<signed char>(10 + d);
    }
  }
};

inline constexpr digit_tables DIGITS;

inline int upper_digit(char c) { return DIGITS.upper[static_cast<unsigned char>(c)]; }
inline int lower_digit(char c) { return DIGITS.lower[static_cast<unsigned char>(c)]; }

// The value of n digits at text; false when one is not a digit of the case.
inline bool digits_value(const signed char* table, const char* text, int n, uint32_t& value) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    int d = table[static_cast<unsigned char>(text[i])];
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  value = v;
  return true;
}
inline bool upper_value(const char* text, int n, uint32_t& value) {
  return digits_value(DIGITS.upper, text, n, value);
}
inline bool lower_value(const char* text, int n, uint32_t& value) {
  return digits_value(DIGITS.lower, text, n, value);
}

// Pairs of upper-case digits into bytes; false at the first non-digit.
inline bool upper_bytes(const char* text, uint32_t npairs, uint8_t* out) {
  int bad = 0;
  for (uint32_t i = 0; i < npairs; ++i) {
    int hi = DIGITS.upper[static_cast<unsigned char>(text[2 * i])];
    int lo = DIGITS.upper[static_cast<unsigned char>(text[2 * i + 1])];
    bad |= hi | lo;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return bad >= 0;
}

// The value of every pair of upper-case digits, indexed by the two
// characters, -1 for a pair that is not one: one look-up per byte.
struct pair_table {
  int16_t value[65536];
  pair_table() {
    for (int hi = 0; hi < 256; ++hi)
      for (int lo = 0; lo < 256; ++lo) {
        int h = DIGITS.upper[hi], l = DIGITS.upper[lo];
        value[hi << 8 | lo] = static_cast<int16_t>(h < 0 || l < 0 ? -1 : h << 4 | l);
      }
  }
};
extern const pair_table PAIRS;

// Pairs of upper-case digits into bytes, adding add(byte) to sum as they
// come.
template <class AddByte>
inline bool upper_pairs_sum(const char* text, uint32_t npairs, uint8_t* out, unsigned& sum,
                            AddByte add) {
  int bad = 0;
  unsigned total = 0;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  for (uint32_t i = 0; i < npairs; ++i) {
    int v = PAIRS.value[t[2 * i] << 8 | t[2 * i + 1]];
    bad |= v;
    out[i] = static_cast<uint8_t>(v);
    total += add(static_cast<unsigned>(v));
  }
  sum = total;
  return bad >= 0;
}

// Summing the bytes.
inline bool upper_bytes_sum(const char* text, uint32_t npairs, uint8_t* out, unsigned& sum) {
  return upper_pairs_sum(text, npairs, out, sum, [](unsigned v) { return v & 0xFF; });
}

// Summing the values of the digits instead of the bytes.
inline bool upper_nibbles_sum(const char* text, uint32_t npairs, uint8_t* out, unsigned& sum) {
  return upper_pairs_sum(text, npairs, out, sum,
                         [](unsigned v) { return (v >> 4 & 0xF) + (v & 0xF); });
}

// Groups of upper-case digit pairs separated by single blanks into bytes;
// with blank_after_last every group, the last one too, is followed by a
// blank. Null when all is well, else why not (bad_group for an empty group
// or one of an odd number of digits).
inline const char* blank_separated_pairs(const char* text, size_t length, bool blank_after_last,
                                         const char* bad_group, uint8_t* bytes, uint32_t& count) {
  count = 0;
  size_t pos = 0;
  while (pos < length) {
    size_t end = pos;
    while (end < length && text[end] != ' ') ++end;
    size_t digits = end - pos;
    if (blank_after_last && end == length) return "item not followed by a blank";
    if (digits == 0 || digits % 2 != 0) return bad_group;
    if (!upper_bytes(text + pos, static_cast<uint32_t>(digits / 2), bytes + count))
      return "bad hexadecimal digit";
    count += static_cast<uint32_t>(digits / 2);
    pos = end + 1;
  }
  return nullptr;
}

// Fails the reading with reason at the reader's current line.
inline bool fail(read_failure& failure, const line_source& in, const char* reason) {
  failure.line = in.line_number();
  failure.reason = reason;
  return false;
}

// Hands a chunk on; false (with no reason) when the sink stops the reading.
inline bool hand_on(const chunk_sink& sink, const data_chunk& chunk, read_failure& failure,
                    const line_source& in) {
  if (chunk.count == 0 || sink.take(sink.context, chunk)) return true;
  failure.line = in.line_number();
  failure.reason = nullptr;
  return false;
}

enum { LINE_READ = 1, LINE_NONE = 0, LINE_FAILED = -1 };

// The next line of the file; a last line without its line end counts as a
// line when allow_open_end is set (ASCII-Hex ends with ETX alone).
inline int next_line(line_source& in, const char*& text, size_t& length, read_failure& failure,
                     bool allow_open_end = false) {
  switch (in.next(text, length)) {
    case line_source::LINE:
      if (!in.had_line_end() && !allow_open_end) {
        fail(failure, in, "last line has no line end");
        return LINE_FAILED;
      }
      return LINE_READ;
    case line_source::END:
      return LINE_NONE;
    case line_source::TOO_LONG:
      fail(failure, in, "line too long");
      return LINE_FAILED;
    case line_source::BAD_LINE_END:
      fail(failure, in, in.line_end_fault());
      return LINE_FAILED;
    case line_source::READ_ERROR:
      break;
  }
  fail(failure, in, "read error");
  return LINE_FAILED;
}

// Whether the line is exactly the given text.
inline bool line_is(const char* text, size_t length, const char* expected) {
  size_t n = 0;
  while (expected[n] != '\0') ++n;
  return length == n && (n == 0 || std::memcmp(text, expected, n) == 0);
}

// Calls each_line(text, length) for every line of the file until it returns
// false; true when the file ended without a fault.
template <class EachLine>
inline bool read_each_line(line_source& in, read_failure& failure, bool allow_open_end,
                           EachLine each_line) {
  const char* text;
  size_t length;
  int got;
  while ((got = next_line(in, text, length, failure, allow_open_end)) == LINE_READ)
    if (!each_line(text, length)) return false;
  return got == LINE_NONE;
}

// The texts of a format that ends with an end record (or end line).
struct end_record_faults {
  const char* after_end;  // a line after the end record
  const char* no_end;     // no end record at all
};

// Calls each_record(text, length, ended) for every line, which sets ended
// at the end record; a line after it, or a file without one, is a fault.
template <class EachRecord>
inline bool read_to_end_record(line_source& in, read_failure& failure,
                               const end_record_faults& faults, bool allow_open_end,
                               EachRecord each_record) {
  bool ended = false;
  if (!read_each_line(in, failure, allow_open_end, [&](const char* text, size_t length) {
        if (ended) return fail(failure, in, faults.after_end);
        return each_record(text, length, ended);
      }))
    return false;
  return ended || fail(failure, in, faults.no_end);
}
