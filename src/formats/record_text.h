// Helpers the record writers share to build a record in a lane's line and
// write it out. Building only appends characters at lane.cur; nothing here
// formats a byte through printf.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/formats.h"

namespace record_text {

inline constexpr char UPPER_DIGITS[] = "0123456789ABCDEF";
inline constexpr char LOWER_DIGITS[] = "0123456789abcdef";

inline size_t pending_length(const output_lane& lane) {
  return static_cast<size_t>(lane.cur - lane.line);
}
inline bool has_pending(const output_lane& lane) { return lane.cur != lane.line; }

// Room left in the line for more characters.
inline size_t room_left(const output_lane& lane) { return LINE_SIZE - pending_length(lane); }

inline void append_text(output_lane& lane, const char* text) {
  while (*text != '\0') *lane.cur++ = *text++;
}
inline void append_char(output_lane& lane, char c) { *lane.cur++ = c; }

// Exactly digits upper-case digits of value (the high ones dropped).
inline void append_hex(output_lane& lane, uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    *lane.cur++ = UPPER_DIGITS[(value >> shift) & 0xF];
}

// Lower-case digits of value, at least min_digits of them, as "%0*lx" would.
void append_lower_hex(output_lane& lane, uint32_t value, int min_digits);

// Same for text written straight to a stream; returns the length.
int lower_hex_text(char* out, uint32_t value, int min_digits);

inline void append_bytes(output_lane& lane, const uint8_t* bytes, int count) {
  lane.cur += hex_bytes(lane.cur, bytes, count);
}

// Overwrites two digits at position pos of the line with a byte value,
// leaving the character after them as it is.
inline void patch_byte(output_lane& lane, size_t pos, unsigned value) {
  lane.line[pos] = UPPER_DIGITS[(value >> 4) & 0xF];
  lane.line[pos + 1] = UPPER_DIGITS[value & 0xF];
}

// Sum of the bytes that the digit pairs of line[from, end of pending text)
// stand for.
unsigned sum_digit_pairs(const output_lane& lane, size_t from);

// Writes the pending text and makes the line empty again.
inline void write_line(output_lane& lane) {
  lane.stream.put(lane.line, pending_length(lane));
  lane.cur = lane.line;
}

// Ends the program when an item of `chars` characters plus `trailer`
// cannot fit the line even in a fresh record: only ROM words far wider
// than any device come here, and cutting them would misplace data.
void require_room(const output_lane& lane, size_t chars, size_t trailer, const char* format_name);

}  // namespace record_text

// The record writers; format_table lists them.
void write_debug_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_intel_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_motorola_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_tagged_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_tektronix_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_ascii_hex_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_generic_record(int kind, output_lane& lane, const uint8_t* bytes, int count);

// Per-run state of the writers that keep some (reset_formats_state).
void reset_motorola_state();
void reset_tagged_state();
