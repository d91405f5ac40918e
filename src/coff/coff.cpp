// COFF file header, optional header and section headers.
#include "coff/coff.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/conversion.h"
#include "coff/coff_internal.h"

namespace {

constexpr uint32_t FILE_HEADER_READ = 22;  // read whole even for version 0
constexpr uint32_t SECTION_HEADER_V2 = 48;
constexpr uint32_t SECTION_HEADER_V01 = 40;
// No real offset is negative, so this value never matches one and the next read_at has to seek.
constexpr int64_t POSITION_UNKNOWN = -1;
// A total of exactly 4 GiB still passes, because the check refuses only what is above it.
constexpr uint64_t MAX_RAW_DATA_TOTAL = uint64_t{4} << 30;

// Ends the conversion with status 255 (an exit of -1).
bool corrupted_section_header(conversion& cv) {
  std::fputs("error reading COFF file - corrupted section header", run_err(cv));
  // The line stays open as it always has, unless the note that no output
  // was written must follow on a line of its own.
  if (cv.outputs_pending != nullptr && cv.outputs_pending(cv)) std::fputc('\n', run_err(cv));
  stop_with_status(cv, 255);
  return false;
}

// Records the code for report_load_error and returns false, so a caller can fail in one return
// statement.
bool fail(coff_state& coff, int code) {
  coff.load_error = code;
  return false;
}

// Measuring leaves the stream at its end, so the known position is dropped first. On failure the
// size stays 0, and read_at then refuses every read of one byte or more.
bool find_file_size(coff_state& coff) {
  coff.coff_file_size = 0;
  forget_file_position(coff);
  if (!coff.coff_file || std::fseek(coff.coff_file, 0, SEEK_END) != 0) return false;
  long end = std::ftell(coff.coff_file);
  if (end < 0) return false;
  coff.coff_file_size = static_cast<uint64_t>(end);
  return true;
}

// Finds the byte order of the headers from the version id, read low byte first. Bytes 00 C2 give
// 0xC200, which swaps to 0x00C2 and sets swapped; from then on get16 and get32 reverse each field.
// The id must therefore be settled before any other field is read, with swapped false on entry.
bool read_file_header(coff_state& coff) {
  uint8_t raw[FILE_HEADER_READ];
  if (!find_file_size(coff) || !read_at(coff, 0, raw, sizeof raw)) return fail(coff, LOAD_ERR_READ);
  uint16_t id = static_cast<uint16_t>(raw[0] | raw[1] << 8);
  if (!is_coff_version_id(id)) {
    id = swap16(id);
    if (!is_coff_version_id(id)) return fail(coff, LOAD_ERR_MAGIC);
    coff.swapped = true;
  }
  file_header& h = coff.coff_header;
  h.version_id = id;
  h.nsections = get16(coff, raw + 2);
  h.timestamp = get32(coff, raw + 4);
  h.symtab_ptr = get32(coff, raw + 8);
  h.nsymbols = get32(coff, raw + 12);
  h.opthdr_size = get16(coff, raw + 16);
  h.flags = get16(coff, raw + 18);
  h.target_id = get16(coff, raw + 20);
  // This is the byte order of the section data, which is independent of swapped, the order of the
  // header fields.
  coff.big_endian = (h.flags & F_BIG_ENDIAN) != 0;
  // Only these two versions have a target id. In the older layout the header ends after 20 bytes,
  // so the last two bytes read belong to what follows it and are not checked.
  if (id == 0x00C1 || id == 0x00C2) {
    if (h.target_id != TARGET_ID) return fail(coff, LOAD_ERR_MAGIC);
    coff.coff_version = id;
  } else {
    coff.coff_version = 0xC0;
  }
  return true;
}

uint32_t file_header_size(const coff_state& coff) { return coff.coff_version == 0xC0 ? 20 : 22; }

// An optional header of any other size is passed over without an error and entry_point keeps its
// value. The section headers are still found, since their start is computed from opthdr_size.
bool read_optional_header(coff_state& coff) {
  if (coff.coff_header.opthdr_size != OPTHDR_SIZE) return true;
  uint8_t raw[OPTHDR_SIZE];
  if (!read_at(coff, file_header_size(coff), raw, sizeof raw)) return fail(coff, LOAD_ERR_READ);
  coff.entry_point = get32(coff, raw + 16);
  return true;
}

// The name of a section: held in the header, or in the string table when
// the first four bytes are zero.
const char* section_name(conversion& cv, const uint8_t* raw) {
  if (raw[0] | raw[1] | raw[2] | raw[3]) return pool_copy_name(cv, raw);
  return pool_text(*cv.coff, get32(*cv.coff, raw + 4));
}

bool decode_section_header(conversion& cv, const uint8_t* raw, section_header& s) {
  const coff_state& coff = *cv.coff;
  s.name = section_name(cv, raw);
  if (s.name == nullptr) return corrupted_section_header(cv);
  s.phys_addr = get32(coff, raw + 8);
  s.load_addr = get32(coff, raw + 12);
  s.size = get32(coff, raw + 16);
  s.data_ptr = get32(coff, raw + 20);
  s.reloc_ptr = get32(coff, raw + 24);
  s.lineno_ptr = get32(coff, raw + 28);
  // Both layouts agree up to byte 31. Version 0xC2 then has 32-bit counts and flags and a 16-bit
  // page, while the older ones have 16-bit fields and a page of one byte, which needs no swapping.
  if (coff.coff_version == 0xC2) {
    s.nreloc = get32(coff, raw + 32);
    s.nlineno = get32(coff, raw + 36);
    s.flags = get32(coff, raw + 40);
    s.reserved = static_cast<uint16_t>(raw[44] | raw[45] << 8);  // never reversed, never used
    s.page = get16(coff, raw + 46);
  } else {
    s.nreloc = get16(coff, raw + 32);
    s.nlineno = get16(coff, raw + 34);
    s.flags = get16(coff, raw + 36);
    s.reserved = 0;
    s.page = raw[39];
  }
  return true;
}

// Every section the loader reads must find its raw data inside the file;
// sections may share data. Shared data could still make a small file claim
// far more bytes than it has, so their total is bounded before anything is
// converted.
bool raw_data_in_bounds(conversion& cv) {
  coff_state& coff = *cv.coff;
  uint64_t total = 0;
  for (int i = 0; i < coff.nsections; ++i) {
    const section_header& section = coff.section_table[i];
    if (!is_read_by_loader(section)) continue;
    // Sizes count 16-bit words, hence the doubling. It is done in 64 bits because a size of
    // 0x80000000 would wrap to 0 in 32.
    const uint64_t nbytes = 2 * uint64_t{section.size};
    if (section.data_ptr + nbytes > coff.coff_file_size) return fail(coff, LOAD_ERR_READ);
    total += nbytes;
  }
  if (total > MAX_RAW_DATA_TOTAL)
    return stop_conversion(cv, "sections claim more than 4 GiB of raw data (aborting)");
  return true;
}

bool read_section_headers(conversion& cv) {
  coff_state& coff = *cv.coff;
  const uint32_t header_size = coff.coff_version == 0xC2 ? SECTION_HEADER_V2 : SECTION_HEADER_V01;
  // With version 0xC2, no optional header and 3 sections, the table starts at 22 and the file must
  // hold at least 22 + 3 * 48 = 166 bytes.
  const uint64_t start = file_header_size(coff) + uint64_t{coff.coff_header.opthdr_size};
  const uint32_t count = coff.coff_header.nsections;
  // A count the file cannot hold fails before anything is allocated for it.
  if (start + uint64_t{count} * header_size > coff.coff_file_size) return fail(coff, LOAD_ERR_READ);

  // The one extra record keeps the request above zero bytes when the file has no sections; the
  // loop below does not fill it.
  coff.loaded_sections =
      static_cast<section_header*>(run_alloc(cv, sizeof(section_header) * (count + 1)));
  uint8_t raw[SECTION_HEADER_V2];
  for (uint32_t i = 0; i < count; ++i) {
    if (!read_at(coff, start + uint64_t{i} * header_size, raw, header_size))
      return fail(coff, LOAD_ERR_READ);
    if (!decode_section_header(cv, raw, coff.loaded_sections[i])) return false;
  }
  // The table is published only once every header has been decoded, and before raw_data_in_bounds,
  // which walks it.
  coff.section_table = coff.loaded_sections;
  coff.nsections = static_cast<int>(count);
  return raw_data_in_bounds(cv);
}

void print_summary(const conversion& cv) {
  if (!cv.settings.verbose) return;
  std::fprintf(run_out(cv), "   %d sections, %s format, %s data\n   %s\n", cv.coff->nsections,
               cv.coff->swapped ? "swapped" : "unswapped",
               cv.coff->big_endian ? "big-E" : "little-E", "No relocation");
}

}  // namespace

uint16_t swap16(uint16_t value) { return static_cast<uint16_t>(value >> 8 | value << 8); }

uint32_t swap32(uint32_t value) {
  return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}

uint16_t get16(const coff_state& coff, const uint8_t* bytes) {
  uint16_t value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  return coff.swapped ? swap16(value) : value;
}

uint32_t get32(const coff_state& coff, const uint8_t* bytes) {
  // The top byte is widened first, because shifting it by 24 as an int could reach the sign bit.
  // Bytes 01 02 03 04 give 0x04030201, or 0x01020304 when swapped.
  uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
  return coff.swapped ? swap32(value) : value;
}

void forget_file_position(coff_state& coff) { coff.file_position = POSITION_UNKNOWN; }

bool read_at(coff_state& coff, uint64_t offset, void* buffer, size_t n) {
  // Comparing n with what remains after offset avoids a sum that could wrap; the offset test
  // before it keeps the subtraction from going below zero.
  if (!coff.coff_file || offset > coff.coff_file_size || n > coff.coff_file_size - offset)
    return false;
  // A read that starts where the last one ended needs no seek. The position is forgotten before
  // seeking, so a failed seek cannot leave a stale one behind.
  if (coff.file_position != static_cast<int64_t>(offset)) {
    forget_file_position(coff);
    if (std::fseek(coff.coff_file, static_cast<long>(offset), SEEK_SET) != 0) return false;
  }
  size_t got = std::fread(buffer, 1, n, coff.coff_file);
  coff.coff_bytes_read += got;
  if (got != n) {
    forget_file_position(coff);
    return false;
  }
  coff.file_position = static_cast<int64_t>(offset + n);
  return true;
}

bool read_headers(conversion& cv, piece_sink& sink) {
  cv.coff->swapped = false;
  if (!read_file_header(*cv.coff) || !read_optional_header(*cv.coff)) return false;
  // The string table comes before the section headers because section_name looks up long names in
  // it.
  if (!read_string_table(cv)) return false;
  if (!read_section_headers(cv)) return false;
  if (!sink.headers_read()) return false;
  print_summary(cv);
  return true;
}

// Each step runs only if the one before succeeded. False does not always come with a load error: a
// corrupted section header ends the conversion with its own message and leaves load_error at
// LOAD_OK.
bool load_coff(conversion& cv, piece_sink& sink) {
  cv.coff->load_error = LOAD_OK;
  return read_headers(cv, sink) && load_symbols(cv, sink) && load_sections(cv, sink);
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

void report_load_error(conversion& cv) {
  // A code without a text is not reported here; the failed load still
  // makes the exit status 1.
  for (const load_error_text& entry : load_error_texts)
    if (entry.code == cv.coff->load_error) emit_message(cv, SEV_FATAL, "%s", entry.text);
}
