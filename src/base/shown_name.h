// Names made safe to show: a hostile COFF file, command file or command
// line must not reach the terminal or the map with escape sequences,
// bidirectional overrides or bytes that are no text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Length of the well-formed UTF-8 sequence at text[0] (of left bytes), or 0
// when the byte there does not begin one: no overlong forms, no
// surrogates, nothing above U+10FFFF.
size_t utf8_sequence_length(const unsigned char* text, size_t left);
// True when the whole text is well-formed UTF-8.
bool is_utf8(std::string_view text);

// The name as the terminal and the text map show it: every byte below
// 0x20, 0x7F, the C1 controls (U+0080-U+009F, and raw bytes 0x80-0x9F),
// the bidirectional and mark controls U+061C, U+200E, U+200F,
// U+202A-U+202E and U+2066-U+2069, and every byte that is not part of
// well-formed UTF-8 are written as \xNN, one per byte, in lower-case hex
// digits; printable UTF-8 stays as it is. Showing a shown name changes
// nothing.
std::string shown_name(std::string_view name);
