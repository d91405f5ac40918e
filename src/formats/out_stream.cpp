// Output files written through one large buffer each. Every open stream is
// kept in a list so that a fatal exit can write out what was buffered.
#include <algorithm>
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
// The piece through which -crlf text goes out.
constexpr size_t CRLF_PIECE_SIZE = 64 * 1024;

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
  crlf_ = false;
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
  write_out(buffer_, used_);
  used_ = 0;
}

void out_stream::write_direct(const char* text, size_t n) { write_out(text, n); }

void out_stream::write_out(const char* text, size_t n) {
  if (file_ == nullptr) return;
  if (crlf_) return write_crlf(text, n);
  if (std::fwrite(text, 1, n, file_) != n) fail();
}

// The text is copied through a piece of fixed size with a CR before every
// LF, so that the writers never see the CR: it counts in no record length.
void out_stream::write_crlf(const char* text, size_t n) {
  char piece[CRLF_PIECE_SIZE];
  size_t used = 0;
  const auto write_piece = [&] {
    if (std::fwrite(piece, 1, used, file_) != used) fail();
    used = 0;
  };
  const char* const end = text + n;
  while (text < end) {
    const char* line_end = static_cast<const char*>(std::memchr(text, '\n', end - text));
    const char* stop = line_end != nullptr ? line_end : end;
    while (text < stop) {
      if (used == sizeof piece) write_piece();
      const size_t take = std::min(static_cast<size_t>(stop - text), sizeof piece - used);
      std::memcpy(piece + used, text, take);
      used += take;
      text += take;
    }
    if (line_end == nullptr) break;
    if (used + 2 > sizeof piece) write_piece();
    piece[used++] = '\r';
    piece[used++] = '\n';
    ++text;
  }
  if (used > 0) write_piece();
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
