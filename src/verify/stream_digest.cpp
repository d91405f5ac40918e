#include "verify/stream_digest.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t SEED = 0x6A09E667F3BCC908ull;
constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
// Kept apart from data: an address change and the end of a checkpoint.
constexpr uint64_t JUMP_TAG = 0xA5A5000000000001ull;
constexpr uint64_t END_TAG = 0x5A5A000000000002ull;

}  // namespace

stream_digest::stream_digest(const lane_geometry& geometry, const hooks& hooks)
    : geometry_(geometry),
      mask_(geometry.address_bits >= 32 ? 0xFFFFFFFFu : (1u << geometry.address_bits) - 1),
      hooks_(hooks),
      state_(SEED) {}

void stream_digest::mix(uint64_t value) {
  // Each step is a bijection of the state, so two streams that differ in
  // one word differ in the digest.
  state_ ^= value;
  state_ *= MULTIPLIER;
  state_ ^= state_ >> 29;
}

void stream_digest::mix_pending() {
  mix(pending_);
  pending_ = 0;
  npending_ = 0;
}

byte_position stream_digest::advance(const byte_position& position, uint64_t count) const {
  const uint64_t total = position.index + count;
  const uint64_t units = total / geometry_.unit_bytes;
  return {static_cast<uint32_t>(position.unit + units * geometry_.unit_step),
          static_cast<uint32_t>(total % geometry_.unit_bytes)};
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
  mix(END_TAG | held);
  hooks_.end(hooks_.context, state_);
  state_ = SEED;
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
    for (; i + 8 <= take; i += 8) {
      uint64_t word = 0;
      for (int b = 0; b < 8; ++b) word |= static_cast<uint64_t>(bytes[i + b]) << (8 * b);
      mix(word);
    }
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
  if (words == 0 || word_bytes == 0) return;
  locate(position);
  uint64_t consumed = 0;
  for (uint32_t w = 0; w < words; ++w, bytes += stride) {
    for (uint32_t b = 0; b < word_bytes; ++b) {
      if (left_ == 0) begin_checkpoint(position, consumed);
      push(bytes[b]);
      ++consumed;
      ++total_;
      if (--left_ == 0) end_checkpoint();
    }
  }
  next_ = advance(position, consumed);
}

void stream_digest::finish() {
  if (left_ != 0) end_checkpoint();
}
