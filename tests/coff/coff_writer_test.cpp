// The test COFF writer against bytes laid out by hand, so that a mistake
// shared by the writer and the loader cannot hide in round trips.
#include "support/coff_writer.h"

#include <gtest/gtest.h>

TEST(CoffWriter, LaysOutVersion2FileByHand) {
  coff_image image;
  image.opthdr_size = 0;
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x80, .page = 1, .flags = 0x20, .words = {0x1234}});
  image.symbols.push_back({.name = "long_symbol_name", .value = 0x80, .numaux = 1});
  coff_layout layout;
  std::vector<uint8_t> bytes = image.build(&layout);

  const std::vector<uint8_t> expected_start = {
      0xC2, 0x00, 0x01, 0x00, 0x00, 0x10, 0x5E, 0x5F,              // version, nsections, timestamp
      0x48, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,              // symtab_ptr 22+48+2, nsymbols 2
      0x00, 0x00, 0x00, 0x00, 0x98, 0x00,                          // opthdr_size, flags, target
      '.',  't',  'e',  'x',  't',  0,    0,    0,                 // name
      0,    0,    0,    0,    0x80, 0,    0,    0,    1, 0, 0, 0,  // phys, load, size
      0x46, 0,    0,    0};                                        // data_ptr 22+48
  ASSERT_GE(bytes.size(), expected_start.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + expected_start.size()),
            expected_start);
  EXPECT_EQ(bytes[22 + 40], 0x20);  // flags
  EXPECT_EQ(bytes[22 + 46], 1);     // page
  EXPECT_EQ(bytes[0x46], 0x34);
  EXPECT_EQ(bytes[0x47], 0x12);
  // Symbol: name in the string table at offset 4, value, storage class, numaux.
  const std::vector<uint8_t> symbol = {0, 0, 0, 0, 4, 0, 0, 0, 0x80, 0, 0, 0, 1, 0, 0, 0, 2, 1};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 0x48, bytes.begin() + 0x48 + 18), symbol);
  EXPECT_EQ(layout.strtab_offset, 0x48u + 36);
  EXPECT_EQ(bytes[layout.strtab_offset], 4 + 17);
  EXPECT_EQ(bytes.size(), layout.strtab_offset + 4 + 17u);
}

TEST(CoffWriter, Version0BigEndianHeadersWithOldSectionLayout) {
  coff_image image;
  image.version = 0;
  image.big_endian_headers = true;
  image.big_endian_data = true;
  image.opthdr_size = 28;
  image.entry = 0x123456;
  image.sections.push_back({.name = "d", .page = 3, .flags = 0x40, .words = {0xABCD}});
  coff_layout layout;
  std::vector<uint8_t> bytes = image.build(&layout);
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[1], 0xC0);
  EXPECT_EQ(bytes[18], 0x02);  // flags 0x0200, most significant byte first
  EXPECT_EQ(layout.section_headers_offset, 48u);
  EXPECT_EQ(bytes[20 + 16 + 1], 0x12);  // entry
  EXPECT_EQ(bytes[48 + 37], 0x40);      // flags, u16
  EXPECT_EQ(bytes[48 + 39], 3);         // page, u8
  EXPECT_EQ(layout.data_offsets[0], 88u);
  EXPECT_EQ(bytes[88], 0xAB);
  EXPECT_EQ(bytes.size(), 90u);  // no symbols, no string table
}
