// Tolerant readers of the formats whose every record carries its address
// and checksum: Intel, Motorola-S and Extended Tektronix.
//
//   Intel      :LLAAAATT<data>CC   types 00 data, 01 end of file, 02
//                                  extended segment address (base =
//                                  value * 16), 03 start segment address,
//                                  04 extended linear address (base =
//                                  value << 16), 05 start linear address
//   Motorola-S SnLL<address><data>CC
//                                  S0 header (any content), S1/S2/S3 data
//                                  with 2/3/4 address bytes, S5/S6 record
//                                  counts, S7/S8/S9 termination (any
//                                  address)
//   Tektronix  %LLTCCN<address><data>
//                                  LL the characters after the %, T 6 data
//                                  or 8 termination (any address), CC the
//                                  sum of the digit values of the others,
//                                  N the number of address digits (1-8)
#include <algorithm>

#include "verify/tolerant.h"

namespace {

enum {
  INTEL_DATA = 0,
  INTEL_END = 1,
  INTEL_SEGMENT = 2,
  INTEL_START_SEGMENT = 3,
  INTEL_LINEAR = 4,
  INTEL_START_LINEAR = 5
};

bool add_chunk(line_data& out, uint32_t address, uint64_t offset, const uint8_t* bytes,
               uint32_t count, unsigned long line) {
  if (count == 0) return true;
  if (out.count == line_data::MAX_CHUNKS) return false;
  out.chunks[out.count++] = {address, offset, bytes, count, line};
  return true;
}

constexpr size_t TEK_HEAD = 7;  // % LL T CC N

}  // namespace

const char* read_intel_line(tolerant_state& state, const char* text, size_t length,
                            unsigned long line, line_data& out) {
  if (state.ended) return "record after the end-of-file record";
  if (length < 11 || text[0] != ':') return "not an Intel record";
  if ((length - 1) % 2 != 0) return "odd number of digits";
  const uint32_t n = static_cast<uint32_t>(length - 1) / 2;
  uint8_t* bytes = out.bytes;
  unsigned sum;
  // The count, address and type always; the data and checksum only when
  // the data are read.
  if (!any_bytes_sum(text + 1, state.check_data ? n : 4, bytes, sum))
    return "bad hexadecimal digit";
  if (bytes[0] + 5u != n) return "count does not match the record";
  if (state.check_data && (sum & 0xFF) != 0) return "bad checksum";
  const uint32_t field = static_cast<uint32_t>(bytes[1]) << 8 | bytes[2];
  const uint32_t count = bytes[0];
  uint32_t value = 0;
  if (bytes[3] != INTEL_DATA && bytes[3] != INTEL_END && !state.check_data &&
      !any_bytes_sum(text + 9, count, bytes + 4, sum))
    return "bad hexadecimal digit";
  for (uint32_t i = 0; i < count && i < 4; ++i) value = value << 8 | bytes[4 + i];
  switch (bytes[3]) {
    case INTEL_DATA:
      add_chunk(out, state.base + field, 0, bytes + 4, count, line);
      return nullptr;
    case INTEL_END:
      state.ended = true;
      return nullptr;
    case INTEL_SEGMENT:
      if (count != 2) return "bad extended address record";
      state.base = value << 4;
      return nullptr;
    case INTEL_LINEAR:
      if (count != 2) return "bad extended address record";
      state.base = value << 16;
      return nullptr;
    case INTEL_START_SEGMENT:
    case INTEL_START_LINEAR:
      return count == 4 ? nullptr : "bad start address record";
    default:
      return "record type not allowed";
  }
}

const char* intel_end(const tolerant_state& state) {
  return state.ended ? nullptr : "no end-of-file record";
}

const char* read_motorola_line(tolerant_state& state, const char* text, size_t length,
                               unsigned long line, line_data& out) {
  if (state.ended) return "record after the termination record";
  if (length < 4 || (text[0] != 'S' && text[0] != 's')) return "not an S-record";
  if (length % 2 != 0) return "odd number of digits";
  const uint32_t n = static_cast<uint32_t>(length - 2) / 2;
  const char type = text[1];
  uint32_t address_bytes = 0;
  if (type >= '1' && type <= '3') address_bytes = static_cast<uint32_t>(type - '0') + 1;
  uint8_t* bytes = out.bytes;
  unsigned sum;
  const uint32_t decoded = state.check_data ? n : std::min(n, address_bytes + 1);

  if (!any_bytes_sum(text + 2, decoded, bytes, sum)) return "bad hexadecimal digit";
  if (bytes[0] + 1u != n) return "count does not match the record";
  if (state.check_data && (sum & 0xFF) != 0xFF) return "bad checksum";
  switch (type) {
    case '0':  // a header of any content
    case '5':  // record counts, not compared
    case '6':
      return nullptr;
    case '7':
    case '8':
    case '9':
      state.ended = true;
      return nullptr;
    case '1':
    case '2':
    case '3':
      break;
    default:
      return "record type not allowed";
  }
  // The count byte, the address and the checksum around the data.
  if (n < address_bytes + 2) return "record too short for its address";
  uint32_t address = 0;
  for (uint32_t i = 0; i < address_bytes; ++i) address = address << 8 | bytes[1 + i];
  add_chunk(out, address, 0, bytes + 1 + address_bytes, n - address_bytes - 2, line);
  return nullptr;
}

const char* motorola_end(const tolerant_state& state) {
  return state.ended ? nullptr : "no termination record";
}

const char* read_tektronix_line(tolerant_state& state, const char* text, size_t length,
                                unsigned long line, line_data& out) {
  if (state.ended) return "record after the termination record";
  if (length < TEK_HEAD || text[0] != '%') return "not a Tektronix record";
  uint32_t record_length = 0, checksum = 0;
  if (!any_value(text + 1, 2, record_length) || !any_value(text + 4, 2, checksum))
    return "bad hexadecimal digit";
  if (record_length != length - 1) return "length does not match the record";
  const int address_digits = any_digit(text[6]);
  if (address_digits < 1 || address_digits > 8) return "bad address length";
  const size_t data_at = TEK_HEAD + static_cast<size_t>(address_digits);
  if (length < data_at) return "record too short for its address";
  if ((length - data_at) % 2 != 0) return "odd number of data digits";
  const uint32_t count = static_cast<uint32_t>(length - data_at) / 2;
  uint32_t address = 0;
  if (!any_value(text + TEK_HEAD, address_digits, address)) return "bad hexadecimal digit";
  const char type = text[3];
  if (type != '6' && type != '8') return "record type not allowed";
  if (state.check_data) {
    unsigned sum = 0;
    for (size_t i = 1; i < data_at; ++i)
      if (i != 4 && i != 5) sum += static_cast<unsigned>(any_digit(text[i]));
    unsigned byte_sum;
    if (!any_bytes_sum(text + data_at, count, out.bytes, byte_sum)) return "bad hexadecimal digit";
    for (uint32_t i = 0; i < count; ++i) sum += (out.bytes[i] >> 4) + (out.bytes[i] & 0xF);
    if ((sum & 0xFF) != checksum) return "bad checksum";
  }
  if (type == '8') {
    state.ended = true;
    return nullptr;
  }
  add_chunk(out, address, 0, out.bytes, count, line);
  return nullptr;
}
