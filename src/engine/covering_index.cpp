#include "engine/covering_index.h"

#include <algorithm>

namespace {

constexpr uint32_t NONE = UINT32_MAX;

// Parts of at most this many specs are checked spec by spec.
constexpr uint32_t SHORT_PART = 256;

// Page (signed) and output address (unsigned) as one number in their order.
uint64_t key_of(int32_t page, uint32_t addr) {
  return (uint64_t{static_cast<uint32_t>(page) ^ 0x80000000u} << 32) | addr;
}

int64_t last_of(const section_spec& spec) {
  return spec.range != nullptr ? int64_t{spec.end_addr} : -1;
}

}  // namespace

void covering_index::clear() { *this = covering_index{}; }

// The list is made once before the placement; a list that grew or was
// replaced since (as the tests do between their steps) is indexed anew.
bool covering_index::up_to_date() const {
  return built_ && head_ == section_list && (tail_ == nullptr || tail_->next == nullptr);
}

void covering_index::build() {
  clear();
  built_ = true;
  head_ = section_list;
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next) {
    position_.emplace(spec, static_cast<uint32_t>(specs_.size()));
    specs_.push_back(spec);
    key_.push_back(key_of(spec->page, spec->paddr));
    last_.push_back(last_of(*spec));
    tail_ = spec;
  }
  if (!specs_.empty()) build_part(0, static_cast<uint32_t>(specs_.size()));
}

uint32_t covering_index::build_part(uint32_t lo, uint32_t hi) {
  const uint32_t index = static_cast<uint32_t>(parts_.size());
  parts_.push_back({lo, hi, NONE, NONE, 0});
  if (hi - lo <= SHORT_PART) return index;

  const uint32_t offset = static_cast<uint32_t>(sorted_key_.size());
  const uint32_t len = hi - lo;
  std::vector<uint32_t> order(len);
  for (uint32_t j = 0; j < len; ++j) order[j] = lo + j;
  std::stable_sort(order.begin(), order.end(),
                   [this](uint32_t a, uint32_t b) { return key_[a] < key_[b]; });
  sorted_key_.resize(sorted_key_.size() + len);
  slot_.resize(slot_.size() + len);
  max_last_.resize(max_last_.size() + 2 * size_t{len}, -1);
  int64_t* tree = &max_last_[2 * size_t{offset}];
  for (uint32_t j = 0; j < len; ++j) {
    sorted_key_[offset + j] = key_[order[j]];
    slot_[offset + order[j] - lo] = j;
    tree[len + j] = last_[order[j]];
  }
  for (uint32_t node = len - 1; node >= 1; --node)
    tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);

  const uint32_t mid = lo + len / 2;
  const uint32_t left = build_part(lo, mid);
  const uint32_t right = build_part(mid, hi);
  parts_[index].left = left;
  parts_[index].right = right;
  parts_[index].offset = offset;
  return index;
}

bool covering_index::short_part(const part& p) const { return p.left == NONE; }

// Brings the trees of the long parts to the specs' present last addresses.
void covering_index::take_changes() {
  for (const section_spec* spec : changed_) {
    auto found = position_.find(spec);
    if (found == position_.end()) continue;  // a record no list holds
    const int64_t last = last_of(*spec);
    if (last != last_[found->second]) set_last(found->second, last);
  }
  changed_.clear();
  last_noted_ = nullptr;
}

void covering_index::set_last(uint32_t position, int64_t last) {
  last_[position] = last;
  for (uint32_t index = 0; !short_part(parts_[index]);) {
    const part& p = parts_[index];
    const uint32_t len = p.hi - p.lo;
    int64_t* tree = &max_last_[2 * size_t{p.offset}];
    uint32_t node = len + slot_[p.offset + position - p.lo];
    tree[node] = last;
    for (node /= 2; node >= 1; node /= 2) tree[node] = std::max(tree[2 * node], tree[2 * node + 1]);
    index = position < parts_[p.left].hi ? p.left : p.right;
  }
}

// The spec at position has received data, stands on the page and runs from
// its output address over addr (last_ is up to date during a query).
bool covering_index::covers(uint32_t position, int32_t page, uint32_t addr) const {
  return key_[position] >= key_of(page, 0) && key_[position] <= key_of(page, addr) &&
         last_[position] >= int64_t{addr};
}

// Whether any spec of a long part covers addr: of its specs on the page
// with an output address up to addr, the greatest last address reaches it.
bool covering_index::part_covers(const part& p, int32_t page, uint32_t addr) const {
  const uint32_t len = p.hi - p.lo;
  const auto begin = sorted_key_.begin() + p.offset;
  const auto end = begin + len;
  const auto from = std::lower_bound(begin, end, key_of(page, 0));
  const auto to = std::upper_bound(from, end, key_of(page, addr));
  uint32_t l = len + static_cast<uint32_t>(from - begin);
  uint32_t r = len + static_cast<uint32_t>(to - begin);
  const int64_t* tree = &max_last_[2 * size_t{p.offset}];
  int64_t best = -1;
  for (; l < r; l /= 2, r /= 2) {
    if (l & 1) best = std::max(best, tree[l++]);
    if (r & 1) best = std::max(best, tree[--r]);
  }
  return best >= int64_t{addr};
}

// The first position from `from` on, in the part, whose spec covers addr.
uint32_t covering_index::first_covering(uint32_t index, uint32_t from, int32_t page,
                                        uint32_t addr) const {
  const part& p = parts_[index];
  if (p.hi <= from) return NONE;
  if (short_part(p)) {
    for (uint32_t position = std::max(p.lo, from); position < p.hi; ++position)
      if (covers(position, page, addr)) return position;
    return NONE;
  }
  if (!part_covers(p, page, addr)) return NONE;
  const uint32_t found = first_covering(p.left, from, page, addr);
  return found != NONE ? found : first_covering(p.right, from, page, addr);
}

section_spec* covering_index::find(int32_t page, uint32_t addr, const section_spec* besides) {
  if (!up_to_date()) build();
  take_changes();
  if (specs_.empty()) return nullptr;
  uint32_t found = first_covering(0, 0, page, addr);
  if (found != NONE && specs_[found] == besides) found = first_covering(0, found + 1, page, addr);
  return found != NONE ? specs_[found] : nullptr;
}
