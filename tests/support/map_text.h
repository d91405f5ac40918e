// Test support: pieces of expected map-file text shared by the map tests
// and the whole runs that write a map.
#pragma once

#include <string>

inline std::string rule(char c) { return std::string(80, c) + "\n"; }
inline const std::string indent(13, ' ');

// The title block of one range of the translation map. Built by appending:
// a chain of operator+ starting at a literal draws a false -Wrestrict from
// g++ 12 once inlined.
inline std::string range_title(const std::string& text) {
  std::string title = "\n";
  title += rule('-');
  title += text;
  title += '\n';
  title += rule('-');
  return title;
}

inline const std::string translation_title = "\n\nOUTPUT TRANSLATION MAP";

// The register block of a layout-48 boot table with the default values.
inline const std::string default_registers =
    "\nREGISTERS\n"
    "   spc:             00000018\n"
    "   spce:            00000003\n"
    "   arr:             00000800\n"
    "   bkr:             00000010\n"
    "   tcsr:            00000000\n"
    "   trta:            00000001\n"
    "   swwsr:           00007fff\n"
    "   bscr             0000f800\n";
