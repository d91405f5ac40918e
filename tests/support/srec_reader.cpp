/*
 * Passes a file to srec_cat through a shell pipe and turns its printed hex dump into a map from
 * address to byte, or has it write a binary image. srec_reader_of supplies the format option for
 * both.
 */
#include "support/srec_reader.h"

#include <cstdio>

#include "formats/formats.h"

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Lines of srec_cat's own messages ("srec_cat: ...") are no dump rows.
bool all_hex_digits(const std::string& text) {
  // Empty text would pass, but read_back hands over exactly eight characters.
  for (char c : text)
    if (!is_hex_digit(c)) return false;
  return true;
}

}  // namespace

// srec_cat's hex dump: "AAAAAAAA: dd dd .." with 16 byte columns, the
// columns without data left blank.
bool read_back(const std::string& path, const char* reader, byte_map& bytes, std::string& output) {
  std::string command = "srec_cat '" + path + "' " + reader + " -o - -hex_dump 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    output += line;
    std::string text(line);
    // The length test comes first because it guards the access to text[8] and the substring.
    if (text.size() < 10 || text[8] != ':' || !all_hex_digits(text.substr(0, 8))) continue;
    uint32_t row = static_cast<uint32_t>(std::stoul(text.substr(0, 8), nullptr, 16));
    for (uint32_t column = 0; column < 16; ++column) {
      // In "00000100: 41 42" column 0 starts at position 10 and column 1 at 13, giving 0x41 at
      // 0x100 and 0x42 at 0x101. Blank columns fail the digit test and add no entry.
      size_t pos = 10 + 3 * column;
      if (pos + 1 >= text.size() || !is_hex_digit(text[pos]) || !is_hex_digit(text[pos + 1]))
        continue;
      bytes[row + column] = static_cast<uint8_t>(std::stoul(text.substr(pos, 2), nullptr, 16));
    }
  }
  return pclose(pipe) == 0;
}

bool srec_to_binary(const std::string& path, const char* reader, const std::string& out_path,
                    std::string& output) {
  std::string command = "srec_cat '" + path + "' " + reader + " -o '" + out_path + "' -binary 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return false;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) output += line;
  return pclose(pipe) == 0;
}

const char* srec_reader_of(int format_row) {
  switch (format_row) {
    case FMT_INTEL:
      return "-Intel";
    case FMT_MOTOROLA:
    case FMT_MOTOROLA_S1:
    case FMT_MOTOROLA_S2:
    case FMT_MOTOROLA_S3:
      return "-Motorola";
    case FMT_TEKTRONIX:
      return "-Tektronix_Extended";
    case FMT_ASCII_HEX:
      return "-Ascii_Hex";
    case FMT_BINARY:
      return "-binary";
    default:
      // Check for null before calling the readers, which append the option to a std::string.
      return nullptr;
  }
}
