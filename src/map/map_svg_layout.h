// The layout of the memory picture: where every page column, range box and
// band goes, in whole pixels computed in integers from the run report, so
// that the same record gives the same picture. map_svg.cpp writes it out as
// SVG.
//
// Heights follow the number of words, on one scale for the whole picture,
// but a range box is never lower than MIN_RANGE_HEIGHT and a band never
// lower than MIN_PIECE_HEIGHT, so that small ranges and short sections stay
// readable. A range of more pieces than MAX_BANDS_PER_RANGE (65,535 one-word
// sections, say) would then be millions of pixels tall, more than a renderer
// draws or anyone scrolls: there neighbouring pieces too small to be told
// apart are drawn as one "grouped" band that counts what it holds, while the
// boot and warm tables and every piece of at least a band's height keep
// their own bands. A boot-table band lists at most MAX_LISTED_BLOCKS blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/map_report.h"

namespace memory_picture {

// The picture's geometry, shared by the layout and the drawing.
constexpr int MARGIN = 20;
constexpr int LEGEND_PITCH = 120;
constexpr int COLUMNS_TOP = 90;
constexpr int COLUMN_WIDTH = 400;
// A range's header: its name and span, widths and word counts, its files
// when it has any and, when some band was raised to the least height, a
// note that says so; a line each.
constexpr int HEADER_LINE_HEIGHT = 14;
constexpr int HEADER_PADDING = 6;
constexpr uint64_t MIN_PIECE_HEIGHT = 16;
// A boot-table band lists its blocks below its label, a line each.
constexpr int LINE_HEIGHT = 13;
constexpr int LEGEND_ENTRIES = 6;  // and "CRC" and "grouped" when the picture has such bands

// What one band of a range box shows: a single piece, or a run of small
// neighbouring pieces drawn as one (grouped), with what the run holds.
struct band {
  range_piece piece;  // grouped: stretch null, first and last of the run
  bool grouped = false;
  uint64_t sections = 0;  // grouped: pieces of each kind in the run
  uint64_t fills = 0;
  uint64_t frees = 0;
  bool incomplete = false;  // grouped: a section in the run is incomplete
};

struct piece_box {
  band shown;
  int top;
  int height;
};

struct range_box {
  const report_range* range;
  int left;
  int top;     // of the header; the box begins header_height below
  int height;  // of the box
  std::vector<piece_box> pieces;
  // Bands of fewer words than this were raised to MIN_PIECE_HEIGHT; 0 when
  // none was.
  uint64_t enlarged_under;
  int header_lines;
  int header_height;
};

struct column_box {
  int32_t page;
  int left;
};

struct picture_layout {
  std::vector<column_box> columns;
  std::vector<range_box> ranges;
  int width;
  int height;
  bool grouped;  // some band is grouped: the legend names it
  bool crc;      // some range holds a CRC: the legend names it
};

// Block lines of a boot-table band: every block, or the first ones and a
// line for the rest.
size_t listed_blocks(const report_stretch& stretch);
// Lines of a band's label: one, the block lines of a boot table, and the
// line that says what an incomplete section lost.
uint64_t label_lines(const band& shown);

// Where everything of the picture goes.
picture_layout lay_out(const run_report& report);

}  // namespace memory_picture
