// The memory picture: an SVG 1.1 drawing with one column per page and one
// box per range, the boxes stacked in address order. Inside a box every
// stretch (section, boot table, warm table, fill, free space) is a coloured
// band labelled with what it holds and its first and last address.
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
// All coordinates are whole pixels, computed in integers: the same record
// gives the same bytes.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/shown_name.h"
#include "map/map_report.h"
#include "map/report_text.h"

namespace {

constexpr int MARGIN = 20;
constexpr int TITLE_BASELINE = 32;
constexpr int LEGEND_TOP = 46;
constexpr int LEGEND_SWATCH = 12;
constexpr int LEGEND_PITCH = 120;
constexpr int COLUMNS_TOP = 90;
constexpr int COLUMN_WIDTH = 400;
constexpr int COLUMN_GAP = 30;
constexpr int PAGE_HEADING_HEIGHT = 24;
// A range's header: its name and span, widths, word counts, its files and,
// when some band was raised to the least height, a note that says so.
constexpr int HEADER_LINE_HEIGHT = 14;
constexpr int HEADER_PADDING = 6;
constexpr int RANGE_GAP = 20;
// The largest page column, at full scale.
constexpr uint64_t SCALE_HEIGHT = 600;
constexpr uint64_t MIN_RANGE_HEIGHT = 40;
constexpr uint64_t MIN_PIECE_HEIGHT = 16;
// Pieces of a range that are each drawn as they are.
constexpr size_t MAX_BANDS_PER_RANGE = 400;
// Block lines of a boot-table band (and names in its tooltip); a longer
// list ends in a line that counts the rest.
constexpr size_t MAX_LISTED_BLOCKS = 12;
// A boot-table band lists its blocks below its label, a line each.
constexpr int LINE_HEIGHT = 13;
constexpr int TEXT_INSET = 6;
// Characters of a band's label that fit beside its address span.
constexpr size_t LABEL_CHARS = 36;
constexpr int LEGEND_ENTRIES = 6;  // and "CRC" and "grouped" when the picture has such bands

constexpr const char* SECTION_COLOUR = "#a6cee3";
constexpr const char* BOOT_TABLE_COLOUR = "#fdbf6f";
constexpr const char* WARM_TABLE_COLOUR = "#cab2d6";
constexpr const char* FILL_COLOUR = "#d9d9d9";
constexpr const char* FREE_COLOUR = "#ffffff";
constexpr const char* INCOMPLETE_COLOUR = "#e31a1c";
constexpr const char* GROUPED_COLOUR = "#b2df8a";
constexpr const char* CRC_COLOUR = "#fb9a99";

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------

// A name as the picture shows it: as the terminal and the text map show it.
std::string display_text(std::string_view text) { return shown_name(text); }

// Cut to at most max_chars characters, the cut marked by "...". The text is
// well-formed UTF-8 (display_text), so characters are counted by lead bytes.
std::string shortened(const std::string& text, size_t max_chars) {
  size_t chars = 0;
  size_t keep = 0;  // bytes of the first max_chars - 3 characters
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars == max_chars - 3) keep = i;
    ++chars;
  }
  if (chars <= max_chars) return text;
  return text.substr(0, keep) + "...";
}

void put_xml_text(out_stream& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&':
        put_text(out, "&amp;");
        break;
      case '<':
        put_text(out, "&lt;");
        break;
      case '>':
        put_text(out, "&gt;");
        break;
      case '"':
        put_text(out, "&quot;");
        break;
      case '\'':
        put_text(out, "&apos;");
        break;
      default:
        out.put_char(c);
    }
  }
}

std::string hex8(uint32_t value) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string digits(8, '0');
  for (int i = 7; i >= 0; --i) {
    digits[i] = HEX[value & 0xF];
    value >>= 4;
  }
  return digits;
}

std::string span_text(uint32_t first, uint32_t last) { return hex8(first) + ".." + hex8(last); }

// ---------------------------------------------------------------------------
// Layout
// ---------------------------------------------------------------------------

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
  std::vector<std::string> header;  // its lines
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

// Block lines of a boot-table band: every block, or the first ones and a
// line for the rest.
size_t listed_blocks(const report_stretch& stretch) {
  if (stretch.blocks.size() <= MAX_LISTED_BLOCKS) return stretch.blocks.size();
  return MAX_LISTED_BLOCKS - 1;
}

size_t block_lines(const report_stretch& stretch) {
  return std::min(stretch.blocks.size(), MAX_LISTED_BLOCKS);
}

// Lines of a band's label: one, and the block lines of a boot table.
uint64_t label_lines(const band& shown) {
  const report_stretch* stretch = shown.piece.stretch;
  if (stretch == nullptr || shown.grouped) return 1;
  if (stretch->kind == REPORT_SECTION && stretch->incomplete) return 2;
  if (stretch->kind != REPORT_BOOT_TABLE) return 1;
  return 1 + block_lines(*stretch);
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

std::string words_text(uint64_t words) {
  return std::to_string(words) + (words == 1 ? " word" : " words");
}

std::vector<std::string> header_lines(const report_range& range, uint64_t enlarged_under);

range_box lay_out_range(const report_range& range, int left, int top, uint64_t scale) {
  range_box box{&range, left, top, 0, {}, {}, 0};
  uint64_t length = words_of(range.origin, range.end);
  uint64_t nominal = std::max(MIN_RANGE_HEIGHT, SCALE_HEIGHT * length / scale);
  // Bands of fewer words than this are drawn higher than the scale makes them.
  const uint64_t band_words = (MIN_PIECE_HEIGHT * length + nominal - 1) / nominal;
  bool enlarged = false;
  std::vector<int> heights;
  const std::vector<band> bands = bands_of(range, nominal);
  for (const band& shown : bands) {
    uint64_t lowest = MIN_PIECE_HEIGHT + uint64_t{LINE_HEIGHT} * (label_lines(shown) - 1);
    uint64_t words = words_of(shown.piece.first, shown.piece.last);
    uint64_t scaled = nominal * words / length;
    enlarged = enlarged || scaled < MIN_PIECE_HEIGHT;
    heights.push_back(static_cast<int>(std::max(lowest, scaled)));
  }
  box.header = header_lines(range, enlarged ? band_words : 0);
  box.header_height = HEADER_PADDING + HEADER_LINE_HEIGHT * static_cast<int>(box.header.size());
  int y = top + box.header_height;
  for (size_t i = 0; i < bands.size(); ++i) {
    box.pieces.push_back({bands[i], y, heights[i]});
    y += heights[i];
  }
  box.height = y - top - box.header_height;
  return box;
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

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void put_number_attribute(out_stream& out, const char* name, int64_t value) {
  out.put_char(' ');
  put_text(out, name);
  put_text(out, "=\"");
  put_signed(out, value);
  out.put_char('"');
}

void put_rect(out_stream& out, int x, int y, int width, int height, const char* style) {
  put_text(out, "<rect");
  put_number_attribute(out, "x", x);
  put_number_attribute(out, "y", y);
  put_number_attribute(out, "width", width);
  put_number_attribute(out, "height", height);
  out.put_char(' ');
  put_text(out, style);
  put_text(out, "/>");
}

// A text element; attributes: extra ones such as the anchor, or empty.
void put_text_element(out_stream& out, int x, int y, const char* attributes,
                      std::string_view text) {
  put_text(out, "<text");
  put_number_attribute(out, "x", x);
  put_number_attribute(out, "y", y);
  if (*attributes != '\0') out.put_char(' ');
  put_text(out, attributes);
  out.put_char('>');
  put_xml_text(out, text);
  put_text(out, "</text>");
}

const char* colour_of(const band& shown) {
  if (shown.grouped) return GROUPED_COLOUR;
  const report_stretch* stretch = shown.piece.stretch;
  if (stretch == nullptr) return FREE_COLOUR;
  switch (stretch->kind) {
    case REPORT_BOOT_TABLE:
      return BOOT_TABLE_COLOUR;
    case REPORT_WARM_TABLE:
      return WARM_TABLE_COLOUR;
    case REPORT_FILL:
      return FILL_COLOUR;
    case REPORT_CRC:
      return CRC_COLOUR;
    default:
      return SECTION_COLOUR;
  }
}

// The line that counts the blocks a boot-table band does not list.
std::string more_blocks(const report_stretch& stretch) {
  return "... and " + std::to_string(stretch.blocks.size() - listed_blocks(stretch)) + " more";
}

// "12 sections, 3 fill, 11 free": what a grouped band holds.
std::string group_label(const band& shown) {
  std::string label;
  auto count = [&label](uint64_t n, const char* one, const char* many) {
    if (n == 0) return;
    if (!label.empty()) label += ", ";
    label += std::to_string(n) + " " + (n == 1 ? one : many);
  };
  count(shown.sections, "section", "sections");
  count(shown.fills, "fill", "fills");
  count(shown.frees, "free", "free");
  if (shown.incomplete) label += " (INCOMPLETE)";
  return label;
}

// The note of an incomplete band: for a section, how many of its words
// were lost over all ranges.
std::string incomplete_note(const report_stretch& stretch) {
  if (stretch.kind != REPORT_SECTION || stretch.section_words == 0) return "(INCOMPLETE)";
  return "(INCOMPLETE: " + std::to_string(stretch.lost_words) + " of " +
         std::to_string(stretch.section_words) + " words lost)";
}

// What a band holds, in full (its tooltip; the boot table's blocks up to
// MAX_LISTED_BLOCKS) before it is shortened.
// What a band holds without its size: a group's counts, "free", a
// section's name, a table, a CRC or the fill.
std::string name_of(const band& shown, uint32_t fill) {
  if (shown.grouped) return group_label(shown);
  const report_stretch* stretch = shown.piece.stretch;
  if (stretch == nullptr) return "free";
  std::string label;
  switch (stretch->kind) {
    case REPORT_SECTION:
      label = display_text(stretch->name);
      if (stretch->continued) label += " (continued)";
      break;
    case REPORT_BOOT_TABLE:
      label = "BOOT TABLE";
      for (size_t i = 0; i < listed_blocks(*stretch); ++i) {
        label += i == 0 ? ": " : ", ";
        label += display_text(stretch->blocks[i].name);
        if (stretch->blocks[i].continued) label += " (continued)";
      }
      if (listed_blocks(*stretch) < stretch->blocks.size()) label += ", " + more_blocks(*stretch);
      break;
    case REPORT_WARM_TABLE:
      label = "WARM BOOT TABLE";
      break;
    case REPORT_CRC:
      label = stretch->crc_bits == 32 ? "CRC-32 = " + hex8(stretch->crc_value)
                                      : "CRC-16 = " + hex8(stretch->crc_value).substr(4);
      break;
    default:
      label = "FILL = " + hex8(fill);
  }
  return label;
}

std::string size_of(const band& shown) {
  return ", " + words_text(words_of(shown.piece.first, shown.piece.last));
}

// The band's tooltip: what it holds, whole, and whether it is incomplete
// (its drawn label adds the size and what an incomplete section lost).
std::string label_of(const band& shown, uint32_t fill) {
  std::string label = name_of(shown, fill);
  const report_stretch* stretch = shown.piece.stretch;
  if (!shown.grouped && stretch != nullptr && stretch->incomplete) label += " (INCOMPLETE)";
  return label;
}

std::string boot_table_title(const report_stretch& stretch) {
  return stretch.incomplete ? "BOOT TABLE (INCOMPLETE)" : "BOOT TABLE";
}

std::string band_style(const char* colour) {
  return std::string("fill=\"") + colour + "\" stroke=\"#555555\" stroke-width=\"0.5\"";
}

std::string incomplete_style() {
  return std::string("fill=\"none\" stroke=\"") + INCOMPLETE_COLOUR +
         "\" stroke-width=\"2\" stroke-dasharray=\"4,2\"";
}

void draw_piece(out_stream& out, const range_box& box, const piece_box& piece) {
  const report_stretch* stretch = piece.shown.piece.stretch;
  std::string label = label_of(piece.shown, box.range->fill);
  std::string span = span_text(piece.shown.piece.first, piece.shown.piece.last);
  put_text(out, "<g><title>");
  put_xml_text(out, label + "  " + span);
  put_text(out, "</title>");
  put_rect(out, box.left, piece.top, COLUMN_WIDTH, piece.height,
           band_style(colour_of(piece.shown)).c_str());
  if (piece.shown.incomplete || (stretch != nullptr && stretch->incomplete)) {
    put_rect(out, box.left + 1, piece.top + 1, COLUMN_WIDTH - 2, piece.height - 2,
             incomplete_style().c_str());
  }
  // The lines stand in the middle of the band; each baseline is 10 pixels
  // below the top of its line.
  int lines = static_cast<int>(label_lines(piece.shown));
  int baseline = piece.top + (piece.height - LINE_HEIGHT * lines) / 2 + 10;
  const bool own = stretch != nullptr && !piece.shown.grouped;
  const bool table = own && stretch->kind == REPORT_BOOT_TABLE;
  // An incomplete section says on a line of its own how much it lost.
  const bool cut_section = own && stretch->kind == REPORT_SECTION && stretch->incomplete;
  const std::string size = size_of(piece.shown);
  std::string name = table ? boot_table_title(*stretch) : name_of(piece.shown, box.range->fill);
  if (own && !table && !cut_section && stretch->incomplete) name += " (INCOMPLETE)";
  // The size stays whole; a long name gives way to it.
  const std::string first_line = shortened(name, LABEL_CHARS - size.size()) + size;
  put_text_element(out, box.left + TEXT_INSET, baseline, "", first_line);
  put_text_element(out, box.left + COLUMN_WIDTH - TEXT_INSET, baseline, "text-anchor=\"end\"",
                   span);
  if (cut_section)
    put_text_element(out, box.left + TEXT_INSET, baseline + LINE_HEIGHT, "",
                     "  " + incomplete_note(*stretch));
  for (int i = 1; i < lines && !cut_section; ++i) {
    size_t at = static_cast<size_t>(i - 1);
    std::string line = "  " + more_blocks(*stretch);
    if (at < listed_blocks(*stretch)) {
      const report_block_part& part = stretch->blocks[at];
      line = "  " + display_text(part.name) + (part.continued ? " (continued)" : "");
    }
    put_text_element(out, box.left + TEXT_INSET, baseline + i * LINE_HEIGHT, "",
                     shortened(line, LABEL_CHARS + 18));
  }
  put_text(out, "</g>\n");
}

std::string range_heading(const report_range& range) {
  return display_text(range.name) + "  " + span_text(range.origin, range.end);
}

std::string range_widths(const report_range& range) {
  return "memory " + std::to_string(range.memwidth_bits) + " bits, ROM " +
         std::to_string(range.romwidth_bits) + " bits, " + std::to_string(range.files.size()) +
         (range.files.size() == 1 ? " file" : " files");
}

std::string range_words(const report_range& range) {
  range_usage usage = usage_of(range);
  // Addresses of an 8-bit memory count bytes.
  return std::string(range.memwidth_bits == 8 ? "bytes" : "words") + ": data " +
         std::to_string(usage.data) + ", fill " + std::to_string(usage.fill) + ", free " +
         std::to_string(usage.free);
}

// The header's lines: name and span, widths, word counts, the output
// files (when the range has any), and the note on enlarged bands.
std::vector<std::string> header_lines(const report_range& range, uint64_t enlarged_under) {
  std::vector<std::string> lines = {range_heading(range), range_widths(range), range_words(range)};
  if (!range.files.empty()) {
    std::string files = "files:";
    for (const report_file& file : range.files) files += " " + display_text(file.name);
    lines.push_back(shortened(files, LABEL_CHARS + 24));
  }
  if (enlarged_under != 0)
    lines.push_back("bands under " + std::to_string(enlarged_under) + " words enlarged to " +
                    std::to_string(MIN_PIECE_HEIGHT) + " px");
  return lines;
}

void draw_range(out_stream& out, const range_box& box) {
  for (size_t i = 0; i < box.header.size(); ++i) {
    const int baseline = box.top + 13 + HEADER_LINE_HEIGHT * static_cast<int>(i);
    put_text_element(out, box.left, baseline, i == 0 ? "font-weight=\"bold\"" : "fill=\"#444444\"",
                     box.header[i]);
    out.put_char('\n');
  }
  for (const piece_box& piece : box.pieces) draw_piece(out, box, piece);
  put_rect(out, box.left, box.top + box.header_height, COLUMN_WIDTH, box.height,
           "fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"");
  out.put_char('\n');
}

void draw_legend(out_stream& out, const picture_layout& layout) {
  struct legend_entry {
    const char* label;
    std::string style;
    bool shown;
  };
  // The CRC and grouped entries only when the picture has such bands.
  const legend_entry entries[] = {
      {"section", band_style(SECTION_COLOUR), true},
      {"boot table", band_style(BOOT_TABLE_COLOUR), true},
      {"warm table", band_style(WARM_TABLE_COLOUR), true},
      {"fill", band_style(FILL_COLOUR), true},
      {"free", band_style(FREE_COLOUR), true},
      {"incomplete", incomplete_style(), true},
      {"CRC", band_style(CRC_COLOUR), layout.crc},
      {"grouped", band_style(GROUPED_COLOUR), layout.grouped},
  };
  static_assert(sizeof entries / sizeof entries[0] == LEGEND_ENTRIES + 2);
  int x = MARGIN;
  for (const legend_entry& entry : entries) {
    if (!entry.shown) continue;
    put_rect(out, x, LEGEND_TOP, LEGEND_SWATCH, LEGEND_SWATCH, entry.style.c_str());
    put_text_element(out, x + LEGEND_SWATCH + 6, LEGEND_TOP + 10, "", entry.label);
    out.put_char('\n');
    x += LEGEND_PITCH;
  }
}

void draw_columns(out_stream& out, const picture_layout& layout) {
  for (const column_box& column : layout.columns) {
    put_text_element(out, column.left, COLUMNS_TOP + 14, "font-size=\"13\" font-weight=\"bold\"",
                     "Page " + std::to_string(column.page));
    out.put_char('\n');
  }
  for (const range_box& box : layout.ranges) draw_range(out, box);
}

}  // namespace

void write_memory_picture(const run_report& report, out_stream& out) {
  picture_layout layout = lay_out(report);
  std::string title = "coffhex memory map of " + display_text(report.input_file);
  put_text(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  put_text(out, "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"");
  put_number_attribute(out, "width", layout.width);
  put_number_attribute(out, "height", layout.height);
  put_text(out, " viewBox=\"0 0 ");
  put_decimal(out, static_cast<uint64_t>(layout.width));
  out.put_char(' ');
  put_decimal(out, static_cast<uint64_t>(layout.height));
  // Labels line up with runs of blanks, which XML would otherwise collapse.
  put_text(out, "\" font-family=\"monospace\" font-size=\"11\" xml:space=\"preserve\">\n<title>");
  put_xml_text(out, title);
  put_text(out, "</title>\n");
  put_rect(out, 0, 0, layout.width, layout.height, "fill=\"#ffffff\"");
  out.put_char('\n');
  put_text_element(out, MARGIN, TITLE_BASELINE, "font-size=\"16\" font-weight=\"bold\"", title);
  out.put_char('\n');
  draw_legend(out, layout);
  draw_columns(out, layout);
  put_text(out, "</svg>\n");
}
