// DEBUG: every record between visible markers, to show what the engine
// hands to the writers.
//
//   *** FILE HEADER ***
//   ADDR:aaaaaaaa: DATA:dd.. dd.. :END:     a = 8 lower-case address digits,
//   ...                                     one item per data call, each
//   *** FILE FOOTER ***                     followed by a blank
#include <algorithm>

#include "formats/run_loops.h"
#include "formats/writers.h"

using namespace record_text;

namespace {

// A line takes no more items once its text has reached this length:
// 16 one-byte or 10 two-byte items.
constexpr size_t DEBUG_THRESHOLD = 68;
constexpr size_t DEBUG_TRAILER = 6;  // ":END:\n"

void end_debug_record(output_lane& lane) {
  if (!has_pending(lane)) return;
  append_text(lane, ":END:\n");
  write_line(lane);
}

void start_debug_record(output_lane& lane, uint32_t addr) {
  end_debug_record(lane);
  append_text(lane, "ADDR:");
  append_lower_hex(lane, addr, 8);
  append_text(lane, ": DATA:");
}

bool add_debug_item(output_lane& lane, const uint8_t* bytes, int count, uint32_t addr) {
  size_t item = 2 * static_cast<size_t>(count) + 1;
  if (pending_length(lane) >= DEBUG_THRESHOLD || item + DEBUG_TRAILER > room_left(lane))
    end_debug_record(lane);
  if (!has_pending(lane)) start_debug_record(lane, addr);
  if (!require_room(lane, item, DEBUG_TRAILER, "DEBUG")) return false;
  append_bytes(lane, bytes, count);
  append_char(lane, ' ');
  return true;
}

constexpr size_t HEADER_LENGTH = 20;  // "ADDR:aaaaaaaa: DATA:"

// The items of `words` words from `first` on, each its digits and a blank.
char* put_items(char* out, const lane_run& run, uint32_t first, uint32_t words) {
  const uint8_t* word = run.bytes + first * run.stride;
  if (run.word_bytes == 1) return put_pairs_blank(out, word, run.stride, words);
  if (run.word_bytes == 2) {
    // Four digits from one look-up; the blank goes over what the store
    // puts after them.
    const size_t stride = run.stride;
    for (uint32_t i = 0; i < words; ++i, word += stride, out += 5) {
      store_le(out, WORD_DIGITS[load_le(word, 2)]);
      out[4] = ' ';
    }
    return out;
  }
  for (uint32_t i = 0; i < words; ++i, word += run.stride) {
    out += hex_bytes(out, word, run.word_bytes);
    *out++ = ' ';
  }
  return out;
}

// Up to `records` whole records of `words` words each from `first` on
// straight into the stream; returns the words written.
uint32_t write_direct_debug(output_lane& lane, const lane_run& run, uint32_t first, uint32_t words,
                            uint32_t records) {
  end_debug_record(lane);
  records = std::min(records, RECORDS_PER_BLOCK);
  const size_t item = 2 * static_cast<size_t>(run.word_bytes) + 1;
  char* out =
      lane.stream.reserve(records * (HEADER_LENGTH + words * item + DEBUG_TRAILER) + DIRECT_SLACK);
  if (out == nullptr) return 0;
  uint32_t addr = run.rom_addr + first * run.rom_step;
  const uint32_t record_step = words * run.rom_step;
  for (uint32_t record = 0; record < records; ++record, addr += record_step) {
    std::memcpy(out, "ADDR:", 5);
    out += 5;
    out += put_lower_hex(out, addr, 8);
    std::memcpy(out, ": DATA:", 7);
    out = put_items(out + 7, run, first + record * words, words);
    std::memcpy(out, ":END:\n", 6);
    out += 6;
  }
  lane.stream.commit(out);
  return records * words;
}

// Every word is an item of its own.
bool write_debug_run(output_lane& lane, const lane_run& run) {
  const size_t item = 2 * static_cast<size_t>(run.word_bytes) + 1;
  const uint32_t per_record = words_per_record(HEADER_LENGTH, DEBUG_THRESHOLD, item, DEBUG_TRAILER);
  return write_run_blocks(
      lane, run, per_record,
      [&](const output_lane& l) {
        return !has_pending(l) || pending_length(l) >= DEBUG_THRESHOLD ||
               item + DEBUG_TRAILER > room_left(l);
      },
      [&](output_lane& l, const lane_run& r, uint32_t first, uint32_t records) {
        return write_direct_debug(l, r, first, per_record, records);
      },
      [](output_lane& l, const lane_run& r, uint32_t first) {
        return add_debug_item(l, r.bytes + first * r.stride, r.word_bytes,
                              r.rom_addr + first * r.rom_step)
                   ? 1u
                   : 0u;
      });
}

void open_debug_file(output_lane& lane) { lane.stream.put("*** FILE HEADER ***\n"); }

void close_debug_file(output_lane& lane) {
  end_debug_record(lane);
  lane.stream.put("*** FILE FOOTER ***\n");
}

}  // namespace

const record_writer debug_writer = {.rec_open = open_debug_file,
                                    .rec_start = start_debug_record,
                                    .rec_data = add_debug_item,
                                    .rec_end = end_debug_record,
                                    .rec_close = close_debug_file,
                                    .rec_run = write_debug_run,
                                    .variant = 0};
