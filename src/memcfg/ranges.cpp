// Memory ranges: the ROMS directive's actions, the checks of each range,
// the default ranges and the number and names of every range's output files.
#include <cstdio>
#include <cstring>

#include "base/conversion.h"
#include "base/width.h"
#include "cmdfile/cmdfile.h"
#include "driver/settings.h"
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

bool is_valid_width(int32_t bits) {
  // A negative count of bits has its single bit in the sign: it would make
  // a negative width in bytes.
  return bits > 0 && bits % 8 == 0 && is_single_bit(bits);
}

static void abandon_unfinished_range() {
  if (current_run().memcfg->cur_range == nullptr) return;
  current_run().memcfg->cur_range->next = current_run().memcfg->abandoned_ranges;
  current_run().memcfg->abandoned_ranges = current_run().memcfg->cur_range;
  current_run().memcfg->cur_range = nullptr;
}

void begin_roms() {
  enter_directive_mode();
  current_run().memcfg->cur_page = 0;
  if (current_run().memcfg->range_list != nullptr)
    emit_message(SEV_ERROR, "ROMS directive redefined");
  abandon_unfinished_range();
}

void set_range_page(int32_t page) { current_run().memcfg->cur_page = page; }

void begin_range(const char* name) {
  abandon_unfinished_range();
  memory_range* range = static_cast<memory_range*>(run_alloc(sizeof(memory_range)));
  *range = memory_range{};
  std::snprintf(range->name, sizeof range->name, "%s", name);
  range->origin = NOT_GIVEN;
  range->end = NOT_GIVEN;
  range->page = current_run().memcfg->cur_page;
  range->length = NOT_GIVEN;
  range->romwidth = -1;
  range->memwidth = -1;
  current_run().memcfg->cur_range = range;
}

void set_range_origin(uint32_t value) {
  if (current_run().memcfg->cur_range == nullptr) return;
  if (current_run().memcfg->cur_range->origin != NOT_GIVEN)
    emit_message(SEV_ERROR, "origin redefined for %s", current_run().memcfg->cur_range->name);
  current_run().memcfg->cur_range->origin = value;
}

void set_range_length(uint32_t value) {
  if (current_run().memcfg->cur_range == nullptr) return;
  if (current_run().memcfg->cur_range->length != NOT_GIVEN)
    emit_message(SEV_ERROR, "length redefined for %s", current_run().memcfg->cur_range->name);
  current_run().memcfg->cur_range->length = value;
}

void set_range_romwidth(int32_t bits) {
  if (current_run().memcfg->cur_range == nullptr) return;
  if (current_run().memcfg->cur_range->romwidth != -1)
    emit_message(SEV_ERROR, "width redefined for %s", current_run().memcfg->cur_range->name);
  if (!is_valid_width(bits)) {
    emit_message(SEV_WARNING, "illegal width of %d specified for %s", bits,
                 current_run().memcfg->cur_range->name);
    return;
  }
  current_run().memcfg->cur_range->romwidth = bits / 8;
}

void set_range_memwidth(int32_t bits) {
  if (current_run().memcfg->cur_range == nullptr) return;
  if (current_run().memcfg->cur_range->memwidth != -1)
    emit_message(SEV_ERROR, "memory width redefined for %s", current_run().memcfg->cur_range->name);
  if (static_cast<uint32_t>(bits) > 16)
    emit_message(SEV_WARNING, "memwidth(%ld) is greater than target width(%d)",
                 static_cast<long>(bits), 16);
  if (!is_valid_width(bits)) {
    emit_message(SEV_WARNING, "illegal memory width of %d specified for %s", bits,
                 current_run().memcfg->cur_range->name);
    return;
  }
  current_run().memcfg->cur_range->memwidth = bits / 8;
}

void set_range_fill(uint32_t value) {
  if (current_run().memcfg->cur_range == nullptr) return;
  if (current_run().memcfg->cur_range->fill_given)
    emit_message(SEV_ERROR, "fill redefined for %s", current_run().memcfg->cur_range->name);
  if (value > 0xFFFF) {
    value &= 0xFFFF;
    emit_message(SEV_WARNING, "fill value truncated to %d bytes: %0*lx", 2, 4,
                 static_cast<unsigned long>(value));
  }
  current_run().memcfg->cur_range->fill_given = 1;
  current_run().memcfg->cur_range->fill = value;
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

void add_range_file(const char* name) {
  if (current_run().memcfg->cur_range == nullptr) return;
  output_file* file = static_cast<output_file*>(run_alloc(sizeof(output_file)));
  file->name = run_strdup(name);
  append_file(current_run().memcfg->cur_range, file);
}

// The range appended last; end_range appends every range, so the list's end
// is known without a walk (a list built by other hands is walked once).
static memory_range* last_range() {
  if (current_run().memcfg->range_list == nullptr) return nullptr;
  memory_range* range = current_run().memcfg->last_in_list != nullptr &&
                                current_run().memcfg->last_in_list->next == nullptr
                            ? current_run().memcfg->last_in_list
                            : current_run().memcfg->range_list;
  while (range->next != nullptr) range = range->next;
  return range;
}

static bool out_of_order(const memory_range* previous, const memory_range* range) {
  if (previous->page != range->page) return previous->page > range->page;
  return previous->end > range->origin;
}

static void complete_extent(memory_range* range) {
  if (range->origin == NOT_GIVEN) {
    range->origin = 0;
    if (current_run().settings.image)
      emit_message(SEV_ERROR, "origin missing on %s (required for -image)", range->name);
  }
  if (range->length == NOT_GIVEN) {
    range->end = DEFAULT_END;
    range->length = range->end - range->origin + 1;
    if (current_run().settings.image) {
      emit_message(SEV_ERROR, "length missing on %s (required for -image)", range->name);
    } else if (range->origin > range->end) {
      // An origin past the default end leaves the range ending before it
      // begins.
      emit_message(SEV_ERROR, "invalid length on %s", range->name);
    }
  } else {
    range->end = range->origin + range->length - 1;
    if (range->end < range->origin) emit_message(SEV_ERROR, "invalid length on %s", range->name);
  }
  range->next_addr = range->origin;
}

void end_range() {
  if (current_run().memcfg->cur_range == nullptr) return;
  memory_range* range = current_run().memcfg->cur_range;
  complete_extent(range);
  memory_range* previous = last_range();
  if (previous == nullptr) {
    current_run().memcfg->range_list = range;
  } else {
    if (out_of_order(previous, range))
      emit_message(SEV_ERROR, "memory ranges %s and %s out of order", previous->name, range->name);
    previous->next = range;
  }
  current_run().memcfg->last_in_list = range;
  current_run().memcfg->cur_range = nullptr;
}

static void make_default_range(const char* name, int32_t page) {
  current_run().memcfg->cur_page = page;
  begin_range(name);
  current_run().memcfg->cur_range->origin = 0;
  current_run().memcfg->cur_range->length = DEFAULT_END + 1;
  current_run().memcfg->cur_range->romwidth = current_run().settings.romwidth;
  current_run().memcfg->cur_range->memwidth = current_run().settings.memwidth;
  end_range();
}

static int32_t at_least(int32_t minimum, int32_t value) {
  return value > minimum ? value : minimum;
}

static void complete_range(memory_range* range, int32_t min_width) {
  int32_t romwidth = range->romwidth != -1 ? range->romwidth : current_run().settings.romwidth;
  int32_t memwidth = range->memwidth != -1 ? range->memwidth : current_run().settings.memwidth;
  range->romwidth = at_least(min_width, romwidth);
  range->memwidth = at_least(min_width, memwidth);
  if (!range->fill_given) range->fill = current_run().settings.fill;
  // The table's memory width is the width at its address on its own page.
  if (range->page == current_run().boot.page && range->origin <= current_run().boot.origin &&
      current_run().boot.origin <= range->end)
    current_run().boot.memwidth = range->memwidth;
}

bool finish_ranges() {
  int32_t min_width = format_table[current_run().settings.format].min_width;
  // A range that a syntax error cut short is kept with the other abandoned
  // ones before cur_range is reused below.
  abandon_unfinished_range();
  if (current_run().memcfg->range_list == nullptr) {
    if (current_run().settings.image) emit_message(SEV_ERROR, "-image requires ROMS directive");
    make_default_range("*DEFAULT*", 0);
    make_default_range("*DEFAULT PAGE 1*", 1);
  }
  int position = 0;
  for (memory_range* range = current_run().memcfg->range_list; range != nullptr;
       range = range->next) {
    complete_range(range, min_width);
    if (!assign_range_files(range, position++)) return false;
  }
  if (current_run().settings.zero && !current_run().settings.image) {
    emit_message(SEV_WARNING, "-zero requires -image: ignored");
    current_run().settings.zero = 0;
  }
  return true;
}

// Refuses widths the output path cannot carry: a ROM item the record line
// cannot hold, or more files than a range has lanes.
static bool check_lane_limits(const memory_range* range, int32_t needed) {
  if (range->romwidth > MAX_ROM_BYTES)
    return stop_conversion("romwidth(%lld) of %s is wider than %d bits (aborting)",
                           width_in_bits(range->romwidth), range->name, MAX_ROM_BYTES * 8);
  return check_lane_count(*range, needed);
}

bool check_lane_count(const memory_range& range, int32_t needed) {
  if (needed > MAX_LANES)
    return stop_conversion("range %s needs %d output files, at most %d are supported (aborting)",
                           range.name, needed, MAX_LANES);
  return true;
}

static output_file* take_pending_name() {
  output_file* file = current_run().settings.pending_names;
  if (file != nullptr) current_run().settings.pending_names = file->next;
  return file;
}

// The name of file j of the range at position i, made from the COFF file's
// base name and the format's extension letter; always in the current folder.
static bool add_generated_name(int position, int j) {
  const char* base = "";
  const char* ext = "";
  split_path(current_run().settings.coff_name != nullptr ? current_run().settings.coff_name : "",
             &base, &ext);
  const char* templ = format_table[current_run().settings.format].extension;
  char extension[32];
  if (position == 0 && current_run().memcfg->range_list != nullptr &&
      current_run().memcfg->range_list->next == nullptr)
    std::snprintf(extension, sizeof extension, "%.2s%d", templ, j);
  else
    std::snprintf(extension, sizeof extension, "%.2s%d%d", templ, position, j);
  // Room for the longest base split_path returns, the dot and the digits.
  char name[NAME_BUFSIZE + sizeof extension];
  std::snprintf(name, sizeof name, "%s", base);
  if (!set_extension(name, sizeof name, extension, 1)) return false;
  add_range_file(name);
  return true;
}

bool assign_range_files(memory_range* range, int position) {
  int32_t m = range->memwidth;
  int32_t r = range->romwidth;
  if ((m > r && m % r != 0) || (m < r && r % m != 0))
    return stop_conversion("memwidth(%lld) not a factor of romwidth(%lld) (aborting)",
                           width_in_bits(m), width_in_bits(r));
  int32_t needed = m > r ? m / r : 1;
  if (!check_lane_limits(range, needed)) return false;
  if (range->nfiles > needed)
    emit_message(SEV_WARNING, "too many output files for %s (%d given, %d used)", range->name,
                 range->nfiles, needed);
  if (range->nfiles < needed) {
    if (range->nfiles > 0)
      emit_message(SEV_ERROR, "not enough output files for %s (%d given, %d needed)", range->name,
                   range->nfiles, needed);
    current_run().memcfg->cur_range = range;
    for (int j = range->nfiles; j < needed; ++j) {
      output_file* pending = take_pending_name();
      if (pending != nullptr)
        append_file(range, pending);
      else if (!add_generated_name(position, j))
        return false;
    }
  }
  range->nfiles = needed;
  return true;
}
