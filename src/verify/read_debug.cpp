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

}  // namespace

bool read_debug(line_source& in, const chunk_sink& sink, read_failure& failure) {
  uint8_t bytes[line_source::MAX_LINE / 2];
  const end_record_faults faults{"line after the footer", "no footer"};
  const auto each_record = [&](const char* text, size_t length, bool& ended) {
    if (in.line_number() == 1)
      return line_is(text, length, HEADER) || fail(failure, in, "no header");
    if (line_is(text, length, FOOTER)) {
      ended = true;
      return true;
    }
    uint32_t address;
    if (length < ITEMS_AT + END_CHARS || std::memcmp(text, HEAD, sizeof HEAD - 1) != 0 ||
        std::memcmp(text + sizeof HEAD - 1 + ADDRESS_DIGITS, DATA, sizeof DATA - 1) != 0 ||
        std::memcmp(text + length - END_CHARS, END, END_CHARS) != 0)
      return fail(failure, in, "not a DEBUG record");
    if (!lower_value(text + sizeof HEAD - 1, ADDRESS_DIGITS, address))
      return fail(failure, in, "bad address");
    // The items between "DATA:" and ":END:", each followed by a blank.
    uint32_t count;
    if (const char* reason = blank_separated_pairs(text + ITEMS_AT, length - ITEMS_AT - END_CHARS,
                                                   true, "bad item", bytes, count))
      return fail(failure, in, reason);
    return hand_on(sink, data_chunk{address, 0, bytes, count, in.line_number()}, failure, in);
  };
  return read_to_end_record(in, failure, faults, false, each_record);
}
