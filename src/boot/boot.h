// Boot-table interface: the boot-loader table in its three layouts, with
// the bootstrap split and the warm-boot table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "memcfg/memcfg.h"

struct conversion;

// The last boot-loaded section entry of the section list that has received data,
// for the table's terminating word. A section entry never loses its data, so the
// record only moves down the list as section entries are noted
// (note_spec_with_data). It is made from the list, once, at its first
// use.
struct boot_data_record {
  bool made = false;
  std::unordered_map<const section_spec*, size_t> position;  // boot-loaded section entries
  // Every boot-loaded section entry noted so far, for the record when it is made.
  std::unordered_set<const section_spec*> with_data;
  const section_spec* last = nullptr;
  size_t last_position = 0;
};

// The boot table of a run.
struct boot_table_state {
  int boot_format = 0;       // 48, 45 or 0, from the COFF file header
  int boot_state = 0;        // 0 closed, 1 control words, 2 block data
  int boot_block_count = 0;  // blocks started so far
  int warm_pending = 0;      // warm-boot table still to be written
  uint32_t next_addr = 0;    // address of the next table word
  // Table words are placed on behalf of a section entry, whose page decides where
  // they land. The warm-boot table, and a terminating word while no
  // boot-loaded section has received data, stand on the table's own page
  // through this record, which no section list holds, so no section's
  // placement record or warning is spent on them.
  section_spec table_owner{};
  char table_owner_name[11] = "boot table";
  boot_data_record boot_data;
};

// Where the table's words go: the engine's placement in a run, a recorder
// in the tests. Each word is placed on behalf of an owner, the section entry whose
// page decides where it lands and whose placement takes it.
class word_placer {
 public:
  // False when the conversion has ended (a fatal message).
  virtual bool place_word(uint32_t value, uint32_t addr, const section_spec* owner) = 0;
  // The table goes on with the block of section entry (for the placement record).
  virtual void begin_table_block(const section_spec* spec) = 0;

 protected:
  ~word_placer() = default;
};

// The table's operations return false when the conversion has ended: the
// rest of the table is not written. owner: the section entry of the block
// being written.
bool put_boot_word(conversion& cv, word_placer& placer, uint32_t value, const section_spec* owner);
[[nodiscard]] bool write_boot_header(conversion& cv, word_placer& placer,
                                     const section_spec* owner);
[[nodiscard]] bool start_boot_block(conversion& cv, word_placer& placer, uint32_t destination,
                                    uint32_t size, const section_spec* owner);
[[nodiscard]] bool close_boot_table(conversion& cv, word_placer& placer);
[[nodiscard]] bool write_warm_table(conversion& cv, word_placer& placer);

// The section entry has received data (the placement calls this whenever
// it enters a range for a section entry). The table's terminating word goes to the
// last boot-loaded section entry of the section list that has.
void note_spec_with_data(conversion& cv, const section_spec& spec);
