#include "engine/covering_index.h"

#include <algorithm>

namespace {

constexpr uint32_t NONE = UINT32_MAX;

// Stretches of at most this many section entries are checked entry by entry.
constexpr uint32_t SHORT_PART = 256;

// Page (signed) and output address (unsigned) as one number in their order.
uint64_t key_of(int32_t page, uint32_t addr) {
  return (uint64_t{static_cast<uint32_t>(page) ^ 0x80000000u} << 32) | addr;
}

int64_t last_of(const section_spec& spec, const spec_progress_table& progress) {
  const auto found = progress.find(&spec);
  if (found == progress.end() || found->second.range == nullptr) return -1;
  return int64_t{found->second.end_addr};
}

}  // namespace

void covering_index::clear() { *this = covering_index{}; }

void covering_index::build(const section_spec* list, const spec_progress_table& progress) {
  clear();
  built_ = true;
  for (const section_spec* spec = list; spec != nullptr; spec = spec->next) {
    position_.emplace(spec, static_cast<uint32_t>(specs_.size()));
    specs_.push_back(spec);
    key_.push_back(key_of(spec->page, spec->paddr));
    last_.push_back(last_of(*spec, progress));
  }
  if (specs_.empty()) return;
  std::vector<uint32_t> order;
  build_part(0, static_cast<uint32_t>(specs_.size()), order);
  sorted_key_.resize(order.size());
  slot_.resize(order.size());
  for (uint32_t j = 0; j < order.size(); ++j) {
    sorted_key_[j] = key_[order[j]];
    slot_[order[j]] = j;
  }
}

// Builds the part of positions [lo, hi) and returns its index; order gets
// its positions sorted by key, equal keys in list order.
uint32_t covering_index::build_part(uint32_t lo, uint32_t hi, std::vector<uint32_t>& order) {
  const uint32_t index = static_cast<uint32_t>(parts_.size());
  parts_.push_back({lo, hi, NONE, NONE, 0, 0});
  const uint32_t len = hi - lo;
  const auto by_key = [this](uint32_t a, uint32_t b) { return key_[a] < key_[b]; };
  order.resize(len);
  if (len <= SHORT_PART) {
    for (uint32_t j = 0; j < len; ++j) order[j] = lo + j;
    std::stable_sort(order.begin(), order.end(), by_key);
    return index;
  }

  const uint32_t mid = lo + len / 2;
  std::vector<uint32_t> left_order, right_order;
  const uint32_t left = build_part(lo, mid, left_order);
  const uint32_t right = build_part(mid, hi, right_order);
  // Equal keys: the first half's positions, the earlier ones, first.
  std::merge(left_order.begin(), left_order.end(), right_order.begin(), right_order.end(),
             order.begin(), by_key);

  const uint32_t tree = static_cast<uint32_t>(max_last_.size() / 2);
  max_last_.resize(max_last_.size() + 2 * size_t{len}, -1);
  int64_t* nodes = &max_last_[2 * size_t{tree}];
  for (uint32_t j = 0; j < len; ++j) nodes[len + j] = last_[order[j]];
  for (uint32_t node = len - 1; node >= 1; --node)
    nodes[node] = std::max(nodes[2 * node], nodes[2 * node + 1]);

  const uint32_t rank = static_cast<uint32_t>(first_half_.size());
  first_half_.resize(first_half_.size() + len + 1);
  uint32_t* counts = &first_half_[rank];
  counts[0] = 0;
  for (uint32_t j = 0; j < len; ++j) counts[j + 1] = counts[j] + (order[j] < mid ? 1 : 0);

  parts_[index] = {lo, hi, left, right, tree, rank};
  return index;
}

bool covering_index::short_part(const part& p) const { return p.left == NONE; }

// Brings the trees of the long parts to the section entries' present last addresses.
void covering_index::take_changes(const spec_progress_table& progress) {
  for (const section_spec* spec : changed_) {
    auto found = position_.find(spec);
    if (found == position_.end()) continue;  // a record no list holds
    const int64_t last = last_of(*spec, progress);
    if (last != last_[found->second]) set_last(found->second, last);
  }
  changed_.clear();
  last_noted_ = nullptr;
}

void covering_index::set_last(uint32_t position, int64_t last) {
  last_[position] = last;
  uint32_t slot = slot_[position];
  for (uint32_t index = 0; !short_part(parts_[index]);) {
    const part& p = parts_[index];
    const uint32_t len = p.hi - p.lo;
    int64_t* nodes = &max_last_[2 * size_t{p.tree}];
    uint32_t node = len + slot;
    nodes[node] = last;
    for (node /= 2; node >= 1; node /= 2)
      nodes[node] = std::max(nodes[2 * node], nodes[2 * node + 1]);
    const uint32_t before = first_half_[p.rank + slot];
    const bool in_first_half = position < parts_[p.left].hi;
    slot = in_first_half ? before : slot - before;
    index = in_first_half ? p.left : p.right;
  }
}

// The section entry at position has received data, stands on the page and runs from
// its output address over addr (last_ is up to date during a query).
bool covering_index::covers(uint32_t position, int32_t page, uint32_t addr) const {
  return key_[position] >= key_of(page, 0) && key_[position] <= key_of(page, addr) &&
         last_[position] >= int64_t{addr};
}

// The greatest last address of the entries of a stretch of a long part.
int64_t covering_index::greatest_last(const part& p, stretch s) const {
  const uint32_t len = p.hi - p.lo;
  const int64_t* nodes = &max_last_[2 * size_t{p.tree}];
  int64_t best = -1;
  for (uint32_t l = len + s.from, r = len + s.to; l < r; l /= 2, r /= 2) {
    if (l & 1) best = std::max(best, nodes[l++]);
    if (r & 1) best = std::max(best, nodes[--r]);
  }
  return best;
}

// The entries of a stretch of a long part that belong to its first half,
// in that half's order; the others are the rest of the places.
covering_index::stretch covering_index::first_half(const part& p, stretch s) const {
  return {first_half_[p.rank + s.from], first_half_[p.rank + s.to]};
}

// The first position from `from` on, in the part, whose section entry covers addr;
// s: the part's entries on the page with an output address up to addr.
uint32_t covering_index::first_covering(uint32_t index, stretch s, uint32_t from, int32_t page,
                                        uint32_t addr) const {
  const part& p = parts_[index];
  if (p.hi <= from) return NONE;
  if (short_part(p)) {
    for (uint32_t position = std::max(p.lo, from); position < p.hi; ++position)
      if (covers(position, page, addr)) return position;
    return NONE;
  }
  // Of the section entries on the page up to addr, the greatest last address must
  // reach it.
  if (s.from >= s.to || greatest_last(p, s) < int64_t{addr}) return NONE;
  const stretch in_first = first_half(p, s);
  const uint32_t found = first_covering(p.left, in_first, from, page, addr);
  if (found != NONE) return found;
  return first_covering(p.right, {s.from - in_first.from, s.to - in_first.to}, from, page, addr);
}

const section_spec* covering_index::find(const section_spec* list,
                                         const spec_progress_table& progress, int32_t page,
                                         uint32_t addr, const section_spec* besides) {
  // The section list is complete before the placement begins and does not
  // change during it, so the index is made once, at its first query.
  if (!built_) build(list, progress);
  take_changes(progress);
  if (specs_.empty()) return nullptr;
  const auto begin = sorted_key_.begin();
  const auto low = std::lower_bound(begin, sorted_key_.end(), key_of(page, 0));
  const auto high = std::upper_bound(low, sorted_key_.end(), key_of(page, addr));
  const stretch all{static_cast<uint32_t>(low - begin), static_cast<uint32_t>(high - begin)};
  uint32_t found = first_covering(0, all, 0, page, addr);
  if (found != NONE && specs_[found] == besides)
    found = first_covering(0, all, found + 1, page, addr);
  return found != NONE ? specs_[found] : nullptr;
}
