// COFF loader interface: headers and section table, section loading,
// autoinitialization (.cinit) records, string and symbol tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "base/name_pool.h"

// Size of the one transfer buffer; every piece of a section but the last
// is exactly this long.
constexpr uint32_t LOADBUFSIZE = 16384;

// Load error codes (report_load_error turns them into messages).
enum {
  LOAD_OK = 0,
  LOAD_ERR_READ = 1,    // "error reading COFF file"
  LOAD_ERR_MAGIC = 2,   // "COFF file has wrong magic number"
  LOAD_ERR_SYMBOL = 4,  // "symbol read error"
  LOAD_ERR_WRITE = 7,   // "error writing target memory"
};

// File-header flag: target data bytes stored most significant first.
constexpr uint16_t F_BIG_ENDIAN = 0x0200;
// File-header flags that choose the boot-table layout.
constexpr uint16_t F_BOOT48 = 0x0010;
constexpr uint16_t F_BOOT45 = 0x0020;

// Section flags the converter tests.
constexpr uint32_t STYP_DSECT = 0x0001;
constexpr uint32_t STYP_NOLOAD = 0x0002;
constexpr uint32_t STYP_COPY = 0x0010;

constexpr uint16_t TARGET_ID = 0x0098;
// Size of the optional header the loader reads; a file with another size
// has none as far as the converter is concerned.
constexpr uint16_t OPTHDR_SIZE = 28;

// The version ids of the file-header layouts the loader reads (0xC0, 0xC1,
// 0xC2) and the older header that starts with the target id. Used to tell
// a COFF file from a command file, too.
constexpr bool is_coff_version_id(uint16_t id) {
  return id == 0x00C0 || id == 0x00C1 || id == 0x00C2 || id == TARGET_ID;
}

struct file_header {
  uint16_t version_id;
  uint16_t nsections;
  uint32_t timestamp;
  uint32_t symtab_ptr;
  uint32_t nsymbols;
  uint16_t opthdr_size;
  uint16_t flags;
  uint16_t target_id;
};

// One section, in the version 2 layout whatever the file's version.
// Addresses and sizes count 16-bit target words.
struct section_header {
  const char* name;  // NUL-terminated; in the string table or a name-pool copy
  uint32_t phys_addr;
  uint32_t load_addr;
  uint32_t size;
  uint32_t data_ptr;
  uint32_t reloc_ptr;
  uint32_t lineno_ptr;
  uint32_t nreloc;
  uint32_t nlineno;
  uint32_t flags;
  uint16_t reserved;
  uint16_t page;
};

// One piece of section data as the loader hands it over: the section it
// belongs to and that section's slot in section_table, at most LOADBUFSIZE
// bytes, the target address of the first and the page they load on. The
// receiver may change the bytes in place.
struct loaded_piece {
  const section_header& section;
  int slot;
  uint8_t* bytes;
  uint32_t nbytes;
  uint32_t address;
  int page;
};

// Where the loader hands what it reads: the engine's write path in a run,
// a recorder in the loader's tests. The loader keeps no sink of its own;
// each load is given one.
class piece_sink {
 public:
  // Every section header is known: the translation is set up. False ends
  // the load.
  virtual bool headers_read() = 0;
  // The symbol table has been read (a map header can name the entry point).
  virtual void symbols_read() {}
  // One piece of section data. False ends the load.
  virtual bool write_target_memory(const loaded_piece& piece) = 0;
  // Whether a section goes into the boot table. A boot-loaded RAM-model
  // .cinit is delivered at its place in the table, right after the other
  // boot-loaded sections, so that its records reach the table while it is
  // open.
  virtual bool in_boot_table(const section_header& section, int slot) = 0;

 protected:
  ~piece_sink() = default;
};

struct conversion;
struct coff_state;

// Functions that use nothing of the run but the loader's own records take
// those (coff_state); the others take the run.

bool load_coff(conversion& cv, piece_sink& sink);
// The fatal message of a failed load's code (load_error).
void report_load_error(conversion& cv);
// The boot table's entry point: the -e symbol's value, else the optional
// header's entry.
void resolve_entry_point(conversion& cv);
bool read_headers(conversion& cv, piece_sink& sink);
bool load_sections(conversion& cv, piece_sink& sink);
// slot: the section's place in section_table.
bool load_section(conversion& cv, int slot, piece_sink& sink);
// The sections whose raw data load_sections reads (or, for a .bss, only
// accounts for).
bool is_loadable(const section_header& section);
bool is_read_by_loader(const section_header& section);
// n and carry in/out, see the .cinit reader.
bool load_cinit(conversion& cv, int slot, uint8_t* buffer, uint32_t& n, uint32_t& carry,
                piece_sink& sink);

uint16_t swap16(uint16_t value);
uint32_t swap32(uint32_t value);

// Symbol and string tables.
bool read_string_table(conversion& cv);
bool load_symbols(conversion& cv, piece_sink& sink);

bool lookup_symbol(const coff_state& coff, const char* name, uint32_t* value);

// The .bss section: a converted .cinit's records are addressed in it, and
// its data are never read from the file.
bool is_bss_section(const section_header& section);
// The first section of section_table named .bss, or null.
const section_header* find_bss_section(const coff_state& coff);
uint32_t symbol_hash(const char* name);

// The loader's records of one run.
struct string_block;  // the file's string table
struct symbol_entry;  // a kept external symbol
constexpr uint32_t SYMBOL_BUCKETS = 2030;

// A (name, value) pair kept, so that dropping a duplicate does not walk a
// chain: a file of many symbols sharing one name would otherwise take time
// quadratic in its size.
struct kept_symbol {
  std::string_view name;
  uint32_t value;
  bool operator==(const kept_symbol&) const = default;
};
struct kept_symbol_hash {
  size_t operator()(const kept_symbol& s) const {
    return std::hash<std::string_view>{}(s.name) ^ (size_t{s.value} * 0x9E3779B97F4A7C15u);
  }
};

struct coff_state {
  coff_state() = default;
  coff_state(const coff_state&) = delete;
  coff_state& operator=(const coff_state&) = delete;
  ~coff_state();  // frees the string table and the table of kept symbols

  std::FILE* coff_file = nullptr;  // the accepted COFF file, raw bytes
  file_header coff_header{};
  section_header* section_table = nullptr;  // nsections records, output order
  int nsections = 0;                        // after select_sections
  bool swapped = false;                     // header fields are big-endian
  bool big_endian = false;                  // target data are big-endian
  int coff_version = 0;                     // 0xC0, 0xC1 or 0xC2
  uint32_t entry_point = 0;                 // optional header's entry, or 0
  int load_error = LOAD_OK;
  // Bytes read from coff_file so far; shows that loading reads each byte
  // of the file at most once.
  uint64_t coff_bytes_read = 0;
  // Size of coff_file in bytes, found once by read_headers; every offset
  // and length taken from the file is checked against it before anything
  // is read or allocated.
  uint64_t coff_file_size = 0;
  int64_t file_position = -1;  // where the stream stands; -1: unknown
  // The loader's own allocation behind section_table (the run's memory);
  // the selection may replace section_table by a reordered copy, this stays.
  section_header* loaded_sections = nullptr;
  // The one transfer buffer.
  uint8_t load_buffer[LOADBUFSIZE];
  // The .cinit record being read.
  uint16_t cinit_count = 0;  // data words of the current record still due
  uint32_t cinit_addr = 0;   // address of the next data word
  bool cinit_done = false;   // the zero count has been read
  int cinit_page = -1;       // page of the records, found at the table's first piece
  // The copies of names of up to 8 bytes (section and symbol names held
  // in their headers), in the run's memory.
  name_pool short_names;
  // The file's string table, or null, and the symbol table.
  string_block* file_strings = nullptr;
  symbol_entry* symbol_buckets[SYMBOL_BUCKETS] = {};
  // The block of run memory the next symbol entries are taken from.
  symbol_entry* entry_block = nullptr;
  uint32_t spare_entries = 0;
  std::unordered_set<kept_symbol, kept_symbol_hash> kept_symbols;
};
