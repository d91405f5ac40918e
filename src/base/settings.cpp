// The two settings records: their defaults, the -o name list and the boot
// entry point.
#include "base/settings.h"

#include <cstring>

#include "base/diag.h"
#include "boot/boot.h"
#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "driver/output_files.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "formats/formats.h"
#include "map/map.h"
#include "memcfg/memcfg.h"

thread_local conversion_settings_record conversion_settings;
thread_local boot_settings_record boot;

// The -o name appended last; valid while pending_names is not empty.
static thread_local output_file* last_pending_name;

void set_defaults() {
  conversion_settings = conversion_settings_record{};
  last_pending_name = nullptr;
  conversion_settings.format = FMT_TEKTRONIX;
  conversion_settings.romwidth = 1;
  conversion_settings.memwidth = 2;
  conversion_settings.datawidth = 2;
  conversion_settings.order = ORDER_NONE;
  conversion_settings.fill = 0;
  conversion_settings.olength = 20;

  boot = boot_settings_record{};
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

  max_severity = 0;
  outcome = run_outcome{};
  coff_file = nullptr;
  cmd_file = nullptr;
  cmd_file_name = nullptr;
  reset_input_state();
  // Temporaries a piece of a conversion left go without a word.
  drop_outputs(false);
  arg_count = 0;
  arg_list = nullptr;
  arg_index = 0;

  reset_coff_state();
  reset_memcfg_state();
  reset_engine_state();
  reset_formats_state();
  reset_boot_state();
  reset_map_state();
  forget_name_pool();
  // Every record of the conversion before has been let go of above.
  release_run_memory();
}

void add_pending_name(const char* name) {
  output_file* entry = static_cast<output_file*>(run_alloc(sizeof(output_file)));
  entry->next = nullptr;
  entry->name = run_strdup(name);
  output_file*& head = conversion_settings.pending_names;
  // The list is only ever taken from its head, so the name appended last
  // stays its end as long as the list is not empty.
  if (head == nullptr) {
    head = entry;
  } else {
    output_file* last = last_pending_name != nullptr ? last_pending_name : head;
    while (last->next != nullptr) last = last->next;
    last->next = entry;
  }
  last_pending_name = entry;
}

void resolve_entry_point() {
  if (boot.entry_name != nullptr) {
    uint32_t value;
    if (lookup_symbol(boot.entry_name, &value))
      boot.entry = value;
    else
      emit_message(SEV_ERROR, "Requested boot table entry point symbol '%s' not found\n",
                   boot.entry_name);
  }
  if (boot.entry == NOT_GIVEN) boot.entry = entry_point;
}
