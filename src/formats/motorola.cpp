// Motorola S-records with 16-, 24- or 32-bit address fields.
//
//   S T CC AAAA.. DD.. KK      T   1, 2 or 3: 4, 6 or 8 address digits
//   | | |  |                   CC  address, data and checksum bytes
//   1 2 3  5                   KK  ones' complement of the byte sum from CC
//
//   S00600004844521B           header ("HDR") at the start of every file
//   S9030000FC / S804000000FB / S70500000000FA   termination for S1/S2/S3
#include <algorithm>

#include "base/conversion.h"
#include "base/diag.h"
#include "formats/run_loops.h"
#include "formats/writers.h"

using namespace record_text;

namespace {

// The record layout of one Motorola-S row.
struct srecord_form {
  char type;           // '1', '2' or '3'
  int address_digits;  // 4, 6 or 8
  uint32_t address_max;
  const char* termination;
  const char* truncation_warning;  // null when every address fits
};

// Data stop once a record's text has reached this length: 31/30/29 bytes
// with one-byte lanes, 32/30/30 with two-byte lanes.
constexpr size_t MOTOROLA_THRESHOLD = 69;
constexpr size_t MOTOROLA_TRAILER = 3;  // checksum and "\n"

constexpr srecord_form S1_FORM = {'1', 4, 0xFFFFu, "S9030000FC\n",
                                  "address 0x%08lx exceeds 4 digits - truncated (use -m or -m2)"};
constexpr srecord_form S2_FORM = {'2', 6, 0xFFFFFFu, "S804000000FB\n",
                                  "address 0x%08lx exceeds 6 digits - truncated (use -m3)"};
constexpr srecord_form S3_FORM = {'3', 8, 0xFFFFFFFFu, "S70500000000FA\n", nullptr};

// The form of the lane's row, by its variant; the S2 form is the default
// ("Motorola-S" writes it too).
const srecord_form& form_of(const output_lane& lane) {
  if (lane.variant == 1) return S1_FORM;
  if (lane.variant == 3) return S3_FORM;
  return S2_FORM;
}

uint32_t fitted_address(const output_lane& lane, const srecord_form& form, uint32_t addr) {
  if (addr <= form.address_max) return addr;
  conversion& cv = lane_conversion(lane);
  if (cv.formats->srec_truncation_once.due(lane.section)) {
    emit_message(cv, SEV_WARNING, form.truncation_warning, static_cast<unsigned long>(addr));
  }
  return addr & form.address_max;
}

void end_motorola_record(output_lane& lane) {
  if (!has_pending(lane)) return;
  unsigned count = static_cast<unsigned>((pending_length(lane) - 2) / 2);
  patch_byte(lane, 2, count);
  unsigned sum = count + lane.record_sum;
  unsigned checksum = ~sum & 0xFF;
  append_hex(lane, checksum, 2);
  append_char(lane, '\n');
  write_line(lane);
}

void start_motorola_record(output_lane& lane, uint32_t rom_addr) {
  end_motorola_record(lane);
  const srecord_form& form = form_of(lane);
  uint32_t addr = fitted_address(lane, form, rom_addr);
  append_char(lane, 'S');
  append_char(lane, form.type);
  append_text(lane, "00");
  append_hex(lane, addr, form.address_digits);
  lane.record_sum = pair_sum(addr, form.address_digits);
  lane.last_addr = rom_addr;
}

bool add_motorola_data(output_lane& lane, const uint8_t* bytes, int count, uint32_t rom_addr) {
  size_t chars = 2 * static_cast<size_t>(count);
  // "S", the type, the count and the address come before the data.
  const size_t header = 4 + static_cast<size_t>(form_of(lane).address_digits);
  if (record_full(lane, chars, {MOTOROLA_THRESHOLD, MOTOROLA_TRAILER, header, 2}))
    end_motorola_record(lane);
  if (!has_pending(lane)) start_motorola_record(lane, rom_addr);
  if (!require_room(lane, chars, MOTOROLA_TRAILER, "Motorola-S")) return false;
  append_bytes(lane, bytes, count);
  lane.record_sum += weigh_bytes<byte_weight::VALUE>(bytes, count);
  lane.last_addr = rom_addr;
  return true;
}

// Up to `records` whole records of `words` words each from `first` on
// straight into the stream; returns the words written. Only those whose
// address fits the address field: the slow way gives the warning.
uint32_t write_direct_motorola(output_lane& lane, const lane_run& run, uint32_t first,
                               uint32_t words, uint32_t records) {
  const uint32_t rom_addr = run.rom_addr + first * run.rom_step;
  end_motorola_record(lane);
  const srecord_form& form = form_of(lane);
  if (rom_addr > form.address_max) return 0;
  const uint32_t record_step = words * run.rom_step;
  // Records after the first whose address still fits (and does not wrap).
  const uint64_t more = (uint64_t{form.address_max} - rom_addr) / record_step;
  records = static_cast<uint32_t>(std::min<uint64_t>({records, RECORDS_PER_BLOCK, more + 1}));
  const unsigned nbytes = words * static_cast<unsigned>(run.word_bytes);
  const size_t digits = static_cast<size_t>(form.address_digits);
  const size_t record_length = 4 + digits + 2 * size_t{nbytes} + MOTOROLA_TRAILER;
  char* out = lane.stream.reserve(records * record_length + DIRECT_SLACK);
  if (out == nullptr) return 0;
  const unsigned count = 1 + static_cast<unsigned>(digits) / 2 + nbytes;
  char start[4] = {'S', form.type, 0, 0};
  put_digit_pair(start + 2, static_cast<uint8_t>(count));
  uint32_t record_addr = rom_addr;
  for (uint32_t record = 0; record < records; ++record, record_addr += record_step) {
    std::memcpy(out, start, 4);
    out = put_hex_wide(out + 4, record_addr, form.address_digits);
    unsigned sum = count + pair_sum_wide(record_addr, form.address_digits);
    out = put_run_digits<byte_weight::VALUE>(out, run, first + record * words, words, sum);
    put_digit_pair(out, static_cast<uint8_t>(~sum & 0xFF));
    out[2] = '\n';
    out += MOTOROLA_TRAILER;
  }
  lane.stream.commit(out);
  lane.last_addr = record_addr - record_step + (words - 1) * run.rom_step;
  return records * words;
}

bool write_motorola_run(output_lane& lane, const lane_run& run) {
  constexpr run_format RUNS = {.name = "Motorola-S",
                               .threshold = MOTOROLA_THRESHOLD,
                               .trailer = MOTOROLA_TRAILER,
                               .weight = byte_weight::VALUE,
                               .end_record = end_motorola_record,
                               .start_record = start_motorola_record,
                               .needs_new_record = nullptr,
                               .words_after = nullptr};
  const size_t chars = 2 * static_cast<size_t>(run.word_bytes);
  const size_t header = 4 + static_cast<size_t>(form_of(lane).address_digits);
  const uint32_t per_record = words_per_record(header, MOTOROLA_THRESHOLD, chars, MOTOROLA_TRAILER);
  return write_run_blocks(
      lane, run, per_record, [&](const output_lane& l) { return record_closed(l, RUNS, chars); },
      [&](output_lane& l, const lane_run& r, uint32_t first, uint32_t records) {
        return write_direct_motorola(l, r, first, per_record, records);
      },
      [&](output_lane& l, const lane_run& r, uint32_t first) {
        return write_run_stretch(l, r, first, RUNS);
      });
}

void open_motorola_file(output_lane& lane) { lane.stream.put("S00600004844521B\n"); }

void close_motorola_file(output_lane& lane) {
  end_motorola_record(lane);
  lane.stream.put(form_of(lane).termination);
}

constexpr record_writer motorola_writer(int variant) {
  return {.rec_open = open_motorola_file,
          .rec_start = start_motorola_record,
          .rec_data = add_motorola_data,
          .rec_end = end_motorola_record,
          .rec_close = close_motorola_file,
          .rec_run = write_motorola_run,
          .variant = variant};
}

}  // namespace

const record_writer motorola_s1_writer = motorola_writer(1);
const record_writer motorola_s2_writer = motorola_writer(2);
const record_writer motorola_s3_writer = motorola_writer(3);
