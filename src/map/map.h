// Map report interface: the record of what the engine placed, the facts of
// the run the maps show, the map file's header, boot-loader block and one
// block per memory range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <unordered_map>
#include <vector>

#include "memcfg/memcfg.h"

struct conversion;

// ---------------------------------------------------------------------------
// Placement record: what the engine really wrote, range by range.
// ---------------------------------------------------------------------------
//
// Every word that reaches an output file belongs to one stretch of the
// record. The map file (and any other report of the placement) is rendered
// from this record alone, so that it cannot disagree with the files.
// The engine walks the ranges and addresses forward only, so the stretches
// of one range are contiguous in the record and in output-address order.

enum class stretch_kind : uint8_t {
  section,     // data of an ordinary section entry
  boot_table,  // words of the boot-loader table (control words and blocks)
  warm_table,  // the warm-boot table
  fill,        // fill written into a hole under -image
  crc,         // the CRC value of the range
};

struct placed_stretch {
  stretch_kind kind;
  const memory_range* range;
  // section: the section entry whose data these are; boot_table: the boot-loaded
  // section entry whose block the words belong to (null before the first block);
  // warm_table and fill: null.
  const section_spec* spec;
  uint32_t first;  // first output address
  uint32_t last;   // last output address (inclusive)
  // Words of the same thing were dropped somewhere (overlap, unconfigured
  // memory, past the last range): the section for a section stretch, the
  // whole table for a boot-table or warm-table stretch.
  bool dropped;
  // A later part of a section (or of a section's block in the boot table)
  // whose earlier part went into a previous range.
  bool continued;
  // crc: the value placed.
  uint32_t value;
};

// Owned by the run; the engine adds to it, reports only read it.
class placement_record {
 public:
  void clear();
  // The engine wrote first..last of range for kind/section entry. Joins the last
  // stretch when it goes on without a gap for the same thing.
  void add(stretch_kind kind, const memory_range* range, const section_spec* spec, uint32_t first,
           uint32_t last);
  // The engine placed the CRC value of range at first..last.
  void add_crc(const memory_range* range, uint32_t first, uint32_t last, uint32_t value);
  // Words of kind/section entry were dropped: every stretch of that thing, placed
  // so far or later, is marked.
  void drop(stretch_kind kind, const section_spec* spec);
  // The boot table goes on with the block of section entry.
  void begin_table_block(const section_spec* spec) { table_block_ = spec; }
  const section_spec* table_block() const { return table_block_; }
  // Number of drop calls so far: a caller compares it around a placement
  // to learn whether anything of it was lost.
  uint64_t drop_count() const { return drop_count_; }

  const std::vector<placed_stretch>& stretches() const { return stretches_; }
  // The stretches of one range, in output-address order.
  std::span<const placed_stretch> in_range(const memory_range* range) const;

 private:
  struct span_index {
    size_t begin;
    size_t end;
  };
  struct thing_state {
    bool dropped = false;
    std::vector<size_t> stretches;  // indices of its stretches
  };
  thing_state& thing(stretch_kind kind, const section_spec* spec);
  const void* part_key(stretch_kind kind, const section_spec* spec) const;

  std::vector<placed_stretch> stretches_;
  std::unordered_map<const memory_range*, span_index> ranges_;
  std::unordered_map<const void*, thing_state> things_;
  // Range of the last stretch of each part (a section, or a section's
  // block in the table), to tell later parts.
  std::unordered_map<const void*, const memory_range*> last_range_of_;
  const section_spec* table_block_ = nullptr;
  uint64_t drop_count_ = 0;
};

// ---------------------------------------------------------------------------
// Facts the maps show that other parts of the run keep
// ---------------------------------------------------------------------------

// A section entry's COFF section as the boot table and the reports list it:
// its load address and size in target words; zero for a section entry that matched
// no section.
struct section_extent {
  uint32_t load_addr = 0;
  uint32_t size = 0;
};
// Gives the extent of a section entry's COFF section. The map knows the section entry, the
// caller knows the COFF file.
using section_extent_of = section_extent (*)(const section_spec& spec);

// What the map file and the reports render besides the settings, the boot
// settings and the memory configuration of the run: the record of the
// placement and the facts of the COFF file and the boot table, filled in by
// the caller.
struct run_facts {
  const placement_record* placement = nullptr;  // what the engine wrote
  section_extent_of extent_of = nullptr;        // never null
  int32_t boot_format = 0;                      // the table's layout: 48, 45 or 0
  int32_t coff_version = 0;                     // 0, 1 or 2
  uint32_t target_id = 0;                       // of the COFF file header
  uint32_t entry_point = 0;                     // of the optional header, or 0
  bool entry_point_known = false;               // the file has an optional header
  // The checksums of the output files written (null: none kept).
  const file_checksum_table* file_sums = nullptr;
};

// ---------------------------------------------------------------------------
// The map file
// ---------------------------------------------------------------------------

// The map file's progress in a run.
struct map_state {
  // The map file (-map), opened by the options and closed by
  // close_map_file; null without one.
  std::FILE* map_file = nullptr;
  int map_title_pending = 1;  // the title line is still to be written
};

// The run has a boot table: boot-loaded sections or a warm-boot table.
bool boot_table_exists(const conversion& cv);
// boot_format: the boot table's layout (48 lists the register values).
void write_map_header(conversion& cv, int32_t boot_format);
void write_boot_parameters(conversion& cv, int32_t boot_format);
// The block of a finished range, rendered from the placement record.
void write_range_map(conversion& cv, const placement_record& placement, section_extent_of extent_of,
                     const memory_range* range);
// Flushes and closes the map file at the end of the run; a write failure
// ends the run early with a message naming the file (false).
[[nodiscard]] bool close_map_file(conversion& cv);
