// Which section entry covers an address: the first section entry of the section list that
// has received data and whose part, from its output address to the last
// address written for it, takes the address on the page. Overlap warnings
// name it. A walk of the list for every warning costs the number of section entries
// each time; the index answers in steps that grow with the square of its
// logarithm. It is made at the first warning of a run, so that runs
// without one pay nothing for it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "memcfg/memcfg.h"

// What the placement has done for one section entry.
struct spec_progress {
  const memory_range* range = nullptr;  // range that last received its data
  uint32_t start_addr = 0;              // start of its part in that range
  uint32_t end_addr = 0;                // last address written
  bool reported = false;                // a placement warning was given
};
using spec_progress_table = std::unordered_map<const section_spec*, spec_progress>;

class covering_index {
 public:
  // Forgets the list (a new run).
  void clear();

  // The section entry has received data or written further (its range and last
  // address changed). Cheap: the index takes the change at its next query.
  void note_written(const section_spec* spec) {
    if (built_ && spec != last_noted_) {
      changed_.push_back(spec);
      last_noted_ = spec;
    }
  }

  // The first section entry of the list other than besides that has received data
  // (after progress), stands on page and runs from its output address to
  // its last address over addr; null when there is none.
  const section_spec* find(const section_spec* list, const spec_progress_table& progress,
                           int32_t page, uint32_t addr, const section_spec* besides);

 private:
  // A part of the list, positions [lo, hi). A long part keeps a maximum
  // tree of its section entries' last addresses in the order of their keys (page and
  // output address), so that one look at it says whether any of its section entries
  // covers an address; a short part is checked section entry by section entry. The stretch
  // of keys up to an address is searched for once, in the whole list's
  // order: how many entries of a long part up to each place belong to its
  // first half gives the stretch in both halves.
  struct part {
    uint32_t lo, hi;
    uint32_t left, right;  // parts of the halves; none for a short part
    uint32_t tree;         // its tree in max_last_, twice its length
    uint32_t rank;         // its counts in first_half_, one more than its length
  };
  // Entries [from, to) of a long part in the order of its keys.
  struct stretch {
    uint32_t from, to;
  };

  void build(const section_spec* list, const spec_progress_table& progress);
  void take_changes(const spec_progress_table& progress);
  uint32_t build_part(uint32_t lo, uint32_t hi, std::vector<uint32_t>& order);
  void set_last(uint32_t position, int64_t last);
  bool short_part(const part& p) const;
  bool covers(uint32_t position, int32_t page, uint32_t addr) const;
  int64_t greatest_last(const part& p, stretch s) const;
  stretch first_half(const part& p, stretch s) const;
  uint32_t first_covering(uint32_t index, stretch s, uint32_t from, int32_t page,
                          uint32_t addr) const;

  bool built_ = false;
  std::vector<const section_spec*> specs_;  // in list order
  std::unordered_map<const section_spec*, uint32_t> position_;
  std::vector<uint64_t> key_;  // page and output address, in one ordered number
  std::vector<int64_t> last_;  // last address written, -1 without data
  std::vector<part> parts_;
  std::vector<uint64_t> sorted_key_;  // every section entry's key, in key order
  std::vector<uint32_t> slot_;        // each position's place in that order
  std::vector<int64_t> max_last_;
  std::vector<uint32_t> first_half_;
  std::vector<const section_spec*> changed_;
  const section_spec* last_noted_ = nullptr;
};
