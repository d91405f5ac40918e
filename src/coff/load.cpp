// Section loading: every loadable section goes to the engine in pieces of
// at most LOADBUFSIZE bytes through one fixed buffer.
#include <cstdio>
#include <cstring>

#include "base/conversion.h"
#include "base/shown_name.h"
#include "coff/coff.h"
#include "coff/coff_internal.h"

namespace {

bool is_named(const section_header& section, const char* name) {
  return section.name && std::strcmp(section.name, name) == 0;
}

bool is_ram_cinit(const section_header& section) {
  return (section.flags & STYP_COPY) && is_named(section, ".cinit");
}

}  // namespace

bool is_loadable(const section_header& section) {
  return section.data_ptr != 0 && section.size != 0 &&
         !(section.flags & (STYP_DSECT | STYP_NOLOAD | STYP_COPY));
}

namespace {

bool fail(coff_state& coff, int code) {
  coff.load_error = code;
  return false;
}

// Fills bytes [from, to) of the buffer with piece data; a .bss is never
// read (the headers' check has made sure the file holds what it claims).
bool fill_piece(coff_state& coff, const section_header& section, uint64_t file_offset,
                uint32_t from, uint32_t to) {
  if (!is_bss_section(section))
    return read_at(coff, file_offset, coff.load_buffer + from, to - from);
  std::memset(coff.load_buffer + from, 0, to - from);
  return true;
}

}  // namespace

bool load_section(conversion& cv, int slot, piece_sink& sink) {
  coff_state& coff = *cv.coff;
  const section_header& section = coff.section_table[slot];
  const bool cinit = is_ram_cinit(section);
  const uint64_t total = 2 * uint64_t{section.size};
  uint32_t address = section.load_addr;
  uint64_t offset = 0;
  uint32_t carry = 0;
  uint32_t consumed_end = 0;  // where the carried bytes start in the buffer
  if (cinit) reset_cinit_state(coff);
  std::memset(coff.load_buffer, 0, sizeof coff.load_buffer);

  while (offset < total) {
    if (carry) std::memmove(coff.load_buffer, coff.load_buffer + consumed_end, carry);
    uint32_t n = total - offset < LOADBUFSIZE ? static_cast<uint32_t>(total - offset) : LOADBUFSIZE;
    if (!fill_piece(coff, section, section.data_ptr + offset + carry, carry, n)) {
      return fail(coff, LOAD_ERR_READ);
    }
    carry = 0;
    std::memset(coff.load_buffer + n, 0, LOADBUFSIZE - n);

    bool written = cinit ? load_cinit(cv, slot, coff.load_buffer, n, carry, sink)
                         : sink.write_target_memory(
                               {section, slot, coff.load_buffer, n, address, section.page & 0xFF});
    if (!written) return fail(coff, LOAD_ERR_WRITE);
    address += n / 2;
    if (cv.settings.verbose) std::fputs(".", run_out(cv));
    offset += n;
    consumed_end = n;
    // A record header cut by the end of the section can never be completed,
    // and after the table's zero count nothing more is interpreted.
    if (cinit && (cinit_finished(coff) || (carry && offset + carry >= total))) break;
  }
  return true;
}

namespace {

// A .cinit without raw data would read its records from the file header.
bool has_cinit_records(const section_header& section) {
  return is_ram_cinit(section) && section.data_ptr != 0;
}

bool load_autoinitialization(conversion& cv, int slot, piece_sink& sink) {
  if (cv.settings.verbose)
    std::fprintf(run_out(cv), "   Autoinitialization from <%s>",
                 shown_name(cv.coff->section_table[slot].name).c_str());
  if (!load_section(cv, slot, sink)) return false;
  if (cv.settings.verbose) std::fputs("\n", run_out(cv));
  return true;
}

}  // namespace

bool is_read_by_loader(const section_header& section) {
  return is_loadable(section) || (is_ram_cinit(section) && section.data_ptr != 0);
}

bool load_sections(conversion& cv, piece_sink& sink) {
  coff_state& coff = *cv.coff;
  for (int slot = 0; slot < coff.nsections; ++slot) {
    const section_header& section = coff.section_table[slot];
    if (is_loadable(section)) {
      if (!load_section(cv, slot, sink)) return false;
      // The section's dots end its progress line.
      if (cv.settings.verbose) std::fputs("\n", run_out(cv));
    }
    // Boot-loaded records go into the table at the .cinit's place in the
    // output order, before an ordinary section can close the table.
    if (has_cinit_records(section) && sink.in_boot_table(section, slot) &&
        !load_autoinitialization(cv, slot, sink))
      return false;
  }
  for (int slot = 0; slot < coff.nsections; ++slot) {
    const section_header& section = coff.section_table[slot];
    if (!has_cinit_records(section) || sink.in_boot_table(section, slot)) continue;
    if (!load_autoinitialization(cv, slot, sink)) return false;
  }
  return true;
}
