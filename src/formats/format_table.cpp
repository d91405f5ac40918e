// The format table, the hex helpers and the writers' shared line tools.
#include <array>

#include "driver/settings.h"
#include "formats/formats.h"
#include "formats/record_text.h"

const format_entry format_table[FORMAT_COUNT] = {
    {"DEBUG", 1, ".d00", write_debug_record},
    {"Intel", 1, ".i00", write_intel_record},
    {"Motorola-S", 1, ".m00", write_motorola_record},
    {"Motorola-S1", 1, ".m00", write_motorola_record},
    {"Motorola-S2", 1, ".m00", write_motorola_record},
    {"Motorola-S3", 1, ".m00", write_motorola_record},
    {"QZ-Tagged", 2, ".t00", write_tagged_record},
    {"Extended Tektronix", 1, ".x00", write_tektronix_record},
    {"ASCII-Hex", 1, ".a00", write_ascii_hex_record},
    {"Generic", 1, ".s00", write_generic_record},
};

void reset_formats_state() {
  reset_motorola_state();
  reset_tagged_state();
}

namespace {

// Both digits of every byte value, so a byte costs one table look-up.
constexpr std::array<char, 512> make_digit_pairs() {
  std::array<char, 512> pairs{};
  for (int value = 0; value < 256; ++value) {
    pairs[2 * value] = record_text::UPPER_DIGITS[value >> 4];
    pairs[2 * value + 1] = record_text::UPPER_DIGITS[value & 0xF];
  }
  return pairs;
}
constexpr std::array<char, 512> DIGIT_PAIRS = make_digit_pairs();

}  // namespace

int hex_bytes(char* out, const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    out[2 * i] = DIGIT_PAIRS[2 * bytes[i]];
    out[2 * i + 1] = DIGIT_PAIRS[2 * bytes[i] + 1];
  }
  return 2 * count;
}

namespace record_text {

int lower_hex_text(char* out, uint32_t value, int min_digits) {
  int digits = 1;
  while (digits < 8 && (value >> (4 * digits)) != 0) ++digits;
  if (digits < min_digits) digits = min_digits;
  for (int i = 0; i < digits; ++i) {
    int shift = 4 * (digits - 1 - i);
    out[i] = shift < 32 ? LOWER_DIGITS[(value >> shift) & 0xF] : '0';
  }
  return digits;
}

void append_lower_hex(output_lane& lane, uint32_t value, int min_digits) {
  lane.cur += lower_hex_text(lane.cur, value, min_digits);
}

unsigned sum_digit_pairs(const output_lane& lane, size_t from) {
  unsigned sum = 0;
  for (const char* p = lane.line + from; p + 1 < lane.cur; p += 2)
    sum += 16 * hex_value(p[0]) + hex_value(p[1]);
  return sum;
}

void require_room(const output_lane& lane, size_t chars, size_t trailer, const char* format_name) {
  if (chars + trailer <= room_left(lane)) return;
  emit_message(SEV_FATAL, "ROM width too wide for %s format (aborting)", format_name);
}

}  // namespace record_text
