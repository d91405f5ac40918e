// CRC words of a range: the words from the range's origin up to the CRC's
// address are summed as they go to the lanes, and the value is placed when
// the fill reaches its address, so the placement stays one forward pass.
// Before the data pass every section and the boot table are checked to
// keep off the CRC's words.
#include <algorithm>
#include <cstdio>
#include <string>

#include "base/conversion.h"
#include "base/shown_name.h"
#include "boot/boot.h"
#include "coff/coff.h"
#include "engine/engine.h"

namespace {

// The widest memory word: eight lanes of ROMs of at most 64 bits.
constexpr uint32_t MAX_WORD_BYTES = 64;

struct address_span {
  int32_t page;
  uint32_t first;
  uint64_t last;  // inclusive; may lie past the 32-bit space
};

bool overlaps(const address_span& span, const memory_range& range) {
  const uint64_t slot_last = uint64_t{range.crc_addr} + crc_slot_units(range) - 1;
  return span.page == range.page && span.first <= slot_last && span.last >= range.crc_addr;
}

// Addresses that bytes of data take in a memory of the given width, in
// whole memory words.
uint64_t units_of_bytes(uint64_t nbytes, int32_t memwidth) {
  const uint64_t units = memwidth == 1 ? nbytes : (nbytes + 1) / 2;
  const uint64_t per_word = memwidth > 2 ? static_cast<uint64_t>(memwidth) / 2 : 1;
  return (units + per_word - 1) / per_word * per_word;
}

uint64_t section_bytes(const section_spec& spec) {
  const uint64_t size = spec.section->size;
  return spec.datawidth < 2 ? size : 2 * size;
}

int register_words(int mode) {
  switch (mode) {
    case BOOT_SERIAL:
      return 4;
    case BOOT_COMM:
    case BOOT_WARM:
      return 3;
    default:
      return 2;
  }
}

// The addresses the boot table will take: its control words (header,
// block headers, terminating words) and its blocks' data. A RAM-model
// .cinit in the table has blocks only its records tell, so a table with
// one is not measured here (the placement still refuses it on the CRC).
bool boot_table_span(const conversion& cv, address_span& span) {
  const bool warm = cv.boot_table->warm_pending || cv.boot.mode == BOOT_WARM;
  uint64_t control = 0;
  uint64_t data = 0;
  int blocks = 0;
  for (const section_spec* spec = cv.memcfg->section_list; spec; spec = spec->next) {
    if (!spec->section || !(spec->flags & SPEC_BOOT)) continue;
    if (spec->flags & SPEC_CINIT) return false;
    ++blocks;
    data += units_of_bytes(section_bytes(*spec), cv.boot.memwidth);
  }
  if (blocks == 0 && !warm) return false;
  const int layout = cv.boot_table->boot_format;
  if (layout == 48) control += 3 + register_words(cv.boot.mode);
  control += static_cast<uint64_t>(blocks) * (layout == 48 ? 3 : 2);
  if (cv.boot.mode != BOOT_WARM && blocks > 0) {
    control += 1;
    const bool bootstrap = cv.boot.bootstrap != nullptr && cv.boot.bootstrap[0] != '\0';
    if (bootstrap && blocks > 1) control += 1;
  }
  const uint64_t length = control * (cv.boot.memwidth == 1 ? 2 : 1) + data;
  if (length == 0) return false;
  span = {cv.boot.page, cv.boot.origin, uint64_t{cv.boot.origin} + length - 1};
  return true;
}

void report_overlap(conversion& cv, const memory_range& range, const char* what) {
  emit_message(cv, SEV_ERROR, "CRC of %s at 0%lxh overlaps %s", range.name,
               static_cast<unsigned long>(range.crc_addr), what);
}

// The bytes of one memory word as the lanes take them from the word as
// the target reads it (most significant byte first), or back: under LS
// the ROM-width slices of a word go in reverse order. The same swap both
// ways.
void swap_lane_slices(const conversion& cv, const memory_range& range, const uint8_t* word,
                      uint8_t* out) {
  const int32_t memwidth = range.memwidth;
  const int32_t slice = range.romwidth < memwidth ? range.romwidth : memwidth;
  const int32_t slices = memwidth / slice;
  for (int32_t s = 0; s < slices; ++s) {
    const int32_t from = cv.settings.order == ORDER_LS ? slices - 1 - s : s;
    for (int32_t b = 0; b < slice; ++b) out[s * slice + b] = word[from * slice + b];
  }
}

// The value as the target reads it over its addresses: in the chosen byte
// order over the bytes of an 8-bit memory, high word first in 16-bit
// memory, in the low bits of one wider word.
uint32_t value_words(const conversion& cv, const memory_range& range, uint32_t value,
                     uint8_t* bytes) {
  const int value_bytes = range.crc == CRC_32 ? 4 : 2;
  if (range.memwidth == 1) {
    for (int i = 0; i < value_bytes; ++i) {
      const int shift = cv.settings.order == ORDER_LS ? 8 * i : 8 * (value_bytes - 1 - i);
      bytes[i] = static_cast<uint8_t>(value >> shift);
    }
    return static_cast<uint32_t>(value_bytes);
  }
  const int total = range.memwidth == 2 ? value_bytes : range.memwidth;
  for (int i = 0; i < total; ++i) {
    const int shift = 8 * (total - 1 - i);
    bytes[i] = shift < 32 ? static_cast<uint8_t>(value >> shift) : 0;
  }
  return static_cast<uint32_t>(total);
}

}  // namespace

bool check_crc_overlaps(conversion& cv) {
  bool clear = true;
  address_span table{};
  const bool has_table = boot_table_span(cv, table);
  for (const memory_range* range = cv.memcfg->range_list; range; range = range->next) {
    if (range->crc == CRC_NONE) continue;
    for (const section_spec* spec = cv.memcfg->section_list; spec; spec = spec->next) {
      if (!spec->section || (spec->flags & (SPEC_BOOT | SPEC_CINIT))) continue;
      const uint64_t units = units_of_bytes(section_bytes(*spec), range->memwidth);
      if (units == 0) continue;
      const address_span span{spec->page, spec->paddr, uint64_t{spec->paddr} + units - 1};
      if (!overlaps(span, *range)) continue;
      report_overlap(cv, *range, shown_name(spec->name).c_str());
      clear = false;
    }
    if (has_table && overlaps(table, *range)) {
      report_overlap(cv, *range, "boot table");
      clear = false;
    }
  }
  if (clear) return true;
  return stop_conversion(cv, "fatal errors prevent conversion (aborting)");
}

bool crc_due(const memory_range& range, const range_cursor& at) {
  return range.crc != CRC_NONE && !at.crc_placed;
}

void add_to_range_crc(const conversion& cv, const memory_range& range, range_cursor& at,
                      const uint8_t* data, uint32_t n) {
  if (!crc_due(range, at) || at.next_addr >= range.crc_addr) return;
  const uint32_t memwidth = static_cast<uint32_t>(range.memwidth);
  const uint32_t per_word = memwidth > 2 ? memwidth / 2 : 1;
  const uint64_t words_below = (uint64_t{range.crc_addr} - at.next_addr) / per_word;
  const uint64_t words = std::min<uint64_t>(n / memwidth, words_below);
  uint8_t word[MAX_WORD_BYTES];
  for (uint64_t w = 0; w < words; ++w) {
    swap_lane_slices(cv, range, data + w * memwidth, word);
    if (range.crc == CRC_16)
      at.crc16_sum.add(word, memwidth);
    else
      at.crc32_sum.add(word, memwidth);
  }
}

bool place_crc_value(conversion& cv, const memory_range& range) {
  range_cursor& at = cv.engine->at;
  at.crc_placed = true;
  const uint32_t value =
      range.crc == CRC_16 ? uint32_t{at.crc16_sum.result()} : at.crc32_sum.result();
  uint8_t target[MAX_WORD_BYTES];
  uint8_t lanes[MAX_WORD_BYTES];
  const uint32_t n = value_words(cv, range, value, target);
  const uint32_t memwidth = static_cast<uint32_t>(range.memwidth);
  for (uint32_t done = 0; done < n; done += memwidth)
    swap_lane_slices(cv, range, target + done, lanes + done);
  const uint32_t first = at.next_addr;
  if (!write_lanes(cv, lanes, n, nullptr)) return false;
  cv.engine->placement.add_crc(&range, first, at.next_addr - 1, value);
  return true;
}

namespace {

// The CRC stretch of a range, or null when its value was never placed.
const placed_stretch* placed_crc(const conversion& cv, const memory_range& range) {
  for (const placed_stretch& stretch : cv.engine->placement.in_range(&range))
    if (stretch.kind == stretch_kind::crc) return &stretch;
  return nullptr;
}

}  // namespace

void print_crc_lines(conversion& cv) {
  if (cv.settings.quiet) return;
  for (const memory_range* range = cv.memcfg->range_list; range; range = range->next) {
    const placed_stretch* placed = range->crc == CRC_NONE ? nullptr : placed_crc(cv, *range);
    if (placed == nullptr) continue;
    const unsigned long first = range->origin;
    const unsigned long last = range->crc_addr - 1u;
    const unsigned long at = range->crc_addr;
    if (range->crc == CRC_32)
      std::fprintf(run_out(cv), "   CRC-32 of %s %08lx..%08lx: %08lx at 0%lxh\n", range->name,
                   first, last, static_cast<unsigned long>(placed->value), at);
    else
      std::fprintf(run_out(cv), "   CRC-16 of %s %08lx..%08lx: %04lx at 0%lxh\n", range->name,
                   first, last, static_cast<unsigned long>(placed->value), at);
  }
}
