// Set-up before the first loaded piece and finish after the last one.
#include <cstdio>

#include "base/conversion.h"
#include "boot/boot.h"
#include "coff/coff.h"
#include "driver/settings.h"
#include "engine/engine.h"

void set_boot_format() {
  if (current_run().coff->coff_header.flags & F_BOOT48)
    current_run().boot_table->boot_format = 48;
  else if (current_run().coff->coff_header.flags & F_BOOT45)
    current_run().boot_table->boot_format = 45;
  else
    current_run().boot_table->boot_format = 0;
}

bool check_tagged_width() {
  if (current_run().settings.format == FMT_TAGGED && current_run().settings.romwidth_given &&
      current_run().settings.romwidth != 2)
    return stop_conversion("QZ-Tagged format must have a ROM width of 16 bits");
  return true;
}

// The first range on the table's page, or the first range of all when the
// page has none.
const memory_range* first_range_for_table() {
  for (const memory_range* range = current_run().memcfg->range_list; range; range = range->next)
    if (range->page == current_run().boot.page) return range;
  return current_run().memcfg->range_list;
}

void set_boot_defaults() {
  const memory_range* first = first_range_for_table();
  if (first) {
    if (current_run().boot.origin == NOT_GIVEN) {
      current_run().boot.origin = first->origin;
      current_run().boot.memwidth = first->memwidth;
    }
    if (current_run().boot.page == -1) current_run().boot.page = first->page;
  }
  current_run().boot.next_addr = current_run().boot.origin;
}

void set_byte_order() {
  if (current_run().settings.order != ORDER_NONE) return;
  current_run().settings.order = current_run().coff->big_endian ? ORDER_MS : ORDER_LS;
  // The boot loader reads its table most significant byte first.
  if (current_run().settings.bootload) current_run().settings.order = ORDER_MS;
}

bool begin_translation() {
  set_boot_format();
  if (!check_tagged_width()) return false;
  set_boot_defaults();
  if (!select_sections()) return false;
  // A warm-boot table is a header only: it has no blocks for sections.
  if (current_run().settings.bootload &&
      (current_run().boot_table->warm_pending || current_run().boot.mode == BOOT_WARM)) {
    emit_message(SEV_ERROR, "boot-loaded sections cannot go into a warm-boot table");
    return stop_conversion("fatal errors prevent conversion (aborting)");
  }
  set_byte_order();
  if (current_run().memcfg->nselected == 0)
    return stop_conversion("no initialized sections in %s (aborting)",
                           current_run().settings.coff_name);
  if (!current_run().settings.quiet)
    std::fprintf(run_out(), "Translating %s to %s format...\n", current_run().settings.coff_name,
                 format_table[current_run().settings.format].name);
  current_run().memcfg->cur_range = current_run().memcfg->range_list;
  return true;
}

bool finish_translation() {
  table_placer table;
  if (current_run().boot_table->warm_pending) {
    if (!write_warm_table(table)) return false;
  } else if (current_run().boot_table->boot_state != 0 && !close_boot_table(table)) {
    return false;
  }
  while (current_run().memcfg->cur_range)
    if (!fill_to(current_run().memcfg->cur_range->end)) return false;
  write_finished_range_maps();
  return true;
}
