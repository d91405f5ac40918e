// Extended Tektronix: records introduced by '%', a checksum of the digit
// values, and a termination record that carries the entry point.
//
//   % LL T CC 8 AAAAAAAA DD..      LL  characters after the '%'
//   | |  | |  | |        |         T   6 data, 8 termination
//   1 2  4 5  7 8        16        CC  sum of all digit values after '%'
//                                      (its own two digits counting 0)
//   %0E8CC8eeeeeeee                eeeeeeee the entry point
#include <algorithm>

#include "formats/run_loops.h"
#include "formats/writers.h"

using namespace record_text;

namespace {

// Data stop once a record's text has reached this length: 32 bytes.
constexpr size_t TEKTRONIX_THRESHOLD = 79;
constexpr size_t TEKTRONIX_TRAILER = 1;  // "\n"
constexpr size_t LENGTH_POS = 1;
constexpr size_t CHECKSUM_POS = 4;
constexpr size_t HEADER_LENGTH = 15;  // "%LL6CC8AAAAAAAA"
constexpr record_shape TEKTRONIX_SHAPE = {TEKTRONIX_THRESHOLD, TEKTRONIX_TRAILER, HEADER_LENGTH, 2};
// Closes the pending record by filling in the fields that begin_tektronix_record could only leave
// as zeros. With nothing pending it does nothing, so callers use it without a check.
void end_tektronix_record(output_lane& lane) {
  if (!has_pending(lane)) return;
  // The newline is not appended yet, so only the '%' is taken off. A full record of 79 characters
  // gives 78, written as 4E.
  size_t length = pending_length(lane) - 1;
  patch_byte(lane, LENGTH_POS, static_cast<unsigned>(length));
  // The checksum's own digits count 0.
  unsigned sum = digit_sum(static_cast<uint32_t>(length), 2) + lane.record_sum;
  // Only the low eight bits go out. A termination record with entry point 0 sums to 0 + 14 for its
  // length 0E, 8 for the type and 8 for the address size, 30 in all, written as 1E.
  patch_byte(lane, CHECKSUM_POS, sum & 0xFF);
  append_char(lane, '\n');
  write_line(lane);
}

void begin_tektronix_record(output_lane& lane, char type, uint32_t addr) {
  append_text(lane, "%00");
  append_char(lane, type);
  append_text(lane, "008");
  append_hex(lane, addr, 8);
  // Assigning, not adding, drops the sum of the record before. The length digits are still unknown
  // here and join the sum when the record ends.
  lane.record_sum = hex_value(type) + 8 + digit_sum(addr, 8);
}

void start_tektronix_record(output_lane& lane, uint32_t addr) {
  end_tektronix_record(lane);
  begin_tektronix_record(lane, '6', addr);
  lane.last_addr = addr;
}

// The address is used only when a new record is opened; bytes for a pending record are appended
// without comparing addresses. A caller must therefore start a new record itself where the
// addresses jump.
bool add_tektronix_data(output_lane& lane, const uint8_t* bytes, int count, uint32_t addr) {
  size_t chars = 2 * static_cast<size_t>(count);
  // Ending a full record comes before the pending test, so that the test opens the next record at
  // this address.
  if (record_full(lane, chars, TEKTRONIX_SHAPE)) end_tektronix_record(lane);
  if (!has_pending(lane)) start_tektronix_record(lane, addr);
  // Checked before the bytes and their sum are added, so a refusal leaves both as they were.
  if (!require_room(lane, chars, TEKTRONIX_TRAILER, "Extended Tektronix")) return false;
  append_bytes(lane, bytes, count);
  lane.record_sum += weigh_bytes<byte_weight::DIGITS>(bytes, count);
  lane.last_addr = addr;
  return true;
}

void close_tektronix_file(output_lane& lane) {
  end_tektronix_record(lane);
  begin_tektronix_record(lane, '8', lane.entry_point);
  end_tektronix_record(lane);
}

// Up to `records` whole data records of `words` words each from `first`
// on straight into the stream; returns the words written.
uint32_t write_direct_tektronix(output_lane& lane, const lane_run& run, uint32_t first,
                                uint32_t words, uint32_t records) {
  // The lines below bypass the lane's pending text, so that text must go out first to keep the
  // records in order.
  end_tektronix_record(lane);
  records = std::min(records, RECORDS_PER_BLOCK);
  const unsigned nbytes = words * static_cast<unsigned>(run.word_bytes);
  const size_t record_length = HEADER_LENGTH + 2 * size_t{nbytes} + TEKTRONIX_TRAILER;
  char* out = lane.stream.reserve(records * record_length + DIRECT_SLACK);
  if (out == nullptr) return 0;
  const unsigned length = HEADER_LENGTH - 1 + 2 * nbytes;
  // All records here have the same length, so these digits are summed once. For 32 bytes the
  // length is 78, or 4E, and the sum is 4 + 14 + 6 + 8 = 32.
  const unsigned fixed_sum = digit_sum(length, 2) + 6 + 8;
  char length_digits[2];
  put_digit_pair(length_digits, static_cast<uint8_t>(length));
  uint32_t addr = run.rom_addr + first * run.rom_step;
  const uint32_t record_step = words * run.rom_step;
  for (uint32_t record = 0; record < records; ++record, addr += record_step) {
    char* const start = out;
    start[0] = '%';
    std::memcpy(start + LENGTH_POS, length_digits, 2);
    start[3] = '6';
    start[6] = '8';
    put_hex_wide(start + 7, addr, 8);
    unsigned sum = fixed_sum + digit_sum(addr, 8);
    out = put_run_digits<byte_weight::DIGITS>(start + HEADER_LENGTH, run, first + record * words,
                                              words, sum);
    // The checksum covers the data digits too, so its place stays open until they are written.
    put_digit_pair(start + CHECKSUM_POS, static_cast<uint8_t>(sum & 0xFF));
    *out++ = '\n';
  }
  lane.stream.commit(out);
  // The loop leaves addr one record past the last one. Two records of 16 words from 0x100 with
  // step 1 end at 0x120, and 0x120 - 0x10 + 15 gives 0x11F, the last word's address.
  lane.last_addr = addr - record_step + (words - 1) * run.rom_step;
  return records * words;
}

bool write_tektronix_run(output_lane& lane, const lane_run& run) {
  constexpr run_format RUNS = {.name = "Extended Tektronix",
                               .threshold = TEKTRONIX_THRESHOLD,
                               .trailer = TEKTRONIX_TRAILER,
                               .weight = byte_weight::DIGITS,
                               .end_record = end_tektronix_record,
                               .start_record = start_tektronix_record,
                               .needs_new_record = nullptr,
                               .words_after = nullptr};
  const size_t chars = 2 * static_cast<size_t>(run.word_bytes);
  // Between the header's 15 characters and the threshold of 79 lie 64 digits, which is 16 words of
  // two bytes.
  const uint32_t per_record =
      words_per_record(HEADER_LENGTH, TEKTRONIX_THRESHOLD, chars, TEKTRONIX_TRAILER);
  return write_run_blocks(
      lane, run, per_record, [&](const output_lane& l) { return record_closed(l, RUNS, chars); },
      [&](output_lane& l, const lane_run& r, uint32_t first, uint32_t records) {
        return write_direct_tektronix(l, r, first, per_record, records);
      },
      [&](output_lane& l, const lane_run& r, uint32_t first) {
        return write_run_stretch(l, r, first, RUNS);
      });
}

void open_tektronix_file(output_lane&) {}

}  // namespace

// A const object at namespace scope is local to its file by default; the extern declaration in
// writers.h makes this one visible to the format table.
const record_writer tektronix_writer = {.rec_open = open_tektronix_file,
                                        .rec_start = start_tektronix_record,
                                        .rec_data = add_tektronix_data,
                                        .rec_end = end_tektronix_record,
                                        .rec_close = close_tektronix_file,
                                        .rec_run = write_tektronix_run,
                                        .variant = 0};
