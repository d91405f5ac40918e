// What the JSON map and the memory picture share: the register names, the
// walk of a range through its stretches and free space, and the reading of
// names as UTF-8.
#include "map/map_report.h"

#include "map/report_text.h"

const char* const report_register_names[REPORT_REGISTER_COUNT] = {"spc",  "spce", "arr",   "bkr",
                                                                  "tcsr", "trta", "swwsr", "bscr"};

std::vector<range_piece> pieces_of(const report_range& range) {
  std::vector<range_piece> pieces;
  pieces.reserve(2 * range.contents.size() + 1);
  // 64 bits: a stretch may end at the top of the address space.
  uint64_t next = range.origin;
  for (const report_stretch& stretch : range.contents) {
    if (stretch.first > next) {
      pieces.push_back({nullptr, static_cast<uint32_t>(next), stretch.first - 1});
    }
    pieces.push_back({&stretch, stretch.first, stretch.last});
    if (stretch.last + uint64_t{1} > next) next = stretch.last + uint64_t{1};
  }
  if (next <= range.end) pieces.push_back({nullptr, static_cast<uint32_t>(next), range.end});
  return pieces;
}

file_span file_span_of(const run_report& report, const report_range& range, uint32_t first,
                       uint32_t last) {
  const uint32_t base = report.zero ? range.origin : 0;
  if (!report.byte) return {first - base, last - base};
  const uint32_t memwidth = static_cast<uint32_t>(range.memwidth_bits) / 8;
  const uint32_t romwidth = static_cast<uint32_t>(range.romwidth_bits) / 8;
  // Addresses one memory word takes, and the bytes each file gets of it.
  const uint32_t per_word = memwidth > 2 ? memwidth / 2 : 1;
  const uint32_t lane_bytes = romwidth < memwidth ? romwidth : memwidth;
  return {(first - base) / per_word * lane_bytes,
          (last - base) / per_word * lane_bytes + lane_bytes - 1};
}

range_usage usage_of(const report_range& range) {
  range_usage usage{0, 0, 0};
  for (const range_piece& piece : pieces_of(range)) {
    uint64_t words = uint64_t{piece.last} - piece.first + 1;
    if (piece.stretch == nullptr) {
      usage.free += words;
    } else if (piece.stretch->kind == REPORT_FILL) {
      usage.fill += words;
    } else {
      usage.data += words;
    }
  }
  return usage;
}
