// The two settings records: their defaults, the -o name list and the boot
// entry point.
#include "base/settings.h"

#include <cstring>

#include "base/conversion.h"
#include "base/diag.h"
#include "coff/coff.h"
#include "formats/formats.h"
#include "memcfg/memcfg.h"

conversion::conversion() {
  settings.format = FMT_TEKTRONIX;
  settings.romwidth = 1;
  settings.memwidth = 2;
  settings.datawidth = 2;
  settings.order = ORDER_NONE;
  settings.fill = 0;
  settings.olength = 20;

  boot.origin = NOT_GIVEN;
  boot.next_addr = NOT_GIVEN;
  boot.page = 0;
  boot.memwidth = 2;
  boot.alignment = 1;
  boot.entry = NOT_GIVEN;
  boot.mode = BOOT_NONE;
  boot.spc = 0x18;
  boot.spce = 0x3;
  boot.arr = 0x800;
  boot.bkr = 0x10;
  boot.tcsr = 0x0;
  boot.trta = 0x1;
  boot.swwsr = 0x7FFF;
  boot.bscr = 0xF800;
}

void add_pending_name(const char* name) {
  output_file* entry = static_cast<output_file*>(run_alloc(sizeof(output_file)));
  entry->next = nullptr;
  entry->name = run_strdup(name);
  output_file*& head = current_run().settings.pending_names;
  // The list is only ever taken from its head, so the name appended last
  // stays its end as long as the list is not empty.
  if (head == nullptr) {
    head = entry;
  } else {
    output_file* last =
        current_run().last_pending_name != nullptr ? current_run().last_pending_name : head;
    while (last->next != nullptr) last = last->next;
    last->next = entry;
  }
  current_run().last_pending_name = entry;
}

void resolve_entry_point() {
  if (current_run().boot.entry_name != nullptr) {
    uint32_t value;
    if (lookup_symbol(current_run().boot.entry_name, &value))
      current_run().boot.entry = value;
    else
      emit_message(SEV_ERROR, "Requested boot table entry point symbol '%s' not found\n",
                   current_run().boot.entry_name);
  }
  if (current_run().boot.entry == NOT_GIVEN)
    current_run().boot.entry = current_run().coff->entry_point;
}
