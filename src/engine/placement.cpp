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
int32_t placement_page(const conversion& cv, const placed_words& words) {
  return words.owner ? words.owner->page : cv.boot.page;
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
uint64_t free_bytes(const memory_range& range, const range_cursor& at) {
  uint64_t units = uint64_t{range.end} - at.next_addr + 1;
  uint64_t nbytes = bytes_for_wide(units, range.memwidth);
  uint64_t memwidth = static_cast<uint64_t>(range.memwidth);
  return (nbytes + memwidth - 1) / memwidth * memwidth;
}

bool in_table(const placed_words& words) { return words.kind != word_kind::section_data; }

bool writing_warm_table(const conversion& cv, const placed_words& words) {
  return in_table(words) && cv.boot.mode == BOOT_WARM;
}

// What the bytes being placed are, for the placement record.
stretch_kind stretch_of(const conversion& cv, const placed_words& words) {
  if (!in_table(words)) return stretch_kind::section;
  return cv.boot.mode == BOOT_WARM ? stretch_kind::warm_table : stretch_kind::boot_table;
}

const section_spec* stretch_owner(const conversion& cv, stretch_kind kind,
                                  const placed_words& words) {
  if (kind == stretch_kind::section) return words.owner;
  if (kind == stretch_kind::boot_table) return cv.engine->placement.table_block();
  return nullptr;
}

void record_drop(conversion& cv, const placed_words& words) {
  stretch_kind kind = stretch_of(cv, words);
  cv.engine->placement.drop(kind, stretch_owner(cv, kind, words));
}

// Writes the leading bytes of data at the range's position; taken: how
// many. False when the conversion has ended.
bool write_at_position(conversion& cv, const memory_range& range, uint8_t* data, uint32_t n,
                       const placed_words& words, uint32_t& taken) {
  range_cursor& at = cv.engine->at;
  const section_spec* owner = words.owner;
  spec_progress* progress = owner ? &cv.engine->progress[owner] : nullptr;
  if (progress && progress->range != &range) {
    progress->range = &range;
    progress->start_addr = at.next_addr;
    cv.engine->specs_with_data.note_written(owner);
    note_spec_with_data(cv, *owner);
  }
  uint64_t room = free_bytes(range, at);
  // Data stop short of the range's CRC words, which only the CRC writes.
  if (crc_due(range, at) && at.next_addr < range.crc_addr)
    room = std::min(room, bytes_for_wide(range.crc_addr - at.next_addr, range.memwidth));
  uint32_t len = room >= n ? n : static_cast<uint32_t>(room);
  arrange_memory_words(cv, data, len);
  const uint32_t first = at.next_addr;
  if (!write_lanes(cv, data, len, owner)) return false;
  stretch_kind kind = stretch_of(cv, words);
  cv.engine->placement.add(kind, &range, stretch_owner(cv, kind, words), first, at.next_addr - 1);
  if (progress && !writing_warm_table(cv, words)) progress->end_addr = at.next_addr - 1;
  if (owner) cv.engine->specs_with_data.note_written(owner);
  taken = len;
  return true;
}

// Another section entry than owner on the same page that has received data
// covering addr: the first such of the list.
const section_spec* covering_spec(conversion& cv, const section_spec* owner, int32_t page,
                                  uint32_t addr) {
  return cv.engine->specs_with_data.find(cv.memcfg->section_list, cv.engine->progress, page, addr,
                                         owner);
}

// Whether the warning of an unplaceable word is still due for owner (null:
// table words of no section); it is taken as given then.
bool unplaceable_warning_due(conversion& cv, const section_spec* owner) {
  bool& reported = owner ? cv.engine->progress[owner].reported : cv.engine->orphan_reported;
  if (reported) return false;
  reported = true;
  return true;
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
bool write_fill(conversion& cv, const memory_range& range, uint32_t last,
                const section_spec* owner) {
  range_cursor& at = cv.engine->at;
  uint8_t* chunk = cv.engine->chunk;
  uint8_t pattern[LOADBUFSIZE];
  const uint32_t width = build_fill_pattern(cv, range, pattern);
  for (uint32_t at = 0; at < LOADBUFSIZE; at += width) std::memcpy(chunk + at, pattern, width);

  const uint32_t memwidth = static_cast<uint32_t>(range.memwidth);
  const uint32_t addr_step = units_for(memwidth, range.memwidth);
  // A ROM wider than the memory takes the fill one memory word per call, so
  // that its records break where the fill's memory words do.
  const uint32_t chunk_words = range.romwidth > range.memwidth ? 1 : LOADBUFSIZE / memwidth;
  const uint32_t first = at.next_addr;
  uint64_t words = (uint64_t{last} - at.next_addr + addr_step) / addr_step;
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
  cv.engine->placement.add(stretch_kind::fill, &range, nullptr, first, at.next_addr - 1);
  return true;
}

// Fill through address last; the range's CRC value takes its own words
// when the fill reaches them.
bool fill_through(conversion& cv, const memory_range& range, uint32_t last,
                  const section_spec* owner) {
  const range_cursor& at = cv.engine->at;
  if (!crc_due(range, at) || range.crc_addr < at.next_addr || range.crc_addr > last)
    return write_fill(cv, range, last, owner);
  if (range.crc_addr > at.next_addr && !write_fill(cv, range, range.crc_addr - 1, owner))
    return false;
  if (!place_crc_value(cv, range)) return false;
  if (at.next_addr == 0 || at.next_addr > last) return true;
  return write_fill(cv, range, last, owner);
}

// A binary file ends on a whole ROM word: the memory words of the last one
// that data left open take the fill pattern (no further than last).
bool complete_rom_word(conversion& cv, const memory_range& range, uint32_t last,
                       const section_spec* owner) {
  const range_cursor& at = cv.engine->at;
  if (!at.files_open || range.romwidth <= range.memwidth) return true;
  const uint32_t addr_step = units_for(static_cast<uint32_t>(range.memwidth), range.memwidth);
  const uint32_t words_per_rom_word = static_cast<uint32_t>(range.romwidth / range.memwidth);
  const uint64_t words_in = (uint64_t{at.next_addr} - range.origin) / addr_step;
  const uint32_t open = static_cast<uint32_t>(words_in % words_per_rom_word);
  if (open == 0) return true;
  const uint64_t word_end =
      uint64_t{at.next_addr} + uint64_t{words_per_rom_word - open} * addr_step - 1;
  return write_fill(cv, range, static_cast<uint32_t>(std::min<uint64_t>(word_end, last)), owner);
}

// Brings the range up to data at last + 1 inside it. A binary file has no
// addresses, so its holes before data are filled also without -image.
bool fill_before_data(conversion& cv, uint32_t last, const section_spec* owner) {
  const range_cursor& at = cv.engine->at;
  if (cv.settings.image || !is_raw_image(cv) || last < at.next_addr)
    return fill_to(cv, last, owner);
  return write_fill(cv, *at.range, last, owner);
}

}  // namespace

void store_value(const conversion& cv, uint32_t value, uint8_t* buf, int count) {
  for (int i = 0; i < count; ++i) {
    uint8_t byte = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
    buf[cv.coff->big_endian ? count - 1 - i : i] = byte;
  }
}

bool place_bytes(conversion& cv, uint8_t* data, uint32_t n, uint32_t addr,
                 const placed_words& words) {
  if (n == 0) return true;
  // Data words are put in order over the whole run at once, so that a word
  // cut by a range end or an overlap keeps its bytes in their places.
  arrange_data_words(cv, data, n, datawidth_for(cv, words));
  const int32_t page = placement_page(cv, words);
  const range_cursor& at = cv.engine->at;
  while (n > 0) {
    const memory_range* range = at.range;
    if (range && at.next_addr > range->end) {
      if (!next_range(cv)) return false;
      continue;
    }
    int position = range ? compare_position(page, addr, range->page, at.next_addr) : -1;
    if (position < 0) {
      report_unplaceable(cv, addr, words);
      record_drop(cv, words);
      if (!range || page != range->page) return true;
      uint64_t skip = bytes_for_wide(at.next_addr - addr, range->memwidth);
      if (skip >= n) return true;
      data += skip;
      n -= static_cast<uint32_t>(skip);
      addr = at.next_addr;
      continue;
    }
    if (position > 0) {
      bool inside = page == range->page && addr <= range->end;
      if (!(inside ? fill_before_data(cv, addr - 1, words.owner)
                   : fill_to(cv, range->end, words.owner)))
        return false;
      continue;
    }
    if (crc_due(*range, at) && at.next_addr == range->crc_addr) {
      // Words whose place nothing could tell before the data pass (the
      // records of a .cinit) reach the CRC: it keeps its words.
      const std::string what =
          words.owner ? shown_name(words.owner->name) : std::string("boot table");
      emit_message(cv, SEV_ERROR, "CRC of %s at 0%lxh overlaps %s", range->name,
                   static_cast<unsigned long>(range->crc_addr), what.c_str());
      if (!place_crc_value(cv, *range)) return false;
      continue;
    }
    uint32_t len = 0;
    if (!write_at_position(cv, *range, data, n, words, len)) return false;
    data += len;
    n -= len;
    addr = at.next_addr;
    if ((at.next_addr > range->end || at.next_addr == 0) && !next_range(cv)) return false;
  }
  return true;
}

bool fill_to(conversion& cv, uint32_t last, const section_spec* owner) {
  range_cursor& at = cv.engine->at;
  const memory_range* range = at.range;
  if (!range) return true;
  if (last >= at.next_addr) {
    if (cv.settings.image) {
      // Checked here as well as for loaded data: a range filled before any
      // data reach it must not build a pattern wider than the buffer.
      if (!check_load_buffer_widths(cv, *range) || !fill_through(cv, *range, last, owner))
        return false;
    } else {
      if (is_raw_image(cv) && !complete_rom_word(cv, *range, last, owner)) return false;
      at.next_addr = last + 1;
    }
    if (at.next_addr == 0) return next_range(cv);
  }
  if (at.next_addr > range->end) return next_range(cv);
  return true;
}

void report_unplaceable(conversion& cv, uint32_t addr, const placed_words& words) {
  const section_spec* spec = words.owner;
  if (!unplaceable_warning_due(cv, spec)) return;
  const int32_t page = placement_page(cv, words);
  const unsigned long at = addr;
  // Words placed for no section at all can only be table words.
  const bool table = in_table(words) || !spec;
  const std::string name = spec ? shown_name(spec->name) : std::string();
  if (const section_spec* other = covering_spec(cv, spec, page, addr)) {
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
  const memory_range* range = cv.engine->at.range;
  bool range_on_page = range && range->page == page;
  if (range_on_page && (addr != spec->paddr || addr + size >= range->origin))
    emit_message(cv, SEV_WARNING,
                 "section %s overlaps unconfigured memory at 0%lxh (%s incomplete)", name.c_str(),
                 at, name.c_str());
  else
    emit_message(cv, SEV_WARNING, "section %s at 0%lxh falls in unconfigured memory (skipped)",
                 name.c_str(), at);
}

void enter_range(conversion& cv, const memory_range* range) {
  cv.engine->at = range_cursor{};
  cv.engine->at.range = range;
  if (range) cv.engine->at.next_addr = range->origin;
}

bool next_range(conversion& cv) {
  const memory_range* range = cv.engine->at.range;
  if (!range) return true;
  if (cv.engine->at.files_open && !close_lanes(cv)) return false;
  // The block is written once the thing being placed is complete: words of
  // it dropped beyond this range still mark its part here incomplete.
  if (cv.map->map_file) cv.engine->unmapped_ranges.push_back(range);
  enter_range(cv, range->next);
  return true;
}

const spec_progress* progress_of(const conversion& cv, const section_spec& spec) {
  const auto found = cv.engine->progress.find(&spec);
  return found != cv.engine->progress.end() ? &found->second : nullptr;
}

void write_finished_range_maps(conversion& cv) {
  for (const memory_range* range : cv.engine->unmapped_ranges)
    write_range_map(cv, cv.engine->placement, coff_section_extent, range);
  cv.engine->unmapped_ranges.clear();
}

bool table_placer::place_word(uint32_t value, uint32_t addr, const section_spec* owner) {
  uint8_t word[2];
  store_value(cv_, value, word, 2);
  return place_bytes(cv_, word, 2, addr, {owner, word_kind::table_word});
}

void table_placer::begin_table_block(const section_spec* spec) {
  cv_.engine->placement.begin_table_block(spec);
}
