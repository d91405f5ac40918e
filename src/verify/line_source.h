// Lines of a file read through one fixed buffer, so that reading takes the
// same memory whatever the size of the file.
#pragma once

#include <cstddef>
#include <cstdio>

class line_source {
 public:
  // Longest line the readers accept, without its line end; no record of
  // any format comes near it.
  static constexpr size_t MAX_LINE = 1024;

  // BAD_LINE_END: a line whose end is not the one require_line_ends() asks for.
  enum result { LINE, END, TOO_LONG, READ_ERROR, BAD_LINE_END };

  // The file's own buffering is turned off: the lines are read straight
  // into the buffer here.
  explicit line_source(std::FILE* file) : file_(file) { std::setvbuf(file, nullptr, _IONBF, 0); }
  line_source(const line_source&) = delete;
  line_source& operator=(const line_source&) = delete;

  // From now on every line must end with "\r\n" (crlf) or with "\n" alone,
  // and the CR is no part of the line returned. Without this call any
  // line end is taken, a CR before the LF staying in the line.
  void require_line_ends(bool crlf) {
    checked_ = true;
    crlf_ = crlf;
  }
  // What is wrong with a BAD_LINE_END line.
  const char* line_end_fault() const {
    return crlf_ ? "line ends without CR" : "line ends with CR LF";
  }
  // The next line, without its line end; text stays valid until the next call.
  result next(const char*& text, size_t& length);
  // The next bytes of the file as they are, for a format without lines:
  // at most the buffer's size; text stays valid until the next call.
  result next_block(const char*& text, size_t& length);
  // Whether the line last returned ended with "\n" (only the last line of
  // a file can lack it).
  bool had_line_end() const { return had_line_end_; }
  // 1-based number of the line last returned (or being read).
  unsigned long line_number() const { return line_; }

 private:
  bool refill();

  std::FILE* file_;
  char buffer_[64 * 1024];
  size_t begin_ = 0;
  size_t end_ = 0;
  bool eof_ = false;
  bool error_ = false;
  bool had_line_end_ = true;
  bool checked_ = false;  // require_line_ends() was called
  bool crlf_ = false;
  unsigned long line_ = 0;
};
