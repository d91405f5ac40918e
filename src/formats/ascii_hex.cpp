// ASCII-Hex: a byte listing framed by STX and ETX, with address lines.
//
//   <STX>
//   $Aaaaa,            address, lower-case, at least 4 digits
//   DD DD DD .. DD     up to 24 bytes, each followed by a blank
//   <ETX>              no line end after it
#include "formats/run_loops.h"
#include "formats/writers.h"

using namespace record_text;

namespace {

// A data line takes no more bytes once it has reached this length.
constexpr size_t ASCII_HEX_THRESHOLD = 72;
constexpr uint32_t BYTES_PER_LINE = ASCII_HEX_THRESHOLD / 3;

void end_data_line(output_lane& lane) {
  if (!has_pending(lane)) return;
  append_char(lane, '\n');
  write_line(lane);
}

void write_address_line(output_lane& lane, uint32_t rom_addr) {
  end_data_line(lane);
  char text[16] = "$A";
  int length = 2 + lower_hex_text(text + 2, rom_addr, 4);
  text[length++] = ',';
  text[length++] = '\n';
  lane.stream.put(text, static_cast<size_t>(length));
  lane.last_addr = rom_addr;
}

// Under -reclen a line ends before the item that would take it past the
// limit; otherwise lines break at a fixed length, inside an item too.
void add_ascii_hex_bytes(output_lane& lane, const uint8_t* bytes, int count) {
  if (lane.reclen > 0 &&
      pending_length(lane) / 3 + static_cast<size_t>(count) > static_cast<size_t>(lane.reclen))
    end_data_line(lane);
  for (int i = 0; i < count; ++i) {
    if (lane.reclen == 0 && pending_length(lane) >= ASCII_HEX_THRESHOLD) end_data_line(lane);
    put_digit_pair(lane.cur, bytes[i]);
    lane.cur[2] = ' ';
    lane.cur += 3;
  }
}

// The lines break at a fixed number of bytes whatever the words' addresses,
// so a run is a plain stream of bytes here; whole lines of it go straight
// into the stream where they begin and end with a word.
bool write_ascii_hex_run(output_lane& lane, const lane_run& run) {
  if (run.words == 0) return true;
  const uint32_t word_bytes = static_cast<uint32_t>(run.word_bytes);
  const bool plain_bytes = word_bytes == 1 || run.stride == word_bytes;
  const uint32_t per_line =
      plain_bytes && BYTES_PER_LINE % word_bytes == 0 ? BYTES_PER_LINE / word_bytes : 0;
  // Consecutive bytes, or one byte a word at the run's stride.
  const size_t step = word_bytes == 1 ? run.stride : 1;
  const bool written = write_run_direct(
      lane, run, per_line,
      [](const output_lane& l) {
        return !has_pending(l) || pending_length(l) >= ASCII_HEX_THRESHOLD;
      },
      [&](output_lane& l, const lane_run& r, uint32_t first) {
        end_data_line(l);
        char* out = l.stream.reserve(3 * BYTES_PER_LINE + 1 + DIRECT_SLACK);
        if (out == nullptr) return false;
        out = put_pairs_blank(out, r.bytes + first * r.stride, step, BYTES_PER_LINE);
        *out++ = '\n';
        l.stream.commit(out);
        return true;
      },
      [](output_lane& l, const lane_run& r, uint32_t first) {
        add_ascii_hex_bytes(l, r.bytes + first * r.stride, r.word_bytes);
        return 1u;
      });
  lane.last_addr = run.rom_addr + (run.words - 1) * run.rom_step;
  return written;
}

void open_ascii_hex_file(output_lane& lane) { lane.stream.put("\x02\n"); }

// Never refuses a word: the line breaks between any two bytes.
bool add_ascii_hex_data(output_lane& lane, const uint8_t* bytes, int count, uint32_t rom_addr) {
  add_ascii_hex_bytes(lane, bytes, count);
  lane.last_addr = rom_addr;
  return true;
}

void close_ascii_hex_file(output_lane& lane) {
  end_data_line(lane);
  lane.stream.put_char('\x03');
}

}  // namespace

const record_writer ascii_hex_writer = {.rec_open = open_ascii_hex_file,
                                        .rec_start = write_address_line,
                                        .rec_data = add_ascii_hex_data,
                                        .rec_end = end_data_line,
                                        .rec_close = close_ascii_hex_file,
                                        .rec_run = write_ascii_hex_run,
                                        .variant = 0};
