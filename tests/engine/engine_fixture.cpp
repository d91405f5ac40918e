/*
 * Sets up a conversion run without parsing a command file or reading a COFF file, and feeds it
 * bytes. Ranges and section entries go in through the configuration calls, while hand-made headers
 * stand as the section table once they are sealed. Data then enters either as loader pieces
 * through write_target_memory or directly through place_bytes with the owner kept in placing. The
 * recording writer turns what the lanes do into text lines in one static log, which each set-up
 * empties.
 */
#include "engine/engine_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boot/boot.h"
#include "support/run_parts.h"
#include "support/section_table_seam.h"
#include "support/test_run.h"

// Static because the recording functions are plain function pointers in a record_writer and have
// no fixture object to reach.
std::vector<std::string> engine_test::calls;

// The run keeps a bare pointer to the COFF name, so the text lives in names: a deque does not move
// its elements when more are appended.
void engine_test::SetUp() {
  start_test_run();
  current_run().settings.quiet = 1;
  current_run().settings.order = ORDER_LS;
  names.emplace_back((dir / "prog.out").string());
  current_run().settings.coff_name = names.back().data();
  calls.clear();
}

// Whether the recorder is on is read first, before the reset and the new set-up can replace the
// engine's state. SetUp is virtual, so a derived fixture's own ranges, sections or owner are set
// up again here too.
void engine_test::restart() {
  const bool recording = current_run().engine->lane_writer == &call_recorder;
  reset_engine_state();
  placing = {nullptr, word_kind::section_data};
  ranges.clear();
  specs.clear();
  spec_slots.clear();
  headers.clear();
  give_section_table(current_run(), nullptr, 0);
  SetUp();
  if (recording) record_writer_calls();
}

void engine_test::TearDown() {
  // Files a test left open are closed before its folder goes.
  reset_engine_state();
  // The table may still point into headers, which is destroyed with the fixture.
  give_section_table(current_run(), nullptr, 0);
}

memory_range& engine_test::add_range(const range_setup& setup) {
  // The entry of a ROMS directive, as the parser gives it. What the
  // configuration says of it (wide memory) is not the subject here.
  conversion& cv = current_run();
  // Opened once and shared by all later calls, so a table of cases does not use up a file handle
  // per range.
  static std::FILE* const unheard = std::fopen("/dev/null", "w");
  std::FILE* const err = cv.io.err;
  cv.io.err = unheard;
  set_range_page(cv, setup.page);
  begin_range(cv, setup.name);
  memory_range& range = *cv.memcfg->cur_range;
  set_range_origin(cv, setup.origin);
  // The end address is inclusive: 0x100 to 0x1FF gives a length of 0x100.
  set_range_length(cv, setup.end - setup.origin + 1);
  set_range_memwidth(cv, 8 * setup.memwidth);
  set_range_romwidth(cv, 8 * setup.romwidth);
  set_range_fill(cv, setup.fill);
  // One file per ROM across the memory word: memory of 4 bytes with ROMs of 1 byte gives 4 files,
  // and a ROM as wide as the memory or wider gives 1.
  const int nfiles = setup.romwidth < setup.memwidth ? setup.memwidth / setup.romwidth : 1;
  for (int i = 0; i < nfiles; ++i)
    add_range_file(cv, (dir / (std::string(setup.name) + "." + std::to_string(i))).c_str());
  end_range(cv);
  cv.io.err = err;
  ranges.push_back(&range);
  // The data pass begins at the first range, as the translation starts it.
  if (!cv.engine->at.range) enter_range(cv, cv.memcfg->range_list);
  return range;
}

// The header still takes a slot, so section numbers passed to load_words count it, while specs and
// spec_slots do not.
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
  // A slot number is kept rather than a pointer, since headers may move its elements as it grows.
  spec_slots.push_back(headers.size() - 1);

  // The entry of a SECTIONS directive, as the parser gives it.
  conversion& cv = current_run();
  begin_section(cv, setup.name);
  section_spec& spec = *cv.memcfg->cur_section;
  set_section_paddr(cv, setup.paddr == NOT_GIVEN ? setup.load_addr : setup.paddr);
  set_section_datawidth(cv, 8 * setup.datawidth);
  if (setup.flags & SPEC_BOOT) set_section_boot(cv);
  end_section(cv);
  // What matching it to its COFF section would give it.
  give_match(cv, spec, setup.page, (setup.flags & SPEC_CINIT) != 0);
  specs.push_back(&spec);
  return spec;
}

// Pointers into headers are handed out only here, when it has stopped growing. The slots pair
// entries with headers: if an unselected section was added first, specs[0] gets headers[1].
void engine_test::seal_sections() {
  conversion& cv = current_run();
  give_section_table(cv, headers.data(), static_cast<int>(headers.size()));
  for (size_t i = 0; i < specs.size(); ++i) give_matched_section(*specs[i], headers[spec_slots[i]]);
}

// Splits each word in the byte order of the COFF file: 0x1234 becomes 34 12, or 12 34 when it is
// big-endian.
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
    // Clears what a longer earlier piece left behind the n bytes of this one.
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

// The result is dropped; tests judge by the logged calls, the warnings and the progress.
void engine_test::place(uint32_t addr, const std::string& digits) {
  std::vector<uint8_t> bytes = hex(digits);
  (void)place_bytes(current_run(), bytes.data(), static_cast<uint32_t>(bytes.size()), addr,
                    placing);
}

// The owner and kind stay in placing, so later calls without an entry use them too.
void engine_test::place(const section_spec& spec, uint32_t addr, const std::string& digits,
                        word_kind kind) {
  placing = {&spec, kind};
  place(addr, digits);
}

spec_progress engine_test::progress(const section_spec& spec) const {
  const spec_progress* found = progress_of(current_run(), spec);
  return found ? *found : spec_progress{};
}

namespace {

// The lane number is the lane's distance from the start of the engine's array, so the lane must be
// an element of it.
void record(const output_lane& lane, const std::string& call) {
  engine_test::calls.push_back(std::to_string(&lane - current_run().engine->lanes) + " " + call);
}

// Pads to four lowercase digits and lets longer addresses run on: 0x80 gives @0080, 0x12345 gives
// @12345.
std::string at(uint32_t rom_addr) {
  char addr[16];
  std::snprintf(addr, sizeof addr, "@%04x", rom_addr);
  return addr;
}

void record_open(output_lane& lane) { record(lane, "open"); }
void record_start(output_lane& lane, uint32_t rom_addr) { record(lane, "start" + at(rom_addr)); }
// Records keep the lane's line busy, as a writer's pending text would.
bool record_data(output_lane& lane, const uint8_t* bytes, int count, uint32_t rom_addr) {
  if (lane.cur == lane.line) lane.cur = lane.line + 1;
  record(lane, "data" + at(rom_addr) + ":" + hex_of(bytes, static_cast<size_t>(count)));
  return true;
}
void record_end(output_lane& lane) {
  // Marks the line empty again, so that closing the lanes does not end the same record twice.
  lane.cur = lane.line;
  record(lane, "end");
}
void record_close(output_lane& lane) { record(lane, "close"); }

}  // namespace

// No run function: the engine hands the recorder one word at a time.
const record_writer engine_test::call_recorder = {.rec_open = record_open,
                                                  .rec_start = record_start,
                                                  .rec_data = record_data,
                                                  .rec_end = record_end,
                                                  .rec_close = record_close,
                                                  .rec_run = nullptr,
                                                  .variant = 0};

// High digit first, in upper case and without spaces: the bytes 12 and AB give 12AB, and no bytes
// give an empty string.
std::string hex_of(const uint8_t* bytes, size_t n) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 0xF];
  }
  return text;
}
