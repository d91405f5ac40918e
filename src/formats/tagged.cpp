// QZ-Tagged: tag characters, each followed by its value, 16-bit words.
//
//   K0000COFFTOQZ 9AAAA BDDDD BDDDD .. *DD 7CCCCF <blanks>  COFFTOQZ
//   |             |     |              |   |               |
//   header (first |     data word      |   checksum, end   columns 73-80
//   line only)    load address         last odd byte
//   :                                   end of file
//
// CCCC is the two's complement of the sum of the character codes from the
// line's first character through the '7'. A line that follows a full one
// carries no load address: the reader continues where the line ended.
#include "driver/settings.h"
#include "formats/record_text.h"
#include "memcfg/memcfg.h"

using namespace record_text;

namespace {

// No field is started once a line's text has reached this length, so the
// data end by column 66 and the checksum and end tags by column 72.
constexpr size_t TAGGED_THRESHOLD = 62;
constexpr size_t PADDED_LENGTH = 72;
const char PROGRAM_NAME[] = "COFFTOQZ";

// The section whose data last got the address warning; data written while
// no section is current count as one section of their own.
warn_once_per_section truncation_once;

void end_tagged_line(output_lane& lane) {
  if (!has_pending(lane)) return;
  append_char(lane, '7');
  unsigned sum = 0;
  for (const char* p = lane.line; p < lane.cur; ++p) sum += static_cast<unsigned char>(*p);
  append_hex(lane, (0x10000 - (sum & 0xFFFF)) & 0xFFFF, 4);
  append_char(lane, 'F');
  while (pending_length(lane) < PADDED_LENGTH) append_char(lane, ' ');
  append_text(lane, PROGRAM_NAME);
  append_char(lane, '\n');
  write_line(lane);
}

void end_full_line(output_lane& lane) {
  if (pending_length(lane) >= TAGGED_THRESHOLD) end_tagged_line(lane);
}

// The load address field has four digits; a higher address is cut to them,
// but never without a word.
uint32_t tag_address(uint32_t addr) {
  if (addr > 0xFFFF && truncation_once.due(cur_section)) {
    emit_message(SEV_WARNING, "address 0x%08lx exceeds 4 digits - truncated",
                 static_cast<unsigned long>(addr));
  }
  return addr & 0xFFFF;
}

void start_tagged_address(output_lane& lane, uint32_t addr) {
  end_full_line(lane);
  append_char(lane, '9');
  append_hex(lane, tag_address(addr), 4);
  lane.last_addr = addr;
  lane.in_record = 1;
}

void add_tagged_data(output_lane& lane, const uint8_t* bytes, int count, uint32_t addr) {
  end_full_line(lane);
  if (lane.in_record == 0) start_tagged_address(lane, addr);
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      end_full_line(lane);
      append_char(lane, i == count - 1 ? '*' : 'B');
    }
    lane.cur += hex_bytes(lane.cur, bytes + i, 1);
  }
  lane.last_addr = addr;
}

}  // namespace

void reset_tagged_state() {
  truncation_once.reset();
}

void write_tagged_record(int kind, output_lane& lane, const uint8_t* bytes, int count) {
  switch (kind) {
    case REC_OPEN:
      // The header opens the first line; the first data follow on it.
      lane.cur = lane.line;
      append_text(lane, "K0000");
      append_text(lane, PROGRAM_NAME);
      lane.in_record = 0;
      break;
    case REC_START:
      start_tagged_address(lane, cur_range->rom_addr);
      break;
    case REC_DATA:
      add_tagged_data(lane, bytes, count, cur_range->rom_addr);
      break;
    case REC_END:
      end_tagged_line(lane);
      break;
    case REC_CLOSE:
      end_tagged_line(lane);
      lane.stream.put(":\n");
      break;
  }
}

// Tags depend on each word's own bytes, so a run is taken word by word,
// only without a call from the engine each.
void write_tagged_run(output_lane& lane, const lane_run& run) {
  const uint8_t* word = run.bytes;
  for (uint32_t i = 0; i < run.words; ++i, word += run.stride)
    add_tagged_data(lane, word, run.word_bytes, run.rom_addr + i * run.rom_step);
}
