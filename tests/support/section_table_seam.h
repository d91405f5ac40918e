// Test-only seams for unit tests that build no COFF file: what the loader
// and the matching of section entries would give a conversion, given
// directly. Everything else of a test's configuration is built through
// the program's own functions.
#pragma once

#include <cstdint>

#include "base/conversion.h"
#include "coff/coff.h"
#include "memcfg/memcfg.h"

// The section table that the loader reads from a COFF file's headers.
inline void give_section_table(conversion& cv, section_header* table, int count) {
  cv.coff->section_table = table;
  cv.coff->nsections = count;
}

// What matching a section entry to its COFF section gives it: a page (here the
// test's, which for a boot-loaded section entry need not be the table's), a
// RAM-model .cinit's flag, and its count among the selected section entries.
inline void give_match(conversion& cv, section_spec& spec, int32_t page, bool copy_cinit) {
  spec.page = page;
  if (copy_cinit) spec.flags |= SPEC_CINIT;
  cv.memcfg->nselected += 1;
}

// ... and the section itself, once the test's section table stands.
inline void give_matched_section(section_spec& spec, section_header& section) {
  spec.section = &section;
}
