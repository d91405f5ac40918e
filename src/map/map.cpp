// The map file: a header (input, format, default widths, boot-loader
// parameters) and one block per memory range, written when the engine
// finishes that range. Addresses are printed as eight lower-case hex digits.
#include "map/map.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "boot/boot.h"
#include "coff/coff.h"
#include "driver/settings.h"
#include "driver/shown_name.h"
#include "formats/formats.h"
#include "memcfg/memcfg.h"

int map_title_pending = 1;

namespace {

constexpr int RULE_WIDTH = 80;
constexpr const char* PROGRAM_TITLE = "Orvex COFF/Hex Converter";
constexpr const char* VERSION_TEXT = "Version 3.70";
// Lines inside the contents line up under the text after "   CONTENTS: ".
constexpr const char* CONTENTS_INDENT = "             ";
constexpr const char* OUTPUT_FILES_INDENT = "                 ";

std::FILE* map() { return conversion_settings.map_file; }

unsigned long ul(uint32_t value) { return value; }

// Widths are held in bytes and shown in bits; a default width taken from a
// huge option value does not fit an int once multiplied.
long long bits(int32_t bytes) { return 8LL * bytes; }

void write_rule(char c) {
  char rule[RULE_WIDTH + 2];
  std::memset(rule, c, RULE_WIDTH);
  rule[RULE_WIDTH] = '\n';
  rule[RULE_WIDTH + 1] = '\0';
  std::fputs(rule, map());
}

// Page first (signed), then address (unsigned).
bool pair_below(int32_t page_a, uint32_t addr_a, int32_t page_b, uint32_t addr_b) {
  if (page_a != page_b) return page_a < page_b;
  return addr_a < addr_b;
}

const char* format_name() {
  int row = conversion_settings.format;
  if (row < 0 || row >= FORMAT_COUNT) return "";
  return format_table[row].name;
}

bool boot_table_exists() {
  if (boot.mode == BOOT_WARM) return true;
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next) {
    if (spec->section != nullptr && (spec->flags & SPEC_BOOT)) return true;
  }
  return false;
}

void write_register_lines() {
  std::fprintf(map(), "\nREGISTERS\n");
  std::fprintf(map(), "   spc:             %08lx\n", ul(boot.spc));
  std::fprintf(map(), "   spce:            %08lx\n", ul(boot.spce));
  std::fprintf(map(), "   arr:             %08lx\n", ul(boot.arr));
  std::fprintf(map(), "   bkr:             %08lx\n", ul(boot.bkr));
  std::fprintf(map(), "   tcsr:            %08lx\n", ul(boot.tcsr));
  std::fprintf(map(), "   trta:            %08lx\n", ul(boot.trta));
  std::fprintf(map(), "   swwsr:           %08lx\n", ul(boot.swwsr));
  std::fprintf(map(), "   bscr             %08lx\n", ul(boot.bscr));
}

// ---------------------------------------------------------------------------
// One range block
// ---------------------------------------------------------------------------

// Where the warm-boot table was placed: the block of that range shows it.
bool warm_table_in(const memory_range* r) {
  if (boot.mode != BOOT_WARM || r->page != boot.page) return false;
  return r->origin <= boot.origin && r->end >= boot.origin;
}

void write_boot_table_span() {
  std::fprintf(map(), "%08lx..%08lx   BOOT TABLE", ul(boot.origin), ul(boot.next_addr - 1));
}

void write_range_title(const memory_range* r) {
  std::fprintf(map(), "\n");
  write_rule('-');
  std::fprintf(map(), "%08lx..%08lx  Page=%d  Memory Width=%lld  ROM Width=%lld", ul(r->origin),
               ul(r->end), r->page, bits(r->memwidth), bits(r->romwidth));
  if (std::strcmp(r->name, "*DEFAULT*") != 0) std::fprintf(map(), "  \"%s\"", r->name);
  std::fprintf(map(), "\n");
  write_rule('-');
}

void write_output_files(const memory_range* r) {
  std::fprintf(map(), "   OUTPUT FILES: ");
  long long rom_bits = bits(r->romwidth);
  int i = 0;
  for (const output_file* file = r->files; file != nullptr && i < r->nfiles; file = file->next) {
    if (i > 0) std::fputs(OUTPUT_FILES_INDENT, map());
    std::fprintf(map(), "%s [b%lld..b%lld]\n", file->name, i * rom_bits, (i + 1) * rom_bits - 1);
    ++i;
  }
}

section_spec* first_spec_in(const memory_range* r) {
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next) {
    if (spec->range == r) return spec;
  }
  return nullptr;
}

bool boot_spec_incomplete_in(const memory_range* r) {
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next) {
    if (spec->range == r && (spec->flags & SPEC_BOOT) && (spec->flags & SPEC_REPORTED)) return true;
  }
  return false;
}

struct contents_walk {
  const memory_range* range;
  uint32_t pos;  // next address not yet accounted for
  bool boot_line_due;
  bool table_here;
  bool pos_wrapped;  // an entry reached the top of the address space
  // Sections listed through their start address in this block. A spec whose
  // recorded end lies before its start (its last words were warm-table
  // words, which leave the end alone) would otherwise be found again and
  // again.
  std::vector<const section_spec*> listed;
};

bool listed_by_start(const contents_walk& walk, const section_spec* spec) {
  return std::find(walk.listed.begin(), walk.listed.end(), spec) != walk.listed.end();
}

// The ordinary section that follows pos in the range (the lowest start at
// or after pos; the earlier spec wins a tie).
section_spec* next_by_start(const contents_walk& walk) {
  section_spec* best = nullptr;
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next) {
    if (spec->range != walk.range || spec->start_addr < walk.pos) continue;
    if (listed_by_start(walk, spec)) continue;
    if (best == nullptr || spec->start_addr < best->start_addr) best = spec;
  }
  return best;
}

// The section that follows a boot-table entry: not yet taken in this block,
// the lowest COFF load address at or after the current one.
section_spec* next_by_load_addr(const memory_range* r, const section_spec* cur) {
  int32_t from = static_cast<int32_t>(cur->section->load_addr);
  section_spec* best = nullptr;
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next) {
    if (spec->range != r || (spec->flags & SPEC_PLACED) || spec->section == nullptr) continue;
    int32_t load = static_cast<int32_t>(spec->section->load_addr);
    if (load < from) continue;
    if (best == nullptr || load < static_cast<int32_t>(best->section->load_addr)) best = spec;
  }
  if (best != nullptr) best->flags |= SPEC_PLACED;
  return best;
}

void write_fill_line(uint32_t from, uint32_t to, uint32_t fill) {
  std::fprintf(map(), "%08lx..%08lx   FILL = %08lx\n", ul(from), ul(to), ul(fill));
}

section_spec* write_section_entry(contents_walk& walk, section_spec* cur) {
  if (conversion_settings.image && walk.pos != cur->start_addr) {
    write_fill_line(walk.pos, cur->start_addr - 1, walk.range->fill);
    std::fputs(CONTENTS_INDENT, map());
  }
  std::fprintf(map(), "%08lx..%08lx   %s", ul(cur->start_addr), ul(cur->end_addr),
               shown_name(cur->name).c_str());
  std::fprintf(map(), " Data Width=%d   ", cur->datawidth);
  if (cur->flags & SPEC_REPORTED) std::fprintf(map(), " (INCOMPLETE)");
  std::fprintf(map(), "\n");
  walk.pos = cur->end_addr + 1;
  walk.pos_wrapped = walk.pos == 0;
  cur->flags |= SPEC_SHOWN;
  walk.listed.push_back(cur);
  if (walk.pos_wrapped) return nullptr;
  return next_by_start(walk);
}

section_spec* write_boot_entry(contents_walk& walk, section_spec* cur) {
  if (walk.boot_line_due) {
    write_boot_table_span();
    if (boot_spec_incomplete_in(walk.range)) std::fprintf(map(), " (INCOMPLETE)");
    std::fprintf(map(), "\n%s", CONTENTS_INDENT);
    walk.boot_line_due = false;
  }
  std::fprintf(map(), " %19s : ", shown_name(cur->name).c_str());
  uint32_t size = cur->section != nullptr ? cur->section->size : 0;
  if (cur->flags & SPEC_SHOWN) {
    std::fprintf(map(), "(continued)\n");
  } else {
    uint32_t dest = cur->section != nullptr ? cur->section->load_addr : 0;
    std::fprintf(map(), "dest=%08lx  size=%08lx  width=%08lx\n", ul(dest), ul(size),
                 ul(static_cast<uint32_t>(cur->datawidth)));
  }
  walk.pos += size;
  cur->flags |= SPEC_SHOWN;
  if (cur->section == nullptr) return nullptr;
  return next_by_load_addr(walk.range, cur);
}

void write_contents(contents_walk& walk, section_spec* first) {
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next) {
    if (spec->range == walk.range) spec->flags &= ~SPEC_PLACED;
  }
  first->flags |= SPEC_PLACED;
  std::fprintf(map(), "\n   CONTENTS: ");

  for (section_spec* cur = first; cur != nullptr;) {
    if (cur != first) std::fputs(CONTENTS_INDENT, map());
    if (walk.table_here && !pair_below(cur->page, cur->start_addr, boot.page, boot.origin)) {
      write_boot_table_span();
      std::fprintf(map(), "\n%s", CONTENTS_INDENT);
      walk.table_here = false;
    }
    cur = (cur->flags & SPEC_BOOT) ? write_boot_entry(walk, cur) : write_section_entry(walk, cur);
  }
}

}  // namespace

void reset_map_state() { map_title_pending = 1; }

void write_map_header() {
  if (map() == nullptr) return;
  const char* coff_name = conversion_settings.coff_name ? conversion_settings.coff_name : "";
  write_rule('*');
  int title_width = RULE_WIDTH - 1 - static_cast<int>(std::strlen(VERSION_TEXT));
  std::fprintf(map(), "%-*s %s\n", title_width, PROGRAM_TITLE, VERSION_TEXT);
  write_rule('*');
  std::fprintf(map(), "\nINPUT FILE NAME: <%s>\n", coff_name);
  std::fprintf(map(), "OUTPUT FORMAT:   %s\n", format_name());
  std::fprintf(map(), "\nPHYSICAL MEMORY PARAMETERS\n");
  std::fprintf(map(), "   Default data width   :  %2lld\n", bits(conversion_settings.datawidth));
  std::fprintf(map(), "   Default memory width :  %2lld", bits(conversion_settings.memwidth));
  if (conversion_settings.datawidth > conversion_settings.memwidth) {
    std::fprintf(map(), conversion_settings.order == ORDER_MS ? " (MS-->LS)" : " (LS-->MS)");
  }
  std::fprintf(map(), "\n");
  std::fprintf(map(), "   Default output width :  %2lld\n", bits(conversion_settings.romwidth));
  write_boot_parameters();
}

void write_boot_parameters() {
  if (map() == nullptr || !boot_table_exists()) return;
  std::fprintf(map(), "\nBOOT LOADER PARAMETERS\n");
  if (boot.mode == BOOT_WARM) std::fprintf(map(), "WARM BOOT\n");
  std::fprintf(map(), "   Table Address: 0x%04lx, PAGE %d\n", ul(boot.origin), boot.page);
  std::fprintf(map(), "   Entry Point  : 0x%04lx", ul(boot.entry));
  if (boot.entry_name != nullptr) std::fprintf(map(), "  (%s)", boot.entry_name);
  std::fprintf(map(), "\n");
  if (boot_format == 48) write_register_lines();
}

void write_range_map() {
  const memory_range* r = cur_range;
  if (map() == nullptr || r == nullptr) return;
  contents_walk walk{r, r->origin, true, warm_table_in(r), false, {}};

  if (map_title_pending) {
    std::fprintf(map(), "\n\nOUTPUT TRANSLATION MAP");
    map_title_pending = 0;
  }
  write_range_title(r);

  section_spec* first = first_spec_in(r);
  if (first == nullptr && !conversion_settings.image) {
    if (walk.table_here) {
      write_boot_table_span();
      std::fprintf(map(), "\n%s", CONTENTS_INDENT);
    } else {
      std::fprintf(map(), "   NO CONTENTS\n");
    }
    return;
  }
  write_output_files(r);
  if (first == nullptr) return;

  write_contents(walk, first);
  if (walk.table_here) {
    std::fputs(CONTENTS_INDENT, map());
    write_boot_table_span();
    std::fprintf(map(), "\n%s", CONTENTS_INDENT);
  }
  if (conversion_settings.image && !walk.pos_wrapped && walk.pos <= r->end) {
    std::fputs(CONTENTS_INDENT, map());
    write_fill_line(walk.pos, r->end, r->fill);
  }
}

void close_map_file() {
  std::FILE* file = conversion_settings.map_file;
  if (file == nullptr) return;
  conversion_settings.map_file = nullptr;
  bool failed = std::fflush(file) != 0 || std::ferror(file) != 0;
  if (std::fclose(file) != 0) failed = true;
  if (failed) {
    const char* name = conversion_settings.map_name ? conversion_settings.map_name : "";
    emit_message(SEV_FATAL, "error writing map file %s", name);
  }
}
