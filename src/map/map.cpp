// The map file: a header (input, format, default widths, boot-loader
// parameters) and one block per memory range, written when the engine
// finishes that range. Addresses are printed as eight lower-case hex digits.
// The map renders what it is handed: the settings and the memory
// configuration of the run, the placement record and the facts of the COFF
// file and the boot table that the caller passes in.
#include "map/map.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>

#include "base/conversion.h"
#include "base/shown_name.h"
#include "base/width.h"
#include "formats/formats.h"
#include "memcfg/memcfg.h"

namespace {

constexpr int RULE_WIDTH = 80;
constexpr const char* PROGRAM_TITLE = "Orvex COFF/Hex Converter";
constexpr const char* VERSION_LABEL = "Version ";
// Lines inside the contents line up under the text after "   CONTENTS: ".
constexpr const char* CONTENTS_INDENT = "             ";
constexpr const char* OUTPUT_FILES_INDENT = "                 ";

unsigned long ul(uint32_t value) { return value; }

// Widths are held in bytes and shown in bits; a default width taken from a
// huge option value does not fit an int once multiplied.

void write_rule(std::FILE* map, char c) {
  char rule[RULE_WIDTH + 2];
  std::memset(rule, c, RULE_WIDTH);
  rule[RULE_WIDTH] = '\n';
  rule[RULE_WIDTH + 1] = '\0';
  std::fputs(rule, map);
}

const char* format_name(int row) {
  if (row < 0 || row >= FORMAT_COUNT) return "";
  return format_table[row].name;
}

void write_register_lines(std::FILE* map, const boot_settings_record& boot) {
  std::fprintf(map, "\nREGISTERS\n");
  std::fprintf(map, "   spc:             %08lx\n", ul(boot.spc));
  std::fprintf(map, "   spce:            %08lx\n", ul(boot.spce));
  std::fprintf(map, "   arr:             %08lx\n", ul(boot.arr));
  std::fprintf(map, "   bkr:             %08lx\n", ul(boot.bkr));
  std::fprintf(map, "   tcsr:            %08lx\n", ul(boot.tcsr));
  std::fprintf(map, "   trta:            %08lx\n", ul(boot.trta));
  std::fprintf(map, "   swwsr:           %08lx\n", ul(boot.swwsr));
  std::fprintf(map, "   bscr             %08lx\n", ul(boot.bscr));
}

// ---------------------------------------------------------------------------
// One range block
// ---------------------------------------------------------------------------

void write_range_title(std::FILE* map, const memory_range* r) {
  std::fprintf(map, "\n");
  write_rule(map, '-');
  std::fprintf(map, "%08lx..%08lx  Page=%d  Memory Width=%lld  ROM Width=%lld", ul(r->origin),
               ul(r->end), r->page, width_in_bits(r->memwidth), width_in_bits(r->romwidth));
  if (std::strcmp(r->name, "*DEFAULT*") != 0)
    std::fprintf(map, "  \"%s\"", shown_name(r->name).c_str());
  std::fprintf(map, "\n");
  write_rule(map, '-');
}

void write_output_files(std::FILE* map, const memory_range* r) {
  std::fprintf(map, "   OUTPUT FILES: ");
  long long rom_bits = width_in_bits(r->romwidth);
  int i = 0;
  for (const output_file* file = r->files; file != nullptr && i < r->nfiles; file = file->next) {
    if (i > 0) std::fputs(OUTPUT_FILES_INDENT, map);
    std::fprintf(map, "%s [b%lld..b%lld]\n", shown_name(file->name).c_str(), i * rom_bits,
                 (i + 1) * rom_bits - 1);
    ++i;
  }
}

void write_fill_line(std::FILE* map, const placed_stretch& fill) {
  std::fprintf(map, "%08lx..%08lx   FILL = %08lx\n", ul(fill.first), ul(fill.last),
               ul(fill.range->fill));
}

void write_crc_line(std::FILE* map, const placed_stretch& crc) {
  const memory_range& range = *crc.range;
  std::fprintf(
      map,
      range.crc == CRC_32 ? "%08lx..%08lx   CRC-32 = %08lx\n" : "%08lx..%08lx   CRC-16 = %04lx\n",
      ul(crc.first), ul(crc.last), ul(crc.value));
}

void write_section_line(std::FILE* map, const placed_stretch& part) {
  std::fprintf(map, "%08lx..%08lx   %s", ul(part.first), ul(part.last),
               shown_name(part.spec->name).c_str());
  std::fprintf(map, " Data Width=%d   ", part.spec->datawidth);
  if (part.dropped) std::fprintf(map, " (INCOMPLETE)");
  std::fprintf(map, "\n");
}

void write_warm_table_line(std::FILE* map, const placed_stretch& table) {
  std::fprintf(map, "%08lx..%08lx   BOOT TABLE", ul(table.first), ul(table.last));
  if (table.dropped) std::fprintf(map, " (INCOMPLETE)");
  std::fprintf(map, "\n");
}

void write_table_entry(std::FILE* map, section_extent_of extent_of, const placed_stretch& block) {
  std::fprintf(map, "%s %19s : ", CONTENTS_INDENT, shown_name(block.spec->name).c_str());
  if (block.continued) {
    std::fprintf(map, "(continued)\n");
    return;
  }
  section_extent section = extent_of(*block.spec);
  std::fprintf(map, "dest=%08lx  size=%08lx  width=%08lx\n", ul(section.load_addr),
               ul(section.size), ul(static_cast<uint32_t>(block.spec->datawidth)));
}

// The boot table's words in this range, from stretch `at` on: one line
// from its first to its last word here, then one entry per section whose
// block (or part of it) lies here. Returns the number of stretches shown.
size_t write_boot_table(std::FILE* map, section_extent_of extent_of,
                        std::span<const placed_stretch> parts, size_t at) {
  size_t end = at;
  bool dropped = false;
  while (end < parts.size() && parts[end].kind == stretch_kind::boot_table) {
    dropped = dropped || parts[end].dropped;
    ++end;
  }
  std::fprintf(map, "%08lx..%08lx   BOOT TABLE", ul(parts[at].first), ul(parts[end - 1].last));
  if (dropped) std::fprintf(map, " (INCOMPLETE)");
  std::fprintf(map, "\n");
  const section_spec* listed = nullptr;
  for (size_t i = at; i < end; ++i) {
    if (parts[i].spec == nullptr || parts[i].spec == listed) continue;
    listed = parts[i].spec;
    write_table_entry(map, extent_of, parts[i]);
  }
  return end - at;
}

// One line per stretch, the boot table's words as one line with its
// entries; lines after the first line up under it.
void write_contents(std::FILE* map, section_extent_of extent_of,
                    std::span<const placed_stretch> parts) {
  std::fprintf(map, "\n   CONTENTS: ");
  for (size_t at = 0; at < parts.size();) {
    if (at > 0) std::fputs(CONTENTS_INDENT, map);
    const placed_stretch& part = parts[at];
    switch (part.kind) {
      case stretch_kind::boot_table:
        at += write_boot_table(map, extent_of, parts, at);
        continue;
      case stretch_kind::section:
        write_section_line(map, part);
        break;
      case stretch_kind::warm_table:
        write_warm_table_line(map, part);
        break;
      case stretch_kind::fill:
        write_fill_line(map, part);
        break;
      case stretch_kind::crc:
        write_crc_line(map, part);
        break;
    }
    ++at;
  }
}

}  // namespace

void write_map_header(conversion& cv, int32_t boot_format) {
  std::FILE* map = cv.map->map_file;
  if (map == nullptr) return;
  const conversion_settings_record& settings = cv.settings;
  const char* coff_name = settings.coff_name ? settings.coff_name : "";
  write_rule(map, '*');
  int title_width =
      RULE_WIDTH - 1 - static_cast<int>(std::strlen(VERSION_LABEL) + std::strlen(PROGRAM_VERSION));
  std::fprintf(map, "%-*s %s%s\n", title_width, PROGRAM_TITLE, VERSION_LABEL, PROGRAM_VERSION);
  write_rule(map, '*');
  std::fprintf(map, "\nINPUT FILE NAME: <%s>\n", shown_name(coff_name).c_str());
  std::fprintf(map, "OUTPUT FORMAT:   %s\n", format_name(settings.format));
  std::fprintf(map, "\nPHYSICAL MEMORY PARAMETERS\n");
  std::fprintf(map, "   Default data width   :  %2lld\n", width_in_bits(settings.datawidth));
  std::fprintf(map, "   Default memory width :  %2lld", width_in_bits(settings.memwidth));
  if (settings.datawidth > settings.memwidth) {
    std::fprintf(map, settings.order == ORDER_MS ? " (MS-->LS)" : " (LS-->MS)");
  }
  std::fprintf(map, "\n");
  std::fprintf(map, "   Default output width :  %2lld\n", width_in_bits(settings.romwidth));
  write_boot_parameters(cv, boot_format);
}

void write_boot_parameters(conversion& cv, int32_t boot_format) {
  std::FILE* map = cv.map->map_file;
  if (map == nullptr || !boot_table_exists(cv)) return;
  const boot_settings_record& boot = cv.boot;
  std::fprintf(map, "\nBOOT LOADER PARAMETERS\n");
  if (boot.mode == BOOT_WARM) std::fprintf(map, "WARM BOOT\n");
  std::fprintf(map, "   Table Address: 0x%04lx, PAGE %d\n", ul(boot.origin), boot.page);
  std::fprintf(map, "   Entry Point  : 0x%04lx", ul(boot.entry));
  if (boot.entry_name != nullptr) std::fprintf(map, "  (%s)", shown_name(boot.entry_name).c_str());
  std::fprintf(map, "\n");
  if (boot_format == 48) write_register_lines(map, boot);
}

void write_range_map(conversion& cv, const placement_record& placement, section_extent_of extent_of,
                     const memory_range* r) {
  std::FILE* map = cv.map->map_file;
  if (map == nullptr || r == nullptr) return;
  if (cv.map->map_title_pending) {
    std::fprintf(map, "\n\nOUTPUT TRANSLATION MAP");
    cv.map->map_title_pending = 0;
  }
  write_range_title(map, r);

  std::span<const placed_stretch> parts = placement.in_range(r);
  if (parts.empty() && !cv.settings.image) {
    std::fprintf(map, "   NO CONTENTS\n");
    return;
  }
  write_output_files(map, r);
  if (!parts.empty()) write_contents(map, extent_of, parts);
}

bool close_map_file(conversion& cv) {
  std::FILE* file = cv.map->map_file;
  if (file == nullptr) return true;
  cv.map->map_file = nullptr;
  bool failed = std::fflush(file) != 0 || std::ferror(file) != 0;
  // The reason of the write that failed, before closing can change it.
  int reason = errno;
  if (std::fclose(file) != 0) {
    if (!failed) reason = errno;
    failed = true;
  }
  if (failed) {
    const char* name = cv.settings.map_name ? cv.settings.map_name : "";
    return stop_conversion(cv, "error writing map file %s (%s)", name,
                           std::strerror(reason != 0 ? reason : EIO));
  }
  return true;
}

bool boot_table_exists(const conversion& cv) {
  if (cv.boot.mode == BOOT_WARM) return true;
  for (const section_spec* spec = cv.memcfg->section_list; spec != nullptr; spec = spec->next) {
    if (spec->section != nullptr && (spec->flags & SPEC_BOOT)) return true;
  }
  return false;
}
