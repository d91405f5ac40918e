// The owner of one conversion: the conversion object and every part of it,
// made together and let go of together, so that nothing of a run outlives
// it and the next run starts from nothing.
#pragma once

#include "base/conversion.h"
#include "boot/boot.h"
#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "formats/formats.h"
#include "map/map.h"
#include "memcfg/memcfg.h"

class conversion_run {
 public:
  conversion_run();
  conversion_run(const conversion_run&) = delete;
  conversion_run& operator=(const conversion_run&) = delete;

  conversion& run() { return run_; }

 private:
  // Declared first, so that it goes last: the parts may hold run memory.
  conversion run_;
  memcfg_state memcfg_;
  coff_state coff_;
  cmdfile_state cmdfile_;
  boot_table_state boot_table_;
  map_state map_;
  formats_state formats_;
  engine_state engine_;
  driver_state driver_;
};
