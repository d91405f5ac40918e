// The two settings records every part of the conversion reads, and the
// program's version.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/version.h"

struct conversion;

// The format table row of Extended Tektronix, the default format.
constexpr int32_t DEFAULT_FORMAT = 7;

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
  int32_t crlf = 0;            // -crlf: text lines end with CR LF
  // -reclen: most data bytes per record, 0 for the format's own length;
  // finish_ranges clears a value the format cannot take.
  int32_t reclen = 0;
  int32_t reclen_given = 0;   // -reclen was seen with a number
  int32_t quiet = 0;          // -q
  int32_t verbose = 0;        // --v counter
  int32_t verify = 0;         // -verify
  int32_t sums = 0;           // -sums
  int32_t strict = 0;         // -strict: a warning or error fails the run at its end
  int32_t compare = 0;        // -compare: existing files are compared, none is written
  char* map_name = nullptr;   // -map: the map file's name, or null
  char* json_name = nullptr;  // -json: the JSON map written at the end, or null
  char* svg_name = nullptr;   // -svg: the memory picture written at the end, or null
  char* coff_name = nullptr;  // accepted COFF file's name (with extension)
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
