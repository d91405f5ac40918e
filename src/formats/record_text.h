// The line builder: a record is built in its lane's line, appended to at
// lane.cur, patched where a count or checksum waits for its value, and
// written out as one line. Its digits come from hex_digits.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/conversion.h"
#include "formats/formats.h"
#include "formats/hex_digits.h"

namespace record_text {

// The run a lane writes for (the engine sets it when it opens the lane).
inline conversion& lane_conversion(const output_lane& lane) { return *lane.cv; }

inline size_t pending_length(const output_lane& lane) {
  return static_cast<size_t>(lane.cur - lane.line);
}
inline bool has_pending(const output_lane& lane) { return lane.cur != lane.line; }

// Room left in the line for more characters: within the format's own
// line length, or the whole line under -reclen.
inline size_t room_left(const output_lane& lane) {
  const size_t limit = lane.reclen > 0 ? LINE_CAPACITY : LINE_SIZE;
  return limit - pending_length(lane);
}

// What a writer knows of its records' shape, for record_full.
struct record_shape {
  size_t threshold;       // pending characters at which data end a record
  size_t trailer;         // characters a record still takes after its data
  size_t header;          // characters before the first data byte
  size_t chars_per_byte;  // characters one data byte takes
};

// Whether the pending record must end before a data item of item_chars
// characters. Under -reclen when it holds data and the item would take it
// past lane.reclen data bytes (an item is never split: a first item longer
// than that makes a record of its own); otherwise by the format's own
// rule, when the record has reached its threshold or the item and the
// trailer no longer fit the line.
inline bool record_full(const output_lane& lane, size_t item_chars, const record_shape& shape) {
  const size_t pending = pending_length(lane);
  if (lane.reclen == 0)
    return pending >= shape.threshold || item_chars + shape.trailer > room_left(lane);
  if (pending <= shape.header) return false;
  return pending - shape.header + item_chars >
         shape.chars_per_byte * static_cast<size_t>(lane.reclen);
}

// Fixed texts only, so that their length is known when compiling.
template <size_t N>
inline void append_text(output_lane& lane, const char (&text)[N]) {
  std::memcpy(lane.cur, text, N - 1);
  lane.cur += N - 1;
}
inline void append_char(output_lane& lane, char c) { *lane.cur++ = c; }
inline void append_hex(output_lane& lane, uint32_t value, int digits) {
  lane.cur = put_hex(lane.cur, value, digits);
}

// Lower-case digits of value, at least min_digits of them, as "%0*lx" would.
void append_lower_hex(output_lane& lane, uint32_t value, int min_digits);

inline void append_bytes(output_lane& lane, const uint8_t* bytes, int count) {
  lane.cur += hex_bytes(lane.cur, bytes, count);
}

// Overwrites two digits at position pos of the line with a byte value,
// leaving the character after them as it is.
inline void patch_byte(output_lane& lane, size_t pos, unsigned value) {
  put_digit_pair(lane.line + pos, static_cast<uint8_t>(value));
}

// Writes the pending text and makes the line empty again.
inline void write_line(output_lane& lane) {
  lane.stream.put(lane.line, pending_length(lane));
  lane.cur = lane.line;
}

// Ends the conversion with the message that the format cannot take ROM
// words as wide as the current ones.
void refuse_rom_width(conversion& cv, const char* format_name);

// Ends the conversion when an item of `chars` characters plus `trailer`
// cannot fit the line even in a fresh record: only ROM words far wider
// than any device come here, and cutting them would misplace data. False
// then: the writer returns false at once, and the engine stops.
[[nodiscard]] inline bool require_room(const output_lane& lane, size_t chars, size_t trailer,
                                       const char* format_name) {
  if (chars + trailer <= room_left(lane)) return true;
  refuse_rom_width(lane_conversion(lane), format_name);
  return false;
}

}  // namespace record_text
