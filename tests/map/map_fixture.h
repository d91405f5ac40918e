// Map tests without the engine's data pass: ranges and section entries are
// built through the configuration's functions, settings and the placement
// record set up directly; the map is written into memory and read back
// whole.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "boot/boot.h"
#include "coff/coff.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "map/map.h"
#include "memcfg/memcfg.h"
#include "support/map_text.h"
#include "support/section_table_seam.h"
#include "support/test_run.h"

class map_test : public testing::Test {
 protected:
  void SetUp() override {
    // The defaults give widths, format and registers; the map header needs
    // a resolved byte order, a COFF name and a table address.
    start_test_run();
    current_run().settings.order = ORDER_LS;
    current_run().settings.coff_name = const_cast<char*>("prog.out");
    current_run().boot.origin = 0;
    set_boot_defaults(current_run());  // the table starts at its origin
    current_run().map->map_file = open_memstream(&text_, &size_);
    ASSERT_NE(current_run().map->map_file, nullptr);
  }

  void TearDown() override {
    if (current_run().map->map_file != nullptr) std::fclose(current_run().map->map_file);
    current_run().map->map_file = nullptr;
    std::free(text_);
    current_run().engine->placement.clear();
  }

  // Everything written to the map so far.
  std::string map_text() {
    std::fflush(current_run().map->map_file);
    return std::string(text_, size_);
  }

  // A range with its output files; appended to range_list.
  memory_range* add_range(const char* name, int32_t page, uint32_t origin, uint32_t end,
                          int32_t memwidth, int32_t romwidth, std::vector<const char*> files,
                          uint32_t fill = 0) {
    // The entry of a ROMS directive, as the parser gives it; what the
    // configuration says of it is not the subject here.
    conversion& cv = current_run();
    std::FILE* const err = cv.io.err;
    std::FILE* const unheard = std::fopen("/dev/null", "w");
    cv.io.err = unheard;
    set_range_page(cv, page);
    begin_range(cv, name);
    memory_range* r = cv.memcfg->cur_range;
    set_range_origin(cv, origin);
    set_range_length(cv, end - origin + 1);
    set_range_memwidth(cv, 8 * memwidth);
    set_range_romwidth(cv, 8 * romwidth);
    if (fill != 0) set_range_fill(cv, fill);
    for (const char* file : files) add_range_file(cv, file);
    end_range(cv);
    cv.io.err = err;
    std::fclose(unheard);
    return r;
  }

  // A flag of add_spec: words of the section entry were dropped as well.
  static constexpr uint16_t SOME_DROPPED = 0x4000;

  // A section entry matched to a COFF section at load_addr of size words, that has
  // received data at start..end of range r (a section stretch is recorded
  // unless r is null or the section entry is boot-loaded); appended to section_list.
  section_spec* add_spec(const char* name, memory_range* r, uint32_t start, uint32_t end,
                         uint32_t load_addr, uint32_t size, uint16_t flags = 0,
                         int32_t datawidth = 2) {
    section_header& h = headers_.emplace_back();
    h.name = name;
    h.load_addr = load_addr;
    h.size = size;
    // The entry of a SECTIONS directive, as the parser gives it, then what
    // matching it to its COFF section would give it.
    conversion& cv = current_run();
    begin_section(cv, name);
    section_spec& s = *cv.memcfg->cur_section;
    set_section_paddr(cv, start);
    set_section_datawidth(cv, 8 * datawidth);
    if (flags & SPEC_BOOT) set_section_boot(cv);
    end_section(cv);
    give_match(cv, s, r != nullptr ? r->page : 0, (flags & SPEC_CINIT) != 0);
    give_matched_section(s, h);
    if (r != nullptr && !(flags & SPEC_BOOT)) {
      place(stretch_kind::section, r, &s, start, end);
      if (flags & SOME_DROPPED) current_run().engine->placement.drop(stretch_kind::section, &s);
    }
    return &s;
  }

  // Records that first..last of range r were written for kind/section entry, as
  // the engine does while it places data.
  void place(stretch_kind kind, memory_range* r, const section_spec* spec, uint32_t first,
             uint32_t last) {
    current_run().engine->placement.add(kind, r, spec, first, last);
  }

  // Writes the block of every range in list order, as the engine does.
  void write_all_ranges() {
    for (const memory_range* r = current_run().memcfg->range_list; r != nullptr; r = r->next)
      write_range_map(current_run(), current_run().engine->placement, coff_section_extent, r);
  }

 private:
  char* text_ = nullptr;
  size_t size_ = 0;
  std::deque<section_header> headers_;
};
