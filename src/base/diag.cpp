// Diagnostics: the one message operation, the load-error table, allocation
// that never comes back empty-handed, and the end of the program.
#include "base/diag.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "base/settings.h"
#include "driver/settings.h"
#include "formats/formats.h"
#include "map/map.h"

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

}  // namespace

// Errors reported so far, so that exit_program can tell whether closing
// the map file added one.
static int errors_reported;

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
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);

  if (severity >= SEV_FATAL) {
    // Output files keep everything written up to the failure.
    out_stream::flush_all();
    if (conversion_settings.map_file != nullptr) std::fflush(conversion_settings.map_file);
    end_process(1);
  }
  if (severity >= SEV_ERROR) ++errors_reported;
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

void exit_program(int status) {
  std::fflush(stdout);
  // A map file that could not be written completely is an error of the run.
  int errors_before = errors_reported;
  close_map_file();
  if (errors_reported != errors_before) status = 1;
  end_process(status);
}
