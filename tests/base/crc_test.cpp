// The two CRCs against their published check values, and the running
// states against one call over the same bytes.
#include "base/crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

const uint8_t* check_text() { return reinterpret_cast<const uint8_t*>("123456789"); }

TEST(Crc, CheckValuesOfBothAlgorithms) {
  crc16_state crc16;
  crc16.add(check_text(), 9);
  EXPECT_EQ(crc16.result(), 0x29B1);
  crc32_state crc32;
  crc32.add(check_text(), 9);
  EXPECT_EQ(crc32.result(), 0xCBF43926u);
}

TEST(Crc, NoBytesGiveTheInitialValues) {
  EXPECT_EQ(crc16_state{}.result(), 0xFFFF);
  EXPECT_EQ(crc32_state{}.result(), 0u);
}

// A ramp fed in uneven pieces and byte by byte gives what one call gives;
// values from Python's binascii.crc_hqx(data, 0xFFFF) and zlib.crc32.
TEST(Crc, PiecesAndSingleBytesAgreeWithOneCall) {
  std::vector<uint8_t> ramp(1000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<uint8_t>(i * 7 + 0x12);
  crc16_state whole16;
  crc32_state whole32;
  whole16.add(ramp.data(), ramp.size());
  whole32.add(ramp.data(), ramp.size());
  crc16_state pieces16;
  crc32_state bytes32;
  for (size_t at = 0; at < ramp.size();) {
    size_t n = std::min<size_t>(ramp.size() - at, 1 + at % 13);
    pieces16.add(ramp.data() + at, n);
    at += n;
  }
  for (uint8_t byte : ramp) bytes32.add(byte);
  EXPECT_EQ(pieces16.result(), whole16.result());
  EXPECT_EQ(bytes32.result(), whole32.result());
  EXPECT_EQ(whole16.result(), 0x581C);
  EXPECT_EQ(whole32.result(), 0xD70216F7u);
}

}  // namespace
