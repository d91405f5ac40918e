// Diagnostics: the one message operation, the stop of a conversion, the
// load-error table and allocation that never comes back empty-handed.
#include "base/diag.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "base/conversion.h"
#include "base/settings.h"
#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "driver/output_files.h"
#include "driver/settings.h"
#include "driver/shown_name.h"
#include "formats/formats.h"

std::FILE* run_out() { return current_run().io.out; }
std::FILE* run_err() { return current_run().io.err; }
std::FILE* run_in() { return current_run().io.in; }
bool run_stopped() { return current_run().outcome.stopped; }

std::string in_folder(const char* name) {
  if (current_run().io.folder.empty() || name[0] == '/') return name;
  std::string joined = current_run().io.folder;
  if (joined.back() != '/') joined += '/';
  return joined + name;
}

namespace {

void print_message(int severity, const char* format, va_list args) {
  // Progress lines already printed must come before the message when both
  // streams go to one terminal or file.
  std::fflush(run_out());
  std::FILE* err = run_err();
  if (current_run().cmdfile->cmd_file_name != nullptr)
    std::fprintf(err, "\"%s\", line %d: ", current_run().cmdfile->cmd_file_name,
                 static_cast<int>(current_run().cmdfile->line_no));
  else
    std::fputs(">> ", err);
  if (severity == SEV_WARNING) std::fputs("WARNING: ", err);
  std::vfprintf(err, format, args);
  std::fputc('\n', err);
  std::fflush(err);
}

void end_by_fatal_message() {
  // Outputs written directly (devices, pipes) get what was written up to
  // the failure; the temporaries of all others go, leaving every file of
  // their names as it was.
  out_stream::flush_all(current_run().formats->first_open_stream);
  if (current_run().settings.map_file != nullptr) std::fflush(current_run().settings.map_file);
  drop_outputs(true);
  stop_with_status(1);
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
  if (current_run().cmdfile->cmd_file_name != nullptr) {
    message.file = current_run().cmdfile->cmd_file_name;
    message.line = current_run().cmdfile->line_no;
  }
  current_run().settings.messages.push_back(std::move(message));
}

}  // namespace

void emit_message(int severity, const char* format, ...) {
  // Nothing more is said once the conversion has ended.
  if (current_run().outcome.stopped) return;
  va_list args;
  va_start(args, format);
  va_list kept;
  va_copy(kept, args);
  print_message(severity, format, args);
  va_end(args);
  // A fatal message ends the run before any report of it is written.
  if (severity < SEV_FATAL) record_message(severity, format, kept);
  va_end(kept);
  if (severity >= SEV_FATAL) {
    end_by_fatal_message();
    return;
  }
  if (severity > current_run().max_severity) current_run().max_severity = severity;
}

bool stop_conversion(const char* format, ...) {
  if (current_run().outcome.stopped) return false;
  va_list args;
  va_start(args, format);
  print_message(SEV_FATAL, format, args);
  va_end(args);
  end_by_fatal_message();
  return false;
}

void stop_with_status(int status) {
  current_run().outcome.stopped = true;
  current_run().outcome.stop_status = status;
}

void stop_without_conversion(int status) {
  std::fflush(run_out());
  drop_outputs(false);
  stop_with_status(status);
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
    if (entry.code == current_run().coff->load_error) emit_message(SEV_FATAL, "%s", entry.text);
}

void* run_alloc(size_t size) {
  std::vector<void*>& run_blocks = current_run().memory.blocks;
  run_blocks.reserve(run_blocks.size() + 1);
  void* block = xmalloc(size);
  run_blocks.push_back(block);
  return block;
}

char* run_strdup(const char* text) {
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(run_alloc(size));
  std::memcpy(copy, text, size);
  return copy;
}

void run_memory_blocks::release() {
  for (void* block : blocks) std::free(block);
  blocks.clear();
  blocks.shrink_to_fit();
}

void report_out_of_memory() { emit_message(SEV_FATAL, "out of memory (aborting)"); }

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
