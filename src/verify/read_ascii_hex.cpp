// ASCII-Hex reader.
//
//   STX                     (character 2) alone on the first line
//   $Aaaaa,                 an address, 4 to 8 lower-case digits
//   DD DD DD ...            up to 24 bytes (255 under -reclen), each
//                           followed by a blank
//   ETX                     (character 3) at the very end, no line end
// Data continue at the address where the line before them stopped; data
// before any address line begin at 0.
#include "verify/readers.h"

namespace {

// The longest data line -reclen allows.
constexpr size_t MAX_DATA_BYTES = 255;

// Address line: false when it is not one.
bool parse_address(const char* text, size_t length, uint32_t& address) {
  if (length < 7 || length > 11 || text[0] != '$' || text[1] != 'A' || text[length - 1] != ',')
    return false;
  return lower_value(text + 2, static_cast<int>(length - 3), address);
}

}  // namespace

bool read_ascii_hex(line_source& in, const chunk_sink& sink, read_failure& failure) {
  uint8_t bytes[MAX_DATA_BYTES];
  uint32_t address = 0;
  uint64_t offset = 0;
  const end_record_faults faults{"text after ETX", "no ETX at the end"};
  const auto each_record = [&](const char* text, size_t length, bool& ended) {
    if (in.line_number() == 1) {
      if (!line_is(text, length, "\x02") || !in.had_line_end())
        return fail(failure, in, "no STX line at the start");
      return true;
    }
    if (line_is(text, length, "\x03")) {
      if (in.had_line_end()) return fail(failure, in, "line end after ETX");
      ended = true;
      return true;
    }
    if (!in.had_line_end()) return fail(failure, in, "last line has no line end");
    if (length > 0 && text[0] == '$') {
      if (!parse_address(text, length, address)) return fail(failure, in, "bad address line");
      offset = 0;
      return true;
    }
    if (length == 0 || length % 3 != 0 || length / 3 > MAX_DATA_BYTES)
      return fail(failure, in, "bad data line");
    const uint32_t count = static_cast<uint32_t>(length / 3);
    for (uint32_t i = 0; i < count; ++i) {
      if (text[3 * i + 2] != ' ') return fail(failure, in, "byte not followed by a blank");
      if (!upper_bytes(text + 3 * i, 1, bytes + i))
        return fail(failure, in, "bad hexadecimal digit");
    }
    data_chunk chunk{address, offset, bytes, count, in.line_number()};
    if (!hand_on(sink, chunk, failure, in)) return false;
    offset += count;
    return true;
  };
  return read_to_end_record(in, failure, faults, true, each_record);
}
