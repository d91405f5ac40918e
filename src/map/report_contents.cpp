// Placement stretches turned into the map report's range contents.
#include "map/report_contents.h"

#include "memcfg/memcfg.h"

namespace {

// The report_kind of each stretch_kind, in the order stretch_kind lists them.
constexpr int REPORT_KIND_OF[] = {REPORT_SECTION, REPORT_BOOT_TABLE, REPORT_WARM_TABLE, REPORT_FILL,
                                  REPORT_CRC};
// Report kinds are looked up by enumerator value, so reordering stretch_kind must stop the build
// here rather than mislabel stretches.
static_assert(static_cast<int>(stretch_kind::section) == 0 &&
              static_cast<int>(stretch_kind::boot_table) == 1 &&
              static_cast<int>(stretch_kind::warm_table) == 2 &&
              static_cast<int>(stretch_kind::fill) == 3 &&
              static_cast<int>(stretch_kind::crc) == 4);

int report_kind_of(stretch_kind kind) {
  const auto at = static_cast<size_t>(kind);
  // A negative value turns into a huge size_t, so it too fails the bound and is reported as fill.
  return at < sizeof REPORT_KIND_OF / sizeof REPORT_KIND_OF[0] ? REPORT_KIND_OF[at] : REPORT_FILL;
}

// The COFF section's load address and size, and the section entry's data width.
template <typename Record>
void describe_section(Record& record, section_extent_of extent_of, const section_spec& spec) {
  section_extent section = extent_of(spec);
  record.coff_addr = section.load_addr;
  record.coff_size = section.size;
  // Bytes to bits: a datawidth of 2 is reported as 16.
  record.datawidth_bits = 8 * spec.datawidth;
}

report_stretch single(section_extent_of extent_of, const placed_stretch& part) {
  report_stretch stretch;
  stretch.kind = report_kind_of(part.kind);
  stretch.first = part.first;
  stretch.last = part.last;
  stretch.incomplete = part.dropped;
  if (part.kind == stretch_kind::crc && part.range != nullptr) {
    stretch.crc_bits = part.range->crc;
    stretch.crc_value = part.value;
  }
  // A boot-table stretch stays unnamed even when it has a spec; its sections are named in the
  // block parts that report_contents adds.
  if (part.kind == stretch_kind::section && part.spec != nullptr) {
    stretch.name = part.spec->name;
    stretch.continued = part.continued;
    describe_section(stretch, extent_of, *part.spec);
  }
  return stretch;
}

}  // namespace

std::vector<report_stretch> report_contents(std::span<const placed_stretch> parts,
                                            section_extent_of extent_of) {
  std::vector<report_stretch> contents;
  const section_spec* listed = nullptr;  // last block part of the table
  for (size_t at = 0; at < parts.size(); ++at) {
    const placed_stretch& part = parts[at];
    const bool table = part.kind == stretch_kind::boot_table;
    // Only the first of adjoining table parts opens a stretch: section, table A, table A, table B,
    // fill gives three stretches, the middle one with blocks A and B.
    if (!table || at == 0 || parts[at - 1].kind != stretch_kind::boot_table) {
      contents.push_back(single(extent_of, part));
      listed = nullptr;
    }
    if (!table) continue;
    report_stretch& current = contents.back();
    // The latest part sets the end, so parts must come in ascending address order.
    current.last = part.last;
    // One dropped part marks the merged table incomplete.
    current.incomplete = current.incomplete || part.dropped;
    // A part without a spec only extends the table and leaves listed alone, so A, none, A lists A
    // once, while A, B, A lists it twice.
    if (part.spec == nullptr || part.spec == listed) continue;
    listed = part.spec;
    report_block_part block;
    block.name = part.spec->name;
    // Taken from the block's first part here, since placement_record::add clears the flag on later
    // parts in the same range.
    block.continued = part.continued;
    describe_section(block, extent_of, *part.spec);
    current.blocks.push_back(block);
  }
  return contents;
}
