// Placement: gaps skipped or filled, ranges finished as data pass them, and
// the one warning per section for data that cannot be placed.
#include "boot/boot.h"
#include "engine/engine_fixture.h"
#include "support/test_run.h"

namespace {

using calls_t = std::vector<std::string>;

class placement_test : public engine_test {
 protected:
  void SetUp() override {
    engine_test::SetUp();
    record_writer_calls();
  }
  // Captures what placing the bytes for section entry, as words of kind, reports.
  std::string place_for(const section_spec& spec, uint32_t addr, const std::string& digits,
                        word_kind kind = word_kind::section_data) {
    ::testing::internal::CaptureStderr();
    place(spec, addr, digits, kind);
    return ::testing::internal::GetCapturedStderr();
  }
  // The data calls only.
  calls_t data_calls() const {
    calls_t data;
    for (const std::string& call : calls)
      if (call.find("data") != std::string::npos) data.push_back(call);
    return data;
  }
};

TEST_F(placement_test, OverlapCutsTheSecondSectionWhereTheFirstEnds) {
  add_range({});
  section_spec& a = add_section({.name = ".a", .load_addr = 0x80, .size = 4});
  section_spec& b = add_section({.name = ".b", .load_addr = 0x82, .size = 4});
  seal_sections();
  EXPECT_EQ(place_for(a, 0x80, "0100 0200 0300 0400"), "");
  EXPECT_EQ(place_for(b, 0x82, "1100 1200 1300 1400"),
            ">> WARNING: section .b at 082h overlaps .a (.b incomplete or skipped)\n");
  EXPECT_EQ(data_calls(), (calls_t{"0 data@0080:0001", "0 data@0081:0002", "0 data@0082:0003",
                                   "0 data@0083:0004", "0 data@0084:0013", "0 data@0085:0014"}));
  // One warning per section.
  EXPECT_EQ(place_for(b, 0x80, "2100"), "");
  EXPECT_EQ(progress(b).start_addr, 0x84u);
  EXPECT_EQ(progress(b).end_addr, 0x85u);
}

TEST_F(placement_test, SectionsOutsideTheRangesAreReportedOnce) {
  add_range({.origin = 0x100, .end = 0x1FF});
  section_spec& before = add_section({.name = ".before", .load_addr = 0x10, .size = 2});
  section_spec& into = add_section({.name = ".into", .load_addr = 0xFE, .size = 4});
  section_spec& after = add_section({.name = ".after", .load_addr = 0x300, .size = 1});
  seal_sections();
  EXPECT_EQ(place_for(before, 0x10, "0100 0200"),
            ">> WARNING: section .before at 010h falls in unconfigured memory (skipped)\n");
  // Starting in the hole and running into the range: the part inside is
  // written at the range's origin.
  EXPECT_EQ(place_for(into, 0xFE, "1100 1200 1300 1400"),
            ">> WARNING: section .into overlaps unconfigured memory at 0feh (.into incomplete)\n");
  EXPECT_EQ(data_calls(), (calls_t{"0 data@0100:0013", "0 data@0101:0014"}));
  // Past the last range: the range is finished and nothing is written.
  EXPECT_EQ(place_for(after, 0x300, "2100"),
            ">> WARNING: section .after at 0300h falls in unconfigured memory (skipped)\n");
  EXPECT_EQ(at().range, nullptr);
  EXPECT_EQ(calls.back(), "0 close");
}

TEST_F(placement_test, BootTableWarningsNameTheTable) {
  add_range({.origin = 0x100, .end = 0x1FF});
  section_spec& data = add_section({.name = ".data", .load_addr = 0x100, .size = 2});
  section_spec& boot_spec = add_section(
      {.name = ".boot", .load_addr = 0x2000, .size = 2, .paddr = 0x100, .flags = SPEC_BOOT});
  section_spec& late = add_section({.name = ".late", .load_addr = 0x101, .size = 1});
  seal_sections();
  EXPECT_EQ(place_for(data, 0x100, "0100 0200"), "");
  EXPECT_EQ(place_for(boot_spec, 0x100, "1100", word_kind::block_data),
            ">> WARNING: boot table at 0100h overlaps section .data (table incomplete)\n");
  EXPECT_EQ(place_for(late, 0x101, "2100"),
            ">> WARNING: section .late at 0101h overlaps .data (.late incomplete or skipped)\n");

  // A table below every range.
  section_spec& low = add_section(
      {.name = ".low", .load_addr = 0x3000, .size = 1, .paddr = 0x10, .flags = SPEC_BOOT});
  EXPECT_EQ(place_for(low, 0x10, "3100", word_kind::table_word),
            ">> WARNING: boot table falls in unconfigured memory at 010h\n");
}

TEST_F(placement_test, SectionOverlappingTheBootTableNamesTheTable) {
  add_range({});
  section_spec& table = add_section(
      {.name = ".boot", .load_addr = 0x2000, .size = 4, .paddr = 0x80, .flags = SPEC_BOOT});
  section_spec& text = add_section({.name = ".text", .load_addr = 0x82, .size = 1});
  seal_sections();
  EXPECT_EQ(place_for(table, 0x80, "0100 0200 0300 0400", word_kind::block_data), "");
  EXPECT_EQ(
      place_for(text, 0x82, "1100"),
      ">> WARNING: section .text at 082h overlaps boot table (.text incomplete or skipped)\n");
}

// An overlap warning names the first section entry of the list whose part covers
// the address, however the section entries were placed: several cover each address
// asked about, the list order differs from the placement order, and section entries
// keep receiving data between the warnings.
TEST_F(placement_test, OverlapNamesTheFirstCoveringSpecOfTheList) {
  add_range({});
  // List order .z .c .a .b .x .y .v; every one is placed at its load address.
  section_spec& z = add_section({.name = ".z", .load_addr = 0x89, .size = 4});
  section_spec& c = add_section({.name = ".c", .load_addr = 0x85, .size = 4});
  section_spec& a = add_section({.name = ".a", .load_addr = 0x80, .size = 4});
  section_spec& b = add_section({.name = ".b", .load_addr = 0x82, .size = 4});
  section_spec& x = add_section({.name = ".x", .load_addr = 0x83, .size = 1});
  section_spec& y = add_section({.name = ".y", .load_addr = 0x85, .size = 1});
  section_spec& v = add_section({.name = ".v", .load_addr = 0x8B, .size = 4});
  seal_sections();
  struct step {
    section_spec& spec;
    uint32_t addr;
    const char* digits;
    const char* warning;
  };
  const step steps[] = {
      {a, 0x80, "0100 0200 0300 0400", ""},  // .a takes 80-83
      // .b loses 82-83 and takes 84-85: its part runs from 82 to 85.
      {b, 0x82, "1100 1200 1300 1400",
       ">> WARNING: section .b at 082h overlaps .a (.b incomplete or skipped)\n"},
      // 83 lies in .a and in .b, placed later: .a comes first in the list.
      {x, 0x83, "2100", ">> WARNING: section .x at 083h overlaps .a (.x incomplete or skipped)\n"},
      // .c loses 85 and takes 86-88.
      {c, 0x85, "3100 3200 3300 3400",
       ">> WARNING: section .c at 085h overlaps .b (.c incomplete or skipped)\n"},
      // 85 lies in .b and in .c, which received its data after the last
      // warning: .c comes first in the list.
      {y, 0x85, "4100", ">> WARNING: section .y at 085h overlaps .c (.y incomplete or skipped)\n"},
      {z, 0x89, "5100 5200 5300 5400", ""},  // .z takes 89-8c
      {v, 0x8B, "6100 6200 6300 6400",
       ">> WARNING: section .v at 08bh overlaps .z (.v incomplete or skipped)\n"},
      // A later piece of .z at 8c, inside its own part and that of .v: the
      // section being placed never names itself.
      {z, 0x8C, "7100", ">> WARNING: section .z at 08ch overlaps .v (.z incomplete or skipped)\n"},
  };
  for (const step& s : steps)
    EXPECT_EQ(place_for(s.spec, s.addr, s.digits), s.warning) << s.spec.name << " at " << s.addr;
}

// The terminating word of the boot table goes to the last boot-loaded section entry
// of the list that has received data: not to the one that received data
// last, and not only to section entries that had data when the first table closed.
TEST_F(placement_test, TableEndsForTheLastBootSpecOfTheListWithData) {
  add_range({});
  section_spec& a = add_section({.name = ".a", .load_addr = 0x100, .size = 1, .flags = SPEC_BOOT});
  section_spec& b = add_section({.name = ".b", .load_addr = 0x100, .size = 1, .flags = SPEC_BOOT});
  section_spec& c = add_section({.name = ".c", .load_addr = 0x100, .size = 1, .flags = SPEC_BOOT});
  seal_sections();
  table_placer table(current_run());
  current_run().boot.origin = 0x100;
  set_boot_defaults(current_run());  // the table starts at its origin
  // Each step: a block of one word of data for a section entry (its section loaded
  // as the loader hands it over), then the terminating word; the section
  // section entry that took it has it as its last address.
  struct step {
    int data_for;  // the section entry's section; -1: no data before the terminating word
    const section_spec* owner;
  };
  const step steps[] = {{-1, nullptr}, {1, &b}, {0, &b}, {2, &c}, {1, &c}};
  for (const step& s : steps) {
    if (s.data_for >= 0) {
      ::testing::internal::CaptureStderr();
      load_words(s.data_for, {0x0011});
      // Nothing but the note of this table's layout on its blocks: no
      // placement warning.
      const std::string err = ::testing::internal::GetCapturedStderr();
      EXPECT_TRUE(err.empty() || err == ">> WARNING: more than one section in boot loader table\n")
          << err;
    }
    // Where the table goes on: the terminating word's address.
    const uint32_t terminator = current_run().boot_table->next_addr;
    ASSERT_TRUE(close_boot_table(current_run(), table));
    for (section_spec* spec : {&a, &b, &c})
      EXPECT_EQ(progress(*spec).end_addr == terminator, spec == s.owner)
          << spec->name << " after data for "
          << (s.data_for >= 0 ? specs[s.data_for]->name : "none");
  }
}

struct fill_case {
  const char* what;
  int32_t memwidth, romwidth;
  int order;
  uint32_t fill;
  int32_t datawidth;  // of the section after the gap
  uint32_t gap;       // addresses before the data
  calls_t expected;
};

TEST_F(placement_test, ImageFillsGapsWithTheFillValue) {
  const fill_case cases[] = {
      {"16-bit memory: every word gets the value",
       2,
       2,
       ORDER_LS,
       0xFFFF,
       2,
       3,
       {"0 data@0000:FFFF", "0 data@0001:FFFF", "0 data@0002:FFFF", "0 data@0003:1234"}},
      {"8-bit memory, LS: the value's bytes in turn",
       1,
       1,
       ORDER_LS,
       0x1234,
       2,
       4,
       {"0 data@0000:34", "0 data@0001:12", "0 data@0002:34", "0 data@0003:12", "0 data@0004:34",
        "0 data@0005:12"}},
      {"8-bit memory, MS",
       1,
       1,
       ORDER_MS,
       0x1234,
       2,
       3,
       {"0 data@0000:12", "0 data@0001:34", "0 data@0002:12", "0 data@0003:12", "0 data@0004:34"}},
      // The fill value is one 16-bit datum whatever the data width of the
      // section that follows the gap.
      {"MS, before 8-bit data",
       2,
       2,
       ORDER_MS,
       0x1234,
       1,
       2,
       {"0 data@0000:1234", "0 data@0001:1234", "0 data@0002:3400"}},
      {"32-bit memory repeats the value",
       4,
       2,
       ORDER_LS,
       0xA5C3,
       2,
       2,
       {"0 data@0000:A5C3", "1 data@0000:A5C3", "0 data@0002:1234", "1 data@0002:0000"}},
  };
  for (const fill_case& c : cases) {
    restart();
    current_run().settings.image = 1;
    current_run().settings.order = c.order;
    add_range({.memwidth = c.memwidth, .romwidth = c.romwidth, .fill = c.fill});
    section_spec& spec = add_section({.load_addr = c.gap, .size = 1, .datawidth = c.datawidth});
    seal_sections();
    placing.owner = &spec;
    // One 16-bit datum 0x1234 of a little-endian file (after compaction an
    // 8-bit datum 0x34 and a zero pad byte).
    std::string datum = c.datawidth == 1 ? "3400" : c.memwidth == 4 ? "34120000" : "3412";
    place(c.gap, datum);
    EXPECT_EQ(data_calls(), c.expected) << c.what;
  }
}

TEST_F(placement_test, WithoutImageAGapWritesNothing) {
  add_range({.fill = 0xFFFF});
  add_section({.load_addr = 3, .size = 1});
  seal_sections();
  placing.owner = specs[0];
  place(3, "3412");
  EXPECT_EQ(calls, (calls_t{"0 open", "0 start@0003", "0 data@0003:1234"}));
}

TEST_F(placement_test, SectionRunsFromOneRangeIntoTheNext) {
  memory_range& first = add_range({.name = "A", .origin = 0, .end = 0x81});
  memory_range& second = add_range({.name = "B", .origin = 0x82, .end = 0xFF});
  section_spec& spec = add_section({.load_addr = 0x80, .size = 4});
  seal_sections();
  placing.owner = &spec;
  place(0x80, "0100 0200 0300 0400");
  EXPECT_EQ(calls,
            (calls_t{"0 open", "0 start@0080", "0 data@0080:0001", "0 data@0081:0002", "0 end",
                     "0 close", "0 open", "0 start@0082", "0 data@0082:0003", "0 data@0083:0004"}));
  EXPECT_STREQ(first.name, "A");
  EXPECT_EQ(at().range, &second);
  EXPECT_EQ(progress(spec).range, &second);
  EXPECT_EQ(progress(spec).start_addr, 0x82u);
  EXPECT_EQ(progress(spec).end_addr, 0x83u);
}

// A 16-bit datum of an 8-bit memory cut by a range end keeps its bytes in
// their places: under MS its high byte at the lower address.
TEST_F(placement_test, DatumCutByARangeEndKeepsItsByteOrder) {
  current_run().settings.order = ORDER_MS;
  add_range({.name = "A", .origin = 0, .end = 0x80, .memwidth = 1, .romwidth = 1});
  add_range({.name = "B", .origin = 0x81, .end = 0xFF, .memwidth = 1, .romwidth = 1});
  add_section({.load_addr = 0x40, .size = 2, .paddr = 0x7F});
  seal_sections();
  placing.owner = specs[0];
  place(0x7F, "3412 7856");
  EXPECT_EQ(data_calls(),
            (calls_t{"0 data@007f:12", "0 data@0080:34", "0 data@0081:56", "0 data@0082:78"}));
}

// A finished range's block is written once what was being placed in it is
// complete; a range not finished yet has none.
TEST_F(placement_test, FinishedRangeWritesItsMapBlock) {
  add_range({.name = "A", .origin = 0, .end = 0xFF});
  add_range({.name = "B", .page = 1});
  add_section({.load_addr = 0x80, .size = 1});
  seal_sections();
  temp_dir map_dir;
  current_run().map->map_file = std::fopen((map_dir / "prog.map").c_str(), "w");
  ASSERT_NE(current_run().map->map_file, nullptr);
  placing.owner = specs[0];
  place(0x80, "3412");
  EXPECT_TRUE(next_range(current_run()));
  // The block waits until the section being placed is complete.
  write_finished_range_maps(current_run());
  std::fclose(current_run().map->map_file);
  current_run().map->map_file = nullptr;
  std::string map = map_dir.read("prog.map");
  EXPECT_NE(map.find("00000000..000000ff  Page=0"), std::string::npos) << map;
  EXPECT_EQ(map.find("Page=1"), std::string::npos) << map;
  EXPECT_EQ(at().range, ranges[1]);
}

// A table word goes where its owner's page says, and the placement, the
// record and a warning about it are the owner's: the section entry whose piece is
// being loaded stays untouched.
TEST_F(placement_test, TableWordIsPlacedForItsOwnerNotForTheCurrentSpec) {
  add_range({.name = "A", .origin = 0, .end = 0xFF});
  add_range({.name = "B", .page = 1, .origin = 0, .end = 0xFF});
  section_spec& text = add_section({.name = ".text", .load_addr = 0x80, .size = 1});
  section_spec& owner =
      add_section({.name = ".boot", .load_addr = 0x2000, .size = 1, .page = 1, .flags = SPEC_BOOT});
  seal_sections();
  table_placer table(current_run());
  table.begin_table_block(&owner);
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(table.place_word(0x1234, 0x10, &owner));
  // Behind the range's position on the owner's page: unplaceable, for the
  // table.
  EXPECT_TRUE(table.place_word(0x5678, 0x05, &owner));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            ">> WARNING: boot table falls in unconfigured memory at 05h\n");

  EXPECT_EQ(progress_of(current_run(), text), nullptr);
  EXPECT_TRUE(progress(owner).reported);
  EXPECT_EQ(progress(owner).range, ranges[1]);
  EXPECT_EQ(progress(owner).start_addr, 0x10u);
  EXPECT_EQ(progress(owner).end_addr, 0x10u);
  EXPECT_EQ(data_calls(), (calls_t{"0 data@0010:1234"}));
  const std::span<const placed_stretch> in_b = current_run().engine->placement.in_range(ranges[1]);
  ASSERT_EQ(in_b.size(), 1u);
  EXPECT_EQ(in_b[0].kind, stretch_kind::boot_table);
  EXPECT_EQ(in_b[0].spec, &owner);
  EXPECT_TRUE(in_b[0].dropped);
}

}  // namespace
