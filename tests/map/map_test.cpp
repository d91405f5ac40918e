// Whole map texts from ranges and section entries set up by hand.
#include <gtest/gtest.h>

#include "map/map_fixture.h"
#include "map/report_contents.h"
#include "map/report_of_run.h"
#include "support/stop_capture.h"
#include "support/test_run.h"

namespace {

// Builds the header expected when data width is 16 and output width is 8, so a caller supplies
// just the memory width line. The title line adds up to the width of the rules around it: 24
// characters of name, 43 spaces and 13 characters of version make 80.
std::string header_text(const std::string& memory_width_line) {
  return rule('*') + "Orvex COFF/Hex Converter" + std::string(43, ' ') + " Version 3.70\n" +
         rule('*') +
         "\nINPUT FILE NAME: <prog.out>\n"
         "OUTPUT FORMAT:   Extended Tektronix\n"
         "\nPHYSICAL MEMORY PARAMETERS\n"
         "   Default data width   :  16\n" +
         memory_width_line +
         "\n"
         "   Default output width :   8\n";
}

}  // namespace

TEST_F(map_test, HeaderLinesAreEightyCharactersWide) {
  write_map_header(current_run(), current_run().boot_table->boot_format);
  std::string text = map_text();
  EXPECT_EQ(text, header_text("   Default memory width :  16"));
  // The first newline ends the row of asterisks, so the title line starts one past it. Measuring
  // up to the next newline checks the 80 columns apart from the padding written into header_text.
  size_t second_line = text.find('\n') + 1;
  EXPECT_EQ(text.find('\n', second_line) - second_line, 80u);
}

// Widths are in bytes, as the settings hold them, while the expected lines show bits: a datawidth
// of 4 prints as 32.
struct width_case {
  int32_t datawidth;
  int32_t memwidth;
  int order;
  const char* data_line;
  const char* memory_line;
};

class map_width_test : public map_test, public testing::WithParamInterface<width_case> {};

// The order note appears only when a data word spreads over several memory
// words, and then names the byte order in force.
TEST_P(map_width_test, MemoryWidthLineCarriesOrderNoteOnlyForWideData) {
  const width_case& c = GetParam();
  current_run().settings.datawidth = c.datawidth;
  current_run().settings.memwidth = c.memwidth;
  current_run().settings.order = c.order;
  write_map_header(current_run(), current_run().boot_table->boot_format);
  std::string text = map_text();
  // Both lines are searched as one string with their closing newlines. That proves they are
  // adjacent, and an unwanted order note fails the match because the newline must follow the width
  // at once.
  EXPECT_NE(text.find(std::string(c.data_line) + "\n" + c.memory_line + "\n"), std::string::npos)
      << text;
}

// A data width of 4 over a memory width of 2 takes two memory words per data word, so the note
// appears. Equal widths, or data narrower than memory as in 1 over 2, leave it out. ORDER_NONE
// with 2 over 1 still needs a note and prints the LS-->MS form.
INSTANTIATE_TEST_SUITE_P(Widths, map_width_test,
                         testing::Values(width_case{2, 2, ORDER_MS, "   Default data width   :  16",
                                                    "   Default memory width :  16"},
                                         width_case{4, 2, ORDER_LS, "   Default data width   :  32",
                                                    "   Default memory width :  16 (LS-->MS)"},
                                         width_case{4, 2, ORDER_MS, "   Default data width   :  32",
                                                    "   Default memory width :  16 (MS-->LS)"},
                                         width_case{2, 1, ORDER_NONE,
                                                    "   Default data width   :  16",
                                                    "   Default memory width :   8 (LS-->MS)"},
                                         width_case{1, 2, ORDER_MS, "   Default data width   :   8",
                                                    "   Default memory width :  16"}));

TEST_F(map_test, BootBlockShowsTableEntryNameAndRegistersInLayout48) {
  current_run().boot_table->boot_format = 48;
  current_run().boot.origin = 0x400;
  current_run().boot.entry = 0x1000;
  // The field is a plain char pointer, hence the cast. It now points at a string literal, which
  // must not be written to.
  current_run().boot.entry_name = const_cast<char*>("c_int00");
  // The null range keeps this entry out of the range listing; the boot flag together with its
  // matched section is what makes the boot block appear.
  add_spec(".text", nullptr, 0, 0, 0x1000, 3, SPEC_BOOT);
  write_map_header(current_run(), current_run().boot_table->boot_format);
  EXPECT_EQ(map_text(), header_text("   Default memory width :  16") +
                            "\nBOOT LOADER PARAMETERS\n"
                            "   Table Address: 0x0400, PAGE 0\n"
                            "   Entry Point  : 0x1000  (c_int00)\n" +
                            default_registers);
}

TEST_F(map_test, BootBlockOfOtherLayoutsHasNoRegisters) {
  // Layout 45 prints the table address and entry point but no register block, unlike layout 48.
  // The entry point is left unset here and comes out as 0xffffffff with no name after it.
  // Addresses are padded to four digits and grow beyond that when needed.
  current_run().boot_table->boot_format = 45;
  current_run().boot.origin = 0x8000;
  current_run().boot.page = 1;
  add_spec(".text", nullptr, 0, 0, 0x1000, 3, SPEC_BOOT);
  write_boot_parameters(current_run(), current_run().boot_table->boot_format);
  EXPECT_EQ(map_text(),
            "\nBOOT LOADER PARAMETERS\n"
            "   Table Address: 0x8000, PAGE 1\n"
            "   Entry Point  : 0xffffffff\n");
}

TEST_F(map_test, WarmBootShowsTableWithoutBootSections) {
  current_run().boot_table->boot_format = 0;
  // Warm mode alone brings out the boot block: the .text entry below carries no boot flag, and the
  // layout is 0. The extra WARM BOOT line is printed ahead of the table address.
  current_run().boot.mode = BOOT_WARM;
  current_run().boot.origin = 0x40;
  current_run().boot.entry = 0x80;
  add_spec(".text", nullptr, 0, 0, 0x80, 3);
  write_boot_parameters(current_run(), current_run().boot_table->boot_format);
  EXPECT_EQ(map_text(),
            "\nBOOT LOADER PARAMETERS\n"
            "WARM BOOT\n"
            "   Table Address: 0x0040, PAGE 0\n"
            "   Entry Point  : 0x0080\n");
}

// A boot-flagged section entry that matched no COFF section makes no boot table.
TEST_F(map_test, NoBootBlockWithoutMatchedBootSection) {
  current_run().boot_table->boot_format = 48;
  // This entry has a section but no boot flag, and the next has the flag but no section. Neither
  // meets both conditions, so the text stays empty even with layout 48 selected.
  add_spec(".text", nullptr, 0, 0, 0x80, 3);
  section_spec* unmatched = add_spec(".boot", nullptr, 0, 0, 0, 0, SPEC_BOOT);
  // Clearing the section turns the entry into one that matched nothing in the COFF file.
  unmatched->section = nullptr;
  write_boot_parameters(current_run(), current_run().boot_table->boot_format);
  EXPECT_EQ(map_text(), "");
}

TEST_F(map_test, DefaultRangesListFilesSectionsAndEmptyRange) {
  // A memory width of 2 bytes over a ROM width of 1 gives two files, which the map labels with the
  // bit lanes b0..b7 and b8..b15 in list order.
  memory_range* page0 = add_range("*DEFAULT*", 0, 0, 0xffffff, 2, 1, {"prog.x00", "prog.x01"});
  add_range("*DEFAULT PAGE 1*", 1, 0, 0xffffff, 2, 1, {"prog.x10", "prog.x11"});
  add_spec(".text", page0, 0x80, 0x9f, 0x80, 0x20);
  // SOME_DROPPED adds the INCOMPLETE mark to this section's line alone; .text in the same range
  // stays unmarked.
  add_spec(".data", page0, 0x100, 0x10f, 0x100, 0x10, SOME_DROPPED);
  write_all_ranges();
  // The title of the first default range omits its name, while the page 1 default is named in
  // quotes. Three blanks follow the data width even when no mark comes after them, so the trailing
  // spaces in the expected text matter.
  EXPECT_EQ(map_text(),
            translation_title +
                range_title("00000000..00ffffff  Page=0  Memory Width=16  ROM Width=8") +
                "   OUTPUT FILES: prog.x00 [b0..b7]\n"
                "                 prog.x01 [b8..b15]\n"
                "\n   CONTENTS: 00000080..0000009f   .text Data Width=2   \n" +
                indent + "00000100..0000010f   .data Data Width=2    (INCOMPLETE)\n" +
                range_title("00000000..00ffffff  Page=1  Memory Width=16  ROM Width=8  "
                            "\"*DEFAULT PAGE 1*\"") +
                "   NO CONTENTS\n");
}

// Under -image every hole is a fill line of exactly its addresses; sections
// back to back and a section ending at the range end get none; a range
// without data still lists its files.
TEST_F(map_test, ImageShowsFillForEveryGap) {
  current_run().settings.image = 1;
  memory_range* low = add_range("LOW", 0, 0, 0xff, 2, 2, {"a.x00"}, 0xffff);
  // Nothing is placed in this range. Under -image its listing stops after the files, without the
  // NO CONTENTS line that an empty range gets otherwise.
  add_range("WIDE", 0, 0x100, 0x1ff, 4, 1, {"w.x00", "w.x01", "w.x02", "w.x03"}, 0);
  // The section s4 covers 0x200 to 0x20f completely, so the fill value 0x1234 must not show up
  // anywhere in the text.
  memory_range* full = add_range("FULL", 0, 0x200, 0x20f, 2, 2, {"f.x00"}, 0x1234);
  // Fill lines come from fill stretches in the placement record, not from gaps worked out by the
  // map. Each hole is therefore recorded by hand, in address order between the sections.
  place(stretch_kind::fill, low, nullptr, 0, 0xf);
  add_spec("s1", low, 0x10, 0x1f, 0x10, 0x10);
  add_spec("s2", low, 0x20, 0x2f, 0x20, 0x10, 0, 1);
  place(stretch_kind::fill, low, nullptr, 0x30, 0x3f);
  add_spec("s3", low, 0x40, 0x4f, 0x40, 0x10);
  place(stretch_kind::fill, low, nullptr, 0x50, 0xff);
  add_spec("s4", full, 0x200, 0x20f, 0x200, 0x10);
  write_all_ranges();
  EXPECT_EQ(map_text(),
            translation_title +
                range_title("00000000..000000ff  Page=0  Memory Width=16  ROM Width=16  \"LOW\"") +
                "   OUTPUT FILES: a.x00 [b0..b15]\n"
                "\n   CONTENTS: 00000000..0000000f   FILL = 0000ffff\n" +
                indent + "00000010..0000001f   s1 Data Width=2   \n" + indent +
                "00000020..0000002f   s2 Data Width=1   \n" + indent +
                "00000030..0000003f   FILL = 0000ffff\n" + indent +
                "00000040..0000004f   s3 Data Width=2   \n" + indent +
                "00000050..000000ff   FILL = 0000ffff\n" +
                range_title("00000100..000001ff  Page=0  Memory Width=32  ROM Width=8  \"WIDE\"") +
                "   OUTPUT FILES: w.x00 [b0..b7]\n"
                "                 w.x01 [b8..b15]\n"
                "                 w.x02 [b16..b23]\n"
                "                 w.x03 [b24..b31]\n" +
                range_title("00000200..0000020f  Page=0  Memory Width=16  ROM Width=16  \"FULL\"") +
                "   OUTPUT FILES: f.x00 [b0..b15]\n"
                "\n   CONTENTS: 00000200..0000020f   s4 Data Width=2   \n");
}

TEST_F(map_test, BootSectionsListedUnderTableLineWithOrdinarySectionAfter) {
  current_run().boot_table->boot_format = 48;
  memory_range* r = add_range("*DEFAULT*", 0, 0, 0xffffff, 2, 2, {"p.x00"});
  section_spec* b1 = add_spec("B1", r, 0, 0xa, 0x1000, 3, SPEC_BOOT);
  section_spec* b2 = add_spec("B2", r, 0xb, 0xf, 0x2000, 2, SPEC_BOOT);
  // Boot stretches are placed separately from their entries. The two here touch, since 0xa is
  // followed by 0xb, so they share one BOOT TABLE line from 0 to 0xf with a line for each section
  // beneath it.
  place(stretch_kind::boot_table, r, b1, 0, 0xa);
  place(stretch_kind::boot_table, r, b2, 0xb, 0xf);
  // The section's own address is 0x4000 but its words lie at 0x100 in the output. An ordinary
  // contents line shows the output addresses, while the boot lines above it show the destination.
  add_spec(".text", r, 0x100, 0x10f, 0x4000, 0x10);
  write_all_ranges();
  EXPECT_EQ(map_text(),
            translation_title +
                range_title("00000000..00ffffff  Page=0  Memory Width=16  ROM Width=16") +
                "   OUTPUT FILES: p.x00 [b0..b15]\n"
                "\n   CONTENTS: 00000000..0000000f   BOOT TABLE\n" +
                indent + "                  B1 : dest=00001000  size=00000003  width=00000002\n" +
                indent + "                  B2 : dest=00002000  size=00000002  width=00000002\n" +
                indent + "00000100..0000010f   .text Data Width=2   \n");
}

// A boot section whose block goes on in the next range is shown there as
// continued; words of the table dropped anywhere mark every table line.
TEST_F(map_test, BootSectionContinuedInSecondRange) {
  current_run().boot_table->boot_format = 48;
  memory_range* r1 = add_range("R1", 0, 0, 7, 2, 2, {"r1.x00"});
  memory_range* r2 = add_range("R2", 0, 8, 0xff, 2, 2, {"r2.x00"});
  section_spec* b1 = add_spec("B1", r2, 0, 0xf, 0x1000, 0xa, SPEC_BOOT);
  section_spec* b2 = add_spec("B2", r2, 0x10, 0x14, 0x2000, 1, SPEC_BOOT);
  // B1 occupies 0 to 0xf of the table and crosses the end of R1 at 7, so it needs one stretch per
  // range. Its destination and size are printed with the first; the second prints as continued.
  place(stretch_kind::boot_table, r1, b1, 0, 7);
  place(stretch_kind::boot_table, r2, b1, 8, 0xf);
  place(stretch_kind::boot_table, r2, b2, 0x10, 0x14);
  // The dropped words belong to B2, which lies in R2 alone, yet the table line in R1 must carry
  // the INCOMPLETE mark too.
  current_run().engine->placement.drop(stretch_kind::boot_table, b2);
  write_all_ranges();

  EXPECT_EQ(map_text(),
            translation_title +
                range_title("00000000..00000007  Page=0  Memory Width=16  ROM Width=16  \"R1\"") +
                "   OUTPUT FILES: r1.x00 [b0..b15]\n"
                "\n   CONTENTS: 00000000..00000007   BOOT TABLE (INCOMPLETE)\n" +
                indent + "                  B1 : dest=00001000  size=0000000a  width=00000002\n" +
                range_title("00000008..000000ff  Page=0  Memory Width=16  ROM Width=16  \"R2\"") +
                "   OUTPUT FILES: r2.x00 [b0..b15]\n"
                "\n   CONTENTS: 00000008..00000014   BOOT TABLE (INCOMPLETE)\n" +
                indent + "                  B1 : (continued)\n" + indent +
                "                  B2 : dest=00002000  size=00000001  width=00000002\n");
}

// One arrangement of the warm table and an optional section in a single range. The section start
// also decides whether the section is recorded before or after the table.
struct warm_case {
  const char* label;
  uint32_t section_start;  // NOT_GIVEN: no section in the range
  std::string contents;    // everything after the files lines
};

class map_warm_test : public map_test, public testing::WithParamInterface<warm_case> {};

// The warm-boot table (6 words at 0x40) is shown where it lies among the
// sections of its range, also alone in a range that received nothing else.
TEST_P(map_warm_test, WarmTableLineSitsAtItsAddress) {
  const warm_case& c = GetParam();
  current_run().boot.mode = BOOT_WARM;
  memory_range* r = add_range("RAM", 0, 0, 0xff, 2, 2, {"m.x00"});
  // Stretches are recorded in ascending address order, so a section at 0 goes in before the table
  // and one at 0x80 after it. NOT_GIVEN matches neither test and leaves the table alone.
  if (c.section_start == 0) add_spec(".text", r, 0, 0xf, 0, 0x10);
  place(stretch_kind::warm_table, r, nullptr, 0x40, 0x45);
  if (c.section_start == 0x80) add_spec(".text", r, 0x80, 0x8f, 0x80, 0x10);
  write_all_ranges();
  std::string title =
      translation_title +
      range_title("00000000..000000ff  Page=0  Memory Width=16  ROM Width=16  \"RAM\"");
  EXPECT_EQ(map_text(), title + "   OUTPUT FILES: m.x00 [b0..b15]\n" + c.contents);
}

// The labels become part of the test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Places, map_warm_test,
    testing::Values(warm_case{"Alone", NOT_GIVEN,
                              "\n   CONTENTS: 00000040..00000045   BOOT TABLE\n"},
                    warm_case{"BeforeSection", 0x80,
                              "\n   CONTENTS: 00000040..00000045   BOOT TABLE\n" + indent +
                                  "00000080..0000008f   .text Data Width=2   \n"},
                    warm_case{"AfterSection", 0x0,
                              "\n   CONTENTS: 00000000..0000000f   .text Data Width=2   \n" +
                                  indent + "00000040..00000045   BOOT TABLE\n"}),
    [](const testing::TestParamInfo<warm_case>& info) { return std::string(info.param.label); });

// Stretches of one thing that follow each other without a gap are one
// line; after a gap the same section has a second line.
TEST_F(map_test, AdjacentStretchesJoin) {
  memory_range* r = add_range("*DEFAULT*", 0, 0, 0xffff, 2, 2, {"p.x00"});
  section_spec* text = add_spec(".text", r, 0x10, 0x1f, 0x10, 0x20);
  // This continues the stretch that add_spec recorded up to 0x1f, so both print as a single line
  // from 0x10 to 0x2f.
  place(stretch_kind::section, r, text, 0x20, 0x2f);
  place(stretch_kind::warm_table, r, nullptr, 0x30, 0x35);
  // The table in between ends the joined section line. Although 0x36 follows 0x35 directly, the
  // neighbour is a different thing, so the section gets a line of its own.
  place(stretch_kind::section, r, text, 0x36, 0x3f);
  write_all_ranges();
  std::string text_out = map_text();
  std::string contents = "\n   CONTENTS: 00000010..0000002f   .text Data Width=2   \n" + indent +
                         "00000030..00000035   BOOT TABLE\n" + indent +
                         "00000036..0000003f   .text Data Width=2   \n";
  // Without this check a shorter text would make the unsigned subtraction below wrap, and substr
  // would throw instead of giving a readable failure.
  ASSERT_GE(text_out.size(), contents.size());
  EXPECT_EQ(text_out.substr(text_out.size() - contents.size()), contents);
}

TEST_F(map_test, WriteFailureAtCloseEndsTheRun) {
  std::fclose(current_run().map->map_file);
  // Writes to /dev/full fail with "no space left". Because stdio buffers the header, the failure
  // can stay hidden until the file is flushed at close, which is where the run is expected to
  // stop.
  current_run().map->map_file = std::fopen("/dev/full", "w");
  ASSERT_NE(current_run().map->map_file, nullptr);
  current_run().settings.map_name = const_cast<char*>("/dev/full");
  write_map_header(current_run(), current_run().boot_table->boot_format);
  // The pattern is a regular expression, so the parentheses of the message are escaped; the
  // anchors allow no other output around it.
  EXPECT_STOP((void)close_map_file(current_run()), 1,
              "^>> error writing map file /dev/full \\(No space left on device\\)\n$");
}

TEST_F(map_test, CloseAfterGoodWritesReportsNothing) {
  // Starting from a warning rather than a clean state shows that a good close neither raises nor
  // resets the severity.
  current_run().max_severity = SEV_WARNING;
  write_map_header(current_run(), current_run().boot_table->boot_format);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(close_map_file(current_run()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(current_run().max_severity, SEV_WARNING);
}

// The report record's contents come from the same stretches as the text
// map: one boot-table stretch per range with a part per section in it, a
// section line per section stretch, with the same flags.
TEST_F(map_test, ReportContentsFollowThePlacementRecord) {
  memory_range* r1 = add_range("R1", 0, 0, 7, 2, 2, {"r1.x00"});
  memory_range* r2 = add_range("R2", 0, 8, 0xff, 2, 2, {"r2.x00"});
  section_spec* b1 = add_spec("B1", r2, 0, 0xf, 0x1000, 0xa, SPEC_BOOT);
  // The last argument sets a data width of 1 byte, which the report must give as 8 bits.
  section_spec* b2 = add_spec("B2", r2, 0x10, 0x14, 0x2000, 1, SPEC_BOOT, 1);
  place(stretch_kind::boot_table, r1, b1, 0, 7);
  place(stretch_kind::boot_table, r2, b1, 8, 0xf);
  place(stretch_kind::boot_table, r2, b2, 0x10, 0x14);
  // B2 lies in R2, but the flag applies to the table as a whole, so the stretch found in R1 is
  // expected to be incomplete as well.
  current_run().engine->placement.drop(stretch_kind::boot_table, b2);
  add_spec(".text", r2, 0x20, 0x2f, 0x400, 0x10, SOME_DROPPED);
  place(stretch_kind::fill, r2, nullptr, 0x30, 0xff);

  std::vector<report_stretch> first =
      report_contents(current_run().engine->placement.in_range(r1), coff_section_extent);
  // Sizes are asserted, not just expected, because the lines below index into the vectors.
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].kind, REPORT_BOOT_TABLE);
  EXPECT_EQ(first[0].first, 0u);
  EXPECT_EQ(first[0].last, 7u);
  EXPECT_TRUE(first[0].incomplete);
  ASSERT_EQ(first[0].blocks.size(), 1u);
  EXPECT_EQ(first[0].blocks[0].name, "B1");
  EXPECT_FALSE(first[0].blocks[0].continued);

  std::vector<report_stretch> second =
      report_contents(current_run().engine->placement.in_range(r2), coff_section_extent);
  // The three entries are the joined table, .text and the fill. Addresses 0x15 to 0x1f have no
  // stretch in the record and produce no entry.
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(second[0].kind, REPORT_BOOT_TABLE);
  EXPECT_EQ(second[0].first, 8u);
  EXPECT_EQ(second[0].last, 0x14u);
  ASSERT_EQ(second[0].blocks.size(), 2u);
  // The first part of B1 went to R1, so here it counts as continued, while B2 starts in this range
  // and does not.
  EXPECT_TRUE(second[0].blocks[0].continued);
  EXPECT_EQ(second[0].blocks[1].name, "B2");
  EXPECT_EQ(second[0].blocks[1].coff_addr, 0x2000u);
  EXPECT_EQ(second[0].blocks[1].coff_size, 1u);
  EXPECT_EQ(second[0].blocks[1].datawidth_bits, 8);
  EXPECT_FALSE(second[0].blocks[1].continued);
  EXPECT_EQ(second[1].kind, REPORT_SECTION);
  EXPECT_EQ(second[1].name, ".text");
  EXPECT_EQ(second[1].coff_addr, 0x400u);
  EXPECT_TRUE(second[1].incomplete);
  EXPECT_EQ(second[2].kind, REPORT_FILL);
  EXPECT_EQ(second[2].first, 0x30u);
  EXPECT_EQ(second[2].last, 0xffu);
}

namespace {

// Extents that no COFF section of the run has, to tell them in the output.
section_extent handed_extent(const section_spec& spec) {
  // Depends on the first letter of the name alone. B1 thus gets 0xb000 and 0x42, where its own
  // section has 0x1000 and 3, and output drawn from the wrong source is easy to spot.
  return {spec.name[0] == 'B' ? 0xb000u : 0xc000u, 0x42};
}

}  // namespace

// The map and the run report render what their caller hands in: the
// placement record, the extent of each COFF section, the boot table's
// layout and the COFF header's facts, not the run's own records of them.
TEST_F(map_test, MapAndReportRenderTheFactsTheyAreHanded) {
  // Layout 45 has no registers. Since 48 is handed in below, a register block in the map proves
  // that the argument was used and not this field.
  current_run().boot_table->boot_format = 45;
  memory_range* r = add_range("R", 0, 0, 0xff, 2, 2, {"r.x00"});
  section_spec* boot = add_spec("B1", nullptr, 0, 0, 0x1000, 3, SPEC_BOOT);
  // The entry above was given no range, so this local record is the sole place where the boot
  // stretch exists. The facts below keep its address, so it must outlive the call to
  // report_of_run.
  placement_record handed;
  handed.add(stretch_kind::boot_table, r, boot, 0, 9);

  write_boot_parameters(current_run(), 48);
  write_range_map(current_run(), handed, handed_extent, r);
  EXPECT_EQ(map_text(),
            "\nBOOT LOADER PARAMETERS\n"
            "   Table Address: 0x0000, PAGE 0\n"
            "   Entry Point  : 0xffffffff\n" +
                default_registers + translation_title +
                range_title("00000000..000000ff  Page=0  Memory Width=16  ROM "
                            "Width=16  \"R\"") +
                "   OUTPUT FILES: r.x00 [b0..b15]\n"
                "\n   CONTENTS: 00000000..00000009   BOOT TABLE\n" +
                indent + "                  B1 : dest=0000b000  size=00000042  width=00000002\n");

  run_facts facts;
  facts.placement = &handed;
  facts.extent_of = handed_extent;
  facts.boot_format = 48;
  facts.coff_version = 2;
  facts.target_id = 0x99;
  // This entry point comes from the COFF header facts and is separate from the boot entry, which
  // the map text above still shows as 0xffffffff.
  facts.entry_point = 0x40;
  facts.entry_point_known = true;
  run_report report = report_of_run(current_run(), facts);
  EXPECT_EQ(report.coff_version, 2);
  EXPECT_EQ(report.target_id, 0x99u);
  EXPECT_EQ(report.entry_point, 0x40u);
  EXPECT_TRUE(report.entry_point_known);
  EXPECT_EQ(report.boot.layout, 48);
  EXPECT_TRUE(report.boot.has_registers);
  ASSERT_EQ(report.boot.blocks.size(), 1u);
  EXPECT_EQ(report.boot.blocks[0].coff_addr, 0xb000u);
  EXPECT_EQ(report.boot.blocks[0].coff_size, 0x42u);
  ASSERT_EQ(report.ranges.size(), 1u);
  ASSERT_EQ(report.ranges[0].contents.size(), 1u);
  ASSERT_EQ(report.ranges[0].contents[0].blocks.size(), 1u);
  EXPECT_EQ(report.ranges[0].contents[0].blocks[0].coff_addr, 0xb000u);
  EXPECT_EQ(report.ranges[0].contents[0].last, 9u);
}
