#include "verify/stream_digest.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr uint64_t SEED = 0x6A09E667F3BCC908ull;
constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
// Kept apart from data: an address change and the end of a checkpoint.
constexpr uint64_t JUMP_TAG = 0xA5A5000000000001ull;
constexpr uint64_t END_TAG = 0x5A5A000000000002ull;

// Eight bytes, the first one least significant, as push() would gather them.
inline uint64_t load_le64(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace

stream_digest::stream_digest(const lane_geometry& geometry, const hooks& hooks)
    : geometry_(geometry),
      mask_(geometry.address_bits >= 32 ? 0xFFFFFFFFu : (1u << geometry.address_bits) - 1),
      hooks_(hooks),
      states_() {
  reset_states();
}

void stream_digest::reset_states() {
  for (int c = 0; c < CHAINS; ++c) states_[c] = SEED + static_cast<uint64_t>(c);
  words_ = 0;
}

namespace {

// Each step is a bijection of the state, so two streams that differ in
// one word differ in the digest.
inline void step(uint64_t& state, uint64_t value) {
  state ^= value;
  state *= MULTIPLIER;
  state ^= state >> 29;
}

}  // namespace

void stream_digest::mix(uint64_t value) { step(states_[words_++ % CHAINS], value); }

// Four words at once, one into each chain, starting with the chain whose
// turn it is.
void stream_digest::mix_four(const uint8_t* bytes) {
  const uint32_t first = words_;
  for (int c = 0; c < CHAINS; ++c) step(states_[(first + c) % CHAINS], load_le64(bytes + 8 * c));
  words_ += CHAINS;
}

void stream_digest::mix_pending() {
  mix(pending_);
  pending_ = 0;
  npending_ = 0;
}

byte_position stream_digest::advance(const byte_position& position, uint64_t count) const {
  // Byte addresses and whole units need no division.
  if (geometry_.unit_bytes == 1)
    return {static_cast<uint32_t>(position.unit + count * geometry_.unit_step), 0};
  const uint64_t total = position.index + count;
  const uint64_t units = total / geometry_.unit_bytes;
  return {static_cast<uint32_t>(position.unit + units * geometry_.unit_step),
          static_cast<uint32_t>(total - units * geometry_.unit_bytes)};
}

// A byte that does not follow the one before it adds its position to the
// digest, in the address bits the format holds.
void stream_digest::locate(const byte_position& position) {
  const bool follows =
      started_ && ((position.unit ^ next_.unit) & mask_) == 0 && position.index == next_.index;
  run_start_ = position;
  if (follows) return;
  if (left_ == 0) begin_checkpoint(position, 0);
  if (npending_ > 0) mix_pending();
  mix(JUMP_TAG);
  mix(static_cast<uint64_t>(position.unit & mask_) << 32 | position.index);
  started_ = true;
}

void stream_digest::begin_checkpoint(const byte_position& position, uint64_t consumed) {
  left_ = CHECKPOINT_BYTES;
  hooks_.begin(hooks_.context, advance(position, consumed));
}

void stream_digest::end_checkpoint() {
  if (npending_ > 0) mix_pending();
  const uint64_t held =
      total_ % CHECKPOINT_BYTES == 0 ? CHECKPOINT_BYTES : total_ % CHECKPOINT_BYTES;
  uint64_t digest = SEED;
  for (int c = 0; c < CHAINS; ++c) step(digest, states_[c]);
  step(digest, END_TAG | held);
  hooks_.end(hooks_.context, digest);
  reset_states();
  left_ = 0;
}

void stream_digest::add(const byte_position& position, const uint8_t* bytes, uint32_t count) {
  if (count == 0) return;
  locate(position);
  uint64_t consumed = 0;
  while (count > 0) {
    if (left_ == 0) begin_checkpoint(position, consumed);
    uint32_t take = std::min(count, left_);
    uint32_t i = 0;
    while (i < take && npending_ != 0) push(bytes[i++]);
    for (; i + 32 <= take; i += 32) mix_four(bytes + i);
    for (; i + 8 <= take; i += 8) mix(load_le64(bytes + i));
    while (i < take) push(bytes[i++]);
    bytes += take;
    count -= take;
    consumed += take;
    total_ += take;
    left_ -= take;
    if (left_ == 0) end_checkpoint();
  }
  next_ = advance(position, consumed);
}

void stream_digest::add_words(const byte_position& position, const uint8_t* bytes, uint32_t stride,
                              uint32_t word_bytes, uint32_t words) {
  if (stride == word_bytes) return add(position, bytes, word_bytes * words);
  // The words gathered into contiguous pieces: one pass of plain copies,
  // then the contiguous digest, beats a digest step per byte.
  uint8_t gathered[4096];
  const uint32_t per_piece = static_cast<uint32_t>(sizeof gathered) / word_bytes;
  byte_position at = position;
  while (words > 0) {
    const uint32_t n = std::min(words, per_piece);
    uint8_t* out = gathered;
    if (word_bytes == 1 && stride == 2) {
      // 8-bit ROMs on 16-bit memory, the common case: a loop the compiler
      // can widen.
      for (uint32_t w = 0; w < n; ++w) out[w] = bytes[2 * static_cast<size_t>(w)];
    } else if (word_bytes == 1) {
      for (uint32_t w = 0; w < n; ++w) out[w] = bytes[static_cast<size_t>(w) * stride];
    } else {
      for (uint32_t w = 0; w < n; ++w, out += word_bytes)
        std::memcpy(out, bytes + static_cast<size_t>(w) * stride, word_bytes);
    }
    add(at, gathered, n * word_bytes);
    at = next_;
    bytes += static_cast<size_t>(n) * stride;
    words -= n;
  }
}

void stream_digest::finish() {
  if (left_ != 0) end_checkpoint();
}
