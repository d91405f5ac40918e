// The digest of one file's stream of data bytes with their addresses, in
// checkpoints of CHECKPOINT_BYTES bytes. The expected side (the lane's
// runs) and the read-back side (the records) feed it in pieces of their
// own sizes; the digests agree whenever the bytes, their order and their
// addresses do.
#pragma once

#include <cstdint>

#include "verify/verify.h"

// The place of a data byte: the address of its unit (full; compared in
// the geometry's address bits) and its index within the unit.
struct byte_position {
  uint32_t unit;
  uint32_t index;
};

struct data_chunk;

// The unit address and index of a chunk's first byte.
byte_position chunk_position(const lane_geometry& geometry, const data_chunk& chunk);

class stream_digest {
 public:
  // Called when a checkpoint receives its first byte (at position) and
  // when it is complete (with its digest).
  struct hooks {
    void (*begin)(void* context, const byte_position& position);
    void (*end)(void* context, uint64_t digest);
    void* context;
  };

  stream_digest(const lane_geometry& geometry, const hooks& hooks);

  // Contiguous bytes from position on.
  void add(const byte_position& position, const uint8_t* bytes, uint32_t count);
  // ROM words: word i is the word_bytes bytes at bytes + i * stride, the
  // words following each other without a gap from position on.
  void add_words(const byte_position& position, const uint8_t* bytes, uint32_t stride,
                 uint32_t word_bytes, uint32_t words);
  // Completes the last checkpoint if it holds any byte.
  void finish();

  uint64_t bytes() const { return total_; }

  // The position count bytes after position.
  byte_position advance(const byte_position& position, uint64_t count) const;

 private:
  void locate(const byte_position& position);
  void begin_checkpoint(const byte_position& position, uint64_t consumed);
  void end_checkpoint();
  void push(uint8_t byte) {
    pending_ |= static_cast<uint64_t>(byte) << (8 * npending_);
    if (++npending_ == 8) mix_pending();
  }
  void mix_pending();
  void mix(uint64_t value);
  void mix_four(const uint8_t* bytes);
  void reset_states();

  lane_geometry geometry_;
  uint32_t mask_;
  hooks hooks_;
  byte_position next_{0, 0};
  bool started_ = false;  // a byte was added: next_ is meaningful
  // Four chains of words, word i of a checkpoint going to chain i % 4, so
  // that the multiplications of neighbouring words overlap.
  static constexpr int CHAINS = 4;
  uint64_t states_[CHAINS];
  uint32_t words_ = 0;  // words mixed in the current checkpoint
  uint64_t pending_ = 0;
  int npending_ = 0;
  uint32_t left_ = 0;  // bytes still to come in the current checkpoint; 0: none begun
  uint64_t total_ = 0;
  byte_position run_start_{0, 0};
};
