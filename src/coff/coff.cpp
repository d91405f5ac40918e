// COFF file header, optional header and section headers.
#include "coff/coff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/conversion.h"
#include "coff/coff_internal.h"
#include "driver/output_files.h"
#include "driver/settings.h"

namespace {

constexpr uint32_t FILE_HEADER_READ = 22;  // read whole even for version 0
constexpr uint32_t SECTION_HEADER_V2 = 48;
constexpr uint32_t SECTION_HEADER_V01 = 40;
constexpr int64_t POSITION_UNKNOWN = -1;
constexpr uint64_t MAX_RAW_DATA_TOTAL = uint64_t{4} << 30;

// Ends the conversion with status 255 (an exit of -1).
bool corrupted_section_header() {
  std::fputs("error reading COFF file - corrupted section header", run_err());
  // The line stays open as it always has, unless the note that no output
  // was written must follow on a line of its own.
  if (outputs_pending()) std::fputc('\n', run_err());
  stop_with_status(255);
  return false;
}

bool fail(int code) {
  current_run().coff->load_error = code;
  return false;
}

bool find_file_size() {
  current_run().coff->coff_file_size = 0;
  forget_file_position();
  if (!current_run().coff->coff_file || std::fseek(current_run().coff->coff_file, 0, SEEK_END) != 0)
    return false;
  long end = std::ftell(current_run().coff->coff_file);
  if (end < 0) return false;
  current_run().coff->coff_file_size = static_cast<uint64_t>(end);
  return true;
}

bool read_file_header() {
  uint8_t raw[FILE_HEADER_READ];
  if (!find_file_size() || !read_at(0, raw, sizeof raw)) return fail(LOAD_ERR_READ);
  uint16_t id = static_cast<uint16_t>(raw[0] | raw[1] << 8);
  if (!is_coff_version_id(id)) {
    id = swap16(id);
    if (!is_coff_version_id(id)) return fail(LOAD_ERR_MAGIC);
    current_run().coff->swapped = true;
  }
  file_header& h = current_run().coff->coff_header;
  h.version_id = id;
  h.nsections = get16(raw + 2);
  h.timestamp = get32(raw + 4);
  h.symtab_ptr = get32(raw + 8);
  h.nsymbols = get32(raw + 12);
  h.opthdr_size = get16(raw + 16);
  h.flags = get16(raw + 18);
  h.target_id = get16(raw + 20);
  current_run().coff->big_endian = (h.flags & F_BIG_ENDIAN) != 0;
  if (id == 0x00C1 || id == 0x00C2) {
    if (h.target_id != TARGET_ID) return fail(LOAD_ERR_MAGIC);
    current_run().coff->coff_version = id;
  } else {
    current_run().coff->coff_version = 0xC0;
  }
  return true;
}

uint32_t file_header_size() { return current_run().coff->coff_version == 0xC0 ? 20 : 22; }

bool read_optional_header() {
  if (current_run().coff->coff_header.opthdr_size != OPTHDR_SIZE) return true;
  uint8_t raw[OPTHDR_SIZE];
  if (!read_at(file_header_size(), raw, sizeof raw)) return fail(LOAD_ERR_READ);
  current_run().coff->entry_point = get32(raw + 16);
  return true;
}

// The name of a section: held in the header, or in the string table when
// the first four bytes are zero.
const char* section_name(const uint8_t* raw, char* inline_name) {
  if (raw[0] | raw[1] | raw[2] | raw[3]) {
    std::memcpy(inline_name, raw, 8);
    inline_name[8] = '\0';
    return inline_name;
  }
  return pool_text(get32(raw + 4));
}

bool decode_section_header(const uint8_t* raw, section_header& s, char* inline_name) {
  s.name = section_name(raw, inline_name);
  if (s.name == nullptr) return corrupted_section_header();
  s.phys_addr = get32(raw + 8);
  s.load_addr = get32(raw + 12);
  s.size = get32(raw + 16);
  s.data_ptr = get32(raw + 20);
  s.reloc_ptr = get32(raw + 24);
  s.lineno_ptr = get32(raw + 28);
  if (current_run().coff->coff_version == 0xC2) {
    s.nreloc = get32(raw + 32);
    s.nlineno = get32(raw + 36);
    s.flags = get32(raw + 40);
    s.reserved = static_cast<uint16_t>(raw[44] | raw[45] << 8);  // never reversed, never used
    s.page = get16(raw + 46);
  } else {
    s.nreloc = get16(raw + 32);
    s.nlineno = get16(raw + 34);
    s.flags = get16(raw + 36);
    s.reserved = 0;
    s.page = raw[39];
  }
  return true;
}

// Every section the loader reads must find its raw data inside the file;
// sections may share data. Shared data could still make a small file claim
// far more bytes than it has, so their total is bounded before anything is
// converted.
bool raw_data_in_bounds() {
  uint64_t total = 0;
  for (int i = 0; i < current_run().coff->nsections; ++i) {
    const section_header& section = current_run().coff->section_table[i];
    if (!is_read_by_loader(section)) continue;
    const uint64_t nbytes = 2 * uint64_t{section.size};
    if (section.data_ptr + nbytes > current_run().coff->coff_file_size) return fail(LOAD_ERR_READ);
    total += nbytes;
  }
  if (total > MAX_RAW_DATA_TOTAL)
    return stop_conversion("sections claim more than 4 GiB of raw data (aborting)");
  return true;
}

bool read_section_headers() {
  const uint32_t header_size =
      current_run().coff->coff_version == 0xC2 ? SECTION_HEADER_V2 : SECTION_HEADER_V01;
  const uint64_t start = file_header_size() + uint64_t{current_run().coff->coff_header.opthdr_size};
  const uint32_t count = current_run().coff->coff_header.nsections;
  // A count the file cannot hold fails before anything is allocated for it.
  if (start + uint64_t{count} * header_size > current_run().coff->coff_file_size)
    return fail(LOAD_ERR_READ);

  current_run().coff->loaded_sections =
      static_cast<section_header*>(run_alloc(sizeof(section_header) * (count + 1)));
  current_run().coff->inline_section_names = static_cast<char*>(run_alloc(9 * (count + 1)));
  uint8_t raw[SECTION_HEADER_V2];
  for (uint32_t i = 0; i < count; ++i) {
    if (!read_at(start + uint64_t{i} * header_size, raw, header_size)) return fail(LOAD_ERR_READ);
    if (!decode_section_header(raw, current_run().coff->loaded_sections[i],
                               current_run().coff->inline_section_names + 9 * i))
      return false;
  }
  current_run().coff->section_table = current_run().coff->loaded_sections;
  current_run().coff->nsections = static_cast<int>(count);
  return raw_data_in_bounds();
}

void print_summary() {
  if (!current_run().settings.verbose) return;
  std::fprintf(run_out(), "   %d sections, %s format, %s data\n   %s\n",
               current_run().coff->nsections, current_run().coff->swapped ? "swapped" : "unswapped",
               current_run().coff->big_endian ? "big-E" : "little-E", "No relocation");
}

}  // namespace

uint16_t swap16(uint16_t value) { return static_cast<uint16_t>(value >> 8 | value << 8); }

uint32_t swap32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

uint16_t get16(const uint8_t* bytes) {
  uint16_t value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  return current_run().coff->swapped ? swap16(value) : value;
}

uint32_t get32(const uint8_t* bytes) {
  uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
  return current_run().coff->swapped ? swap32(value) : value;
}

void forget_file_position() { current_run().coff->file_position = POSITION_UNKNOWN; }

bool read_at(uint64_t offset, void* buffer, size_t n) {
  if (!current_run().coff->coff_file || offset > current_run().coff->coff_file_size ||
      n > current_run().coff->coff_file_size - offset)
    return false;
  if (current_run().coff->file_position != static_cast<int64_t>(offset)) {
    forget_file_position();
    if (std::fseek(current_run().coff->coff_file, static_cast<long>(offset), SEEK_SET) != 0)
      return false;
  }
  size_t got = std::fread(buffer, 1, n, current_run().coff->coff_file);
  current_run().coff->coff_bytes_read += got;
  if (got != n) {
    forget_file_position();
    return false;
  }
  current_run().coff->file_position = static_cast<int64_t>(offset + n);
  return true;
}

bool read_headers(piece_sink& sink) {
  current_run().coff->swapped = false;
  if (!read_file_header() || !read_optional_header()) return false;
  if (!read_string_table()) return false;
  if (!read_section_headers()) return false;
  if (!sink.headers_read()) return false;
  print_summary();
  return true;
}

bool load_coff(piece_sink& sink) {
  current_run().coff->load_error = LOAD_OK;
  return read_headers(sink) && load_symbols(sink) && load_sections(sink);
}

namespace {

struct load_error_text {
  int code;
  const char* text;
};

constexpr load_error_text load_error_texts[] = {
    {LOAD_ERR_READ, "error reading COFF file"},
    {LOAD_ERR_MAGIC, "COFF file has wrong magic number"},
    {LOAD_ERR_SYMBOL, "symbol read error"},
    {LOAD_ERR_WRITE, "error writing target memory"},
};

}  // namespace

void report_load_error() {
  // A code without a text is not reported here; the failed load still
  // makes the exit status 1.
  for (const load_error_text& entry : load_error_texts)
    if (entry.code == current_run().coff->load_error) emit_message(SEV_FATAL, "%s", entry.text);
}
