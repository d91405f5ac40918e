// The two settings records every part of the conversion reads, and the
// program's version.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/version.h"

struct conversion;

// What an output file holds, summed as its data bytes are written:
// file_first and file_last are the addresses of its first and last data
// byte as the file writes them, sum32 the sum of the data bytes modulo
// 2^32, crc32 the CRC-32 of the data bytes in address order. Kept only
// when a report asks for them (written is then set).
struct file_checksums {
  bool written = false;
  uint64_t data_bytes = 0;
  uint32_t file_first = 0;
  uint32_t file_last = 0;
  uint32_t sum32 = 0;
  uint32_t crc32 = 0;
};

// One output file name of a range (or of the -o list).
struct output_file {
  output_file* next;
  char* name;
  file_checksums sums{};
};

// The format table row of Extended Tektronix, the default format.
constexpr int32_t DEFAULT_FORMAT = 7;
class lane_recorder;  // verify

// A warning or error of the run as the JSON map lists it: its text without
// the prefixes, and the command file and line it was given at, if any.
struct run_message {
  int32_t severity;  // SEV_WARNING or SEV_ERROR
  std::string text;
  std::string file;  // empty outside a command file
  int32_t line;
};

// What -compare found for one file (the JSON map's "compare").
struct file_comparison {
  std::string name;
  uint64_t matched;
  uint64_t differing;
  uint64_t only_in_file;
  uint64_t only_in_conversion;
  bool missing;
};

// Value of an unsigned address or length field that was not given.
constexpr uint32_t NOT_GIVEN = 0xFFFFFFFFu;

// Byte order values of conversion_settings.order.
enum { ORDER_NONE = 0, ORDER_LS = 1, ORDER_MS = 2 };

// Boot modes of boot.mode.
enum { BOOT_NONE = 0, BOOT_COMM = 1, BOOT_SERIAL = 2, BOOT_PARALLEL = 3, BOOT_WARM = 4 };

// Every option-driven choice outside ROMS and SECTIONS. Widths in bytes.
// Set by the conversion's start values and the options; read-only once the conversion starts,
// except where a field says otherwise.
struct conversion_settings_record {
  int32_t format = 0;          // format table row, default 7 (Extended Tektronix)
  int32_t romwidth = 0;        // default ROM width of ranges, bytes
  int32_t romwidth_given = 0;  // -romwidth was seen (even with a bad value)
  int32_t memwidth = 0;        // default memory width, bytes
  int32_t datawidth = 0;       // default data width of sections, bytes
  int32_t order = 0;           // ORDER_*; 0 is completed by begin_translation
  int32_t image = 0;           // -image
  int32_t zero = 0;            // -zero; cleared by finish_ranges without -image
  int32_t byte = 0;            // -byte
  int32_t bootload = 0;        // -boot; after select_sections: any boot section
  uint32_t fill = 0;           // 16-bit fill value
  int32_t olength = 0;         // Generic words per line, at least 1
  int32_t quiet = 0;           // -q
  int32_t verbose = 0;         // --v counter
  int32_t verify = 0;          // -verify
  int32_t sums = 0;            // -sums
  int32_t strict = 0;          // -strict: a warning or error fails the run at its end
  int32_t compare = 0;         // -compare: existing files are compared, none is written
  // -verify and -compare: what each lane hands to its writer, for the
  // read-back or the comparison. Set by run_converter before the
  // conversion, which owns it; null without either.
  lane_recorder* recorder = nullptr;
  // -compare: the result of every file compared, in the order of closing,
  // for the JSON map. Filled by run_converter once the conversion is done.
  std::vector<file_comparison> comparisons;
  std::FILE* map_file = nullptr;         // -map, or null
  char* map_name = nullptr;              // name of the open map file, for its write check
  char* json_name = nullptr;             // -json: the JSON map written at the end, or null
  char* svg_name = nullptr;              // -svg: the memory picture written at the end, or null
  char* coff_name = nullptr;             // accepted COFF file's name (with extension)
  output_file* pending_names = nullptr;  // -o names, consumed by finish_ranges
  // Every warning and error given so far, in order; emit_message adds to
  // it during the whole run.
  std::vector<run_message> messages;
};

// The boot-loader table's settings. Widths in bytes.
struct boot_settings_record {
  uint32_t origin = 0;         // table address, NOT_GIVEN until set
  int32_t page = 0;            // table page
  int32_t memwidth = 0;        // memory width at the table address
  int32_t alignment = 0;       // always 1
  uint32_t entry = 0;          // entry point, NOT_GIVEN until known
  char* entry_name = nullptr;  // -e with a symbol name
  int32_t mode = 0;            // BOOT_*
  uint32_t spc = 0, spce = 0, arr = 0, bkr = 0, tcsr = 0, trta = 0, swwsr = 0,
           bscr = 0;          // register values
  char* bootstrap = nullptr;  // -bootstrap=name
  int32_t bootstrap_global = 0;
};

void add_pending_name(conversion& cv, const char* name);
