// Stand-in for the driver until the real one lands.
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include "driver/settings.h"

// Holds the driver's globals and gives its functions bodies that mostly do nothing: parsing and
// classifying leave the globals untouched, while messages, allocation and exit do real work.
conversion_settings_record conversion_settings;
boot_settings_record boot;
int arg_count;
char** arg_list;
int arg_index;
int32_t max_severity;
std::FILE* coff_file;
char* cmd_file_name;
std::FILE* cmd_file;

void set_defaults() {}
void parse_option(const char*, int) {}
void resolve_entry_point() {}
void add_pending_name(const char*) {}
int run_converter(int, char**) { return 0; }
void print_banner() {}
void scan_arguments(int, char**) {}
void emit_message(int severity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  // A fatal message ends the process here, after its text and newline are out; lesser ones only
  // raise max_severity, which never falls.
  if (severity >= SEV_FATAL) std::exit(1);
  if (severity > max_severity) max_severity = severity;
}
void report_load_error() {}
// Asking for 0 bytes becomes 1, since malloc(0) may return null even on success.
void* xmalloc(size_t size) { return std::malloc(size ? size : 1); }
void* xrealloc(void* block, size_t size) { return std::realloc(block, size ? size : 1); }
char* xstrdup(const char* text) { return strdup(text); }
void exit_program(int status) { std::exit(status); }
void classify_input(const char*) {}
void set_extension(char*, size_t, const char*, int) {}
// Both results point at string literals, so callers must neither write to nor free them.
void split_path(const char*, const char** base, const char** ext) { *base = ""; *ext = ""; }
