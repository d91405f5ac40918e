// Test support: pieces of expected map-file text shared by the map tests.
#pragma once

#include <string>

inline std::string rule(char c) { return std::string(80, c) + "\n"; }
inline const std::string indent(13, ' ');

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
