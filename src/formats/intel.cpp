// Intel hexadecimal object records with extended linear address records.
//
//   : CC AAAA TT DD.. KK        CC  data bytes
//   | |  |    |  |   |          AAAA low 16 bits of the address
//   1 2  4    8  10  ...        TT  00 data, 04 extended linear address
//                               KK  two's complement of the byte sum
//   :02000004UUUU KK            UUUU upper 16 bits, before the first record
//   :00000001FF                      of every other 64K page; end of file
#include <algorithm>

#include "formats/run_loops.h"
#include "formats/writers.h"

using namespace record_text;

namespace {

// Data stop once a record's text has reached this length: 32 bytes.
constexpr size_t INTEL_THRESHOLD = 73;
constexpr size_t INTEL_TRAILER = 3;  // checksum and "\n"
constexpr size_t HEADER_LENGTH = 9;  // ":CCAAAATT"
constexpr record_shape INTEL_SHAPE = {INTEL_THRESHOLD, INTEL_TRAILER, HEADER_LENGTH, 2};

uint32_t upper_half(uint32_t addr) { return addr >> 16; }

void end_intel_record(output_lane& lane) {
  if (!has_pending(lane)) return;
  unsigned count = static_cast<unsigned>((pending_length(lane) - HEADER_LENGTH) / 2);
  patch_byte(lane, 1, count);
  unsigned sum = count + lane.record_sum;
  unsigned checksum = (0x100 - (sum & 0xFF)) & 0xFF;
  append_hex(lane, checksum, 2);
  append_char(lane, '\n');
  write_line(lane);
}

void start_intel_record(output_lane& lane, uint32_t addr) {
  end_intel_record(lane);
  if (upper_half(addr) != upper_half(lane.last_addr)) {
    const uint32_t upper = upper_half(addr);
    append_text(lane, ":02000004");
    append_hex(lane, upper, 4);
    lane.record_sum = 0x04 + pair_sum(upper, 4);
    end_intel_record(lane);
  }
  append_text(lane, ":00");
  append_hex(lane, addr, 4);
  append_text(lane, "00");
  lane.record_sum = pair_sum(addr, 4);
  lane.last_addr = addr;
}

// The first byte of a new 64K page ends the record, so that no record
// runs across a page its address cannot name.
bool starts_new_page(const output_lane& lane, uint32_t addr) {
  return upper_half(addr) != upper_half(lane.last_addr);
}

bool add_intel_data(output_lane& lane, const uint8_t* bytes, int count, uint32_t addr) {
  size_t chars = 2 * static_cast<size_t>(count);
  if (record_full(lane, chars, INTEL_SHAPE)) end_intel_record(lane);
  if (!has_pending(lane) || starts_new_page(lane, addr)) start_intel_record(lane, addr);
  if (!require_room(lane, chars, INTEL_TRAILER, "Intel")) return false;
  append_bytes(lane, bytes, count);
  lane.record_sum += weigh_bytes<byte_weight::VALUE>(bytes, count);
  lane.last_addr = addr;
  return true;
}

// Words after the one at addr that still lie in its 64K page.
uint32_t words_left_in_page(uint32_t addr, uint32_t step) {
  const uint64_t next_page = (uint64_t{upper_half(addr)} + 1) << 16;
  const uint64_t after = next_page - 1 - addr;
  if (step <= 1) return static_cast<uint32_t>(after);
  return static_cast<uint32_t>(after / step);
}

constexpr run_format INTEL_RUNS = {.name = "Intel",
                                   .threshold = INTEL_THRESHOLD,
                                   .trailer = INTEL_TRAILER,
                                   .weight = byte_weight::VALUE,
                                   .end_record = end_intel_record,
                                   .start_record = start_intel_record,
                                   .needs_new_record = starts_new_page,
                                   .words_after = words_left_in_page};

// Up to `records` whole records of `words` words each from `first` on
// straight into the stream; returns the words written. None when the
// first would need an extended address record; only those that end in
// the first one's 64K page.
uint32_t write_direct_intel(output_lane& lane, const lane_run& run, uint32_t first, uint32_t words,
                            uint32_t records) {
  const uint32_t addr = run.rom_addr + first * run.rom_step;
  end_intel_record(lane);
  if (starts_new_page(lane, addr)) return 0;
  // Words from addr on in its page: the records that end in it.
  const uint32_t in_page = words_left_in_page(addr, run.rom_step) + 1;
  records = std::min({records, RECORDS_PER_BLOCK, in_page / words});
  if (records == 0) return 0;
  const unsigned nbytes = words * static_cast<unsigned>(run.word_bytes);
  const size_t record_length = HEADER_LENGTH + 2 * size_t{nbytes} + INTEL_TRAILER;
  char* out = lane.stream.reserve(records * record_length + DIRECT_SLACK);
  if (out == nullptr) return 0;
  char count_digits[2];
  put_digit_pair(count_digits, static_cast<uint8_t>(nbytes));
  uint32_t record_addr = addr;
  const uint32_t record_step = words * run.rom_step;
  for (uint32_t record = 0; record < records; ++record, record_addr += record_step) {
    out[0] = ':';
    std::memcpy(out + 1, count_digits, 2);
    put_hex(out + 3, record_addr, 4);
    out[7] = '0';
    out[8] = '0';
    unsigned sum = nbytes + pair_sum(record_addr, 4);
    out = put_run_digits<byte_weight::VALUE>(out + HEADER_LENGTH, run, first + record * words,
                                             words, sum);
    put_digit_pair(out, static_cast<uint8_t>(0x100 - (sum & 0xFF)));
    out[2] = '\n';
    out += INTEL_TRAILER;
  }
  lane.stream.commit(out);
  lane.last_addr = record_addr - record_step + (words - 1) * run.rom_step;
  return records * words;
}

bool write_intel_run(output_lane& lane, const lane_run& run) {
  const size_t chars = 2 * static_cast<size_t>(run.word_bytes);
  const uint32_t per_record =
      words_per_record(HEADER_LENGTH, INTEL_THRESHOLD, chars, INTEL_TRAILER);
  return write_run_blocks(
      lane, run, per_record,
      [&](const output_lane& l) { return record_closed(l, INTEL_RUNS, chars); },
      [&](output_lane& l, const lane_run& r, uint32_t first, uint32_t records) {
        return write_direct_intel(l, r, first, per_record, records);
      },
      [](output_lane& l, const lane_run& r, uint32_t first) {
        return write_run_stretch(l, r, first, INTEL_RUNS);
      });
}

void open_intel_file(output_lane&) {}

void close_intel_file(output_lane& lane) {
  end_intel_record(lane);
  lane.stream.put(":00000001FF\n");
}

}  // namespace

const record_writer intel_writer = {.rec_open = open_intel_file,
                                    .rec_start = start_intel_record,
                                    .rec_data = add_intel_data,
                                    .rec_end = end_intel_record,
                                    .rec_close = close_intel_file,
                                    .rec_run = write_intel_run,
                                    .variant = 0};
