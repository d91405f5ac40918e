// The read-back side: a file read once through its reader, its stream
// digested as it comes and compared checkpoint by checkpoint with what was
// recorded for it.
#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "base/conversion.h"
#include "base/diag.h"
#include "base/file_handle.h"
#include "verify/readers.h"
#include "verify/stream_digest.h"

namespace {

// The first failure found is the one reported: on_end and finish test failed_ before recording
// another, and verify_file does so before calling refused.
class comparison {
 public:
  // The digest's callbacks get this object's address, so a comparison must not be copied or moved;
  // it keeps only a reference to file, which must outlive it.
  explicit comparison(const expected_file& file)
      : file_(file), digest_(file.geometry, {on_begin, on_end, this}) {}

  static bool take(void* context, const data_chunk& chunk) {
    auto* self = static_cast<comparison*>(context);
    self->line_ = chunk.line;
    self->digest_.add(chunk_position(self->file_.geometry, chunk), chunk.bytes, chunk.count);
    return !self->failed_;
  }

  // After the whole file was read: its last checkpoint and its length.
  void finish(unsigned long last_line) {
    line_ = last_line;
    // Goes before the length tests: ending the last checkpoint can set failed_, and a digest
    // mismatch then takes precedence over a wrong length.
    digest_.finish();
    if (!failed_ && digest_.bytes() < file_.data_bytes)
      fail(last_line, expected_address(index_), "file ends early");
    if (!failed_ && digest_.bytes() > file_.data_bytes)
      fail(begin_line_, begin_address_, "file holds more data than was written");
  }

  // A record the reader refused, in the checkpoint now being read.
  void refused(unsigned long line, const char* reason) {
    fail(line, expected_address(index_), reason);
  }

  bool failed() const { return failed_; }
  const verify_outcome& outcome() const { return outcome_; }
  uint64_t bytes() const { return digest_.bytes(); }

 private:
  static void on_begin(void* context, const byte_position& position) {
    auto* self = static_cast<comparison*>(context);
    self->begin_line_ = self->line_;
    self->begin_address_ = position.unit;
  }

  static void on_end(void* context, uint64_t digest) {
    auto* self = static_cast<comparison*>(context);
    // Counts ended checkpoints, so between calls index_ names the one being read, which is what
    // refused and finish report.
    const size_t i = self->index_++;
    if (self->failed_) return;
    const auto& expected = self->file_.checkpoints;
    if (i >= expected.size()) {
      self->fail(self->begin_line_, self->begin_address_, "file holds more data than was written");
    } else if (expected[i].digest != digest) {
      // A digest covers its whole checkpoint, so the line reported is where that checkpoint began,
      // not where the differing byte stands.
      self->fail(self->begin_line_, expected[i].address, "data differ from what was written");
    }
  }

  // An index past the end gives the last checkpoint's address: with 3 recorded, i = 3 gives that
  // of the third. With none recorded the address is 0.
  uint32_t expected_address(size_t i) const {
    const auto& expected = file_.checkpoints;
    if (expected.empty()) return 0;
    return expected[i < expected.size() ? i : expected.size() - 1].address;
  }

  void fail(unsigned long line, uint32_t address, const char* reason) {
    failed_ = true;
    outcome_ = {VERIFY_FAILED, line, address, 0, reason};
  }

  const expected_file& file_;
  stream_digest digest_;
  unsigned long line_ = 0;
  unsigned long begin_line_ = 0;
  uint32_t begin_address_ = 0;
  size_t index_ = 0;
  bool failed_ = false;
  verify_outcome outcome_{VERIFY_OK, 0, 0, 0, nullptr};
};

// Opens path for reading when it names a regular file.
verify_status open_regular(const char* path, file_handle& file) {
  // A failed stat is left to fopen, so a missing path comes back as VERIFY_CANNOT_OPEN. Testing
  // before opening matters for a FIFO, where fopen would wait for a writer.
  struct stat info;
  if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) return VERIFY_NOT_REGULAR;
  file.reset(std::fopen(path, "rb"));
  return file ? VERIFY_OK : VERIFY_CANNOT_OPEN;
}

}  // namespace

// The unit address and index of a chunk's first byte.
byte_position chunk_position(const lane_geometry& geometry, const data_chunk& chunk) {
  if (chunk.offset == 0) return {chunk.address, 0};
  // With 2-byte units, a step of 1 and address 0x100, offset 5 lies 2 whole units on: unit 0x102,
  // index 1.
  const uint64_t units = chunk.offset / geometry.unit_bytes;
  return {static_cast<uint32_t>(chunk.address + units * geometry.unit_step),
          static_cast<uint32_t>(chunk.offset % geometry.unit_bytes)};
}

verify_outcome verify_file(const conversion& cv, const expected_file& file, const char* path) {
  // A file written directly is read where the run's folder puts its name.
  const std::string in_run_folder = in_folder(cv, file.name.c_str());
  // path may now point into in_run_folder, which therefore has to live as long as path is used.
  if (!path) path = in_run_folder.c_str();
  file_handle handle;
  verify_status opened = open_regular(path, handle);
  if (opened != VERIFY_OK) return {opened, 0, 0, 0, nullptr};
  if (file.format < 0 || file.format >= READER_COUNT)
    return {VERIFY_FAILED, 0, 0, 0, "no reader for the format"};

  comparison compare(file);
  line_source in(handle.get());
  in.require_line_ends(cv.settings.crlf != 0);
  read_failure failure;
  const bool read = reader_table[file.format].read(in, {comparison::take, &compare}, failure);
  // A false read means either that take stopped it after a failed checkpoint, whose outcome
  // stands, or that the reader refused a record.
  if (!read && !compare.failed()) compare.refused(failure.line, failure.reason);
  if (!compare.failed()) compare.finish(in.line_number());
  if (compare.failed()) return compare.outcome();
  return {VERIFY_OK, 0, 0, compare.bytes(), nullptr};
}

namespace {

struct visit_context {
  const lane_geometry& geometry;
  byte_visitor visit;
  void* context;
  uint64_t bytes;
};

bool visit_chunk(void* context, const data_chunk& chunk) {
  auto* v = static_cast<visit_context*>(context);
  // Shifting a 32-bit value by 32 is undefined, hence the separate case; 16 address bits give
  // 0xFFFF.
  const uint32_t mask =
      v->geometry.address_bits >= 32 ? 0xFFFFFFFFu : (1u << v->geometry.address_bits) - 1;
  byte_position at = chunk_position(v->geometry, chunk);
  for (uint32_t i = 0; i < chunk.count; ++i) {
    // Only the address handed out is masked: with 16 bits, unit 0x10000 is visited as 0.
    v->visit(v->context, at.unit & mask, at.index, chunk.bytes[i], chunk.line);
    if (++at.index == v->geometry.unit_bytes) {
      at.index = 0;
      at.unit += v->geometry.unit_step;
    }
  }
  v->bytes += chunk.count;
  return true;
}

}  // namespace

// Bytes are visited as they are read, so on a fault the visitor has already had those before it,
// and the count returned tells how many.
read_outcome read_output_file(int format, const char* path, const lane_geometry& geometry,
                              byte_visitor visit, void* context, bool crlf) {
  file_handle handle(std::fopen(path, "rb"));
  if (!handle) return {false, 0, "cannot open the file", 0};
  if (format < 0 || format >= READER_COUNT) return {false, 0, "no reader for the format", 0};
  visit_context v{geometry, visit, context, 0};
  line_source in(handle.get());
  in.require_line_ends(crlf);
  read_failure failure;
  if (!reader_table[format].read(in, {visit_chunk, &v}, failure))
    return {false, failure.line, failure.reason, v.bytes};
  return {true, 0, nullptr, v.bytes};
}
