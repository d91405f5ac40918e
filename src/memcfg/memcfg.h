// Memory configuration interface: memory ranges (ROMS) and section entries
// (SECTIONS), their validation, defaults, output file names and the
// selection and ordering of the COFF sections.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

struct section_header;  // coff
struct conversion;

#include "base/settings.h"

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
};
// The checksums of each output file written, kept by the engine.
using file_checksum_table = std::unordered_map<const output_file*, file_checksums>;

// The -o name `name`, appended to the names finish_ranges hands out.
void add_pending_name(conversion& cv, const char* name);

// The CRC a range may carry in its own words.
enum crc_kind : int32_t { CRC_NONE = 0, CRC_16 = 16, CRC_32 = 32 };

// A named stretch of target addresses on one page. Widths in bytes.
struct memory_range {
  memory_range* next;
  char name[32];    // cut to 31 characters
  uint32_t origin;  // NOT_GIVEN until set
  uint32_t end;     // inclusive, computed by end_range
  int32_t page;
  uint32_t length;   // NOT_GIVEN until set
  int32_t romwidth;  // -1 until given or defaulted
  int32_t memwidth;  // -1 until given or defaulted
  int32_t fill_given;
  uint32_t fill;
  int32_t nfiles;  // after finish_ranges: output files used
  output_file* files;
  // The last record of files, so that appending is no walk.
  output_file* last_file;
  // A CRC of the range's words from origin up to crc_addr - 1, placed at
  // crc_addr (a target address): its algorithm, or CRC_NONE.
  crc_kind crc;
  uint32_t crc_addr;
};

// Addresses the CRC value of a range takes: two or four bytes of an 8-bit
// memory, one or two 16-bit words, one word of a wider memory.
uint32_t crc_slot_units(const memory_range& range);

// Largest number of output files (ROM lanes) of one range.
constexpr int MAX_LANES = 8;

void begin_roms(conversion& cv);
// The one refusal of a range that needs more output files than there are lanes.
[[nodiscard]] bool check_lane_count(conversion& cv, const memory_range& range, int32_t needed);
void set_range_page(conversion& cv, int32_t page);
void begin_range(conversion& cv, const char* name);
void set_range_origin(conversion& cv, uint32_t value);
void set_range_length(conversion& cv, uint32_t value);
void set_range_romwidth(conversion& cv, int32_t bits);
void set_range_memwidth(conversion& cv, int32_t bits);
void set_range_fill(conversion& cv, uint32_t value);
void set_range_crc(conversion& cv, crc_kind kind, uint32_t address);
void add_range_file(conversion& cv, const char* name);
void end_range(conversion& cv);
// False when a fatal message has ended the conversion.
[[nodiscard]] bool finish_ranges(conversion& cv);
[[nodiscard]] bool assign_range_files(conversion& cv, memory_range* range, int position);
bool is_single_bit(int32_t value);
// A memory or data width in bits that an option or a directive may give:
// a positive power of two, at least 8. Memory and data widths scale
// addresses by their ratios, so only whole bytes in powers of two make
// sense; 0 would divide by zero. An option's value comes unsigned, a
// directive's signed; both fit.
bool is_valid_width(int64_t bits);
// The warning for a memory width beyond the target's 16 bits (the check
// takes the value's low 32 bits, unsigned).
void check_memwidth_bits(conversion& cv, int64_t bits);
// A fill value as the 16 bits that are kept, with the warning when any
// bit above them was set.
uint32_t fill_value(conversion& cv, uint32_t given);

// Section entry flags.
enum : uint16_t {
  SPEC_BOOT = 0x1,    // goes into the boot-loader table
  SPEC_CINIT = 0x2,   // RAM-model .cinit converted into loads of .bss
  SPEC_PLACED = 0x8,  // has its place in the output order
};

struct section_spec {
  section_spec* next;
  char* name;
  section_header* section;  // matched COFF section, or null
  uint32_t paddr;           // output address, NOT_GIVEN until set
  int32_t page;
  int32_t datawidth;  // bytes, -1 until given or defaulted
  uint16_t flags;
};

// The memory configuration of a run: the range list and the section entry
// list, and the parser's place in them. Once the ranges are finished and
// the sections ordered, nothing writes into these records: the engine
// keeps its progress in its own (engine/engine.h).
struct memcfg_state {
  // The -o names in the order given, taken from the head by finish_ranges
  // for ranges that name too few files; the one appended last, valid
  // while the list is not empty.
  output_file* pending_names = nullptr;
  output_file* last_pending_name = nullptr;

  memory_range* range_list = nullptr;
  memory_range* cur_range = nullptr;  // the range the parser fills in
  int32_t cur_page = 0;
  // Entries that a syntax error cut short are never linked into
  // range_list; they stay on this list so that, like every record, they
  // live to the end of the run instead of being lost.
  memory_range* abandoned_ranges = nullptr;
  // The last range of range_list, as end_range left it: only end_range
  // links ranges into the list.
  memory_range* last_in_list = nullptr;

  section_spec* section_list = nullptr;
  section_spec* cur_section = nullptr;  // the section entry the parser fills in
  int32_t nselected = 0;
  // The section entry begun last and not yet ended. One that a syntax error
  // cut short, or a duplicate, goes to the abandoned list, so that like
  // every record it lives to the end of the run instead of being lost.
  section_spec* unfinished_spec = nullptr;
  section_spec* abandoned_specs = nullptr;
  // The names of section_list, for the duplicate check, and the section
  // section entry that end_section appended last: only end_section links section entries into
  // the list.
  std::unordered_set<std::string_view> listed_names;
  section_spec* listed_last = nullptr;
};

void begin_sections(conversion& cv);
void begin_section(conversion& cv, const char* name);
void set_section_boot(conversion& cv);
void set_section_paddr(conversion& cv, uint32_t value);
void set_section_datawidth(conversion& cv, int32_t bits);
void end_section(conversion& cv);
[[nodiscard]] bool select_sections(conversion& cv);
void match_sections(conversion& cv);
[[nodiscard]] bool order_sections(conversion& cv);
