// Set-up before the first loaded piece and finish after the last one.
#include <cstdio>

#include "boot/boot.h"
#include "coff/coff.h"
#include "driver/settings.h"
#include "engine/engine.h"

void reset_engine_state() {
  reset_lane_state();
  reset_placement_state();
  reset_write_path_state();
}

void set_boot_format() {
  if (coff_header.flags & F_BOOT48)
    boot_format = 48;
  else if (coff_header.flags & F_BOOT45)
    boot_format = 45;
  else
    boot_format = 0;
}

bool check_tagged_width() {
  if (conversion_settings.format == FMT_TAGGED && conversion_settings.romwidth_given &&
      conversion_settings.romwidth != 2)
    return stop_conversion("QZ-Tagged format must have a ROM width of 16 bits");
  return true;
}

// The first range on the table's page, or the first range of all when the
// page has none.
const memory_range* first_range_for_table() {
  for (const memory_range* range = range_list; range; range = range->next)
    if (range->page == boot.page) return range;
  return range_list;
}

void set_boot_defaults() {
  const memory_range* first = first_range_for_table();
  if (first) {
    if (boot.origin == NOT_GIVEN) {
      boot.origin = first->origin;
      boot.memwidth = first->memwidth;
    }
    if (boot.page == -1) boot.page = first->page;
  }
  boot.next_addr = boot.origin;
}

void set_byte_order() {
  if (conversion_settings.order != ORDER_NONE) return;
  conversion_settings.order = big_endian ? ORDER_MS : ORDER_LS;
  // The boot loader reads its table most significant byte first.
  if (conversion_settings.bootload) conversion_settings.order = ORDER_MS;
}

bool begin_translation() {
  set_boot_format();
  if (!check_tagged_width()) return false;
  set_boot_defaults();
  if (!select_sections()) return false;
  // A warm-boot table is a header only: it has no blocks for sections.
  if (conversion_settings.bootload && (warm_pending || boot.mode == BOOT_WARM)) {
    emit_message(SEV_ERROR, "boot-loaded sections cannot go into a warm-boot table");
    return stop_conversion("fatal errors prevent conversion (aborting)");
  }
  set_byte_order();
  if (nselected == 0)
    return stop_conversion("no initialized sections in %s (aborting)",
                           conversion_settings.coff_name);
  if (!conversion_settings.quiet)
    std::fprintf(run_out(), "Translating %s to %s format...\n", conversion_settings.coff_name,
                 format_table[conversion_settings.format].name);
  cur_range = range_list;
  return true;
}

bool finish_translation() {
  table_placer table;
  if (warm_pending) {
    if (!write_warm_table(table)) return false;
  } else if (boot_state != 0 && !close_boot_table(table)) {
    return false;
  }
  while (cur_range)
    if (!fill_to(cur_range->end)) return false;
  write_finished_range_maps();
  return true;
}
