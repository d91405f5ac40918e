// Reports are compared byte for byte through digests of 4 KiB stretches:
// the report is never held in memory, and a difference is named by the
// line where its stretch begins.
#include <cstdio>
#include <memory>

#include "base/file_handle.h"
#include "verify/verify.h"

namespace {

constexpr uint64_t OFFSET_BASIS = 0xCBF29CE484222325ull;
constexpr uint64_t PRIME = 0x100000001B3ull;

// One step of a stretch's digest; the writing side and the reading side
// take the same steps.
uint64_t mix(uint64_t digest, unsigned char byte) { return (digest ^ byte) * PRIME; }

}  // namespace

void text_record::add(const char* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (open_bytes_ == 0) open_ = {OFFSET_BASIS, line_};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    open_.digest = mix(open_.digest, byte);
    if (byte == '\n') ++line_;
    if (++open_bytes_ == CHECKPOINT_BYTES) {
      closed_.push_back(open_);
      open_bytes_ = 0;
    }
  }
}

bool text_record::compare(const char* path, unsigned long& line) const {
  file_handle file(std::fopen(path, "rb"));
  if (!file) return false;
  const size_t expected_stretches = closed_.size() + (open_bytes_ != 0 ? 1 : 0);
  unsigned long next_line = 1;
  char buffer[CHECKPOINT_BYTES];
  for (size_t i = 0;; ++i) {
    const size_t n = std::fread(buffer, 1, sizeof buffer, file.get());
    if (std::ferror(file.get())) return false;
    stretch read{OFFSET_BASIS, next_line};
    for (size_t k = 0; k < n; ++k) {
      const auto byte = static_cast<unsigned char>(buffer[k]);
      read.digest = mix(read.digest, byte);
      if (byte == '\n') ++read.line;
    }
    line = next_line;
    next_line = read.line;
    if (n == 0) {
      // The file ends: it must end where the text did.
      if (i != expected_stretches) return true;
      line = 0;
      return true;
    }
    if (i >= expected_stretches) return true;
    const bool last = i == closed_.size();
    const struct stretch& meant = last ? open_ : closed_[i];
    const size_t meant_bytes = last ? open_bytes_ : CHECKPOINT_BYTES;
    if (n != meant_bytes || read.digest != meant.digest) return true;
  }
}
