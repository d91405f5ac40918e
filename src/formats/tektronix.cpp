// Extended Tektronix: records introduced by '%', a checksum of the digit
// values, and a termination record that carries the entry point.
//
//   % LL T CC 8 AAAAAAAA DD..      LL  characters after the '%'
//   | |  | |  | |        |         T   6 data, 8 termination
//   1 2  4 5  7 8        16        CC  sum of all digit values after '%'
//                                      (its own two digits counting 0)
//   %0E8CC8eeeeeeee                eeeeeeee the entry point
#include "coff/coff.h"
#include "formats/record_text.h"
#include "memcfg/memcfg.h"

using namespace record_text;

namespace {

// Data stop once a record's text has reached this length: 32 bytes.
constexpr size_t TEKTRONIX_THRESHOLD = 79;
constexpr size_t TEKTRONIX_TRAILER = 1;  // "\n"
constexpr size_t LENGTH_POS = 1;
constexpr size_t CHECKSUM_POS = 4;
void end_tektronix_record(output_lane& lane) {
  if (!has_pending(lane)) return;
  size_t length = pending_length(lane) - 1;
  patch_byte(lane, LENGTH_POS, static_cast<unsigned>(length));
  // The checksum's own digits count 0.
  unsigned sum = digit_sum(static_cast<uint32_t>(length), 2) + lane.record_sum;
  patch_byte(lane, CHECKSUM_POS, sum & 0xFF);
  append_char(lane, '\n');
  write_line(lane);
}

void begin_tektronix_record(output_lane& lane, char type, uint32_t addr) {
  append_text(lane, "%00");
  append_char(lane, type);
  append_text(lane, "008");
  append_hex(lane, addr, 8);
  lane.record_sum = hex_value(type) + 8 + digit_sum(addr, 8);
}

void start_tektronix_record(output_lane& lane, uint32_t addr) {
  end_tektronix_record(lane);
  begin_tektronix_record(lane, '6', addr);
  lane.last_addr = addr;
}

void add_tektronix_data(output_lane& lane, const uint8_t* bytes, int count, uint32_t addr) {
  size_t chars = 2 * static_cast<size_t>(count);
  if (pending_length(lane) >= TEKTRONIX_THRESHOLD || chars + TEKTRONIX_TRAILER > room_left(lane))
    end_tektronix_record(lane);
  if (!has_pending(lane)) start_tektronix_record(lane, addr);
  require_room(lane, chars, TEKTRONIX_TRAILER, "Extended Tektronix");
  append_bytes(lane, bytes, count);
  lane.record_sum += weigh_bytes<byte_weight::DIGITS>(bytes, count);
  lane.last_addr = addr;
}

void close_tektronix_file(output_lane& lane) {
  end_tektronix_record(lane);
  begin_tektronix_record(lane, '8', entry_point);
  end_tektronix_record(lane);
}

}  // namespace

void write_tektronix_record(int kind, output_lane& lane, const uint8_t* bytes, int count) {
  switch (kind) {
    case REC_OPEN:
      break;
    case REC_START:
      start_tektronix_record(lane, cur_range->rom_addr);
      break;
    case REC_DATA:
      add_tektronix_data(lane, bytes, count, cur_range->rom_addr);
      break;
    case REC_END:
      end_tektronix_record(lane);
      break;
    case REC_CLOSE:
      close_tektronix_file(lane);
      break;
  }
}

void write_tektronix_run(output_lane& lane, const lane_run& run) {
  constexpr run_format RUNS = {.name = "Extended Tektronix",
                               .threshold = TEKTRONIX_THRESHOLD,
                               .trailer = TEKTRONIX_TRAILER,
                               .weight = byte_weight::DIGITS,
                               .end_record = end_tektronix_record,
                               .start_record = start_tektronix_record,
                               .needs_new_record = nullptr,
                               .words_after = nullptr};
  write_run_words(lane, run, RUNS);
}
