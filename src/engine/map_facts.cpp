// What the map is handed of a run: the placement record and the facts of
// the COFF file and the boot table, and the COFF extent of a section entry.
#include "base/conversion.h"
#include "boot/boot.h"
#include "coff/coff.h"
#include "engine/engine.h"
#include "map/map.h"

section_extent coff_section_extent(const section_spec& spec) {
  if (spec.section == nullptr) return {};
  return {spec.section->load_addr, spec.section->size};
}

const file_checksums* checksums_of(const conversion& cv, const output_file& file) {
  const auto found = cv.engine->file_sums.find(&file);
  return found != cv.engine->file_sums.end() ? &found->second : nullptr;
}

run_facts facts_of_run(const conversion& cv) {
  run_facts facts;
  facts.placement = &cv.engine->placement;
  facts.extent_of = coff_section_extent;
  facts.boot_format = cv.boot_table->boot_format;
  facts.coff_version = cv.coff->coff_version - 0xC0;
  facts.target_id = cv.coff->coff_header.target_id;
  facts.entry_point = cv.coff->entry_point;
  facts.entry_point_known = cv.coff->coff_header.opthdr_size == OPTHDR_SIZE;
  facts.file_sums = &cv.engine->file_sums;
  return facts;
}
