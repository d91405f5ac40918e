// Output lanes: the byte order of memory words, their split into ROM-width
// lanes (one output file each) and the life of a range's output files.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/conversion.h"
#include "boot/boot.h"
#include "coff/coff.h"
#include "engine/engine.h"
#include "verify/verify.h"

namespace {

// Swaps the bytes of every pair. Written as a rotation of each pair, which
// the compiler turns into wide vector shifts, four vectors a round.
void swap_pairs(uint8_t* data, uint32_t n) {
  const uint32_t pairs = n / 2;
#pragma GCC unroll 4
  for (uint32_t i = 0; i < pairs; ++i) {
    uint16_t pair;
    std::memcpy(&pair, data + 2 * i, 2);
    pair = static_cast<uint16_t>(pair << 8 | pair >> 8);
    std::memcpy(data + 2 * i, &pair, 2);
  }
}

void reverse_groups(uint8_t* data, uint32_t n, uint32_t group) {
  if (group < 2) return;
  uint32_t at = 0;
  if (group == 2) {
    // The common case (16-bit words) is worth a loop of its own; a lone
    // last byte is left to the general loop.
    swap_pairs(data, n);
    at = n & ~1u;
  }
  for (; at < n; at += group) {
    // A group cut by the end of the bytes is reversed as far as it goes, so
    // that nothing outside them is touched.
    uint32_t len = std::min(group, n - at);
    std::reverse(data + at, data + at + len);
  }
}

// Addresses one memory word takes: one per 16-bit word, one per byte in
// an 8-bit memory.
uint32_t units_per_word(const memory_range& range) {
  return units_for(static_cast<uint32_t>(range.memwidth), range.memwidth);
}

// Bytes of every memory word that each file receives. Under -byte a file's
// record addresses count its own bytes, so a jump lands where continuous
// data would have arrived.
uint32_t lane_bytes_per_word(const memory_range& range) {
  return static_cast<uint32_t>(std::min(range.romwidth, range.memwidth));
}

void start_records(conversion& cv, memory_range& range) {
  range.rom_addr = cv.settings.byte
                       ? range.next_addr / units_per_word(range) * lane_bytes_per_word(range)
                       : range.next_addr;
  for (int k = 0; k < range.nfiles && !run_stopped(cv); ++k)
    cv.engine->active_writer(REC_START, cv.engine->lanes[k], nullptr, 0, range.rom_addr);
}

// ROMs as wide as the memory or narrower: every memory word goes to all
// lanes, lane k taking the k-th ROM-width slice of it.
void write_split_words(conversion& cv, memory_range& range, const uint8_t* data, uint32_t n) {
  const uint32_t memwidth = static_cast<uint32_t>(range.memwidth);
  const int romwidth = range.romwidth;
  const int nfiles = range.nfiles;
  const uint32_t addr_step = units_per_word(range);
  const uint32_t rom_step = cv.settings.byte ? static_cast<uint32_t>(romwidth) : addr_step;
  const record_writer writer = cv.engine->active_writer;
  if (cv.engine->active_run) {
    const uint32_t words = n / memwidth;
    for (int k = 0; k < nfiles; ++k) {
      const lane_run run{data + k * romwidth, memwidth, romwidth, words, range.rom_addr, rom_step};
      cv.engine->active_run(cv.engine->lanes[k], run);
      // A writer that refused the words has ended the conversion.
      if (run_stopped(cv)) return;
    }
    range.next_addr += words * addr_step;
    range.rom_addr += words * rom_step;
    return;
  }
  for (const uint8_t* word = data; word < data + n; word += memwidth) {
    const uint8_t* slice = word;
    for (int k = 0; k < nfiles; ++k, slice += romwidth) {
      writer(REC_DATA, cv.engine->lanes[k], slice, romwidth, range.rom_addr);
      if (run_stopped(cv)) return;
    }
    range.next_addr += addr_step;
    range.rom_addr += rom_step;
  }
}

// ROMs wider than the memory: one lane, each ROM word packing several
// consecutive memory words.
void write_packed_words(conversion& cv, memory_range& range, const uint8_t* data, uint32_t n) {
  const uint32_t memwidth = static_cast<uint32_t>(range.memwidth);
  const uint32_t romwidth = static_cast<uint32_t>(range.romwidth);
  const uint32_t addr_step = units_per_word(range);
  uint32_t at = 0;
  if (cv.engine->active_run && n >= romwidth) {
    // Whole ROM words go as one run; a short last one below as ever.
    const uint32_t rom_words = n / romwidth;
    const uint32_t words_per_rom_word = romwidth / memwidth;
    const uint32_t rom_step = cv.settings.byte ? romwidth : words_per_rom_word * addr_step;
    const lane_run run{data,      romwidth,       static_cast<int>(romwidth),
                       rom_words, range.rom_addr, rom_step};
    cv.engine->active_run(cv.engine->lanes[0], run);
    if (run_stopped(cv)) return;
    range.next_addr += rom_words * words_per_rom_word * addr_step;
    range.rom_addr += rom_words * rom_step;
    at = rom_words * romwidth;
  }
  while (at < n) {
    uint32_t nbytes = std::min(n - at, romwidth);
    uint32_t words = nbytes / memwidth;
    cv.engine->active_writer(REC_DATA, cv.engine->lanes[0], data + at, static_cast<int>(nbytes),
                             range.rom_addr);
    if (run_stopped(cv)) return;
    range.next_addr += words * addr_step;
    range.rom_addr += cv.settings.byte ? nbytes : words * addr_step;
    at += nbytes;
  }
}

bool data_words_need_reversal(const conversion& cv) {
  return cv.coff->big_endian ? cv.settings.order == ORDER_LS : cv.settings.order == ORDER_MS;
}

}  // namespace

engine_state::engine_state() {
  for (output_lane& lane : this->lanes) lane.cur = lane.line;
}

void arrange_data_words(const conversion& cv, uint8_t* data, uint32_t n, int32_t datawidth) {
  if (datawidth > 1 && data_words_need_reversal(cv))
    reverse_groups(data, n, static_cast<uint32_t>(datawidth));
}

void arrange_memory_words(const conversion& cv, uint8_t* data, uint32_t n) {
  if (!cv.memcfg->cur_range || cv.settings.order != ORDER_LS) return;
  reverse_groups(data, n, lane_bytes_per_word(*cv.memcfg->cur_range));
}

int32_t current_datawidth(const conversion& cv) {
  return datawidth_for(cv, cv.memcfg->cur_section);
}

int32_t datawidth_for(const conversion& cv, const section_spec* owner) {
  // Table control words are 16-bit values whatever the width of the data
  // in the blocks they introduce.
  if (cv.boot_table->boot_state == 1) return 2;
  return owner ? owner->datawidth : cv.settings.datawidth;
}

void arrange_bytes(const conversion& cv, uint8_t* data, uint32_t n) {
  arrange_data_words(cv, data, n, current_datawidth(cv));
  arrange_memory_words(cv, data, n);
}

bool open_lanes(conversion& cv) { return open_lanes(cv, cv.memcfg->cur_section); }

bool open_lanes(conversion& cv, section_spec* owner) {
  memory_range& range = *cv.memcfg->cur_range;
  // The configuration refuses such ranges already; the lane table must
  // hold whatever reaches it.
  if (!check_lane_count(cv, range, range.nfiles)) return false;
  range.files_open = 1;
  range.rom_addr = 0;
  range.cont_addr = 0;
  cv.engine->active_writer =
      cv.engine->lane_writer ? cv.engine->lane_writer : format_table[cv.settings.format].writer;
  cv.engine->active_run = cv.engine->lane_writer ? nullptr : format_table[cv.settings.format].run;
  const output_file* file = range.files;
  for (int i = 0; i < range.nfiles; ++i, file = file->next) {
    if (!file)
      return stop_conversion(cv, "not enough output files for %s (%d given, %d needed)", range.name,
                             i, range.nfiles);
    int k = cv.settings.order == ORDER_MS ? range.nfiles - 1 - i : i;
    output_lane& lane = cv.engine->lanes[k];
    lane.cv = &cv;
    // Under -compare the writers run as ever, for their messages, but
    // their text goes nowhere: the file of that name is read instead.
    std::FILE* opened =
        cv.settings.compare ? std::fopen("/dev/null", "w") : cv.open_output(cv, file->name);
    const int reason = errno;
    if (!lane.stream.open(opened, file->name, cv.formats->first_open_stream))
      return stop_conversion(cv, "cannot open output file %s (%s)", file->name,
                             std::strerror(reason));
    cv.engine->lane_names[k] = file->name;
    if (lane_recorder* recorder = cv.settings.recorder)
      recorder->open_lane(
          k, file->name, cv.settings.format,
          geometry_for(cv.settings.format, range.memwidth, range.romwidth, cv.settings.byte));
    lane.cur = lane.line;
    lane.last_addr = 0;
    lane.in_record = 0;
    lane.record_sum = 0;
    lane.rom_width = range.romwidth;
    lane.entry_point = cv.coff->entry_point;
    lane.section = owner;
    cv.engine->active_writer(REC_OPEN, lane, nullptr, 0, range.rom_addr);
    if (run_stopped(cv)) return false;
  }
  return true;
}

bool write_lanes(conversion& cv, const uint8_t* data, uint32_t n) {
  return write_lanes(cv, data, n, cv.memcfg->cur_section);
}

bool write_lanes(conversion& cv, const uint8_t* data, uint32_t n, section_spec* owner) {
  memory_range& range = *cv.memcfg->cur_range;
  if (!range.files_open && !open_lanes(cv, owner)) return false;
  if (n % static_cast<uint32_t>(range.memwidth) != 0)
    return stop_conversion(cv, "nbytes not a multiple of mem width/rom width");
  // The writers warn once per section about what they cannot write.
  for (int k = 0; k < range.nfiles; ++k) cv.engine->lanes[k].section = owner;
  if (range.next_addr != range.cont_addr && !cv.settings.zero) start_records(cv, range);
  if (run_stopped(cv)) return false;
  // The bytes are in lane order already: section data, table words and
  // fill alike.
  if (lane_recorder* recorder = cv.settings.recorder)
    recorder->feed_range(range.rom_addr, data, n, range.memwidth, range.romwidth);
  if (range.romwidth <= range.memwidth)
    write_split_words(cv, range, data, n);
  else
    write_packed_words(cv, range, data, n);
  if (run_stopped(cv)) return false;
  range.cont_addr = range.next_addr;
  return true;
}

bool end_records(conversion& cv) {
  if (!cv.memcfg->cur_range || !cv.memcfg->cur_range->files_open) return true;
  for (int k = 0; k < cv.memcfg->cur_range->nfiles; ++k) {
    output_lane& lane = cv.engine->lanes[k];
    if (lane.cur != lane.line)
      cv.engine->active_writer(REC_END, lane, nullptr, 0, cv.memcfg->cur_range->rom_addr);
    if (run_stopped(cv)) return false;
  }
  return true;
}

bool close_lanes(conversion& cv) {
  if (!end_records(cv)) return false;
  for (int k = 0; k < cv.memcfg->cur_range->nfiles; ++k) {
    output_lane& lane = cv.engine->lanes[k];
    cv.engine->active_writer(REC_CLOSE, lane, nullptr, 0, cv.memcfg->cur_range->rom_addr);
    if (run_stopped(cv)) return false;
    // A full disk or a device that refuses data must not pass for a
    // finished file: the run ends early.
    if (!lane.stream.close())
      return stop_conversion(cv, "error writing output file %s", cv.engine->lane_names[k]);
    if (cv.settings.recorder) cv.settings.recorder->close_lane(k);
    cv.engine->lane_names[k] = nullptr;
  }
  cv.memcfg->cur_range->files_open = 0;
  return true;
}
