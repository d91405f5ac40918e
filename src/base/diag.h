// Diagnostics: the one message operation, the streams and the stop of the
// conversion, allocation that never comes back empty-handed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum { SEV_WARNING = 0, SEV_ERROR = 1, SEV_FATAL = 2 };

// The standard streams and the working folder of the conversion running
// on this thread. Relative file names are taken in the folder (the
// current one when it is empty); messages show them as given.
struct run_io {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::string folder;
};

// How the conversion ends early: after a fatal message (what the outputs
// hold is written out, their temporaries removed with a note), with a
// status alone (the temporaries removed with a note) or asked for no
// conversion (--help, --version: removed without a word).
enum class stop_kind : uint8_t { fatal_message, status, no_conversion };

// How the conversion stands: whether a fatal message (or --help, --version, a corrupted file) has
// ended it. A stop is only recorded here; the run sequence deals with the
// outputs once, at its end.
struct run_outcome {
  bool stopped = false;
  int stop_status = 0;  // the exit status of a stopped conversion
  stop_kind kind = stop_kind::status;
};

// A warning or error of the run as the JSON map lists it: its text without
// the prefixes, and the command file and line it was given at, if any.
struct run_message {
  int32_t severity;  // SEV_WARNING or SEV_ERROR
  std::string text;
  std::string file;  // empty outside a command file
  int32_t line;
};

struct conversion;

std::FILE* run_out(const conversion& cv);
std::FILE* run_err(const conversion& cv);
std::FILE* run_in(const conversion& cv);
bool run_stopped(const conversion& cv);
// name as the file system is to see it: joined to the working folder when
// it is relative.
std::string in_folder(const conversion& cv, const char* name);

// One diagnostic line on the run's standard error. SEV_FATAL ends the
// conversion: run_stopped() is true from then on and nothing more is said;
// the caller must return at once.
void emit_message(conversion& cv, int severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A fatal message; returns false, for `return stop_conversion(...)` on a
// path whose callers give up at a false result.
[[nodiscard]] bool stop_conversion(conversion& cv, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The fatal "fatal errors prevent conversion (aborting)": errors were
// reported, so nothing is converted. Returns false.
[[nodiscard]] bool stop_after_errors(conversion& cv);
// Allocation failures throw std::bad_alloc, which the run sequence turns
// into the fatal "out of memory (aborting)".
void* xmalloc(size_t size);
void* xrealloc(void* block, size_t size);
char* xstrdup(const char* text);
void report_out_of_memory(conversion& cv);
// Memory of the records a conversion keeps to its end (ranges, section entries, file
// and section names, the name pool): freed all at once when the
// conversion ends.
void* run_alloc(conversion& cv, size_t size);
char* run_strdup(conversion& cv, const char* text);

// Ends the conversion with status (the exit status of the program) without
// a message: the outputs of the run are dropped at its end as after a
// fatal message.
void stop_with_status(conversion& cv, int status);
// Ends a run that was asked for no conversion (--help, --version): a map
// file opened so far is dropped at the end without a word, its old file
// unchanged.
void stop_without_conversion(conversion& cv, int status);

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
