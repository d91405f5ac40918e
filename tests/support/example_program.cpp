#include "support/example_program.h"

#include <numeric>

namespace {

std::vector<uint16_t> ramp(size_t count, uint16_t first, uint16_t step) {
  std::vector<uint16_t> words(count);
  uint16_t value = first;
  for (uint16_t& word : words) {
    word = value;
    value = static_cast<uint16_t>(value + step);
  }
  return words;
}

}  // namespace

coff_image example_program() {
  coff_image image;
  image.entry = 0x80;
  // Linked for the boot loader that reads a table with a header (control
  // word, register values, entry point).
  image.extra_flags = 0x0010;
  // Code right behind the reset and interrupt vectors of page 0.
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x80, .page = 0, .flags = 0x20, .words = ramp(64, 0x7600, 3)});
  // Constant tables further up in program memory.
  image.sections.push_back(
      {.name = ".const",
       .load_addr = 0x1000,
       .page = 0,
       .flags = 0x40,
       .words = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080}});
  // Initialized variables in data memory (page 1).
  image.sections.push_back({.name = ".data",
                            .load_addr = 0x200,
                            .page = 1,
                            .flags = 0x40,
                            .words = ramp(16, 0xA5, 0x101)});
  // Uninitialized variables: a size but no raw data, so nothing is converted.
  image.sections.push_back({.name = ".bss",
                            .load_addr = 0x300,
                            .page = 1,
                            .flags = 0x80,
                            .no_raw_data = true,
                            .size_override = 0x40});
  image.symbols = {
      {.name = "_c_int00", .value = 0x80, .section = 1, .numaux = 1},
      {.name = "_main", .value = 0x90, .section = 1},
      {.name = "_initialize_peripherals", .value = 0xA0, .section = 1},
      {.name = "local", .value = 0x84, .section = 1, .storage_class = SYM_C_STAT},
      {.name = "_table", .value = 0x1000, .section = 2},
      {.name = "_counter", .value = 0x200, .section = 3},
  };
  return image;
}

coff_image sample_word_program() {
  coff_image image;
  // Distinct from the word's address, so that a termination record shows
  // which of the two it carries.
  image.entry = 0x80;
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x100, .page = 0, .flags = 0x20, .words = {0x1234}});
  return image;
}
