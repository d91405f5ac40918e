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
#include <algorithm>
#include <array>

#include "base/conversion.h"
#include "base/diag.h"
#include "base/settings.h"
#include "formats/run_loops.h"
#include "formats/writers.h"

using namespace record_text;

namespace {

// No field is started once a line's text has reached this length, so the
// data end by column 66 and the checksum and end tags by column 72.
constexpr size_t TAGGED_THRESHOLD = 62;
constexpr size_t PADDED_LENGTH = 72;
constexpr char PROGRAM_NAME[] = "COFFTOQZ";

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
uint32_t tag_address(const output_lane& lane, uint32_t addr) {
  if (addr <= 0xFFFF) return addr;
  conversion& cv = lane_conversion(lane);
  if (cv.formats->tagged_truncation_once.due(lane.section)) {
    emit_message(cv, SEV_WARNING, "address 0x%08lx exceeds 4 digits - truncated",
                 static_cast<unsigned long>(addr));
  }
  return addr & 0xFFFF;
}

void start_tagged_address(output_lane& lane, uint32_t addr) {
  end_full_line(lane);
  append_char(lane, '9');
  append_hex(lane, tag_address(lane, addr), 4);
  lane.last_addr = addr;
  lane.in_record = 1;
}

// Never refuses a word: tags split every word into fields that fit.
bool add_tagged_data(output_lane& lane, const uint8_t* bytes, int count, uint32_t addr) {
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
  return true;
}

constexpr size_t FIELD_CHARS = 5;  // "B" and four digits

// Pairs of words whose digits one 64-bit total takes: less the '0's, a
// pair adds at most 22 to each byte, so no byte carries into the next.
constexpr uint32_t MAX_PAIRS_IN_TOTAL = 11;

// The "B" fields of `words` (at most 2 * MAX_PAIRS_IN_TOTAL) two-byte words
// at `word` on, `stride` bytes apart (STRIDE when not 0, known when
// compiling: the words of a 16-bit lane follow one another); adds their
// character codes to sum.
template <size_t STRIDE>
char* put_word_fields(char* out, const uint8_t* word, size_t stride, uint32_t words,
                      unsigned& sum) {
  if constexpr (STRIDE != 0) stride = STRIDE;
  // The digit characters added up as numbers and folded once: less what
  // the '0's make, the total holds every byte's excess over '0'.
  uint64_t chars_total = 0;
  const uint32_t pairs = words / 2;
  for (uint32_t p = 0; p < pairs; ++p, word += 2 * stride, out += 2 * FIELD_CHARS) {
    const uint64_t chars = two_word_digits(static_cast<uint32_t>(load_le(word, 2)),
                                           static_cast<uint32_t>(load_le(word + stride, 2)));
    store_le(out + 1, chars);
    out[0] = 'B';
    out[FIELD_CHARS] = 'B';
    store_le(out + FIELD_CHARS + 1, chars >> 32);
    chars_total += chars;
  }
  if (words % 2 != 0) {
    // The store puts four more characters after the digits; what follows
    // overwrites them.
    const uint32_t chars = WORD_DIGITS[load_le(word, 2)];
    store_le(out + 1, chars);
    out[0] = 'B';
    chars_total += chars;
    out += FIELD_CHARS;
  }
  const uint64_t zeros = pairs * ('0' * EVERY_BYTE) + (words % 2) * ('0' * 0x01010101u);
  sum += sum_bytes(chars_total - zeros) + words * ('B' + 4 * '0');
  return out;
}

// Two-byte words a whole continuation line takes, and what follows the
// checksum on such a line: the end tag, the blanks up to the program name,
// the name and the line end, always the same.
constexpr uint32_t WORDS_PER_LINE = words_per_record(0, TAGGED_THRESHOLD, FIELD_CHARS, 0);
constexpr size_t CHECKSUM_END = WORDS_PER_LINE * FIELD_CHARS + 5;  // after "7CCCC"
static_assert(CHECKSUM_END + 1 <= PADDED_LENGTH);
static_assert(WORDS_PER_LINE <= 2 * MAX_PAIRS_IN_TOTAL);
constexpr size_t LINE_TAIL_LENGTH = PADDED_LENGTH - CHECKSUM_END + sizeof PROGRAM_NAME;
constexpr std::array<char, LINE_TAIL_LENGTH> make_line_tail() {
  std::array<char, LINE_TAIL_LENGTH> tail{};
  size_t at = 0;
  tail[at++] = 'F';
  while (at < PADDED_LENGTH - CHECKSUM_END) tail[at++] = ' ';
  for (size_t i = 0; i + 1 < sizeof PROGRAM_NAME; ++i) tail[at++] = PROGRAM_NAME[i];
  tail[at] = '\n';
  return tail;
}
constexpr std::array<char, LINE_TAIL_LENGTH> LINE_TAIL = make_line_tail();
constexpr size_t LINE_LENGTH = CHECKSUM_END + LINE_TAIL_LENGTH;

// `lines` whole continuation lines (no address tag) of the words at
// `word` on, `stride` bytes apart, from out on; returns the end.
template <size_t STRIDE>
char* put_lines(char* out, const uint8_t* word, size_t stride, uint32_t lines) {
  if constexpr (STRIDE != 0) stride = STRIDE;
  for (uint32_t line = 0; line < lines; ++line, word += WORDS_PER_LINE * stride) {
    unsigned sum = '7';
    out = put_word_fields<STRIDE>(out, word, stride, WORDS_PER_LINE, sum);
    *out++ = '7';
    out = put_hex(out, (0x10000 - (sum & 0xFFFF)) & 0xFFFF, 4);
    std::memcpy(out, LINE_TAIL.data(), LINE_TAIL_LENGTH);
    out += LINE_TAIL_LENGTH;
  }
  return out;
}

// Up to `lines` whole continuation lines (no address tag) of the words
// from `first` on straight into the stream; returns the words written.
uint32_t write_direct_lines(output_lane& lane, const lane_run& run, uint32_t first,
                            uint32_t lines) {
  if (has_pending(lane)) end_tagged_line(lane);
  lines = std::min(lines, RECORDS_PER_BLOCK);
  char* const start = lane.stream.reserve(lines * LINE_LENGTH + DIRECT_SLACK);
  if (start == nullptr) return 0;
  const uint8_t* word = run.bytes + first * run.stride;
  char* const end = run.stride == 2 ? put_lines<2>(start, word, 2, lines)
                                    : put_lines<0>(start, word, run.stride, lines);
  lane.stream.commit(end);
  const uint32_t words = lines * WORDS_PER_LINE;
  lane.last_addr = run.rom_addr + (first + words - 1) * run.rom_step;
  return words;
}

// Tags depend on each word's own bytes, so a line goes straight into the
// stream only when it continues the data with two-byte words, one "B"
// field each; everything else is taken word by word.
bool write_tagged_run(output_lane& lane, const lane_run& run) {
  const uint32_t per_line = run.word_bytes == 2 ? WORDS_PER_LINE : 0;
  return write_run_blocks(
      lane, run, per_line,
      [](const output_lane& l) {
        return l.in_record != 0 && (!has_pending(l) || pending_length(l) >= TAGGED_THRESHOLD);
      },
      [](output_lane& l, const lane_run& r, uint32_t first, uint32_t lines) {
        return write_direct_lines(l, r, first, lines);
      },
      [](output_lane& l, const lane_run& r, uint32_t first) {
        add_tagged_data(l, r.bytes + first * r.stride, r.word_bytes,
                        r.rom_addr + first * r.rom_step);
        return 1u;
      });
}

// The header opens the first line; the first data follow on it.
void open_tagged_file(output_lane& lane) {
  lane.cur = lane.line;
  append_text(lane, "K0000");
  append_text(lane, PROGRAM_NAME);
  lane.in_record = 0;
}

void close_tagged_file(output_lane& lane) {
  end_tagged_line(lane);
  lane.stream.put(":\n");
}

}  // namespace

const record_writer tagged_writer = {.rec_open = open_tagged_file,
                                     .rec_start = start_tagged_address,
                                     .rec_data = add_tagged_data,
                                     .rec_end = end_tagged_line,
                                     .rec_close = close_tagged_file,
                                     .rec_run = write_tagged_run,
                                     .variant = 0};
