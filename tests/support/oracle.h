// Test support: the image oracle. From a case's own description (the
// sections with their bytes, the ranges as written, the options) it works
// out, by the plainest means, every byte that each output file of a run
// must hold and the set of files the run must create. It shares nothing
// with the program but the readers of src/verify, which it uses to read
// the program's files back; the geometry it hands them it computes itself.
//
// The same description is turned into the run's inputs: the COFF file
// (through the test support's COFF writer) and a command file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/coff_writer.h"

namespace oracle {

// Format rows, as the options select them.
enum format_row {
  ROW_DEBUG = 0,
  ROW_INTEL = 1,
  ROW_MOTOROLA = 2,
  ROW_S1 = 3,
  ROW_S2 = 4,
  ROW_S3 = 5,
  ROW_TAGGED = 6,
  ROW_TEKTRONIX = 7,
  ROW_ASCII_HEX = 8,
  ROW_GENERIC = 9,
  ROW_BINARY = 10,
  ROW_COUNT = 11
};

enum byte_order { ORDER_GIVEN_NONE = 0, ORDER_GIVEN_LS = 1, ORDER_GIVEN_MS = 2 };

enum boot_mode { MODE_NONE = 0, MODE_COMM = 1, MODE_SERIAL = 2, MODE_PARALLEL = 3 };

constexpr uint32_t COPY_FLAG = 0x0010;

struct section {
  std::string name;
  uint32_t load_addr = 0;
  uint16_t page = 0;
  std::vector<uint8_t> bytes;  // raw data as the COFF file stores it
  uint32_t flags = 0;          // COPY_FLAG for a RAM-model .cinit
  uint32_t bss_words = 0;      // an uninitialized section of this size when bytes is empty
};

struct range {
  std::string name;
  int32_t page = 0;
  uint32_t origin = 0;
  uint32_t length = 0;
  int memwidth = 0;  // bits; 0: not given
  int romwidth = 0;  // bits; 0: not given
  std::optional<uint16_t> fill;
  std::vector<std::string> files;  // none: the program makes the names
  int crc = 0;                     // 16 or 32: a CRC word at crc_addr; 0: none
  uint32_t crc_addr = 0;
};

struct section_choice {
  std::string name;
  std::optional<uint32_t> paddr;
  bool boot = false;
  int datawidth = 0;  // bits; 0: not given
};

struct image_case {
  std::string title;
  // The COFF file.
  bool big_endian = false;
  uint16_t boot_flags = 0;  // file-header flags 0x0010 / 0x0020: the table layout
  uint32_t entry = 0;       // the optional header's entry point
  std::vector<section> sections;
  // The command file.
  std::vector<range> ranges;  // empty: no ROMS directive
  bool sections_directive = false;
  std::vector<section_choice> choices;
  int format = ROW_TEKTRONIX;
  bool image = false, zero = false, byte = false;
  bool crlf = false;  // -crlf
  int reclen = 0;     // -reclen with this value when not 0 (also one out of limits)
  std::optional<uint16_t> fill;
  int order = ORDER_GIVEN_NONE;
  int romwidth = 0, memwidth = 0, datawidth = 0;  // bits; 0: option not given
  bool boot_all = false;                          // -boot
  std::optional<uint32_t> bootorg;
  int bootpage = 0;
  int mode = MODE_NONE;
  bool warm = false;
  std::optional<uint32_t> entry_option;  // -e with a number
  std::string bootstrap;                 // -bootstrap=name when not empty
  bool bootstrap_global = false;
  std::vector<std::string> output_names;  // -o, for files no range names
  int olength = 0;                        // -olength when not 0
  // -spc, -spce, -arr, -bkr, -tcsr, -trta, -swwsr, -bscr, in this order.
  std::optional<uint32_t> registers[8];
};

constexpr const char* REGISTER_OPTIONS[8] = {"spc",  "spce", "arr",   "bkr",
                                             "tcsr", "trta", "swwsr", "bscr"};

// One data byte of a file as a reader gives it: the address of its unit,
// in the bits the format's address field holds, its index within the
// unit, and the byte.
struct file_byte {
  uint32_t address;
  uint32_t index;
  uint8_t byte;
  auto operator<=>(const file_byte&) const = default;
};

// How a file's addresses count its bytes (as src/verify's readers take it).
struct file_geometry {
  uint32_t unit_bytes;
  uint32_t unit_step;
  int address_bits;
};

struct expected_file {
  std::string name;
  file_geometry geometry;
  std::vector<file_byte> bytes;  // sorted; a binary file's addresses are its offsets
  bool one_byte_per_address;     // every unit one byte, no address twice
  bool truncated;                // an address beyond the format's address field
  uint32_t most_record_bytes;    // not 0: no record may hold more data bytes
};

// What the oracle noticed about a case, for the feature counts.
struct case_facts {
  bool boot_table = false;
  bool warm_table = false;
  bool cinit = false;
  bool dropped = false;    // data that fell behind, outside every range or off a word
  bool truncated = false;  // an address beyond the format's address field
  bool several_ranges = false;
  bool several_pieces = false;  // a section handed over in more than one piece
  bool crc = false;             // a range holds a CRC
  bool crc_refused = false;     // a section or the boot table lies on a CRC's words
  bool reclen = false;          // -reclen shapes the records
};

struct expectation {
  std::vector<expected_file> files;  // sorted by name
  int status = 0;                    // the run's exit status
  case_facts facts;
};

expectation expected_images(const image_case& c);

// The oracle's own CRCs, bit by bit: CRC-16/IBM-3740 (polynomial 0x1021,
// initial value 0xFFFF, no reflection, no final xor) and CRC-32/ISO-HDLC
// (reflected polynomial 0xEDB88320, initial value and final xor
// 0xFFFFFFFF).
uint16_t crc16_of(const std::vector<uint8_t>& bytes);
uint32_t crc32_of(const std::vector<uint8_t>& bytes);

// The run's inputs.
coff_image coff_of(const image_case& c);
std::string command_file_of(const image_case& c);
constexpr const char* COFF_NAME = "prog.out";
constexpr const char* COMMAND_NAME = "case.cmd";

// One way in which a run differs from the oracle.
struct difference {
  std::string file;
  std::string what;
  std::optional<uint32_t> address;  // the first differing address
};

struct check_outcome {
  std::vector<difference> differences;
  size_t files = 0;  // files the oracle expected
  std::string command_line;
  int status = 0;
  std::string err;
};

// Writes the inputs into folder (which must exist and be empty), runs the
// program there, reads every file back through src/verify's readers and,
// where each address holds one byte, through srec_cat, and compares both
// ways with the oracle.
check_outcome check_case(const image_case& c, const std::string& binary,
                         const std::filesystem::path& folder);

// One line for a difference: file, what, and the address.
std::string describe(const difference& d);

// A random case for the seed and index: sections, ranges, pages, widths,
// formats, options and fill values drawn to fit one another, with
// overlaps, data past a range's end or outside every range, and
// addresses beyond a format's address field.
image_case random_case(uint64_t seed, uint64_t index);

// The short names of the features a case shows, for the counts.
std::vector<std::string> features_of(const image_case& c, const case_facts& facts);

}  // namespace oracle
