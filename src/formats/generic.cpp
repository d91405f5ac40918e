// Generic: a two-column table of addresses and ROM words.
//
//   ADDRESS<TAB>DATA
//   -------<TAB>----
//   aaaa<TAB>WWWW WWWW .. WWWW     address lower-case, at least 4 digits;
//                                  each ROM word 2 x romwidth upper-case
//                                  digits and a blank; at most -olength
//                                  words and 100 characters of words
//
// The address goes straight to the file when a line begins; the line
// buffer holds only the words, which the limits count.
#include "driver/settings.h"
#include "formats/record_text.h"
#include "memcfg/memcfg.h"

using namespace record_text;

namespace {

constexpr size_t GENERIC_LINE_LIMIT = 100;

void end_generic_line(output_lane& lane) {
  if (lane.in_record == 0 && !has_pending(lane)) return;
  append_char(lane, '\n');
  write_line(lane);
  lane.in_record = 0;
}

void start_generic_line(output_lane& lane) {
  end_generic_line(lane);
  char text[16];
  int length = lower_hex_text(text, cur_range->rom_addr, 4);
  text[length++] = '\t';
  lane.stream.put(text, static_cast<size_t>(length));
  lane.last_addr = cur_range->rom_addr;
  lane.in_record = 1;
}

// Starts a new line when the coming word does not belong on this one: the
// line holds -olength words already, or the word would end at or past
// the line limit. A short last piece counts only its own digits.
void begin_word(output_lane& lane, int count, int romwidth, size_t per) {
  size_t pending = pending_length(lane);
  size_t width = count < romwidth ? 2 * static_cast<size_t>(count) + 1 : per;
  size_t words = pending / per;
  if (words >= static_cast<size_t>(conversion_settings.olength) || lane.in_record == 0 ||
      pending + width >= GENERIC_LINE_LIMIT)
    start_generic_line(lane);
  require_room(lane, width, 1, "Generic");
}

void add_generic_data(output_lane& lane, const uint8_t* bytes, int count) {
  int romwidth = cur_range->romwidth > 0 ? cur_range->romwidth : 1;
  size_t per = 2 * static_cast<size_t>(romwidth) + 1;
  for (int i = 0; i < count; ++i) {
    if (i % romwidth == 0) begin_word(lane, count, romwidth, per);
    lane.cur += hex_bytes(lane.cur, bytes + i, 1);
    if ((pending_length(lane) % per) / 2 % static_cast<size_t>(romwidth) == 0)
      append_char(lane, ' ');
  }
}

}  // namespace

void write_generic_record(int kind, output_lane& lane, const uint8_t* bytes, int count) {
  switch (kind) {
    case REC_OPEN:
      lane.stream.put("ADDRESS\tDATA\n-------\t----\n");
      break;
    case REC_START:
      start_generic_line(lane);
      break;
    case REC_DATA:
      add_generic_data(lane, bytes, count);
      break;
    case REC_END:
      end_generic_line(lane);
      break;
    case REC_CLOSE:
      end_generic_line(lane);
      break;
  }
}
