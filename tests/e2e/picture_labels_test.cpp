// The memory picture of a busy range, drawn from a whole run: 40 sections
// and one cut short by an overlap. rsvg-convert draws it, the header and
// band texts say what a user asks (the range's files, the bands enlarged
// to be readable, each band's size, what an incomplete section lost), and
// no two texts overlap, measured in the picture's own coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map/report_check.h"
#include "support/coff_writer.h"
#include "support/format_fixture.h"
#include "support/run_program.h"

namespace {

// Forty sections of growing size, 0x40 words apart, and .late, which
// starts three words before the end of .s1 and so loses them.
coff_image busy_image() {
  coff_image image;
  image.entry = 0x80;
  for (int i = 0; i < 40; ++i)
    image.sections.push_back({.name = ".s" + std::to_string(i),
                              .load_addr = static_cast<uint32_t>(0x40 * i),
                              .words = word_pattern(4 + i, static_cast<uint16_t>(0x1234 + i))});
  image.sections.push_back({.name = ".late", .load_addr = 0x42, .words = word_pattern(6, 0xBEEF)});
  return image;
}

struct text_box {
  double left, right, top, bottom;
  std::string text;
};

// The characters a text shows: entities count one, UTF-8 sequences one.
size_t shown_chars(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '&') i = text.find(';', i);
    if ((c & 0xC0) != 0x80) ++n;
  }
  return n;
}

// The value of attribute name in an element's attribute text, or "".
std::string attribute(const std::string& attributes, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t at = attributes.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return attributes.substr(from, attributes.find('"', from) - from);
}

// Every text element with the box its glyphs take: monospace characters
// 0.6 of the font size wide, from 0.8 of it above the baseline to 0.2
// below; an end-anchored text ends at x.
std::vector<text_box> text_boxes(const std::string& svg) {
  std::vector<text_box> boxes;
  for (size_t at = svg.find("<text "); at != std::string::npos; at = svg.find("<text ", at + 1)) {
    const size_t close = svg.find('>', at);
    const std::string attributes = svg.substr(at + 5, close - at - 5);
    const std::string text = svg.substr(close + 1, svg.find("</text>", close) - close - 1);
    const double x = std::stod(attribute(attributes, "x"));
    const double y = std::stod(attribute(attributes, "y"));
    const std::string size = attribute(attributes, "font-size");
    const double font = size.empty() ? 11.0 : std::stod(size);
    const double width = 0.6 * font * static_cast<double>(shown_chars(text));
    const bool end = attribute(attributes, "text-anchor") == "end";
    boxes.push_back(
        {end ? x - width : x, end ? x : x + width, y - 0.8 * font, y + 0.2 * font, text});
  }
  return boxes;
}

TEST(PictureLabels, FortySectionsAndAnIncompleteOneStayReadable) {
  temp_dir dir;
  dir.write("prog.out", busy_image().build());
  dir.write("run.cmd",
            "ROMS { ROM: origin = 0, length = 0x1000, romwidth = 16, files = { rom.hex } }\n");
  run_result result = run_coffhex(dir, {"-q", "-svg", "run.svg", "prog.out", "run.cmd"});
  EXPECT_EQ(result.err,
            ">> WARNING: section .late at 042h overlaps .s1 (.late incomplete or skipped)\n");
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(tool_check("svg", dir / "run.svg"), "");

  const std::string svg = dir.read("run.svg");
  const std::vector<text_box> boxes = text_boxes(svg);
  std::vector<std::string> texts;
  for (const text_box& box : boxes) texts.push_back(box.text);
  auto has = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  EXPECT_TRUE(has("files: rom.hex")) << svg;
  EXPECT_TRUE(has("bands under 110 words enlarged to 16 px")) << svg;
  EXPECT_TRUE(has(".s0, 4 words")) << svg;
  EXPECT_TRUE(has(".s39, 43 words")) << svg;
  EXPECT_TRUE(has(".late, 3 words")) << svg;
  EXPECT_TRUE(has("  (INCOMPLETE: 3 of 6 words lost)")) << svg;

  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const text_box& a = boxes[i];
      const text_box& b = boxes[j];
      const bool apart =
          a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      EXPECT_TRUE(apart) << "\"" << a.text << "\" and \"" << b.text << "\" overlap";
    }
}

}  // namespace
