// The two CRCs the program computes: CRC-16/IBM-3740 (polynomial 0x1021,
// initial value 0xFFFF, not reflected, no final xor) for the CRC words it
// places, and CRC-32/ISO-HDLC (reflected polynomial 0xEDB88320, initial
// value and final xor 0xFFFFFFFF) for CRC words and the checksums of
// output files. Both are kept as running states that take bytes in any
// number of calls.
#pragma once

#include <cstddef>
#include <cstdint>

struct crc16_state {
  uint16_t value = 0xFFFF;
  void add(const uint8_t* bytes, size_t n);
  void add(uint8_t byte);
  uint16_t result() const { return value; }
};

struct crc32_state {
  uint32_t value = 0xFFFFFFFF;
  void add(const uint8_t* bytes, size_t n);
  void add(uint8_t byte);
  uint32_t result() const { return value ^ 0xFFFFFFFF; }
};
