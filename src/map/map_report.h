// The machine-readable map and the memory picture: two renderers of one
// plain record of a run. The record holds exactly what they show, already
// taken from the run, so both read nothing else and the same record always
// gives the same bytes.
//
// The run fills the record once the conversion has run to its end: run
// facts from the settings and the COFF file header, the boot table from its
// settings, each range from the memory configuration, and each range's
// contents from the placement's own record of the stretches it wrote, the
// one the text map is rendered from, so that all three maps agree.
//
// Addresses are output addresses in the map's units: target word addresses,
// bytes in a memory of 8-bit width. Widths are given in bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class out_stream;

// What one stretch of a range holds.
enum report_kind {
  REPORT_SECTION = 0,
  REPORT_BOOT_TABLE = 1,
  REPORT_WARM_TABLE = 2,
  REPORT_FILL = 3,
  REPORT_CRC = 4,
  REPORT_KIND_COUNT = 5
};

// A boot-loaded section whose block lies (at least partly) in a boot-table
// stretch, with its COFF section's load address, size (target words) and
// data width, as the boot table lists them.
struct report_block_part {
  std::string name;
  uint32_t coff_addr = 0;
  uint32_t coff_size = 0;
  int32_t datawidth_bits = 0;
  bool continued = false;  // its block began in an earlier stretch
};

// One stretch of consecutive output addresses written by the placement.
struct report_stretch {
  int kind = REPORT_SECTION;  // report_kind
  std::string name;           // section: its section entry name; empty otherwise
  uint32_t first = 0;         // first and last output address, inclusive
  uint32_t last = 0;
  // Section only: the COFF section's load address and size (target words)
  // and its data width.
  uint32_t coff_addr = 0;
  uint32_t coff_size = 0;
  int32_t datawidth_bits = 0;
  bool incomplete = false;                // some of its words were dropped
  bool continued = false;                 // section: a later part of one begun in an earlier range
  std::vector<report_block_part> blocks;  // boot table: the sections inside it
  // An incomplete section: the addresses the whole section takes in the
  // output, and those of them that no range received.
  uint64_t section_words = 0;
  uint64_t lost_words = 0;
  // CRC only: its algorithm (16 or 32 bits) and value.
  int32_t crc_bits = 0;
  uint32_t crc_value = 0;
};

// What -compare found for an existing file, by address.
struct report_comparison {
  uint64_t matched = 0;
  uint64_t differing = 0;
  uint64_t only_in_file = 0;
  uint64_t only_in_conversion = 0;
  bool missing = false;
};

// An output file of a range and the bits of each memory word it holds.
struct report_file {
  std::string name;
  uint32_t first_bit = 0;
  uint32_t last_bit = 0;
  // What the file holds: its data bytes, the addresses of the first and
  // last of them as the file writes them (known when it holds any), their
  // sum modulo 2^32 and their CRC-32 in address order.
  uint64_t data_bytes = 0;
  bool has_data = false;
  uint32_t file_first = 0;
  uint32_t file_last = 0;
  uint32_t sum32 = 0;
  uint32_t crc32 = 0;
  // Under -compare: what the comparison of the file found.
  bool compared = false;
  report_comparison comparison{};
};

struct report_range {
  std::string name;
  int32_t page = 0;
  uint32_t origin = 0;
  uint32_t end = 0;  // inclusive
  int32_t memwidth_bits = 0;
  int32_t romwidth_bits = 0;
  uint32_t fill = 0;
  std::vector<report_file> files;
  std::vector<report_stretch> contents;  // ascending, not overlapping
};

// A block of the boot table: one boot-loaded section.
struct report_boot_block {
  std::string name;
  uint32_t coff_addr = 0;
  uint32_t coff_size = 0;
  int32_t datawidth_bits = 0;
};

// Register names and values in the order of the table header.
constexpr int REPORT_REGISTER_COUNT = 8;
extern const char* const report_register_names[REPORT_REGISTER_COUNT];

struct report_boot_table {
  bool present = false;  // boot-loaded sections or a warm-boot table
  int layout = 0;        // 48, 45 or 0
  int mode = 0;          // BOOT_* of the settings
  uint32_t origin = 0;
  int32_t page = 0;
  uint32_t entry = 0;
  bool entry_known = false;
  std::string entry_name;      // the -e symbol, or empty
  bool has_registers = false;  // layout 48 writes a register block
  uint32_t registers[REPORT_REGISTER_COUNT] = {};
  std::vector<report_boot_block> blocks;  // in table order
};

// Severities as the diagnostics count them.
enum report_severity { REPORT_WARNING = 0, REPORT_ERROR = 1 };

struct report_message {
  int severity = REPORT_WARNING;  // report_severity
  std::string text;               // without the ">> " and "WARNING: " prefixes
  std::string file;               // the command file being read, or empty
  int line = 0;                   // its line, when file is given
};

struct run_report {
  std::string program_version;  // "3.70"
  std::string input_file;
  int coff_version = 0;  // 0, 1 or 2
  uint32_t target_id = 0;
  uint32_t entry_point = 0;
  bool entry_point_known = false;
  std::string format;  // the format table's name
  int32_t datawidth_bits = 0;
  int32_t memwidth_bits = 0;
  int32_t romwidth_bits = 0;
  int order = 0;  // ORDER_* of the settings
  bool image = false;
  bool zero = false;
  bool byte = false;
  bool strict = false;   // -strict
  bool compare = false;  // -compare: the files got a "compare" each
  bool crlf = false;     // -crlf
  int32_t reclen = 0;    // -reclen in effect, 0 for none
  report_boot_table boot;
  std::vector<report_range> ranges;  // in range-list order
  std::vector<report_message> messages;
  bool verify_ran = false;
  bool verify_passed = false;
};

// How the words of a range are used. Counts are 64 bits wide: a range can
// span the whole 32-bit address space.
struct range_usage {
  uint64_t data;  // sections, boot table, warm table
  uint64_t fill;
  uint64_t free;
};

range_usage usage_of(const report_range& range);

// A range cut into its stretches and the free stretches between them, in
// address order: what both renderers walk, so that they agree.
struct range_piece {
  const report_stretch* stretch;  // null: free space
  uint32_t first;
  uint32_t last;
};

std::vector<range_piece> pieces_of(const report_range& range);

// Where the output addresses first..last of a range stand in its files:
// the address of the first and of the last data byte as the files write
// them, after -zero (addresses from the range's origin) and -byte (each
// file's own bytes counted).
struct file_span {
  uint32_t first;
  uint32_t last;
};
file_span file_span_of(const run_report& report, const report_range& range, uint32_t first,
                       uint32_t last);

// Version of the JSON document's layout (its "schema_version").
constexpr int JSON_MAP_SCHEMA_VERSION = 2;

// The JSON document of the run.
void write_json_map(const run_report& report, out_stream& out);
// The SVG 1.1 picture of the memory.
void write_memory_picture(const run_report& report, out_stream& out);
