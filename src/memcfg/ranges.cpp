// Memory ranges: the ROMS directive's actions, the checks of each range,
// the default ranges and the number and names of every range's output files.
#include <cstdio>
#include <cstring>

#include "base/conversion.h"
#include "base/file_names.h"
#include "base/width.h"
#include "formats/formats.h"
#include "memcfg/memcfg.h"

// The record writers hold one item of a lane in their line buffer; their
// thresholds fit items of at most this many bytes.
constexpr int32_t MAX_ROM_BYTES = 8;

// The last address of the 24-bit space a range without a length runs to.
constexpr uint32_t DEFAULT_END = 0xFFFFFF;

bool is_single_bit(int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  return bits != 0 && (bits & (bits - 1)) == 0;
}

bool is_valid_width(int64_t bits) {
  // A negative count of bits (a directive's value taken as signed) would
  // make a negative width in bytes.
  return bits > 0 && bits % 8 == 0 && (bits & (bits - 1)) == 0;
}

void check_memwidth_bits(conversion& cv, int64_t bits) {
  if (static_cast<uint32_t>(bits) > 16)
    emit_message(cv, SEV_WARNING, "memwidth(%ld) is greater than target width(%d)",
                 static_cast<long>(bits), 16);
}

uint32_t fill_value(conversion& cv, uint32_t given) {
  const uint32_t fill = given & 0xFFFF;
  if (given > 0xFFFF)
    emit_message(cv, SEV_WARNING, "fill value truncated to %d bytes: %0*lx", 2, 4,
                 static_cast<unsigned long>(fill));
  return fill;
}

static void abandon_unfinished_range(memcfg_state& m) {
  if (m.cur_range == nullptr) return;
  m.cur_range->next = m.abandoned_ranges;
  m.abandoned_ranges = m.cur_range;
  m.cur_range = nullptr;
}

void begin_roms(conversion& cv) {
  memcfg_state& m = *cv.memcfg;
  m.cur_page = 0;
  if (m.range_list != nullptr) emit_message(cv, SEV_ERROR, "ROMS directive redefined");
  abandon_unfinished_range(m);
}

void set_range_page(conversion& cv, int32_t page) { cv.memcfg->cur_page = page; }

void begin_range(conversion& cv, const char* name) {
  memcfg_state& m = *cv.memcfg;
  abandon_unfinished_range(m);
  memory_range* range = static_cast<memory_range*>(run_alloc(cv, sizeof(memory_range)));
  *range = memory_range{};
  std::snprintf(range->name, sizeof range->name, "%s", name);
  range->origin = NOT_GIVEN;
  range->end = NOT_GIVEN;
  range->page = m.cur_page;
  range->length = NOT_GIVEN;
  range->romwidth = -1;
  range->memwidth = -1;
  m.cur_range = range;
}

void set_range_origin(conversion& cv, uint32_t value) {
  memory_range* range = cv.memcfg->cur_range;
  if (range == nullptr) return;
  if (range->origin != NOT_GIVEN)
    emit_message(cv, SEV_ERROR, "origin redefined for %s", range->name);
  range->origin = value;
}

void set_range_length(conversion& cv, uint32_t value) {
  memory_range* range = cv.memcfg->cur_range;
  if (range == nullptr) return;
  if (range->length != NOT_GIVEN)
    emit_message(cv, SEV_ERROR, "length redefined for %s", range->name);
  range->length = value;
}

void set_range_romwidth(conversion& cv, int32_t bits) {
  memory_range* range = cv.memcfg->cur_range;
  if (range == nullptr) return;
  if (range->romwidth != -1) emit_message(cv, SEV_ERROR, "width redefined for %s", range->name);
  if (!is_valid_width(bits)) {
    emit_message(cv, SEV_WARNING, "illegal width of %d specified for %s", bits, range->name);
    return;
  }
  range->romwidth = bits / 8;
}

void set_range_memwidth(conversion& cv, int32_t bits) {
  memory_range* range = cv.memcfg->cur_range;
  if (range == nullptr) return;
  if (range->memwidth != -1)
    emit_message(cv, SEV_ERROR, "memory width redefined for %s", range->name);
  check_memwidth_bits(cv, bits);
  if (!is_valid_width(bits)) {
    emit_message(cv, SEV_WARNING, "illegal memory width of %d specified for %s", bits, range->name);
    return;
  }
  range->memwidth = bits / 8;
}

void set_range_fill(conversion& cv, uint32_t value) {
  memory_range* range = cv.memcfg->cur_range;
  if (range == nullptr) return;
  if (range->fill_given) emit_message(cv, SEV_ERROR, "fill redefined for %s", range->name);
  range->fill_given = 1;
  range->fill = fill_value(cv, value);
}

void set_range_crc(conversion& cv, crc_kind kind, uint32_t address) {
  memory_range* range = cv.memcfg->cur_range;
  if (range == nullptr) return;
  if (range->crc != CRC_NONE) emit_message(cv, SEV_ERROR, "crc redefined for %s", range->name);
  range->crc = kind;
  range->crc_addr = address;
}

uint32_t crc_slot_units(const memory_range& range) {
  const uint32_t value_bytes = range.crc == CRC_32 ? 4 : 2;
  if (range.memwidth == 1) return value_bytes;
  if (range.memwidth == 2) return value_bytes / 2;
  return static_cast<uint32_t>(range.memwidth) / 2;
}

// The last record of a file list, found from a remembered record when that
// is still the list's end (records made elsewhere, as in tests, start
// without one).
static output_file* last_of(output_file* head, output_file* remembered) {
  output_file* last = remembered != nullptr && remembered->next == nullptr ? remembered : head;
  while (last->next != nullptr) last = last->next;
  return last;
}

// Appends an existing file record to the end of a range's file list.
static void append_file(memory_range* range, output_file* file) {
  file->next = nullptr;
  if (range->files == nullptr)
    range->files = file;
  else
    last_of(range->files, range->last_file)->next = file;
  range->last_file = file;
  range->nfiles += 1;
}

void add_range_file(conversion& cv, const char* name) {
  if (cv.memcfg->cur_range == nullptr) return;
  output_file* file = static_cast<output_file*>(run_alloc(cv, sizeof(output_file)));
  *file = output_file{};
  file->name = run_strdup(cv, name);
  append_file(cv.memcfg->cur_range, file);
}

static bool out_of_order(const memory_range* previous, const memory_range* range) {
  if (previous->page != range->page) return previous->page > range->page;
  return previous->end > range->origin;
}

static void complete_extent(conversion& cv, memory_range* range) {
  if (range->origin == NOT_GIVEN) {
    range->origin = 0;
    if (cv.settings.image)
      emit_message(cv, SEV_ERROR, "origin missing on %s (required for -image)", range->name);
  }
  if (range->length == NOT_GIVEN) {
    range->end = DEFAULT_END;
    range->length = range->end - range->origin + 1;
    if (cv.settings.image) {
      emit_message(cv, SEV_ERROR, "length missing on %s (required for -image)", range->name);
    } else if (range->origin > range->end) {
      // An origin past the default end leaves the range ending before it
      // begins.
      emit_message(cv, SEV_ERROR, "invalid length on %s", range->name);
    }
  } else {
    range->end = range->origin + range->length - 1;
    // A length of 0 would wrap to the whole address space at origin 0.
    if (range->length == 0 || range->end < range->origin)
      emit_message(cv, SEV_ERROR, "invalid length on %s", range->name);
  }
}

void end_range(conversion& cv) {
  memcfg_state& m = *cv.memcfg;
  if (m.cur_range == nullptr) return;
  memory_range* range = m.cur_range;
  complete_extent(cv, range);
  // end_range appends every range, so the list's end is known without a
  // walk.
  memory_range* previous = m.last_in_list;
  if (previous == nullptr) {
    m.range_list = range;
  } else {
    if (out_of_order(previous, range))
      emit_message(cv, SEV_ERROR, "memory ranges %s and %s out of order", previous->name,
                   range->name);
    previous->next = range;
  }
  m.last_in_list = range;
  m.cur_range = nullptr;
}

static void make_default_range(conversion& cv, const char* name, int32_t page) {
  memcfg_state& m = *cv.memcfg;
  m.cur_page = page;
  begin_range(cv, name);
  m.cur_range->origin = 0;
  m.cur_range->length = DEFAULT_END + 1;
  m.cur_range->romwidth = cv.settings.romwidth;
  m.cur_range->memwidth = cv.settings.memwidth;
  end_range(cv);
}

static int32_t at_least(int32_t minimum, int32_t value) {
  return value > minimum ? value : minimum;
}

static void complete_range(conversion& cv, memory_range* range, int32_t min_width) {
  int32_t romwidth = range->romwidth != -1 ? range->romwidth : cv.settings.romwidth;
  int32_t memwidth = range->memwidth != -1 ? range->memwidth : cv.settings.memwidth;
  range->romwidth = at_least(min_width, romwidth);
  range->memwidth = at_least(min_width, memwidth);
  if (!range->fill_given) range->fill = cv.settings.fill;
  // The table's memory width is the width at its address on its own page.
  if (range->page == cv.boot.page && range->origin <= cv.boot.origin &&
      cv.boot.origin <= range->end)
    cv.boot.memwidth = range->memwidth;
}

// A CRC covers every word from the origin up to its own, so they must all
// be written: only -image writes them all. Its value lies wholly inside the
// range, at the start of a memory word.
static void check_crc_place(conversion& cv, const memory_range& range) {
  if (range.crc == CRC_NONE) return;
  if (!cv.settings.image) emit_message(cv, SEV_ERROR, "CRC on %s requires -image", range.name);
  const uint64_t last = uint64_t{range.crc_addr} + crc_slot_units(range) - 1;
  const uint32_t per_word = range.memwidth > 2 ? static_cast<uint32_t>(range.memwidth) / 2 : 1;
  if (range.crc_addr < range.origin || last > range.end ||
      (range.crc_addr - range.origin) % per_word != 0)
    emit_message(cv, SEV_ERROR, "CRC address 0%lxh outside %s",
                 static_cast<unsigned long>(range.crc_addr), range.name);
}

// Checks -reclen against the selected format once it is known: a value
// the format cannot take, or a format whose records it does not shape,
// is reported and the format's own record length stays.
static void check_record_length(conversion& cv) {
  conversion_settings_record& settings = cv.settings;
  if (!settings.reclen_given) return;
  const format_entry& row = format_table[settings.format];
  if (row.max_reclen == 0) {
    emit_message(cv, SEV_WARNING, "-reclen has no effect with %s format (ignored)", row.name);
    settings.reclen = 0;
  } else if (settings.reclen < 1 || settings.reclen > row.max_reclen) {
    emit_message(cv, SEV_WARNING, "illegal value %ld for -reclen (ignored)",
                 static_cast<long>(settings.reclen));
    settings.reclen = 0;
  }
}

bool finish_ranges(conversion& cv) {
  memcfg_state& m = *cv.memcfg;
  int32_t min_width = format_table[cv.settings.format].min_width;
  // A range that a syntax error cut short is kept with the other abandoned
  // ones before cur_range is reused below.
  abandon_unfinished_range(m);
  if (m.range_list == nullptr) {
    if (cv.settings.image) emit_message(cv, SEV_ERROR, "-image requires ROMS directive");
    make_default_range(cv, "*DEFAULT*", 0);
    make_default_range(cv, "*DEFAULT PAGE 1*", 1);
  }
  int position = 0;
  for (memory_range* range = m.range_list; range != nullptr; range = range->next) {
    complete_range(cv, range, min_width);
    if (!assign_range_files(cv, range, position++)) return false;
  }
  for (memory_range* range = m.range_list; range != nullptr; range = range->next)
    check_crc_place(cv, *range);
  // A binary file starts at its range's origin by construction: -zero
  // changes nothing there and needs no word.
  if (cv.settings.zero && !cv.settings.image) {
    if (!format_table[cv.settings.format].raw_image)
      emit_message(cv, SEV_WARNING, "-zero requires -image: ignored");
    cv.settings.zero = 0;
  }
  check_record_length(cv);
  return true;
}

// Refuses widths the output path cannot carry: a ROM item the record line
// cannot hold, or more files than a range has lanes.
static bool check_lane_limits(conversion& cv, const memory_range* range, int32_t needed) {
  if (range->romwidth > MAX_ROM_BYTES)
    return stop_conversion(cv, "romwidth(%lld) of %s is wider than %d bits (aborting)",
                           width_in_bits(range->romwidth), range->name, MAX_ROM_BYTES * 8);
  return check_lane_count(cv, *range, needed);
}

bool check_lane_count(conversion& cv, const memory_range& range, int32_t needed) {
  if (needed > MAX_LANES)
    return stop_conversion(cv,
                           "range %s needs %d output files, at most %d are supported (aborting)",
                           range.name, needed, MAX_LANES);
  return true;
}

void add_pending_name(conversion& cv, const char* name) {
  output_file* entry = static_cast<output_file*>(run_alloc(cv, sizeof(output_file)));
  *entry = output_file{};
  entry->name = run_strdup(cv, name);
  // The list is only ever taken from its head, so the name appended last
  // stays its end as long as the list is not empty.
  if (cv.memcfg->pending_names == nullptr)
    cv.memcfg->pending_names = entry;
  else
    cv.memcfg->last_pending_name->next = entry;
  cv.memcfg->last_pending_name = entry;
}

static output_file* take_pending_name(conversion& cv) {
  output_file* file = cv.memcfg->pending_names;
  if (file != nullptr) cv.memcfg->pending_names = file->next;
  return file;
}

// The name of file j of the range at position i, made from the COFF file's
// base name and the format's extension letter; always in the current folder.
static bool add_generated_name(conversion& cv, int position, int j) {
  const file_name_parts parts =
      split_path(cv.settings.coff_name != nullptr ? cv.settings.coff_name : "");
  const char* templ = format_table[cv.settings.format].extension;
  char extension[32];
  const memory_range* ranges = cv.memcfg->range_list;
  if (position == 0 && ranges != nullptr && ranges->next == nullptr)
    std::snprintf(extension, sizeof extension, "%.2s%d", templ, j);
  else
    std::snprintf(extension, sizeof extension, "%.2s%d%d", templ, position, j);
  // Room for the longest base split_path returns, the dot and the digits.
  char name[NAME_BUFSIZE + sizeof extension];
  std::snprintf(name, sizeof name, "%s", parts.base);
  if (!set_extension(cv, name, sizeof name, extension, 1)) return false;
  add_range_file(cv, name);
  return true;
}

bool assign_range_files(conversion& cv, memory_range* range, int position) {
  int32_t m = range->memwidth;
  int32_t r = range->romwidth;
  if ((m > r && m % r != 0) || (m < r && r % m != 0))
    return stop_conversion(cv, "memwidth(%lld) not a factor of romwidth(%lld) (aborting)",
                           width_in_bits(m), width_in_bits(r));
  int32_t needed = m > r ? m / r : 1;
  if (!check_lane_limits(cv, range, needed)) return false;
  if (range->nfiles > needed)
    emit_message(cv, SEV_WARNING, "too many output files for %s (%d given, %d used)", range->name,
                 range->nfiles, needed);
  if (range->nfiles < needed) {
    if (range->nfiles > 0)
      emit_message(cv, SEV_ERROR, "not enough output files for %s (%d given, %d needed)",
                   range->name, range->nfiles, needed);
    cv.memcfg->cur_range = range;
    for (int j = range->nfiles; j < needed; ++j) {
      output_file* pending = take_pending_name(cv);
      if (pending != nullptr)
        append_file(range, pending);
      else if (!add_generated_name(cv, position, j))
        return false;
    }
  }
  range->nfiles = needed;
  return true;
}
