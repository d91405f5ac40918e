// Driver interface: the run sequence, the options, input files and the
// file-name helpers. The settings records and the diagnostics live in base/;
// this header still brings them along for the files that include it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/conversion.h"
#include "base/diag.h"
#include "base/file_names.h"
#include "base/settings.h"
#include "cmdfile/cmdfile.h"
#include "driver/output_files.h"
#include "verify/verify.h"

// Where an option word came from: parse_option reads its value from the
// next command-line argument or from the command file being parsed.
enum { FROM_COMMAND_LINE = 0, FROM_COMMAND_FILE = 1 };

// word: the option text after its leading '-'; source: FROM_*.
void parse_option(conversion& cv, const char* word, int source);
// argument: a whole command-line argument. True for --version.
bool is_version_argument(const char* argument);

// The whole run on the streams of cv.io; returns the exit status (0, 1 or
// 255).
int run_converter(conversion& cv, int argc, char** argv);
void print_banner(conversion& cv);
[[nodiscard]] bool scan_arguments(conversion& cv, int argc, char** argv);

// ---------------------------------------------------------------------------
// Input files and file names
// ---------------------------------------------------------------------------

// False when a fatal message has ended the conversion.
[[nodiscard]] bool classify_input(conversion& cv, const char* name);
// The command files read so far, by their names as opened, in order.
int command_files_read(const conversion& cv);
const char* command_file_read(const conversion& cv, int index);

// A report being written (the map, the JSON map, the memory picture): its
// stream passes every byte to the file and into the record, against which
// -verify reads the file back.
struct report_writing {
  std::string name;             // as given
  std::FILE* stream = nullptr;  // what the report is written to
  std::FILE* file = nullptr;    // the file (or temporary) under it
  text_record record;
};

// The driver's records of one run.
struct driver_state {
  driver_state() = default;
  driver_state(const driver_state&) = delete;
  driver_state& operator=(const driver_state&) = delete;
  // Temporaries a piece of a conversion left go without a word.
  ~driver_state() { remove_pending(pending); }

  // The argument list shared by scan_arguments and the option value readers.
  int arg_count = 0;
  char** arg_list = nullptr;
  int arg_index = 0;                 // index of the argument being handled
  int option_source = 0;             // FROM_* of the option being handled
  const char* typed_word = nullptr;  // the option word as typed, for messages
  // A file name value of an option, until the next one.
  char option_file_name[LINE_CHARS + 1] = {};
  // The command files read so far, by their names as opened, in order.
  std::vector<std::string> command_files;
  // The outputs being written into temporaries, in the order opened.
  std::vector<pending_output> pending;
  // The reports opened so far, in order.
  std::vector<std::unique_ptr<report_writing>> reports;
};
