// Names read from the COFF file, made safe to show.
#include "base/shown_name.h"

std::string shown_name(const char* name) {
  static const char digits[] = "0123456789abcdef";
  std::string shown;
  for (const char* p = name; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != 0x7F) {
      shown += static_cast<char>(c);
      continue;
    }
    shown += "\\x";
    shown += digits[c >> 4];
    shown += digits[c & 0xF];
  }
  return shown;
}
