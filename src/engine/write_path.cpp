// The write path: every loaded piece enters the engine here, is attributed
// to its section entry, announced, reduced for 8-bit data, translated to its
// output address and handed to the placement or the boot table.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/conversion.h"
#include "base/shown_name.h"
#include "boot/boot.h"
#include "coff/coff.h"
#include "engine/engine.h"

namespace {

void build_section_index(conversion& cv) {
  section_index& index = cv.engine->slot_index;
  index.built = true;
  index.table = cv.coff->section_table;
  const size_t count = cv.coff->nsections > 0 ? static_cast<size_t>(cv.coff->nsections) : 0;
  index.spec_of_slot.assign(count, nullptr);
  std::unordered_map<const section_header*, size_t> slot_of_header;
  for (size_t slot = 0; slot < count; ++slot) slot_of_header.emplace(&index.table[slot], slot);
  // The first section entry of the list that names a slot is the one that converts it.
  for (const section_spec* spec = cv.memcfg->section_list; spec; spec = spec->next) {
    const auto found = slot_of_header.find(spec->section);
    if (found != slot_of_header.end() && !index.spec_of_slot[found->second])
      index.spec_of_slot[found->second] = spec;
  }
  index.first_bss = find_bss_section(*cv.coff);
}

const section_index& current_index(conversion& cv) {
  // The section table and the section list are complete before the data
  // pass and do not change during it, so the index is made once.
  if (!cv.engine->slot_index.built) build_section_index(cv);
  return cv.engine->slot_index;
}

// The section entry that converts the section in slot of section_table, or null.
const section_spec* spec_for(conversion& cv, const section_header& section, int slot) {
  const section_index& index = current_index(cv);
  if (slot < 0 || static_cast<size_t>(slot) >= index.spec_of_slot.size() ||
      &index.table[slot] != &section)
    return nullptr;
  return index.spec_of_slot[slot];
}

// Address base of a section entry: its own section, or for a converted .cinit the
// .bss section its records are addressed in.
uint32_t address_base(conversion& cv, const section_spec& spec) {
  if (spec.flags & SPEC_CINIT) {
    if (const section_header* bss = current_index(cv).first_bss) return bss->load_addr;
  }
  return spec.section ? spec.section->load_addr : 0;
}

bool announce_section(conversion& cv, const section_spec& spec) {
  if (!cv.settings.quiet) {
    std::fprintf(run_out(cv), "   \"%s\"   ==> %s", shown_name(cv.settings.coff_name).c_str(),
                 shown_name(spec.name).c_str());
    if (spec.flags & SPEC_BOOT) std::fprintf(run_out(cv), " \t(BOOT LOAD)");
    // In verbose mode the loader goes on with its marks on the same line.
    if (!cv.settings.verbose) std::fprintf(run_out(cv), "\n");
  }
  return cv.settings.image || end_records(cv);
}

bool warm_table_due(const conversion& cv, const section_header& section, uint32_t address) {
  int32_t page = section.page;
  if (page != cv.boot.page) return page > cv.boot.page;
  return address >= cv.boot.origin;
}

// Rounds count up to whole memory words of the current range. The padding
// bytes are zero; when the piece cannot take them in place (a .cinit record
// may end right at the end of the loader's buffer) the piece is copied.
uint8_t* pad_to_memory_words(conversion& cv, uint8_t* data, uint32_t& count) {
  const memory_range* range = cv.engine->at.range;
  if (!range) return data;
  const uint32_t memwidth = static_cast<uint32_t>(range->memwidth);
  uint32_t padded = (count + memwidth - 1) / memwidth * memwidth;
  if (padded == count) return data;
  uint8_t* padded_piece = cv.engine->padded_piece;
  std::memmove(padded_piece, data, count);
  std::memset(padded_piece + count, 0, padded - count);
  count = padded;
  return padded_piece;
}

// Memory wider than 16 bits takes several addresses per memory word. Data
// that begin inside a memory word cannot be split over the lanes of whole
// words, so such a section is reported once and not converted.
bool starts_inside_memory_word(conversion& cv, const section_spec& spec, uint32_t out) {
  const memory_range* range = cv.engine->at.range;
  if (!range) return false;
  const uint32_t per_word = units_for(static_cast<uint32_t>(range->memwidth), range->memwidth);
  if (per_word <= 1 || out % per_word == 0) return false;
  cv.engine->placement.drop(stretch_kind::section, &spec);
  bool& reported = cv.engine->progress[&spec].reported;
  if (!reported) {
    reported = true;
    emit_message(
        cv, SEV_WARNING, "section %s at 0%lxh is not aligned to a %d-bit memory word (skipped)",
        shown_name(spec.name).c_str(), static_cast<unsigned long>(out), 8 * range->memwidth);
  }
  return true;
}

bool starts_section(conversion& cv, const section_spec& spec, const section_header& section,
                    uint32_t address) {
  if (!(spec.flags & SPEC_CINIT)) return address == section.load_addr;
  if (cv.engine->announced_cinit == &spec) return false;
  cv.engine->announced_cinit = &spec;
  return true;
}

// Places one .cinit record as a block of the boot table; a record that
// loses words there is an error, since the boot loader would never
// initialize its data.
bool place_cinit_block(conversion& cv, const section_spec& spec, uint8_t* data, uint32_t count,
                       uint32_t address) {
  const uint64_t drops_before = cv.engine->placement.drop_count();
  table_placer table(cv);
  if (!start_boot_block(cv, table, address, count / 2, &spec) ||
      !place_bytes(cv, data, count, cv.boot_table->next_addr, {&spec, word_kind::block_data}))
    return false;
  cv.boot_table->next_addr += units_for(count, cv.boot.memwidth);
  if (cv.engine->placement.drop_count() != drops_before)
    emit_message(cv, SEV_ERROR, "cannot place .cinit record at 0%lxh in the boot table",
                 static_cast<unsigned long>(address));
  return true;
}

}  // namespace

bool section_in_boot_table(conversion& cv, const section_header& section, int slot) {
  const section_spec* spec = spec_for(cv, section, slot);
  return spec != nullptr && (spec->flags & SPEC_BOOT);
}

bool check_load_buffer_widths(conversion& cv, const memory_range& range) {
  auto divides = [](int32_t width) { return width > 0 && LOADBUFSIZE % width == 0; };
  if (!divides(range.romwidth)) return stop_conversion(cv, "LOADBUFSIZE not a multiple of width");
  if (!divides(range.memwidth))
    return stop_conversion(cv, "LOADBUFSIZE not a multiple of memwidth");
  if (!divides(cv.boot.alignment))
    return stop_conversion(cv, "LOADBUFSIZE not a mult. of boot.alignment");
  return true;
}

bool write_target_memory(conversion& cv, const loaded_piece& piece) {
  // Pieces never exceed the loader's buffer; a longer one would not fit the
  // engine's own piece buffer.
  if (piece.nbytes > LOADBUFSIZE) return false;
  if (cv.engine->at.range && !check_load_buffer_widths(cv, *cv.engine->at.range)) return false;
  const section_header& section = piece.section;
  const uint32_t address = piece.address;
  uint8_t* buffer = piece.bytes;
  table_placer table(cv);
  if (cv.boot_table->warm_pending && warm_table_due(cv, section, address) &&
      !write_warm_table(cv, table))
    return false;

  const section_spec* previous = cv.engine->cur_spec;
  cv.engine->cur_spec = spec_for(cv, section, piece.slot);
  if (!cv.engine->cur_spec) return true;
  const section_spec& spec = *cv.engine->cur_spec;
  const bool boot_loaded = spec.flags & SPEC_BOOT;
  if (cv.boot_table->boot_state != 0 && !boot_loaded && !close_boot_table(cv, table)) return false;
  // Everything placed before this section is complete now.
  if (previous != &spec && cv.boot_table->boot_state == 0) write_finished_range_maps(cv);

  const uint32_t out = translate_address(cv, spec, address);
  const bool first_piece = starts_section(cv, spec, section, address);
  if (first_piece && !announce_section(cv, spec)) return false;

  uint32_t count = piece.nbytes;
  if (spec.datawidth < 2) count = compact_data(cv, buffer, count);
  uint8_t* data = pad_to_memory_words(cv, buffer, count);

  if (!boot_loaded) {
    if (starts_inside_memory_word(cv, spec, out)) return true;
    return place_bytes(cv, data, count, out, {&spec, word_kind::section_data});
  }
  if (spec.flags & SPEC_CINIT) return place_cinit_block(cv, spec, data, count, address);
  if (first_piece && !start_boot_block(cv, table, address, section.size, &spec)) return false;
  if (!place_bytes(cv, data, count, cv.boot_table->next_addr, {&spec, word_kind::block_data}))
    return false;
  cv.boot_table->next_addr += units_for(count, cv.boot.memwidth);
  return true;
}

uint32_t translate_address(conversion& cv, const section_spec& spec, uint32_t address) {
  const uint32_t offset = address - address_base(cv, spec);
  const memory_range* range = cv.engine->at.range;
  if (!range) return offset + spec.paddr;
  // The offset is taken to the address that the placement reaches after
  // the bytes before it: a COFF word holds one byte of 8-bit data and two
  // bytes otherwise. For 8- and 16-bit widths this is the width ratio; for
  // wider memory or data it keeps the pieces of one section contiguous.
  const uint64_t nbytes = spec.datawidth < 2 ? uint64_t{offset} : 2 * uint64_t{offset};
  const uint64_t units = range->memwidth == 1 ? nbytes : nbytes / 2;
  return static_cast<uint32_t>(units) + spec.paddr;
}

uint32_t compact_data(const conversion& cv, uint8_t* data, uint32_t count) {
  const uint32_t low = cv.coff->big_endian ? 1 : 0;
  uint32_t kept = 0;
  for (uint32_t at = 0; at < count; at += 2) {
    // A lone last byte is its own word's only byte.
    uint32_t from = at + low < count ? at + low : at;
    data[kept++] = data[from];
  }
  return kept;
}

bool translation_sink::headers_read() { return begin_translation(cv_); }

bool translation_sink::write_target_memory(const loaded_piece& piece) {
  return ::write_target_memory(cv_, piece);
}

bool translation_sink::in_boot_table(const section_header& section, int slot) {
  return section_in_boot_table(cv_, section, slot);
}
