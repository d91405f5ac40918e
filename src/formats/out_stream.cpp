// Output files written through one large buffer each. Every open stream is
// kept in a list so that a fatal exit can write out what was buffered.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/conversion.h"
#include "base/diag.h"
#include "base/settings.h"
#include "formats/formats.h"

namespace {

// Large enough that a file of any size costs few system calls, small enough
// that eight ROM lanes and the map stay well within memory.
constexpr size_t STREAM_BUFFER_SIZE = 256 * 1024;

}  // namespace

out_stream::~out_stream() {
  close();
  std::free(name_);
}

bool out_stream::open(const char* name, out_stream*& open_list) {
  return open(std::fopen(name, "w"), name, open_list);
}

bool out_stream::open(std::FILE* file, const char* name, out_stream*& open_list) {
  close();
  std::free(name_);
  name_ = xstrdup(name);
  failed_ = false;
  error_ = 0;
  file_ = file;
  if (file_ == nullptr) return false;
  // Our own buffer already batches the writes; a second one inside stdio
  // would only copy every byte once more and delay the error report.
  std::setvbuf(file_, nullptr, _IONBF, 0);
  buffer_ = static_cast<char*>(xmalloc(STREAM_BUFFER_SIZE));
  capacity_ = STREAM_BUFFER_SIZE;
  used_ = 0;
  prev_open_ = nullptr;
  open_list_ = &open_list;
  next_open_ = *open_list_;
  if (next_open_ != nullptr) next_open_->prev_open_ = this;
  *open_list_ = this;
  return true;
}

void out_stream::put(const char* text) { put(text, std::strlen(text)); }

void out_stream::fail() {
  if (!failed_) error_ = errno != 0 ? errno : EIO;
  failed_ = true;
}

bool out_stream::make_room() {
  flush_buffer();
  return used_ < capacity_;
}

void out_stream::flush_buffer() {
  if (used_ == 0) return;
  if (file_ != nullptr && std::fwrite(buffer_, 1, used_, file_) != used_) fail();
  used_ = 0;
}

void out_stream::write_direct(const char* text, size_t n) {
  if (file_ == nullptr) return;
  if (std::fwrite(text, 1, n, file_) != n) fail();
}

bool out_stream::close() {
  if (file_ == nullptr) return !failed_;
  flush_buffer();
  if (std::fflush(file_) != 0) fail();
  if (std::ferror(file_) != 0) fail();
  if (std::fclose(file_) != 0) fail();
  file_ = nullptr;
  std::free(buffer_);
  buffer_ = nullptr;
  capacity_ = 0;
  used_ = 0;
  if (prev_open_ != nullptr)
    prev_open_->next_open_ = next_open_;
  else if (open_list_ != nullptr)
    *open_list_ = next_open_;
  if (next_open_ != nullptr) next_open_->prev_open_ = prev_open_;
  prev_open_ = next_open_ = nullptr;
  open_list_ = nullptr;
  return !failed_;
}

void out_stream::flush_all(out_stream* first_open) {
  for (out_stream* stream = first_open; stream != nullptr; stream = stream->next_open_) {
    stream->flush_buffer();
    if (std::fflush(stream->file_) != 0) stream->fail();
  }
}
