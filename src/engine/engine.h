// Conversion engine interface: translation set-up and finish, the write
// path for loaded data, placement into memory ranges, and output lanes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/crc.h"
#include "boot/boot.h"
#include "coff/coff.h"
#include "engine/covering_index.h"
#include "formats/formats.h"
#include "map/map.h"
#include "memcfg/memcfg.h"

class lane_recorder;  // verify

struct conversion;

// Set-up and finish.
bool begin_translation(conversion& cv);
[[nodiscard]] bool finish_translation(conversion& cv);
void set_boot_format(conversion& cv);
[[nodiscard]] bool check_tagged_width(conversion& cv);
void set_boot_defaults(conversion& cv);
void set_byte_order(conversion& cv);

// The engine as the loader's sink for one run: the translation set-up when
// the headers are read, the write path for every piece.
class translation_sink : public piece_sink {
 public:
  explicit translation_sink(conversion& cv) : cv_(cv) {}

  bool headers_read() override;
  bool write_target_memory(const loaded_piece& piece) override;
  bool in_boot_table(const section_header& section, int slot) override;

 protected:
  ~translation_sink() = default;

 private:
  conversion& cv_;
};

// Write path.
bool write_target_memory(conversion& cv, const loaded_piece& piece);
// The output address of a piece of section entry at COFF address.
uint32_t translate_address(conversion& cv, const section_spec& spec, uint32_t address);
// The section goes into the boot table (its section entry is boot-loaded); the
// loader delivers a boot-loaded RAM-model .cinit in the table's order.
bool section_in_boot_table(conversion& cv, const section_header& section, int slot);
uint32_t compact_data(const conversion& cv, uint8_t* data, uint32_t count);
// Fatal unless the loader's buffer holds whole ROM words, memory words and
// alignment units of the range.
[[nodiscard]] bool check_load_buffer_widths(conversion& cv, const memory_range& range);
inline uint32_t units_for(uint32_t nbytes, int32_t width) {
  return width == 1 ? nbytes : nbytes / 2;
}

// The boot table's words go through the placement of the run: each on
// behalf of its owner.
class table_placer final : public word_placer {
 public:
  explicit table_placer(conversion& cv) : cv_(cv) {}
  bool place_word(uint32_t value, uint32_t addr, const section_spec* owner) override;
  void begin_table_block(const section_spec* spec) override;

 private:
  conversion& cv_;
};

// What the placement is given to place: whose words they are and what
// kind. The owner's page, data width and warnings are the ones that
// count (null for none: table words of no section).
enum class word_kind : uint8_t {
  section_data,  // data of an ordinary section
  table_word,    // a 16-bit control word of the boot table
  block_data,    // data of a boot-loaded section, in its table block
  fill,          // fill written into a hole under -image
};
struct placed_words {
  const section_spec* owner;
  word_kind kind;
};

// Placement.
// These and the lane operations below return false when the conversion has
// ended (a fatal message): their callers return at once.
[[nodiscard]] bool place_bytes(conversion& cv, uint8_t* data, uint32_t n, uint32_t addr,
                               const placed_words& words);
// Fills (under -image) or skips the open range through address last, on
// behalf of owner.
[[nodiscard]] bool fill_to(conversion& cv, uint32_t last, const section_spec* owner);
void store_value(const conversion& cv, uint32_t value, uint8_t* buf, int count);
void report_unplaceable(conversion& cv, uint32_t addr, const placed_words& words);
[[nodiscard]] bool next_range(conversion& cv);
// What the map is handed of the run, and the COFF load address and size of
// a section entry (none without a matched section).
run_facts facts_of_run(const conversion& cv);
// The checksums kept of an output file, or null.
const file_checksums* checksums_of(const conversion& cv, const output_file& file);
section_extent coff_section_extent(const section_spec& spec);

// Writes the map blocks of the ranges finished so far. Called when the
// thing being placed is complete (a new section begins, no boot table is
// open) and at the end of the run.
void write_finished_range_maps(conversion& cv);

// CRC words of a range. Before the data pass: false (the conversion
// refused) when a section or the boot table lies on a CRC's words. While
// writing: the words a range gets below its CRC's address are summed
// (before write_lanes moves its position), and the value is placed at the
// range's position once it reaches the address. After the run: the
// standard output lines.
struct range_cursor;
[[nodiscard]] bool check_crc_overlaps(conversion& cv);
bool crc_due(const memory_range& range, const range_cursor& at);
void add_to_range_crc(const conversion& cv, const memory_range& range, range_cursor& at,
                      const uint8_t* data, uint32_t n);
[[nodiscard]] bool place_crc_value(conversion& cv, const memory_range& range);
void print_crc_lines(conversion& cv);

// Output lanes: the table shared by all ranges (one range is open at a time).
void arrange_bytes(const conversion& cv, uint8_t* data, uint32_t n, const placed_words& words);
// The two steps of arrange_bytes: data words into the -order byte order,
// then memory words into lane order (LS reverses each ROM-width word of
// the open range).
void arrange_data_words(const conversion& cv, uint8_t* data, uint32_t n, int32_t datawidth);
void arrange_memory_words(const conversion& cv, uint8_t* data, uint32_t n);
// Data width of the words being placed: the owner's, the default one
// without an owner, 2 for boot-table control words.
int32_t datawidth_for(const conversion& cv, const placed_words& words);
// Whether the format writes a raw image (binary): a file without addresses,
// whose bytes run on from the range's origin.
bool is_raw_image(const conversion& cv);
// The open range's files are opened (owner: the section the writers warn
// for), written and closed.
[[nodiscard]] bool open_lanes(conversion& cv, const section_spec* owner);
[[nodiscard]] bool write_lanes(conversion& cv, const uint8_t* data, uint32_t n,
                               const section_spec* owner);
[[nodiscard]] bool end_records(conversion& cv);
[[nodiscard]] bool close_lanes(conversion& cv);

// Where the data pass stands: the range being written and its cursors.
// The range itself is configuration and stays as finish_ranges left it.
struct range_cursor {
  const memory_range* range = nullptr;  // null once every range is done
  uint32_t next_addr = 0;               // first address not yet written or filled
  uint32_t cont_addr = 0;               // where records continue without a jump
  uint32_t rom_addr = 0;                // address the next record carries
  bool files_open = false;              // the range's output files are open
  // The CRC of the words written so far below the range's CRC address,
  // and whether its value has been placed.
  crc16_state crc16_sum;
  crc32_state crc32_sum;
  bool crc_placed = false;
};
// The data pass enters range (null: past the last one) at its origin.
void enter_range(conversion& cv, const memory_range* range);

// The progress of section entry; a section entry not yet placed has none (null).
const spec_progress* progress_of(const conversion& cv, const section_spec& spec);

// Which section entry converts each slot of section_table, and the table's first
// .bss: found once, at the first piece, instead of by a walk for every
// piece.
struct section_index {
  bool built = false;
  const section_header* table = nullptr;
  std::vector<const section_spec*> spec_of_slot;
  const section_header* first_bss = nullptr;
};

// The engine's records of one run.
struct engine_state {
  engine_state();
  engine_state(const engine_state&) = delete;
  engine_state& operator=(const engine_state&) = delete;

  // The table shared by all ranges (one range is open at a time).
  output_lane lanes[MAX_LANES]{};
  // Where the lanes send their records: null for the selected format's
  // writer; a test may record the calls instead.
  const record_writer* lane_writer = nullptr;
  // Names the lanes were opened with, for the write check at close.
  const char* lane_names[MAX_LANES] = {};
  // The writer that serves the open range's files: the selected format
  // row's, or the one a test put in its place; and its run function, when
  // it has one that may serve (not under -reclen, nor for a test's writer).
  const record_writer* active_writer = nullptr;
  bool (*active_run)(output_lane& lane, const lane_run& run) = nullptr;

  // -verify and -compare: what each lane hands to its writer, for the
  // read-back or the comparison. Set by the run sequence, which owns it,
  // before the conversion; null without either.
  lane_recorder* recorder = nullptr;

  // The running checksums of each open lane's file, when a report asks for
  // them (sums_wanted): into is the file's record, null otherwise.
  struct lane_sum {
    file_checksums* into = nullptr;
    crc32_state crc;
  };
  lane_sum lane_sums[MAX_LANES]{};
  bool sums_wanted = false;
  // The checksums of every output file written (when sums_wanted).
  file_checksum_table file_sums;

  // The placement record of the run.
  placement_record placement;
  // The range being written, and the section entry of the piece being written (the
  // last one once the data are in).
  range_cursor at;
  const section_spec* cur_spec = nullptr;
  // What each section entry has received so far.
  spec_progress_table progress;
  // Warning given for table words placed on behalf of no section at all.
  bool orphan_reported = false;
  // Ranges finished whose map blocks are not written yet (see next_range).
  std::vector<const memory_range*> unmapped_ranges;
  // The section entries that have received data, for the overlap warnings.
  covering_index specs_with_data;
  // The fill pattern, repeated over one buffer.
  uint8_t chunk[LOADBUFSIZE];

  section_index slot_index;
  // A piece padded to whole memory words.
  uint8_t padded_piece[LOADBUFSIZE];
  // The RAM-model .cinit announced so far: its records come at their own
  // addresses, so it is announced at its first record, once.
  const section_spec* announced_cinit = nullptr;
};
