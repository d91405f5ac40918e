// Whole runs checked against the image oracle: every byte of every file
// the real program writes, read back through the readers of src/verify and
// (one byte per address) through srec_cat, must be the byte the oracle
// puts there, and the run must create exactly the files the oracle names.
// Between them the cases hold every format, every pair of memory and ROM
// widths of 8 to 64 bits, -image with and without -zero, -byte, several
// ranges with gaps, a boot table in each layout, a warm-boot table, a
// RAM-model .cinit, CRC words in 8-, 16-, 32- and 64-bit memory, binary
// files, -crlf and -reclen; the crosses are scripts/check_images.sh's.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "support/oracle.h"
#include "support/run_program.h"

namespace oracle {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in image_case's own
// namespace. Without it a failing parameter is printed as a dump of raw bytes instead of its
// title.
void PrintTo(const image_case& c, std::ostream* os) { *os << c.title; }
}  // namespace oracle

namespace {

using namespace oracle;

// Words counting up from first, stored in the file's byte order.
std::vector<uint8_t> ramp(uint32_t words, uint16_t first, bool big_endian = false) {
  std::vector<uint8_t> bytes;
  for (uint32_t i = 0; i < words; ++i) {
    // The step 0x0103 raises the high byte by 1 and the low byte by 3, so swapped bytes or shifted
    // words show up in a comparison. From 0x1A2B the words run 0x1A2B, 0x1B2E and are stored 2B 1A
    // 2E 1B, or 1A 2B 1B 2E when big-endian. The cast wraps at 16 bits: the sixteenth word from
    // 0xF102 is 0x002F.
    const uint16_t w = static_cast<uint16_t>(first + i * 0x0103);
    bytes.push_back(static_cast<uint8_t>(big_endian ? w >> 8 : w));
    bytes.push_back(static_cast<uint8_t>(big_endian ? w : w >> 8));
  }
  return bytes;
}

// big only sets the order of the bytes built here. A case with such sections must also set
// c.big_endian, or the two disagree about the data.
section data(const char* name, uint32_t addr, uint32_t words, uint16_t first, bool big = false) {
  return {name, addr, 0, ramp(words, first, big), 0, 0};
}

// length counts addresses, so the last one is origin + length - 1. A range without its own fill
// takes the case's, and because fill comes after files, a caller giving one must pass {} for
// default file names.
range rom(const char* name, uint32_t origin, uint32_t length, int memwidth, int romwidth,
          std::vector<std::string> files = {}, std::optional<uint16_t> fill = std::nullopt) {
  return {name, 0, origin, length, memwidth, romwidth, fill, std::move(files)};
}

// paddr replaces the section's own address for placement in ROM. The width 0 stands for none
// given: under it the 16-bit word 0x0201 takes two addresses of 8-bit memory.
section_choice at(const char* name, uint32_t paddr, int datawidth = 0) {
  return {name, paddr, false, datawidth};
}
// No address is given because the section's place follows from the boot table that holds it.
section_choice boot(const char* name, int datawidth = 0) {
  return {name, std::nullopt, true, datawidth};
}
// With neither an address nor a place in the boot table, the section stays at its load address.
// Naming it still matters, since one choice is enough for make() to turn the SECTIONS directive
// on.
section_choice own(const char* name, int datawidth = 0) {
  return {name, std::nullopt, false, datawidth};
}

// The sections and a RAM-model .cinit with records for a .bss at
// bss_addr: 3 words at +0, 2 words at +8 and 1 word at +0x40 (past the
// .bss's 16 words).
std::vector<section> with_cinit(std::vector<section> sections, uint32_t bss_addr) {
  // Each record is a count, a destination and that many words, and a count of 0 ends the table: 5
  // + 4 + 3 + 1 = 13 words. The casts keep 16 bits, so bss_addr + 0x40 must stay below 0x10000.
  std::vector<uint16_t> words = {3,
                                 static_cast<uint16_t>(bss_addr),
                                 0x1234,
                                 0x5678,
                                 0x9ABC,
                                 2,
                                 static_cast<uint16_t>(bss_addr + 8),
                                 0xA1B2,
                                 0xC3D4,
                                 1,
                                 static_cast<uint16_t>(bss_addr + 0x40),
                                 0xE5F6,
                                 0};
  std::vector<uint8_t> bytes;
  // The low byte always goes first, so this helper suits only cases that leave big_endian off.
  for (uint16_t w : words) {
    bytes.push_back(static_cast<uint8_t>(w));
    bytes.push_back(static_cast<uint8_t>(w >> 8));
  }
  // A section without bytes carries its size in the last field, here 16 words. That gives the
  // records a .bss to land in although the file holds no data for it.
  sections.push_back({".bss", bss_addr, 0, {}, 0, 16});
  // COPY_FLAG is what makes this .cinit a RAM-model one. Its address 0x7000 lies outside the
  // ranges of both cases that use it.
  sections.push_back({".cinit", 0x7000, 0, bytes, COPY_FLAG, 0});
  return sections;
}

image_case make(const char* title, int format, std::vector<section> sections,
                std::vector<range> ranges, std::vector<section_choice> choices) {
  image_case c;
  c.title = title;
  c.format = format;
  c.entry = 0x8A5C;
  c.sections = std::move(sections);
  c.ranges = std::move(ranges);
  // This has to be read before the next line moves choices away; afterwards the vector could no
  // longer be relied on to tell whether there were any.
  c.sections_directive = !choices.empty();
  c.choices = std::move(choices);
  // The two bytes of the fill differ, so a fill written in the wrong byte order is noticed.
  c.fill = 0x1234;
  return c;
}

std::vector<image_case> table() {
  std::vector<image_case> cases;
  // adjust runs after make() has set its fields, so a case can override them as well as turn
  // options on. It is called at once, which is why the lambdas below may capture locals by
  // reference.
  auto add = [&](image_case c, auto&& adjust) {
    adjust(c);
    cases.push_back(std::move(c));
  };
  auto none = [](image_case&) {};

  // Memory 16 bits.
  add(make("Intel, 16-bit memory on two 8-bit ROMs, a RAM-model .cinit", ROW_INTEL,
           with_cinit({data(".text", 0x100, 24, 0x1A2B), data(".const", 0x140, 8, 0x3C4D)}, 0x160),
           {rom("EPROM", 0x100, 0x80, 16, 8, {"lo.hex", "hi.hex"})}, {}),
      none);
  add(make("Motorola-S, 16-bit memory and ROM, -byte", ROW_MOTOROLA,
           {data(".text", 0x200, 20, 0x5A61)}, {rom("W", 0x200, 0x40, 16, 16)},
           {at(".text", 0x210)}),
      [](image_case& c) { c.byte = true; });
  // .text covers 0x300 to 0x317 but A ends at 0x30F, so its last 8 words fall in the gap before B
  // and belong to no range. B meets no section at all, and .data fills the first half of C.
  add(make("Motorola-S1, big-endian data, 32-bit ROM, two ranges with a gap between", ROW_S1,
           {data(".text", 0x300, 24, 0x1357, true), data(".data", 0x380, 8, 0x2468, true)},
           {rom("A", 0x300, 0x10, 16, 32, {"a.m"}), rom("B", 0x320, 0x20, 16, 32, {"b.m"}),
            rom("C", 0x380, 0x10, 16, 32, {"c.m"})},
           {}),
      [](image_case& c) { c.big_endian = true; });
  // One 64-bit ROM word spans four addresses. .text takes 0x308 to 0x313, leaving holes on both
  // sides, and the range's fill 0xA55A differs from the case's 0x1234 so that using the wrong one
  // shows.
  add(make("Motorola-S2, 64-bit ROM, -image", ROW_S2, {data(".text", 0x308, 12, 0x4B3C)},
           {rom("R", 0x300, 0x40, 16, 64, {}, 0xA55A)}, {}),
      [](image_case& c) { c.image = true; });
  // Memory 8 bits.
  add(make("Motorola-S3, 8-bit memory and ROM, -image -zero, 16-bit data", ROW_S3,
           {data(".text", 0x4008, 8, 0x6E5F)}, {rom("R", 0x8000, 0x40, 8, 8)},
           {at(".text", 0x8011)}),
      [](image_case& c) {
        c.image = c.zero = true;
        // This is the width for the whole case, while the 8 passed to rom() belongs to the range.
        // They are separate fields, so a case in 8-bit memory sets both.
        c.memwidth = 8;
      });
  // Four 16-bit words take 8 addresses here: .a lies at 3 to 0xA and .b at 0x15 to 0x1C. Both
  // start at odd addresses, so data and fill meet in the middle of a 16-bit ROM word.
  add(make("Extended Tektronix, 8-bit memory on a 16-bit ROM, -image fills gaps in turn",
           ROW_TEKTRONIX, {data(".a", 0x4000, 4, 0x7C8D), data(".b", 0x4100, 4, 0x9EAF)},
           {rom("R", 0, 0x30, 8, 16)}, {at(".a", 3), at(".b", 0x15)}),
      [](image_case& c) {
        c.image = true;
        c.memwidth = 8;
      });
  add(make("ASCII-Hex, 8-bit memory on a 32-bit ROM, -byte, MS order", ROW_ASCII_HEX,
           {data(".text", 0x4000, 10, 0x1F2E)}, {rom("R", 0x100, 0x40, 8, 32, {"a.hex"})},
           {at(".text", 0x104)}),
      [](image_case& c) {
        c.byte = true;
        c.memwidth = 8;
        c.order = ORDER_GIVEN_MS;
      });
  // The range holds five ROM words of eight addresses each, and the data starts at 0x204, halfway
  // through the first.
  add(make("Generic, 8-bit memory on a 64-bit ROM, -image -zero, 8-bit data", ROW_GENERIC,
           {data(".text", 0x4000, 16, 0x3D4C)}, {rom("R", 0x200, 0x28, 8, 64)},
           {at(".text", 0x204, 8)}),
      [](image_case& c) {
        c.image = c.zero = true;
        c.memwidth = 8;
      });
  // Memory 32 bits.
  add(make("DEBUG, 32-bit memory on four 8-bit ROMs, MS order", ROW_DEBUG,
           {data(".text", 0x4000, 16, 0x5B6A)}, {rom("R", 0x40, 0x40, 32, 8)},
           {at(".text", 0x44, 32)}),
      [](image_case& c) {
        c.memwidth = 32;
        c.order = ORDER_GIVEN_MS;
      });
  add(make("QZ-Tagged, 32-bit memory on two 16-bit ROMs", ROW_TAGGED,
           {data(".text", 0x4000, 12, 0x7988)}, {rom("R", 0x40, 0x40, 32, 16)},
           {at(".text", 0x48, 32)}),
      [](image_case& c) { c.memwidth = 32; });
  add(make("Intel, 32-bit memory and ROM, -byte, LS order, 16-bit data", ROW_INTEL,
           {data(".text", 0x4000, 16, 0x97A6)}, {rom("R", 0x80, 0x40, 32, 32)},
           {at(".text", 0x84, 16)}),
      [](image_case& c) {
        c.memwidth = 32;
        c.byte = true;
        c.order = ORDER_GIVEN_LS;
      });
  // Addresses still count 16-bit words, four to a ROM word. .text at 0x108 to 0x10F is therefore
  // the third and fourth of the range's eight ROM words, with fill before and after.
  add(make("Motorola-S1, 32-bit memory on a 64-bit ROM, -image", ROW_S1,
           {data(".text", 0x4000, 8, 0xB5C4)}, {rom("R", 0x100, 0x20, 32, 64)},
           {at(".text", 0x108, 32)}),
      [](image_case& c) {
        c.memwidth = 32;
        c.image = true;
      });
  // Memory 64 bits.
  add(make("Extended Tektronix, 64-bit memory on eight 8-bit ROMs", ROW_TEKTRONIX,
           {data(".text", 0x4000, 16, 0xD3E2)}, {rom("R", 0x100, 0x40, 64, 8)},
           {at(".text", 0x104)}),
      [](image_case& c) { c.memwidth = 64; });
  add(make("Motorola-S3, 64-bit memory on four 16-bit ROMs, -byte", ROW_S3,
           {data(".text", 0x4000, 16, 0xF102)}, {rom("R", 0x200, 0x40, 64, 16)},
           {at(".text", 0x208, 32)}),
      [](image_case& c) {
        c.memwidth = 64;
        c.byte = true;
      });
  add(make("ASCII-Hex, 64-bit memory on two 32-bit ROMs, -image -zero", ROW_ASCII_HEX,
           {data(".text", 0x4000, 8, 0x1324)}, {rom("R", 0x300, 0x20, 64, 32)},
           {at(".text", 0x308, 64)}),
      [](image_case& c) {
        c.memwidth = 64;
        c.image = c.zero = true;
      });
  add(make("Generic, 64-bit memory and ROM, 8-bit data", ROW_GENERIC,
           {data(".text", 0x4000, 16, 0x3546)}, {rom("R", 0x400, 0x20, 64, 64)},
           {at(".text", 0x404, 8)}),
      [](image_case& c) { c.memwidth = 64; });
  // Boot tables.
  add(make("boot table with header (layout 48): serial registers, a bootstrap, a boot .cinit",
           ROW_INTEL,
           with_cinit({data(".boot", 0x1000, 6, 0x5768), data(".text", 0x1100, 10, 0x798A),
                       data(".tail", 0x4000, 8, 0x9BAC)},
                      0x1200),
           {rom("R", 0x800, 0x80, 16, 8)},
           {boot(".text"), boot(".boot", 8), at(".tail", 0x860), boot(".cinit")}),
      [](image_case& c) {
        c.boot_flags = 0x10;
        c.mode = MODE_SERIAL;
        // This differs from the entry 0x8A5C that make() sets, so a table holding the wrong one of
        // the two is caught.
        c.entry_option = 0x1234;
        // The name must be that of a section in the case. .tail is placed at 0x860 to leave the
        // addresses from 0x800 up to it for the table.
        c.bootstrap = ".boot";
      });
  add(make("boot table without header (layout 45) in 8-bit memory", ROW_TEKTRONIX,
           {data(".text", 0x1000, 6, 0xBDCE)}, {rom("R", 0x20, 0x40, 8, 8)}, {boot(".text")}),
      [](image_case& c) {
        c.boot_flags = 0x20;
        c.memwidth = 8;
        // The table starts 4 addresses into the range, so its place cannot be mistaken for the
        // origin 0x20.
        c.bootorg = 0x24;
      });
  // .a ends at 0x1003 and .b starts at 0x1010, so the two destinations do not join up.
  add(make("boot table of layout 0 on a 16-bit ROM, two blocks", ROW_S2,
           {data(".a", 0x1000, 4, 0xDFE0), data(".b", 0x1010, 4, 0xE1F2)},
           {rom("R", 0x40, 0x20, 16, 16)}, {boot(".a"), boot(".b")}),
      [](image_case& c) { c.boot_flags = 0; });
  add(make("warm-boot table between two sections", ROW_DEBUG,
           {data(".low", 0x100, 8, 0x0312), data(".high", 0x140, 8, 0x2534)},
           {rom("R", 0x100, 0x60, 16, 16)}, {own(".low"), own(".high")}),
      [](image_case& c) {
        c.boot_flags = 0x10;
        c.warm = true;
        // .low ends at 0x107 and .high starts at 0x140; the table has to fit between them.
        c.bootorg = 0x120;
      });

  // CRC words: placed by the fill after the data, in each memory width.
  auto with_crc = [](int bits, uint32_t address) {
    // bits and address are captured by value because the returned lambda is used after with_crc
    // has ended.
    return [bits, address](image_case& c) {
      // The CRC is placed by the fill, so it needs -image; setting it here spares each case from
      // doing so.
      c.image = true;
      // Only the last range gets a CRC, and the case must have at least one range. A case with
      // CRCs in several ranges sets them by index.
      c.ranges.back().crc = bits;
      c.ranges.back().crc_addr = address;
    };
  };
  // The bank ends at 0x17F, and a CRC-32 needs two 16-bit words, hence 0x17E.
  add(make("CRC-32 in the last two words of a 16-bit bank on two 8-bit ROMs", ROW_INTEL,
           {data(".text", 0x100, 24, 0x1A2B), data(".const", 0x140, 8, 0x3C4D)},
           {rom("BANK", 0x100, 0x80, 16, 8, {"lo.hex", "hi.hex"})}, {}),
      with_crc(32, 0x17E));
  add(make("CRC-16 of big-endian data under -order LS, 16-bit ROM", ROW_S3,
           {data(".text", 0x200, 20, 0x5A61, true)}, {rom("W", 0x200, 0x40, 16, 16)}, {}),
      [&](image_case& c) {
        c.big_endian = true;
        c.order = ORDER_GIVEN_LS;
        with_crc(16, 0x23F)(c);
      });
  add(make("CRC-32 in 8-bit memory, MS byte order", ROW_ASCII_HEX,
           {data(".text", 0x1000, 12, 0x0F1E)}, {rom("B", 0x20, 0x40, 8, 8, {"b.hex"})},
           {at(".text", 0x24)}),
      [&](image_case& c) {
        c.memwidth = 8;
        c.order = ORDER_GIVEN_MS;
        // In 8-bit memory the CRC-32 takes four addresses, 0x5C to 0x5F, the last of the range.
        with_crc(32, 0x5C)(c);
      });
  add(make("CRC-16 in the low bits of a 32-bit word, 32-bit ROM over 16-bit memory, and a "
           "CRC-32 in a 64-bit word",
           ROW_TEKTRONIX, {data(".text", 0x300, 16, 0x7788), data(".data", 0x400, 8, 0x99AA)},
           {rom("P", 0x300, 0x40, 16, 32), rom("Q", 0x400, 0x40, 64, 16)},
           {at(".text", 0x300), at(".data", 0x400)}),
      [&](image_case& c) {
        c.image = true;
        c.ranges[0].crc = 16;
        // 0x33F is the last address of P and the second half of a 32-bit ROM word, which it shares
        // with fill at 0x33E.
        c.ranges[0].crc_addr = 0x33F;
        c.ranges[1].crc = 32;
        // A 64-bit memory word spans four addresses, so the last one in Q starts at 0x43C.
        c.ranges[1].crc_addr = 0x43C;
      });
  // Binary files, line ends and record lengths.
  add(make("Binary, 16-bit memory on two 8-bit ROMs, holes filled from the origin", ROW_BINARY,
           {data(".text", 0x104, 6, 0x2B3C), data(".data", 0x120, 5, 0x4D5E)},
           {rom("R", 0x100, 0x40, 16, 8)}, {}),
      none);
  // The three words take 0x43 to 0x48. ROM words start at multiples of 4, so the data begins in
  // the last byte of one, and 0x49 to 0x4B must be filled to complete the last.
  add(make("Binary, 8-bit memory on a 32-bit ROM, last ROM word completed, -zero -byte", ROW_BINARY,
           {data(".text", 0x4000, 3, 0x6F70)}, {rom("R", 0x40, 0x40, 8, 32, {"r.bin"})},
           {at(".text", 0x43)}),
      [](image_case& c) {
        c.memwidth = 8;
        c.byte = true;
      });
  add(make("Binary, 32-bit memory on two 16-bit ROMs, several ranges, -image -zero -crlf",
           ROW_BINARY, {data(".a", 0x4000, 8, 0x8192), data(".b", 0x4100, 4, 0xA3B4)},
           {rom("A", 0x40, 0x20, 32, 16), rom("B", 0x80, 0x10, 32, 16)},
           {at(".a", 0x44, 32), at(".b", 0x80, 32)}),
      [](image_case& c) {
        c.memwidth = 32;
        c.image = c.zero = c.crlf = true;
      });
  add(make("Intel, -crlf -reclen 5 on 16-bit ROMs, words never split", ROW_INTEL,
           {data(".text", 0x100, 20, 0xC5D6)}, {rom("R", 0x100, 0x40, 16, 16)}, {}),
      [](image_case& c) {
        c.crlf = true;
        // Five bytes would cut the third 2-byte ROM word in half, so a record can hold only two
        // whole words, 4 bytes.
        c.reclen = 5;
        c.byte = true;
      });
  add(make("ASCII-Hex, -reclen 255 -image", ROW_ASCII_HEX, {data(".text", 0x10, 40, 0xE7F8)},
           {rom("R", 0, 0x200, 16, 8)}, {}),
      [](image_case& c) {
        c.reclen = 255;
        c.image = true;
      });
  // The refused length must not stop the run, since the test demands at least one file and the
  // right bytes in it.
  add(make("Extended Tektronix and Motorola-S3 limits: -reclen 121 is refused", ROW_TEKTRONIX,
           {data(".text", 0x100, 70, 0x0A1B)}, {rom("R", 0x100, 0x80, 16, 8)}, {}),
      [](image_case& c) { c.reclen = 121; });
  // Each 8-bit ROM file gets 300 bytes, more than one record of 252 can hold, so the data has to
  // continue in a second one.
  add(make("Motorola-S1, -crlf -reclen 252", ROW_S1, {data(".text", 0x100, 300, 0x2C3D)},
           {rom("R", 0x100, 0x200, 16, 8)}, {}),
      [](image_case& c) {
        c.crlf = true;
        c.reclen = 252;
      });
  return cases;
}

class ImageTable : public testing::TestWithParam<image_case> {};

TEST_P(ImageTable, EveryFileHoldsTheOraclesBytes) {
  const image_case& c = GetParam();
  temp_dir dir;
  const check_outcome outcome = check_case(c, COFFHEX_BINARY, dir.path());
  // A case for which no file is checked would have no differences either and pass without testing
  // anything.
  EXPECT_GT(outcome.files, 0u);
  std::string report;
  for (const difference& d : outcome.differences) report += describe(d) + "\n";
  // On failure the message gives the command line, the command file and each difference, enough to
  // repeat the run by hand.
  EXPECT_TRUE(outcome.differences.empty()) << outcome.command_line << "\n"
                                           << command_file_of(c) << report;
}

INSTANTIATE_TEST_SUITE_P(WholeRuns, ImageTable, testing::ValuesIn(table()),
                         [](const testing::TestParamInfo<image_case>& info) {
                           // Test names must be unique and free of punctuation. The index keeps
                           // them apart even if two titles reduce to the same letters, but a case
                           // inserted in the table renumbers those after it.
                           std::string name = std::to_string(info.index) + "_";
                           for (char ch : info.param.title)
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           return name;
                         });

// The oracle itself, on the run that once went wrong: a gap of 4 addresses
// in 8-bit memory on a 16-bit ROM, fill 0x1234, takes 34 12 34 12.
TEST(ImageOracle, FillsAGapOfEightBitMemoryWithTheFillBytesInTurn) {
  // The ramp gives 0x0201 and 0x0304, stored low byte first as 01 02 04 03 at addresses 4 to 7.
  // The range ends there, so the only gap is 0 to 3.
  image_case c = make("fill", ROW_DEBUG, {data(".const", 0x1000, 2, 0x0201)},
                      {rom("R", 0, 0x8, 8, 16, {"r.hex"})}, {at(".const", 4)});
  c.image = true;
  c.memwidth = 8;
  const expectation e = expected_images(c);
  // ASSERT stops the test here, because files[0] below would read past the end of an empty list.
  ASSERT_EQ(e.files.size(), 1u);
  std::vector<file_byte> expected = {{0, 0, 0x34}, {1, 0, 0x12}, {2, 0, 0x34}, {3, 0, 0x12},
                                     {4, 0, 0x01}, {5, 0, 0x02}, {6, 0, 0x04}, {7, 0, 0x03}};
  EXPECT_EQ(e.files[0].bytes, expected);
}

// The oracle's own CRCs give the check values of both algorithms.
TEST(ImageOracle, CrcCheckValues) {
  // The digits 1 to 9 in ASCII are the customary input for which CRC check values are published,
  // so the oracle is measured against something other than the program it judges.
  const std::vector<uint8_t> text = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc16_of(text), 0x29B1);
  EXPECT_EQ(crc32_of(text), 0xCBF43926u);
}

}  // namespace
