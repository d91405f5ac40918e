// The covering index against the walk it stands for: the first section entry of the
// list, other than the one set aside, that has received data and whose part
// on the page runs from its output address over the address.
#include "engine/covering_index.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "support/section_table_seam.h"
#include "support/test_run.h"

namespace {

const section_spec* first_covering_by_walk(const section_spec* list,
                                           const spec_progress_table& progress, int32_t page,
                                           uint32_t addr, const section_spec* besides) {
  for (const section_spec* spec = list; spec != nullptr; spec = spec->next) {
    const auto found = progress.find(spec);
    if (spec == besides || found == progress.end() || found->second.range == nullptr ||
        spec->page != page)
      continue;
    if (spec->paddr <= addr && addr <= found->second.end_addr) return spec;
  }
  return nullptr;
}

class covering_index_test : public testing::Test {
 protected:
  void SetUp() override { start_test_run(); }

  // A section entry of a SECTIONS directive at paddr on page, appended to the
  // list, that will have written up to end_addr once it has data.
  void add_spec(int32_t page, uint32_t paddr, uint32_t end_addr) {
    conversion& cv = current_run();
    char name[16];
    std::snprintf(name, sizeof name, "s%zu", specs.size());
    begin_section(cv, name);
    section_spec& spec = *cv.memcfg->cur_section;
    set_section_paddr(cv, paddr);
    end_section(cv);
    give_match(cv, spec, page, false);
    progress[&spec].end_addr = end_addr;
    specs.push_back(&spec);
    list = cv.memcfg->section_list;
  }

  // Section entries on pages -1, 0 and 1 with output addresses close together, so
  // that most addresses are covered by several of them; none has data yet.
  void add_specs(int count) {
    for (int i = 0; i < count; ++i) {
      const int32_t page = static_cast<int32_t>(draw() % 3) - 1;
      const uint32_t paddr = static_cast<uint32_t>(draw() % 4000);
      // The last address: before the output address (a part that covers
      // nothing) now and then, else up to 200 addresses after it.
      add_spec(page, paddr, paddr + static_cast<uint32_t>(draw() % 200) - 5);
    }
  }

  // Gives data to some section entries and moves the last address of others on, as
  // the placement does, telling the index of each.
  void place_some(covering_index& index, int count) {
    for (int i = 0; i < count; ++i) {
      section_spec& spec = *specs[draw() % specs.size()];
      spec_progress& placed = progress[&spec];
      if (placed.range == nullptr)
        placed.range = &range;
      else
        placed.end_addr += static_cast<uint32_t>(draw() % 50);
      index.note_written(&spec);
    }
  }

  void expect_same_answers(covering_index& index, int queries) {
    for (int q = 0; q < queries; ++q) {
      const int32_t page = static_cast<int32_t>(draw() % 3) - 1;
      const uint32_t addr = static_cast<uint32_t>(draw() % 4400);
      const section_spec* besides = draw() % 2 ? specs[draw() % specs.size()] : nullptr;
      ASSERT_EQ(index.find(list, progress, page, addr, besides),
                first_covering_by_walk(list, progress, page, addr, besides))
          << "page " << page << " address " << addr;
    }
  }

  std::mt19937 draw{15};
  // The section entries in list order (records of the run).
  std::vector<section_spec*> specs;
  const section_spec* list = nullptr;
  memory_range range{};
  // What the placement has done for each section entry.
  spec_progress_table progress;
};

// Enough section entries for the long parts of the index to be searched, changes
// between the queries, and a longer list with data already placed for a
// next run.
TEST_F(covering_index_test, AnswersAsTheWalkOfTheList) {
  covering_index index;
  add_specs(3000);
  for (int round = 0; round < 20; ++round) {
    place_some(index, round == 0 ? 1000 : 150);
    expect_same_answers(index, 300);
  }
  // The index is made once for a list, at its first query: a list that
  // has grown is one of another run, which starts with the index cleared.
  add_specs(500);
  index.clear();
  place_some(index, 400);
  expect_same_answers(index, 300);
}

// A section entry set aside that is the first covering one: the next one is named.
TEST_F(covering_index_test, TheSpecSetAsideGivesWayToTheNextOne) {
  covering_index index;
  for (int i = 0; i < 1000; ++i) add_spec(0, 10, 20);
  progress[specs[400]].range = progress[specs[900]].range = &range;
  EXPECT_EQ(index.find(list, progress, 0, 15, specs[400]), specs[900]);
  EXPECT_EQ(index.find(list, progress, 0, 15, nullptr), specs[400]);
  EXPECT_EQ(index.find(list, progress, 0, 15, specs[900]), specs[400]);
  EXPECT_EQ(index.find(list, progress, 1, 15, nullptr), nullptr);
  progress[specs[100]].range = &range;
  index.note_written(specs[100]);
  EXPECT_EQ(index.find(list, progress, 0, 20, specs[400]), specs[100]);
  EXPECT_EQ(index.find(list, progress, 0, 21, nullptr), nullptr);
}

}  // namespace
