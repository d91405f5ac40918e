// Test support: the ROM words of a DEBUG output file with their addresses.
#pragma once

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

struct rom_word {
  uint32_t addr;
  std::string digits;
  bool operator==(const rom_word&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const rom_word& w) {
  return out << std::hex << w.addr << ":" << w.digits;
}

// Every item of every "ADDR:...: DATA:... :END:" line with its address;
// each item takes one address.
inline std::vector<rom_word> debug_words(const std::string& text) {
  std::vector<rom_word> words;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("ADDR:", 0) != 0) continue;
    uint32_t addr = static_cast<uint32_t>(std::stoul(line.substr(5, 8), nullptr, 16));
    std::istringstream items(line.substr(line.find("DATA:") + 5));
    std::string item;
    while (items >> item && item != ":END:") words.push_back({addr++, item});
  }
  return words;
}
