// The placement record: the stretches the engine wrote, range by range,
// with what each one holds and whether words of it were lost.
#include "map/map.h"

namespace {

// Keys of the things that are no section entry.
const char whole_boot_table = 0;
const char warm_table_key = 0;
const char fill_key = 0;

}  // namespace

void placement_record::clear() {
  stretches_.clear();
  ranges_.clear();
  things_.clear();
  last_range_of_.clear();
  table_block_ = nullptr;
  drop_count_ = 0;
}

// What a drop marks: a section, or the whole boot table, or the warm table.
placement_record::thing_state& placement_record::thing(stretch_kind kind,
                                                       const section_spec* spec) {
  switch (kind) {
    case stretch_kind::section:
      return things_[spec];
    case stretch_kind::boot_table:
      return things_[&whole_boot_table];
    case stretch_kind::warm_table:
      return things_[&warm_table_key];
    case stretch_kind::fill:
    case stretch_kind::crc:
      break;
  }
  return things_[&fill_key];
}

// What continues from range to range: a section, or one section's block
// in the boot table.
const void* placement_record::part_key(stretch_kind kind, const section_spec* spec) const {
  switch (kind) {
    case stretch_kind::section:
      return spec;
    case stretch_kind::boot_table:
      return spec != nullptr ? static_cast<const void*>(spec) : &whole_boot_table;
    case stretch_kind::warm_table:
      return &warm_table_key;
    case stretch_kind::fill:
    case stretch_kind::crc:
      break;
  }
  return &fill_key;
}

void placement_record::add(stretch_kind kind, const memory_range* range, const section_spec* spec,
                           uint32_t first, uint32_t last) {
  if (!stretches_.empty()) {
    placed_stretch& prev = stretches_.back();
    if (prev.range == range && prev.kind == kind && prev.spec == spec && prev.last != UINT32_MAX &&
        prev.last + 1 == first) {
      prev.last = last;
      return;
    }
  }
  thing_state& owner = thing(kind, spec);
  const void* part = part_key(kind, spec);
  auto seen = last_range_of_.find(part);
  bool continued =
      kind != stretch_kind::fill && seen != last_range_of_.end() && seen->second != range;
  last_range_of_[part] = range;

  size_t index = stretches_.size();
  stretches_.push_back({kind, range, spec, first, last, owner.dropped, continued, 0});
  if (kind != stretch_kind::fill) owner.stretches.push_back(index);
  auto [where, fresh] = ranges_.try_emplace(range, span_index{index, index + 1});
  if (!fresh) where->second.end = index + 1;
}

void placement_record::add_crc(const memory_range* range, uint32_t first, uint32_t last,
                               uint32_t value) {
  add(stretch_kind::crc, range, nullptr, first, last);
  stretches_.back().value = value;
}

void placement_record::drop(stretch_kind kind, const section_spec* spec) {
  ++drop_count_;
  thing_state& owner = thing(kind, spec);
  if (owner.dropped) return;
  owner.dropped = true;
  for (size_t index : owner.stretches) stretches_[index].dropped = true;
}

std::span<const placed_stretch> placement_record::in_range(const memory_range* range) const {
  auto where = ranges_.find(range);
  if (where == ranges_.end()) return {};
  return {stretches_.data() + where->second.begin, where->second.end - where->second.begin};
}
