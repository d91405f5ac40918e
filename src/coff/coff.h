// COFF loader interface: headers and section table, section loading,
// autoinitialization (.cinit) records, string and symbol tables.
#pragma once

#include <cstdint>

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
  const char* name;  // NUL-terminated; a heap or name-pool copy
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

// Loader state for the run.
extern file_header coff_header;
extern section_header* section_table;  // nsections records, output order
extern int nsections;                  // after select_sections
extern bool swapped;                   // header fields are big-endian
extern bool big_endian;                // target data are big-endian
extern int coff_version;               // 0xC0, 0xC1 or 0xC2
extern uint32_t entry_point;           // optional header's entry, or 0
extern int load_error;
extern int load_section_index;  // section_table index being handed over

bool load_coff();
bool read_headers();
bool load_sections();
bool load_section(const section_header& section);
// The sections whose raw data load_sections reads (or, for a .bss, only
// accounts for).
bool is_loadable(const section_header& section);
bool is_read_by_loader(const section_header& section);
// n and carry in/out, see the .cinit reader.
bool load_cinit(uint8_t* buffer, uint32_t& n, uint32_t& carry);

uint16_t swap16(uint16_t value);
uint32_t swap32(uint32_t value);

// Where the loader hands its pieces; write_target_memory unless a test
// records the calls instead.
using target_writer_fn = bool (*)(uint8_t* buffer, uint32_t nbytes, uint32_t address, int page);
extern target_writer_fn target_writer;

// The translation set-up that read_headers runs once every section header
// is known; begin_translation unless a test stands in for the engine.
using translation_start_fn = bool (*)();
extern translation_start_fn translation_start;
// Whether a section goes into the boot table; section_in_boot_table unless
// a test stands in for the engine. A boot-loaded RAM-model .cinit is
// delivered at its place in the table, right after the other boot-loaded
// sections, so that its records reach the table while it is open.
using boot_member_fn = bool (*)(const section_header& section);
extern boot_member_fn in_boot_table;

// Bytes read from coff_file so far (reset with the loader's state); shows
// that loading reads each byte of the file at most once.
extern uint64_t coff_bytes_read;

// Symbol and string tables.
void clear_symbol_table();  // empties the hash chains (program start)
bool read_string_table();
bool load_symbols();
// Start values of the loader's state (called by set_defaults).
void reset_coff_state();

bool lookup_symbol(const char* name, uint32_t* value);

// The .bss section: a converted .cinit's records are addressed in it, and
// its data are never read from the file.
bool is_bss_section(const section_header& section);
// The first section of section_table named .bss, or null.
const section_header* find_bss_section();
uint32_t symbol_hash(const char* name);
