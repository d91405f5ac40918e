// Placement: one forward merge of the placed data into the memory ranges,
// with gaps skipped or filled, and overlaps and unconfigured memory
// reported once per section.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/conversion.h"
#include "base/shown_name.h"
#include "boot/boot.h"
#include "coff/coff.h"
#include "engine/engine.h"
#include "map/map.h"

namespace {

// Table words written on behalf of no section have no section page of
// their own; they go to the table's page, like every other table word.
int32_t placement_page(const conversion& cv, const section_spec* owner) {
  return owner ? owner->page : cv.boot.page;
}

// Order of two positions: pages compared as signed numbers first, then
// addresses as unsigned numbers. Negative, 0 or positive.
int compare_position(int32_t page_a, uint32_t addr_a, int32_t page_b, uint32_t addr_b) {
  if (page_a != page_b) return page_a < page_b ? -1 : 1;
  if (addr_a != addr_b) return addr_a < addr_b ? -1 : 1;
  return 0;
}

uint64_t bytes_for_wide(uint64_t n, int32_t width) { return width == 1 ? n : 2 * n; }

// Bytes still free in the range from its position on, in whole memory
// words (a range whose length is no whole number of wide memory words
// ends inside its last word, which is still written whole).
uint64_t free_bytes(const memory_range& range) {
  uint64_t units = uint64_t{range.end} - range.next_addr + 1;
  uint64_t nbytes = bytes_for_wide(units, range.memwidth);
  uint64_t memwidth = static_cast<uint64_t>(range.memwidth);
  return (nbytes + memwidth - 1) / memwidth * memwidth;
}

bool writing_warm_table(const conversion& cv) {
  return cv.boot_table->boot_state != 0 && cv.boot.mode == BOOT_WARM;
}

// What the bytes being placed now are, for the placement record.
stretch_kind placing_kind(const conversion& cv) {
  if (cv.boot_table->boot_state == 0) return stretch_kind::section;
  return cv.boot.mode == BOOT_WARM ? stretch_kind::warm_table : stretch_kind::boot_table;
}

const section_spec* placing_owner(const conversion& cv, stretch_kind kind,
                                  const section_spec* owner) {
  if (kind == stretch_kind::section) return owner;
  if (kind == stretch_kind::boot_table) return cv.engine->placement.table_block();
  return nullptr;
}

void record_drop(conversion& cv, const section_spec* owner) {
  stretch_kind kind = placing_kind(cv);
  cv.engine->placement.drop(kind, placing_owner(cv, kind, owner));
}

// Writes the leading bytes of data at the range's position; returns how
// many were taken.
uint32_t write_at_position(conversion& cv, memory_range& range, uint8_t* data, uint32_t n,
                           section_spec* owner) {
  if (owner && owner->range != &range) {
    owner->range = &range;
    owner->start_addr = range.next_addr;
    cv.engine->specs_with_data.note_written(owner);
    note_spec_with_data(cv, *owner);
  }
  uint64_t room = free_bytes(range);
  // Data stop short of the range's CRC words, which only the CRC writes.
  if (crc_due(range) && range.next_addr < range.crc_addr)
    room = std::min(room, bytes_for_wide(range.crc_addr - range.next_addr, range.memwidth));
  uint32_t len = room >= n ? n : static_cast<uint32_t>(room);
  arrange_memory_words(cv, data, len);
  const uint32_t first = range.next_addr;
  if (!write_lanes(cv, data, len, owner)) return 0;
  stretch_kind kind = placing_kind(cv);
  cv.engine->placement.add(kind, &range, placing_owner(cv, kind, owner), first,
                           range.next_addr - 1);
  if (owner && !writing_warm_table(cv)) owner->end_addr = range.next_addr - 1;
  if (owner) cv.engine->specs_with_data.note_written(owner);
  return len;
}

// Another spec than owner on the same page that has received data
// covering addr: the first such of the list.
section_spec* covering_spec(conversion& cv, const section_spec* owner, int32_t page,
                            uint32_t addr) {
  return cv.engine->specs_with_data.find(cv.memcfg->section_list, page, addr, owner);
}

// Fill pattern of one memory word (at least 2 bytes): the 16-bit fill value
// in the data byte order, repeated across wider words.
uint32_t build_fill_pattern(const conversion& cv, const memory_range& range, uint8_t* pattern) {
  uint32_t width = static_cast<uint32_t>(std::max(range.memwidth, 2));
  store_value(cv, range.fill, pattern, 2);
  for (uint32_t i = 2; i < width; ++i) pattern[i] = pattern[i - 2];
  // The fill value is a 16-bit datum whatever the data width of the
  // sections around the gap.
  arrange_data_words(cv, pattern, width, 2);
  arrange_memory_words(cv, pattern, width);
  return width;
}

// Writes fill words from the range's position through address last. In an
// 8-bit memory successive addresses take the two pattern bytes in turn,
// the gap's first address the first byte. Memory use does not depend on
// the size of the gap: the pattern goes out in chunks of one buffer.
bool write_fill(conversion& cv, memory_range& range, uint32_t last, section_spec* owner) {
  uint8_t* chunk = cv.engine->chunk;
  uint8_t pattern[LOADBUFSIZE];
  const uint32_t width = build_fill_pattern(cv, range, pattern);
  for (uint32_t at = 0; at < LOADBUFSIZE; at += width) std::memcpy(chunk + at, pattern, width);

  const uint32_t memwidth = static_cast<uint32_t>(range.memwidth);
  const uint32_t addr_step = units_for(memwidth, range.memwidth);
  // A ROM wider than the memory takes the fill one memory word per call, so
  // that its records break where the fill's memory words do.
  const uint32_t chunk_words = range.romwidth > range.memwidth ? 1 : LOADBUFSIZE / memwidth;
  const uint32_t first = range.next_addr;
  uint64_t words = (uint64_t{last} - range.next_addr + addr_step) / addr_step;
  // Where the next memory word starts in the repeated pattern: an 8-bit
  // memory word is one byte of the two-byte pattern, so a call of one word
  // must take the byte of its turn, not always the first.
  uint32_t phase = 0;
  while (words > 0) {
    uint32_t batch = static_cast<uint32_t>(std::min<uint64_t>(words, chunk_words));
    if (!write_lanes(cv, chunk + phase, batch * memwidth, owner)) return false;
    phase = (phase + batch * memwidth) % width;
    words -= batch;
  }
  cv.engine->placement.add(stretch_kind::fill, &range, nullptr, first, range.next_addr - 1);
  return true;
}

// Fill through address last; the range's CRC value takes its own words
// when the fill reaches them.
bool fill_through(conversion& cv, memory_range& range, uint32_t last, section_spec* owner) {
  if (!crc_due(range) || range.crc_addr < range.next_addr || range.crc_addr > last)
    return write_fill(cv, range, last, owner);
  if (range.crc_addr > range.next_addr && !write_fill(cv, range, range.crc_addr - 1, owner))
    return false;
  if (!place_crc_value(cv, range)) return false;
  if (range.next_addr == 0 || range.next_addr > last) return true;
  return write_fill(cv, range, last, owner);
}

}  // namespace

void store_value(const conversion& cv, uint32_t value, uint8_t* buf, int count) {
  for (int i = 0; i < count; ++i) {
    uint8_t byte = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
    buf[cv.coff->big_endian ? count - 1 - i : i] = byte;
  }
}

bool place_bytes(conversion& cv, uint8_t* data, uint32_t n, uint32_t addr) {
  return place_bytes(cv, data, n, addr, cv.memcfg->cur_section);
}

bool place_bytes(conversion& cv, uint8_t* data, uint32_t n, uint32_t addr, section_spec* owner) {
  if (n == 0) return true;
  // Data words are put in order over the whole run at once, so that a word
  // cut by a range end or an overlap keeps its bytes in their places.
  arrange_data_words(cv, data, n, datawidth_for(cv, owner));
  const int32_t page = placement_page(cv, owner);
  while (n > 0) {
    memory_range* range = cv.memcfg->cur_range;
    if (range && range->next_addr > range->end) {
      if (!next_range(cv)) return false;
      continue;
    }
    int position = range ? compare_position(page, addr, range->page, range->next_addr) : -1;
    if (position < 0) {
      report_unplaceable(cv, addr, owner);
      record_drop(cv, owner);
      if (!range || page != range->page) return true;
      uint64_t skip = bytes_for_wide(range->next_addr - addr, range->memwidth);
      if (skip >= n) return true;
      data += skip;
      n -= static_cast<uint32_t>(skip);
      addr = range->next_addr;
      continue;
    }
    if (position > 0) {
      bool inside = page == range->page && addr <= range->end;
      if (!fill_to(cv, inside ? addr - 1 : range->end, owner)) return false;
      continue;
    }
    if (crc_due(*range) && range->next_addr == range->crc_addr) {
      // Words whose place nothing could tell before the data pass (the
      // records of a .cinit) reach the CRC: it keeps its words.
      const std::string what = owner ? shown_name(owner->name) : std::string("boot table");
      emit_message(cv, SEV_ERROR, "CRC of %s at 0%lxh overlaps %s", range->name,
                   static_cast<unsigned long>(range->crc_addr), what.c_str());
      if (!place_crc_value(cv, *range)) return false;
      continue;
    }
    uint32_t len = write_at_position(cv, *range, data, n, owner);
    if (run_stopped(cv)) return false;
    data += len;
    n -= len;
    addr = range->next_addr;
    if ((range->next_addr > range->end || range->next_addr == 0) && !next_range(cv)) return false;
  }
  return true;
}

bool fill_to(conversion& cv, uint32_t last) { return fill_to(cv, last, cv.memcfg->cur_section); }

bool fill_to(conversion& cv, uint32_t last, section_spec* owner) {
  memory_range* range = cv.memcfg->cur_range;
  if (!range) return true;
  if (last >= range->next_addr) {
    if (cv.settings.image) {
      // Checked here as well as for loaded data: a range filled before any
      // data reach it must not build a pattern wider than the buffer.
      if (!check_load_buffer_widths(cv, *range) || !fill_through(cv, *range, last, owner))
        return false;
    } else {
      range->next_addr = last + 1;
    }
    if (range->next_addr == 0) return next_range(cv);
  }
  if (range->next_addr > range->end) return next_range(cv);
  return true;
}

void report_unplaceable(conversion& cv, uint32_t addr, section_spec* owner) {
  section_spec* spec = owner;
  if (spec) {
    if (spec->flags & SPEC_REPORTED) return;
    spec->flags |= SPEC_REPORTED;
  } else {
    if (cv.engine->orphan_reported) return;
    cv.engine->orphan_reported = true;
  }
  const int32_t page = placement_page(cv, owner);
  const unsigned long at = addr;
  // Words placed for no section at all can only be table words.
  const bool table = cv.boot_table->boot_state != 0 || !spec;
  const std::string name = spec ? shown_name(spec->name) : std::string();
  if (section_spec* other = covering_spec(cv, owner, page, addr)) {
    const std::string other_name = shown_name(other->name);
    if (table)
      emit_message(cv, SEV_WARNING, "boot table at 0%lxh overlaps section %s (table incomplete)",
                   at, other_name.c_str());
    else
      emit_message(cv, SEV_WARNING, "section %s at 0%lxh overlaps %s (%s incomplete or skipped)",
                   name.c_str(), at, (other->flags & SPEC_BOOT) ? "boot table" : other_name.c_str(),
                   name.c_str());
    return;
  }
  if (table) {
    emit_message(cv, SEV_WARNING, "boot table falls in unconfigured memory at 0%lxh", at);
    return;
  }
  uint64_t size = spec->section ? spec->section->size : 0;
  bool range_on_page = cv.memcfg->cur_range && cv.memcfg->cur_range->page == page;
  if (range_on_page && (addr != spec->paddr || addr + size >= cv.memcfg->cur_range->origin))
    emit_message(cv, SEV_WARNING,
                 "section %s overlaps unconfigured memory at 0%lxh (%s incomplete)", name.c_str(),
                 at, name.c_str());
  else
    emit_message(cv, SEV_WARNING, "section %s at 0%lxh falls in unconfigured memory (skipped)",
                 name.c_str(), at);
}

bool next_range(conversion& cv) {
  memory_range* range = cv.memcfg->cur_range;
  if (!range) return true;
  if (range->files_open && !close_lanes(cv)) return false;
  // The block is written once the thing being placed is complete: words of
  // it dropped beyond this range still mark its part here incomplete.
  if (cv.map->map_file) cv.engine->unmapped_ranges.push_back(range);
  cv.memcfg->cur_range = range->next;
  return true;
}

void write_finished_range_maps(conversion& cv) {
  for (const memory_range* range : cv.engine->unmapped_ranges)
    write_range_map(cv, cv.engine->placement, coff_section_extent, range);
  cv.engine->unmapped_ranges.clear();
}

bool table_placer::place_word(uint32_t value, uint32_t addr, section_spec* owner) {
  uint8_t word[2];
  store_value(cv_, value, word, 2);
  return place_bytes(cv_, word, 2, addr, owner);
}

void table_placer::begin_table_block(const section_spec* spec) {
  cv_.engine->placement.begin_table_block(spec);
}
