// String table, the copies of short names, and symbol table.  The symbols
// serve the lookup of an entry point by name; only external symbols are kept.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "base/conversion.h"
#include "coff/coff.h"
#include "coff/coff_internal.h"

namespace {

constexpr uint32_t SYMBOL_ENTRY_SIZE = 18;
constexpr uint32_t STRING_TABLE_BASE = 4;  // names are counted from the length field
constexpr uint8_t C_EXT = 2;
constexpr uint8_t C_EXTREF = 5;
// Symbol entries are cut from blocks of the run's memory, this many to a
// block: a file of millions of symbols makes no allocation per symbol.
constexpr uint32_t ENTRIES_PER_BLOCK = 4096;

}  // namespace

// The file's string table; the bytes follow the record in the same
// allocation.
struct string_block {
  uint32_t base;  // string-table offset of the first byte
  uint32_t used;  // bytes up to the last NUL
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
  const char* bytes() const { return reinterpret_cast<const char*>(this + 1); }
};

struct symbol_entry {
  const char* name;
  uint32_t value;
  uint16_t type;
  uint8_t storage_class;
  symbol_entry* next;
};

namespace {

// One symbol-table entry as read from the file, header order applied.
struct raw_symbol {
  uint8_t name[8];
  uint32_t value;
  int16_t section_number;
  uint16_t type;
  uint8_t storage_class;
  uint8_t numaux;
};

bool name_in_string_table(const uint8_t name[8]) {
  return !(name[0] | name[1] | name[2] | name[3]);
}

uint32_t bucket_of(const char* name) { return symbol_hash(name) % SYMBOL_BUCKETS; }

symbol_entry* new_symbol_entry(conversion& cv) {
  coff_state& coff = *cv.coff;
  if (coff.spare_entries == 0) {
    coff.entry_block =
        static_cast<symbol_entry*>(run_alloc(cv, sizeof(symbol_entry) * ENTRIES_PER_BLOCK));
    coff.spare_entries = ENTRIES_PER_BLOCK;
  }
  return coff.entry_block + (ENTRIES_PER_BLOCK - coff.spare_entries--);
}

// Reads the entry at index and its first auxiliary entry; next is the index
// of the entry after all of its auxiliary entries.
bool read_symbol(coff_state& coff, uint32_t index, raw_symbol& symbol, uint64_t& next) {
  uint8_t raw[SYMBOL_ENTRY_SIZE];
  uint8_t aux[SYMBOL_ENTRY_SIZE];
  const uint64_t offset = coff.coff_header.symtab_ptr + uint64_t{SYMBOL_ENTRY_SIZE} * index;
  if (!read_at(coff, offset, raw, sizeof raw)) return false;
  symbol.storage_class = raw[16];
  symbol.numaux = raw[17];
  if (symbol.numaux && !read_at(coff, offset + SYMBOL_ENTRY_SIZE, aux, sizeof aux)) return false;
  std::memcpy(symbol.name, raw, 8);
  if (name_in_string_table(raw)) {
    uint32_t name_offset = get32(coff, raw + 4);
    std::memcpy(symbol.name + 4, &name_offset, 4);
  }
  symbol.value = get32(coff, raw + 8);
  symbol.section_number = static_cast<int16_t>(get16(coff, raw + 12));
  symbol.type = get16(coff, raw + 14);
  next = uint64_t{index} + symbol.numaux + 1;
  return true;
}

// False when the name's string-table offset lies outside the table.
bool add_symbol(conversion& cv, const raw_symbol& symbol) {
  coff_state& coff = *cv.coff;
  const char* name;
  if (name_in_string_table(symbol.name)) {
    uint32_t name_offset;
    std::memcpy(&name_offset, symbol.name + 4, 4);
    name = pool_text(coff, name_offset);
    if (!name) return false;
  } else {
    name = pool_copy_name(cv, symbol.name);
  }
  if (!coff.kept_symbols.insert({name, symbol.value}).second) return true;  // a duplicate
  uint32_t bucket = bucket_of(name);
  symbol_entry* entry = new_symbol_entry(cv);
  *entry = {name, symbol.value, symbol.type, symbol.storage_class, coff.symbol_buckets[bucket]};
  coff.symbol_buckets[bucket] = entry;
  return true;
}

bool build_symbol_table(conversion& cv, piece_sink& sink) {
  uint64_t index = 0;
  while (index < cv.coff->coff_header.nsymbols) {
    raw_symbol symbol;
    uint64_t next;
    if (!read_symbol(*cv.coff, static_cast<uint32_t>(index), symbol, next)) return false;
    if (symbol.storage_class == C_EXT || symbol.storage_class == C_EXTREF) {
      if (!add_symbol(cv, symbol)) return false;
    }
    index = next;
  }
  resolve_entry_point(cv);
  sink.symbols_read();
  return true;
}

}  // namespace

void discard_pool(coff_state& coff) {
  std::free(coff.file_strings);
  coff.file_strings = nullptr;
}

coff_state::~coff_state() {
  discard_pool(*this);
  clear_symbol_table(*this);
}

bool read_pool_block(coff_state& coff, uint64_t offset, uint32_t length) {
  // Checked against the file first: a length field of 0xFFFFFFFF must not
  // turn into an allocation of 4 GiB.
  if (offset > coff.coff_file_size || length > coff.coff_file_size - offset) return false;
  discard_pool(coff);
  auto* block = static_cast<string_block*>(xmalloc(sizeof(string_block) + length));
  if (!read_at(coff, offset, block->bytes(), length)) {
    std::free(block);
    return false;
  }
  // Bytes after the last NUL belong to no name.
  uint32_t end = length;
  while (end > 0 && block->bytes()[end - 1] != '\0') --end;
  block->base = STRING_TABLE_BASE;
  block->used = end;
  coff.file_strings = block;
  return true;
}

const char* pool_text(const coff_state& coff, uint32_t offset) {
  // Only the file's own strings can be named by an offset; the copies of
  // short names are no part of the file's table.
  const string_block* block = coff.file_strings;
  if (!block || offset < block->base || offset - block->base >= block->used) return nullptr;
  return block->bytes() + (offset - block->base);
}

const char* pool_copy_name(conversion& cv, const uint8_t name[8]) {
  const char* text = reinterpret_cast<const char*>(name);
  return cv.coff->short_names.copy(cv.memory, text, strnlen(text, 8));
}

bool read_string_table(conversion& cv) {
  coff_state& coff = *cv.coff;
  discard_pool(coff);
  if (coff.coff_header.nsymbols == 0) return true;
  const uint64_t offset =
      coff.coff_header.symtab_ptr + uint64_t{SYMBOL_ENTRY_SIZE} * coff.coff_header.nsymbols;
  uint8_t length_field[4];
  if (!read_at(coff, offset, length_field, sizeof length_field)) return true;
  const uint32_t length = get32(coff, length_field);
  // A length below 4 cannot even count itself: taken as a table of no names.
  const uint32_t text_length = length < STRING_TABLE_BASE ? 0 : length - STRING_TABLE_BASE;
  if (cv.settings.verbose) {
    std::fprintf(run_out(cv), "   %ld symbols.  String table size=%ld\n",
                 static_cast<long>(coff.coff_header.nsymbols), static_cast<long>(text_length));
  }
  if (text_length != 0 && !read_pool_block(coff, offset + 4, text_length)) {
    coff.load_error = LOAD_ERR_READ;
    return false;
  }
  return true;
}

bool load_symbols(conversion& cv, piece_sink& sink) {
  // A file without symbols still has its entry point in the optional
  // header, and a symbol asked for with -e is then not to be found: the
  // boot table must not silently start at FFFFFFFF. There is no map header
  // without a symbol table.
  if (cv.coff->coff_header.nsymbols == 0) {
    resolve_entry_point(cv);
    return true;
  }
  if (!build_symbol_table(cv, sink)) {
    cv.coff->load_error = LOAD_ERR_SYMBOL;
    return false;
  }
  return true;
}

uint32_t symbol_hash(const char* name) {
  uint32_t hash = 0;
  for (const char* c = name; *c; ++c) {
    hash = (hash << 1) ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
  }
  return hash;
}

bool lookup_symbol(const coff_state& coff, const char* name, uint32_t* value) {
  for (const symbol_entry* e = coff.symbol_buckets[bucket_of(name)]; e; e = e->next) {
    if (std::strcmp(e->name, name) == 0) {
      if (value) *value = e->value;
      return true;
    }
  }
  return false;
}

void clear_symbol_table(coff_state& coff) {
  coff.kept_symbols.clear();
  // The entries themselves are run memory: they go when the run ends.
  for (symbol_entry*& head : coff.symbol_buckets) head = nullptr;
}

void resolve_entry_point(conversion& cv) {
  boot_settings_record& boot = cv.boot;
  if (boot.entry_name != nullptr) {
    uint32_t value;
    if (lookup_symbol(*cv.coff, boot.entry_name, &value))
      boot.entry = value;
    else
      emit_message(cv, SEV_ERROR, "Requested boot table entry point symbol '%s' not found\n",
                   boot.entry_name);
  }
  if (boot.entry == NOT_GIVEN) boot.entry = cv.coff->entry_point;
}
