// The run-loop templates of the run writers: a run of words taken into
// records as one rec_data call per word would take them, and whole records
// built straight in the stream's buffer where a record can begin at a word
// and take its full number of words.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "formats/formats.h"
#include "formats/hex_digits.h"
#include "formats/record_text.h"

namespace record_text {

// How many more data items of `chars` characters a record takes before a
// writer that ends it at `threshold` pending characters, or when an item
// and the `trailer` no longer fit the line, would end it.
inline uint32_t items_that_fit(const output_lane& lane, size_t threshold, size_t chars,
                               size_t trailer) {
  const size_t room_limit = LINE_SIZE + 1 > chars + trailer ? LINE_SIZE + 1 - chars - trailer : 0;
  const size_t limit = threshold < room_limit ? threshold : room_limit;
  const size_t pending = pending_length(lane);
  if (pending >= limit) return 0;
  // One-byte items, the common case, spare the division.
  if (chars == 2) return static_cast<uint32_t>((limit - pending + 1) / 2);
  return static_cast<uint32_t>((limit - pending + chars - 1) / chars);
}

// Appends `count` words of a run from word `first` on; returns what their
// bytes add to the checksum.
template <byte_weight WEIGHT>
inline unsigned append_run_words(output_lane& lane, const lane_run& run, uint32_t first,
                                 uint32_t count) {
  // Copies, so that the stores into the line cannot make the compiler
  // read the run again.
  const size_t stride = run.stride;
  const int word_bytes = run.word_bytes;
  const uint8_t* word = run.bytes + first * stride;
  char* out = lane.cur;
  unsigned sum = 0;
  if (word_bytes == 1) {
    // Most runs are of one-byte words; unrolled, the loop costs little
    // more than the look-up, the store and the sum of each byte.
#pragma GCC unroll 4
    for (uint32_t i = 0; i < count; ++i, word += stride, out += 2) {
      const uint8_t byte = *word;
      put_digit_pair(out, byte);
      sum += weigh<WEIGHT>(byte);
    }
  } else {
    for (uint32_t i = 0; i < count; ++i, word += stride) {
      for (int b = 0; b < word_bytes; ++b, out += 2) {
        const uint8_t byte = word[b];
        put_digit_pair(out, byte);
        sum += weigh<WEIGHT>(byte);
      }
    }
  }
  lane.cur = out;
  return sum;
}

// What the run writer of a record format needs to know of it.
struct run_format {
  const char* name;  // for the message about too wide ROM words
  size_t threshold;  // pending characters at which data end a record
  size_t trailer;    // characters a record still takes after its data
  byte_weight weight;
  void (*end_record)(output_lane& lane);
  void (*start_record)(output_lane& lane, uint32_t addr);
  // Null, or whether the word at addr must begin a record of its own
  // although one is pending (Intel: a word in a new 64K page).
  bool (*needs_new_record)(const output_lane& lane, uint32_t addr);
  // Null, or how many words after the one at addr may still join its
  // record (Intel: those in the same 64K page).
  uint32_t (*words_after)(uint32_t addr, uint32_t step);
};

// ---- Whole records straight into the stream ----
//
// Where a record can begin at a word and take its full number of words,
// the run writers build it in the stream's buffer at once instead of in
// the line, eight digits at a time from 64-bit words.

// Four spread bytes added up quarter by quarter (VALUE), or their digit
// values byte by byte (DIGITS), so that a record's sum is folded once.
template <byte_weight WEIGHT>
inline void gather(uint64_t& acc, uint64_t spread, uint64_t nibbles) {
  if constexpr (WEIGHT == byte_weight::VALUE) {
    acc += spread;
  } else {
    acc += nibbles;
  }
}
template <byte_weight WEIGHT>
inline unsigned fold(uint64_t acc) {
  if constexpr (WEIGHT == byte_weight::VALUE) return sum_quarters(acc);
  return sum_bytes(acc);
}
// Groups of four bytes that gather() may take before a byte of the
// DIGITS sums could carry (15 each, at most 255).
constexpr uint32_t GROUPS_PER_FOLD = 16;

// Digits of the four bytes spread in `spread`; gathers their weight.
template <byte_weight WEIGHT>
inline void put_spread(char* out, uint64_t spread, uint64_t& acc) {
  const uint64_t nibbles = spread_nibbles(spread);
  store_le(out, digit_chars(nibbles));
  gather<WEIGHT>(acc, spread, nibbles);
}

// Digits of `count` words of a run from word `first` on into out, as
// append_run_words writes them into a line; returns the end and adds the
// bytes' weight to sum. Stores up to 8 characters beyond the end. Reads
// no byte past the last word's except, with two-byte strides, the one
// just after it, so callers keep a word of the run after these.
template <byte_weight WEIGHT>
inline char* put_run_digits(char* out, const lane_run& run, uint32_t first, uint32_t count,
                            unsigned& sum) {
  const size_t stride = run.stride;
  const size_t word_bytes = static_cast<size_t>(run.word_bytes);
  const uint8_t* in = run.bytes + first * stride;
  uint32_t bytes_left;
  uint64_t acc = 0;
  if (word_bytes == 1 && stride == 2) {
    // Every other byte: the other lane's bytes are masked away.
    while (count >= 4) {
      const uint32_t groups = std::min(count / 4, GROUPS_PER_FOLD);
      for (uint32_t g = 0; g < groups; ++g, in += 8, out += 8)
        put_spread<WEIGHT>(out, load_le(in, 8) & LOW_BYTE_OF_HALVES, acc);
      sum += fold<WEIGHT>(acc);
      acc = 0;
      count -= 4 * groups;
    }
    bytes_left = count;
  } else if (word_bytes == stride) {
    bytes_left = static_cast<uint32_t>(count * word_bytes);
    while (bytes_left >= 4) {
      const uint32_t groups = std::min(bytes_left / 4, GROUPS_PER_FOLD);
      for (uint32_t g = 0; g < groups; ++g, in += 4, out += 8)
        put_spread<WEIGHT>(out, spread_bytes(static_cast<uint32_t>(load_le(in, 4))), acc);
      sum += fold<WEIGHT>(acc);
      acc = 0;
      bytes_left -= 4 * groups;
    }
  } else if (word_bytes == 1) {
    for (; count >= 4; count -= 4, in += 4 * stride, out += 8) {
      const uint32_t four = uint32_t{in[0]} | uint32_t{in[stride]} << 8 |
                            uint32_t{in[2 * stride]} << 16 | uint32_t{in[3 * stride]} << 24;
      put_spread<WEIGHT>(out, spread_bytes(four), acc);
      sum += fold<WEIGHT>(acc);
      acc = 0;
    }
    bytes_left = count;
  } else {
    for (; count > 0; --count, in += stride) {
      for (size_t b = 0; b < word_bytes; ++b, out += 2) {
        put_digit_pair(out, in[b]);
        sum += weigh<WEIGHT>(in[b]);
      }
    }
    return out;
  }
  // What is left is less than four bytes, consecutive or one-byte words.
  const size_t step = word_bytes == 1 ? stride : 1;
  for (; bytes_left > 0; --bytes_left, in += step, out += 2) {
    put_digit_pair(out, *in);
    sum += weigh<WEIGHT>(*in);
  }
  return out;
}

// Number of words of word_chars characters each that an empty record of
// `header` characters takes before data call for a new one, as the
// threshold and room checks of a writer decide it word by word.
constexpr uint32_t words_per_record(size_t header, size_t threshold, size_t word_chars,
                                    size_t trailer) {
  uint32_t words = 0;
  for (size_t pending = header;
       pending < threshold && word_chars + trailer <= LINE_SIZE - pending && words < LINE_SIZE;
       pending += word_chars)
    ++words;
  return words;
}

// Extra room a direct record asks for beyond its own text, for the
// overlong stores of put_run_digits and put_pair_blank.
constexpr size_t DIRECT_SLACK = 8;

// The run loop of the formats that write whole records directly. While a
// run has more words than a whole record and the next word would begin a
// record (`closed`), `direct` may write the next `per_record` words as one
// record straight into the stream (returning false when it must not, for
// instance at an address the format treats specially); otherwise `slow`
// takes words the way the record writer would and returns how many, 0 when
// it refused a word (which has ended the conversion). False then.
template <typename Closed, typename Direct, typename Slow>
[[nodiscard]] inline bool write_run_direct(output_lane& lane, const lane_run& run,
                                           uint32_t per_record, Closed closed, Direct direct,
                                           Slow slow) {
  uint32_t i = 0;
  while (i < run.words) {
    if (per_record > 0 && run.words - i > per_record && closed(lane) && direct(lane, run, i)) {
      i += per_record;
      continue;
    }
    const uint32_t taken = slow(lane, run, i);
    if (taken == 0) return false;
    i += taken;
  }
  return true;
}

// Like write_run_direct, for formats whose `direct` writes several whole
// records at once: it is offered every whole record that leaves a word of
// the run after it and returns how many words it wrote (0: none, when it
// must not). False when `slow` refused a word.
template <typename Closed, typename Direct, typename Slow>
[[nodiscard]] inline bool write_run_blocks(output_lane& lane, const lane_run& run,
                                           uint32_t per_record, Closed closed, Direct direct,
                                           Slow slow) {
  uint32_t i = 0;
  while (i < run.words) {
    if (per_record > 0 && run.words - i > per_record && closed(lane)) {
      const uint32_t taken = direct(lane, run, i, (run.words - i - 1) / per_record);
      if (taken > 0) {
        i += taken;
        continue;
      }
    }
    const uint32_t taken = slow(lane, run, i);
    if (taken == 0) return false;
    i += taken;
  }
  return true;
}

// Most records a block writer builds in the stream's buffer at once.
constexpr uint32_t RECORDS_PER_BLOCK = 64;

// One stretch of write_run_words: the words from `first` on that go into
// the pending or a new record; returns how many, 0 when the word at
// `first` was refused.
inline uint32_t write_run_stretch(output_lane& lane, const lane_run& run, uint32_t first,
                                  const run_format& format) {
  const size_t chars = 2 * static_cast<size_t>(run.word_bytes);
  const uint32_t addr = run.rom_addr + first * run.rom_step;
  if (pending_length(lane) >= format.threshold || chars + format.trailer > room_left(lane))
    format.end_record(lane);
  if (!has_pending(lane) || (format.needs_new_record && format.needs_new_record(lane, addr)))
    format.start_record(lane, addr);
  // A refused word ends the run: the caller's loop is told that none went.
  if (!require_room(lane, chars, format.trailer, format.name)) return 0;
  uint32_t count =
      std::min(run.words - first, items_that_fit(lane, format.threshold, chars, format.trailer));
  if (format.words_after) count = std::min(count, 1 + format.words_after(addr, run.rom_step));
  lane.record_sum += format.weight == byte_weight::VALUE
                         ? append_run_words<byte_weight::VALUE>(lane, run, first, count)
                         : append_run_words<byte_weight::DIGITS>(lane, run, first, count);
  lane.last_addr = run.rom_addr + (first + count - 1) * run.rom_step;
  return count;
}

// Whether the next word of `chars` characters would end the pending
// record of a format that ends records by write_run_words's rule.
inline bool record_closed(const output_lane& lane, const run_format& format, size_t chars) {
  return !has_pending(lane) || pending_length(lane) >= format.threshold ||
         chars + format.trailer > room_left(lane);
}

// Writes a run as one rec_data call per word would. The first word of
// each stretch gets every check a single word gets and may end or begin a
// record; the words after it that neither fill the record nor meet the
// format's own limit are appended together with it.
[[nodiscard]] inline bool write_run_words(output_lane& lane, const lane_run& run,
                                          const run_format& format) {
  for (uint32_t i = 0; i < run.words;) {
    const uint32_t taken = write_run_stretch(lane, run, i, format);
    if (taken == 0) return false;
    i += taken;
  }
  return true;
}

}  // namespace record_text
