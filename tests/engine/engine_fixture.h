// Engine tests: memory ranges, section entries and a section table built
// directly, and a record writer that logs every call the lanes make.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "coff/coff.h"
#include "driver/output_files.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "memcfg/memcfg.h"
#include "support/hex_text.h"
#include "support/run_program.h"
#include "support/test_run.h"

struct range_setup {
  const char* name = "R";
  int32_t page = 0;
  uint32_t origin = 0;
  uint32_t end = 0xFFFFFF;
  int32_t memwidth = 2;  // bytes
  int32_t romwidth = 2;  // bytes
  uint32_t fill = 0;
};

struct section_setup {
  const char* name = ".text";
  uint32_t load_addr = 0;
  uint32_t size = 0;           // words
  uint32_t paddr = NOT_GIVEN;  // default: load_addr
  int32_t page = 0;
  int32_t datawidth = 2;
  uint16_t flags = 0;
};

class engine_test : public ::testing::Test {
 public:
  // Every record-writer call since the set-up, one line each:
  //   open/start@addr/data@addr:HEX/end/close, prefixed by the lane number.
  static std::vector<std::string> calls;
  // A writer that records its calls there.
  static const record_writer call_recorder;

 protected:
  void SetUp() override;
  void TearDown() override;
  // Start values again for the next case of a table: settings, ranges,
  // sections and the call log (the recording writer stays if it was on).
  void restart();

  // Appends a range to range_list; its files are named in the test's
  // folder after the range and the lane ("R.0", "R.1", ...).
  memory_range& add_range(const range_setup& setup);
  // Adds a COFF section and its matched section entry (in list order).
  section_spec& add_section(const section_setup& setup);
  // Adds a COFF section that no section entry takes.
  void add_unselected_section(const section_setup& setup);
  // After the last add_section: points section_table at the headers.
  void seal_sections();

  // Writes the words of section i through write_target_memory, in pieces of
  // at most LOADBUFSIZE bytes, as the loader would.
  void load_words(int section, const std::vector<uint16_t>& words);
  void load_bytes(int section, std::vector<uint8_t> bytes, uint32_t address);

  // Places the bytes of a hex string at addr: words of `placing`.
  void place(uint32_t addr, const std::string& digits);
  // Places them for section entry, as the kind of words given.
  void place(const section_spec& spec, uint32_t addr, const std::string& digits,
             word_kind kind = word_kind::section_data);
  // What the placement has done for section entry so far (a record of nothing when
  // it has done nothing).
  spec_progress progress(const section_spec& spec) const;
  // Where the data pass stands.
  const range_cursor& at() const { return current_run().engine->at; }

  // The words that place() places: section data of a section entry, or of none.
  placed_words placing{nullptr, word_kind::section_data};

  // Outputs are written into temporaries that replace their files at the
  // end of a run; reading one ends the run's writing first.
  std::string file(const std::string& name) const {
    (void)commit_outputs(current_run());
    return dir.read(name);
  }

  void record_writer_calls() { current_run().engine->lane_writer = &call_recorder; }

  temp_dir dir;
  // The ranges added, in their order (records of the run).
  std::vector<memory_range*> ranges;
  std::deque<std::string> names;
  std::vector<section_header> headers;
  // The section entries added, in list order (records of the run).
  std::vector<section_spec*> specs;
  // The slot in headers of each section entry's section.
  std::vector<size_t> spec_slots;
};

// Bytes of a string of hex digit pairs ("12 34" or "1234").
inline std::vector<uint8_t> hex(const std::string& digits) { return bytes_from_hex(digits); }
std::string hex_of(const uint8_t* bytes, size_t n);
