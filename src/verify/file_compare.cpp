// -compare: each lane's bytes against the existing file of its name, by
// address. Every byte has a key, its unit address times the unit's bytes
// plus its index in the unit, so that both sides become runs of
// consecutive keys ("segments") merged in ascending order.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/diag.h"
#include "base/file_handle.h"
#include "formats/formats.h"
#include "verify/stream_digest.h"
#include "verify/tolerant.h"
#include "verify/verify.h"

namespace {

// Consecutive keys from key on.
struct segment {
  uint64_t key;
  const uint8_t* bytes;
  uint32_t count;
  unsigned long line;
};

uint64_t key_of(const lane_geometry& geometry, const byte_position& position) {
  return uint64_t{position.unit} * geometry.unit_bytes + position.index;
}

// The position n bytes after position, its unit address wrapping at mask.
byte_position moved(const lane_geometry& geometry, const byte_position& position, uint64_t n,
                    uint32_t mask) {
  const uint64_t index = uint64_t{position.index} + n;
  return {static_cast<uint32_t>((position.unit + index / geometry.unit_bytes * geometry.unit_step) &
                                mask),
          static_cast<uint32_t>(index % geometry.unit_bytes)};
}

// Cuts count bytes from position on into segments and hands each to take:
// units that follow each other without a gap (a step of 1) make one
// segment until the address wraps at mask.
template <class Take>
void cut_into_segments(const lane_geometry& geometry, uint32_t mask, byte_position position,
                       const uint8_t* bytes, uint32_t count, unsigned long line, Take take) {
  const uint32_t unit_bytes = geometry.unit_bytes;
  while (count > 0) {
    uint64_t room = unit_bytes - position.index;
    if (geometry.unit_step == 1) room += (uint64_t{mask} - position.unit) * unit_bytes;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(count, room));
    take(segment{key_of(geometry, position), bytes, n, line});
    position = moved(geometry, position, n, mask);
    bytes += n;
    count -= n;
  }
}

// A file read line by line through its tolerant reader.
class line_reader {
 public:
  line_reader(std::FILE* file, int format, bool check_data)
      : in_(file), entry_(tolerant_table[format]), blocks_(format_table[format].raw_image) {
    state_.check_data = check_data;
  }

  // The next line's chunks (in data()); false at the end of the file or at
  // a fault, which fault() then tells.
  bool next_line() {
    if (done_) return false;
    const char* text;
    size_t length;
    const char* fault = nullptr;
    // A binary file is read in blocks; a text file in lines, whatever
    // their line ends.
    switch (blocks_ ? in_.next_block(text, length) : in_.next(text, length)) {
      case line_source::LINE:
        if (!blocks_ && length > 0 && text[length - 1] == '\r') --length;
        data_.count = 0;
        fault = entry_.read_line(state_, text, length, in_.line_number(), data_);
        if (fault == nullptr) return true;
        break;
      case line_source::END:
        // An empty file (/dev/null) holds no data; any other must be
        // complete.
        if (in_.line_number() != 0) fault = entry_.check_end(state_);
        break;
      case line_source::TOO_LONG:
        fault = "line too long";
        break;
      case line_source::READ_ERROR:
        fault = "read error";
        break;
      case line_source::BAD_LINE_END:  // only when a rule for line ends is set
        fault = in_.line_end_fault();
        break;
    }
    fault_ = fault;
    fault_line_ = in_.line_number();
    done_ = true;
    return false;
  }

  const line_data& data() const { return data_; }
  const char* fault() const { return fault_; }
  unsigned long fault_line() const { return fault_line_; }

 private:
  line_source in_;
  const tolerant_entry& entry_;
  const bool blocks_;
  tolerant_state state_;
  line_data data_;
  bool done_ = false;
  const char* fault_ = nullptr;
  unsigned long fault_line_ = 0;
};

// The segments of a file's chunks in the order of the file: a chunk is
// one segment when its units follow each other without a gap, else one
// per unit.
class segment_reader {
 public:
  segment_reader(std::FILE* file, int format, const lane_geometry& geometry)
      : lines_(file, format, true), geometry_(geometry) {}

  bool next(segment& out) {
    while (left_ == 0) {
      if (chunk_ + 1 < lines_.data().count) {
        ++chunk_;
      } else {
        if (!lines_.next_line()) return false;
        chunk_ = 0;
        if (lines_.data().count == 0) {
          chunk_ = -1;
          continue;
        }
      }
      const data_chunk& chunk = lines_.data().chunks[chunk_];
      position_ = chunk_position(geometry_, chunk);
      bytes_ = chunk.bytes;
      left_ = chunk.count;
      line_ = chunk.line;
    }
    uint32_t n = left_;
    if (geometry_.unit_step != 1) n = std::min(n, geometry_.unit_bytes - position_.index);
    out = {key_of(geometry_, position_), bytes_, n, line_};
    position_ = moved(geometry_, position_, n, 0xFFFFFFFFu);
    bytes_ += n;
    left_ -= n;
    return true;
  }

  const char* fault() const { return lines_.fault(); }
  unsigned long fault_line() const { return lines_.fault_line(); }

 private:
  line_reader lines_;
  const lane_geometry& geometry_;
  int chunk_ = -1;
  byte_position position_{};
  const uint8_t* bytes_ = nullptr;
  uint32_t left_ = 0;
  unsigned long line_ = 0;
};

// A file read whole into memory and sorted by address.
class stored_file {
 public:
  stored_file(std::FILE* file, int format, const lane_geometry& geometry) {
    segment_reader reader(file, format, geometry);
    segment s;
    while (reader.next(s)) {
      segments_.push_back({s.key, bytes_.size(), s.count, s.line});
      bytes_.insert(bytes_.end(), s.bytes, s.bytes + s.count);
    }
    if (reader.fault()) {
      fault_ = reader.fault();
      fault_line_ = reader.fault_line();
      return;
    }
    std::stable_sort(segments_.begin(), segments_.end(),
                     [](const stored& a, const stored& b) { return a.key < b.key; });
    for (size_t i = 1; i < segments_.size(); ++i)
      if (segments_[i - 1].key + segments_[i - 1].count > segments_[i].key) {
        fault_ = "data for an address given twice";
        fault_line_ = std::max(segments_[i - 1].line, segments_[i].line);
        return;
      }
  }

  const char* fault() const { return fault_; }
  unsigned long fault_line() const { return fault_line_; }
  uint64_t bytes() const { return bytes_.size(); }
  size_t size() const { return segments_.size(); }
  segment at(size_t i) const {
    const stored& s = segments_[i];
    return {s.key, bytes_.data() + s.at, s.count, s.line};
  }
  // The first segment that ends after key.
  size_t find(uint64_t key) const {
    return static_cast<size_t>(
        std::upper_bound(segments_.begin(), segments_.end(), key,
                         [](uint64_t k, const stored& s) { return k < s.key + s.count; }) -
        segments_.begin());
  }

 private:
  struct stored {
    uint64_t key;
    size_t at;
    uint32_t count;
    unsigned long line;
  };
  std::vector<uint8_t> bytes_;
  std::vector<stored> segments_;
  const char* fault_ = nullptr;
  unsigned long fault_line_ = 0;
};

// The first pass over a regular file: whether its data come in ascending
// address order, without reading their digits. A fault counts as out of
// order: the reading into memory then finds it, with every check.
bool in_address_order(std::FILE* file, int format, const lane_geometry& geometry) {
  line_reader lines(file, format, false);
  uint64_t end = 0;
  while (lines.next_line()) {
    const line_data& data = lines.data();
    for (int i = 0; i < data.count; ++i) {
      const data_chunk& chunk = data.chunks[i];
      const byte_position first = chunk_position(geometry, chunk);
      if (key_of(geometry, first) < end) return false;
      // The key after the chunk's last byte.
      const uint64_t last_index = uint64_t{first.index} + chunk.count - 1;
      const uint64_t last_unit =
          first.unit + last_index / geometry.unit_bytes * uint64_t{geometry.unit_step};
      end = last_unit * geometry.unit_bytes + last_index % geometry.unit_bytes + 1;
    }
  }
  return lines.fault() == nullptr;
}

}  // namespace

int written_address_bits(int format) {
  switch (format) {
    case FMT_MOTOROLA_S1:
    case FMT_TAGGED:
      return 16;
    case FMT_MOTOROLA:
    case FMT_MOTOROLA_S2:
      return 24;
    default:
      return 32;
  }
}

// One lane: the merge of its bytes with the file's. A regular file is
// read alongside the conversion on the guess that its data come in
// address order. Bytes of the conversion that the file has passed by
// without holding them are kept (up to HOLD_LIMIT) until the file shows
// whether it comes back to them: at its end they are only in the
// conversion; at a record out of order the file is read whole into memory
// (from its start, through a second opening) and the kept bytes and all
// that follow are compared from there. Past HOLD_LIMIT, one look through
// the file settles the guess before more is kept.
class lane_comparison {
 public:
  lane_comparison(const std::string& path, const char* name, int format,
                  const lane_geometry& geometry)
      : path_(path), format_(format), geometry_(geometry) {
    result_.name = name;
    geometry_.address_bits = written_address_bits(format);
    mask_ = geometry_.address_bits >= 32 ? 0xFFFFFFFFu : (1u << geometry_.address_bits) - 1;
    open();
  }

  void feed(uint32_t rom_addr, const uint8_t* bytes, uint32_t stride, uint32_t word_bytes,
            uint32_t words) {
    byte_position position{rom_addr & mask_, 0};
    const auto hand_on = [&](const uint8_t* run, uint32_t n) {
      cut_into_segments(geometry_, mask_, position, run, n, 0, [&](const segment& s) { take(s); });
      position = moved(geometry_, position, n, mask_);
    };
    // Words that follow each other in memory go as they are; the slices of
    // narrower lanes are gathered first.
    if (stride == word_bytes) return hand_on(bytes, words * word_bytes);
    uint8_t gathered[4096];
    const uint32_t per_round = sizeof gathered / word_bytes;
    for (uint32_t w = 0; w < words; w += per_round) {
      const uint32_t round = std::min(per_round, words - w);
      const uint8_t* word = bytes + static_cast<size_t>(w) * stride;
      if (word_bytes == 1) {
        for (uint32_t i = 0; i < round; ++i) gathered[i] = word[static_cast<size_t>(i) * stride];
      } else {
        for (uint32_t i = 0; i < round; ++i)
          std::memcpy(gathered + i * word_bytes, word + static_cast<size_t>(i) * stride,
                      word_bytes);
      }
      hand_on(gathered, round * word_bytes);
    }
  }

  compare_result finish() {
    // The rest of the file: only in the file, unless it comes back to
    // bytes kept.
    segment s;
    while (stream_ && fetch(s, UINT64_MAX)) {
    }
    release_held();
    if (result_.fault) {
      // Nothing of a damaged file counts, however far it was read.
      result_.matched = result_.differing = result_.only_in_conversion = 0;
    } else if (!result_.missing) {
      result_.only_in_file = file_bytes_ - result_.matched - result_.differing;
    }
    stream_.reset();
    stream_file_.reset();
    store_.reset();
    return result_;
  }

 private:
  static constexpr uint64_t HOLD_LIMIT = 1024 * 1024;

  bool failed() const { return result_.missing || result_.fault != nullptr; }

  void open() {
    struct stat info;
    const bool found = stat(path_.c_str(), &info) == 0;
    if (!found && errno == ENOENT) {
      result_.missing = true;
      return;
    }
    file_handle file(std::fopen(path_.c_str(), "rb"));
    if (!file) {
      result_.fault = "cannot be opened";
      return;
    }
    if (found && S_ISREG(info.st_mode)) {
      stream_file_ = std::move(file);
      stream_ = std::make_unique<segment_reader>(stream_file_.get(), format_, geometry_);
      return;
    }
    // A pipe or a device can be read only once.
    take_store(file.get());
  }

  void take_store(std::FILE* file) {
    store_ = std::make_unique<stored_file>(file, format_, geometry_);
    if (store_->fault()) {
      result_.fault = store_->fault();
      result_.fault_line = store_->fault_line();
    }
    file_bytes_ = store_->bytes();
  }

  // The file's next segment at or after key, in ascending key order.
  bool fetch(segment& out, uint64_t key) {
    if (failed()) return false;
    if (store_) {
      if (store_next_ == store_->size()) return false;
      out = store_->at(store_next_++);
      return true;
    }
    if (!stream_) return false;
    if (!stream_->next(out)) {
      if (stream_->fault()) {
        result_.fault = stream_->fault();
        result_.fault_line = stream_->fault_line();
      }
      stream_.reset();
      release_held();
      return false;
    }
    if (out.key < stream_end_) {
      switch_to_store(key);
      return fetch(out, key);
    }
    stream_end_ = out.key + out.count;
    file_bytes_ += out.count;
    return true;
  }

  // The file is out of address order: all of it into memory, and the
  // bytes kept compared with it.
  void switch_to_store(uint64_t key) {
    stream_.reset();
    stream_file_.reset();
    file_handle file(std::fopen(path_.c_str(), "rb"));
    if (!file) {
      result_.fault = "cannot be opened";
      return;
    }
    take_store(file.get());
    have_ = false;
    if (failed()) return;
    for (const held_run& run : held_)
      compare_with_store(segment{run.key, held_bytes_.data() + run.at, run.count, 0});
    held_.clear();
    held_bytes_.clear();
    store_next_ = store_->find(key);
  }

  // A stretch of the conversion below where the store cursor stands.
  void compare_with_store(segment conv) {
    for (size_t i = store_->find(conv.key); conv.count > 0 && i < store_->size(); ++i) {
      segment file = store_->at(i);
      if (file.key > conv.key) {
        const uint32_t n =
            static_cast<uint32_t>(std::min<uint64_t>(conv.count, file.key - conv.key));
        result_.only_in_conversion += n;
        advance(conv, n);
        if (conv.count == 0) return;
      }
      advance(file, static_cast<uint32_t>(conv.key - file.key));
      const uint32_t n = std::min(conv.count, file.count);
      compare(conv, file, n);
      advance(conv, n);
    }
    result_.only_in_conversion += conv.count;
  }

  // Bytes of the conversion the file has not given (yet).
  void miss(const segment& conv) {
    if (store_ || !stream_ || rest_in_order_) {
      result_.only_in_conversion += conv.count;
      return;
    }
    if (!held_.empty() && held_.back().key + held_.back().count == conv.key) {
      held_.back().count += conv.count;
    } else {
      held_.push_back({conv.key, held_bytes_.size(), conv.count});
    }
    held_bytes_.insert(held_bytes_.end(), conv.bytes, conv.bytes + conv.count);
    if (held_bytes_.size() <= HOLD_LIMIT) return;
    // Enough kept: one look through the whole file says whether it ever
    // comes back.
    file_handle file(std::fopen(path_.c_str(), "rb"));
    if (file && in_address_order(file.get(), format_, geometry_)) {
      rest_in_order_ = true;
      release_held();
    } else {
      switch_to_store(conv.key + conv.count);
    }
  }

  // Kept bytes the file never came back to.
  void release_held() {
    result_.only_in_conversion += held_bytes_.size();
    held_.clear();
    held_bytes_.clear();
  }

  // One segment of the conversion against the file, both in ascending key
  // order.
  void take(segment conv) {
    while (conv.count > 0) {
      if (failed()) {
        result_.only_in_conversion += conv.count;
        return;
      }
      if (!have_) {
        if (!fetch(file_, conv.key)) {
          // The file has ended (or failed, which counts nothing).
          result_.only_in_conversion += conv.count;
          return;
        }
        have_ = true;
      }
      if (file_.key + file_.count <= conv.key) {
        have_ = false;
        continue;
      }
      if (file_.key > conv.key) {
        segment part = conv;
        part.count = static_cast<uint32_t>(std::min<uint64_t>(conv.count, file_.key - conv.key));
        advance(conv, part.count);
        miss(part);
        continue;
      }
      advance(file_, static_cast<uint32_t>(conv.key - file_.key));
      const uint32_t n = std::min(conv.count, file_.count);
      compare(conv, file_, n);
      advance(conv, n);
      advance(file_, n);
      if (file_.count == 0) have_ = false;
    }
  }

  static void advance(segment& s, uint32_t n) {
    s.key += n;
    s.bytes += n;
    s.count -= n;
  }

  void compare(const segment& conv, const segment& file, uint32_t n) {
    if (std::memcmp(conv.bytes, file.bytes, n) == 0) {
      result_.matched += n;
      return;
    }
    for (uint32_t i = 0; i < n; ++i) {
      if (conv.bytes[i] == file.bytes[i]) {
        ++result_.matched;
        continue;
      }
      // The first difference in address order: kept bytes compared late
      // lie below those compared before them.
      if (result_.differing++ == 0 || file.key + i < difference_key_) {
        difference_key_ = file.key + i;
        result_.difference_line = file.line;
        result_.difference_address = static_cast<uint32_t>((file.key + i) / geometry_.unit_bytes);
        result_.file_byte = file.bytes[i];
        result_.conversion_byte = conv.bytes[i];
      }
    }
  }

  struct held_run {
    uint64_t key;
    size_t at;
    uint32_t count;
  };

  std::string path_;
  int format_;
  lane_geometry geometry_;
  uint32_t mask_;
  compare_result result_;
  file_handle stream_file_;
  std::unique_ptr<segment_reader> stream_;
  uint64_t stream_end_ = 0;
  bool rest_in_order_ = false;
  std::unique_ptr<stored_file> store_;
  size_t store_next_ = 0;
  segment file_{};
  bool have_ = false;
  uint64_t file_bytes_ = 0;
  uint64_t difference_key_ = 0;
  std::vector<held_run> held_;
  std::vector<uint8_t> held_bytes_;
};

compare_recorder::compare_recorder(const conversion& cv) : cv_(cv) {}

compare_recorder::~compare_recorder() = default;

void compare_recorder::open_lane(int lane, const char* name, int format,
                                 const lane_geometry& geometry) {
  if (format < 0 || format >= READER_COUNT) return;
  lanes_.put(lane, std::make_unique<lane_comparison>(in_folder(cv_, name), name, format, geometry));
}

void compare_recorder::feed(int lane, uint32_t rom_addr, const uint8_t* bytes, uint32_t stride,
                            uint32_t word_bytes, uint32_t words) {
  if (lane_comparison* comparison = lanes_.find(lane))
    comparison->feed(rom_addr, bytes, stride, word_bytes, words);
}

void compare_recorder::close_lane(int lane) {
  if (std::unique_ptr<lane_comparison> comparison = lanes_.take(lane))
    results_.push_back(comparison->finish());
}
