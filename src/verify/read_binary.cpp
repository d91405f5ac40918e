// Binary reader: the file is the device's bytes alone, from the range's
// origin on. There is nothing to check but the bytes themselves; they are
// handed on as they come, each at its offset from the first, and the
// whole file counts as line 1.
#include "verify/readers.h"
#include "verify/tolerant.h"

bool read_binary(line_source& in, const chunk_sink& sink, read_failure& failure) {
  uint64_t offset = 0;
  const char* text;
  size_t length;
  for (;;) {
    switch (in.next_block(text, length)) {
      case line_source::LINE: {
        const data_chunk chunk{0, offset, reinterpret_cast<const uint8_t*>(text),
                               static_cast<uint32_t>(length), 1};
        if (chunk.count != 0 && !sink.take(sink.context, chunk)) {
          failure.line = 1;
          failure.reason = nullptr;
          return false;
        }
        offset += length;
        break;
      }
      case line_source::END:
        return true;
      default:
        failure.line = 1;
        failure.reason = "read error";
        return false;
    }
  }
}

// -compare: a block of the file is its bytes at the offset the blocks
// before it reached; nothing in it can be damaged.
const char* read_binary_block(tolerant_state& state, const char* text, size_t length,
                              unsigned long line, line_data& out) {
  out.chunks[0] = {0, state.offset, reinterpret_cast<const uint8_t*>(text),
                   static_cast<uint32_t>(length), line};
  out.count = length > 0 ? 1 : 0;
  state.offset += length;
  return nullptr;
}

const char* binary_end(const tolerant_state&) { return nullptr; }
