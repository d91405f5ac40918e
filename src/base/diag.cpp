// Diagnostics: the one message operation, the load-error table, allocation
// that never comes back empty-handed, and the end of the program.
#include "base/diag.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "base/settings.h"
#include "driver/settings.h"
#include "driver/shown_name.h"
#include "driver/temporaries.h"
#include "formats/formats.h"

int32_t max_severity;

#ifdef COFFHEX_FUZZING
// The fuzz driver takes the exit back, so that one process runs many inputs.
extern "C" [[noreturn]] void coffhex_fuzz_exit(int status);
#endif

namespace {

[[noreturn]] void end_process(int status) {
#ifdef COFFHEX_FUZZING
  coffhex_fuzz_exit(status);
#else
  std::exit(status);
#endif
}

// Keeps the message for the JSON map, its text formatted once more.
void record_message(int severity, const char* format, va_list args) {
  va_list measured;
  va_copy(measured, args);
  int length = std::vsnprintf(nullptr, 0, format, measured);
  va_end(measured);
  run_message message{severity, {}, {}, 0};
  if (length > 0) {
    message.text.resize(static_cast<size_t>(length) + 1);
    std::vsnprintf(message.text.data(), message.text.size(), format, args);
    message.text.pop_back();
  }
  if (cmd_file_name != nullptr) {
    message.file = cmd_file_name;
    message.line = line_no;
  }
  conversion_settings.messages.push_back(std::move(message));
}

}  // namespace

void emit_message(int severity, const char* format, ...) {
  // Progress lines already printed must come before the message when both
  // streams go to one terminal or file.
  std::fflush(stdout);
  if (cmd_file_name != nullptr)
    std::fprintf(stderr, "\"%s\", line %d: ", cmd_file_name, static_cast<int>(line_no));
  else
    std::fputs(">> ", stderr);
  if (severity == SEV_WARNING) std::fputs("WARNING: ", stderr);
  va_list args;
  va_start(args, format);
  va_list kept;
  va_copy(kept, args);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  // A fatal message ends the run before any report of it is written.
  if (severity < SEV_FATAL) record_message(severity, format, kept);
  va_end(kept);

  if (severity >= SEV_FATAL) {
    // Outputs written directly (devices, pipes) get what was written up to
    // the failure; the temporaries of all others go, leaving every file of
    // their names as it was.
    out_stream::flush_all();
    if (conversion_settings.map_file != nullptr) std::fflush(conversion_settings.map_file);
    remove_temporaries();
    end_process(1);
  }
  if (severity > max_severity) max_severity = severity;
}

namespace {

struct load_error_text {
  int code;
  const char* text;
};

constexpr load_error_text load_error_texts[] = {
    {LOAD_ERR_READ, "error reading COFF file"},
    {LOAD_ERR_MAGIC, "COFF file has wrong magic number"},
    {LOAD_ERR_SYMBOL, "symbol read error"},
    {LOAD_ERR_WRITE, "error writing target memory"},
};

}  // namespace

void report_load_error() {
  // A code without a text is not reported here; the failed load still
  // makes the exit status 1.
  for (const load_error_text& entry : load_error_texts)
    if (entry.code == load_error) emit_message(SEV_FATAL, "%s", entry.text);
}

namespace {

void report_out_of_memory() { emit_message(SEV_FATAL, "out of memory (aborting)"); }

}  // namespace

void* xmalloc(size_t size) {
  // A zero-byte request still gets a block of its own, so null always
  // means failure.
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) report_out_of_memory();
  return block;
}

void* xrealloc(void* block, size_t size) {
  void* resized = std::realloc(block, size != 0 ? size : 1);
  if (resized == nullptr) report_out_of_memory();
  return resized;
}

char* xstrdup(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(xmalloc(size));
  std::memcpy(copy, text, size);
  return copy;
}

void stop_without_conversion(int status) {
  std::fflush(stdout);
  remove_temporaries(false);
  end_process(status);
}

void exit_program(int status) {
  std::fflush(stdout);
  // After a finished conversion every temporary has been renamed; any left
  // belong to a run that ends early.
  remove_temporaries();
  end_process(status);
}

std::string shown_name(const char* name) {
  static const char digits[] = "0123456789abcdef";
  std::string shown;
  for (const char* p = name; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != 0x7F) {
      shown += static_cast<char>(c);
      continue;
    }
    shown += "\\x";
    shown += digits[c >> 4];
    shown += digits[c & 0xF];
  }
  return shown;
}
