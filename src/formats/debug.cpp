// DEBUG: every record between visible markers, to show what the engine
// hands to the writers.
//
//   *** FILE HEADER ***
//   ADDR:aaaaaaaa: DATA:dd.. dd.. :END:     a = 8 lower-case address digits,
//   ...                                     one item per data call, each
//   *** FILE FOOTER ***                     followed by a blank
#include "formats/record_text.h"
#include "memcfg/memcfg.h"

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

void add_debug_item(output_lane& lane, const uint8_t* bytes, int count, uint32_t addr) {
  size_t item = 2 * static_cast<size_t>(count) + 1;
  if (pending_length(lane) >= DEBUG_THRESHOLD || item + DEBUG_TRAILER > room_left(lane))
    end_debug_record(lane);
  if (!has_pending(lane)) start_debug_record(lane, addr);
  require_room(lane, item, DEBUG_TRAILER, "DEBUG");
  append_bytes(lane, bytes, count);
  append_char(lane, ' ');
}

}  // namespace

void write_debug_record(int kind, output_lane& lane, const uint8_t* bytes, int count) {
  switch (kind) {
    case REC_OPEN:
      lane.stream.put("*** FILE HEADER ***\n");
      break;
    case REC_START:
      start_debug_record(lane, cur_range->rom_addr);
      break;
    case REC_DATA:
      add_debug_item(lane, bytes, count, cur_range->rom_addr);
      break;
    case REC_END:
      end_debug_record(lane);
      break;
    case REC_CLOSE:
      end_debug_record(lane);
      lane.stream.put("*** FILE FOOTER ***\n");
      break;
  }
}

// Every word is an item of its own; a run saves only the engine's calls.
void write_debug_run(output_lane& lane, const lane_run& run) {
  const uint8_t* word = run.bytes;
  for (uint32_t i = 0; i < run.words; ++i, word += run.stride)
    add_debug_item(lane, word, run.word_bytes, run.rom_addr + i * run.rom_step);
}
