// Memory ranges: the ROMS actions, range checks, defaults and file names.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "memcfg_fixture.h"
#include "support/run_parts.h"
#include "support/stop_capture.h"
#include "support/test_run.h"

namespace memcfg_cases {

// One range entry as a ROMS directive would give it; 0 bits = not given.
struct range_entry {
  // The defaults let a case name just the fields it cares about. Expected messages rely on the
  // name R0 wherever a case gives no other. The pointer is not owned, so the text must live as
  // long as the entry.
  const char* name = "R0";
  int32_t page = 0;
  // Optional because 0 is a real origin, and a length of 0 is an input that has to reach the
  // checks.
  std::optional<uint32_t> origin = {};
  std::optional<uint32_t> length = {};
  int32_t rom_bits = 0;
  int32_t mem_bits = 0;
  std::vector<std::string> files = {};
};

// Replays one entry in the order a directive would. The page is set before the range begins, and
// for each entry, so a page from an earlier entry does not carry over.
void define_range(const range_entry& entry) {
  set_range_page(current_run(), entry.page);
  begin_range(current_run(), entry.name);
  // Tests whether a value is present, not whether it is nonzero, so an origin of 0 is still passed
  // on. The widths below work differently: 0 skips the call, and a case for an explicit zero width
  // must call the setter itself.
  if (entry.origin) set_range_origin(current_run(), *entry.origin);
  if (entry.length) set_range_length(current_run(), *entry.length);
  if (entry.rom_bits) set_range_romwidth(current_run(), entry.rom_bits);
  if (entry.mem_bits) set_range_memwidth(current_run(), entry.mem_bits);
  for (const std::string& file : entry.files) add_range_file(current_run(), file.c_str());
  end_range(current_run());
}

// Opens one directive for the whole list. An empty list still counts as a directive, only without
// ranges. Calling this twice without a reset in between would add the "ROMS directive redefined"
// error.
void define_ranges(const std::vector<range_entry>& entries) {
  begin_roms(current_run());
  for (const range_entry& entry : entries) define_range(entry);
}

using ranges_test = memcfg_test;
using ranges_fatal_test = memcfg_fatal_test;

// ---------------------------------------------------------------------------
// Without ROMS: the two default ranges and their generated names.

struct default_case {
  // Input widths are the settings in bytes; the expected ones may differ where the format demands
  // wider ROMs. The outer index of files is the page, the inner one the file's lane.
  const char* label;
  int format;
  int32_t romwidth;  // settings, bytes
  int32_t memwidth;
  const char* coff_name;
  int32_t expect_romwidth;
  int32_t expect_memwidth;
  std::vector<std::vector<std::string>> files;
};

// The file count is memory width over ROM width, so 4 over 1 gives four names. In a suffix such as
// i10 the first digit is the range and the second the file. The tagged format raises a ROM width
// of 1 to 2, which leaves one file per range. The folder of the COFF name is dropped.
const default_case default_cases[] = {
    {"intel_default_widths",
     FMT_INTEL,
     1,
     2,
     "prog.out",
     1,
     2,
     {{"prog.i00", "prog.i01"}, {"prog.i10", "prog.i11"}}},
    {"intel_16_bit_roms", FMT_INTEL, 2, 2, "prog.out", 2, 2, {{"prog.i00"}, {"prog.i10"}}},
    {"tektronix_name_in_folder",
     FMT_TEKTRONIX,
     1,
     2,
     "work/build/prog.out",
     1,
     2,
     {{"prog.x00", "prog.x01"}, {"prog.x10", "prog.x11"}}},
    {"qz_tagged_widens_roms", FMT_TAGGED, 1, 2, "prog.out", 2, 2, {{"prog.t00"}, {"prog.t10"}}},
    {"motorola_32_bit_memory",
     FMT_MOTOROLA,
     1,
     4,
     "prog.out",
     1,
     4,
     {{"prog.m00", "prog.m01", "prog.m02", "prog.m03"},
      {"prog.m10", "prog.m11", "prog.m12", "prog.m13"}}},
};

class default_ranges_test : public memcfg_test,
                            public ::testing::WithParamInterface<default_case> {};

TEST_P(default_ranges_test, CoverBothPagesAndNameTheirFiles) {
  const default_case& c = GetParam();
  current_run().settings.format = c.format;
  current_run().settings.romwidth = c.romwidth;
  current_run().settings.memwidth = c.memwidth;
  // A value unlike any default shows that both ranges took their fill from the settings.
  current_run().settings.fill = 0xBEEF;
  set_coff_name(c.coff_name);
  // No directive was opened, so this call has to create the two default ranges itself.
  EXPECT_TRUE(finish_ranges(current_run()));

  std::vector<const memory_range*> list = ranges();
  ASSERT_EQ(list.size(), 2u);
  const char* names[] = {"*DEFAULT*", "*DEFAULT PAGE 1*"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_STREQ(list[i]->name, names[i]);
    EXPECT_EQ(list[i]->page, static_cast<int32_t>(i));
    EXPECT_EQ(list[i]->origin, 0u);
    EXPECT_EQ(list[i]->end, 0xFFFFFFu);
    // The end is inclusive, so 0 to 0xFFFFFF holds 0x1000000 addresses, one more than the end.
    EXPECT_EQ(list[i]->length, 0x1000000u);
    // The data pass starts each range at its origin.
    enter_range(current_run(), list[i]);
    EXPECT_EQ(current_run().engine->at.next_addr, 0u);
    EXPECT_EQ(list[i]->romwidth, c.expect_romwidth);
    EXPECT_EQ(list[i]->memwidth, c.expect_memwidth);
    EXPECT_EQ(list[i]->fill, 0xBEEFu);
    EXPECT_EQ(used_files(list[i]), c.files[i]);
  }
  EXPECT_EQ(messages(), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, default_ranges_test, ::testing::ValuesIn(default_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The end of an entry: origin, end and length completed and checked.

struct extent_case {
  // Expected values are given for rejected entries too, because the range keeps its computed
  // origin, end and length after the error is reported.
  const char* label;
  int image;
  std::optional<uint32_t> origin;
  std::optional<uint32_t> length;
  uint32_t expect_origin;
  uint32_t expect_end;
  uint32_t expect_length;
  std::string messages;
};

// The end is origin + length - 1 in 32 bits: 0xFFFFFF00 with 0x101 wraps to 0 and is refused,
// while 0x100 ends exactly at 0xFFFFFFFF and is accepted. With no length the end is 0xFFFFFF and
// the length is computed back from it, so an origin of 0x1000001 yields 0xFFFFFFFF and an error.
// All ones counts as not given, for origin and length alike.
const extent_case extent_cases[] = {
    // 0x8000 to 0xFFFFFF inclusive holds 0xFF8000 addresses.
    {"origin_only", 0, 0x8000, {}, 0x8000, 0xFFFFFF, 0xFF8000, ""},
    {"nothing_given", 0, {}, {}, 0, 0xFFFFFF, 0x1000000, ""},
    {"nothing_given_with_image",
     1,
     {},
     {},
     0,
     0xFFFFFF,
     0x1000000,
     error_line("origin missing on R0 (required for -image)") +
         error_line("length missing on R0 (required for -image)")},
    {"length_missing_with_image",
     1,
     0x100,
     {},
     0x100,
     0xFFFFFF,
     0xFFFF00,
     error_line("length missing on R0 (required for -image)")},
    {"both_given_with_image", 1, 0x100, 0x10, 0x100, 0x10F, 0x10, ""},
    // A length of 0 is no range, also where origin - 1 wraps to the top.
    {"length_zero_at_zero", 0, 0, 0, 0, 0xFFFFFFFF, 0, error_line("invalid length on R0")},
    {"length_zero_at_zero_with_image", 1, 0, 0, 0, 0xFFFFFFFF, 0,
     error_line("invalid length on R0")},
    {"length_zero_elsewhere", 0, 5, 0, 5, 4, 0, error_line("invalid length on R0")},
    {"wraps_past_top", 0, 0xFFFFFF00, 0x101, 0xFFFFFF00, 0, 0x101,
     error_line("invalid length on R0")},
    {"ends_at_top", 0, 0xFFFFFF00, 0x100, 0xFFFFFF00, 0xFFFFFFFF, 0x100, ""},
    {"all_ones_origin_is_not_given", 1, 0xFFFFFFFF, 0x10, 0, 0xF, 0x10,
     error_line("origin missing on R0 (required for -image)")},
    {"origin_past_default_end",
     0,
     0x1000001,
     {},
     0x1000001,
     0xFFFFFF,
     0xFFFFFFFF,
     error_line("invalid length on R0")},
    {"all_ones_length_is_not_given", 0, 0x10, 0xFFFFFFFF, 0x10, 0xFFFFFF, 0xFFFFF0, ""},
};

class range_extent_test : public memcfg_test, public ::testing::WithParamInterface<extent_case> {};

TEST_P(range_extent_test, IsCompletedAtTheEndOfTheEntry) {
  const extent_case& c = GetParam();
  current_run().settings.image = c.image;
  // Both values are passed as optionals, so an absent one skips its setter. The checks run as the
  // entry ends; finish_ranges is not needed for them.
  define_ranges({{.origin = c.origin, .length = c.length}});
  ASSERT_EQ(ranges().size(), 1u);
  EXPECT_EQ(current_run().memcfg->range_list->origin, c.expect_origin);
  EXPECT_EQ(current_run().memcfg->range_list->end, c.expect_end);
  EXPECT_EQ(current_run().memcfg->range_list->length, c.expect_length);
  enter_range(current_run(), current_run().memcfg->range_list);
  EXPECT_EQ(current_run().engine->at.next_addr, c.expect_origin);
  // Ending the entry leaves no current range, and entering a range for output does not set one
  // again.
  EXPECT_EQ(current_run().memcfg->cur_range, nullptr);
  EXPECT_EQ(messages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, range_extent_test, ::testing::ValuesIn(extent_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Attributes: redefinitions, width checks and the fill value.

struct attribute_case {
  const char* label;
  // Lambdas without captures convert to this plain function pointer, so each case can hold its own
  // sequence of calls.
  void (*give)();  // attribute calls on the range "R0"
  // Widths are stored in bytes, with -1 while none has been accepted. An unset fill reads as 0,
  // the same as a fill given as 0.
  int32_t romwidth;
  int32_t memwidth;
  uint32_t fill;
  std::string messages;
};

// Accepted widths are converted from bits to bytes, 64 to 8. A second value is an error but still
// replaces the first, unless it is illegal: 8 followed by 12 keeps 1 byte and reports both
// problems. A memory width of 32 draws a warning and is taken, whereas 24 draws that warning and a
// refusal. Fill keeps the low 16 bits, so 0x12345 becomes 0x2345.
const attribute_case attribute_cases[] = {
    {"width_64", [] { set_range_romwidth(current_run(), 64); }, 8, -1, 0, ""},
    {"width_twice",
     [] {
       set_range_romwidth(current_run(), 8);
       set_range_romwidth(current_run(), 16);
     },
     2, -1, 0, error_line("width redefined for R0")},
    {"width_twice_second_illegal",
     [] {
       set_range_romwidth(current_run(), 8);
       set_range_romwidth(current_run(), 12);
     },
     1, -1, 0,
     error_line("width redefined for R0") + warning_line("illegal width of 12 specified for R0")},
    {"width_12", [] { set_range_romwidth(current_run(), 12); }, -1, -1, 0,
     warning_line("illegal width of 12 specified for R0")},
    {"width_24", [] { set_range_romwidth(current_run(), 24); }, -1, -1, 0,
     warning_line("illegal width of 24 specified for R0")},
    {"width_4", [] { set_range_romwidth(current_run(), 4); }, -1, -1, 0,
     warning_line("illegal width of 4 specified for R0")},
    {"width_0", [] { set_range_romwidth(current_run(), 0); }, -1, -1, 0,
     warning_line("illegal width of 0 specified for R0")},
    // The top bit alone is a single bit and a multiple of 8, but no width.
    {"width_sign_bit", [] { set_range_romwidth(current_run(), INT32_MIN); }, -1, -1, 0,
     warning_line("illegal width of -2147483648 specified for R0")},
    {"memwidth_16", [] { set_range_memwidth(current_run(), 16); }, -1, 2, 0, ""},
    {"memwidth_twice",
     [] {
       set_range_memwidth(current_run(), 8);
       set_range_memwidth(current_run(), 16);
     },
     -1, 2, 0, error_line("memory width redefined for R0")},
    {"memwidth_32_is_taken", [] { set_range_memwidth(current_run(), 32); }, -1, 4, 0,
     warning_line("memwidth(32) is greater than target width(16)")},
    {"memwidth_24", [] { set_range_memwidth(current_run(), 24); }, -1, -1, 0,
     warning_line("memwidth(24) is greater than target width(16)") +
         warning_line("illegal memory width of 24 specified for R0")},
    {"memwidth_12", [] { set_range_memwidth(current_run(), 12); }, -1, -1, 0,
     warning_line("illegal memory width of 12 specified for R0")},
    {"memwidth_negative", [] { set_range_memwidth(current_run(), -8); }, -1, -1, 0,
     warning_line("memwidth(-8) is greater than target width(16)") +
         warning_line("illegal memory width of -8 specified for R0")},
    {"fill_16_bits", [] { set_range_fill(current_run(), 0xFFFF); }, -1, -1, 0xFFFF, ""},
    {"fill_twice",
     [] {
       set_range_fill(current_run(), 1);
       set_range_fill(current_run(), 2);
     },
     -1, -1, 2, error_line("fill redefined for R0")},
    {"fill_truncated", [] { set_range_fill(current_run(), 0x12345); }, -1, -1, 0x2345,
     warning_line("fill value truncated to 2 bytes: 2345")},
    {"fill_truncated_to_zero", [] { set_range_fill(current_run(), 0xABC0000); }, -1, -1, 0,
     warning_line("fill value truncated to 2 bytes: 0000")},
};

class range_attribute_test : public memcfg_test,
                             public ::testing::WithParamInterface<attribute_case> {};

TEST_P(range_attribute_test, TakesValidValuesAndReportsTheRest) {
  const attribute_case& c = GetParam();
  begin_roms(current_run());
  begin_range(current_run(), "R0");
  c.give();
  // The entry is still open here, so the values are seen as the setters left them, before missing
  // widths are completed from the settings.
  EXPECT_EQ(current_run().memcfg->cur_range->romwidth, c.romwidth);
  EXPECT_EQ(current_run().memcfg->cur_range->memwidth, c.memwidth);
  EXPECT_EQ(current_run().memcfg->cur_range->fill, c.fill);
  EXPECT_EQ(messages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, range_attribute_test, ::testing::ValuesIn(attribute_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ranges_test, OriginAndLengthRedefinedTakeTheLaterValue) {
  begin_roms(current_run());
  begin_range(current_run(), "R0");
  set_range_origin(current_run(), 0x10);
  set_range_origin(current_run(), 0x20);
  set_range_length(current_run(), 0x10);
  set_range_length(current_run(), 0x30);
  end_range(current_run());
  EXPECT_EQ(current_run().memcfg->range_list->origin, 0x20u);
  // Both later values count: 0x20 + 0x30 - 1 gives 0x4F.
  EXPECT_EQ(current_run().memcfg->range_list->end, 0x4Fu);
  EXPECT_EQ(messages(),
            error_line("origin redefined for R0") + error_line("length redefined for R0"));
}

TEST_F(ranges_test, AttributesOutsideAnEntryAreIgnored) {
  begin_roms(current_run());
  // No range has been begun, so there is nothing to attach these to. The width of 12 and the
  // oversized fill would draw warnings inside an entry, but here they pass silently, and end_range
  // adds no range.
  set_range_origin(current_run(), 1);
  set_range_length(current_run(), 1);
  set_range_romwidth(current_run(), 12);
  set_range_memwidth(current_run(), 12);
  set_range_fill(current_run(), 0x12345);
  add_range_file(current_run(), "x");
  end_range(current_run());
  EXPECT_EQ(current_run().memcfg->range_list, nullptr);
  EXPECT_EQ(messages(), "");
}

// ---------------------------------------------------------------------------
// Order of ranges: only the previous range is compared.

struct order_case {
  // The expected text covers the whole list, so a case also proves that no other pair of ranges is
  // reported.
  const char* label;
  std::vector<range_entry> entries;
  std::string messages;
};

// A range of length 0x100 at 0 ends at 0xFF. A next origin of 0xFF is accepted, while 0xFE is
// reported. The page outranks the address: a higher page may restart at 0, but a lower page is out
// of order whatever its origin. In the last case C at 0x20 is measured against B, which ends at
// 0xF, and not against A.
const order_case order_cases[] = {
    {"starts_at_previous_end",
     {{.name = "A", .origin = 0, .length = 0x100}, {.name = "B", .origin = 0xFF, .length = 0x10}},
     ""},
    {"starts_below_previous_end",
     {{.name = "A", .origin = 0, .length = 0x100}, {.name = "B", .origin = 0xFE, .length = 0x10}},
     error_line("memory ranges A and B out of order")},
    {"lower_page",
     {{.name = "A", .page = 1, .origin = 0, .length = 0x10},
      {.name = "B", .page = 0, .origin = 0x1000, .length = 0x10}},
     error_line("memory ranges A and B out of order")},
    {"higher_page_lower_address",
     {{.name = "A", .page = 0, .origin = 0x1000, .length = 0x10},
      {.name = "B", .page = 1, .origin = 0, .length = 0x10}},
     ""},
    {"only_the_last_range_is_compared",
     {{.name = "A", .origin = 0x1000, .length = 0x100},
      {.name = "B", .origin = 0, .length = 0x10},
      {.name = "C", .origin = 0x20, .length = 0x10}},
     error_line("memory ranges A and B out of order")},
};

class range_order_test : public memcfg_test, public ::testing::WithParamInterface<order_case> {};

TEST_P(range_order_test, IsCheckedAgainstThePreviousRange) {
  const order_case& c = GetParam();
  define_ranges(c.entries);
  std::vector<const memory_range*> list = ranges();
  // Ranges reported as out of order are still kept, in the order they were defined.
  ASSERT_EQ(list.size(), c.entries.size());
  for (size_t i = 0; i < list.size(); ++i) EXPECT_STREQ(list[i]->name, c.entries[i].name);
  EXPECT_EQ(messages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, range_order_test, ::testing::ValuesIn(order_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Names, pages and a second directive.

TEST_F(ranges_test, LongNamesAreCutAndEqualNamesKept) {
  // Must outlive the entries below, which hold a bare pointer to its text. Of the 40 characters 31
  // are kept, and the two ranges then having the same name is no error.
  const std::string long_name(40, 'n');
  define_ranges({{.name = long_name.c_str(), .origin = 0, .length = 0x10},
                 {.name = long_name.c_str(), .origin = 0x10, .length = 0x10}});
  std::vector<const memory_range*> list = ranges();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(std::string(list[0]->name), std::string(31, 'n'));
  EXPECT_EQ(std::string(list[1]->name), std::string(31, 'n'));
  EXPECT_EQ(messages(), "");
}

TEST_F(ranges_test, PageDesignatorHoldsUntilTheNextDirective) {
  begin_roms(current_run());
  set_range_page(current_run(), 1);
  begin_range(current_run(), "A");
  end_range(current_run());
  // Neither A nor B has an extent, so each spans 0 to 0xFFFFFF on page 1. B therefore starts below
  // the end of A, which explains the first expected message.
  begin_range(current_run(), "B");
  end_range(current_run());
  // A second directive is reported and puts the page back to 0, but the ranges of the first one
  // stay in the list. C on page 0 then follows B on page 1 and is out of order.
  begin_roms(current_run());
  begin_range(current_run(), "C");
  set_range_origin(current_run(), 0);
  end_range(current_run());
  std::vector<const memory_range*> list = ranges();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->page, 1);
  EXPECT_EQ(list[1]->page, 1);
  EXPECT_EQ(list[2]->page, 0);
  EXPECT_EQ(messages(), error_line("memory ranges A and B out of order") +
                            error_line("ROMS directive redefined") +
                            error_line("memory ranges B and C out of order"));
}

// ---------------------------------------------------------------------------
// Completion of the whole configuration.

struct width_case {
  // Settings and expected widths are in bytes, the two given in the directive in bits, with 0 for
  // not given.
  const char* label;
  int format;
  int32_t settings_romwidth;
  int32_t rom_bits;
  int32_t mem_bits;
  int32_t expect_romwidth;
  int32_t expect_memwidth;
};

// Given widths of 16 and 32 bits become 2 and 4 bytes. The illegal 12 was refused by the setter,
// so completion treats it as missing and takes 2 from the settings. The tagged format raises both
// 8-bit widths to 2 bytes; Intel leaves them at 1.
const width_case width_cases[] = {
    {"given_widths_kept", FMT_INTEL, 1, 16, 32, 2, 4},
    {"missing_widths_from_settings", FMT_INTEL, 2, 0, 0, 2, 2},
    {"illegal_width_falls_back", FMT_INTEL, 2, 12, 0, 2, 2},
    {"qz_tagged_widens_8_bit_memory", FMT_TAGGED, 1, 8, 8, 2, 2},
    {"intel_keeps_8_bit_memory", FMT_INTEL, 1, 8, 8, 1, 1},
};

class range_width_test : public memcfg_test, public ::testing::WithParamInterface<width_case> {};

TEST_P(range_width_test, IsCompletedAndRaisedToTheFormatMinimum) {
  const width_case& c = GetParam();
  current_run().settings.format = c.format;
  current_run().settings.romwidth = c.settings_romwidth;
  set_coff_name("prog.out");
  define_ranges({{.origin = 0, .length = 0x100, .rom_bits = c.rom_bits, .mem_bits = c.mem_bits}});
  // Discards the warnings drawn while defining the range, such as the one for an illegal width,
  // since this test is about the completed widths.
  messages();
  EXPECT_TRUE(finish_ranges(current_run()));
  EXPECT_EQ(current_run().memcfg->range_list->romwidth, c.expect_romwidth);
  EXPECT_EQ(current_run().memcfg->range_list->memwidth, c.expect_memwidth);
}

INSTANTIATE_TEST_SUITE_P(Cases, range_width_test, ::testing::ValuesIn(width_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(ranges_test, ImageWithoutRangesIsAnErrorButDefaultsAreMade) {
  current_run().settings.image = 1;
  set_coff_name("prog.out");
  // The missing directive raises the severity to an error, yet the call still succeeds and
  // supplies both default ranges.
  EXPECT_TRUE(finish_ranges(current_run()));
  EXPECT_EQ(ranges().size(), 2u);
  EXPECT_EQ(messages(), error_line("-image requires ROMS directive"));
  EXPECT_EQ(current_run().max_severity, SEV_ERROR);
}

TEST_F(ranges_test, ImageGivenAfterTheRangesReportsNothingMissing) {
  set_coff_name("prog.out");
  define_ranges({{}});
  // Missing origin and length are checked as an entry ends, when image was still off. Finishing
  // the configuration does not repeat that check.
  current_run().settings.image = 1;
  EXPECT_TRUE(finish_ranges(current_run()));
  EXPECT_EQ(messages(), "");
}

TEST_F(ranges_test, ZeroNeedsImage) {
  set_coff_name("prog.out");
  current_run().settings.zero = 1;
  EXPECT_TRUE(finish_ranges(current_run()));
  // The option is switched off as well as reported, so later code sees it as not given.
  EXPECT_EQ(current_run().settings.zero, 0);
  EXPECT_EQ(messages(), warning_line("-zero requires -image: ignored"));

  // Starts a second configuration in the same test. The first one cleared zero, so it has to be
  // set again along with image.
  reset_memcfg_state();
  current_run().settings.zero = 1;
  current_run().settings.image = 1;
  define_ranges({{.origin = 0, .length = 0x10}});
  EXPECT_TRUE(finish_ranges(current_run()));
  EXPECT_EQ(current_run().settings.zero, 1);
  EXPECT_EQ(messages(), "");
}

TEST_F(ranges_test, FillComesFromTheRangeOrTheSettings) {
  set_coff_name("prog.out");
  current_run().settings.fill = 0x1234;
  begin_roms(current_run());
  begin_range(current_run(), "OWN");
  set_range_origin(current_run(), 0);
  set_range_length(current_run(), 0x10);
  // An explicit 0 must win over the 0x1234 of the settings, so whether a fill was given cannot be
  // told from its value alone.
  set_range_fill(current_run(), 0);
  end_range(current_run());
  // Joins the directive opened above, which is why define_range is called directly and not
  // define_ranges.
  define_range({.name = "SETTINGS", .origin = 0x10, .length = 0x10});
  EXPECT_TRUE(finish_ranges(current_run()));
  EXPECT_EQ(current_run().memcfg->range_list->fill, 0u);
  EXPECT_EQ(current_run().memcfg->range_list->next->fill, 0x1234u);
}

// Only a range on the table's page holds the table's address.
TEST_F(ranges_test, BootMemoryWidthIsThatOfTheRangeHoldingTheTableOnItsPage) {
  // Hides the fixture's ranges() within this test. WIDE holds the single address 0x100 on page 1,
  // the exact place of the table, while NARROW covers the same address on page 0. ELSEWHERE shares
  // page 0 but starts beyond it.
  const std::vector<range_entry> ranges = {
      {.name = "NARROW", .origin = 0, .length = 0x1000, .mem_bits = 16},
      {.name = "ELSEWHERE", .origin = 0x1000, .length = 0x1000, .mem_bits = 64},
      {.name = "WIDE", .page = 1, .origin = 0x100, .length = 1, .mem_bits = 32}};
  for (auto [page, memwidth] : {std::pair{0, 2}, std::pair{1, 4}}) {
    reset_memcfg_state();
    set_coff_name("prog.out");
    current_run().boot.origin = 0x100;
    current_run().boot.page = page;
    // Cleared on each pass so that a width left from the pass before cannot satisfy the check.
    current_run().boot.memwidth = 0;
    define_ranges(ranges);
    EXPECT_TRUE(finish_ranges(current_run()));
    EXPECT_EQ(current_run().boot.memwidth, memwidth) << "table on page " << page;
  }
  current_run().boot.page = 0;

  reset_memcfg_state();
  // With no table address there is no range to look up, so the width of 2 must survive although
  // the range below is 4 bytes wide.
  current_run().boot.origin = NOT_GIVEN;
  current_run().boot.memwidth = 2;
  define_ranges({{.origin = 0, .mem_bits = 32}});
  EXPECT_TRUE(finish_ranges(current_run()));
  EXPECT_EQ(current_run().boot.memwidth, 2);
}

// ---------------------------------------------------------------------------
// Output file names: given, from -o, or generated.

struct naming_case {
  // Pending names are those collected from -o. The outer index of files is the range, and
  // pending_left holds what no range took.
  const char* label;
  const char* coff_name;
  std::vector<range_entry> entries;
  std::vector<std::string> pending;
  std::vector<std::vector<std::string>> files;
  std::string messages;
  std::vector<std::string> pending_left = {};
};

// With default widths a range needs two files. Its own names come first, then pending ones, then
// generated ones, which keep their lane number: after a, b and c the fourth is prog.i3. Too few
// own names is an error even when pending names make up the difference. One range gives suffixes
// with one digit, two ranges give two. Surplus names of a range are reported and not used, and
// pending names are then left alone.
const naming_case naming_cases[] = {
    {"one_range_one_digit", "prog.out", {{.origin = 0}}, {}, {{"prog.i0", "prog.i1"}}, ""},
    {"extension_of_the_base_is_replaced",
     "prog.old.out",
     {{.origin = 0}},
     {},
     {{"prog.i0", "prog.i1"}},
     ""},
    {"generated_in_current_folder",
     "/tmp/x.d/prog.out",
     {{.origin = 0}},
     {},
     {{"prog.i0", "prog.i1"}},
     ""},
    {"two_ranges_two_digits",
     "prog.out",
     {{.name = "A", .origin = 0, .length = 0x100}, {.name = "B", .origin = 0x100}},
     {},
     {{"prog.i00", "prog.i01"}, {"prog.i10", "prog.i11"}},
     ""},
    {"rom_wider_than_memory",
     "prog.out",
     {{.origin = 0, .rom_bits = 32, .mem_bits = 16}},
     {},
     {{"prog.i0"}},
     ""},
    {"64_bit_memory_8_files",
     "prog.out",
     {{.origin = 0, .rom_bits = 8, .mem_bits = 64}},
     {},
     {{"prog.i0", "prog.i1", "prog.i2", "prog.i3", "prog.i4", "prog.i5", "prog.i6", "prog.i7"}},
     warning_line("memwidth(64) is greater than target width(16)")},
    {"three_of_four_then_generated",
     "prog.out",
     {{.origin = 0, .rom_bits = 8, .mem_bits = 32, .files = {"a", "b", "c"}}},
     {},
     {{"a", "b", "c", "prog.i3"}},
     warning_line("memwidth(32) is greater than target width(16)") +
         error_line("not enough output files for R0 (3 given, 4 needed)")},
    {"three_of_four_then_pending",
     "prog.out",
     {{.origin = 0, .rom_bits = 8, .mem_bits = 32, .files = {"a", "b", "c"}}},
     {"d"},
     {{"a", "b", "c", "d"}},
     warning_line("memwidth(32) is greater than target width(16)") +
         error_line("not enough output files for R0 (3 given, 4 needed)")},
    {"pending_first_come_first_served",
     "prog.out",
     {{.name = "A", .origin = 0, .length = 0x100}, {.name = "B", .origin = 0x100}},
     {"x", "y", "z"},
     {{"x", "y"}, {"z", "prog.i11"}},
     ""},
    {"own_names_before_pending",
     "prog.out",
     {{.name = "A", .origin = 0, .length = 0x100, .files = {"a"}}, {.name = "B", .origin = 0x100}},
     {"p", "q", "r", "s"},
     {{"a", "p"}, {"q", "r"}},
     error_line("not enough output files for A (1 given, 2 needed)"),
     {"s"}},
    {"too_many_names",
     "prog.out",
     {{.origin = 0, .rom_bits = 16, .mem_bits = 16, .files = {"a", "b"}}},
     {"p"},
     {{"a"}},
     warning_line("too many output files for R0 (2 given, 1 used)"),
     {"p"}},
};

class range_naming_test : public memcfg_test, public ::testing::WithParamInterface<naming_case> {};

TEST_P(range_naming_test, GivesEveryRangeTheFilesItNeeds) {
  const naming_case& c = GetParam();
  current_run().settings.format = FMT_INTEL;
  set_coff_name(c.coff_name);
  // Queued before any range exists; they are handed out in range order, so A is served before B.
  add_pending(c.pending);
  define_ranges(c.entries);
  EXPECT_TRUE(finish_ranges(current_run()));
  std::vector<const memory_range*> list = ranges();
  ASSERT_EQ(list.size(), c.files.size());
  // used_files stops at the number of files the range needs, so a surplus name does not appear in
  // the comparison.
  for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(used_files(list[i]), c.files[i]) << i;
  std::vector<std::string> left;
  for (output_file* file = current_run().memcfg->pending_names; file != nullptr; file = file->next)
    left.emplace_back(file->name);
  EXPECT_EQ(left, c.pending_left);
  EXPECT_EQ(messages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, range_naming_test, ::testing::ValuesIn(naming_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Configurations the output path cannot carry end the run.

struct fatal_case {
  // Each message is matched as literal text, which allows warnings from defining the range to come
  // before it.
  const char* label;
  int32_t settings_romwidth;  // bytes
  std::vector<range_entry> entries;
  std::string message;
};

// A ROM width of 3 bytes is 24 bits, which does not go together with a memory width of 16. Memory
// of 128 bits over 8-bit ROMs would need 128 / 8 = 16 files, twice the supported 8. The last case
// needs one file but exceeds the 64 bits a ROM may have.
const fatal_case fatal_cases[] = {
    {"not_a_factor", 3, {}, "memwidth(16) not a factor of romwidth(24) (aborting)"},
    {"more_files_than_lanes",
     1,
     {{.origin = 0, .rom_bits = 8, .mem_bits = 128}},
     "range R0 needs 16 output files, at most 8 are supported (aborting)"},
    {"rom_wider_than_64_bits",
     1,
     {{.origin = 0, .rom_bits = 128, .mem_bits = 16}},
     "romwidth(128) of R0 is wider than 64 bits (aborting)"},
};

// Built on the fixture that leaves standard error uncaptured, because the stop check has to read
// the fatal message itself.
class range_fatal_test : public memcfg_fatal_test,
                         public ::testing::WithParamInterface<fatal_case> {};

TEST_P(range_fatal_test, EndsTheRun) {
  const fatal_case& c = GetParam();
  current_run().settings.romwidth = c.settings_romwidth;
  set_coff_name("prog.out");
  EXPECT_STOP(
      {
        define_ranges(c.entries);
        (void)finish_ranges(current_run());
      },
      1, literal_pattern(c.message));
}

INSTANTIATE_TEST_SUITE_P(Cases, range_fatal_test, ::testing::ValuesIn(fatal_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// One check serves the options, whose values come unsigned, and the
// directives, whose values come signed: 2^31 bits is a power of two as an
// option value but a negative width in a directive.
TEST(is_valid_width, TakesWholeBytesInPowersOfTwoFromOptionsAndDirectives) {
  // The list holds 64-bit values, so 0x80000000 stays positive here, as an option would deliver
  // it.
  for (int64_t bits : std::initializer_list<int64_t>{8, 16, 32, 64, 1 << 30, 0x80000000u})
    EXPECT_TRUE(is_valid_width(bits)) << bits;
  // Each value breaks one rule or both: 1 and 4 are powers of two but not whole bytes, 24 and 48
  // are whole bytes but not powers of two, and -8 and INT32_MIN are negative.
  for (int64_t bits : std::initializer_list<int64_t>{0, 1, 4, 12, 24, 48, -8, INT32_MIN})
    EXPECT_FALSE(is_valid_width(bits)) << bits;
  // The same bit pattern as in the accepted list turns negative once it is narrowed to 32 signed
  // bits, and is then refused.
  EXPECT_FALSE(is_valid_width(static_cast<int32_t>(0x80000000u)));
}

TEST(is_single_bit, HoldsForExactlyOneBit) {
  // INT32_MIN has just its top bit set, so it passes here although it is no valid width. The width
  // check therefore needs a test of the sign besides this one.
  for (int32_t value : {1, 2, 8, 0x4000, 0x40000000, INT32_MIN})
    EXPECT_TRUE(is_single_bit(value)) << value;
  for (int32_t value : {0, 3, 12, 24, -1, 0x40000001}) EXPECT_FALSE(is_single_bit(value)) << value;
}

}  // namespace memcfg_cases
