// Stand-in for the COFF loader until the real one lands.
#include "coff/coff.h"
#include "engine/engine.h"

// Holds the loader's state in globals and answers its calls with fixed results: loading calls fail
// without setting load_error, while the string and symbol table reads succeed with nothing read.
file_header coff_header;
section_header* section_table;
int nsections;
bool swapped;
bool big_endian;
int coff_version;
uint32_t entry_point;
int load_error;
int load_section_index;
target_writer_fn target_writer = write_target_memory;

void reset_coff_state() {}
bool load_coff() { return false; }
bool read_headers() { return false; }
bool load_sections() { return false; }
bool load_section(const section_header&) { return false; }
bool load_cinit(uint8_t*, uint32_t&, uint32_t&) { return false; }
// The operands widen to int, so the cast must drop the bits shifted past 15: 0x1234 gives
// 0x123412, then 0x3412.
uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
void clear_symbol_table() {}
bool read_string_table() { return true; }
bool load_symbols() { return true; }
// Leaves the output value unwritten, so a caller must test the result before using it.
bool lookup_symbol(const char*, uint32_t*) { return false; }
uint32_t symbol_hash(const char*) { return 0; }
