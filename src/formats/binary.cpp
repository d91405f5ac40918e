// Binary: the bytes of one ROM device in order, as a device programmer
// takes them. No records, no addresses, no line ends.
//
//   offset 0        k*w        k*w + w - 1
//   | word 0 | ... | ROM word k of the range |  ...  | last ROM word |
//   w: ROM width in bytes; ROM word k lies k ROM words after the range's
//   origin, its bytes in the order the lane writes them.
//
// The file has no addresses, so its bytes must follow each other from the
// range's origin on: the engine fills every hole before data with the
// range's fill pattern (format_entry::raw_image) and completes a last ROM
// word that data leave open. The writer only copies what it is handed.
#include <algorithm>

#include "formats/writers.h"

namespace {

// Consecutive bytes go on as they are; one-byte words at a stride (8-bit
// ROMs on a wider memory) are gathered straight into the stream's buffer.
void put_run_bytes(output_lane& lane, const lane_run& run) {
  const size_t word_bytes = static_cast<size_t>(run.word_bytes);
  if (run.stride == word_bytes) {
    lane.stream.put(reinterpret_cast<const char*>(run.bytes), word_bytes * run.words);
    return;
  }
  // At most this many words a piece, so that a piece always fits the buffer.
  constexpr uint32_t WORDS_PER_PIECE = 4096;
  const uint8_t* in = run.bytes;
  for (uint32_t left = run.words; left > 0;) {
    const uint32_t words = std::min(left, WORDS_PER_PIECE);
    char* out = lane.stream.reserve(words * word_bytes);
    if (out == nullptr) return;  // a stream that is not open drops its text
    if (word_bytes == 1 && run.stride == 2) {
      // 8-bit ROMs on 16-bit memory, the common case: a loop the compiler
      // can widen.
      for (uint32_t w = 0; w < words; ++w) out[w] = static_cast<char>(in[2 * size_t{w}]);
      in += 2 * size_t{words};
      out += words;
    } else if (word_bytes == 1) {
      for (uint32_t w = 0; w < words; ++w, in += run.stride) *out++ = static_cast<char>(*in);
    } else {
      for (uint32_t w = 0; w < words; ++w, in += run.stride, out += word_bytes)
        std::memcpy(out, in, word_bytes);
    }
    lane.stream.commit(out);
    left -= words;
  }
}

// The file has nothing but the bytes: no header, no records, no trailer.
void nothing_to_write(output_lane&) {}
void no_address(output_lane&, uint32_t) {}

bool put_bytes(output_lane& lane, const uint8_t* bytes, int count, uint32_t) {
  lane.stream.put(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count));
  return true;
}

bool write_binary_run(output_lane& lane, const lane_run& run) {
  put_run_bytes(lane, run);
  return true;
}

}  // namespace

const record_writer binary_writer = {.rec_open = nothing_to_write,
                                     .rec_start = no_address,
                                     .rec_data = put_bytes,
                                     .rec_end = nothing_to_write,
                                     .rec_close = nothing_to_write,
                                     .rec_run = write_binary_run,
                                     .variant = 0};
