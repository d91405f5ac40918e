// Intel reader.
//
//   :LLAAAATT<data>CC     LL data bytes, AAAA low 16 address bits, TT type,
//                         CC two's complement of the sum of all bytes
//   type 00 data, 04 upper 16 address bits (LL 02, AAAA 0000), 01 the
//   end of the file (:00000001FF), which must be the last line.
#include "verify/readers.h"

namespace {

enum { TYPE_DATA = 0, TYPE_END = 1, TYPE_LINEAR = 4 };

}  // namespace

bool read_intel(line_source& in, const chunk_sink& sink, read_failure& failure) {
  uint8_t bytes[line_source::MAX_LINE / 2];
  uint32_t upper = 0;
  const end_record_faults faults{"record after the end-of-file record", "no end-of-file record"};
  const auto each_record = [&](const char* text, size_t length, bool& ended) {
    if (length < 11 || text[0] != ':') return fail(failure, in, "not an Intel record");
    if ((length - 1) % 2 != 0) return fail(failure, in, "odd number of digits");
    uint32_t n = static_cast<uint32_t>(length - 1) / 2;
    unsigned sum;
    if (!upper_bytes_sum(text + 1, n, bytes, sum))
      return fail(failure, in, "bad hexadecimal digit");
    if (bytes[0] + 5u != n) return fail(failure, in, "count does not match the record");
    if ((sum & 0xFF) != 0) return fail(failure, in, "bad checksum");
    uint32_t field = static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
    switch (bytes[3]) {
      case TYPE_DATA: {
        data_chunk chunk{upper << 16 | field, 0, bytes + 4, bytes[0], in.line_number()};
        if (!hand_on(sink, chunk, failure, in)) return false;
        break;
      }
      case TYPE_LINEAR:
        if (bytes[0] != 2 || field != 0) return fail(failure, in, "bad extended address record");
        upper = static_cast<uint32_t>(bytes[4]) << 8 | bytes[5];
        break;
      case TYPE_END:
        if (bytes[0] != 0 || field != 0) return fail(failure, in, "bad end-of-file record");
        ended = true;
        break;
      default:
        return fail(failure, in, "record type not allowed");
    }
    return true;
  };
  return read_to_end_record(in, failure, faults, false, each_record);
}
