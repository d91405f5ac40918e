/*
 * Serializes a coff_image into the bytes of a COFF file and puts such bytes behind a FILE for a
 * reader. build() first fixes the offset of each part from the real contents, then appends the
 * parts to one vector in file order. Section headers and symbols share one string_table_builder,
 * so the string table can only be written after both. An override changes just the value stored in
 * its field, while the layout is still computed from what is really there.
 */
#include "support/coff_writer.h"

#include <cstring>

#include "support/capture.h"

namespace {

constexpr uint16_t OPTHDR_STANDARD = 28;
constexpr uint32_t SYMBOL_SIZE = 18;

// Grows the vector first, because put16 only overwrites bytes that already exist.
void append16(std::vector<uint8_t>& out, uint16_t value, bool big) {
  out.resize(out.size() + 2);
  put16(out, out.size() - 2, value, big);
}

void append32(std::vector<uint8_t>& out, uint32_t value, bool big) {
  out.resize(out.size() + 4);
  put32(out, out.size() - 4, value, big);
}

// The string table's names, gathered while the headers are written.
struct string_table_builder {
  std::vector<uint8_t> text;  // names without the length field

  uint32_t add(const std::string& name) {
    // Offsets count from the start of the length field, so the first name gets 4; after a
    // 10-character name and its NUL the next gets 15. A repeated name is stored again.
    uint32_t offset = static_cast<uint32_t>(4 + text.size());
    text.insert(text.end(), name.begin(), name.end());
    text.push_back(0);
    return offset;
  }
};

// The 8 name bytes of a section header or symbol entry: inline text, or
// zeros followed by the string-table offset.
void append_name(std::vector<uint8_t>& out, const std::string& name,
                 std::optional<uint32_t> offset_override, bool force_table,
                 string_table_builder& strings, bool big) {
  // A name of exactly 8 characters stays inline without a NUL; the ninth character sends it to the
  // table. An overriding offset is written as given and adds no text to the table.
  if (offset_override || force_table || name.size() > 8) {
    uint32_t offset = offset_override ? *offset_override : strings.add(name);
    append32(out, 0, big);
    append32(out, offset, big);
    return;
  }
  // Zero-filled so that shorter names are padded; the branch above has taken every name that would
  // overrun the field.
  uint8_t field[8] = {};
  std::memcpy(field, name.data(), name.size());
  out.insert(out.end(), field, field + 8);
}

std::vector<uint8_t> section_bytes(const coff_section& section, bool big_data) {
  // Raw bytes win over words and are not reordered for big_data.
  if (!section.raw.empty()) return section.raw;
  return words_to_bytes(section.words, big_data);
}

uint32_t section_size(const coff_section& section) {
  if (section.size_override) return *section.size_override;
  // The field counts 16-bit words and rounds an odd byte up: 5 raw bytes give 3, though only 5
  // bytes are written.
  if (!section.raw.empty()) return static_cast<uint32_t>((section.raw.size() + 1) / 2);
  return static_cast<uint32_t>(section.words.size());
}

void append_section_header(std::vector<uint8_t>& out, const coff_image& image,
                           const coff_section& section, uint32_t data_ptr,
                           string_table_builder& strings) {
  // The fields must add up to the header size that build() used for its offsets: 32 common bytes,
  // then 16 more in version 2 (48) or 8 otherwise (40).
  const bool big = image.big_endian_headers;
  append_name(out, section.name, section.name_offset_override, image.force_string_table_names,
              strings, big);
  append32(out, section.phys_addr, big);
  append32(out, section.load_addr, big);
  append32(out, section_size(section), big);
  append32(out, data_ptr, big);
  append32(out, 0, big);  // reloc_ptr
  append32(out, 0, big);  // lineno_ptr
  if (image.version == 2) {
    append32(out, 0, big);  // nreloc
    append32(out, 0, big);  // nlineno
    append32(out, section.flags, big);
    append16(out, 0, big);  // reserved
    append16(out, section.page, big);
  } else {
    append16(out, 0, big);  // nreloc
    append16(out, 0, big);  // nlineno
    // Only the low 16 bits of the flags fit here, so 0x10020 is stored as 0x0020.
    append16(out, static_cast<uint16_t>(section.flags), big);
    out.push_back(0);  // reserved
    out.push_back(static_cast<uint8_t>(section.page));
  }
}

void append_symbol(std::vector<uint8_t>& out, const coff_image& image, const coff_symbol& symbol,
                   string_table_builder& strings) {
  const bool big = image.big_endian_headers;
  append_name(out, symbol.name, symbol.name_offset_override, image.force_string_table_names,
              strings, big);
  append32(out, symbol.value, big);
  // The cast keeps the bit pattern of negative section numbers: -1 becomes 0xFFFF.
  append16(out, static_cast<uint16_t>(symbol.section), big);
  append16(out, symbol.type, big);
  out.push_back(symbol.storage_class);
  out.push_back(symbol.numaux);
  // Each decoy is 8 + 4 + 2 + 2 + 1 + 1 = 18 bytes, a full SYMBOL_SIZE, as build() assumes when it
  // counts 1 + numaux entries per symbol.
  for (int aux = 0; aux < symbol.numaux; ++aux) {
    static const uint8_t decoy_name[8] = {'a', 'u', 'x', 'e', 'n', 't', 0, 0};
    out.insert(out.end(), decoy_name, decoy_name + 8);
    append32(out, 0xA0A0A0A0u, big);
    append16(out, 1, big);
    append16(out, 0, big);
    out.push_back(SYM_C_EXT);
    out.push_back(0);
  }
}

void append_optional_header(std::vector<uint8_t>& out, const coff_image& image) {
  const bool big = image.big_endian_headers;
  // Either branch appends exactly opthdr_size bytes, so the section headers start where the layout
  // says; a size of 0 appends nothing.
  if (image.opthdr_size != OPTHDR_STANDARD) {
    // Filler that would make a plausible entry if it were wrongly read.
    out.insert(out.end(), image.opthdr_size, 0x11);
    return;
  }
  append16(out, 0x0108, big);  // magic
  append16(out, 0x0190, big);  // version
  append32(out, 0, big);       // text_size
  append32(out, 0, big);       // data_size
  append32(out, 0, big);       // bss_size
  append32(out, image.entry, big);
  append32(out, 0, big);  // text_start
  append32(out, 0, big);  // data_start
}

}  // namespace

std::vector<uint8_t> words_to_bytes(const std::vector<uint16_t>& words, bool big_endian) {
  std::vector<uint8_t> bytes;
  bytes.reserve(words.size() * 2);
  for (uint16_t word : words) append16(bytes, word, big_endian);
  return bytes;
}

// Both bytes must already lie inside the vector, since the indexing is unchecked.
void put16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value, bool big_endian) {
  uint8_t high = static_cast<uint8_t>(value >> 8), low = static_cast<uint8_t>(value);
  bytes[offset] = big_endian ? high : low;
  bytes[offset + 1] = big_endian ? low : high;
}

void put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value, bool big_endian) {
  for (int i = 0; i < 4; ++i) {
    // For 0x12345678 the first byte is 0x12 with shift 24 in big-endian order, and 0x78 with shift
    // 0 in little-endian order.
    int shift = big_endian ? 8 * (3 - i) : 8 * i;
    bytes[offset + i] = static_cast<uint8_t>(value >> shift);
  }
}

std::vector<uint8_t> coff_image::build(coff_layout* layout_out) const {
  static const uint16_t version_ids[] = {0x00C0, 0x00C1, 0x00C2};
  const bool big = big_endian_headers;
  // The two extra bytes are target_id, which version 0 does not write.
  const uint32_t file_header_size = version == 0 ? 20 : 22;
  const uint32_t section_header_size = version == 2 ? 48 : 40;

  coff_layout layout;
  layout.opthdr_offset = file_header_size;
  layout.section_headers_offset = file_header_size + opthdr_size;
  layout.section_header_size = section_header_size;

  // Raw data offsets first, so that the section headers can name them.
  uint32_t next =
      layout.section_headers_offset + section_header_size * static_cast<uint32_t>(sections.size());
  std::vector<uint8_t> data;
  for (const coff_section& section : sections) {
    std::vector<uint8_t> bytes = section_bytes(section, big_endian_data);
    // The 0 keeps data_offsets parallel to sections, because the header loop below looks offsets
    // up by section index.
    if (section.no_raw_data || bytes.empty()) {
      layout.data_offsets.push_back(0);
      continue;
    }
    // In a default image with one section, data starts at 22 + 28 + 48 = 98; three words then put
    // the symbol table at 104.
    layout.data_offsets.push_back(next);
    data.insert(data.end(), bytes.begin(), bytes.end());
    next += static_cast<uint32_t>(bytes.size());
  }
  layout.symtab_offset = next;

  uint32_t nsymbols = 0;
  // Auxiliary entries count as symbols, so one symbol with numaux 1 makes 2 entries, or 36 bytes.
  for (const coff_symbol& symbol : symbols) nsymbols += 1 + symbol.numaux;
  layout.strtab_offset = layout.symtab_offset + SYMBOL_SIZE * nsymbols;

  std::vector<uint8_t> out;
  const uint16_t version_id = version_id_override
                                  ? *version_id_override
                                  : version_ids[version < 0 || version > 2 ? 2 : version];
  append16(out, version_id, big);
  append16(out, nsections_override ? *nsections_override : static_cast<uint16_t>(sections.size()),
           big);
  // A constant, so equal images build to equal bytes.
  append32(out, 0x5F5E1000u, big);  // timestamp
  append32(out, symtab_ptr_override ? *symtab_ptr_override : (nsymbols ? layout.symtab_offset : 0),
           big);
  append32(out, nsymbols_override ? *nsymbols_override : nsymbols, big);
  append16(out, opthdr_size, big);
  // The data-order bit is ORed in, so extra_flags can add bits but not clear it.
  append16(out, static_cast<uint16_t>(extra_flags | (big_endian_data ? 0x0200 : 0)), big);
  if (version != 0) append16(out, target_id, big);

  append_optional_header(out, *this);

  string_table_builder strings;
  for (size_t i = 0; i < sections.size(); ++i) {
    const coff_section& section = sections[i];
    uint32_t data_ptr =
        section.data_ptr_override ? *section.data_ptr_override : layout.data_offsets[i];
    append_section_header(out, *this, section, data_ptr, strings);
  }
  // Must follow exactly the headers counted above, or the offsets already stored in them would
  // point elsewhere.
  out.insert(out.end(), data.begin(), data.end());
  for (const coff_symbol& symbol : symbols) append_symbol(out, *this, symbol, strings);

  // Symbols alone are enough for a table: with short names only, it is just a length field holding
  // 4.
  const bool has_table = !strings.text.empty() || !symbols.empty() ||
                         string_table_length_override || !string_table_tail.empty();
  if (has_table && !omit_string_table) {
    uint32_t length = static_cast<uint32_t>(4 + strings.text.size() + string_table_tail.size());
    append32(out, string_table_length_override ? *string_table_length_override : length, big);
    out.insert(out.end(), strings.text.begin(), strings.text.end());
    out.insert(out.end(), string_table_tail.begin(), string_table_tail.end());
  }

  layout.file_size = static_cast<uint32_t>(out.size());
  // Cuts only, never pads; the layout keeps describing the whole file, so its offsets may lie past
  // the end of the returned bytes.
  if (truncate_to && *truncate_to < out.size()) out.resize(*truncate_to);
  if (layout_out) *layout_out = layout;
  return out;
}

std::FILE* open_image(const std::vector<uint8_t>& bytes) {
  // Runs before the file is created, so the image is captured even if tmpfile fails and the caller
  // gets null.
  capture_image(bytes);
  std::FILE* file = std::tmpfile();
  if (!file) return nullptr;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  // Pushes the buffered bytes into the file before the position goes back to the start.
  std::fflush(file);
  std::rewind(file);
  return file;
}
