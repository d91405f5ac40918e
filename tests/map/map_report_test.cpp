// The JSON map and the memory picture rendered from hand-made records of a
// run: whole documents where the layout matters, the independent checkers
// (JSON Schema, XML parser, rsvg-convert) on every record, and the pieces
// that are easy to get wrong: word counts at the top of the address space,
// names that need escaping, and minimum heights in the picture.
#include "map/map_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "map/report_check.h"
#include "support/run_program.h"

namespace {

// Settings every record shares: the default widths of an Intel run.
run_report base_report() {
  run_report report;
  report.program_version = "3.70";
  report.input_file = "prog.out";
  report.coff_version = 2;
  report.target_id = 0x99;
  report.entry_point = 0x80;
  report.entry_point_known = true;
  report.format = "Intel";
  report.datawidth_bits = 16;
  report.memwidth_bits = 16;
  report.romwidth_bits = 8;
  report.order = ORDER_LS;
  return report;
}

report_range range_of(const char* name, int32_t page, uint32_t origin, uint32_t end,
                      std::vector<std::string> files, uint32_t fill = 0) {
  report_range range;
  range.name = name;
  range.page = page;
  range.origin = origin;
  range.end = end;
  range.memwidth_bits = 16;
  range.romwidth_bits = 8;
  range.fill = fill;
  uint32_t bit = 0;
  for (const std::string& file : files) {
    range.files.push_back({file, bit, bit + 7});
    bit += 8;
  }
  return range;
}

report_stretch section(const char* name, uint32_t first, uint32_t last, uint32_t coff_addr,
                       uint32_t coff_size, bool incomplete = false, bool continued = false) {
  report_stretch stretch;
  stretch.kind = REPORT_SECTION;
  stretch.name = name;
  stretch.first = first;
  stretch.last = last;
  stretch.coff_addr = coff_addr;
  stretch.coff_size = coff_size;
  stretch.datawidth_bits = 16;
  stretch.incomplete = incomplete;
  stretch.continued = continued;
  return stretch;
}

report_stretch stretch_of(int kind, uint32_t first, uint32_t last,
                          std::vector<report_block_part> blocks = {}) {
  report_stretch stretch;
  stretch.kind = kind;
  stretch.first = first;
  stretch.last = last;
  stretch.blocks = std::move(blocks);
  return stretch;
}

// A layout-48 boot table at 0x0004 of page 0 that runs out of EPROM0 into
// EPROM1 on page 1: .data's block is cut by the range end and continues
// there, followed by .cinit's; .text is an ordinary section before the
// table; the run is under -image, so the rest of EPROM1 is fill. A third
// range on page 0 ends in the middle of .tail, which is incomplete.
run_report two_page_boot_report() {
  run_report report = base_report();
  report.image = true;
  report_boot_table& boot = report.boot;
  boot.present = true;
  boot.layout = 48;
  boot.mode = BOOT_SERIAL;
  boot.origin = 4;
  boot.page = 0;
  boot.entry = 0x80;
  boot.entry_known = true;
  boot.entry_name = "_c_int00";
  boot.has_registers = true;
  const uint32_t registers[REPORT_REGISTER_COUNT] = {0x18, 0x3, 0x800, 0x10, 0, 1, 0x7fff, 0xf800};
  for (int i = 0; i < REPORT_REGISTER_COUNT; ++i) boot.registers[i] = registers[i];
  boot.blocks = {{".data", 0x200, 8, 16}, {".cinit", 0x300, 2, 16}};

  report_range eprom0 = range_of("EPROM0", 0, 0x0, 0xF, {"rom0.i00", "rom0.i01"}, 0xFFFF);
  eprom0.contents = {section(".text", 0x0, 0x3, 0x80, 4),
                     stretch_of(REPORT_BOOT_TABLE, 0x4, 0xF, {{".data", 0x200, 8, 16, false}})};
  report_range eprom1 = range_of("EPROM1", 1, 0x0, 0xF, {"rom1.i00", "rom1.i01"}, 0xFFFF);
  eprom1.contents = {stretch_of(REPORT_BOOT_TABLE, 0x0, 0x5,
                                {{".data", 0x200, 8, 16, true}, {".cinit", 0x300, 2, 16, false}}),
                     stretch_of(REPORT_FILL, 0x6, 0xF)};
  report_range top = range_of("TOP", 0, 0xFFF0, 0xFFFF, {"top.i00", "top.i01"});
  top.contents = {stretch_of(REPORT_FILL, 0xFFF0, 0xFFF7),
                  section(".tail", 0xFFF8, 0xFFFF, 0xFFF8, 0x10, true)};
  report.ranges = {eprom0, eprom1, top};
  report.messages = {{REPORT_WARNING, "section .tail falls in unconfigured memory", "", 0}};
  return report;
}

// A warm-boot table (layout 45, no registers) in the one range of 8-bit
// memory, where addresses count bytes.
run_report warm_report() {
  run_report report = base_report();
  report.format = "ASCII-Hex";
  report.entry_point_known = false;
  report.boot.present = true;
  report.boot.layout = 45;
  report.boot.mode = BOOT_WARM;
  report.boot.origin = 0x40;
  report.boot.page = 0;
  report.boot.entry = 0x100;
  report.boot.entry_known = true;
  report_range ram = range_of("RAM", 0, 0x0, 0xFF, {"prog.a00"});
  ram.memwidth_bits = 8;
  ram.contents = {section(".text", 0x0, 0x1F, 0x0, 0x10),
                  stretch_of(REPORT_WARM_TABLE, 0x40, 0x47)};
  report.ranges = {ram};
  report.messages = {{REPORT_WARNING, "-warm: table at 040h", "cmds", 3},
                     {REPORT_ERROR, "bad\tthing", "", 0}};
  report.verify_ran = true;
  report.verify_passed = true;
  return report;
}

// Names with every character class the renderers treat apart.
run_report escaping_report() {
  run_report report = base_report();
  report.input_file = "dir/a <b> & \"c\".out";
  report_range range = range_of("R&D <\"x\">", 0, 0x0, 0xFF, {"o'ut.i00", "o'ut.i01"});
  range.contents = {section("\x1b[31m.red\\\x7f", 0x0, 0x7, 0x0, 8),
                    section("\xc2\xb5s \xff\xfe", 0x8, 0xF, 0x8, 8)};
  report.ranges = {range};
  return report;
}

// A document with its first from replaced by to.
struct text_mutation {
  const char* name;
  const char* from;
  const char* to;
};

std::string mutated(std::string text, const text_mutation& m) {
  size_t at = text.find(m.from);
  EXPECT_NE(at, std::string::npos) << m.name;
  if (at != std::string::npos) text.replace(at, std::strlen(m.from), m.to);
  return text;
}

std::string json_of(const run_report& report) {
  temp_dir dir;
  return render_to_file(dir, "map.json", report, write_json_map);
}

std::string svg_of(const run_report& report) {
  temp_dir dir;
  return render_to_file(dir, "map.svg", report, write_memory_picture);
}

// ---------------------------------------------------------------------------
// Words used by data, by fill and free
// ---------------------------------------------------------------------------

struct usage_case {
  const char* name;
  report_range range;
  uint64_t data, fill, free;
};

TEST(MapReport, CountsDataFillAndFreeWords) {
  report_range empty = range_of("E", 0, 0x100, 0x1FF, {});
  report_range gaps = range_of("G", 0, 0x0, 0xFF, {});
  gaps.contents = {section(".a", 0x10, 0x1F, 0, 16), stretch_of(REPORT_FILL, 0x20, 0x2F),
                   stretch_of(REPORT_BOOT_TABLE, 0x30, 0x34),
                   stretch_of(REPORT_WARM_TABLE, 0x80, 0x87)};
  // The whole 32-bit address space: 2^32 words, and a stretch that ends on
  // the last address leaves no free word after it.
  report_range whole = range_of("W", 0, 0x0, 0xFFFFFFFF, {});
  whole.contents = {section(".top", 0xFFFFFFF0, 0xFFFFFFFF, 0, 16)};
  report_range full = range_of("F", 0, 0xFFFFFFF0, 0xFFFFFFFF, {});
  full.contents = {stretch_of(REPORT_FILL, 0xFFFFFFF0, 0xFFFFFFF7),
                   section(".end", 0xFFFFFFF8, 0xFFFFFFFF, 0, 8)};
  const usage_case cases[] = {
      {"empty range", empty, 0, 0, 0x100},
      {"gaps between stretches", gaps, 16 + 5 + 8, 16, 256 - 45},
      {"whole address space", whole, 16, 0, 0x100000000ull - 16},
      {"full to the top", full, 8, 8, 0},
  };
  for (const usage_case& c : cases) {
    range_usage usage = usage_of(c.range);
    EXPECT_EQ(usage.data, c.data) << c.name;
    EXPECT_EQ(usage.fill, c.fill) << c.name;
    EXPECT_EQ(usage.free, c.free) << c.name;
  }
}

TEST(MapReport, PiecesNameTheFreeStretchesBetweenContents) {
  report_range range = range_of("G", 0, 0x10, 0x3F, {});
  range.contents = {section(".a", 0x10, 0x1F, 0, 16), section(".b", 0x30, 0x37, 0, 8)};
  std::vector<range_piece> pieces = pieces_of(range);
  ASSERT_EQ(pieces.size(), 4u);
  EXPECT_EQ(pieces[0].stretch, &range.contents[0]);
  EXPECT_EQ(pieces[1].stretch, nullptr);
  EXPECT_EQ(pieces[1].first, 0x20u);
  EXPECT_EQ(pieces[1].last, 0x2Fu);
  EXPECT_EQ(pieces[2].stretch, &range.contents[1]);
  EXPECT_EQ(pieces[3].stretch, nullptr);
  EXPECT_EQ(pieces[3].first, 0x38u);
  EXPECT_EQ(pieces[3].last, 0x3Fu);
}

// ---------------------------------------------------------------------------
// JSON map
// ---------------------------------------------------------------------------

TEST(JsonMap, WarmTableDocumentWhole) {
  EXPECT_EQ(json_of(warm_report()),
            R"({
  "schema_version": 2,
  "program": {"name": "coffhex", "version": "3.70"},
  "input": {"file": "prog.out", "coff_version": 2, "target": 153, "entry_point": null},
  "output": {"format": "ASCII-Hex", "data_width_bits": 16, "memory_width_bits": 16, "rom_width_bits": 8, "byte_order": "LS", "image": false, "zero": false, "byte": false, "strict": false, "crlf": false, "reclen": null},
  "boot_table": {
    "layout": 45,
    "mode": "warm",
    "origin": 64,
    "page": 0,
    "entry": 256,
    "entry_name": null,
    "registers": null,
    "blocks": []
  },
  "ranges": [
    {
      "name": "RAM",
      "page": 0,
      "origin": 0,
      "end": 255,
      "length": 256,
      "memory_width_bits": 8,
      "rom_width_bits": 8,
      "fill": 0,
      "files": [
        {"name": "prog.a00", "first_bit": 0, "last_bit": 7, "data_bytes": 0, "file_first": null, "file_last": null, "sum32": 0, "crc32": 0}
      ],
      "contents": [
        {"kind": "section", "name": ".text", "first": 0, "last": 31, "file_first": 0, "file_last": 31, "coff_address": 0, "coff_size": 16, "data_width_bits": 16, "continued": false, "incomplete": false},
        {"kind": "warm_table", "first": 64, "last": 71, "file_first": 64, "file_last": 71, "incomplete": false}
      ],
      "words": {"data": 40, "fill": 0, "free": 216}
    }
  ],
  "messages": [
    {"severity": "warning", "text": "-warm: table at 040h", "file": "cmds", "line": 3},
    {"severity": "error", "text": "bad\tthing", "file": null, "line": null}
  ],
  "verify": {"ran": true, "passed": true}
}
)");
}

TEST(JsonMap, BootTableOverTwoPagesListsEveryRangesContents) {
  std::string json = json_of(two_page_boot_report());
  const char* expected_lines[] = {
      R"("entry_name": "_c_int00",)",
      R"("registers": {"spc": 24, "spce": 3, "arr": 2048, "bkr": 16, "tcsr": 0, "trta": 1, "swwsr": 32767, "bscr": 63488},)",
      R"({"name": ".data", "coff_address": 512, "coff_size": 8, "data_width_bits": 16},)",
      R"({"name": ".cinit", "coff_address": 768, "coff_size": 2, "data_width_bits": 16})",
      // EPROM0: .text, then the table's first part with .data's block.
      R"({"kind": "section", "name": ".text", "first": 0, "last": 3, "file_first": 0, "file_last": 3, "coff_address": 128, "coff_size": 4, "data_width_bits": 16, "continued": false, "incomplete": false},)",
      R"({"kind": "boot_table", "first": 4, "last": 15, "file_first": 4, "file_last": 15, "blocks": [{"name": ".data", "coff_address": 512, "coff_size": 8, "data_width_bits": 16, "continued": false}], "incomplete": false})",
      R"("words": {"data": 16, "fill": 0, "free": 0})",
      // EPROM1 on page 1: the rest of the table, then fill.
      R"({"kind": "boot_table", "first": 0, "last": 5, "file_first": 0, "file_last": 5, "blocks": [{"name": ".data", "coff_address": 512, "coff_size": 8, "data_width_bits": 16, "continued": true}, {"name": ".cinit", "coff_address": 768, "coff_size": 2, "data_width_bits": 16, "continued": false}], "incomplete": false},)",
      R"({"kind": "fill", "first": 6, "last": 15, "file_first": 6, "file_last": 15})",
      R"("words": {"data": 6, "fill": 10, "free": 0})",
      // TOP: fill before the incomplete section that reaches the range end.
      R"({"kind": "section", "name": ".tail", "first": 65528, "last": 65535, "file_first": 65528, "file_last": 65535, "coff_address": 65528, "coff_size": 16, "data_width_bits": 16, "continued": false, "incomplete": true})",
      R"("words": {"data": 8, "fill": 8, "free": 0})",
      R"({"severity": "warning", "text": "section .tail falls in unconfigured memory", "file": null, "line": null})",
      R"("verify": {"ran": false, "passed": null})",
  };
  for (const char* line : expected_lines) {
    EXPECT_NE(json.find(line), std::string::npos) << line << "\nin\n" << json;
  }
}

TEST(JsonMap, DocumentsPassTheSchemaAndAreTheSameEveryTime) {
  run_report no_boot = base_report();
  no_boot.ranges = {range_of("*DEFAULT*", 0, 0, 0xFFFFFF, {"prog.i00", "prog.i01"}),
                    range_of("*DEFAULT PAGE 1*", 1, 0, 0xFFFFFF, {"prog.i10", "prog.i11"})};
  no_boot.ranges[0].contents = {section(".text", 0x80, 0xFF, 0x80, 0x80)};
  run_report nothing = base_report();  // no ranges, no entry point, no order
  nothing.entry_point_known = false;
  nothing.order = ORDER_NONE;
  const std::pair<const char*, run_report> cases[] = {
      {"two-page boot table", two_page_boot_report()},
      {"warm table", warm_report()},
      {"escaping", escaping_report()},
      {"default ranges", no_boot},
      {"empty run", nothing},
  };
  for (const auto& [name, report] : cases) {
    temp_dir dir;
    std::string first = render_to_file(dir, "map.json", report, write_json_map);
    EXPECT_EQ(tool_check("json", dir / "map.json"), "") << name << "\n" << first;
    EXPECT_EQ(render_to_file(dir, "again.json", report, write_json_map), first) << name;
  }
}

// The validation above is worth something only if the schema and the
// checker refuse documents that are wrong in the ways a renderer could go
// wrong.
TEST(JsonMap, CheckerRefusesBrokenDocuments) {
  std::string good = json_of(two_page_boot_report());
  const text_mutation mutations[] = {
      {"unknown kind", R"("kind": "fill")", R"("kind": "gap")"},
      {"address as a string", R"("first": 6,)", R"("first": "6",)"},
      {"section without its COFF size", R"("coff_size": 4, )", ""},
      {"words that do not add up", R"("data": 6, "fill": 10)", R"("data": 6, "fill": 9)"},
      {"stretches out of order", R"("first": 65528, "last": 65535)",
       R"("first": 65520, "last": 65535)"},
      {"unknown key", R"("schema_version": 2,)", R"("schema_version": 2, "extra": 0,)"},
      {"newer schema", R"("schema_version": 2,)", R"("schema_version": 3,)"},
      {"not JSON", "\n}\n", "\n"},
  };
  for (const text_mutation& m : mutations) {
    temp_dir dir;
    dir.write("map.json", mutated(good, m));
    EXPECT_NE(tool_check("json", dir / "map.json"), "") << m.name;
  }
}

// Each name as a JSON string: quotes and backslashes escaped, control
// characters as \uXXXX, well-formed UTF-8 kept, any other byte as the
// character of its value.
TEST(JsonMap, EscapesNamesIntoValidUtf8) {
  std::string json = json_of(escaping_report());
  const char* expected[] = {
      R"("file": "dir/a <b> & \"c\".out")",
      R"("name": "R&D <\"x\">")",
      R"("name": "o'ut.i00")",
      R"("name": "\u001b[31m.red\\\u007f")",
      // Not UTF-8: the form the text map shows, its backslashes escaped.
      "\"name\": \"\xc2\xb5s \\\\xff\\\\xfe\"",
  };
  for (const char* piece : expected) {
    EXPECT_NE(json.find(piece), std::string::npos) << piece << "\nin\n" << json;
  }
}

// ---------------------------------------------------------------------------
// Memory picture
// ---------------------------------------------------------------------------

// The band whose tooltip is title: its rectangle's y and height.
struct band {
  int y = -1;
  int height = -1;
};

// The digits after key at `at` (which moves past them), or -1 when the text
// there is not key followed by at least one digit. Read by hand: std::regex
// draws false -Wmaybe-uninitialized warnings from g++ 12 in the sanitizer
// build.
int number_after(const std::string& text, size_t& at, const std::string& key) {
  if (text.compare(at, key.size(), key) != 0) return -1;
  at += key.size();
  size_t first = at;
  int value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
    value = value * 10 + (text[at] - '0');
  return at != first ? value : -1;
}

band band_titled(const std::string& svg, const std::string& title) {
  std::string start = "<g><title>" + title + "</title>";
  size_t at = svg.find(start);
  if (at == std::string::npos) return {};
  at += start.size();
  int x = number_after(svg, at, "<rect x=\"");
  int y = number_after(svg, at, "\" y=\"");
  int width = number_after(svg, at, "\" width=\"");
  int height = number_after(svg, at, "\" height=\"");
  if (x < 0 || y < 0 || width < 0 || height < 0 || svg.compare(at, 1, "\"") != 0) return {};
  return {y, height};
}

TEST(MemoryPicture, PicturesAreWellFormedDrawnWithoutWarningAndTheSameEveryTime) {
  run_report many_pages = two_page_boot_report();
  for (int32_t page = 2; page < 5; ++page) {
    many_pages.ranges.push_back(range_of("X", page, 0, 0xFFFFFF, {"x.i00"}));
  }
  const std::pair<const char*, run_report> cases[] = {
      {"two-page boot table", two_page_boot_report()},
      {"warm table", warm_report()},
      {"escaping", escaping_report()},
      {"five pages", many_pages},
      {"empty run", base_report()},
  };
  for (const auto& [name, report] : cases) {
    temp_dir dir;
    std::string first = render_to_file(dir, "map.svg", report, write_memory_picture);
    EXPECT_EQ(tool_check("svg", dir / "map.svg"), "") << name << "\n" << first;
    EXPECT_EQ(render_to_file(dir, "again.svg", report, write_memory_picture), first) << name;
  }
}

TEST(MemoryPicture, CheckerRefusesBrokenPictures) {
  std::string good = svg_of(warm_report());
  const text_mutation mutations[] = {
      {"a script", "</svg>\n", "<script>alert(1)</script></svg>\n"},
      {"an unclosed element", "</g>\n", "\n"},
      {"a bare ampersand", "</title>", " & </title>"},
  };
  for (const text_mutation& m : mutations) {
    temp_dir dir;
    dir.write("map.svg", mutated(good, m));
    EXPECT_NE(tool_check("svg", dir / "map.svg"), "") << m.name;
  }
}

TEST(MemoryPicture, LabelsEveryStretchWithItsAddresses) {
  std::string svg = svg_of(two_page_boot_report());
  const char* titles[] = {
      ".text  00000000..00000003",
      "BOOT TABLE: .data  00000004..0000000f",
      "BOOT TABLE: .data (continued), .cinit  00000000..00000005",
      "FILL = 0000ffff  00000006..0000000f",
      "FILL = 00000000  0000fff0..0000fff7",
      ".tail (INCOMPLETE)  0000fff8..0000ffff",
  };
  for (const char* title : titles) {
    EXPECT_NE(band_titled(svg, title).height, -1) << title << "\nin\n" << svg;
  }
  EXPECT_NE(svg.find("<title>coffhex memory map of prog.out</title>"), std::string::npos);
  EXPECT_NE(svg.find(">Page 0</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Page 1</text>"), std::string::npos);
  EXPECT_NE(svg.find(">EPROM1  00000000..0000000f</text>"), std::string::npos);
  EXPECT_NE(svg.find(">memory 16 bits, ROM 8 bits, 2 files</text>"), std::string::npos);
  EXPECT_NE(svg.find(">words: data 6, fill 10, free 0</text>"), std::string::npos);
  for (const char* legend :
       {">section<", ">boot table<", ">warm table<", ">fill<", ">free<", ">incomplete<"}) {
    EXPECT_NE(svg.find(legend), std::string::npos) << legend;
  }
  // The incomplete section carries the dashed red outline; nothing else does
  // but the legend's swatch.
  size_t dashed = 0;
  for (size_t at = svg.find("stroke-dasharray"); at != std::string::npos;
       at = svg.find("stroke-dasharray", at + 1)) {
    ++dashed;
  }
  EXPECT_EQ(dashed, 2u);
}

TEST(MemoryPicture, ShowsTheWarmTableAndFreeSpace) {
  std::string svg = svg_of(warm_report());
  EXPECT_NE(band_titled(svg, "WARM BOOT TABLE  00000040..00000047").height, -1) << svg;
  EXPECT_NE(band_titled(svg, "free  00000020..0000003f").height, -1) << svg;
  EXPECT_NE(band_titled(svg, "free  00000048..000000ff").height, -1) << svg;
  EXPECT_NE(svg.find(">bytes: data 40, fill 0, free 216</text>"), std::string::npos) << svg;
}

// Heights follow the words on one scale for the picture, but neither a
// small range nor a short stretch shrinks below what a label needs.
TEST(MemoryPicture, DrawsToScaleWithMinimumHeights) {
  run_report report = base_report();
  report_range big = range_of("BIG", 0, 0, 0xFFFFFF, {});
  big.contents = {section(".one", 0x800000, 0x800000, 0, 1),
                  section(".half", 0x800001, 0xFFFFFF, 0, 0x7FFFFF)};
  report_range tiny = range_of("TINY", 1, 0, 0xF, {});
  report.ranges = {big, tiny};
  std::string svg = svg_of(report);
  band one = band_titled(svg, ".one  00800000..00800000");
  band low_free = band_titled(svg, "free  00000000..007fffff");
  band half = band_titled(svg, ".half  00800001..00ffffff");
  band tiny_free = band_titled(svg, "free  00000000..0000000f");
  EXPECT_EQ(one.height, 16);
  EXPECT_EQ(low_free.height, 300);
  EXPECT_EQ(half.height, 299);  // 600 * 0x7FFFFF / 0x1000000, rounded down
  EXPECT_EQ(tiny_free.height, 40);
  // The bands of a range follow one another without a gap.
  EXPECT_EQ(one.y, low_free.y + low_free.height);
  EXPECT_EQ(half.y, one.y + one.height);
}

// A range of n one-word sections at every second address from 0, in a
// range that ends with the last one's free word.
report_range many_sections(uint32_t n) {
  report_range range = range_of("MANY", 0, 0, 2 * n - 1, {"m.i00", "m.i01"});
  range.contents.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    range.contents.push_back(section(".s", 2 * i, 2 * i, 2 * i, 1));
  }
  return range;
}

// Every band title of the picture, in drawing order.
std::vector<std::string> band_titles(const std::string& svg) {
  std::vector<std::string> titles;
  const std::string start = "<g><title>";
  for (size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
    size_t from = at + start.size();
    titles.push_back(svg.substr(from, svg.find("</title>", from) - from));
  }
  return titles;
}

int picture_height(const std::string& svg) {
  size_t at = svg.find(" height=\"");
  if (at == std::string::npos) return -1;
  return number_after(svg, at, " height=\"");
}

// 200 sections and the 200 free words between and after them are 400
// pieces: each gets its own band. One more section, and the small pieces
// are grouped into bands of at least a minimum band's words.
TEST(MemoryPicture, GroupsSmallStretchesOnlyInARangeOfVeryManyPieces) {
  run_report report = base_report();
  report.ranges = {many_sections(200)};
  std::string svg = svg_of(report);
  EXPECT_EQ(band_titles(svg).size(), 400u);
  EXPECT_EQ(svg.find(">grouped<"), std::string::npos);

  report.ranges = {many_sections(201)};
  svg = svg_of(report);
  // 402 words at 600 pixels: a 16-pixel band holds 11 words, a group
  // closes at the first piece that brings it to 11 or more.
  std::vector<std::string> titles = band_titles(svg);
  ASSERT_EQ(titles.size(), 37u) << svg;
  EXPECT_EQ(titles[0], "6 sections, 5 free  00000000..0000000a");
  EXPECT_EQ(titles[1], "5 sections, 6 free  0000000b..00000015");
  EXPECT_EQ(titles[36], "3 sections, 3 free  0000018c..00000191");
  EXPECT_NE(svg.find(">grouped<"), std::string::npos);
}

// 65,535 one-word sections: a picture a renderer draws, whose bands still
// cover every address of the range once and count every section.
TEST(MemoryPicture, SixtyFiveThousandSectionsStayDrawable) {
  run_report report = base_report();
  report.ranges = {many_sections(65535)};
  // A boot table in the middle of them keeps its own band.
  report_stretch& table = report.ranges[0].contents[30000];
  table = stretch_of(REPORT_BOOT_TABLE, table.first, table.last, {{".boot", 0x100, 1, 16, false}});
  temp_dir dir;
  std::string svg = render_to_file(dir, "map.svg", report, write_memory_picture);
  EXPECT_EQ(tool_check("svg", dir / "map.svg"), "");
  EXPECT_LT(picture_height(svg), 2000);
  // A title is "what  first..last": the label, two blanks, 18 characters.
  uint64_t sections = 0;
  uint64_t next = 0;
  for (const std::string& title : band_titles(svg)) {
    ASSERT_GT(title.size(), 20u) << title;
    const std::string label = title.substr(0, title.size() - 20);
    const std::string span = title.substr(title.size() - 18);
    ASSERT_EQ(span.substr(8, 2), "..") << title;
    EXPECT_EQ(std::stoul(span.substr(0, 8), nullptr, 16), next) << title;
    next = std::stoul(span.substr(10), nullptr, 16) + 1;
    if (label.find(" section") != std::string::npos) {
      sections += std::stoul(label);
    } else if (label == "BOOT TABLE: .boot") {
      ++sections;
    } else {
      EXPECT_EQ(label, "free") << title;
    }
  }
  EXPECT_EQ(next, 2u * 65535);
  EXPECT_EQ(sections, 65535u);
}

// A boot table of many blocks lists the first eleven and counts the rest,
// in its band and in its tooltip.
TEST(MemoryPicture, BootTableBandListsAFewBlocks) {
  run_report report = base_report();
  report_range range = range_of("BOOT", 0, 0, 0xFFFF, {"b.i00"});
  std::vector<report_block_part> blocks;
  for (int i = 0; i < 1000; ++i) {
    blocks.push_back({".b" + std::to_string(i), static_cast<uint32_t>(i), 1, 16, false});
  }
  range.contents = {stretch_of(REPORT_BOOT_TABLE, 0, 2999, blocks)};
  report.ranges = {range};
  std::string svg = svg_of(report);
  EXPECT_NE(svg.find(">  .b10</text>"), std::string::npos);
  EXPECT_EQ(svg.find(">  .b11</text>"), std::string::npos);
  EXPECT_NE(svg.find(">  ... and 989 more</text>"), std::string::npos);
  EXPECT_NE(svg.find("<title>BOOT TABLE: .b0, .b1, .b2, .b3, .b4, .b5, .b6, .b7, .b8, .b9, .b10, "
                     "... and 989 more  00000000..00000bb7</title>"),
            std::string::npos);
}

TEST(MemoryPicture, EscapesNamesAndShortensLongLabels) {
  run_report report = escaping_report();
  report.ranges[0].contents.push_back(
      section(".a_section_name_far_too_long_for_its_band", 0x10, 0x17, 0, 8));
  std::string svg = svg_of(report);
  const char* expected[] = {
      "<title>coffhex memory map of dir/a &lt;b&gt; &amp; &quot;c&quot;.out</title>",
      ">R&amp;D &lt;&quot;x&quot;&gt;  00000000..000000ff</text>",
      // Each label ends in its size, which a long name gives way to.
      ">\\x1b[31m.red\\\\x7f, 8 words</text>",
      ">\xc2\xb5s \\xff\\xfe, 8 words</text>",
      ">.a_section_name_far_too_..., 8 words</text>",
      "<title>.a_section_name_far_too_long_for_its_band  00000010..00000017</title>",
  };
  for (const char* piece : expected) {
    EXPECT_NE(svg.find(piece), std::string::npos) << piece << "\nin\n" << svg;
  }
}

}  // namespace
