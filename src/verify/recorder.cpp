// The expected side: the digest of every lane's stream while its file is
// open.
#include <memory>
#include <utility>

#include "formats/formats.h"
#include "verify/readers.h"
#include "verify/stream_digest.h"

// Turns what is handed to each lane's writer into a list of checkpoints per file. A lane_digest
// passes its words to a stream_digest, whose callbacks append a checkpoint and later fill in its
// digest; close_lane moves the finished record into files_. A lane must be open before it is fed:
// words for a lane that is not open are dropped without a sign. feed_range cuts whole memory words
// into the slices of the lanes and goes through the same feed.
lane_geometry geometry_for(int format, int32_t memwidth, int32_t romwidth, bool byte_addresses) {
  const int bits = format >= 0 && format < READER_COUNT ? reader_table[format].address_bits : 32;
  if (byte_addresses) return {1, 1, bits};
  // One memory word takes one address in 8- and 16-bit memory, one per
  // 16 bits in wider memory.
  const uint32_t step = memwidth <= 2 ? 1 : static_cast<uint32_t>(memwidth) / 2;
  // A ROM narrower than the memory takes a slice of every memory word; a
  // wider one packs memory words, each of which keeps its own address.
  const int32_t unit = romwidth <= memwidth ? romwidth : memwidth;
  // With memwidth 4 and romwidth 1 this gives unit 1 and step 2; with memwidth 2 and romwidth 4,
  // unit 2 and step 1, so one ROM word spans two addresses.
  return {static_cast<uint32_t>(unit), step, bits};
}

class lane_digest {
 public:
  lane_digest(const char* name, int format, const lane_geometry& geometry)
      : file_{name, format, geometry, {}, 0}, digest_(geometry, {on_begin, on_end, this}) {}

  void feed(uint32_t rom_addr, const uint8_t* bytes, uint32_t stride, uint32_t word_bytes,
            uint32_t words) {
    digest_.add_words({rom_addr, 0}, bytes, stride, word_bytes, words);
  }

  expected_file finish() {
    digest_.finish();
    file_.data_bytes = digest_.bytes();
    return std::move(file_);
  }

 private:
  static void on_begin(void* context, const byte_position& position) {
    auto* self = static_cast<lane_digest*>(context);
    // The digest stays 0 until on_end fills it in; a checkpoint ends before the next begins, so
    // back() is the open one.
    self->file_.checkpoints.push_back({0, position.unit});
  }
  static void on_end(void* context, uint64_t digest) {
    static_cast<lane_digest*>(context)->file_.checkpoints.back().digest = digest;
  }

  expected_file file_;
  // Its hooks hold this object's address, so a lane_digest must not move; growing lanes_ moves
  // just the unique_ptr.
  stream_digest digest_;
};

verify_recorder::verify_recorder() = default;

verify_recorder::~verify_recorder() = default;

void verify_recorder::open_lane(int lane, const char* name, int format,
                                const lane_geometry& geometry) {
  lanes_.put(lane, std::make_unique<lane_digest>(name, format, geometry));
}

void verify_recorder::feed(int lane, uint32_t rom_addr, const uint8_t* bytes, uint32_t stride,
                           uint32_t word_bytes, uint32_t words) {
  if (lane_digest* digest = lanes_.find(lane))
    digest->feed(rom_addr, bytes, stride, word_bytes, words);
}

void lane_recorder::feed_range(uint32_t rom_addr, const uint8_t* data, uint32_t n, int32_t memwidth,
                               int32_t romwidth) {
  if (memwidth <= 0 || romwidth <= 0 || n == 0) return;
  const uint32_t mw = static_cast<uint32_t>(memwidth);
  const uint32_t rw = static_cast<uint32_t>(romwidth);
  if (rw >= mw) return feed(0, rom_addr, data, n, n, 1);
  for (uint32_t k = 0; k < mw / rw; ++k)
    feed(static_cast<int>(k), rom_addr, data + k * rw, mw, rw, n / mw);
}

void verify_recorder::close_lane(int lane) {
  if (std::unique_ptr<lane_digest> digest = lanes_.take(lane)) files_.push_back(digest->finish());
}
