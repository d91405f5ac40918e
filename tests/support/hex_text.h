// Test support: bytes written as hexadecimal digit pairs, blanks ignored
// ("12 34" or "1234").
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

inline std::vector<uint8_t> bytes_from_hex(const std::string& digits) {
  std::vector<uint8_t> bytes;
  std::string pair;
  for (char c : digits) {
    if (c == ' ') continue;
    pair += c;
    if (pair.size() == 2) {
      bytes.push_back(static_cast<uint8_t>(std::strtoul(pair.c_str(), nullptr, 16)));
      pair.clear();
    }
  }
  return bytes;
}
