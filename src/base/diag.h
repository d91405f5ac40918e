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
