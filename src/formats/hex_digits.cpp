// The digit tables too large to build in every file, and the digit
// helpers that are not worth inlining.
#include "formats/hex_digits.h"

#include "formats/formats.h"

// Writes no terminator; the returned length is what callers advance their output pointer by.
int hex_bytes(char* out, const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) record_text::put_digit_pair(out + 2 * i, bytes[i]);
  return 2 * count;
}

namespace record_text {

namespace {
constexpr std::array<uint32_t, 65536> make_word_digits() {
  std::array<uint32_t, 65536> entries{};
  for (uint32_t word = 0; word < 65536; ++word) {
    const uint32_t first = word & 0xFF, second = word >> 8;
    // Bytes 1A 2B load as word 0x2B1A, and the entry holds '1', 'A', '2', 'B' from its low byte
    // up.
    entries[word] = static_cast<uint32_t>(UPPER_DIGITS[first >> 4]) |
                    static_cast<uint32_t>(UPPER_DIGITS[first & 0xF]) << 8 |
                    static_cast<uint32_t>(UPPER_DIGITS[second >> 4]) << 16 |
                    static_cast<uint32_t>(UPPER_DIGITS[second & 0xF]) << 24;
  }
  return entries;
}
}  // namespace

// The header's extern declaration gives this constexpr table external linkage.
constexpr std::array<uint32_t, 65536> WORD_DIGITS = make_word_digits();

int lower_hex_text(char* out, uint32_t value, int min_digits) {
  // Starting at 1 makes zero print one digit; stopping at 8 keeps the shift below 32.
  int digits = 1;
  while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
  if (digits < min_digits) digits = min_digits;
  for (int i = 0; i < digits; ++i) {
    int shift = 4 * (digits - 1 - i);
    // With min_digits 10 the first shifts are 36 and 32, undefined for 32 bits, so those places
    // get '0'.
    out[i] = shift < 32 ? LOWER_DIGITS[(value >> shift) & 0xF] : '0';
  }
  return digits;
}

}  // namespace record_text
