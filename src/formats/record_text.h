// Helpers the record writers share to build a record in a lane's line and
// write it out. Building only appends characters at lane.cur; nothing here
// formats a byte through printf.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/conversion.h"
#include "formats/formats.h"

namespace record_text {

// The run a lane writes for (the engine sets it when it opens the lane).
inline conversion& lane_conversion(const output_lane& lane) { return *lane.cv; }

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

// Exactly digits upper-case digits of value (the high ones dropped), a
// pair at a time.
inline char* put_hex(char* out, uint32_t value, int digits) {
  if (digits % 2 != 0) *out++ = UPPER_DIGITS[(value >> (4 * (digits - 1))) & 0xF];
  for (int shift = 8 * (digits / 2 - 1); shift >= 0; shift -= 8, out += 2)
    put_digit_pair(out, static_cast<uint8_t>(value >> shift));
  return out;
}
inline void append_hex(output_lane& lane, uint32_t value, int digits) {
  lane.cur = put_hex(lane.cur, value, digits);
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

// Ends the conversion with the message that the format cannot take ROM
// words as wide as the current ones.
void refuse_rom_width(conversion& cv, const char* format_name);

// Ends the conversion when an item of `chars` characters plus `trailer`
// cannot fit the line even in a fresh record: only ROM words far wider
// than any device come here, and cutting them would misplace data. False
// then: the writer returns at once, and the engine sees run_stopped().
[[nodiscard]] inline bool require_room(const output_lane& lane, size_t chars, size_t trailer,
                                       const char* format_name) {
  if (chars + trailer <= room_left(lane)) return true;
  refuse_rom_width(lane_conversion(lane), format_name);
  return false;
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

// ---- Whole records straight into the stream ----
//
// Where a record can begin at a word and take its full number of words,
// the run writers build it in the stream's buffer at once instead of in
// the line, eight digits at a time from 64-bit words.

// Bytes read as one little-endian number whatever the host, so the digit
// arithmetic below works on every machine.
inline uint64_t load_le(const uint8_t* bytes, int n) {
  uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&value, bytes, static_cast<size_t>(n));
  } else {
    for (int i = n - 1; i >= 0; --i) value = value << 8 | bytes[i];
  }
  return value;
}
inline void store_le(char* out, uint64_t chars) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &chars, 8);
  } else {
    for (int i = 0; i < 8; ++i, chars >>= 8) out[i] = static_cast<char>(chars & 0xFF);
  }
}

constexpr uint64_t LOW_BYTE_OF_HALVES = 0x00FF00FF00FF00FFull;
constexpr uint64_t LOW_NIBBLE_OF_HALVES = 0x000F000F000F000Full;
constexpr uint64_t EVERY_BYTE = 0x0101010101010101ull;

// Four bytes, one in the low byte of each 16-bit quarter, from four
// consecutive bytes.
inline uint64_t spread_bytes(uint32_t four) {
  uint64_t t = four;
  t = (t | t << 16) & 0x0000FFFF0000FFFFull;
  return (t | t << 8) & LOW_BYTE_OF_HALVES;
}

// The digit values of four spread bytes, high digit first, one a byte.
inline uint64_t spread_nibbles(uint64_t spread) {
  return ((spread >> 4) & LOW_NIBBLE_OF_HALVES) | (spread & LOW_NIBBLE_OF_HALVES) << 8;
}

// Upper-case digit characters of digit values held one a byte: '0' + v,
// and 7 more for the letters.
inline uint64_t digit_chars(uint64_t nibbles) {
  const uint64_t letters = ((nibbles + 6 * EVERY_BYTE) >> 4) & EVERY_BYTE;
  return nibbles + '0' * EVERY_BYTE + letters * 7;
}

// Sum of the four 16-bit quarters of a word.
inline unsigned sum_quarters(uint64_t quarters) {
  return static_cast<unsigned>((quarters * 0x0001000100010001ull) >> 48);
}

// Four spread bytes added up quarter by quarter (VALUE), or their digit
// values byte by byte (DIGITS), so that a record's sum is folded once.
template <byte_weight WEIGHT>
inline void gather(uint64_t& acc, uint64_t spread, uint64_t nibbles) {
  if constexpr (WEIGHT == byte_weight::VALUE) {
    acc += spread;
  } else {
    acc += nibbles;
  }
}
// Sum of the eight bytes of a word, exactly.
inline unsigned sum_bytes(uint64_t bytes) {
  return sum_quarters((bytes & LOW_BYTE_OF_HALVES) + (bytes >> 8 & LOW_BYTE_OF_HALVES));
}
template <byte_weight WEIGHT>
inline unsigned fold(uint64_t acc) {
  if constexpr (WEIGHT == byte_weight::VALUE) return sum_quarters(acc);
  return sum_bytes(acc);
}
// Groups of four bytes that gather() may take before a byte of the
// DIGITS sums could carry (15 each, at most 255).
constexpr uint32_t GROUPS_PER_FOLD = 16;

// Digits of the four bytes spread in `spread`; gathers their weight.
template <byte_weight WEIGHT>
inline void put_spread(char* out, uint64_t spread, uint64_t& acc) {
  const uint64_t nibbles = spread_nibbles(spread);
  store_le(out, digit_chars(nibbles));
  gather<WEIGHT>(acc, spread, nibbles);
}

// Digits of `count` words of a run from word `first` on into out, as
// append_run_words writes them into a line; returns the end and adds the
// bytes' weight to sum. Stores up to 8 characters beyond the end. Reads
// no byte past the last word's except, with two-byte strides, the one
// just after it, so callers keep a word of the run after these.
template <byte_weight WEIGHT>
inline char* put_run_digits(char* out, const lane_run& run, uint32_t first, uint32_t count,
                            unsigned& sum) {
  const size_t stride = run.stride;
  const size_t word_bytes = static_cast<size_t>(run.word_bytes);
  const uint8_t* in = run.bytes + first * stride;
  uint32_t bytes_left;
  uint64_t acc = 0;
  if (word_bytes == 1 && stride == 2) {
    // Every other byte: the other lane's bytes are masked away.
    while (count >= 4) {
      const uint32_t groups = std::min(count / 4, GROUPS_PER_FOLD);
      for (uint32_t g = 0; g < groups; ++g, in += 8, out += 8)
        put_spread<WEIGHT>(out, load_le(in, 8) & LOW_BYTE_OF_HALVES, acc);
      sum += fold<WEIGHT>(acc);
      acc = 0;
      count -= 4 * groups;
    }
    bytes_left = count;
  } else if (word_bytes == stride) {
    bytes_left = static_cast<uint32_t>(count * word_bytes);
    while (bytes_left >= 4) {
      const uint32_t groups = std::min(bytes_left / 4, GROUPS_PER_FOLD);
      for (uint32_t g = 0; g < groups; ++g, in += 4, out += 8)
        put_spread<WEIGHT>(out, spread_bytes(static_cast<uint32_t>(load_le(in, 4))), acc);
      sum += fold<WEIGHT>(acc);
      acc = 0;
      bytes_left -= 4 * groups;
    }
  } else if (word_bytes == 1) {
    for (; count >= 4; count -= 4, in += 4 * stride, out += 8) {
      const uint32_t four = uint32_t{in[0]} | uint32_t{in[stride]} << 8 |
                            uint32_t{in[2 * stride]} << 16 | uint32_t{in[3 * stride]} << 24;
      put_spread<WEIGHT>(out, spread_bytes(four), acc);
      sum += fold<WEIGHT>(acc);
      acc = 0;
    }
    bytes_left = count;
  } else {
    for (; count > 0; --count, in += stride) {
      for (size_t b = 0; b < word_bytes; ++b, out += 2) {
        put_digit_pair(out, in[b]);
        sum += weigh<WEIGHT>(in[b]);
      }
    }
    return out;
  }
  // What is left is less than four bytes, consecutive or one-byte words.
  const size_t step = word_bytes == 1 ? stride : 1;
  for (; bytes_left > 0; --bytes_left, in += step, out += 2) {
    put_digit_pair(out, *in);
    sum += weigh<WEIGHT>(*in);
  }
  return out;
}

// Exactly `digits` (at most 8) upper-case digits of value, as put_hex
// writes them, from one 64-bit word; stores 8 characters whatever the
// length and returns the end of the digits.
inline char* put_hex_wide(char* out, uint32_t value, int digits) {
  const uint32_t first_high =
      (value >> 24) | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | value << 24;
  store_le(out, digit_chars(spread_nibbles(spread_bytes(first_high))) >> (8 * (8 - digits)));
  return out + digits;
}

// Sum of the bytes that the low `digits` (even, at most 8) digits of value
// stand for, as pair_sum gives it.
inline unsigned pair_sum_wide(uint32_t value, int digits) {
  const uint64_t kept = value & ((uint64_t{1} << (4 * digits)) - 1);
  return sum_quarters(spread_bytes(static_cast<uint32_t>(kept)));
}

// The four upper-case digits of every two-byte word, indexed by its bytes
// as a little-endian number (first byte low), the first digit in the low
// byte of the entry: one look-up instead of the digit arithmetic for the
// two-byte words of 16-bit ROMs.
extern const std::array<uint32_t, 65536> WORD_DIGITS;

inline uint64_t two_word_digits(uint32_t first, uint32_t second) {
  return WORD_DIGITS[first] | uint64_t{WORD_DIGITS[second]} << 32;
}

// Lower-case digits of value, at least min_digits (at most 8) of them, as
// lower_hex_text writes them; stores 8 characters whatever the length and
// returns the length.
inline int put_lower_hex(char* out, uint32_t value, int min_digits) {
  const int needed = (static_cast<int>(std::bit_width(value)) + 3) / 4;
  const int digits = std::max(min_digits, std::max(1, needed));
  // Most significant byte first, so that its digits come first.
  const uint32_t first_high =
      (value >> 24) | (value >> 8 & 0xFF00) | (value << 8 & 0xFF0000) | value << 24;
  const uint64_t nibbles = spread_nibbles(spread_bytes(first_high));
  const uint64_t letters = ((nibbles + 6 * EVERY_BYTE) >> 4) & EVERY_BYTE;
  const uint64_t chars = nibbles + '0' * EVERY_BYTE + letters * ('a' - '0' - 10);
  store_le(out, chars >> (8 * (8 - digits)));
  return digits;
}

// Both digits of every byte value and a blank, four characters a value so
// that one store puts the three that count.
constexpr std::array<uint32_t, 256> make_digit_pairs_blank() {
  std::array<uint32_t, 256> entries{};
  for (int value = 0; value < 256; ++value) {
    const uint32_t hi = static_cast<unsigned char>(UPPER_DIGITS[value >> 4]);
    const uint32_t lo = static_cast<unsigned char>(UPPER_DIGITS[value & 0xF]);
    entries[value] = hi | lo << 8 | uint32_t{' '} << 16 | uint32_t{' '} << 24;
  }
  return entries;
}
inline constexpr std::array<uint32_t, 256> DIGIT_PAIRS_BLANK = make_digit_pairs_blank();

// Two digits and a blank at out; writes a fourth character that the next
// text overwrites, so out needs one character of room more.
inline void put_pair_blank(char* out, uint8_t value) {
  uint32_t entry = DIGIT_PAIRS_BLANK[value];
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &entry, 4);
  } else {
    for (int i = 0; i < 4; ++i, entry >>= 8) out[i] = static_cast<char>(entry & 0xFF);
  }
}

// Two digits and a blank for each of `count` bytes taken `step` bytes
// apart (STEP when not 0, known when compiling); returns the end. Writes
// up to two characters beyond the end, which the next text overwrites.
// Two bytes' texts go out in one 64-bit store.
template <size_t STEP>
inline char* put_pairs_blank_at(char* out, const uint8_t* in, size_t step, uint32_t count) {
  if constexpr (STEP != 0) step = STEP;
  constexpr uint32_t THREE_CHARS = 0xFFFFFF;
  for (; count >= 4; count -= 4, in += 4 * step, out += 12) {
    store_le(out, (DIGIT_PAIRS_BLANK[in[0]] & THREE_CHARS) | uint64_t{DIGIT_PAIRS_BLANK[in[step]]}
                                                                 << 24);
    store_le(out + 6, (DIGIT_PAIRS_BLANK[in[2 * step]] & THREE_CHARS) |
                          uint64_t{DIGIT_PAIRS_BLANK[in[3 * step]]} << 24);
  }
  for (; count > 0; --count, in += step, out += 3) put_pair_blank(out, *in);
  return out;
}
// The same for any step; the common ones (one-byte words of 16-bit memory,
// consecutive bytes) with the byte offsets fixed. The step is a copy, so
// that the stores cannot make the compiler read it again for every byte.
inline char* put_pairs_blank(char* out, const uint8_t* in, size_t step, uint32_t count) {
  if (step == 2) return put_pairs_blank_at<2>(out, in, step, count);
  if (step == 1) return put_pairs_blank_at<1>(out, in, step, count);
  return put_pairs_blank_at<0>(out, in, step, count);
}

// Number of words of word_chars characters each that an empty record of
// `header` characters takes before data call for a new one, as the
// threshold and room checks of a writer decide it word by word.
constexpr uint32_t words_per_record(size_t header, size_t threshold, size_t word_chars,
                                    size_t trailer) {
  uint32_t words = 0;
  for (size_t pending = header;
       pending < threshold && word_chars + trailer <= LINE_SIZE - pending && words < LINE_SIZE;
       pending += word_chars)
    ++words;
  return words;
}

// Extra room a direct record asks for beyond its own text, for the
// overlong stores of put_run_digits and put_pair_blank.
constexpr size_t DIRECT_SLACK = 8;

// The run loop of the formats that write whole records directly. While a
// run has more words than a whole record and the next word would begin a
// record (`closed`), `direct` may write the next `per_record` words as one
// record straight into the stream (returning false when it must not, for
// instance at an address the format treats specially); otherwise `slow`
// takes words the way the record writer would and returns how many.
template <typename Closed, typename Direct, typename Slow>
inline void write_run_direct(output_lane& lane, const lane_run& run, uint32_t per_record,
                             Closed closed, Direct direct, Slow slow) {
  uint32_t i = 0;
  while (i < run.words) {
    if (per_record > 0 && run.words - i > per_record && closed(lane) && direct(lane, run, i)) {
      i += per_record;
      continue;
    }
    i += slow(lane, run, i);
  }
}

// Like write_run_direct, for formats whose `direct` writes several whole
// records at once: it is offered every whole record that leaves a word of
// the run after it and returns how many words it wrote (0: none, when it
// must not).
template <typename Closed, typename Direct, typename Slow>
inline void write_run_blocks(output_lane& lane, const lane_run& run, uint32_t per_record,
                             Closed closed, Direct direct, Slow slow) {
  uint32_t i = 0;
  while (i < run.words) {
    if (per_record > 0 && run.words - i > per_record && closed(lane)) {
      const uint32_t taken = direct(lane, run, i, (run.words - i - 1) / per_record);
      if (taken > 0) {
        i += taken;
        continue;
      }
    }
    i += slow(lane, run, i);
  }
}

// Most records a block writer builds in the stream's buffer at once.
constexpr uint32_t RECORDS_PER_BLOCK = 64;

// One stretch of write_run_words: the words from `first` on that go into
// the pending or a new record; returns how many.
inline uint32_t write_run_stretch(output_lane& lane, const lane_run& run, uint32_t first,
                                  const run_format& format) {
  const size_t chars = 2 * static_cast<size_t>(run.word_bytes);
  const uint32_t addr = run.rom_addr + first * run.rom_step;
  if (pending_length(lane) >= format.threshold || chars + format.trailer > room_left(lane))
    format.end_record(lane);
  if (!has_pending(lane) || (format.needs_new_record && format.needs_new_record(lane, addr)))
    format.start_record(lane, addr);
  // A refused word ends the run: the caller's loop is told that all went.
  if (!require_room(lane, chars, format.trailer, format.name)) return run.words - first;
  uint32_t count =
      std::min(run.words - first, items_that_fit(lane, format.threshold, chars, format.trailer));
  if (format.words_after) count = std::min(count, 1 + format.words_after(addr, run.rom_step));
  lane.record_sum += format.weight == byte_weight::VALUE
                         ? append_run_words<byte_weight::VALUE>(lane, run, first, count)
                         : append_run_words<byte_weight::DIGITS>(lane, run, first, count);
  lane.last_addr = run.rom_addr + (first + count - 1) * run.rom_step;
  return count;
}

// Whether the next word of `chars` characters would end the pending
// record of a format that ends records by write_run_words's rule.
inline bool record_closed(const output_lane& lane, const run_format& format, size_t chars) {
  return !has_pending(lane) || pending_length(lane) >= format.threshold ||
         chars + format.trailer > room_left(lane);
}

// Writes a run as one REC_DATA call per word would. The first word of
// each stretch gets every check a single word gets and may end or begin a
// record; the words after it that neither fill the record nor meet the
// format's own limit are appended together with it.
inline void write_run_words(output_lane& lane, const lane_run& run, const run_format& format) {
  for (uint32_t i = 0; i < run.words;) i += write_run_stretch(lane, run, i, format);
}

}  // namespace record_text

// The record writers; format_table lists them.
void write_debug_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                        uint32_t rom_addr);
void write_intel_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                        uint32_t rom_addr);
void write_motorola_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                           uint32_t rom_addr);
void write_tagged_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                         uint32_t rom_addr);
void write_tektronix_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                            uint32_t rom_addr);
void write_ascii_hex_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                            uint32_t rom_addr);
void write_generic_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                          uint32_t rom_addr);
void write_binary_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                         uint32_t rom_addr);
// Run writers of the formats that have one (lane_run).
void write_intel_run(output_lane& lane, const lane_run& run);
void write_motorola_run(output_lane& lane, const lane_run& run);
void write_tektronix_run(output_lane& lane, const lane_run& run);
void write_ascii_hex_run(output_lane& lane, const lane_run& run);
void write_debug_run(output_lane& lane, const lane_run& run);
void write_tagged_run(output_lane& lane, const lane_run& run);
void write_generic_run(output_lane& lane, const lane_run& run);
void write_binary_run(output_lane& lane, const lane_run& run);
