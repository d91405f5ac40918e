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
#include "formats/formats.h"
#include "verify/stream_digest.h"
#include "verify/tolerant.h"
#include "verify/verify.h"

namespace {

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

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
    const uint64_t index = uint64_t{position.index} + n;
    position.unit =
        static_cast<uint32_t>((position.unit + index / unit_bytes * geometry.unit_step) & mask);
    position.index = static_cast<uint32_t>(index % unit_bytes);
    bytes += n;
    count -= n;
  }
}

// Where a file's data come from, segment by segment in ascending key
// order. fault() tells why next() found nothing more, when it was not the
// end of the file.
class file_side {
 public:
  virtual ~file_side() = default;
  virtual bool next(segment& out) = 0;
  const char* fault() const { return fault_; }
  unsigned long fault_line() const { return fault_line_; }

 protected:
  void fail(unsigned long line, const char* reason) {
    fault_ = reason;
    fault_line_ = line;
  }

 private:
  const char* fault_ = nullptr;
  unsigned long fault_line_ = 0;
};

// A file read line by line through its tolerant reader, each line's chunks
// cut into segments (in the order of the file).
class line_reader {
 public:
  line_reader(std::FILE* file, int format, const lane_geometry& geometry, bool check_data)
      : in_(file), entry_(tolerant_table[format]), geometry_(geometry) {
    state_.check_data = check_data;
  }

  // The next segment; false at the end of the file or at a fault.
  bool next(segment& out, const char*& fault, unsigned long& fault_line) {
    while (pending_.empty()) {
      if (done_) return false;
      if (!read_line(fault, fault_line)) {
        done_ = true;
        return false;
      }
    }
    out = pending_[next_];
    if (++next_ == pending_.size()) {
      pending_.clear();
      next_ = 0;
    }
    return true;
  }

 private:
  bool read_line(const char*& fault, unsigned long& fault_line) {
    const char* text;
    size_t length;
    switch (in_.next(text, length)) {
      case line_source::LINE:
        break;
      case line_source::END:
        // An empty file (/dev/null) holds no data; any other must be
        // complete.
        fault = in_.line_number() == 0 ? nullptr : entry_.check_end(state_);
        fault_line = in_.line_number();
        return false;
      case line_source::TOO_LONG:
        fault = "line too long";
        fault_line = in_.line_number();
        return false;
      case line_source::READ_ERROR:
        fault = "read error";
        fault_line = in_.line_number();
        return false;
    }
    if (length > 0 && text[length - 1] == '\r') --length;
    data_.count = 0;
    if (const char* reason = entry_.read_line(state_, text, length, in_.line_number(), data_)) {
      fault = reason;
      fault_line = in_.line_number();
      return false;
    }
    for (int i = 0; i < data_.count; ++i) {
      const data_chunk& chunk = data_.chunks[i];
      cut_into_segments(geometry_, 0xFFFFFFFFu, chunk_position(geometry_, chunk), chunk.bytes,
                        chunk.count, chunk.line, [&](const segment& s) { pending_.push_back(s); });
    }
    return true;
  }

  line_source in_;
  const tolerant_entry& entry_;
  const lane_geometry& geometry_;
  tolerant_state state_;
  line_data data_;
  std::vector<segment> pending_;
  size_t next_ = 0;
  bool done_ = false;
};

// A file in ascending address order, read alongside the conversion.
class streamed_file final : public file_side {
 public:
  streamed_file(file_handle file, int format, const lane_geometry& geometry)
      : file_(std::move(file)), reader_(file_.get(), format, geometry, true) {}

  bool next(segment& out) override {
    const char* reason = nullptr;
    unsigned long line = 0;
    if (reader_.next(out, reason, line)) return true;
    if (reason) fail(line, reason);
    return false;
  }

 private:
  file_handle file_;
  line_reader reader_;
};

// A file read whole into memory and sorted by address.
class stored_file final : public file_side {
 public:
  stored_file(std::FILE* file, int format, const lane_geometry& geometry) {
    line_reader reader(file, format, geometry, true);
    segment s;
    const char* reason = nullptr;
    unsigned long line = 0;
    while (reader.next(s, reason, line)) {
      segments_.push_back({s.key, bytes_.size(), s.count, s.line});
      bytes_.insert(bytes_.end(), s.bytes, s.bytes + s.count);
    }
    if (reason) {
      fail(line, reason);
      return;
    }
    std::stable_sort(segments_.begin(), segments_.end(),
                     [](const stored& a, const stored& b) { return a.key < b.key; });
    for (size_t i = 1; i < segments_.size(); ++i)
      if (segments_[i - 1].key + segments_[i - 1].count > segments_[i].key) {
        fail(std::max(segments_[i - 1].line, segments_[i].line), "data for an address given twice");
        return;
      }
  }

  bool next(segment& out) override {
    if (fault() || next_ == segments_.size()) return false;
    const stored& s = segments_[next_++];
    out = {s.key, bytes_.data() + s.at, s.count, s.line};
    return true;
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
  size_t next_ = 0;
};

// The first pass over a regular file: whether its data come in ascending
// address order, without reading their digits. A fault counts as out of
// order: the reading into memory then finds it, with every check.
bool in_address_order(std::FILE* file, int format, const lane_geometry& geometry) {
  line_reader reader(file, format, geometry, false);
  segment s;
  const char* reason = nullptr;
  unsigned long line = 0;
  uint64_t end = 0;
  while (reader.next(s, reason, line)) {
    if (s.key < end) return false;
    end = s.key + s.count;
  }
  return reason == nullptr;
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

// One lane: the merge of its bytes with the file's.
class lane_comparison {
 public:
  lane_comparison(const std::string& path, const char* name, int format,
                  const lane_geometry& geometry)
      : geometry_(geometry) {
    result_.name = name;
    geometry_.address_bits = written_address_bits(format);
    mask_ = geometry_.address_bits >= 32 ? 0xFFFFFFFFu : (1u << geometry_.address_bits) - 1;
    open(path, format);
  }

  void feed(uint32_t rom_addr, const uint8_t* bytes, uint32_t stride, uint32_t word_bytes,
            uint32_t words) {
    byte_position position{rom_addr & mask_, 0};
    uint8_t gathered[4096];
    uint32_t n = 0;
    const auto flush = [&] {
      cut_into_segments(geometry_, mask_, position, gathered, n, 0,
                        [&](const segment& s) { take(s); });
      const uint64_t index = uint64_t{position.index} + n;
      position.unit = static_cast<uint32_t>(
          (position.unit + index / geometry_.unit_bytes * geometry_.unit_step) & mask_);
      position.index = static_cast<uint32_t>(index % geometry_.unit_bytes);
      n = 0;
    };
    for (uint32_t w = 0; w < words; ++w) {
      const uint8_t* word = bytes + static_cast<size_t>(w) * stride;
      for (uint32_t i = 0; i < word_bytes; ++i) {
        gathered[n++] = word[i];
        if (n == sizeof gathered) flush();
      }
    }
    if (n > 0) flush();
  }

  compare_result finish() {
    if (side_ && !result_.fault) {
      segment s;
      while (side_->next(s)) file_bytes_ += s.count;
      note_fault();
    }
    if (result_.fault) {
      // Nothing of a damaged file counts, however far it was read.
      result_.matched = result_.differing = result_.only_in_conversion = 0;
    } else if (!result_.missing) {
      result_.only_in_file = file_bytes_ - result_.matched - result_.differing;
    }
    side_.reset();
    return result_;
  }

 private:
  void open(const std::string& path, int format) {
    struct stat info;
    const bool found = stat(path.c_str(), &info) == 0;
    if (!found && errno == ENOENT) {
      result_.missing = true;
      return;
    }
    const bool regular = found && S_ISREG(info.st_mode);
    file_handle file(std::fopen(path.c_str(), "rb"));
    if (!file) {
      result_.fault = "cannot be opened";
      return;
    }
    if (regular && in_address_order(file.get(), format, geometry_) &&
        std::fseek(file.get(), 0, SEEK_SET) == 0) {
      side_ = std::make_unique<streamed_file>(std::move(file), format, geometry_);
      return;
    }
    if (regular) std::rewind(file.get());
    side_ = std::make_unique<stored_file>(file.get(), format, geometry_);
    note_fault();
  }

  void note_fault() {
    if (side_ && side_->fault() && !result_.fault) {
      result_.fault = side_->fault();
      result_.fault_line = side_->fault_line();
    }
  }

  // One segment of the conversion against the file, both in ascending key
  // order.
  void take(segment conv) {
    if (result_.missing || result_.fault) {
      result_.only_in_conversion += conv.count;
      return;
    }
    while (conv.count > 0) {
      if (!have_) {
        if (!side_->next(file_)) {
          note_fault();
          result_.only_in_conversion += conv.count;
          return;
        }
        have_ = true;
        file_bytes_ += file_.count;
      }
      if (file_.key + file_.count <= conv.key) {
        have_ = false;
        continue;
      }
      if (file_.key > conv.key) {
        const uint32_t n =
            static_cast<uint32_t>(std::min<uint64_t>(conv.count, file_.key - conv.key));
        result_.only_in_conversion += n;
        advance(conv, n);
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
      if (result_.differing++ == 0) {
        result_.difference_line = file.line;
        result_.difference_address = static_cast<uint32_t>((file.key + i) / geometry_.unit_bytes);
        result_.file_byte = file.bytes[i];
        result_.conversion_byte = conv.bytes[i];
      }
    }
  }

  lane_geometry geometry_;
  uint32_t mask_;
  compare_result result_;
  std::unique_ptr<file_side> side_;
  segment file_{};
  bool have_ = false;
  uint64_t file_bytes_ = 0;
};

compare_recorder::compare_recorder(const conversion& cv) : cv_(cv) {}

compare_recorder::~compare_recorder() = default;

void compare_recorder::open_lane(int lane, const char* name, int format,
                                 const lane_geometry& geometry) {
  if (lane < 0 || format < 0 || format >= READER_COUNT) return;
  if (static_cast<size_t>(lane) >= lanes_.size()) lanes_.resize(static_cast<size_t>(lane) + 1);
  lanes_[static_cast<size_t>(lane)] =
      std::make_unique<lane_comparison>(in_folder(cv_, name), name, format, geometry);
}

void compare_recorder::feed(int lane, uint32_t rom_addr, const uint8_t* bytes, uint32_t stride,
                            uint32_t word_bytes, uint32_t words) {
  if (lane < 0 || static_cast<size_t>(lane) >= lanes_.size()) return;
  if (lane_comparison* comparison = lanes_[static_cast<size_t>(lane)].get())
    comparison->feed(rom_addr, bytes, stride, word_bytes, words);
}

void compare_recorder::close_lane(int lane) {
  if (lane < 0 || static_cast<size_t>(lane) >= lanes_.size()) return;
  std::unique_ptr<lane_comparison>& comparison = lanes_[static_cast<size_t>(lane)];
  if (!comparison) return;
  results_.push_back(comparison->finish());
  comparison.reset();
}
