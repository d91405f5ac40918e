// Extended Tektronix reader.
//
//   %LLTCC8AAAAAAAA<data>   LL the characters after the %, T the type (6
//                           data, 8 termination), CC the sum of the digit
//                           values of all other characters after the %,
//                           8 the address length, then the address
//   %0E8CC8EEEEEEEE         termination record with the entry point, last
#include "verify/readers.h"

namespace {

constexpr size_t HEAD_CHARS = 15;

}  // namespace

bool read_tektronix(line_source& in, const chunk_sink& sink, read_failure& failure) {
  uint8_t bytes[line_source::MAX_LINE / 2];
  const end_record_faults faults{"record after the termination record", "no termination record"};
  const auto each_record = [&](const char* text, size_t length, bool& ended) {
    if (length < HEAD_CHARS || text[0] != '%') return fail(failure, in, "not a Tektronix record");
    if ((length - HEAD_CHARS) % 2 != 0) return fail(failure, in, "odd number of data digits");
    const uint32_t count = static_cast<uint32_t>(length - HEAD_CHARS) / 2;
    unsigned sum = 0;
    for (size_t i = 1; i < HEAD_CHARS; ++i) {
      int d = upper_digit(text[i]);
      if (d < 0) return fail(failure, in, "bad hexadecimal digit");
      if (i != 4 && i != 5) sum += static_cast<unsigned>(d);
    }
    // The data digits count with their values: the two halves of each
    // byte.
    unsigned data_sum;
    if (!upper_nibbles_sum(text + HEAD_CHARS, count, bytes, data_sum))
      return fail(failure, in, "bad hexadecimal digit");
    sum += data_sum;
    // Every digit was checked above, so these reads succeed; the start
    // values only quiet g++, which cannot see that.
    uint32_t record_length = 0, checksum = 0, address = 0;
    upper_value(text + 1, 2, record_length);
    upper_value(text + 4, 2, checksum);
    upper_value(text + 7, 8, address);
    if (record_length != length - 1) return fail(failure, in, "length does not match the record");
    if ((sum & 0xFF) != checksum) return fail(failure, in, "bad checksum");
    if (text[6] != '8') return fail(failure, in, "address length is not 8");
    if (text[3] == '8') {
      if (count != 0) return fail(failure, in, "termination record with data");
      ended = true;
      return true;
    }
    if (text[3] != '6') return fail(failure, in, "record type not allowed");
    data_chunk chunk{address, 0, bytes, count, in.line_number()};
    if (!hand_on(sink, chunk, failure, in)) return false;
    return true;
  };
  return read_to_end_record(in, failure, faults, false, each_record);
}
