/*
 * Turns arbitrary bytes into text that can be printed, walking them one UTF-8 sequence at a time.
 * utf8_sequence_length decides where each sequence ends, and its 0 for a malformed one makes
 * is_utf8 fail but shown_name escape a single byte and go on. Well-formed sequences are copied
 * unless is_hidden_control picks them out.
 */
#include "base/shown_name.h"

namespace {

// A well-formed sequence that must not reach a terminal as it is: a
// control character, a C1 control or a bidirectional or mark control.
bool is_hidden_control(const unsigned char* sequence, size_t length) {
  const unsigned char lead = sequence[0];
  switch (length) {
    case 1:
      return lead < 0x20 || lead == 0x7F;
    case 2:
      return (lead == 0xC2 && sequence[1] <= 0x9F) || (lead == 0xD8 && sequence[1] == 0x9C);
    case 3: {
      if (lead != 0xE2) return false;
      const unsigned char second = sequence[1], third = sequence[2];
      // U+200E and U+200F, then U+202A to U+202E; the line below takes U+2066 to U+2069.
      if (second == 0x80) return third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE);
      return second == 0x81 && third >= 0xA6 && third <= 0xA9;
    }
    default:
      return false;
  }
}

void put_escaped(std::string& shown, unsigned char byte) {
  static constexpr char HEX[] = "0123456789abcdef";
  shown += "\\x";
  shown += HEX[byte >> 4];
  shown += HEX[byte & 0xF];
}

}  // namespace

size_t utf8_sequence_length(const unsigned char* text, size_t left) {
  unsigned char lead = text[0];
  if (lead < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80;   // range of the second byte, narrowed so that
  unsigned char high = 0xBF;  // overlong forms and surrogates are refused
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Checked before text[1] is read, so a sequence cut off by the end is refused without reading
  // past it; left must be at least 1.
  if (left < length) return 0;
  if (text[1] < low || text[1] > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (text[i] < 0x80 || text[i] > 0xBF) return 0;
  }
  return length;
}

bool is_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size();) {
    const size_t length = utf8_sequence_length(bytes + i, text.size() - i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string shown_name(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(name.data());
  for (size_t i = 0; i < name.size();) {
    size_t length = utf8_sequence_length(bytes + i, name.size() - i);
    if (length == 0) {
      put_escaped(shown, bytes[i]);
      // Only one byte is skipped, so good text right after a bad byte survives: E2 41 is shown as
      // \xe2A.
      ++i;
      continue;
    }
    if (is_hidden_control(bytes + i, length)) {
      // The whole sequence is escaped, so U+202E becomes \xe2\x80\xae.
      for (size_t k = 0; k < length; ++k) put_escaped(shown, bytes[i + k]);
    } else {
      shown.append(name.data() + i, length);
    }
    i += length;
  }
  return shown;
}
