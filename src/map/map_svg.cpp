// The memory picture: an SVG 1.1 drawing with one column per page and one
// box per range, the boxes stacked in address order. Inside a box every
// stretch (section, boot table, warm table, fill, CRC, free space) is a
// coloured band labelled with what it holds and its first and last
// address. Where everything goes is map_svg_layout's; this file writes the
// XML: the text of labels and tooltips, and the elements that draw them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/shown_name.h"
#include "map/map_report.h"
#include "map/map_svg_layout.h"
#include "map/report_text.h"

using namespace memory_picture;

namespace {

constexpr int TITLE_BASELINE = 32;
constexpr int LEGEND_TOP = 46;
constexpr int LEGEND_SWATCH = 12;
constexpr int TEXT_INSET = 6;
// Characters of a band's label that fit beside its address span.
constexpr size_t LABEL_CHARS = 36;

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

// The band colour of each report_kind.
constexpr const char* KIND_COLOURS[REPORT_KIND_COUNT] = {
    SECTION_COLOUR, BOOT_TABLE_COLOUR, WARM_TABLE_COLOUR, FILL_COLOUR, CRC_COLOUR};

const char* colour_of(const band& shown) {
  if (shown.grouped) return GROUPED_COLOUR;
  const report_stretch* stretch = shown.piece.stretch;
  if (stretch == nullptr) return FREE_COLOUR;
  const int kind = stretch->kind;
  return kind >= 0 && kind < REPORT_KIND_COUNT ? KIND_COLOURS[kind] : SECTION_COLOUR;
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

std::string words_text(uint64_t words) {
  return std::to_string(words) + (words == 1 ? " word" : " words");
}

uint64_t words_of(const band& shown) { return uint64_t{shown.piece.last} - shown.piece.first + 1; }

// The note of an incomplete section: how many of its words were lost over
// all ranges.
std::string incomplete_note(const report_stretch& stretch) {
  if (stretch.section_words == 0) return "(INCOMPLETE)";
  return "(INCOMPLETE: " + std::to_string(stretch.lost_words) + " of " +
         std::to_string(stretch.section_words) + " words lost)";
}

// What a band holds, without its size (the boot table's blocks up to
// MAX_LISTED_BLOCKS) before it is shortened.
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
  const std::string size = ", " + words_text(words_of(piece.shown));
  std::string name = table ? boot_table_title(*stretch) : name_of(piece.shown, box.range->fill);
  if (own && !table && !cut_section && stretch->incomplete) name += " (INCOMPLETE)";
  // The size stays whole; a long name gives way to it.
  put_text_element(out, box.left + TEXT_INSET, baseline, "",
                   shortened(name, LABEL_CHARS - size.size()) + size);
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
std::vector<std::string> header_lines(const range_box& box) {
  const report_range& range = *box.range;
  std::vector<std::string> lines = {range_heading(range), range_widths(range), range_words(range)};
  if (!range.files.empty()) {
    std::string files = "files:";
    for (const report_file& file : range.files) {
      files += ' ';
      files += display_text(file.name);
    }
    lines.push_back(shortened(files, LABEL_CHARS + 24));
  }
  if (box.enlarged_under != 0)
    lines.push_back("bands under " + std::to_string(box.enlarged_under) + " words enlarged to " +
                    std::to_string(MIN_PIECE_HEIGHT) + " px");
  return lines;
}

void draw_range(out_stream& out, const range_box& box) {
  const std::vector<std::string> header = header_lines(box);
  for (size_t i = 0; i < header.size(); ++i) {
    const int baseline = box.top + 13 + HEADER_LINE_HEIGHT * static_cast<int>(i);
    put_text_element(out, box.left, baseline, i == 0 ? "font-weight=\"bold\"" : "fill=\"#444444\"",
                     header[i]);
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
