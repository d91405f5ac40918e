// DEBUG reader.
//
//   *** FILE HEADER ***
//   ADDR:aaaaaaaa: DATA:DDDD DDDD :END:
//                           the record address in 8 lower-case digits,
//                           then the items, each of upper-case digit
//                           pairs and a blank
//   *** FILE FOOTER ***     last
#include "verify/readers.h"

namespace {

const char HEADER[] = "*** FILE HEADER ***";
const char FOOTER[] = "*** FILE FOOTER ***";
const char HEAD[] = "ADDR:";
const char DATA[] = ": DATA:";
const char END[] = ":END:";
constexpr size_t ADDRESS_DIGITS = 8;
constexpr size_t ITEMS_AT = sizeof HEAD - 1 + ADDRESS_DIGITS + sizeof DATA - 1;
constexpr size_t END_CHARS = sizeof END - 1;

// The items between "DATA:" and ":END:" into bytes.
const char* parse_items(const char* text, size_t length, uint8_t* bytes, uint32_t& count) {
  count = 0;
  size_t pos = 0;
  while (pos < length) {
    size_t end = pos;
    while (end < length && text[end] != ' ') ++end;
    size_t digits = end - pos;
    if (end == length) return "item not followed by a blank";
    if (digits == 0 || digits % 2 != 0) return "bad item";
    if (!upper_bytes(text + pos, static_cast<uint32_t>(digits / 2), bytes + count))
      return "bad hexadecimal digit";
    count += static_cast<uint32_t>(digits / 2);
    pos = end + 1;
  }
  return nullptr;
}

}  // namespace

bool read_debug(line_source& in, const chunk_sink& sink, read_failure& failure) {
  uint8_t bytes[line_source::MAX_LINE / 2];
  bool ended = false;
  const char* text;
  size_t length;
  int got;
  while ((got = next_line(in, text, length, failure)) == LINE_READ) {
    if (ended) return fail(failure, in, "line after the footer");
    if (in.line_number() == 1) {
      if (!line_is(text, length, HEADER)) return fail(failure, in, "no header");
      continue;
    }
    if (line_is(text, length, FOOTER)) {
      ended = true;
      continue;
    }
    uint32_t address;
    if (length < ITEMS_AT + END_CHARS || std::memcmp(text, HEAD, sizeof HEAD - 1) != 0 ||
        std::memcmp(text + sizeof HEAD - 1 + ADDRESS_DIGITS, DATA, sizeof DATA - 1) != 0 ||
        std::memcmp(text + length - END_CHARS, END, END_CHARS) != 0)
      return fail(failure, in, "not a DEBUG record");
    if (!lower_value(text + sizeof HEAD - 1, ADDRESS_DIGITS, address))
      return fail(failure, in, "bad address");
    uint32_t count;
    if (const char* reason =
            parse_items(text + ITEMS_AT, length - ITEMS_AT - END_CHARS, bytes, count))
      return fail(failure, in, reason);
    data_chunk chunk{address, 0, bytes, count, in.line_number()};
    if (!hand_on(sink, chunk, failure, in)) return false;
  }
  if (got == LINE_FAILED) return false;
  if (!ended) return fail(failure, in, "no footer");
  return true;
}
