// ASCII-Hex: a byte listing framed by STX and ETX, with address lines.
//
//   <STX>
//   $Aaaaa,            address, lower-case, at least 4 digits
//   DD DD DD .. DD     up to 24 bytes, each followed by a blank
//   <ETX>              no line end after it
#include "formats/record_text.h"
#include "memcfg/memcfg.h"

using namespace record_text;

namespace {

// A data line takes no more bytes once it has reached this length.
constexpr size_t ASCII_HEX_THRESHOLD = 72;

void end_data_line(output_lane& lane) {
  if (!has_pending(lane)) return;
  append_char(lane, '\n');
  write_line(lane);
}

void write_address_line(output_lane& lane) {
  end_data_line(lane);
  char text[16] = "$A";
  int length = 2 + lower_hex_text(text + 2, cur_range->rom_addr, 4);
  text[length++] = ',';
  text[length++] = '\n';
  lane.stream.put(text, static_cast<size_t>(length));
  lane.last_addr = cur_range->rom_addr;
}

void add_ascii_hex_data(output_lane& lane, const uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) {
    if (pending_length(lane) >= ASCII_HEX_THRESHOLD) end_data_line(lane);
    lane.cur += hex_bytes(lane.cur, bytes + i, 1);
    append_char(lane, ' ');
  }
  lane.last_addr = cur_range->rom_addr;
}

}  // namespace

void write_ascii_hex_record(int kind, output_lane& lane, const uint8_t* bytes, int count) {
  switch (kind) {
    case REC_OPEN:
      lane.stream.put("\x02\n");
      break;
    case REC_START:
      write_address_line(lane);
      break;
    case REC_DATA:
      add_ascii_hex_data(lane, bytes, count);
      break;
    case REC_END:
      end_data_line(lane);
      break;
    case REC_CLOSE:
      end_data_line(lane);
      lane.stream.put_char('\x03');
      break;
  }
}
