// The converter as a library: one conversion from an argument list, with
// its standard streams and working folder given. Conversions may follow
// each other in one process and run at once on several threads (each in
// a folder of its own); the library installs no signal handlers.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "base/conversion.h"

struct coffhex_run {
  std::vector<std::string> args;  // as argv: the program name first
  std::FILE* in = stdin;          // read for the prompted input name
  std::FILE* out = stdout;        // banner, progress lines
  std::FILE* err = stderr;        // messages
  // Relative file names are taken in this folder (empty: the current
  // one); messages show them as given.
  std::string folder;
  // Sees every output file just before -verify reads it back; only tests
  // set it (to damage a file and show that the damage is caught).
  written_file_hook read_back_hook{nullptr, nullptr};
};

// Runs the conversion; returns the exit status the program would end with
// (0, 1, or 255 for a corrupted COFF file).
int run_conversion(const coffhex_run& run);
