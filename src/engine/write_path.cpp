// The write path: every loaded piece enters the engine here, is attributed
// to its section spec, announced, reduced for 8-bit data, translated to its
// output address and handed to the placement or the boot table.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/conversion.h"
#include "base/shown_name.h"
#include "boot/boot.h"
#include "coff/coff.h"
#include "driver/settings.h"
#include "engine/engine.h"

namespace {

// Section header of the piece being handed over, or null.
const section_header* loading_section() {
  if (!current_run().coff->section_table || current_run().coff->load_section_index < 0 ||
      current_run().coff->load_section_index >= current_run().coff->nsections)
    return nullptr;
  return &current_run().coff->section_table[current_run().coff->load_section_index];
}

// The slot of section_table that a header pointer names, or -1.
int slot_of(const section_header* section) {
  if (!section || !current_run().coff->section_table || current_run().coff->nsections <= 0)
    return -1;
  const auto at = reinterpret_cast<uintptr_t>(section);
  const auto start = reinterpret_cast<uintptr_t>(current_run().coff->section_table);
  if (at < start) return -1;
  const uintptr_t offset = at - start;
  if (offset % sizeof(section_header) != 0) return -1;
  const uintptr_t slot = offset / sizeof(section_header);
  return slot < static_cast<uintptr_t>(current_run().coff->nsections) ? static_cast<int>(slot) : -1;
}

void build_section_index() {
  current_run().engine->slot_index.built = true;
  current_run().engine->slot_index.table = current_run().coff->section_table;
  current_run().engine->slot_index.count = current_run().coff->nsections;
  current_run().engine->slot_index.list = current_run().memcfg->section_list;
  current_run().engine->slot_index.spec_of_slot.assign(
      current_run().coff->nsections > 0 ? static_cast<size_t>(current_run().coff->nsections) : 0,
      nullptr);
  // The first spec of the list that names a slot is the one that converts it.
  for (section_spec* spec = current_run().memcfg->section_list; spec; spec = spec->next) {
    int slot = slot_of(spec->section);
    if (slot >= 0 && !current_run().engine->slot_index.spec_of_slot[slot])
      current_run().engine->slot_index.spec_of_slot[slot] = spec;
  }
  current_run().engine->slot_index.first_bss = find_bss_section();
}

const section_index& current_index() {
  if (!current_run().engine->slot_index.built ||
      current_run().engine->slot_index.table != current_run().coff->section_table ||
      current_run().engine->slot_index.count != current_run().coff->nsections ||
      current_run().engine->slot_index.list != current_run().memcfg->section_list)
    build_section_index();
  return current_run().engine->slot_index;
}

section_spec* spec_for(const section_header* section) {
  const int slot = slot_of(section);
  if (slot < 0) return nullptr;
  section_spec* spec = current_index().spec_of_slot[slot];
  // A spec moved to another section since the index was made: made anew.
  if (spec && spec->section != section) {
    build_section_index();
    spec = current_run().engine->slot_index.spec_of_slot[slot];
  }
  return spec;
}

// Address base of a spec: its own section, or for a converted .cinit the
// .bss section its records are addressed in.
uint32_t address_base(const section_spec& spec) {
  if (spec.flags & SPEC_CINIT) {
    if (const section_header* bss = current_index().first_bss) return bss->load_addr;
  }
  return spec.section ? spec.section->load_addr : 0;
}

bool announce_section(const section_spec& spec) {
  if (!current_run().settings.quiet) {
    std::fprintf(run_out(), "   \"%s\"   ==> %s", current_run().settings.coff_name,
                 shown_name(spec.name).c_str());
    if (spec.flags & SPEC_BOOT) std::fprintf(run_out(), " \t(BOOT LOAD)");
    // In verbose mode the loader goes on with its marks on the same line.
    if (!current_run().settings.verbose) std::fprintf(run_out(), "\n");
  }
  return current_run().settings.image || end_records();
}

bool warm_table_due(const section_header& section, uint32_t address) {
  int32_t page = section.page;
  if (page != current_run().boot.page) return page > current_run().boot.page;
  return address >= current_run().boot.origin;
}

// Rounds count up to whole memory words of the current range. The padding
// bytes are zero; when the piece cannot take them in place (a .cinit record
// may end right at the end of the loader's buffer) the piece is copied.
uint8_t* pad_to_memory_words(uint8_t* data, uint32_t& count) {
  if (!current_run().memcfg->cur_range) return data;
  const uint32_t memwidth = static_cast<uint32_t>(current_run().memcfg->cur_range->memwidth);
  uint32_t padded = (count + memwidth - 1) / memwidth * memwidth;
  if (padded == count) return data;
  uint8_t* padded_piece = current_run().engine->padded_piece;
  std::memmove(padded_piece, data, count);
  std::memset(padded_piece + count, 0, padded - count);
  count = padded;
  return padded_piece;
}

// Memory wider than 16 bits takes several addresses per memory word. Data
// that begin inside a memory word cannot be split over the lanes of whole
// words, so such a section is reported once and not converted.
bool starts_inside_memory_word(section_spec& spec, uint32_t out) {
  if (!current_run().memcfg->cur_range) return false;
  const uint32_t per_word =
      units_for(static_cast<uint32_t>(current_run().memcfg->cur_range->memwidth),
                current_run().memcfg->cur_range->memwidth);
  if (per_word <= 1 || out % per_word == 0) return false;
  current_run().engine->placement.drop(stretch_kind::section, &spec);
  if (!(spec.flags & SPEC_REPORTED)) {
    spec.flags |= SPEC_REPORTED;
    emit_message(SEV_WARNING,
                 "section %s at 0%lxh is not aligned to a %d-bit memory word (skipped)",
                 shown_name(spec.name).c_str(), static_cast<unsigned long>(out),
                 8 * current_run().memcfg->cur_range->memwidth);
  }
  return true;
}

bool starts_section(const section_spec& spec, const section_header& section, uint32_t address) {
  if (!(spec.flags & SPEC_CINIT)) return address == section.load_addr;
  if (current_run().engine->announced_cinit == &spec) return false;
  current_run().engine->announced_cinit = &spec;
  return true;
}

// Places one .cinit record as a block of the boot table; a record that
// loses words there is an error, since the boot loader would never
// initialize its data.
bool place_cinit_block(uint8_t* data, uint32_t count, uint32_t address) {
  const uint64_t drops_before = current_run().engine->placement.drop_count();
  table_placer table;
  if (!start_boot_block(table, address, count / 2, current_run().memcfg->cur_section) ||
      !place_bytes(data, count, current_run().boot.next_addr))
    return false;
  current_run().boot.next_addr += units_for(count, current_run().boot.memwidth);
  if (current_run().engine->placement.drop_count() != drops_before)
    emit_message(SEV_ERROR, "cannot place .cinit record at 0%lxh in the boot table",
                 static_cast<unsigned long>(address));
  return true;
}

}  // namespace

bool section_in_boot_table(const section_header& section) {
  const section_spec* spec = spec_for(&section);
  return spec != nullptr && (spec->flags & SPEC_BOOT);
}

bool check_load_buffer_widths(const memory_range& range) {
  auto divides = [](int32_t width) { return width > 0 && LOADBUFSIZE % width == 0; };
  if (!divides(range.romwidth)) return stop_conversion("LOADBUFSIZE not a multiple of width");
  if (!divides(range.memwidth)) return stop_conversion("LOADBUFSIZE not a multiple of memwidth");
  if (!divides(current_run().boot.alignment))
    return stop_conversion("LOADBUFSIZE not a mult. of boot.alignment");
  return true;
}

bool write_target_memory(uint8_t* buffer, uint32_t nbytes, uint32_t address, int /*page*/) {
  // Pieces never exceed the loader's buffer; a longer one would not fit the
  // engine's own piece buffer.
  if (nbytes > LOADBUFSIZE) return false;
  if (current_run().memcfg->cur_range &&
      !check_load_buffer_widths(*current_run().memcfg->cur_range))
    return false;
  const section_header* section = loading_section();
  if (!section) return true;
  table_placer table;
  if (current_run().boot_table->warm_pending && warm_table_due(*section, address) &&
      !write_warm_table(table))
    return false;

  section_spec* previous = current_run().memcfg->cur_section;
  current_run().memcfg->cur_section = spec_for(section);
  if (!current_run().memcfg->cur_section) return true;
  section_spec& spec = *current_run().memcfg->cur_section;
  const bool boot_loaded = spec.flags & SPEC_BOOT;
  if (current_run().boot_table->boot_state != 0 && !boot_loaded && !close_boot_table(table))
    return false;
  // Everything placed before this section is complete now.
  if (previous != current_run().memcfg->cur_section && current_run().boot_table->boot_state == 0)
    write_finished_range_maps();

  const uint32_t out = translate_address(address);
  const bool first_piece = starts_section(spec, *section, address);
  if (first_piece && !announce_section(spec)) return false;

  uint32_t count = nbytes;
  if (spec.datawidth < 2) count = compact_data(buffer, count);
  uint8_t* data = pad_to_memory_words(buffer, count);

  if (!boot_loaded) {
    if (starts_inside_memory_word(spec, out)) return true;
    return place_bytes(data, count, out);
  }
  if (spec.flags & SPEC_CINIT) return place_cinit_block(data, count, address);
  if (first_piece &&
      !start_boot_block(table, address, section->size, current_run().memcfg->cur_section))
    return false;
  if (!place_bytes(data, count, current_run().boot.next_addr)) return false;
  current_run().boot.next_addr += units_for(count, current_run().boot.memwidth);
  return true;
}

uint32_t translate_address(uint32_t address) {
  const section_spec& spec = *current_run().memcfg->cur_section;
  const uint32_t offset = address - address_base(spec);
  if (!current_run().memcfg->cur_range) return offset + spec.paddr;
  // The offset is taken to the address that the placement reaches after
  // the bytes before it: a COFF word holds one byte of 8-bit data and two
  // bytes otherwise. For 8- and 16-bit widths this is the width ratio; for
  // wider memory or data it keeps the pieces of one section contiguous.
  const uint64_t nbytes = spec.datawidth < 2 ? uint64_t{offset} : 2 * uint64_t{offset};
  const uint64_t units = current_run().memcfg->cur_range->memwidth == 1 ? nbytes : nbytes / 2;
  return static_cast<uint32_t>(units) + spec.paddr;
}

uint32_t compact_data(uint8_t* data, uint32_t count) {
  const uint32_t low = current_run().coff->big_endian ? 1 : 0;
  uint32_t kept = 0;
  for (uint32_t at = 0; at < count; at += 2) {
    // A lone last byte is its own word's only byte.
    uint32_t from = at + low < count ? at + low : at;
    data[kept++] = data[from];
  }
  return kept;
}

bool translation_sink::headers_read() { return begin_translation(); }

bool translation_sink::write_target_memory(uint8_t* buffer, uint32_t nbytes, uint32_t address,
                                           int page) {
  return ::write_target_memory(buffer, nbytes, address, page);
}

bool translation_sink::in_boot_table(const section_header& section) {
  return section_in_boot_table(section);
}
