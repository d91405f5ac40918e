// Read-back verification: every output file is read again by a reader of
// its format and compared with what its lane handed to the writer.
//
// The expected side is a digest of each lane's stream, kept in checkpoints
// of CHECKPOINT_BYTES data bytes, so that memory stays small at any image
// size; the comparison re-reads a file once and compares checkpoint by
// checkpoint, which lets a difference be named by the line and the address
// where its checkpoint begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct conversion;

// How the record addresses of one output file count its bytes: every unit
// of unit_bytes consecutive data bytes has one address, unit_step above
// the address of the unit before it. Addresses are compared in their low
// address_bits bits, the bits the format's address fields hold.
struct lane_geometry {
  uint32_t unit_bytes;
  uint32_t unit_step;
  int address_bits;
};

// The geometry of every file of a range in the given format (an index of
// the format table); widths in bytes, byte_addresses under -byte.
lane_geometry geometry_for(int format, int32_t memwidth, int32_t romwidth, bool byte_addresses);

constexpr uint32_t CHECKPOINT_BYTES = 4096;

// The digest of one checkpoint and the full record address of its first
// byte.
struct checkpoint {
  uint64_t digest;
  uint32_t address;
};

// What one output file was meant to hold.
struct expected_file {
  std::string name;
  int format;
  lane_geometry geometry;
  std::vector<checkpoint> checkpoints;
  uint64_t data_bytes;
};

class lane_digest;

// The records a recorder keeps for its open lanes, by lane number; only
// the recorders' own files make them (the records' types are complete
// there).
template <class Record>
class lane_slots {
 public:
  // Puts the record in the lane's slot (a negative lane takes none).
  void put(int lane, std::unique_ptr<Record> record) {
    if (lane < 0) return;
    if (static_cast<size_t>(lane) >= slots_.size()) slots_.resize(static_cast<size_t>(lane) + 1);
    slots_[static_cast<size_t>(lane)] = std::move(record);
  }
  // The lane's record, or null.
  Record* find(int lane) const {
    if (lane < 0 || static_cast<size_t>(lane) >= slots_.size()) return nullptr;
    return slots_[static_cast<size_t>(lane)].get();
  }
  // Takes the lane's record out of its slot; null when it has none.
  std::unique_ptr<Record> take(int lane) {
    if (find(lane) == nullptr) return nullptr;
    return std::move(slots_[static_cast<size_t>(lane)]);
  }

 private:
  std::vector<std::unique_ptr<Record>> slots_;
};

// What the engine tells about every lane while its file is open: the
// -verify recorder keeps a digest of it, the -compare recorder compares it
// with the file of that name as it comes.
class lane_recorder {
 public:
  virtual ~lane_recorder() = default;
  // The lane's file was opened with this name.
  virtual void open_lane(int lane, const char* name, int format, const lane_geometry& geometry) = 0;
  // words ROM words handed to the lane's writer: word i is the word_bytes
  // bytes at bytes + i * stride and carries the record address rom_addr +
  // i * (the address step of word_bytes bytes). One call per run.
  virtual void feed(int lane, uint32_t rom_addr, const uint8_t* bytes, uint32_t stride,
                    uint32_t word_bytes, uint32_t words) = 0;
  // The lane's file was closed.
  virtual void close_lane(int lane) = 0;
  // All lanes of a range at once, as write_lanes hands them on: n bytes
  // of whole memory words (in lane order, after arrange_bytes) whose first
  // word carries the record address rom_addr. Lane k takes the k-th ROM
  // slice of every word when the ROMs are narrower than the memory; one
  // lane takes them all when they are not.
  void feed_range(uint32_t rom_addr, const uint8_t* data, uint32_t n, int32_t memwidth,
                  int32_t romwidth);
};

// Records the stream of every lane while its file is open.
class verify_recorder final : public lane_recorder {
 public:
  verify_recorder();
  ~verify_recorder() override;
  verify_recorder(const verify_recorder&) = delete;
  verify_recorder& operator=(const verify_recorder&) = delete;

  void open_lane(int lane, const char* name, int format, const lane_geometry& geometry) override;
  void feed(int lane, uint32_t rom_addr, const uint8_t* bytes, uint32_t stride, uint32_t word_bytes,
            uint32_t words) override;
  // The lane's record joins files().
  void close_lane(int lane) override;

  // Every closed file, in the order of closing.
  const std::vector<expected_file>& files() const { return files_; }

 private:
  lane_slots<lane_digest> lanes_;
  std::vector<expected_file> files_;
};

enum verify_status {
  VERIFY_OK = 0,
  VERIFY_NOT_REGULAR = 1,  // a device or a pipe: nothing to read back
  VERIFY_CANNOT_OPEN = 2,
  VERIFY_FAILED = 3,  // a difference or an unreadable record
};

struct verify_outcome {
  verify_status status;
  unsigned long line;   // FAILED: the line where it went wrong, at or before the difference
  uint32_t address;     // FAILED: an address at or before the first difference
  uint64_t data_bytes;  // OK: the data bytes the file holds
  const char* reason;   // FAILED: what was wrong, for the curious (static text)
};

// Reads the file at path (the file's own name, in the run's folder, when
// null) and compares it with what was recorded for it.
verify_outcome verify_file(const conversion& cv, const expected_file& file,
                           const char* path = nullptr);

// Every data byte of a file as its reader gives it: the address of its
// unit (all bits the format holds), its index within the unit, and the
// line it stands on.
using byte_visitor = void (*)(void* context, uint32_t address, uint32_t index, uint8_t byte,
                              unsigned long line);

struct read_outcome {
  bool ok;
  unsigned long line;  // not ok: the line of the offending record
  const char* reason;  // not ok: what was wrong (static text)
  uint64_t data_bytes;
};

// Reads a file of the given format through its reader alone; with crlf
// every line must end with CR LF, as under -crlf.
read_outcome read_output_file(int format, const char* path, const lane_geometry& geometry,
                              byte_visitor visit, void* context, bool crlf = false);

// -compare: what the comparison of one existing file with the bytes its
// lane produced found. Bytes are compared by their address in the file.
struct compare_result {
  std::string name;
  uint64_t matched = 0;
  uint64_t differing = 0;
  uint64_t only_in_file = 0;
  uint64_t only_in_conversion = 0;
  bool missing = false;
  // A damaged file, or one not in the run's format: the reader's text and
  // its line; nothing more of the file is compared then.
  const char* fault = nullptr;
  unsigned long fault_line = 0;
  // The first differing byte (in address order), when differing is not 0.
  unsigned long difference_line = 0;
  uint32_t difference_address = 0;
  uint8_t file_byte = 0;
  uint8_t conversion_byte = 0;
};

class lane_comparison;

// Compares every lane's stream with the existing file of its name while
// the conversion runs. A regular file is read alongside the conversion on
// the guess that its data come in ascending address order, which keeps
// memory small at any size; a file out of address order, and one that is
// no regular file (a pipe, a device), is read once into memory, in
// proportion to its size.
class compare_recorder final : public lane_recorder {
 public:
  explicit compare_recorder(const conversion& cv);
  ~compare_recorder() override;
  compare_recorder(const compare_recorder&) = delete;
  compare_recorder& operator=(const compare_recorder&) = delete;

  void open_lane(int lane, const char* name, int format, const lane_geometry& geometry) override;
  void feed(int lane, uint32_t rom_addr, const uint8_t* bytes, uint32_t stride, uint32_t word_bytes,
            uint32_t words) override;
  // The file is read to its end; its result joins results().
  void close_lane(int lane) override;

  // Every compared file, in the order of closing.
  const std::vector<compare_result>& results() const { return results_; }

 private:
  const conversion& cv_;
  lane_slots<lane_comparison> lanes_;
  std::vector<compare_result> results_;
};

// The address bits a format's writer puts into its records.
int written_address_bits(int format);

// What a report (the map, the JSON map, the memory picture) was meant to
// hold: the bytes written to it, kept as a digest of every
// CHECKPOINT_BYTES and the line each such stretch begins on.
class text_record {
 public:
  void add(const char* bytes, size_t n);
  // Reads the file at path and compares it with what was added: true with
  // line 0 when it holds exactly that, true with the line where the first
  // differing stretch begins when it does not; false when it cannot be read.
  bool compare(const char* path, unsigned long& line) const;

 private:
  struct stretch {
    uint64_t digest;
    unsigned long line;
  };
  std::vector<stretch> closed_;
  stretch open_{0, 1};
  size_t open_bytes_ = 0;
  unsigned long line_ = 1;
};
