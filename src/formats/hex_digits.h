// Hexadecimal digits: the tables every writer takes its digits from, the
// digit and byte sums of checksums, and the arithmetic that makes eight
// digits at a time from a 64-bit word. Nothing here knows a lane or a
// record: these are pure functions of bytes, and nothing formats a byte
// through printf.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// Exactly digits upper-case digits of value (the high ones dropped), a
// pair at a time.
inline char* put_hex(char* out, uint32_t value, int digits) {
  if (digits % 2 != 0) *out++ = UPPER_DIGITS[(value >> (4 * (digits - 1))) & 0xF];
  for (int shift = 8 * (digits / 2 - 1); shift >= 0; shift -= 8, out += 2)
    put_digit_pair(out, static_cast<uint8_t>(value >> shift));
  return out;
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

// Lower-case digits of value, at least min_digits of them, as "%0*lx" would;
// returns the length.
int lower_hex_text(char* out, uint32_t value, int min_digits);

// What one data byte adds to a checksum: its value, or the values of its
// two digits.
enum class byte_weight { VALUE, DIGITS };

template <byte_weight WEIGHT>
inline unsigned weigh(uint8_t byte) {
  if constexpr (WEIGHT == byte_weight::VALUE) return byte;
  return DIGIT_VALUE_SUMS[byte];
}

// What `count` bytes add to the checksum.
template <byte_weight WEIGHT>
inline unsigned weigh_bytes(const uint8_t* bytes, int count) {
  unsigned sum = 0;
  for (int i = 0; i < count; ++i) sum += weigh<WEIGHT>(bytes[i]);
  return sum;
}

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
// Sum of the eight bytes of a word, exactly.
inline unsigned sum_bytes(uint64_t bytes) {
  return sum_quarters((bytes & LOW_BYTE_OF_HALVES) + (bytes >> 8 & LOW_BYTE_OF_HALVES));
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

}  // namespace record_text
