// Fresh parts of the current conversion for unit tests that start one
// folder's records anew in the middle of a test, keeping the rest.
#pragma once

#include <new>

#include "coff/coff_internal.h"
#include "support/test_run.h"

template <class part>
void renew(part* p) {
  p->~part();
  new (p) part();
}

// The loader's records start anew; the open COFF file stays.
inline void reset_coff_state() {
  std::FILE* file = current_run().coff->coff_file;
  renew(current_run().coff);
  current_run().coff->coff_file = file;
}
inline void clear_symbol_table() { clear_symbol_table(*current_run().coff); }
inline void reset_engine_state() { renew(current_run().engine); }
inline void reset_memcfg_state() { renew(current_run().memcfg); }
inline void reset_boot_state() { renew(current_run().boot_table); }
inline void reset_formats_state() { renew(current_run().formats); }
