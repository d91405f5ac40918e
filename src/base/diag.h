// Diagnostics: the one message operation, allocation that never comes back
// empty-handed, and the end of the program.
#pragma once

#include <cstddef>
#include <cstdint>

enum { SEV_WARNING = 0, SEV_ERROR = 1, SEV_FATAL = 2 };

extern int32_t max_severity;

// One diagnostic line on stderr; never returns for SEV_FATAL.
void emit_message(int severity, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void report_load_error();
void* xmalloc(size_t size);
void* xrealloc(void* block, size_t size);
char* xstrdup(const char* text);

// Ends the program: flushes standard output and exits with the status.
[[noreturn]] void exit_program(int status);
// Ends a run that was asked for no conversion (--help, --version): a map
// file opened so far is dropped without a word, its old file unchanged.
[[noreturn]] void stop_without_conversion(int status);

// A warning given at most once per section: the first time it comes up,
// and again only once the conversion has moved to another section.
// Sections are told apart by address alone (null counts as one).
class warn_once_per_section {
 public:
  // True when the warning is due for this section; it is then taken as given.
  bool due(const void* section) {
    if (warned_ && section == section_) return false;
    warned_ = true;
    section_ = section;
    return true;
  }
  void reset() { *this = warn_once_per_section{}; }

 private:
  bool warned_ = false;
  const void* section_ = nullptr;
};
