#include "base/name_pool.h"

#include <cstring>

#include "base/conversion.h"

const char* name_pool::copy(run_memory_blocks& memory, const char* text, size_t n) {
  if (block_ == nullptr || n + 1 > capacity_ - used_) {
    // A name longer than a block gets a block of its own size.
    capacity_ = n + 1 > BLOCK_SIZE ? n + 1 : BLOCK_SIZE;
    block_ = static_cast<char*>(memory.allocate(capacity_));
    used_ = 0;
  }
  char* copied = block_ + used_;
  std::memcpy(copied, text, n);
  copied[n] = '\0';
  used_ += n + 1;
  return copied;
}
