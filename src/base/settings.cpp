// The two settings records: their defaults, the -o name list and the boot
// entry point.
#include "base/settings.h"

#include <cstring>

#include "base/conversion.h"
#include "base/diag.h"

conversion::conversion() {
  settings.format = DEFAULT_FORMAT;
  settings.romwidth = 1;
  settings.memwidth = 2;
  settings.datawidth = 2;
  settings.order = ORDER_NONE;
  settings.fill = 0;
  settings.olength = 20;

  boot.origin = NOT_GIVEN;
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

void add_pending_name(conversion& cv, const char* name) {
  output_file* entry = static_cast<output_file*>(run_alloc(cv, sizeof(output_file)));
  *entry = output_file{};
  entry->next = nullptr;
  entry->name = run_strdup(cv, name);
  output_file*& head = cv.settings.pending_names;
  // The list is only ever taken from its head, so the name appended last
  // stays its end as long as the list is not empty.
  if (head == nullptr) {
    head = entry;
  } else {
    output_file* last = cv.last_pending_name != nullptr ? cv.last_pending_name : head;
    while (last->next != nullptr) last = last->next;
    last->next = entry;
  }
  cv.last_pending_name = entry;
}
