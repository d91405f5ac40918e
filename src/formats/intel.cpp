// Intel hexadecimal object records with extended linear address records.
//
//   : CC AAAA TT DD.. KK        CC  data bytes
//   | |  |    |  |   |          AAAA low 16 bits of the address
//   1 2  4    8  10  ...        TT  00 data, 04 extended linear address
//                               KK  two's complement of the byte sum
//   :02000004UUUU KK            UUUU upper 16 bits, before the first record
//   :00000001FF                      of every other 64K page; end of file
#include "formats/record_text.h"
#include "memcfg/memcfg.h"

using namespace record_text;

namespace {

// Data stop once a record's text has reached this length: 32 bytes.
constexpr size_t INTEL_THRESHOLD = 73;
constexpr size_t INTEL_TRAILER = 3;  // checksum and "\n"
constexpr size_t HEADER_LENGTH = 9;  // ":CCAAAATT"

uint32_t upper_half(uint32_t addr) { return addr >> 16; }

void end_intel_record(output_lane& lane) {
  if (!has_pending(lane)) return;
  unsigned count = static_cast<unsigned>((pending_length(lane) - HEADER_LENGTH) / 2);
  patch_byte(lane, 1, count);
  unsigned checksum = (0x100 - (sum_digit_pairs(lane, 1) & 0xFF)) & 0xFF;
  append_hex(lane, checksum, 2);
  append_char(lane, '\n');
  write_line(lane);
}

void start_intel_record(output_lane& lane) {
  end_intel_record(lane);
  uint32_t addr = cur_range->rom_addr;
  if (upper_half(addr) != upper_half(lane.last_addr)) {
    append_text(lane, ":02000004");
    append_hex(lane, upper_half(addr), 4);
    end_intel_record(lane);
  }
  append_text(lane, ":00");
  append_hex(lane, addr, 4);
  append_text(lane, "00");
  lane.last_addr = addr;
}

void add_intel_data(output_lane& lane, const uint8_t* bytes, int count) {
  size_t chars = 2 * static_cast<size_t>(count);
  if (pending_length(lane) >= INTEL_THRESHOLD || chars + INTEL_TRAILER > room_left(lane))
    end_intel_record(lane);
  // The first byte of a new 64K page ends the record, so that no record
  // runs across a page its address cannot name.
  if (!has_pending(lane) || upper_half(cur_range->rom_addr) != upper_half(lane.last_addr))
    start_intel_record(lane);
  require_room(lane, chars, INTEL_TRAILER, "Intel");
  append_bytes(lane, bytes, count);
  lane.last_addr = cur_range->rom_addr;
}

}  // namespace

void write_intel_record(int kind, output_lane& lane, const uint8_t* bytes, int count) {
  switch (kind) {
    case REC_OPEN:
      break;
    case REC_START:
      start_intel_record(lane);
      break;
    case REC_DATA:
      add_intel_data(lane, bytes, count);
      break;
    case REC_END:
      end_intel_record(lane);
      break;
    case REC_CLOSE:
      end_intel_record(lane);
      lane.stream.put(":00000001FF\n");
      break;
  }
}
