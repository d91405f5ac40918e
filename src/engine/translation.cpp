// Set-up before the first loaded piece and finish after the last one.
#include <cstdio>

#include "base/conversion.h"
#include "base/shown_name.h"
#include "boot/boot.h"
#include "coff/coff.h"
#include "engine/engine.h"

void set_boot_format(conversion& cv) {
  if (cv.coff->coff_header.flags & F_BOOT48)
    cv.boot_table->boot_format = 48;
  else if (cv.coff->coff_header.flags & F_BOOT45)
    cv.boot_table->boot_format = 45;
  else
    cv.boot_table->boot_format = 0;
}

bool check_tagged_width(conversion& cv) {
  if (cv.settings.format == FMT_TAGGED && cv.settings.romwidth_given && cv.settings.romwidth != 2)
    return stop_conversion(cv, "QZ-Tagged format must have a ROM width of 16 bits");
  return true;
}

namespace {

// The first range on the table's page, or the first range of all when the
// page has none.
const memory_range* first_range_for_table(const conversion& cv) {
  for (const memory_range* range = cv.memcfg->range_list; range; range = range->next)
    if (range->page == cv.boot.page) return range;
  return cv.memcfg->range_list;
}

}  // namespace

void set_boot_defaults(conversion& cv) {
  const memory_range* first = first_range_for_table(cv);
  if (first) {
    if (cv.boot.origin == NOT_GIVEN) {
      cv.boot.origin = first->origin;
      cv.boot.memwidth = first->memwidth;
    }
    if (cv.boot.page == -1) cv.boot.page = first->page;
  }
  cv.boot_table->next_addr = cv.boot.origin;
}

void set_byte_order(conversion& cv) {
  if (cv.settings.order != ORDER_NONE) return;
  cv.settings.order = cv.coff->big_endian ? ORDER_MS : ORDER_LS;
  // The boot loader reads its table most significant byte first.
  if (cv.settings.bootload) cv.settings.order = ORDER_MS;
}

bool begin_translation(conversion& cv) {
  cv.engine->sums_wanted = cv.settings.sums || cv.settings.json_name != nullptr;
  set_boot_format(cv);
  if (!check_tagged_width(cv)) return false;
  set_boot_defaults(cv);
  if (!select_sections(cv)) return false;
  // A warm-boot table is a header only: it has no blocks for sections.
  if (cv.settings.bootload && (cv.boot_table->warm_pending || cv.boot.mode == BOOT_WARM)) {
    emit_message(cv, SEV_ERROR, "boot-loaded sections cannot go into a warm-boot table");
    return stop_after_errors(cv);
  }
  set_byte_order(cv);
  if (!check_crc_overlaps(cv)) return false;
  if (cv.memcfg->nselected == 0)
    return stop_conversion(cv, "no initialized sections in %s (aborting)", cv.settings.coff_name);
  if (!cv.settings.quiet)
    std::fprintf(run_out(cv), "Translating %s to %s format...\n",
                 shown_name(cv.settings.coff_name).c_str(), format_table[cv.settings.format].name);
  enter_range(cv, cv.memcfg->range_list);
  // The write path starts from the section entry the configuration ended on: a
  // first piece of that section entry is no new section for the map.
  cv.engine->cur_spec = cv.memcfg->cur_section;
  return true;
}

bool finish_translation(conversion& cv) {
  table_placer table(cv);
  if (cv.boot_table->warm_pending) {
    if (!write_warm_table(cv, table)) return false;
  } else if (cv.boot_table->boot_state != 0 && !close_boot_table(cv, table)) {
    return false;
  }
  while (const memory_range* range = cv.engine->at.range)
    if (!fill_to(cv, range->end, cv.engine->cur_spec)) return false;
  write_finished_range_maps(cv);
  print_crc_lines(cv);
  return true;
}
