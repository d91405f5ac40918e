/*
 * Serves lines or raw blocks out of one fixed buffer, handing out pointers into it rather than
 * copies. Bytes from begin_ to end_ are still unread; next searches them for a newline and calls
 * refill when there is none, while next_block hands out all of them. As refill moves or overwrites
 * the buffer, a returned text lasts only until the next call.
 */
#include "verify/line_source.h"

#include <cstring>

bool line_source::refill() {
  if (eof_) return false;
  if (begin_ > 0) {
    std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
  }
  size_t got = std::fread(buffer_ + end_, 1, sizeof buffer_ - end_, file_);
  end_ += got;
  if (got == 0) {
    eof_ = true;
    error_ = std::ferror(file_) != 0;
  }
  return got > 0;
}

line_source::result line_source::next(const char*& text, size_t& length) {
  for (;;) {
    const char* start = buffer_ + begin_;
    size_t avail = end_ - begin_;
    const void* nl = std::memchr(start, '\n', avail);
    if (nl) {
      length = static_cast<size_t>(static_cast<const char*>(nl) - start);
      ++line_;
      if (length > MAX_LINE) return TOO_LONG;
      text = start;
      begin_ += length + 1;
      had_line_end_ = true;
      if (!checked_) return LINE;
      const bool has_cr = length > 0 && start[length - 1] == '\r';
      if (has_cr != crlf_) return BAD_LINE_END;
      if (has_cr) --length;
      return LINE;
    }
    if (avail > MAX_LINE) {
      ++line_;
      return TOO_LONG;
    }
    // At most MAX_LINE bytes are pending here, so fread has room and a count of 0 does mean end or
    // error. The bytes may have moved, so the loop takes start afresh.
    if (refill()) continue;
    if (error_) return READ_ERROR;
    if (avail == 0) return END;
    // A last line without a line end.
    ++line_;
    text = start;
    length = avail;
    begin_ = end_;
    had_line_end_ = false;
    return LINE;
  }
}

line_source::result line_source::next_block(const char*& text, size_t& length) {
  if (begin_ == end_ && !refill()) return error_ ? READ_ERROR : END;
  // The whole file counts as its first line.
  line_ = 1;
  text = buffer_ + begin_;
  length = end_ - begin_;
  begin_ = end_;
  return LINE;
}
