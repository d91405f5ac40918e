// Test support for the driver: hands back what one test's options and
// input files took, so that set_defaults starts the next one clean and the
// leak checker sees nothing left behind.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "driver/settings.h"
#include "memcfg/memcfg.h"

inline void release_driver_state() {
  if (coff_file != nullptr) std::fclose(coff_file);
  coff_file = nullptr;
  if (conversion_settings.map_file != nullptr) std::fclose(conversion_settings.map_file);
  conversion_settings.map_file = nullptr;
  for (char** name : {&conversion_settings.coff_name, &conversion_settings.map_name,
                      &boot.entry_name, &boot.bootstrap}) {
    std::free(*name);
    *name = nullptr;
  }
  while (output_file* file = conversion_settings.pending_names) {
    conversion_settings.pending_names = file->next;
    std::free(file->name);
    std::free(file);
  }
}
