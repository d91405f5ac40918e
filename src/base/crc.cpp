// Table-driven CRCs: one table look-up per byte, tables made when compiling.
#include "base/crc.h"

#include <array>

namespace {

// Entry n is what a zero register holds after byte n has gone through it, top bit first: for 1,
// seven shifts reach 0x8000 and the eighth leaves 0x1021.
constexpr std::array<uint16_t, 256> make_crc16_table() {
  std::array<uint16_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    uint16_t crc = static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<uint32_t, 256> make_crc32_table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t crc = byte;
    // Bits leave at the low end here, so byte 0x80 is the one whose entry is the polynomial
    // itself.
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    table[byte] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> CRC16_TABLE = make_crc16_table();
constexpr std::array<uint32_t, 256> CRC32_TABLE = make_crc32_table();

}  // namespace

void crc16_state::add(uint8_t byte) {
  // At the start, byte 0xFF gives index 0 and the value becomes 0xFF00.
  value = static_cast<uint16_t>((value << 8) ^ CRC16_TABLE[((value >> 8) ^ byte) & 0xFF]);
}

void crc16_state::add(const uint8_t* bytes, size_t n) {
  uint16_t crc = value;
  for (size_t i = 0; i < n; ++i)
    crc = static_cast<uint16_t>((crc << 8) ^ CRC16_TABLE[((crc >> 8) ^ bytes[i]) & 0xFF]);
  value = crc;
}

// value stays without the final xor, which result() applies on reading, so bytes can still be
// added afterwards.
void crc32_state::add(uint8_t byte) { value = (value >> 8) ^ CRC32_TABLE[(value ^ byte) & 0xFF]; }

void crc32_state::add(const uint8_t* bytes, size_t n) {
  uint32_t crc = value;
  for (size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ CRC32_TABLE[(crc ^ bytes[i]) & 0xFF];
  value = crc;
}
