// Helpers the record writers share to build a record in a lane's line and
// write it out. Building only appends characters at lane.cur; nothing here
// formats a byte through printf.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/formats.h"

namespace record_text {

inline constexpr char UPPER_DIGITS[] = "0123456789ABCDEF";
inline constexpr char LOWER_DIGITS[] = "0123456789abcdef";

// Both digits of every byte value, so a byte costs one table look-up.
constexpr std::array<char, 512> make_digit_pairs() {
  std::array<char, 512> pairs{};
  for (int value = 0; value < 256; ++value) {
    pairs[2 * value] = UPPER_DIGITS[value >> 4];
    pairs[2 * value + 1] = UPPER_DIGITS[value & 0xF];
  }
  return pairs;
}
inline constexpr std::array<char, 512> DIGIT_PAIRS = make_digit_pairs();

// The sum of both digit values of every byte value, one look-up a byte.
constexpr std::array<uint8_t, 256> make_digit_value_sums() {
  std::array<uint8_t, 256> sums{};
  for (int value = 0; value < 256; ++value)
    sums[value] = static_cast<uint8_t>((value >> 4) + (value & 0xF));
  return sums;
}
inline constexpr std::array<uint8_t, 256> DIGIT_VALUE_SUMS = make_digit_value_sums();

inline void put_digit_pair(char* out, uint8_t value) {
  std::memcpy(out, &DIGIT_PAIRS[2 * size_t{value}], 2);
}

inline size_t pending_length(const output_lane& lane) {
  return static_cast<size_t>(lane.cur - lane.line);
}
inline bool has_pending(const output_lane& lane) { return lane.cur != lane.line; }

// Room left in the line for more characters.
inline size_t room_left(const output_lane& lane) { return LINE_SIZE - pending_length(lane); }

// Fixed texts only, so that their length is known when compiling.
template <size_t N>
inline void append_text(output_lane& lane, const char (&text)[N]) {
  std::memcpy(lane.cur, text, N - 1);
  lane.cur += N - 1;
}
inline void append_char(output_lane& lane, char c) { *lane.cur++ = c; }

// Exactly digits upper-case digits of value (the high ones dropped), a
// pair at a time.
inline void append_hex(output_lane& lane, uint32_t value, int digits) {
  if (digits % 2 != 0) *lane.cur++ = UPPER_DIGITS[(value >> (4 * (digits - 1))) & 0xF];
  for (int shift = 8 * (digits / 2 - 1); shift >= 0; shift -= 8, lane.cur += 2)
    put_digit_pair(lane.cur, static_cast<uint8_t>(value >> shift));
}

// Sum of the bytes of the low `digits` / 2 bytes of value, as its digit
// pairs stand for them.
inline unsigned pair_sum(uint32_t value, int digits) {
  unsigned sum = 0;
  for (int i = 0; i < digits / 2; ++i, value >>= 8) sum += value & 0xFF;
  return sum;
}

// Sum of the values of the low `digits` hexadecimal digits of value.
inline unsigned digit_sum(uint32_t value, int digits) {
  unsigned sum = 0;
  for (int i = 0; i < digits / 2; ++i, value >>= 8) sum += DIGIT_VALUE_SUMS[value & 0xFF];
  if (digits % 2 != 0) sum += value & 0xF;
  return sum;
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
  put_digit_pair(lane.line + pos, static_cast<uint8_t>(value));
}

// How many more data items of `chars` characters a record takes before a
// writer that ends it at `threshold` pending characters, or when an item
// and the `trailer` no longer fit the line, would end it.
inline uint32_t items_that_fit(const output_lane& lane, size_t threshold, size_t chars,
                               size_t trailer) {
  const size_t room_limit = LINE_SIZE + 1 > chars + trailer ? LINE_SIZE + 1 - chars - trailer : 0;
  const size_t limit = threshold < room_limit ? threshold : room_limit;
  const size_t pending = pending_length(lane);
  if (pending >= limit) return 0;
  // One-byte items, the common case, spare the division.
  if (chars == 2) return static_cast<uint32_t>((limit - pending + 1) / 2);
  return static_cast<uint32_t>((limit - pending + chars - 1) / chars);
}

// What one data byte adds to a checksum: its value, or the values of its
// two digits.
enum class byte_weight { VALUE, DIGITS };

template <byte_weight WEIGHT>
inline unsigned weigh(uint8_t byte) {
  if constexpr (WEIGHT == byte_weight::VALUE) return byte;
  return DIGIT_VALUE_SUMS[byte];
}

// Appends `count` words of a run from word `first` on; returns what their
// bytes add to the checksum.
template <byte_weight WEIGHT>
inline unsigned append_run_words(output_lane& lane, const lane_run& run, uint32_t first,
                                 uint32_t count) {
  // Copies, so that the stores into the line cannot make the compiler
  // read the run again.
  const size_t stride = run.stride;
  const int word_bytes = run.word_bytes;
  const uint8_t* word = run.bytes + first * stride;
  char* out = lane.cur;
  unsigned sum = 0;
  if (word_bytes == 1) {
    // Most runs are of one-byte words; unrolled, the loop costs little
    // more than the look-up, the store and the sum of each byte.
#pragma GCC unroll 4
    for (uint32_t i = 0; i < count; ++i, word += stride, out += 2) {
      const uint8_t byte = *word;
      put_digit_pair(out, byte);
      sum += weigh<WEIGHT>(byte);
    }
  } else {
    for (uint32_t i = 0; i < count; ++i, word += stride) {
      for (int b = 0; b < word_bytes; ++b, out += 2) {
        const uint8_t byte = word[b];
        put_digit_pair(out, byte);
        sum += weigh<WEIGHT>(byte);
      }
    }
  }
  lane.cur = out;
  return sum;
}

// What `count` bytes add to the checksum.
template <byte_weight WEIGHT>
inline unsigned weigh_bytes(const uint8_t* bytes, int count) {
  unsigned sum = 0;
  for (int i = 0; i < count; ++i) sum += weigh<WEIGHT>(bytes[i]);
  return sum;
}

// Writes the pending text and makes the line empty again.
inline void write_line(output_lane& lane) {
  lane.stream.put(lane.line, pending_length(lane));
  lane.cur = lane.line;
}

// Ends the program with the message that the format cannot take ROM words
// as wide as the current ones.
[[noreturn]] void refuse_rom_width(const char* format_name);

// Ends the program when an item of `chars` characters plus `trailer`
// cannot fit the line even in a fresh record: only ROM words far wider
// than any device come here, and cutting them would misplace data.
inline void require_room(const output_lane& lane, size_t chars, size_t trailer,
                         const char* format_name) {
  if (chars + trailer > room_left(lane)) refuse_rom_width(format_name);
}

// What the run writer of a record format needs to know of it.
struct run_format {
  const char* name;  // for the message about too wide ROM words
  size_t threshold;  // pending characters at which data end a record
  size_t trailer;    // characters a record still takes after its data
  byte_weight weight;
  void (*end_record)(output_lane& lane);
  void (*start_record)(output_lane& lane, uint32_t addr);
  // Null, or whether the word at addr must begin a record of its own
  // although one is pending (Intel: a word in a new 64K page).
  bool (*needs_new_record)(const output_lane& lane, uint32_t addr);
  // Null, or how many words after the one at addr may still join its
  // record (Intel: those in the same 64K page).
  uint32_t (*words_after)(uint32_t addr, uint32_t step);
};

// Writes a run as one REC_DATA call per word would. The first word of
// each stretch gets every check a single word gets and may end or begin a
// record; the words after it that neither fill the record nor meet the
// format's own limit are appended together with it.
inline void write_run_words(output_lane& lane, const lane_run& run, const run_format& format) {
  const size_t chars = 2 * static_cast<size_t>(run.word_bytes);
  uint32_t i = 0;
  while (i < run.words) {
    const uint32_t addr = run.rom_addr + i * run.rom_step;
    if (pending_length(lane) >= format.threshold || chars + format.trailer > room_left(lane))
      format.end_record(lane);
    if (!has_pending(lane) || (format.needs_new_record && format.needs_new_record(lane, addr)))
      format.start_record(lane, addr);
    require_room(lane, chars, format.trailer, format.name);
    // At least this word fits now, so the stretch is never empty.
    uint32_t count =
        std::min(run.words - i, items_that_fit(lane, format.threshold, chars, format.trailer));
    if (format.words_after) count = std::min(count, 1 + format.words_after(addr, run.rom_step));
    lane.record_sum += format.weight == byte_weight::VALUE
                           ? append_run_words<byte_weight::VALUE>(lane, run, i, count)
                           : append_run_words<byte_weight::DIGITS>(lane, run, i, count);
    i += count;
    lane.last_addr = run.rom_addr + (i - 1) * run.rom_step;
  }
}

}  // namespace record_text

// The record writers; format_table lists them.
void write_debug_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_intel_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_motorola_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_tagged_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_tektronix_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_ascii_hex_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
void write_generic_record(int kind, output_lane& lane, const uint8_t* bytes, int count);
// Run writers of the formats that have one (lane_run).
void write_intel_run(output_lane& lane, const lane_run& run);
void write_motorola_run(output_lane& lane, const lane_run& run);
void write_tektronix_run(output_lane& lane, const lane_run& run);
void write_ascii_hex_run(output_lane& lane, const lane_run& run);
void write_debug_run(output_lane& lane, const lane_run& run);
void write_tagged_run(output_lane& lane, const lane_run& run);
void write_generic_run(output_lane& lane, const lane_run& run);

// Per-run state of the writers that keep some (reset_formats_state).
void reset_motorola_state();
void reset_tagged_state();
