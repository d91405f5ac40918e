// The map's entry points in their old forms, on the current run: they
// gather the facts the map is handed from the records of the COFF file,
// the boot table and the engine. Their callers are to hand those facts in
// themselves; this is the one file of the map that reads those records.
#include "base/conversion.h"
#include "boot/boot.h"
#include "coff/coff.h"
#include "driver/output_files.h"
#include "engine/engine.h"
#include "map/map.h"
#include "map/report_contents.h"
#include "map/report_of_run.h"

namespace {

section_extent coff_section_extent(const section_spec& spec) {
  if (spec.section == nullptr) return {};
  return {spec.section->load_addr, spec.section->size};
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
  return facts;
}

}  // namespace

void write_map_header() { write_map_header(current_run(), current_run().boot_table->boot_format); }

void write_boot_parameters() {
  write_boot_parameters(current_run(), current_run().boot_table->boot_format);
}

void write_range_map(const memory_range* range) {
  write_range_map(current_run(), current_run().engine->placement, coff_section_extent, range);
}

std::vector<report_stretch> report_contents(std::span<const placed_stretch> parts) {
  return report_contents(parts, coff_section_extent);
}

bool write_run_reports() {
  return write_run_reports(current_run(), facts_of_run(current_run()), open_output);
}
