// Test support for the driver: hands back what one test's options and
// input files took and starts a fresh conversion, so that the leak checker
// sees nothing left behind.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "driver/settings.h"
#include "memcfg/memcfg.h"
#include "support/test_run.h"

inline void release_driver_state() {
  if (current_run().coff->coff_file != nullptr) std::fclose(current_run().coff->coff_file);
  current_run().coff->coff_file = nullptr;
  if (current_run().map->map_file != nullptr) std::fclose(current_run().map->map_file);
  current_run().map->map_file = nullptr;
  // The names and lists are the run's memory, which a fresh start frees.
  start_test_run();
}
