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

// Records the stream of every lane while its file is open.
class verify_recorder {
 public:
  verify_recorder();
  ~verify_recorder();
  verify_recorder(const verify_recorder&) = delete;
  verify_recorder& operator=(const verify_recorder&) = delete;

  // The lane's file was opened with this name.
  void open_lane(int lane, const char* name, int format, const lane_geometry& geometry);
  // words ROM words handed to the lane's writer: word i is the word_bytes
  // bytes at bytes + i * stride and carries the record address rom_addr +
  // i * (the address step of word_bytes bytes). One call per run.
  void feed(int lane, uint32_t rom_addr, const uint8_t* bytes, uint32_t stride, uint32_t word_bytes,
            uint32_t words);
  // All lanes of a range at once, as write_lanes hands them on: n bytes
  // of whole memory words (in lane order, after arrange_bytes) whose first
  // word carries the record address rom_addr. Lane k takes the k-th ROM
  // slice of every word when the ROMs are narrower than the memory; one
  // lane takes them all when they are not.
  void feed_range(uint32_t rom_addr, const uint8_t* data, uint32_t n, int32_t memwidth,
                  int32_t romwidth);
  // The lane's file was closed; its record joins files().
  void close_lane(int lane);

  // Every closed file, in the order of closing.
  const std::vector<expected_file>& files() const { return files_; }

 private:
  std::vector<std::unique_ptr<lane_digest>> lanes_;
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

// Reads a file of the given format through its reader alone.
read_outcome read_output_file(int format, const char* path, const lane_geometry& geometry,
                              byte_visitor visit, void* context);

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
