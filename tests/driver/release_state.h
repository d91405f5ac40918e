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
                      &boot.entry_name, &boot.bootstrap})
    *name = nullptr;
  conversion_settings.pending_names = nullptr;
  // The names and lists are the run's memory.
  release_run_memory();
}
