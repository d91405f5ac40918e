// Boot-loader tables word by word: the table words are recorded with their
// addresses and the section entry they were placed for, instead of being placed.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "boot/boot.h"
#include "coff/coff.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "memcfg/memcfg.h"
#include "support/section_table_seam.h"
#include "support/test_run.h"

namespace {

// Checks the boot table as a plain sequence of words. The fixture gives each test a fresh run and
// an empty list of words, hooks boot-loaded specs into the run's section list, and drives
// start_boot_block, put_boot_word and close_boot_table with a placer that notes value, address and
// owner and places nothing. A test sets the layout, mode or bootstrap first, makes a spec current,
// writes its block and closes the table, then compares the recorded words with a literal list. The
// warm-table tests call write_warm_table instead.
struct table_word {
  uint32_t value;
  uint32_t addr;
  const section_spec* owner;
};

// Shared by the placer and the tests and filled across calls, so SetUp empties it; a test
// interested in later words alone clears it again midway.
std::vector<table_word> words;

// Records every table word with the section entry it is placed for.
class recording_placer final : public word_placer {
 public:
  bool place_word(uint32_t value, uint32_t addr, const section_spec* owner) override {
    words.push_back({value, addr, owner});
    return true;
  }
  void begin_table_block(const section_spec*) override {}
};

recording_placer placer;

std::vector<uint32_t> values() {
  std::vector<uint32_t> result;
  for (const table_word& w : words) result.push_back(w.value);
  return result;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character after a match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class boot_table_test : public testing::Test {
 protected:
  void SetUp() override {
    // The defaults give the register values; each test starts from a
    // layout-48 table at 0x400 with entry point 0x1000.
    start_test_run();
    words.clear();
    current_run().boot_table->boot_format = 48;
    current_run().boot.origin = 0x400;
    current_run().boot.entry = 0x1000;
    // The table starts at its origin.
    set_boot_defaults(current_run());
  }

  // Boot-loaded section entries of the SECTIONS directive, as the parser gives them,
  // in list order. Like a run, a test gives its whole list before the
  // table is written.
  std::vector<const section_spec*> add_boot_specs(std::initializer_list<const char*> names) {
    conversion& cv = current_run();
    std::vector<const section_spec*> added;
    for (const char* name : names) {
      begin_section(cv, name);
      added.push_back(cv.memcfg->cur_section);
      set_section_boot(cv);
      set_section_datawidth(cv, 16);
      end_section(cv);
    }
    return added;
  }
  const section_spec* add_boot_spec(const char* name) { return add_boot_specs({name})[0]; }

  // What write_target_memory does for one boot-loaded section: the section entry
  // has received data, then a block header and the data at the following
  // table addresses.
  void boot_section(const section_spec* spec, uint32_t dest, std::vector<uint32_t> data) {
    note_spec_with_data(current_run(), *spec);
    EXPECT_TRUE(
        start_boot_block(current_run(), placer, dest, static_cast<uint32_t>(data.size()), spec));
    for (uint32_t d : data) put_boot_word(current_run(), placer, d, spec);
  }
};

constexpr uint32_t D1 = 0xd1d1, D2 = 0xd2d2, D3 = 0xd3d3;

// One row per layout or mode: the settings to apply, and the complete table expected for the same
// three data words, terminator included.
struct layout_case {
  const char* label;
  int format;
  int mode;
  uint32_t entry;
  std::vector<uint32_t> table;
};

class boot_layout_test : public boot_table_test, public testing::WithParamInterface<layout_case> {};

// One section of the 3 words d1 d2 d3 loaded at 0x1000, closed at the end
// of the run.
TEST_P(boot_layout_test, WholeTableOfOneSection) {
  const layout_case& c = GetParam();
  current_run().boot_table->boot_format = c.format;
  current_run().boot.mode = c.mode;
  current_run().boot.entry = c.entry;
  boot_section(add_boot_spec(".text"), 0x1000, {D1, D2, D3});
  EXPECT_TRUE(close_boot_table(current_run(), placer));
  EXPECT_EQ(values(), c.table);
  for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i].addr, 0x400 + i) << "word " << i;
  EXPECT_EQ(current_run().boot_table->boot_state, 0);
}

// In layout 48 the entry point and the destination are each split into a high and a low word:
// 0x12345 becomes 0x0001, 0x2345, and a missing entry point 0xffff, 0xffff. There the length comes
// before the destination. Layouts 45 and 0 have no header and put a one-word destination first;
// layout 0 stores the length less one, so three words give 0x0002.
INSTANTIATE_TEST_SUITE_P(
    Layouts, boot_layout_test,
    testing::Values(
        layout_case{
            "Layout48",
            48,
            BOOT_NONE,
            0x1000,
            {0x10aa, 0x7fff, 0xf800, 0x0000, 0x1000, 0x0003, 0x0000, 0x1000, D1, D2, D3, 0x0000}},
        layout_case{"Layout45", 45, BOOT_NONE, 0x1000, {0x1000, 0x0003, D1, D2, D3, 0x0000}},
        layout_case{"Layout0", 0, BOOT_NONE, 0x1000, {0x1000, 0x0002, D1, D2, D3, 0x0000}},
        layout_case{"Serial",
                    48,
                    BOOT_SERIAL,
                    0x1000,
                    {0x10aa, 0x0018, 0x0003, 0x0800, 0x0010, 0x0000, 0x1000, 0x0003, 0x0000, 0x1000,
                     D1, D2, D3, 0x0000}},
        layout_case{"Comm",
                    48,
                    BOOT_COMM,
                    0x1000,
                    {0x10aa, 0x0018, 0x0000, 0x0001, 0x0000, 0x1000, 0x0003, 0x0000, 0x1000, D1, D2,
                     D3, 0x0000}},
        layout_case{
            "Parallel",
            48,
            BOOT_PARALLEL,
            0x1000,
            {0x10aa, 0x7fff, 0xf800, 0x0000, 0x1000, 0x0003, 0x0000, 0x1000, D1, D2, D3, 0x0000}},
        layout_case{
            "NoEntryPoint",
            48,
            BOOT_NONE,
            NOT_GIVEN,
            {0x10aa, 0x7fff, 0xf800, 0xffff, 0xffff, 0x0003, 0x0000, 0x1000, D1, D2, D3, 0x0000}},
        layout_case{
            "WideEntryPoint",
            48,
            BOOT_NONE,
            0x12345,
            {0x10aa, 0x7fff, 0xf800, 0x0001, 0x2345, 0x0003, 0x0000, 0x1000, D1, D2, D3, 0x0000}}),
    [](const testing::TestParamInfo<layout_case>& info) { return std::string(info.param.label); });

TEST_F(boot_table_test, EightBitTableMemoryTakesTwoAddressesPerWord) {
  current_run().boot.memwidth = 1;
  boot_section(add_boot_spec(".text"), 0x1000, {D1, D2, D3});
  EXPECT_TRUE(close_boot_table(current_run(), placer));
  ASSERT_EQ(words.size(), 12u);
  EXPECT_EQ(words[0].value, 0x08aau);
  for (size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i].addr, 0x400 + 2 * i) << "word " << i;
  EXPECT_EQ(current_run().boot_table->next_addr, 0x400u + 24);
}

TEST_F(boot_table_test, WordsWiderThanSixteenBitsKeepTheirLowHalf) {
  current_run().boot_table->boot_format = 45;
  EXPECT_TRUE(start_boot_block(current_run(), placer, 0x123456, 0x10002, add_boot_spec(".text")));
  EXPECT_EQ(values(), (std::vector<uint32_t>{0x3456, 0x0002}));
}

struct extra_block_case {
  int format;
  size_t warnings;
};

class boot_extra_block_test : public boot_table_test,
                              public testing::WithParamInterface<extra_block_case> {};

// Layouts 45 and 0 expect a single block: the second block gives one
// warning (a third none more), and every block is still written.
TEST_P(boot_extra_block_test, SecondBlockWarnsOnceOutsideLayout48) {
  current_run().boot_table->boot_format = GetParam().format;
  const auto specs = add_boot_specs({"A", "B", "C"});
  testing::internal::CaptureStderr();
  boot_section(specs[0], 0x1000, {D1});
  boot_section(specs[1], 0x2000, {D2});
  boot_section(specs[2], 0x3000, {D3});
  EXPECT_TRUE(close_boot_table(current_run(), placer));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(err, "more than one section in boot loader table\n"), GetParam().warnings)
      << err;
  EXPECT_EQ(current_run().boot_table->boot_block_count, 3);
  if (current_run().boot_table->boot_format == 45) {
    EXPECT_EQ(values(), (std::vector<uint32_t>{0x1000, 1, D1, 0x2000, 1, D2, 0x3000, 1, D3, 0}));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, boot_extra_block_test,
                         testing::Values(extra_block_case{45, 1}, extra_block_case{0, 1},
                                         extra_block_case{48, 0}));

TEST_F(boot_table_test, TwoSectionsInLayout48ShareOneHeader) {
  const auto specs = add_boot_specs({"C", "D"});
  boot_section(specs[0], 0x1000, {D1});
  boot_section(specs[1], 0x2000, {D2, D3});
  EXPECT_TRUE(close_boot_table(current_run(), placer));
  EXPECT_EQ(values(), (std::vector<uint32_t>{0x10aa, 0x7fff, 0xf800, 0x0000, 0x1000, 1, 0, 0x1000,
                                             D1, 2, 0, 0x2000, D2, D3, 0}));
}

struct bootstrap_case {
  const char* label;
  int global;
  std::vector<uint32_t> table;
};

class bootstrap_test : public boot_table_test,
                       public testing::WithParamInterface<bootstrap_case> {};

// The bootstrap B gets its own terminating word; the header goes after it,
// or with -bootstrap_global before everything.
TEST_P(bootstrap_test, BootstrapBlockThenSectionsCAndD) {
  current_run().boot.bootstrap = const_cast<char*>("B");
  current_run().boot.bootstrap_global = GetParam().global;
  const auto specs = add_boot_specs({"B", "C", "D"});
  boot_section(specs[0], 0x100, {0xb1});
  boot_section(specs[1], 0x1000, {0xc1});
  boot_section(specs[2], 0x2000, {0xd1});
  EXPECT_TRUE(close_boot_table(current_run(), placer));
  EXPECT_EQ(values(), GetParam().table);
}

// The layout-48 header for the entry point 0x1000 that SetUp gives; a change to that default has
// to be made here too.
const std::vector<uint32_t> header_words = {0x10aa, 0x7fff, 0xf800, 0x0000, 0x1000};

// Strings the parts together in order, so that an expected table can be written block by block.
std::vector<uint32_t> join(std::vector<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Both rows hold the same 19 words, and just the place of the header differs. The part 1, 0,
// 0x100, 0xb1, 0 is the bootstrap with its own terminator; C and D share the last one.
INSTANTIATE_TEST_SUITE_P(
    Placement, bootstrap_test,
    testing::Values(bootstrap_case{"HeaderAfterBootstrap", 0,
                                   join({{1, 0, 0x100, 0xb1, 0},
                                         header_words,
                                         {1, 0, 0x1000, 0xc1, 1, 0, 0x2000, 0xd1, 0}})},
                    bootstrap_case{"HeaderFirstWhenGlobal", 1,
                                   join({header_words,
                                         {1, 0, 0x100, 0xb1, 0},
                                         {1, 0, 0x1000, 0xc1, 1, 0, 0x2000, 0xd1, 0}})}),
    [](const testing::TestParamInfo<bootstrap_case>& info) {
      return std::string(info.param.label);
    });

// An ordinary section between the bootstrap and the next boot section has
// already ended the bootstrap block; it must not get a second terminator.
TEST_F(boot_table_test, BootstrapClosedByOrdinarySectionGetsOneTerminator) {
  current_run().boot.bootstrap = const_cast<char*>("B");
  const auto specs = add_boot_specs({"B", "C"});
  boot_section(specs[0], 0x100, {0xb1});
  EXPECT_TRUE(close_boot_table(current_run(), placer));
  boot_section(specs[1], 0x1000, {0xc1});
  EXPECT_TRUE(close_boot_table(current_run(), placer));
  EXPECT_EQ(values(), join({{1, 0, 0x100, 0xb1, 0}, header_words, {1, 0, 0x1000, 0xc1, 0}}));
}

// A boot section after the table was closed starts a block without header
// and the table ends with a further terminating word.
TEST_F(boot_table_test, BlockAfterClosedTableHasNoHeader) {
  current_run().boot_table->boot_format = 45;
  const auto specs = add_boot_specs({"A", "B"});
  boot_section(specs[0], 0x1000, {D1});
  EXPECT_TRUE(close_boot_table(current_run(), placer));
  testing::internal::CaptureStderr();
  boot_section(specs[1], 0x2000, {D2});
  EXPECT_TRUE(close_boot_table(current_run(), placer));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(values(), (std::vector<uint32_t>{0x1000, 1, D1, 0, 0x2000, 1, D2, 0}));
}

// The terminating word belongs to the last boot-loaded section entry that received
// data, not to a later one without data nor to an ordinary one; the
// parser's current section entry (the ordinary one, given last) stays as it was.
TEST_F(boot_table_test, TerminatorIsPlacedForLastBootSpecWithData) {
  const auto specs = add_boot_specs({"A", "B", "unplaced"});
  begin_section(current_run(), "ordinary");
  end_section(current_run());
  const section_spec* const ordinary = current_run().memcfg->cur_section;
  boot_section(specs[0], 0x1000, {D1});
  boot_section(specs[1], 0x2000, {D2});
  words.clear();
  EXPECT_TRUE(close_boot_table(current_run(), placer));
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].owner, specs[1]);
  EXPECT_EQ(current_run().memcfg->cur_section, ordinary);
}

// The warm table stands on the table's page whatever section entry happens to be
// current (here one on page 1 left over from section selection); that section entry
// is current again afterwards.
TEST_F(boot_table_test, WarmTableInLayout48HasHeaderAndNoTerminator) {
  conversion& cv = current_run();
  cv.boot.mode = BOOT_WARM;
  cv.boot_table->warm_pending = 1;
  section_header on_page_1[1] = {};
  on_page_1[0].name = "previous";
  on_page_1[0].size = 2;
  on_page_1[0].data_ptr = 1;
  on_page_1[0].page = 1;
  give_section_table(cv, on_page_1, 1);
  begin_section(cv, "previous");
  set_section_paddr(cv, 0x10);
  end_section(cv);
  match_sections(cv);
  const section_spec* const previous = cv.memcfg->cur_section;
  ASSERT_EQ(previous->page, 1);
  EXPECT_TRUE(write_warm_table(current_run(), placer));
  EXPECT_EQ(values(), (std::vector<uint32_t>{0x10aa, 0x7fff, 0xf800, 0x0000, 0x0000, 0x1000}));
  for (const table_word& w : words) {
    ASSERT_NE(w.owner, nullptr);
    EXPECT_EQ(w.owner->page, 0);
    EXPECT_TRUE(w.owner->flags & SPEC_BOOT);
  }
  EXPECT_EQ(current_run().boot_table->warm_pending, 0);
  EXPECT_EQ(current_run().boot_table->boot_state, 0);
  EXPECT_EQ(current_run().memcfg->cur_section, previous);
}

TEST_F(boot_table_test, WarmTableInOtherLayoutsIsEmpty) {
  current_run().boot_table->boot_format = 45;
  current_run().boot.mode = BOOT_WARM;
  current_run().boot_table->warm_pending = 1;
  // Having nothing to write still counts as success, and the pending mark is cleared all the same.
  EXPECT_TRUE(write_warm_table(current_run(), placer));
  EXPECT_TRUE(words.empty());
  EXPECT_EQ(current_run().boot_table->warm_pending, 0);
}

TEST_F(boot_table_test, WarmTableWithoutCurrentSectionUsesTablePage) {
  current_run().boot.mode = BOOT_WARM;
  // With the table's page set to 1, the owners must report page 1, where the earlier test expects
  // 0: the page follows boot.page. No section is current here, and the null pointer must be put
  // back afterwards.
  current_run().boot.page = 1;
  current_run().boot_table->warm_pending = 1;
  EXPECT_TRUE(write_warm_table(current_run(), placer));
  ASSERT_EQ(words.size(), 6u);
  for (const table_word& w : words) {
    ASSERT_NE(w.owner, nullptr);
    EXPECT_EQ(w.owner->page, 1);
  }
  EXPECT_EQ(current_run().memcfg->cur_section, nullptr);
}

}  // namespace
