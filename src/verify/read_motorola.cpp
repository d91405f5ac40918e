// Motorola-S reader, one entry per address size.
//
//   S0 06 0000 484452 1B    the header, first line only
//   Sn LL <address> <data> CC
//                           n 1, 2 or 3: 16, 24 or 32 address bits; LL
//                           the bytes after it (address, data, CC); CC the
//                           ones' complement of the sum of LL, address and
//                           data
//   S9 / S8 / S7            the termination record of S1 / S2 / S3, last
#include "verify/readers.h"

namespace {

bool read_srecords(line_source& in, const chunk_sink& sink, read_failure& failure, int form) {
  const char data_type = static_cast<char>('0' + form);
  const char end_type = static_cast<char>('9' + 1 - form);
  const uint32_t address_bytes = static_cast<uint32_t>(form) + 1;
  uint8_t bytes[line_source::MAX_LINE / 2];
  const end_record_faults faults{"record after the termination record", "no termination record"};
  const auto each_record = [&](const char* text, size_t length, bool& ended) {
    if (length < 4 || text[0] != 'S') return fail(failure, in, "not an S-record");
    if (length % 2 != 0) return fail(failure, in, "odd number of digits");
    uint32_t n = static_cast<uint32_t>(length - 2) / 2;
    unsigned sum;
    if (!upper_bytes_sum(text + 2, n, bytes, sum))
      return fail(failure, in, "bad hexadecimal digit");
    if (bytes[0] + 1u != n) return fail(failure, in, "count does not match the record");
    if ((sum & 0xFF) != 0xFF) return fail(failure, in, "bad checksum");
    const char type = text[1];
    const bool first = in.line_number() == 1;
    if (first != (type == '0')) return fail(failure, in, "the header must be the first record");
    if (type == '0') {
      if (n != 7 || bytes[1] != 0 || bytes[2] != 0) return fail(failure, in, "bad header record");
      return true;
    }
    if (type != data_type && type != end_type) return fail(failure, in, "record type not allowed");
    if (n < address_bytes + 2) return fail(failure, in, "record too short for its address");
    uint32_t address = 0;
    for (uint32_t i = 0; i < address_bytes; ++i) address = address << 8 | bytes[1 + i];
    const uint32_t count = n - address_bytes - 2;
    if (type == end_type) {
      if (count != 0 || address != 0) return fail(failure, in, "bad termination record");
      ended = true;
      return true;
    }
    data_chunk chunk{address, 0, bytes + 1 + address_bytes, count, in.line_number()};
    if (!hand_on(sink, chunk, failure, in)) return false;
    return true;
  };
  return read_to_end_record(in, failure, faults, false, each_record);
}

}  // namespace

bool read_s1(line_source& in, const chunk_sink& sink, read_failure& failure) {
  return read_srecords(in, sink, failure, 1);
}
bool read_s2(line_source& in, const chunk_sink& sink, read_failure& failure) {
  return read_srecords(in, sink, failure, 2);
}
bool read_s3(line_source& in, const chunk_sink& sink, read_failure& failure) {
  return read_srecords(in, sink, failure, 3);
}
