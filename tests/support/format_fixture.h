// Test support shared by the whole runs that go through every output
// format: the format rows, word patterns and the small COFF programs and
// command files they convert.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "support/coff_writer.h"

struct format_row {
  const char* name;
  const char* option;
  char letter;  // of the file extensions
  int format;
};

inline const std::vector<format_row> FORMAT_ROWS = {
    {"debug", "--d", 'd', FMT_DEBUG},
    {"intel", "-i", 'i', FMT_INTEL},
    {"motorola", "-m", 'm', FMT_MOTOROLA},
    {"motorola_s1", "-m1", 'm', FMT_MOTOROLA_S1},
    {"motorola_s2", "-m2", 'm', FMT_MOTOROLA_S2},
    {"motorola_s3", "-m3", 'm', FMT_MOTOROLA_S3},
    {"tagged", "-t", 't', FMT_TAGGED},
    {"tektronix", "-x", 'x', FMT_TEKTRONIX},
    {"ascii_hex", "-a", 'a', FMT_ASCII_HEX},
    {"generic", "--b", 's', FMT_GENERIC},
};

// Words that differ from their neighbours in every digit position, so that
// a shifted or swapped byte shows.
inline std::vector<uint16_t> word_pattern(int count, uint16_t seed, int step = 0x0305) {
  std::vector<uint16_t> words(count);
  for (int i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(seed + step * i + 7 * i * i);
  return words;
}

// Code low in memory and data across a 16K boundary (where Intel and
// Tektronix files change their segment or record addressing); 116 words,
// 232 bytes, in all. The odd word counts leave half a ROM word at the end
// of each section with 32-bit ROMs.
inline coff_image two_sections() {
  coff_image image;
  image.entry = 0x80;
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = word_pattern(41, 0x1234)});
  image.sections.push_back(
      {.name = ".data", .load_addr = 0x3FF0, .words = word_pattern(75, 0xBEEF)});
  return image;
}

// One section for the boot table, which then holds six words: the block's
// load address and size, its three words and the closing zero.
inline coff_image boot_image() {
  coff_image image;
  image.extra_flags = 0x0020;  // the one-section table layout
  image.entry = 0x1000;
  image.sections.push_back({.name = ".text", .load_addr = 0x1000, .words = {0xd1, 0xd2, 0xd3}});
  image.symbols.push_back({.name = "_main", .value = 0x1000});
  return image;
}

// 0x4000 words from 0x40: under -image every one of them is written.
inline const std::string IMAGE_RANGE_16 =
    "ROMS\n{\n  PAGE 0:\n"
    "    FLASH: origin = 0x40, length = 0x4000, romwidth = 16, memwidth = 16\n}\n";
// .text goes to LOW (two 8-bit files), .data to HIGH (one 16-bit file).
inline const std::string TWO_RANGES =
    "ROMS\n{\n  PAGE 0:\n"
    "    LOW: origin = 0x0000, length = 0x1000, romwidth = 8, memwidth = 16\n"
    "    HIGH: origin = 0x3000, length = 0x2000, romwidth = 16, memwidth = 16\n}\n";
