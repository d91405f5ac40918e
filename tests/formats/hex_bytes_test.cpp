/*
 * Checks that hex_bytes returns the number of characters written and that hex_value reverses it
 * for all 256 byte values.
 */
#include <gtest/gtest.h>

#include <string>

#include "formats/formats.h"

TEST(HexBytes, TwoUpperCaseDigitsPerByteWithoutTerminator) {
  const uint8_t bytes[] = {0x0A, 0xF3, 0x00, 0xFF, 0x5C};
  char out[12];
  // The filler exposes a stray write: after two bytes, out[4] must still be '#'.
  std::fill(std::begin(out), std::end(out), '#');
  EXPECT_EQ(hex_bytes(out, bytes, 2), 4);
  EXPECT_EQ(std::string(out, 5), "0AF3#");
  EXPECT_EQ(hex_bytes(out, bytes, 5), 10);
  EXPECT_EQ(std::string(out, 11), "0AF300FF5C#");
  EXPECT_EQ(hex_bytes(out, bytes, 0), 0);
}

TEST(HexBytes, EveryValueReadsBackThroughHexValue) {
  for (int value = 0; value < 256; ++value) {
    uint8_t byte = static_cast<uint8_t>(value);
    char out[2];
    hex_bytes(out, &byte, 1);
    EXPECT_EQ(16 * hex_value(out[0]) + hex_value(out[1]), value) << value;
  }
}
