// Driver interface: the run sequence, the options, input files and the
// file-name helpers. The settings records and the diagnostics live in base/;
// this header still brings them along for the files that include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/diag.h"
#include "base/settings.h"

// Where an option word came from: parse_option reads its value from the
// next command-line argument or from the command file being parsed.
enum { FROM_COMMAND_LINE = 0, FROM_COMMAND_FILE = 1 };

// word: the option text after its leading '-'; source: FROM_*.
void parse_option(const char* word, int source);
// argument: a whole command-line argument. True for --version.
bool is_version_argument(const char* argument);

// The argument list shared by scan_arguments and the option value readers.
extern thread_local int arg_count;
extern thread_local char** arg_list;
extern thread_local int arg_index;  // index of the argument being handled

// The whole run on the streams of current_io; returns the exit status (0,
// 1 or 255).
int run_converter(int argc, char** argv);
void print_banner();
[[nodiscard]] bool scan_arguments(int argc, char** argv);

// ---------------------------------------------------------------------------
// Input files and file names
// ---------------------------------------------------------------------------

// Longest file name handled; the default extension must still fit.
constexpr size_t MAX_NAME = 255;
constexpr size_t NAME_BUFSIZE = 260;

extern thread_local std::FILE* coff_file;  // the accepted COFF file, raw bytes
extern thread_local char* cmd_file_name;   // command file being read, or null
extern thread_local std::FILE* cmd_file;   // its text stream, or null

// False when a fatal message has ended the conversion.
[[nodiscard]] bool classify_input(const char* name);
// The command files read so far, by their names as opened, in order.
int command_files_read();
const char* command_file_read(int index);
// Start values of the input files' state (set_defaults).
void reset_input_state();
// path: a buffer of capacity bytes, changed in place.
[[nodiscard]] bool set_extension(char* path, size_t capacity, const char* ext, int replace);
// Results stay valid until the next call.
void split_path(const char* path, const char** base, const char** ext);
