// The layout of the memory picture.
#include "map/map_svg_layout.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace memory_picture {

namespace {

constexpr int COLUMN_GAP = 30;
constexpr int PAGE_HEADING_HEIGHT = 24;
constexpr int RANGE_GAP = 20;
// The largest page column, at full scale.
constexpr uint64_t SCALE_HEIGHT = 600;
constexpr uint64_t MIN_RANGE_HEIGHT = 40;
// Pieces of a range that are each drawn as they are.
constexpr size_t MAX_BANDS_PER_RANGE = 400;
// Block lines of a boot-table band (and names in its tooltip); a longer
// list ends in a line that counts the rest.
constexpr size_t MAX_LISTED_BLOCKS = 12;

uint64_t words_of(uint32_t first, uint32_t last) { return uint64_t{last} - first + 1; }

// Ranges in drawing order: by page, then by origin, list order on a tie.
std::vector<const report_range*> drawing_order(const run_report& report) {
  std::vector<const report_range*> order;
  order.reserve(report.ranges.size());
  for (const report_range& range : report.ranges) order.push_back(&range);
  std::stable_sort(order.begin(), order.end(), [](const report_range* a, const report_range* b) {
    if (a->page != b->page) return a->page < b->page;
    return a->origin < b->origin;
  });
  return order;
}

// Words of the fullest page: they get SCALE_HEIGHT pixels.
uint64_t scale_words(const std::vector<const report_range*>& order) {
  uint64_t largest = 1;
  uint64_t column = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && order[i]->page != order[i - 1]->page) column = 0;
    column += words_of(order[i]->origin, order[i]->end);
    largest = std::max(largest, column);
  }
  return largest;
}

size_t block_lines(const report_stretch& stretch) {
  return std::min(stretch.blocks.size(), MAX_LISTED_BLOCKS);
}

bool is_table(const report_stretch* stretch) {
  return stretch != nullptr &&
         (stretch->kind == REPORT_BOOT_TABLE || stretch->kind == REPORT_WARM_TABLE);
}

// Collects neighbouring small pieces into one band.
class band_group {
 public:
  bool empty() const { return members_ == 0; }
  uint64_t words() const { return words_; }
  void add(const range_piece& piece) {
    if (members_ == 0) first_ = piece;
    last_ = piece.last;
    words_ += words_of(piece.first, piece.last);
    ++members_;
    if (piece.stretch == nullptr) {
      ++frees_;
    } else if (piece.stretch->kind == REPORT_FILL) {
      ++fills_;
    } else {
      ++sections_;
      incomplete_ = incomplete_ || piece.stretch->incomplete;
    }
  }
  // The band of the pieces added so far (a lone piece as itself), after
  // which the group is empty again.
  band take() {
    band shown{first_};
    if (members_ > 1) {
      shown = band{{nullptr, first_.first, last_}, true, sections_, fills_, frees_, incomplete_};
    }
    *this = band_group();
    return shown;
  }

 private:
  range_piece first_{nullptr, 0, 0};
  uint32_t last_ = 0;
  uint64_t words_ = 0;
  uint64_t members_ = 0;
  uint64_t sections_ = 0;
  uint64_t fills_ = 0;
  uint64_t frees_ = 0;
  bool incomplete_ = false;
};

// The bands of a range drawn nominal pixels high: a band per piece, unless
// the range has more than MAX_BANDS_PER_RANGE pieces. Then a piece of at
// least band_words words (a band's minimum height at this scale) and every
// table stand alone, and the small pieces between them are grouped until a
// group reaches band_words: no more bands than the box has room for, about
// three per minimum band height.
std::vector<band> bands_of(const report_range& range, uint64_t nominal) {
  std::vector<range_piece> pieces = pieces_of(range);
  std::vector<band> bands;
  if (pieces.size() <= MAX_BANDS_PER_RANGE) {
    bands.reserve(pieces.size());
    for (const range_piece& piece : pieces) bands.push_back(band{piece});
    return bands;
  }
  uint64_t length = words_of(range.origin, range.end);
  uint64_t band_words = (MIN_PIECE_HEIGHT * length + nominal - 1) / nominal;
  band_group group;
  for (const range_piece& piece : pieces) {
    if (is_table(piece.stretch) || words_of(piece.first, piece.last) >= band_words) {
      if (!group.empty()) bands.push_back(group.take());
      bands.push_back(band{piece});
      continue;
    }
    group.add(piece);
    if (group.words() >= band_words) bands.push_back(group.take());
  }
  if (!group.empty()) bands.push_back(group.take());
  return bands;
}

range_box lay_out_range(const report_range& range, int left, int top, uint64_t scale) {
  range_box box{&range, left, top, 0, {}, 0, 0, 0};
  uint64_t length = words_of(range.origin, range.end);
  uint64_t nominal = std::max(MIN_RANGE_HEIGHT, SCALE_HEIGHT * length / scale);
  // Bands of fewer words than this are drawn higher than the scale makes them.
  const uint64_t band_words = (MIN_PIECE_HEIGHT * length + nominal - 1) / nominal;
  const std::vector<band> bands = bands_of(range, nominal);
  std::vector<int> heights;
  for (const band& shown : bands) {
    uint64_t lowest = MIN_PIECE_HEIGHT + uint64_t{LINE_HEIGHT} * (label_lines(shown) - 1);
    uint64_t words = words_of(shown.piece.first, shown.piece.last);
    uint64_t scaled = nominal * words / length;
    if (scaled < MIN_PIECE_HEIGHT) box.enlarged_under = band_words;
    heights.push_back(static_cast<int>(std::max(lowest, scaled)));
  }
  box.header_lines = 3 + (range.files.empty() ? 0 : 1) + (box.enlarged_under != 0 ? 1 : 0);
  box.header_height = HEADER_PADDING + HEADER_LINE_HEIGHT * box.header_lines;
  int y = top + box.header_height;
  for (size_t i = 0; i < bands.size(); ++i) {
    box.pieces.push_back({bands[i], y, heights[i]});
    y += heights[i];
  }
  box.height = y - top - box.header_height;
  return box;
}

}  // namespace

// Block lines of a boot-table band: every block, or the first ones and a
// line for the rest.
size_t listed_blocks(const report_stretch& stretch) {
  if (stretch.blocks.size() <= MAX_LISTED_BLOCKS) return stretch.blocks.size();
  return MAX_LISTED_BLOCKS - 1;
}

// Lines of a band's label: one, and the block lines of a boot table.
uint64_t label_lines(const band& shown) {
  const report_stretch* stretch = shown.piece.stretch;
  if (stretch == nullptr || shown.grouped) return 1;
  if (stretch->kind == REPORT_SECTION && stretch->incomplete) return 2;
  if (stretch->kind != REPORT_BOOT_TABLE) return 1;
  return 1 + block_lines(*stretch);
}

picture_layout lay_out(const run_report& report) {
  picture_layout layout{{}, {}, 0, COLUMNS_TOP, false, false};
  std::vector<const report_range*> order = drawing_order(report);
  uint64_t scale = scale_words(order);
  int y = 0;
  for (const report_range* range : order) {
    if (layout.columns.empty() || layout.columns.back().page != range->page) {
      int left = MARGIN + static_cast<int>(layout.columns.size()) * (COLUMN_WIDTH + COLUMN_GAP);
      layout.columns.push_back({range->page, left});
      y = COLUMNS_TOP + PAGE_HEADING_HEIGHT;
    }
    range_box box = lay_out_range(*range, layout.columns.back().left, y, scale);
    y = box.top + box.header_height + box.height + RANGE_GAP;
    layout.height = std::max(layout.height, y);
    for (const piece_box& piece : box.pieces) {
      layout.grouped = layout.grouped || piece.shown.grouped;
      const report_stretch* stretch = piece.shown.piece.stretch;
      layout.crc = layout.crc || (stretch != nullptr && stretch->kind == REPORT_CRC);
    }
    layout.ranges.push_back(std::move(box));
  }
  layout.width = 2 * MARGIN +
                 (LEGEND_ENTRIES + (layout.grouped ? 1 : 0) + (layout.crc ? 1 : 0)) * LEGEND_PITCH;
  int columns = static_cast<int>(layout.columns.size());
  if (columns > 0) {
    layout.width =
        std::max(layout.width, 2 * MARGIN + columns * COLUMN_WIDTH + (columns - 1) * COLUMN_GAP);
  }
  layout.height += MARGIN;
  return layout;
}

}  // namespace memory_picture
