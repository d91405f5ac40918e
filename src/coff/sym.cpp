// String table (the name pool) and symbol table.  The symbols serve the
// lookup of an entry point by name; only external symbols are kept.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "base/conversion.h"
#include "coff/coff.h"
#include "coff/coff_internal.h"
#include "driver/settings.h"

namespace {

constexpr uint32_t SYMBOL_ENTRY_SIZE = 18;
constexpr uint32_t EXTENSION_BLOCK_SIZE = 1024;
constexpr uint32_t STRING_TABLE_BASE = 4;  // names are counted from the length field
constexpr uint8_t C_EXT = 2;
constexpr uint8_t C_EXTREF = 5;

}  // namespace

// One block of the pool; the bytes follow the record in the same allocation.
struct string_block {
  uint32_t capacity;
  uint32_t base;  // string-table offset of the first byte
  uint32_t used;
  string_block* older;
  char* bytes() { return reinterpret_cast<char*>(this + 1); }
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

string_block* new_block(uint32_t capacity, uint32_t base) {
  auto* block = static_cast<string_block*>(xmalloc(sizeof(string_block) + capacity));
  block->capacity = capacity;
  block->base = base;
  block->used = 0;
  block->older = current_run().coff->newest_block;
  current_run().coff->newest_block = block;
  return block;
}

bool name_in_string_table(const uint8_t name[8]) {
  return !(name[0] | name[1] | name[2] | name[3]);
}

uint32_t bucket_of(const char* name) { return symbol_hash(name) % SYMBOL_BUCKETS; }

// Reads the entry at index and its first auxiliary entry; next is the index
// of the entry after all of its auxiliary entries.
bool read_symbol(uint32_t index, raw_symbol& symbol, uint64_t& next) {
  uint8_t raw[SYMBOL_ENTRY_SIZE];
  uint8_t aux[SYMBOL_ENTRY_SIZE];
  const uint64_t offset =
      current_run().coff->coff_header.symtab_ptr + uint64_t{SYMBOL_ENTRY_SIZE} * index;
  if (!read_at(offset, raw, sizeof raw)) return false;
  symbol.storage_class = raw[16];
  symbol.numaux = raw[17];
  if (symbol.numaux && !read_at(offset + SYMBOL_ENTRY_SIZE, aux, sizeof aux)) return false;
  std::memcpy(symbol.name, raw, 8);
  if (name_in_string_table(raw)) {
    uint32_t name_offset = get32(raw + 4);
    std::memcpy(symbol.name + 4, &name_offset, 4);
  }
  symbol.value = get32(raw + 8);
  symbol.section_number = static_cast<int16_t>(get16(raw + 12));
  symbol.type = get16(raw + 14);
  next = uint64_t{index} + symbol.numaux + 1;
  return true;
}

// False when the name's string-table offset lies outside the table.
bool add_symbol(const raw_symbol& symbol) {
  const char* name;
  if (name_in_string_table(symbol.name)) {
    uint32_t name_offset;
    std::memcpy(&name_offset, symbol.name + 4, 4);
    name = pool_text(name_offset);
    if (!name) return false;
  } else {
    name = pool_copy_name(symbol.name);
  }
  if (!current_run().coff->kept_symbols.insert({name, symbol.value}).second)
    return true;  // a duplicate
  uint32_t bucket = bucket_of(name);
  auto* entry = static_cast<symbol_entry*>(xmalloc(sizeof(symbol_entry)));
  *entry = {name, symbol.value, symbol.type, symbol.storage_class,
            current_run().coff->symbol_buckets[bucket]};
  current_run().coff->symbol_buckets[bucket] = entry;
  return true;
}

bool build_symbol_table(piece_sink& sink) {
  uint64_t index = 0;
  while (index < current_run().coff->coff_header.nsymbols) {
    raw_symbol symbol;
    uint64_t next;
    if (!read_symbol(static_cast<uint32_t>(index), symbol, next)) return false;
    if (symbol.storage_class == C_EXT || symbol.storage_class == C_EXTREF) {
      if (!add_symbol(symbol)) return false;
    }
    index = next;
  }
  resolve_entry_point();
  sink.symbols_read();
  return true;
}

}  // namespace

void discard_pool(coff_state& coff) {
  while (coff.newest_block) {
    string_block* older = coff.newest_block->older;
    std::free(coff.newest_block);
    coff.newest_block = older;
  }
  coff.file_strings = nullptr;
}

void discard_pool() { discard_pool(*current_run().coff); }

coff_state::~coff_state() {
  discard_pool(*this);
  clear_symbol_table(*this);
}

bool pool_has_file_strings() { return current_run().coff->file_strings != nullptr; }

bool read_pool_block(uint64_t offset, uint32_t length) {
  // Checked against the file first: a length field of 0xFFFFFFFF must not
  // turn into an allocation of 4 GiB.
  if (offset > current_run().coff->coff_file_size ||
      length > current_run().coff->coff_file_size - offset)
    return false;
  string_block* block = new_block(length, STRING_TABLE_BASE);
  if (!read_at(offset, block->bytes(), length)) return false;
  // Bytes after the last NUL belong to no name.
  uint32_t end = length;
  while (end > 0 && block->bytes()[end - 1] != '\0') --end;
  block->capacity = end;
  block->used = end;
  current_run().coff->file_strings = block;
  return true;
}

const char* pool_text(uint32_t offset) {
  // Only the file's own strings can be named by an offset; the copies of
  // short names behind them are no part of the file's table.
  if (!current_run().coff->file_strings || offset < current_run().coff->file_strings->base ||
      offset - current_run().coff->file_strings->base >= current_run().coff->file_strings->used) {
    return nullptr;
  }
  return current_run().coff->file_strings->bytes() +
         (offset - current_run().coff->file_strings->base);
}

const char* pool_copy_name(const uint8_t name[8]) {
  size_t length = strnlen(reinterpret_cast<const char*>(name), 8);
  string_block* block = current_run().coff->newest_block;
  if (!block || block->capacity - block->used < 9) {
    uint32_t base = block ? block->base + block->capacity : STRING_TABLE_BASE;
    block = new_block(EXTENSION_BLOCK_SIZE, base);
  }
  char* text = block->bytes() + block->used;
  std::memcpy(text, name, length);
  text[length] = '\0';
  block->used += static_cast<uint32_t>(length + 1);
  return text;
}

bool read_string_table() {
  discard_pool();
  if (current_run().coff->coff_header.nsymbols == 0) return true;
  const uint64_t offset = current_run().coff->coff_header.symtab_ptr +
                          uint64_t{SYMBOL_ENTRY_SIZE} * current_run().coff->coff_header.nsymbols;
  uint8_t length_field[4];
  if (!read_at(offset, length_field, sizeof length_field)) return true;
  const uint32_t length = get32(length_field);
  // A length below 4 cannot even count itself: taken as a table of no names.
  const uint32_t text_length = length < STRING_TABLE_BASE ? 0 : length - STRING_TABLE_BASE;
  if (current_run().settings.verbose) {
    std::fprintf(run_out(), "   %ld symbols.  String table size=%ld\n",
                 static_cast<long>(current_run().coff->coff_header.nsymbols),
                 static_cast<long>(text_length));
  }
  if (text_length != 0 && !read_pool_block(offset + 4, text_length)) {
    current_run().coff->load_error = LOAD_ERR_READ;
    return false;
  }
  return true;
}

bool load_symbols(piece_sink& sink) {
  // A file without symbols still has its entry point in the optional
  // header, and a symbol asked for with -e is then not to be found: the
  // boot table must not silently start at FFFFFFFF. There is no map header
  // without a symbol table.
  if (current_run().coff->coff_header.nsymbols == 0) {
    resolve_entry_point();
    return true;
  }
  if (!build_symbol_table(sink)) {
    current_run().coff->load_error = LOAD_ERR_SYMBOL;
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

bool lookup_symbol(const char* name, uint32_t* value) {
  for (symbol_entry* e = current_run().coff->symbol_buckets[bucket_of(name)]; e; e = e->next) {
    if (std::strcmp(e->name, name) == 0) {
      if (value) *value = e->value;
      return true;
    }
  }
  return false;
}

void clear_symbol_table(coff_state& coff) {
  coff.kept_symbols.clear();
  for (symbol_entry*& head : coff.symbol_buckets) {
    while (head) {
      symbol_entry* next = head->next;
      std::free(head);
      head = next;
    }
  }
}

void resolve_entry_point() {
  if (current_run().boot.entry_name != nullptr) {
    uint32_t value;
    if (lookup_symbol(current_run().boot.entry_name, &value))
      current_run().boot.entry = value;
    else
      emit_message(SEV_ERROR, "Requested boot table entry point symbol '%s' not found\n",
                   current_run().boot.entry_name);
  }
  if (current_run().boot.entry == NOT_GIVEN)
    current_run().boot.entry = current_run().coff->entry_point;
}
