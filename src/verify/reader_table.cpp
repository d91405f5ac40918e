// The table of readers, one per row of the format table, and the digit
// helpers they share.
#include "formats/formats.h"
#include "verify/readers.h"

static_assert(READER_COUNT == FORMAT_COUNT, "one reader per format row");

// Motorola-S keeps 24 address bits in every form; S1 and QZ-Tagged 16.
const reader_entry reader_table[READER_COUNT] = {
    {"DEBUG", read_debug, 32},         {"Intel", read_intel, 32},
    {"Motorola-S", read_s2, 24},       {"Motorola-S1", read_s1, 16},
    {"Motorola-S2", read_s2, 24},      {"Motorola-S3", read_s3, 24},
    {"QZ-Tagged", read_tagged, 16},    {"Extended Tektronix", read_tektronix, 32},
    {"ASCII-Hex", read_ascii_hex, 32}, {"Generic", read_generic, 32},
};

namespace {

struct digit_tables {
  signed char upper[256];
  signed char lower[256];
  constexpr digit_tables() : upper(), lower() {
    for (int c = 0; c < 256; ++c) upper[c] = lower[c] = -1;
    for (int d = 0; d < 10; ++d) upper['0' + d] = lower['0' + d] = static_cast<signed char>(d);
    for (int d = 0; d < 6; ++d) {
      upper['A' + d] = static_cast<signed char>(10 + d);
      lower['a' + d] = static_cast<signed char>(10 + d);
    }
  }
};

constexpr digit_tables DIGITS;

bool value_of(const signed char* table, const char* text, int n, uint32_t& value) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    int d = table[static_cast<unsigned char>(text[i])];
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  value = v;
  return true;
}

}  // namespace

int upper_digit(char c) { return DIGITS.upper[static_cast<unsigned char>(c)]; }
int lower_digit(char c) { return DIGITS.lower[static_cast<unsigned char>(c)]; }

bool upper_value(const char* text, int n, uint32_t& value) {
  return value_of(DIGITS.upper, text, n, value);
}
bool lower_value(const char* text, int n, uint32_t& value) {
  return value_of(DIGITS.lower, text, n, value);
}

bool upper_bytes(const char* text, uint32_t npairs, uint8_t* out) {
  for (uint32_t i = 0; i < npairs; ++i) {
    int hi = DIGITS.upper[static_cast<unsigned char>(text[2 * i])];
    int lo = DIGITS.upper[static_cast<unsigned char>(text[2 * i + 1])];
    if ((hi | lo) < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}
