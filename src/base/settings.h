// The two settings records every part of the conversion reads, and the
// program's version.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/version.h"

struct output_file;     // memcfg
class verify_recorder;  // verify

// A warning or error of the run as the JSON map lists it: its text without
// the prefixes, and the command file and line it was given at, if any.
struct run_message {
  int32_t severity;  // SEV_WARNING or SEV_ERROR
  std::string text;
  std::string file;  // empty outside a command file
  int32_t line;
};

// Value of an unsigned address or length field that was not given.
constexpr uint32_t NOT_GIVEN = 0xFFFFFFFFu;

// Byte order values of conversion_settings.order.
enum { ORDER_NONE = 0, ORDER_LS = 1, ORDER_MS = 2 };

// Boot modes of boot.mode.
enum { BOOT_NONE = 0, BOOT_COMM = 1, BOOT_SERIAL = 2, BOOT_PARALLEL = 3, BOOT_WARM = 4 };

// Every option-driven choice outside ROMS and SECTIONS. Widths in bytes.
// Set by set_defaults and the options; read-only once the conversion starts,
// except where a field says otherwise.
struct conversion_settings_record {
  int32_t format;          // format table row, default 7 (Extended Tektronix)
  int32_t romwidth;        // default ROM width of ranges, bytes
  int32_t romwidth_given;  // -romwidth was seen (even with a bad value)
  int32_t memwidth;        // default memory width, bytes
  int32_t datawidth;       // default data width of sections, bytes
  int32_t order;           // ORDER_*; 0 is completed by begin_translation
  int32_t image;           // -image
  int32_t zero;            // -zero; cleared by finish_ranges without -image
  int32_t byte;            // -byte
  int32_t bootload;        // -boot; after select_sections: any boot section
  uint32_t fill;           // 16-bit fill value
  int32_t olength;         // Generic words per line, at least 1
  int32_t quiet;           // -q
  int32_t verbose;         // --v counter
  int32_t verify;          // -verify
  // -verify: what each lane hands to its writer, for the read-back. Set by
  // run_converter before the conversion, which owns it; null without -verify.
  verify_recorder* recorder;
  std::FILE* map_file;         // -map, or null
  char* map_name;              // name of the open map file, for its write check
  char* json_name;             // -json: the JSON map written at the end, or null
  char* svg_name;              // -svg: the memory picture written at the end, or null
  char* coff_name;             // accepted COFF file's name (with extension)
  output_file* pending_names;  // -o names, consumed by finish_ranges
  // Every warning and error given so far, in order; emit_message adds to
  // it during the whole run.
  std::vector<run_message> messages;
};

// The boot-loader table's settings. Widths in bytes.
struct boot_settings_record {
  uint32_t origin;                                        // table address, NOT_GIVEN until set
  uint32_t next_addr;                                     // address of the next table word
  int32_t page;                                           // table page
  int32_t memwidth;                                       // memory width at the table address
  int32_t alignment;                                      // always 1
  uint32_t entry;                                         // entry point, NOT_GIVEN until known
  char* entry_name;                                       // -e with a symbol name
  int32_t mode;                                           // BOOT_*
  uint32_t spc, spce, arr, bkr, tcsr, trta, swwsr, bscr;  // register values
  char* bootstrap;                                        // -bootstrap=name
  int32_t bootstrap_global;
};

extern thread_local conversion_settings_record conversion_settings;
extern thread_local boot_settings_record boot;

void set_defaults();
void resolve_entry_point();
void add_pending_name(const char* name);
