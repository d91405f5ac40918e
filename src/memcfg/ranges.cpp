// Memory ranges: the ROMS directive's actions, the checks of each range,
// the default ranges and the number and names of every range's output files.
#include <cstdio>
#include <cstring>

#include "base/width.h"
#include "cmdfile/cmdfile.h"
#include "driver/settings.h"
#include "formats/formats.h"
#include "memcfg/memcfg.h"

memory_range* range_list;
memory_range* cur_range;
int32_t cur_page;

// The record writers hold one item of a lane in their line buffer; their
// thresholds fit items of at most this many bytes.
constexpr int32_t MAX_ROM_BYTES = 8;

// The last address of the 24-bit space a range without a length runs to.
constexpr uint32_t DEFAULT_END = 0xFFFFFF;

// Entries that a syntax error cut short are never linked into range_list;
// they stay on this list so that, like every record, they live to the end
// of the run instead of being lost.
static memory_range* abandoned_ranges;

// The last range of range_list, as end_range left it.
static memory_range* last_in_list;

void reset_memcfg_state() {
  range_list = nullptr;
  cur_range = nullptr;
  abandoned_ranges = nullptr;
  last_in_list = nullptr;
  cur_page = 0;
  reset_section_state();
}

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
  if (cur_range == nullptr) return;
  cur_range->next = abandoned_ranges;
  abandoned_ranges = cur_range;
  cur_range = nullptr;
}

void begin_roms() {
  enter_directive_mode();
  cur_page = 0;
  if (range_list != nullptr) emit_message(SEV_ERROR, "ROMS directive redefined");
  abandon_unfinished_range();
}

void set_range_page(int32_t page) { cur_page = page; }

void begin_range(const char* name) {
  abandon_unfinished_range();
  memory_range* range = static_cast<memory_range*>(xmalloc(sizeof(memory_range)));
  *range = memory_range{};
  std::snprintf(range->name, sizeof range->name, "%s", name);
  range->origin = NOT_GIVEN;
  range->end = NOT_GIVEN;
  range->page = cur_page;
  range->length = NOT_GIVEN;
  range->romwidth = -1;
  range->memwidth = -1;
  cur_range = range;
}

void set_range_origin(uint32_t value) {
  if (cur_range == nullptr) return;
  if (cur_range->origin != NOT_GIVEN)
    emit_message(SEV_ERROR, "origin redefined for %s", cur_range->name);
  cur_range->origin = value;
}

void set_range_length(uint32_t value) {
  if (cur_range == nullptr) return;
  if (cur_range->length != NOT_GIVEN)
    emit_message(SEV_ERROR, "length redefined for %s", cur_range->name);
  cur_range->length = value;
}

void set_range_romwidth(int32_t bits) {
  if (cur_range == nullptr) return;
  if (cur_range->romwidth != -1) emit_message(SEV_ERROR, "width redefined for %s", cur_range->name);
  if (!is_valid_width(bits)) {
    emit_message(SEV_WARNING, "illegal width of %d specified for %s", bits, cur_range->name);
    return;
  }
  cur_range->romwidth = bits / 8;
}

void set_range_memwidth(int32_t bits) {
  if (cur_range == nullptr) return;
  if (cur_range->memwidth != -1)
    emit_message(SEV_ERROR, "memory width redefined for %s", cur_range->name);
  if (static_cast<uint32_t>(bits) > 16)
    emit_message(SEV_WARNING, "memwidth(%ld) is greater than target width(%d)",
                 static_cast<long>(bits), 16);
  if (!is_valid_width(bits)) {
    emit_message(SEV_WARNING, "illegal memory width of %d specified for %s", bits, cur_range->name);
    return;
  }
  cur_range->memwidth = bits / 8;
}

void set_range_fill(uint32_t value) {
  if (cur_range == nullptr) return;
  if (cur_range->fill_given) emit_message(SEV_ERROR, "fill redefined for %s", cur_range->name);
  if (value > 0xFFFF) {
    value &= 0xFFFF;
    emit_message(SEV_WARNING, "fill value truncated to %d bytes: %0*lx", 2, 4,
                 static_cast<unsigned long>(value));
  }
  cur_range->fill_given = 1;
  cur_range->fill = value;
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
  if (cur_range == nullptr) return;
  output_file* file = static_cast<output_file*>(xmalloc(sizeof(output_file)));
  file->name = xstrdup(name);
  append_file(cur_range, file);
}

// The range appended last; end_range appends every range, so the list's end
// is known without a walk (a list built by other hands is walked once).
static memory_range* last_range() {
  if (range_list == nullptr) return nullptr;
  memory_range* range =
      last_in_list != nullptr && last_in_list->next == nullptr ? last_in_list : range_list;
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
    if (conversion_settings.image)
      emit_message(SEV_ERROR, "origin missing on %s (required for -image)", range->name);
  }
  if (range->length == NOT_GIVEN) {
    range->end = DEFAULT_END;
    range->length = range->end - range->origin + 1;
    if (conversion_settings.image) {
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
  if (cur_range == nullptr) return;
  memory_range* range = cur_range;
  complete_extent(range);
  memory_range* previous = last_range();
  if (previous == nullptr) {
    range_list = range;
  } else {
    if (out_of_order(previous, range))
      emit_message(SEV_ERROR, "memory ranges %s and %s out of order", previous->name, range->name);
    previous->next = range;
  }
  last_in_list = range;
  cur_range = nullptr;
}

static void make_default_range(const char* name, int32_t page) {
  cur_page = page;
  begin_range(name);
  cur_range->origin = 0;
  cur_range->length = DEFAULT_END + 1;
  cur_range->romwidth = conversion_settings.romwidth;
  cur_range->memwidth = conversion_settings.memwidth;
  end_range();
}

static int32_t at_least(int32_t minimum, int32_t value) {
  return value > minimum ? value : minimum;
}

static void complete_range(memory_range* range, int32_t min_width) {
  int32_t romwidth = range->romwidth != -1 ? range->romwidth : conversion_settings.romwidth;
  int32_t memwidth = range->memwidth != -1 ? range->memwidth : conversion_settings.memwidth;
  range->romwidth = at_least(min_width, romwidth);
  range->memwidth = at_least(min_width, memwidth);
  if (!range->fill_given) range->fill = conversion_settings.fill;
  // The table's memory width is the width at its address on its own page.
  if (range->page == boot.page && range->origin <= boot.origin && boot.origin <= range->end)
    boot.memwidth = range->memwidth;
}

void finish_ranges() {
  int32_t min_width = format_table[conversion_settings.format].min_width;
  // A range that a syntax error cut short is kept with the other abandoned
  // ones before cur_range is reused below.
  abandon_unfinished_range();
  if (range_list == nullptr) {
    if (conversion_settings.image) emit_message(SEV_ERROR, "-image requires ROMS directive");
    make_default_range("*DEFAULT*", 0);
    make_default_range("*DEFAULT PAGE 1*", 1);
  }
  int position = 0;
  for (memory_range* range = range_list; range != nullptr; range = range->next) {
    complete_range(range, min_width);
    assign_range_files(range, position++);
  }
  if (conversion_settings.zero && !conversion_settings.image) {
    emit_message(SEV_WARNING, "-zero requires -image: ignored");
    conversion_settings.zero = 0;
  }
}

// Refuses widths the output path cannot carry: a ROM item the record line
// cannot hold, or more files than a range has lanes.
static void check_lane_limits(const memory_range* range, int32_t needed) {
  if (range->romwidth > MAX_ROM_BYTES)
    emit_message(SEV_FATAL, "romwidth(%lld) of %s is wider than %d bits (aborting)",
                 width_in_bits(range->romwidth), range->name, MAX_ROM_BYTES * 8);
  check_lane_count(*range, needed);
}

void check_lane_count(const memory_range& range, int32_t needed) {
  if (needed > MAX_LANES)
    emit_message(SEV_FATAL, "range %s needs %d output files, at most %d are supported (aborting)",
                 range.name, needed, MAX_LANES);
}

static output_file* take_pending_name() {
  output_file* file = conversion_settings.pending_names;
  if (file != nullptr) conversion_settings.pending_names = file->next;
  return file;
}

// The name of file j of the range at position i, made from the COFF file's
// base name and the format's extension letter; always in the current folder.
static void add_generated_name(int position, int j) {
  const char* base = "";
  const char* ext = "";
  split_path(conversion_settings.coff_name != nullptr ? conversion_settings.coff_name : "", &base,
             &ext);
  const char* templ = format_table[conversion_settings.format].extension;
  char extension[32];
  if (position == 0 && range_list != nullptr && range_list->next == nullptr)
    std::snprintf(extension, sizeof extension, "%.2s%d", templ, j);
  else
    std::snprintf(extension, sizeof extension, "%.2s%d%d", templ, position, j);
  // Room for the longest base split_path returns, the dot and the digits.
  char name[NAME_BUFSIZE + sizeof extension];
  std::snprintf(name, sizeof name, "%s", base);
  set_extension(name, sizeof name, extension, 1);
  add_range_file(name);
}

void assign_range_files(memory_range* range, int position) {
  int32_t m = range->memwidth;
  int32_t r = range->romwidth;
  if ((m > r && m % r != 0) || (m < r && r % m != 0))
    emit_message(SEV_FATAL, "memwidth(%lld) not a factor of romwidth(%lld) (aborting)", width_in_bits(m),
                 width_in_bits(r));
  int32_t needed = m > r ? m / r : 1;
  check_lane_limits(range, needed);
  if (range->nfiles > needed)
    emit_message(SEV_WARNING, "too many output files for %s (%d given, %d used)", range->name,
                 range->nfiles, needed);
  if (range->nfiles < needed) {
    if (range->nfiles > 0)
      emit_message(SEV_ERROR, "not enough output files for %s (%d given, %d needed)", range->name,
                   range->nfiles, needed);
    cur_range = range;
    for (int j = range->nfiles; j < needed; ++j) {
      output_file* pending = take_pending_name();
      if (pending != nullptr)
        append_file(range, pending);
      else
        add_generated_name(position, j);
    }
  }
  range->nfiles = needed;
}
