// One conversion: the object that owns everything of one run, from the
// settings to the engine's lanes. Each folder keeps its part of the run in
// a record of its own (declared in the folder's header); the conversion
// holds the settings and diagnostics that every folder uses and reaches
// the parts through the pointers below, which the owner of the run
// (driver/conversion_run.h) sets up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/diag.h"
#include "base/file_names.h"
#include "base/settings.h"

struct memcfg_state;      // memcfg: ranges and section entries
struct coff_state;        // coff: the COFF file, its headers and symbols
struct cmdfile_state;     // cmdfile: the lexer and the name pool
struct boot_table_state;  // boot: the boot-loader table being written
struct map_state;         // map: the map file's progress
struct engine_state;      // engine: lanes, placement, write path
struct formats_state;     // formats: writer state kept across calls
struct driver_state;      // driver: arguments, input files, pending outputs

// The blocks of run_alloc: freed all at once when the run ends.
struct run_memory_blocks {
  std::vector<void*> blocks;
  run_memory_blocks() = default;
  run_memory_blocks(const run_memory_blocks&) = delete;
  run_memory_blocks& operator=(const run_memory_blocks&) = delete;
  ~run_memory_blocks() { release(); }
  // A block that lives until release().
  void* allocate(size_t size);
  void release();
};

// A hook that sees every output file after it was written and before it
// is read back under -verify; only tests set one.
struct written_file_hook {
  // path: the file about to be read back (a temporary while the run writes
  // through temporaries); name: the output file's name as given.
  void (*call)(void* context, const char* path, const char* name);
  void* context;
};

struct conversion {
  conversion();
  conversion(const conversion&) = delete;
  conversion& operator=(const conversion&) = delete;

  run_io io;
  run_outcome outcome;
  int32_t max_severity = 0;  // worst message so far
  conversion_settings_record settings;
  boot_settings_record boot;
  // Every warning and error given so far, in order; emit_message adds to
  // it during the whole run, the JSON map lists them.
  std::vector<run_message> messages;
  // -compare: the result of every file compared, in the order of closing,
  // for the JSON map; filled by the run sequence once the conversion is
  // done.
  std::vector<file_comparison> comparisons;
  written_file_hook read_back_hook{nullptr, nullptr};
  // Where a message was given: the command file being read and its line
  // (the lexer's records), when a command file is being read.
  char* const* message_file = nullptr;
  const int32_t* message_line = nullptr;
  // Opens an output file of the run (into a temporary that replaces the
  // file at the end); null when it cannot be written. Set by the owner.
  std::FILE* (*open_output)(conversion& cv, const char* name) = nullptr;
  // Whether the run has temporaries not yet renamed or removed.
  bool (*outputs_pending)(const conversion& cv) = nullptr;
  run_memory_blocks memory;

  memcfg_state* memcfg = nullptr;
  coff_state* coff = nullptr;
  cmdfile_state* cmdfile = nullptr;
  boot_table_state* boot_table = nullptr;
  map_state* map = nullptr;
  engine_state* engine = nullptr;
  formats_state* formats = nullptr;
  driver_state* driver = nullptr;
};
