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

constexpr int READER_COUNT = 10;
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

// Helpers shared by the readers.

// Value of an upper-case (or lower-case) hexadecimal digit, -1 for any
// other character.
int upper_digit(char c);
int lower_digit(char c);
// The value of n upper-case digits at text; false when one is not a digit.
bool upper_value(const char* text, int n, uint32_t& value);
bool lower_value(const char* text, int n, uint32_t& value);
// Pairs of upper-case digits into bytes; false at the first non-digit.
bool upper_bytes(const char* text, uint32_t npairs, uint8_t* out);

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
