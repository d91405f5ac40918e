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

// Record addresses count each file's bytes. A binary file has no addresses
// of its own: its bytes run on from the range's origin, so its record
// addresses are its byte offsets (as under -byte -zero), whatever -byte and
// -zero say. The read-back, -compare and the sums see the file as it is.
bool counts_file_bytes(const conversion& cv) { return cv.settings.byte || is_raw_image(cv); }

void start_records(conversion& cv, const memory_range& range, range_cursor& at) {
  const uint32_t from = is_raw_image(cv) ? at.next_addr - range.origin : at.next_addr;
  at.rom_addr =
      counts_file_bytes(cv) ? from / units_per_word(range) * lane_bytes_per_word(range) : from;
  for (int k = 0; k < range.nfiles; ++k)
    cv.engine->active_writer->rec_start(cv.engine->lanes[k], at.rom_addr);
}

// ROMs as wide as the memory or narrower: every memory word goes to all
// lanes, lane k taking the k-th ROM-width slice of it. False when a writer
// refused the words, which has ended the conversion.
bool write_split_words(conversion& cv, const memory_range& range, range_cursor& at,
                       const uint8_t* data, uint32_t n) {
  const uint32_t memwidth = static_cast<uint32_t>(range.memwidth);
  const int romwidth = range.romwidth;
  const int nfiles = range.nfiles;
  const uint32_t addr_step = units_per_word(range);
  const uint32_t rom_step = counts_file_bytes(cv) ? static_cast<uint32_t>(romwidth) : addr_step;
  const record_writer& writer = *cv.engine->active_writer;
  if (cv.engine->active_run) {
    const uint32_t words = n / memwidth;
    for (int k = 0; k < nfiles; ++k) {
      const lane_run run{data + k * romwidth, memwidth, romwidth, words, at.rom_addr, rom_step};
      if (!cv.engine->active_run(cv.engine->lanes[k], run)) return false;
    }
    at.next_addr += words * addr_step;
    at.rom_addr += words * rom_step;
    return true;
  }
  for (const uint8_t* word = data; word < data + n; word += memwidth) {
    const uint8_t* slice = word;
    for (int k = 0; k < nfiles; ++k, slice += romwidth) {
      if (!writer.rec_data(cv.engine->lanes[k], slice, romwidth, at.rom_addr)) return false;
    }
    at.next_addr += addr_step;
    at.rom_addr += rom_step;
  }
  return true;
}

// ROMs wider than the memory: one lane, each ROM word packing several
// consecutive memory words. False as for write_split_words.
bool write_packed_words(conversion& cv, const memory_range& range, range_cursor& at,
                        const uint8_t* data, uint32_t n) {
  const uint32_t memwidth = static_cast<uint32_t>(range.memwidth);
  const uint32_t romwidth = static_cast<uint32_t>(range.romwidth);
  const uint32_t addr_step = units_per_word(range);
  uint32_t done = 0;
  const record_writer& writer = *cv.engine->active_writer;
  if (cv.engine->active_run && n >= romwidth) {
    // Whole ROM words go as one run; a short last one below as ever.
    const uint32_t rom_words = n / romwidth;
    const uint32_t words_per_rom_word = romwidth / memwidth;
    const uint32_t rom_step = counts_file_bytes(cv) ? romwidth : words_per_rom_word * addr_step;
    const lane_run run{data,      romwidth,    static_cast<int>(romwidth),
                       rom_words, at.rom_addr, rom_step};
    if (!cv.engine->active_run(cv.engine->lanes[0], run)) return false;
    at.next_addr += rom_words * words_per_rom_word * addr_step;
    at.rom_addr += rom_words * rom_step;
    done = rom_words * romwidth;
  }
  while (done < n) {
    uint32_t nbytes = std::min(n - done, romwidth);
    uint32_t words = nbytes / memwidth;
    if (!writer.rec_data(cv.engine->lanes[0], data + done, static_cast<int>(nbytes), at.rom_addr))
      return false;
    at.next_addr += words * addr_step;
    at.rom_addr += counts_file_bytes(cv) ? nbytes : words * addr_step;
    done += nbytes;
  }
  return true;
}

// The lane's file takes count more data bytes, the first of them at the
// record address rom_addr; its last one lies in the unit of the file's
// address geometry that count - 1 bytes further on begins.
void note_lane_bytes(engine_state::lane_sum& lane, const lane_geometry& geometry, uint32_t rom_addr,
                     uint64_t count) {
  file_checksums& sums = *lane.into;
  if (!sums.written) {
    sums.written = true;
    sums.file_first = rom_addr;
  }
  sums.file_last =
      rom_addr + static_cast<uint32_t>((count - 1) / geometry.unit_bytes) * geometry.unit_step;
  sums.data_bytes += count;
}

uint32_t byte_sum(const uint8_t* bytes, uint32_t n) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < n; ++i) sum += bytes[i];
  return sum;
}

// The bytes write_lanes hands to the lanes, added to each file's checksums
// in the order the file receives them, which is its address order.
void add_to_file_sums(conversion& cv, const memory_range& range, const range_cursor& at,
                      const uint8_t* data, uint32_t n) {
  if (n == 0) return;
  const lane_geometry geometry =
      geometry_for(cv.settings.format, range.memwidth, range.romwidth, counts_file_bytes(cv));
  const uint32_t memwidth = static_cast<uint32_t>(range.memwidth);
  const uint32_t romwidth = static_cast<uint32_t>(range.romwidth);
  // One lane that takes whole words (ROMs as wide as the memory or wider)
  // receives the bytes as they are: one sum over them all.
  if (romwidth >= memwidth) {
    engine_state::lane_sum& lane = cv.engine->lane_sums[0];
    if (!lane.into) return;
    lane.crc.add(data, n);
    lane.into->sum32 += byte_sum(data, n);
    note_lane_bytes(lane, geometry, at.rom_addr, n);
    return;
  }
  const uint32_t words = n / memwidth;
  for (int k = 0; k < range.nfiles; ++k) {
    engine_state::lane_sum& lane = cv.engine->lane_sums[k];
    if (!lane.into) continue;
    uint32_t sum = 0;
    for (uint32_t w = 0; w < words; ++w) {
      const uint8_t* slice = data + w * memwidth + k * romwidth;
      lane.crc.add(slice, romwidth);
      sum += byte_sum(slice, romwidth);
    }
    lane.into->sum32 += sum;
    note_lane_bytes(lane, geometry, at.rom_addr, uint64_t{words} * romwidth);
  }
}

bool data_words_need_reversal(const conversion& cv) {
  return cv.coff->big_endian ? cv.settings.order == ORDER_LS : cv.settings.order == ORDER_MS;
}

}  // namespace

bool is_raw_image(const conversion& cv) { return format_table[cv.settings.format].raw_image; }

engine_state::engine_state() {
  for (output_lane& lane : this->lanes) lane.cur = lane.line;
}

void arrange_data_words(const conversion& cv, uint8_t* data, uint32_t n, int32_t datawidth) {
  if (datawidth > 1 && data_words_need_reversal(cv))
    reverse_groups(data, n, static_cast<uint32_t>(datawidth));
}

void arrange_memory_words(const conversion& cv, uint8_t* data, uint32_t n) {
  const memory_range* range = cv.engine->at.range;
  if (!range || cv.settings.order != ORDER_LS) return;
  reverse_groups(data, n, lane_bytes_per_word(*range));
}

int32_t datawidth_for(const conversion& cv, const placed_words& words) {
  // Table control words are 16-bit values whatever the width of the data
  // in the blocks they introduce.
  if (words.kind == word_kind::table_word) return 2;
  return words.owner ? words.owner->datawidth : cv.settings.datawidth;
}

void arrange_bytes(const conversion& cv, uint8_t* data, uint32_t n, const placed_words& words) {
  arrange_data_words(cv, data, n, datawidth_for(cv, words));
  arrange_memory_words(cv, data, n);
}

bool open_lanes(conversion& cv, const section_spec* owner) {
  range_cursor& at = cv.engine->at;
  const memory_range& range = *at.range;
  // The configuration refuses such ranges already; the lane table must
  // hold whatever reaches it.
  if (!check_lane_count(cv, range, range.nfiles)) return false;
  at.files_open = true;
  at.rom_addr = 0;
  at.cont_addr = 0;
  const format_entry& row = format_table[cv.settings.format];
  cv.engine->active_writer = cv.engine->lane_writer ? cv.engine->lane_writer : &row.writer;
  // The run writers know only each format's own record length: under
  // -reclen the record writer takes every word.
  cv.engine->active_run =
      cv.engine->lane_writer || cv.settings.reclen > 0 ? nullptr : row.writer.rec_run;
  output_file* file = range.files;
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
    lane.stream.set_crlf(cv.settings.crlf && !row.raw_image);
    cv.engine->lane_sums[k] = {};
    if (cv.engine->sums_wanted) {
      file_checksums& sums = cv.engine->file_sums[file];
      sums = file_checksums{};
      cv.engine->lane_sums[k].into = &sums;
    }
    if (lane_recorder* recorder = cv.engine->recorder)
      recorder->open_lane(
          k, file->name, cv.settings.format,
          geometry_for(cv.settings.format, range.memwidth, range.romwidth, counts_file_bytes(cv)));
    lane.cur = lane.line;
    lane.last_addr = 0;
    lane.in_record = 0;
    lane.record_sum = 0;
    lane.reclen = cv.settings.reclen;
    lane.rom_width = range.romwidth;
    lane.entry_point = cv.coff->entry_point;
    lane.section = owner;
    lane.variant = cv.engine->active_writer->variant;
    cv.engine->active_writer->rec_open(lane);
  }
  return true;
}

bool write_lanes(conversion& cv, const uint8_t* data, uint32_t n, const section_spec* owner) {
  range_cursor& at = cv.engine->at;
  const memory_range& range = *at.range;
  if (!at.files_open && !open_lanes(cv, owner)) return false;
  if (n % static_cast<uint32_t>(range.memwidth) != 0)
    return stop_conversion(cv, "nbytes not a multiple of mem width/rom width");
  // The writers warn once per section about what they cannot write.
  for (int k = 0; k < range.nfiles; ++k) cv.engine->lanes[k].section = owner;
  if (at.next_addr != at.cont_addr && !cv.settings.zero) start_records(cv, range, at);
  // The bytes are in lane order already: section data, table words and
  // fill alike.
  if (lane_recorder* recorder = cv.engine->recorder)
    recorder->feed_range(at.rom_addr, data, n, range.memwidth, range.romwidth);
  if (cv.engine->sums_wanted) add_to_file_sums(cv, range, at, data, n);
  add_to_range_crc(cv, range, at, data, n);
  const bool written = range.romwidth <= range.memwidth
                           ? write_split_words(cv, range, at, data, n)
                           : write_packed_words(cv, range, at, data, n);
  if (!written) return false;
  at.cont_addr = at.next_addr;
  return true;
}

bool end_records(conversion& cv) {
  const range_cursor& at = cv.engine->at;
  if (!at.range || !at.files_open) return true;
  for (int k = 0; k < at.range->nfiles; ++k) {
    output_lane& lane = cv.engine->lanes[k];
    if (lane.cur != lane.line) cv.engine->active_writer->rec_end(lane);
  }
  return true;
}

bool close_lanes(conversion& cv) {
  if (!end_records(cv)) return false;
  range_cursor& at = cv.engine->at;
  for (int k = 0; k < at.range->nfiles; ++k) {
    output_lane& lane = cv.engine->lanes[k];
    cv.engine->active_writer->rec_close(lane);
    // A full disk or a device that refuses data must not pass for a
    // finished file: the run ends early.
    if (!lane.stream.close())
      return stop_conversion(cv, "error writing output file %s (%s)", cv.engine->lane_names[k],
                             std::strerror(lane.stream.error()));
    if (cv.engine->recorder) cv.engine->recorder->close_lane(k);
    if (file_checksums* sums = cv.engine->lane_sums[k].into)
      sums->crc32 = cv.engine->lane_sums[k].crc.result();
    cv.engine->lane_sums[k] = {};
    cv.engine->lane_names[k] = nullptr;
  }
  at.files_open = false;
  return true;
}
