// Diagnostics: the one message operation, the stop of a conversion, the
// load-error table and allocation that never comes back empty-handed.
#include "base/diag.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/conversion.h"
#include "base/settings.h"
#include "base/shown_name.h"

std::FILE* run_out(const conversion& cv) { return cv.io.out; }
std::FILE* run_err(const conversion& cv) { return cv.io.err; }
std::FILE* run_in(const conversion& cv) { return cv.io.in; }
bool run_stopped(const conversion& cv) { return cv.outcome.stopped; }

std::string in_folder(const conversion& cv, const char* name) {
  if (cv.io.folder.empty() || name[0] == '/') return name;
  std::string joined = cv.io.folder;
  if (joined.back() != '/') joined += '/';
  return joined + name;
}

namespace {

// The command file being read, if any: messages name it and its line.
const char* message_file(const conversion& cv) {
  return cv.message_file != nullptr ? *cv.message_file : nullptr;
}
int32_t message_line(const conversion& cv) {
  return cv.message_line != nullptr ? *cv.message_line : 0;
}

std::string formatted(const char* format, va_list args) {
  va_list measured;
  va_copy(measured, args);
  const int length = std::vsnprintf(nullptr, 0, format, measured);
  va_end(measured);
  std::string text;
  if (length <= 0) return text;
  text.resize(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  text.pop_back();
  return text;
}

void print_message(conversion& cv, int severity, const char* format, va_list args) {
  // Progress lines already printed must come before the message when both
  // streams go to one terminal or file.
  std::fflush(run_out(cv));
  std::FILE* err = run_err(cv);
  if (const char* file = message_file(cv))
    std::fprintf(err, "\"%s\", line %d: ", shown_name(file).c_str(),
                 static_cast<int>(message_line(cv)));
  else
    std::fputs(">> ", err);
  if (severity == SEV_WARNING) std::fputs("WARNING: ", err);
  // The names in a message come from files and the command line: they are
  // shown as the map shows them.
  // A message of its own may end in a line end, which stays one.
  std::string text = formatted(format, args);
  const bool own_line_end = !text.empty() && text.back() == '\n';
  if (own_line_end) text.pop_back();
  std::fputs(shown_name(text).c_str(), err);
  std::fputs(own_line_end ? "\n\n" : "\n", err);
  std::fflush(err);
}

void end_by_fatal_message(conversion& cv) {
  stop_with_status(cv, 1);
  cv.outcome.kind = stop_kind::fatal_message;
}

// Keeps the message for the JSON map, its text formatted once more.
void record_message(conversion& cv, int severity, const char* format, va_list args) {
  run_message message{severity, formatted(format, args), {}, 0};
  if (const char* file = message_file(cv)) {
    message.file = file;
    message.line = message_line(cv);
  }
  cv.messages.push_back(std::move(message));
}

void emit_message_v(conversion& cv, int severity, const char* format, va_list args) {
  // Nothing more is said once the conversion has ended.
  if (cv.outcome.stopped) return;
  va_list kept;
  va_copy(kept, args);
  print_message(cv, severity, format, args);
  // A fatal message ends the run before any report of it is written.
  if (severity < SEV_FATAL) record_message(cv, severity, format, kept);
  va_end(kept);
  if (severity >= SEV_FATAL) {
    end_by_fatal_message(cv);
    return;
  }
  if (severity > cv.max_severity) cv.max_severity = severity;
}

bool stop_conversion_v(conversion& cv, const char* format, va_list args) {
  if (cv.outcome.stopped) return false;
  print_message(cv, SEV_FATAL, format, args);
  end_by_fatal_message(cv);
  return false;
}

}  // namespace

void emit_message(conversion& cv, int severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  emit_message_v(cv, severity, format, args);
  va_end(args);
}

bool stop_conversion(conversion& cv, const char* format, ...) {
  va_list args;
  va_start(args, format);
  stop_conversion_v(cv, format, args);
  va_end(args);
  return false;
}

bool stop_after_errors(conversion& cv) {
  return stop_conversion(cv, "fatal errors prevent conversion (aborting)");
}

void stop_with_status(conversion& cv, int status) {
  cv.outcome.stopped = true;
  cv.outcome.stop_status = status;
  cv.outcome.kind = stop_kind::status;
}

void stop_without_conversion(conversion& cv, int status) {
  stop_with_status(cv, status);
  cv.outcome.kind = stop_kind::no_conversion;
}

void* run_memory_blocks::allocate(size_t size) {
  // Room for the record comes first, so that a block is never lost to a
  // failed append; it grows by doubling, so that appending stays cheap.
  if (blocks.size() == blocks.capacity())
    blocks.reserve(std::max<size_t>(64, 2 * blocks.capacity()));
  void* block = xmalloc(size);
  blocks.push_back(block);
  return block;
}

void* run_alloc(conversion& cv, size_t size) { return cv.memory.allocate(size); }

char* run_strdup(conversion& cv, const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(run_alloc(cv, size));
  std::memcpy(copy, text, size);
  return copy;
}

void report_out_of_memory(conversion& cv) {
  emit_message(cv, SEV_FATAL, "out of memory (aborting)");
}

void run_memory_blocks::release() {
  for (void* block : blocks) std::free(block);
  blocks.clear();
  blocks.shrink_to_fit();
}

void* xmalloc(size_t size) {
  // A zero-byte request still gets a block of its own, so null always
  // means failure.
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* xrealloc(void* block, size_t size) {
  void* resized = std::realloc(block, size != 0 ? size : 1);
  if (resized == nullptr) throw std::bad_alloc();
  return resized;
}

char* xstrdup(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(xmalloc(size));
  std::memcpy(copy, text, size);
  return copy;
}
