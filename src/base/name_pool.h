// Copies of names kept to the end of a run (command-file words, COFF
// section names), cut from blocks of the run's memory: one allocation per
// block, not per name.
#pragma once

#include <cstddef>

struct run_memory_blocks;

class name_pool {
 public:
  // A NUL-terminated copy of the n bytes at text; it lives as long as the
  // run's memory.
  const char* copy(run_memory_blocks& memory, const char* text, size_t n);

 private:
  static constexpr size_t BLOCK_SIZE = 1024;
  char* block_ = nullptr;
  size_t capacity_ = 0;  // text bytes of the current block
  size_t used_ = 0;
};
