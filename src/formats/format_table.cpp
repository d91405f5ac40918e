// The format table, the hex helpers and the writers' shared line tools.
#include <array>
#include <cstdlib>

#include "base/conversion.h"
#include "base/diag.h"
#include "base/settings.h"
#include "formats/formats.h"
#include "formats/record_text.h"

static_assert(FMT_TEKTRONIX == DEFAULT_FORMAT);

const format_entry format_table[FORMAT_COUNT] = {
    {"DEBUG", 1, ".d00", write_debug_record, write_debug_run, 0, false},
    {"Intel", 1, ".i00", write_intel_record, write_intel_run, 255, false},
    {"Motorola-S", 1, ".m00", write_motorola_record, write_motorola_run, 251, false},
    {"Motorola-S1", 1, ".m00", write_motorola_record, write_motorola_run, 252, false},
    {"Motorola-S2", 1, ".m00", write_motorola_record, write_motorola_run, 251, false},
    {"Motorola-S3", 1, ".m00", write_motorola_record, write_motorola_run, 250, false},
    {"QZ-Tagged", 2, ".t00", write_tagged_record, write_tagged_run, 0, false},
    {"Extended Tektronix", 1, ".x00", write_tektronix_record, write_tektronix_run, 120, false},
    {"ASCII-Hex", 1, ".a00", write_ascii_hex_record, write_ascii_hex_run, 255, false},
    {"Generic", 1, ".s00", write_generic_record, write_generic_run, 0, false},
    {"Binary", 1, ".b00", write_binary_record, write_binary_run, 0, true},
};

void check_record_length(conversion& cv) {
  conversion_settings_record& settings = cv.settings;
  if (!settings.reclen_given) return;
  const format_entry& row = format_table[settings.format];
  if (row.max_reclen == 0) {
    emit_message(cv, SEV_WARNING, "-reclen has no effect with %s format (ignored)", row.name);
    settings.reclen = 0;
  } else if (settings.reclen < 1 || settings.reclen > row.max_reclen) {
    emit_message(cv, SEV_WARNING, "illegal value %ld for -reclen (ignored)",
                 static_cast<long>(settings.reclen));
    settings.reclen = 0;
  }
}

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
    entries[word] = static_cast<uint32_t>(UPPER_DIGITS[first >> 4]) |
                    static_cast<uint32_t>(UPPER_DIGITS[first & 0xF]) << 8 |
                    static_cast<uint32_t>(UPPER_DIGITS[second >> 4]) << 16 |
                    static_cast<uint32_t>(UPPER_DIGITS[second & 0xF]) << 24;
  }
  return entries;
}
}  // namespace

constexpr std::array<uint32_t, 65536> WORD_DIGITS = make_word_digits();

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

void refuse_rom_width(conversion& cv, const char* format_name) {
  emit_message(cv, SEV_FATAL, "ROM width too wide for %s format (aborting)", format_name);
}

}  // namespace record_text
