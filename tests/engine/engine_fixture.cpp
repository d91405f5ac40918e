#include "engine/engine_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boot/boot.h"
#include "support/run_parts.h"
#include "support/test_run.h"

std::vector<std::string> engine_test::calls;

void engine_test::SetUp() {
  start_test_run();
  current_run().settings.quiet = 1;
  current_run().settings.order = ORDER_LS;
  names.emplace_back((dir / "prog.out").string());
  current_run().settings.coff_name = names.back().data();
  calls.clear();
}

void engine_test::restart() {
  const bool recording = current_run().engine->lane_writer == record_call;
  reset_engine_state();
  placing = {nullptr, word_kind::section_data};
  ranges.clear();
  file_records.clear();
  specs.clear();
  spec_slots.clear();
  headers.clear();
  current_run().coff->section_table = nullptr;
  current_run().coff->nsections = 0;
  SetUp();
  if (recording) record_writer_calls();
}

void engine_test::TearDown() {
  // Files a test left open are closed before its folder goes.
  reset_engine_state();
  current_run().coff->section_table = nullptr;
  current_run().coff->nsections = 0;
}

memory_range& engine_test::add_range(const range_setup& setup) {
  memory_range& range = ranges.emplace_back();
  std::snprintf(range.name, sizeof range.name, "%s", setup.name);
  range.page = setup.page;
  range.origin = setup.origin;
  range.end = setup.end;
  range.length = setup.end - setup.origin + 1;
  range.memwidth = setup.memwidth;
  range.romwidth = setup.romwidth;
  range.fill = setup.fill;
  range.nfiles = setup.romwidth < setup.memwidth ? setup.memwidth / setup.romwidth : 1;
  output_file** tail = &range.files;
  for (int i = 0; i < range.nfiles; ++i) {
    names.push_back((dir / (std::string(setup.name) + "." + std::to_string(i))).string());
    *tail = &file_records.emplace_back(output_file{nullptr, names.back().data()});
    tail = &(*tail)->next;
  }
  memory_range** link = &current_run().memcfg->range_list;
  while (*link) link = &(*link)->next;
  *link = &range;
  // The data pass begins at the first range, as the translation starts it.
  if (!current_run().engine->at.range) enter_range(current_run(), current_run().memcfg->range_list);
  return range;
}

void engine_test::add_unselected_section(const section_setup& setup) {
  section_header header{};
  names.emplace_back(setup.name);
  header.name = names.back().c_str();
  header.load_addr = setup.load_addr;
  header.size = setup.size;
  header.data_ptr = 1;
  header.page = static_cast<uint16_t>(setup.page);
  headers.push_back(header);
}

section_spec& engine_test::add_section(const section_setup& setup) {
  section_header header{};
  names.emplace_back(setup.name);
  header.name = names.back().c_str();
  header.load_addr = setup.load_addr;
  header.size = setup.size;
  header.data_ptr = 1;
  header.page = static_cast<uint16_t>(setup.page);
  headers.push_back(header);
  spec_slots.push_back(headers.size() - 1);

  section_spec& spec = specs.emplace_back();
  spec.name = names.back().data();
  spec.paddr = setup.paddr == NOT_GIVEN ? setup.load_addr : setup.paddr;
  spec.page = setup.page;
  spec.datawidth = setup.datawidth;
  spec.flags = setup.flags;
  section_spec** link = &current_run().memcfg->section_list;
  while (*link) link = &(*link)->next;
  *link = &spec;
  current_run().memcfg->nselected += 1;
  return spec;
}

void engine_test::seal_sections() {
  current_run().coff->section_table = headers.data();
  current_run().coff->nsections = static_cast<int>(headers.size());
  for (size_t i = 0; i < specs.size(); ++i) specs[i].section = &headers[spec_slots[i]];
}

void engine_test::load_words(int section, const std::vector<uint16_t>& words) {
  std::vector<uint8_t> bytes;
  for (uint16_t word : words) {
    uint8_t low = static_cast<uint8_t>(word), high = static_cast<uint8_t>(word >> 8);
    bytes.push_back(current_run().coff->big_endian ? high : low);
    bytes.push_back(current_run().coff->big_endian ? low : high);
  }
  load_bytes(section, bytes, headers[section].load_addr);
}

void engine_test::load_bytes(int section, std::vector<uint8_t> bytes, uint32_t address) {
  static uint8_t buffer[LOADBUFSIZE];
  for (size_t at = 0; at < bytes.size(); at += LOADBUFSIZE) {
    size_t n = std::min<size_t>(LOADBUFSIZE, bytes.size() - at);
    std::memset(buffer, 0, sizeof buffer);
    std::memcpy(buffer, bytes.data() + at, n);
    // A piece refused by a fatal message ends the loading, as in a run.
    const loaded_piece piece{headers[section],
                             section,
                             buffer,
                             static_cast<uint32_t>(n),
                             address + static_cast<uint32_t>(at / 2),
                             0};
    if (!write_target_memory(current_run(), piece)) return;
  }
}

void engine_test::place(uint32_t addr, const std::string& digits) {
  std::vector<uint8_t> bytes = hex(digits);
  (void)place_bytes(current_run(), bytes.data(), static_cast<uint32_t>(bytes.size()), addr,
                    placing);
}

void engine_test::place(const section_spec& spec, uint32_t addr, const std::string& digits,
                        word_kind kind) {
  placing = {&spec, kind};
  place(addr, digits);
}

spec_progress engine_test::progress(const section_spec& spec) const {
  const spec_progress* found = progress_of(current_run(), spec);
  return found ? *found : spec_progress{};
}

void engine_test::record_call(int kind, output_lane& lane, const uint8_t* bytes, int count,
                              uint32_t rom_addr) {
  std::string text = std::to_string(&lane - current_run().engine->lanes) + " ";
  char addr[16];
  std::snprintf(addr, sizeof addr, "@%04x", rom_addr);
  switch (kind) {
    case REC_OPEN:
      text += "open";
      break;
    case REC_START:
      text += std::string("start") + addr;
      break;
    case REC_DATA:
      text += std::string("data") + addr + ":" + hex_of(bytes, count);
      break;
    case REC_END:
      text += "end";
      break;
    case REC_CLOSE:
      text += "close";
      break;
  }
  // Records keep the lane's line busy, as a writer's pending text would.
  if (kind == REC_DATA && lane.cur == lane.line) lane.cur = lane.line + 1;
  if (kind == REC_END) lane.cur = lane.line;
  calls.push_back(text);
}

std::string hex_of(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xF];
  }
  return text;
}
