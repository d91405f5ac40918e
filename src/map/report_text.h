// Text pieces shared by the JSON map and the memory picture: numbers put
// straight into the output stream, and the reading of names as UTF-8.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formats/formats.h"

inline void put_text(out_stream& out, std::string_view text) { out.put(text.data(), text.size()); }

inline void put_decimal(out_stream& out, uint64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.put(digits, static_cast<size_t>(result.ptr - digits));
}

inline void put_signed(out_stream& out, int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.put(digits, static_cast<size_t>(result.ptr - digits));
}
