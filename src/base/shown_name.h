// Names read from the COFF file, made safe to show: a hostile file must not
// reach the terminal or the map with escape sequences of its own.
#pragma once

#include <string>

// The name with every control character (a byte below 0x20, and 0x7F)
// written as \xNN in lower-case hex digits; all other bytes unchanged.
std::string shown_name(const char* name);
