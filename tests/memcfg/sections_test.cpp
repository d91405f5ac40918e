// Section selection: the SECTIONS actions, matching with output addresses,
// and the output order of the section table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "memcfg_fixture.h"
#include "support/section_table_seam.h"
#include "support/stop_capture.h"
#include "support/test_run.h"

namespace memcfg_cases {

// Runs the section selection step against small section tables built in memory and checks which
// sections get converted, at what page and address, and in what order. A test copies a table into
// the current run, adds SECTIONS entries through the same begin, set and end calls that it tests
// elsewhere, then calls select_sections. The outcome is read back from three places: the reordered
// section table, the list of section specs that point into it, and the collected messages. Later
// tests cover the memory width errors and the single SECTIONS actions, which need no section
// table.
section_header section(const char* name, uint16_t page, uint32_t load_addr, uint32_t size,
                       uint32_t data_ptr, uint32_t flags = 0) {
  // Value initialisation zeroes every header field that is not set below.
  section_header header{};
  header.name = name;
  // Both addresses get the same value, so no case here depends on which of the two is read.
  header.phys_addr = load_addr;
  header.load_addr = load_addr;
  header.size = size;
  header.data_ptr = data_ptr;
  header.flags = flags;
  header.page = page;
  return header;
}

// The sections of a small RAM-model program, each there for one rule.
const std::vector<section_header> program_sections = {
    section(".text", 0, 0x1000, 0x100, 0x200),             // plain code, page 0
    section(".data", 1, 0x0800, 0x40, 0x300),              // page 1, lower address than .text
    section(".bss", 1, 0x0900, 0x80, 0),                   // no raw data; the .cinit address base
    section(".cinit", 0, 0x3000, 0x20, 0x340, STYP_COPY),  // RAM-model table
    section(".vectors", 0, 0x0000, 0x4, 0x360),            // lowest address, listed late
    section(".ctab", 0, 0x2000, 0x8, 0x368, STYP_COPY),    // copy flag, but not .cinit
    section(".dummy", 0, 0x4000, 0x4, 0x370, STYP_DSECT),
    section(".noload", 0, 0x4100, 0x4, 0x374, STYP_NOLOAD),
    section(".empty", 0, 0x4200, 0, 0x378),
};

// With no .bss to lend its page and address, .cinit has to stay at its own 0:3000.
const std::vector<section_header> program_without_bss = {
    section(".text", 0, 0x1000, 0x100, 0x200),
    section(".cinit", 0, 0x3000, 0x20, 0x340, STYP_COPY),
};

// A file whose linker kept two output sections of one name.
const std::vector<section_header> program_with_twin = {
    section(".text", 0, 0x1000, 0x100, 0x200),
    section(".text", 0, 0x2000, 0x100, 0x400),
};

void install_sections(const std::vector<section_header>& headers) {
  section_header* table = static_cast<section_header*>(
      run_alloc(current_run(), sizeof(section_header) * headers.size()));
  for (size_t i = 0; i < headers.size(); ++i) table[i] = headers[i];
  give_section_table(current_run(), table, static_cast<int>(headers.size()));
}

// A section entry entry as a SECTIONS directive would give it.
void entry(const char* name, uint32_t paddr = NOT_GIVEN, int32_t bits = 0, bool boot_flag = false) {
  // Optional attributes are set only when the caller gave them, so a plain entry leaves the spec's
  // unset values in place. An address of 0 still counts as given, since NOT_GIVEN is the marker
  // for none; a width of 0 means none.
  begin_section(current_run(), name);
  // An address set after the boot flag is rejected as a redefinition, so a call should pass one or
  // the other, not both.
  if (boot_flag) set_section_boot(current_run());
  if (paddr != NOT_GIVEN) set_section_paddr(current_run(), paddr);
  if (bits) set_section_datawidth(current_run(), bits);
  end_section(current_run());
}

// Passes no address, because a boot-loaded section takes its page and address from the run's boot
// settings.
void boot_entry(const char* name) { entry(name, NOT_GIVEN, 0, true); }

class sections_test : public memcfg_test {
 protected:
  void SetUp() override {
    memcfg_test::SetUp();
    // This name appears in the warning for an entry that matches no section.
    set_coff_name("prog.out");
    // Boot-loaded sections are expected at this origin and page, printed as 0:8000, unless a case
    // changes them.
    current_run().boot.origin = 0x8000;
    current_run().boot.page = 0;
  }

  // The converted sections in output order: name, page, address and flags.
  static std::vector<std::string> selected() {
    std::vector<std::string> lines;
    for (int i = 0; i < current_run().coff->nsections; ++i) {
      // Walking the table rather than the spec list makes the result show the order of the table
      // itself. A header without a spec was not selected and is left out.
      const section_spec* spec = spec_of(&current_run().coff->section_table[i]);
      if (spec == nullptr) continue;
      char line[80];
      // The page is printed as signed, so a page of -1 reads as -1, and the address is the spec's
      // computed one, not the header's. A .cinit placed at the .bss address gives ".cinit 1:900
      // cinit".
      std::snprintf(line, sizeof line, "%s %d:%X%s%s", spec->name, spec->page, spec->paddr,
                    spec->flags & SPEC_BOOT ? " boot" : "",
                    spec->flags & SPEC_CINIT ? " cinit" : "");
      lines.emplace_back(line);
    }
    return lines;
  }

  // Lists all headers, selected or not, to show where the unselected ones end up.
  static std::vector<std::string> table_names() {
    std::vector<std::string> names;
    for (int i = 0; i < current_run().coff->nsections; ++i)
      names.emplace_back(current_run().coff->section_table[i].name);
    return names;
  }

 private:
  static const section_spec* spec_of(const section_header* header) {
    // Matches by header address, not by name. Two sections of one name stay distinct, and a spec
    // still pointing to its header's old place would be missed or paired with the wrong header.
    for (const section_spec* spec = current_run().memcfg->section_list; spec != nullptr;
         spec = spec->next)
      if (spec->section == header) return spec;
    return nullptr;
  }
};

using sections_fatal_test = memcfg_fatal_test;

// ---------------------------------------------------------------------------
// Selection, addresses and order.

struct select_case {
  const char* label;
  // A plain function pointer, so the lambdas can't capture; they reach the run through
  // current_run(). It is called after the table is installed and before selection.
  void (*give)();  // settings and SECTIONS entries
  std::vector<std::string> selected;
  // The complete expected text; an empty string means that nothing may be reported.
  std::string messages;
  // The value that settings.bootload must have after selection, not an input. A case that needs
  // the option switched on does so in give.
  int bootload = 0;
  const std::vector<section_header>* sections = &program_sections;
};

// A computed address is the load address times the data width divided by the memory width, both 16
// bits by default. With 8-bit data 0x1000 becomes 0x1000 * 8 / 16 = 0x800, and with 32-bit data
// 0x2000. Without an address of its own, .cinit is expected at the page and address of .bss, hence
// 1:900.
const select_case select_cases[] = {
    {"no_directive_takes_every_initialized_section",
     [] {},
     {".vectors 0:0", ".text 0:1000", ".ctab 0:2000", ".data 1:800", ".cinit 1:900 cinit"},
     ""},
    {"name_alone_keeps_the_address", [] { entry(".text"); }, {".text 0:1000"}, ""},
    {"datawidth_8_halves_the_address", [] { entry(".text", NOT_GIVEN, 8); }, {".text 0:800"}, ""},
    {"datawidth_32_doubles_the_address",
     [] { entry(".text", NOT_GIVEN, 32); },
     {".text 0:2000"},
     ""},
    {"default_datawidth_from_settings",
     [] {
       // The settings hold widths in bytes while an entry gives bits, so 1 here has the same
       // effect as 8 in the entry above.
       current_run().settings.datawidth = 1;
       entry(".text");
     },
     {".text 0:800"},
     ""},
    {"32_bit_memory_halves_16_bit_data",
     [] {
       // Four bytes of memory per address hold two 16-bit words: 0x1000 * 2 / 4 = 0x800.
       current_run().settings.memwidth = 4;
       entry(".text");
     },
     {".text 0:800"},
     ""},
    {"paddr_given", [] { entry(".text", 0x5000); }, {".text 0:5000"}, ""},
    // 2^27-byte data words multiply 0x1000 past 32 bits: no wrapped address.
    {"scaled_address_past_32_bits",
     [] {
       // 0x40000000 bits are 2^27 bytes, so .text would land at 2^12 * 2^27 / 2 = 2^38 and is
       // dropped. The same width is harmless for .vectors, whose address is 0.
       entry(".text", NOT_GIVEN, 0x40000000);
       entry(".vectors", NOT_GIVEN, 0x40000000);
     },
     {".vectors 0:0"},
     error_line("scaled address of .text does not fit 32 bits (ignored)")},
    {"name_compared_exactly",
     [] { entry(".TEXT"); },
     {},
     warning_line("section .TEXT not found in prog.out")},
    {"sections_without_data_are_dropped_silently",
     [] {
       // Four separate reasons to drop a section: no raw data, a dummy section, a no-load section
       // and a size of zero. Unlike an unknown name, a named section of these kinds causes no
       // warning.
       entry(".bss");
       entry(".dummy");
       entry(".noload");
       entry(".empty");
     },
     {},
     ""},
    {"duplicate_entry_loses_its_attributes",
     [] {
       // The 0x20 of the second entry must neither replace 0x10 nor count as a redefined address,
       // so the duplicate warning is the only message.
       entry(".text", 0x10);
       entry(".text", 0x20);
     },
     {".text 0:10"},
     warning_line("duplicate section name '.text' (ignored)")},
    {"equal_addresses_keep_directive_order",
     [] {
       entry(".vectors", 0x100);
       entry(".text", 0x100);
     },
     {".vectors 0:100", ".text 0:100"},
     ""},
    // The order is page first, then address; ties keep directive order
    // whatever the entries' order is otherwise.
    {"page_then_address_then_directive_order",
     [] {
       // On page 0, .ctab at 0x80 leads, and .text precedes .vectors at 0x100 because its entry
       // came first. The page 1 sections follow although .data has the lowest address. An address
       // given for .cinit replaces only the address: its page still comes from .bss.
       entry(".data", 0x10);
       entry(".text", 0x100);
       entry(".ctab", 0x80);
       entry(".vectors", 0x100);
       entry(".cinit", 0x100);
     },
     {".ctab 0:80", ".text 0:100", ".vectors 0:100", ".data 1:10", ".cinit 1:100 cinit"},
     ""},
    // Pages compare as signed numbers: a table page of 0xFFFFFFFF is -1.
    {"negative_boot_page_comes_first",
     [] {
       // Compared as unsigned, this page would be the largest and .text would come last.
       current_run().boot.page = -1;
       entry(".vectors");
       boot_entry(".text");
     },
     {".text -1:8000 boot", ".vectors 0:0"},
     "",
     1},
    // A boot-loaded .cinit gives way only to section entries at its own position: a
    // plain section at the table address follows the table's sections, one
    // just above it stays behind the .cinit.
    {"cinit_gives_way_only_at_its_own_position",
     [] {
       // Although listed first, .cinit moves behind .text and .data, which share its position
       // 0:8000, but not behind .vectors at 0x8001.
       boot_entry(".cinit");
       entry(".vectors", 0x8001);
       entry(".text", 0x8000);
       boot_entry(".data");
     },
     {".text 0:8000", ".data 0:8000 boot", ".cinit 0:8000 boot cinit", ".vectors 0:8001"},
     "",
     1},
    {"boot_option_marks_every_section",
     [] { current_run().settings.bootload = 1; },
     {".text 0:8000 boot", ".data 0:8000 boot", ".vectors 0:8000 boot", ".ctab 0:8000 boot",
      ".cinit 0:8000 boot cinit"},
     "",
     1},
    {"boot_option_with_directive_is_overridden",
     [] {
       // Once there is a directive, only its own boot entries count: .text keeps its normal
       // address despite the option. The setting stays 1 because .data is boot-loaded.
       current_run().settings.bootload = 1;
       boot_entry(".data");
       entry(".text");
     },
     {".text 0:1000", ".data 0:8000 boot"},
     warning_line("-boot option ignored and overridden by SECTIONS directive"),
     1},
    {"directive_without_boot_entries_clears_boot",
     [] {
       // No entry asks for boot loading, so selection must also reset the setting to 0.
       current_run().settings.bootload = 1;
       entry(".text");
     },
     {".text 0:1000"},
     warning_line("-boot option ignored and overridden by SECTIONS directive"),
     0},
    {"cinit_last_among_boot_sections",
     [] {
       boot_entry(".cinit");
       boot_entry(".text");
       boot_entry(".data");
     },
     {".text 0:8000 boot", ".data 0:8000 boot", ".cinit 0:8000 boot cinit"},
     "",
     1},
    {"bootstrap_first",
     [] {
       // The bootstrap section goes ahead of the other boot sections even though its entry comes
       // last.
       current_run().boot.bootstrap = run_strdup(current_run(), ".data");
       boot_entry(".text");
       boot_entry(".cinit");
       boot_entry(".data");
     },
     {".data 0:8000 boot", ".text 0:8000 boot", ".cinit 0:8000 boot cinit"},
     "",
     1},
    {"boot_table_page",
     [] {
       // Only the boot-loaded .text moves to the boot table's page and origin. Then 0x40 sorts
       // before 0x800 on page 1.
       current_run().boot.origin = 0x40;
       current_run().boot.page = 1;
       boot_entry(".text");
       entry(".data");
     },
     {".text 1:40 boot", ".data 1:800"},
     "",
     1},
    {"cinit_with_image_is_refused",
     [] {
       // Only .cinit is refused. The rest is still converted and selection still succeeds.
       current_run().settings.image = 1;
       entry(".cinit");
       entry(".text");
     },
     {".text 0:1000"},
     warning_line("can't convert RAM-model .cinit with -image")},
    {"boot_cinit_with_image",
     [] {
       // The refusal covers a .cinit converted on its own; one that goes into the boot table is
       // accepted with an image.
       current_run().settings.image = 1;
       boot_entry(".cinit");
     },
     {".cinit 0:8000 boot cinit"},
     "",
     1},
    {"cinit_without_bss_keeps_its_own_address",
     [] { entry(".cinit"); },
     {".cinit 0:3000 cinit"},
     "",
     0,
     &program_without_bss},
    {"twin_sections_without_directive",
     [] {},
     {".text 0:1000"},
     warning_line("duplicate section name '.text' (ignored)"),
     0,
     &program_with_twin},
};

class select_sections_test : public sections_test,
                             public ::testing::WithParamInterface<select_case> {};

TEST_P(select_sections_test, ConvertsTheRightSectionsInOutputOrder) {
  const select_case& c = GetParam();
  install_sections(*c.sections);
  // Also called for cases that add no entries, so an empty directive is expected to select every
  // initialized section.
  begin_sections(current_run());
  c.give();
  // Selection succeeds even where a case expects an error line, since a bad section is dropped and
  // the run goes on.
  EXPECT_TRUE(select_sections(current_run()));
  EXPECT_EQ(selected(), c.selected);
  EXPECT_EQ(current_run().memcfg->nselected, static_cast<int32_t>(c.selected.size()));
  EXPECT_EQ(current_run().settings.bootload, c.bootload);
  // Selection may reorder headers but must not remove any, including those it leaves unconverted.
  EXPECT_EQ(current_run().coff->nsections, static_cast<int>(c.sections->size()));
  EXPECT_EQ(messages(), c.messages);
}

// The labels become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, select_sections_test, ::testing::ValuesIn(select_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(sections_test, UnselectedSectionsFollowInTheirOldOrder) {
  install_sections(program_sections);
  entry(".data");
  entry(".text");
  EXPECT_TRUE(select_sections(current_run()));
  EXPECT_EQ(table_names(), (std::vector<std::string>{".text", ".data", ".bss", ".cinit", ".vectors",
                                                     ".ctab", ".dummy", ".noload", ".empty"}));
  // The section entries follow their headers into the new table.
  EXPECT_EQ(current_run().memcfg->section_list->section, &current_run().coff->section_table[1]);
  // The entry for .data came first, but page 0 sorts before page 1, so .text heads the spec list
  // and the table alike.
  EXPECT_EQ(current_run().memcfg->section_list->next->section,
            &current_run().coff->section_table[0]);
  // Checks another field besides the name, to show that the whole header was moved.
  EXPECT_EQ(current_run().coff->section_table[0].load_addr, 0x1000u);
}

// ---------------------------------------------------------------------------
// Computed addresses assume the default memory width.

struct memwidth_case {
  const char* label;
  void (*give)();
  std::string messages;
};

// Two of the three ranges set up by the test, of 32 and 64 bits, differ from the default of 16, so
// one computed address gives the error twice. Given addresses and boot table addresses are not
// computed from widths and give none.
const memwidth_case memwidth_cases[] = {
    {"computed_address_in_wide_ranges", [] { entry(".text"); },
     error_line("Use of memwidth in ROMS without paddr in SECTIONS.") +
         error_line("Use of memwidth in ROMS without paddr in SECTIONS.")},
    {"every_address_given", [] { entry(".text", 0x1000); }, ""},
    {"only_boot_sections", [] { boot_entry(".text"); }, ""},
};

class memwidth_paddr_test : public sections_test,
                            public ::testing::WithParamInterface<memwidth_case> {};

TEST_P(memwidth_paddr_test, IsAnErrorForEveryRangeOfAnotherWidth) {
  const memwidth_case& c = GetParam();
  install_sections(program_sections);
  begin_roms(current_run());
  // The ranges lie end to end, each 0x1000 long, so they do not overlap.
  const struct {
    const char* name;
    uint32_t origin;
    int32_t mem_bits;
  } entries[] = {{"WIDE", 0, 32}, {"PLAIN", 0x1000, 16}, {"WIDER", 0x2000, 64}};
  for (const auto& range : entries) {
    begin_range(current_run(), range.name);
    set_range_origin(current_run(), range.origin);
    set_range_length(current_run(), 0x1000);
    set_range_memwidth(current_run(), range.mem_bits);
    end_range(current_run());
  }
  EXPECT_TRUE(finish_ranges(current_run()));
  // Drops whatever the range set-up reported, so that the comparison below covers selection alone.
  messages();
  begin_sections(current_run());
  c.give();
  EXPECT_TRUE(select_sections(current_run()));
  EXPECT_EQ(messages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, memwidth_paddr_test, ::testing::ValuesIn(memwidth_cases),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The SECTIONS actions.

struct action_case {
  const char* label;
  void (*give)();  // calls on the section entry ".text"
  uint32_t paddr;
  int32_t datawidth;
  uint16_t flags;
  std::string messages;
};

const action_case action_cases[] = {
    {"boot_twice",
     [] {
       set_section_boot(current_run());
       set_section_boot(current_run());
     },
     NOT_GIVEN, -1, SPEC_BOOT, error_line("bootflag reset for .text")},
    {"paddr_twice",
     [] {
       // The first address stays and the second is only reported.
       set_section_paddr(current_run(), 0x10);
       set_section_paddr(current_run(), 0x20);
     },
     0x10, -1, 0, error_line("physical address redefined for .text")},
    {"paddr_after_boot",
     [] {
       // The boot flag already settles where the section goes, so an address after it gets the
       // same error as a second address.
       set_section_boot(current_run());
       set_section_paddr(current_run(), 0x20);
     },
     NOT_GIVEN, -1, SPEC_BOOT, error_line("physical address redefined for .text")},
    {"datawidth_twice",
     [] {
       // Unlike an address, a second width is reported but still takes effect: 32 bits are stored
       // as 4 bytes.
       set_section_datawidth(current_run(), 8);
       set_section_datawidth(current_run(), 32);
     },
     NOT_GIVEN, 4, 0, error_line("datawidth redefined for .text")},
    {"datawidth_12", [] { set_section_datawidth(current_run(), 12); }, NOT_GIVEN, -1, 0,
     warning_line("illegal datawidth of 12 specified for .text")},
    // A datawidth of the sign bit alone would divide the address by zero.
    {"datawidth_sign_bit", [] { set_section_datawidth(current_run(), INT32_MIN); }, NOT_GIVEN, -1,
     0, warning_line("illegal datawidth of -2147483648 specified for .text")},
};

class section_action_test : public sections_test,
                            public ::testing::WithParamInterface<action_case> {};

TEST_P(section_action_test, TakesValidValuesAndReportsTheRest) {
  const action_case& c = GetParam();
  begin_sections(current_run());
  begin_section(current_run(), ".text");
  c.give();
  end_section(current_run());
  ASSERT_EQ(current_run().memcfg->section_list, current_run().memcfg->cur_section);
  EXPECT_EQ(current_run().memcfg->cur_section->paddr, c.paddr);
  EXPECT_EQ(current_run().memcfg->cur_section->datawidth, c.datawidth);
  EXPECT_EQ(current_run().memcfg->cur_section->flags, c.flags);
  EXPECT_EQ(messages(), c.messages);
}

INSTANTIATE_TEST_SUITE_P(Cases, section_action_test, ::testing::ValuesIn(action_cases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(sections_test, SecondDirectiveAddsToTheSameList) {
  begin_sections(current_run());
  entry(".text");
  begin_sections(current_run());
  entry(".data");
  // The repeated directive is an error, yet it neither clears the list nor stops later entries
  // from being added.
  EXPECT_STREQ(current_run().memcfg->section_list->next->name, ".data");
  EXPECT_EQ(messages(), error_line("SECTIONS directive redefined"));
}

TEST_F(sections_test, AttributesOutsideAnEntryAreIgnored) {
  begin_sections(current_run());
  set_section_boot(current_run());
  set_section_paddr(current_run(), 1);
  // Even this illegal width goes unreported, because with no entry open the action does nothing.
  set_section_datawidth(current_run(), 12);
  end_section(current_run());
  EXPECT_EQ(current_run().memcfg->section_list, nullptr);
  EXPECT_EQ(messages(), "");
}

TEST_F(sections_fatal_test, MissingBootstrapSectionEndsTheRun) {
  // This fixture does not derive from sections_test, so the file name has to be set here.
  set_coff_name("prog.out");
  install_sections(program_sections);
  // The table does contain .bss, but it has no raw data and is never selected, so it counts as not
  // found. Unlike a missing SECTIONS name, which only warns, this ends the run.
  current_run().boot.bootstrap = run_strdup(current_run(), ".bss");
  EXPECT_STOP((void)select_sections(current_run()), 1,
              literal_pattern("bootstrap section .bss not found"));
}

}  // namespace memcfg_cases
