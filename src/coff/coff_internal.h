// Shared by the loader's own source files only.
#pragma once

#include <cstddef>
#include <cstdint>

struct conversion;
struct coff_state;

// Reads n bytes at offset of coff_file; false when they are not all there.
// Offsets are 64-bit so that sums of 32-bit fields cannot wrap.
bool read_at(coff_state& coff, uint64_t offset, void* buffer, size_t n);
// Forgets where the stream stands (someone else may have moved it).
void forget_file_position(coff_state& coff);

uint16_t get16(const coff_state& coff, const uint8_t* bytes);  // header order (swapped or not)
uint32_t get32(const coff_state& coff, const uint8_t* bytes);

// The name pool: the file's string table and the copies of short names.
void discard_pool(coff_state& coff);
// Empties the hash chains of the symbol table.
void clear_symbol_table(coff_state& coff);
// Takes the file's string table text (length bytes after the length field)
// as the file's strings; false on a short read.
bool read_pool_block(coff_state& coff, uint64_t offset, uint32_t length);
// Text at a string-table offset, or null when the file's string table does
// not hold that offset.
const char* pool_text(const coff_state& coff, uint32_t offset);
// A NUL-terminated copy, in the run's memory, of a name of up to 8 bytes.
const char* pool_copy_name(conversion& cv, const uint8_t name[8]);

// Autoinitialization state: reset at the start of each copy-flagged .cinit.
void reset_cinit_state(coff_state& coff);
// The table's zero count has been seen: no further piece is interpreted.
bool cinit_finished(const coff_state& coff);
