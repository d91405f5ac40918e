// Test support: builds COFF executables in memory, so that every test input
// is made in code and shows why each of its parts exists.
//
// The file is laid out in this order:
//   file header (20 bytes in version 0, 22 in versions 1 and 2)
//   optional header (opthdr_size bytes; the real 28-byte layout when 28)
//   section headers (40 bytes in versions 0 and 1, 48 in version 2)
//   raw data of every section with data, in section order
//   symbol table (18-byte entries, each followed by its auxiliary entries)
//   string table (u32 length counting itself, then NUL-terminated names)
//
// Typical use:
//   coff_image image;                      // version 2, little-endian, 28-byte opt. header
//   image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {1, 2, 3}});
//   image.symbols.push_back({.name = "_c_int00", .value = 0x80});
//   std::vector<uint8_t> bytes = image.build();
//
// Broken files: every header field, offset and count can be overridden
// (the *_override fields), and truncate_to cuts the built file.  build()
// can report where each part was placed (coff_layout), so that a test can
// cut or patch the bytes at an exact spot.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

struct coff_section {
  std::string name;  // more than 8 characters go to the string table
  uint32_t load_addr = 0;
  uint32_t phys_addr = 0;
  uint16_t page = 0;  // a version 0/1 header keeps only the low 8 bits
  uint32_t flags = 0;
  // Data words, stored in the image's data byte order.
  std::vector<uint16_t> words;
  // Raw bytes written as they are, in place of words (when not empty).
  std::vector<uint8_t> raw;
  // The header says the section has no raw data (data_ptr 0) and nothing
  // is written; size is still that of words/raw unless overridden.
  bool no_raw_data = false;
  std::optional<uint32_t> size_override;      // size field, in words
  std::optional<uint32_t> data_ptr_override;  // data_ptr field
  // String-table offset to write in place of the name (first 4 bytes 0).
  std::optional<uint32_t> name_offset_override;
};

// Storage classes the loader keeps.
constexpr uint8_t SYM_C_EXT = 2;
constexpr uint8_t SYM_C_EXTREF = 5;
constexpr uint8_t SYM_C_STAT = 3;

struct coff_symbol {
  std::string name;  // more than 8 characters go to the string table
  uint32_t value = 0;
  int16_t section = 1;
  uint16_t type = 0;
  uint8_t storage_class = SYM_C_EXT;
  // Auxiliary entries written behind the entry.  Each one looks like a
  // C_EXT symbol named "auxent" with value 0xA0A0A0A0, so that a reader
  // that fails to skip them shows it.
  uint8_t numaux = 0;
  std::optional<uint32_t> name_offset_override;
};

// Where build() put things (byte offsets in the file).
struct coff_layout {
  uint32_t opthdr_offset = 0;
  uint32_t section_headers_offset = 0;
  uint32_t section_header_size = 0;
  std::vector<uint32_t> data_offsets;  // per section, 0 when none written
  uint32_t symtab_offset = 0;
  uint32_t strtab_offset = 0;
  uint32_t file_size = 0;  // before truncate_to
};

struct coff_image {
  int version = 2;                              // 0, 1 or 2
  std::optional<uint16_t> version_id_override;  // e.g. 0x0098 for version 0
  bool big_endian_headers = false;
  bool big_endian_data = false;  // sets file flag 0x0200
  uint16_t extra_flags = 0;      // more file-header flag bits
  uint16_t opthdr_size = 28;     // 28: the real optional header; else filler
  uint32_t entry = 0;            // the optional header's entry field
  uint16_t target_id = 0x0098;   // written in versions 1 and 2
  std::vector<coff_section> sections;
  std::vector<coff_symbol> symbols;
  bool force_string_table_names = false;  // every name, even short ones
  // Leave out the string table even when there are symbols.
  bool omit_string_table = false;
  // Extra bytes appended to the string table (e.g. text without a NUL).
  std::vector<uint8_t> string_table_tail;

  std::optional<uint16_t> nsections_override;
  std::optional<uint32_t> symtab_ptr_override;
  std::optional<uint32_t> nsymbols_override;
  std::optional<uint32_t> string_table_length_override;
  std::optional<size_t> truncate_to;  // cut the file to this many bytes

  std::vector<uint8_t> build(coff_layout* layout = nullptr) const;
};

// 16-bit target words as bytes in the given data order.
std::vector<uint8_t> words_to_bytes(const std::vector<uint16_t>& words, bool big_endian);

// Stores a value into bytes at offset in the given order (for patching).
void put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value, bool big_endian);
void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, bool big_endian);

// An anonymous temporary file holding bytes, positioned at its start; the
// caller closes it (fclose).  Suits coff_file in loader tests.
std::FILE* open_image(const std::vector<uint8_t>& bytes);
