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
#include <algorithm>

#include "base/conversion.h"
#include "base/diag.h"
#include "base/settings.h"
#include "formats/run_loops.h"
#include "formats/writers.h"

using namespace record_text;

namespace {

constexpr size_t GENERIC_LINE_LIMIT = 100;

// Most words a line takes: the run's -olength.
size_t olength(const output_lane& lane) {
  return static_cast<size_t>(lane_conversion(lane).settings.olength);
}

void end_generic_line(output_lane& lane) {
  if (lane.in_record == 0 && !has_pending(lane)) return;
  append_char(lane, '\n');
  write_line(lane);
  lane.in_record = 0;
}

void start_generic_line(output_lane& lane, uint32_t addr) {
  end_generic_line(lane);
  char text[16];
  int length = lower_hex_text(text, addr, 4);
  text[length++] = '\t';
  lane.stream.put(text, static_cast<size_t>(length));
  lane.last_addr = addr;
  lane.in_record = 1;
}

// Starts a new line when the coming word does not belong on this one: the
// line holds -olength words already, or the word would end at or past
// the line limit. A short last piece counts only its own digits.
bool begin_word(output_lane& lane, int count, int romwidth, size_t per, uint32_t addr) {
  size_t pending = pending_length(lane);
  size_t width = count < romwidth ? 2 * static_cast<size_t>(count) + 1 : per;
  size_t words = pending / per;
  if (words >= olength(lane) || lane.in_record == 0 || pending + width >= GENERIC_LINE_LIMIT)
    start_generic_line(lane, addr);
  return require_room(lane, width, 1, "Generic");
}

bool add_generic_data(output_lane& lane, const uint8_t* bytes, int count, uint32_t addr) {
  int romwidth = lane.rom_width > 0 ? lane.rom_width : 1;
  size_t per = 2 * static_cast<size_t>(romwidth) + 1;
  for (int i = 0; i < count; ++i) {
    if (i % romwidth == 0 && !begin_word(lane, count, romwidth, per, addr)) return false;
    lane.cur += hex_bytes(lane.cur, bytes + i, 1);
    if ((pending_length(lane) % per) / 2 % static_cast<size_t>(romwidth) == 0)
      append_char(lane, ' ');
  }
  return true;
}

// Words a line takes from its first on before the next one begins a new
// line, as begin_word decides it for whole ROM words of per characters.
uint32_t words_per_line(const output_lane& lane, size_t per) {
  uint32_t words = 1;
  const size_t most = olength(lane);
  while (words < most && words < LINE_SIZE && words * per + per < GENERIC_LINE_LIMIT) ++words;
  return words;
}

// Whether the next whole ROM word begins a new line.
bool line_closed(const output_lane& lane, size_t per) {
  const size_t pending = pending_length(lane);
  return lane.in_record == 0 || pending / per >= olength(lane) ||
         pending + per >= GENERIC_LINE_LIMIT;
}

// Two-byte words: a word's four digits from one look-up, and its blank
// with them in one store; the next word's store goes over the rest. With
// STRIDE not 0 the words are STRIDE bytes apart whatever stride says
// (known when compiling: the words of a 16-bit lane follow one another).
template <size_t STRIDE>
char* put_two_byte_words(char* out, const uint8_t* word, size_t stride, uint32_t words) {
  if constexpr (STRIDE != 0) stride = STRIDE;
  constexpr uint64_t BLANK_AFTER_DIGITS = uint64_t{' '} << 32;
#pragma GCC unroll 4
  for (uint32_t i = 0; i < words; ++i, word += stride, out += 5)
    store_le(out, WORD_DIGITS[load_le(word, 2)] | BLANK_AFTER_DIGITS);
  return out;
}

char* put_words(char* out, const lane_run& run, uint32_t first, uint32_t words) {
  const uint8_t* word = run.bytes + first * run.stride;
  if (run.word_bytes == 1) return put_pairs_blank(out, word, run.stride, words);
  if (run.word_bytes == 2) {
    return run.stride == 2 ? put_two_byte_words<2>(out, word, 2, words)
                           : put_two_byte_words<0>(out, word, run.stride, words);
  }
  for (uint32_t i = 0; i < words; ++i, word += run.stride) {
    out += hex_bytes(out, word, run.word_bytes);
    *out++ = ' ';
  }
  return out;
}

// Up to `lines` whole lines of `words` words each from `first` on
// straight into the stream; returns the words written.
uint32_t write_direct_lines(output_lane& lane, const lane_run& run, uint32_t first, uint32_t words,
                            size_t per, uint32_t lines) {
  end_generic_line(lane);
  lines = std::min(lines, RECORDS_PER_BLOCK);
  char* out = lane.stream.reserve(lines * (10 + words * per + 1) + DIRECT_SLACK);
  if (out == nullptr) return 0;
  uint32_t addr = run.rom_addr + first * run.rom_step;
  const uint32_t line_step = words * run.rom_step;
  for (uint32_t line = 0; line < lines; ++line, addr += line_step) {
    out += put_lower_hex(out, addr, 4);
    *out++ = '\t';
    out = put_words(out, run, first + line * words, words);
    *out++ = '\n';
  }
  lane.stream.commit(out);
  lane.last_addr = addr - line_step;
  return lines * words;
}

// Whole lines of whole ROM words go straight into the stream; the rest
// word by word, only without a call from the engine each.
bool write_generic_run(output_lane& lane, const lane_run& run) {
  const int romwidth = lane.rom_width > 0 ? lane.rom_width : 1;
  const size_t per = 2 * static_cast<size_t>(romwidth) + 1;
  const bool whole_words = run.word_bytes == romwidth && per + 1 <= LINE_SIZE;
  const uint32_t per_line = whole_words ? words_per_line(lane, per) : 0;
  return write_run_blocks(
      lane, run, per_line, [&](const output_lane& l) { return line_closed(l, per); },
      [&](output_lane& l, const lane_run& r, uint32_t first, uint32_t lines) {
        return write_direct_lines(l, r, first, per_line, per, lines);
      },
      [](output_lane& l, const lane_run& r, uint32_t first) {
        return add_generic_data(l, r.bytes + first * r.stride, r.word_bytes,
                                r.rom_addr + first * r.rom_step)
                   ? 1u
                   : 0u;
      });
}

void open_generic_file(output_lane& lane) { lane.stream.put("ADDRESS\tDATA\n-------\t----\n"); }

}  // namespace

// The file has no trailer: closing it only ends the open line.
const record_writer generic_writer = {.rec_open = open_generic_file,
                                      .rec_start = start_generic_line,
                                      .rec_data = add_generic_data,
                                      .rec_end = end_generic_line,
                                      .rec_close = end_generic_line,
                                      .rec_run = write_generic_run,
                                      .variant = 0};
