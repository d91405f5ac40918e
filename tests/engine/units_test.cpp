// The pure steps of the engine: compaction of 8-bit data, stored values,
// address translation, byte arrangement and the set-up decisions.
#include "boot/boot.h"
#include "engine/engine_fixture.h"
#include "support/test_run.h"

namespace {

// Input and expected output are hex text, two digits a byte, in buffer order.
struct compact_case {
  bool big_endian;
  std::string in, out;
};

// compact_data works in place and returns the number of bytes kept. In little-endian data the low
// byte of a 16-bit word comes first, so 11 22 33 44 55 66 leaves 11 33 55; in big-endian data it
// comes second and 22 44 66 remain.
TEST_F(engine_test, CompactionKeepsTheLowByteOfEveryWord) {
  const compact_case cases[] = {
      {false, "112233445566", "113355"},
      {true, "112233445566", "224466"},
      {false, "1122", "11"},
      {true, "AB", "AB"},  // a lone byte is its word's only byte
  };
  for (const compact_case& c : cases) {
    current_run().coff->big_endian = c.big_endian;
    std::vector<uint8_t> data = hex(c.in);
    uint32_t kept = compact_data(current_run(), data.data(), static_cast<uint32_t>(data.size()));
    // Only the first kept bytes count; whatever lies behind them in the buffer is not compared.
    EXPECT_EQ(hex_of(data.data(), kept), c.out) << c.in << " big-endian " << c.big_endian;
  }
}

// The last argument is the number of bytes to store. With 2, just the low 16 bits of 0x12345678 go
// in, and the zeros behind 78 56 show that the rest of the buffer is left alone.
TEST_F(engine_test, StoredValuesFollowTheDataByteOrder) {
  uint8_t buf[4] = {};
  store_value(current_run(), 0x12345678, buf, 2);
  EXPECT_EQ(hex_of(buf, 4), "78560000");  // low two bytes only
  store_value(current_run(), 0x11223344, buf, 4);
  EXPECT_EQ(hex_of(buf, 4), "44332211");
  current_run().coff->big_endian = true;
  // buf still holds the four bytes of the previous call, so only the two bytes stored here are
  // compared.
  store_value(current_run(), 0x1234, buf, 2);
  EXPECT_EQ(hex_of(buf, 2), "1234");
  store_value(current_run(), 0x11223344, buf, 4);
  EXPECT_EQ(hex_of(buf, 4), "11223344");
}

// Widths are in bytes. words_in is added to the load address 0x100 and expected to the paddr
// 0x4000, so a row states nothing but offsets.
struct translate_case {
  const char* what;
  int32_t datawidth, memwidth;  // memwidth 0: no current range
  uint32_t words_in;            // offset of the word in the section
  uint32_t expected;            // offset from paddr
};

TEST_F(engine_test, TranslationScalesBySectionAndMemoryWidth) {
  const translate_case cases[] = {
      {"16-bit data, 16-bit memory", 2, 2, 5, 5},
      {"16-bit data, 8-bit memory: two addresses a word", 2, 1, 5, 10},
      {"8-bit data, 16-bit memory: two data a word", 1, 2, 5, 2},
      {"8-bit data, 8-bit memory", 1, 1, 5, 5},
      {"no current range", 1, 0, 5, 5},
      // Wider widths keep the address where the placement arrives, so that
      // the pieces of one section stay contiguous.
      {"16-bit data, 32-bit memory", 2, 4, 8192, 8192},
      {"32-bit data, 16-bit memory", 4, 2, 8192, 8192},
      {"32-bit data, 32-bit memory", 4, 4, 8192, 8192},
      {"8-bit data, 32-bit memory", 1, 4, 8192, 4096},
  };
  for (const translate_case& c : cases) {
    restart();
    section_spec& spec =
        add_section({.load_addr = 0x100, .paddr = 0x4000, .datawidth = c.datawidth});
    seal_sections();
    if (c.memwidth) add_range({.memwidth = c.memwidth, .romwidth = 1});
    EXPECT_EQ(translate_address(current_run(), spec, 0x100 + c.words_in), 0x4000 + c.expected)
        << c.what;
  }
}

TEST_F(engine_test, ConvertedCinitRecordsAreAddressedInBss) {
  add_section({.name = ".cinit", .load_addr = 0x20, .paddr = 0x9000, .flags = SPEC_CINIT});
  add_section({.name = ".bss", .load_addr = 0x8000});
  seal_sections();
  add_range({});
  EXPECT_EQ(translate_address(current_run(), *specs[0], 0x8003), 0x9003u);
}

// Widths are in bytes, while a label such as 16/8 gives memory and ROM width in bits: there each
// memory word is spread over two lanes.
struct arrange_case {
  const char* what;
  bool big_endian;
  int order;
  int32_t datawidth, memwidth, romwidth;
  std::string in, out;
};

TEST_F(engine_test, ArrangementPutsWordsIntoLaneOrder) {
  const arrange_case cases[] = {
      // Lane 0 holds the least significant byte under LS; under MS the
      // last lane does (and the first file is always the last lane then).
      {"16/8, LS", false, ORDER_LS, 2, 2, 1, "3412", "3412"},
      {"16/8, MS", false, ORDER_MS, 2, 2, 1, "3412", "1234"},
      {"16/16 shows the word MS byte first, LS", false, ORDER_LS, 2, 2, 2, "3412", "1234"},
      {"16/16 shows the word MS byte first, MS", false, ORDER_MS, 2, 2, 2, "3412", "1234"},
      {"big-endian data, 16/16, LS", true, ORDER_LS, 2, 2, 2, "1234", "1234"},
      {"big-endian data, 16/8, LS", true, ORDER_LS, 2, 2, 1, "1234", "3412"},
      {"two 8-bit data in a word, MS", false, ORDER_MS, 1, 2, 2, "AABB", "AABB"},
      {"two 8-bit data in a word, LS", false, ORDER_LS, 1, 2, 2, "AABB", "BBAA"},
      {"16-bit datum in 8-bit memory, MS", false, ORDER_MS, 2, 1, 1, "3412", "1234"},
      {"16-bit datum in 8-bit memory, LS", false, ORDER_LS, 2, 1, 1, "3412", "3412"},
      {"32-bit data, 32-bit ROM, LS", false, ORDER_LS, 4, 4, 4, "44332211", "11223344"},
      {"32-bit data, 32-bit ROM, MS", false, ORDER_MS, 4, 4, 4, "44332211", "11223344"},
  };
  for (const arrange_case& c : cases) {
    current_run().coff->big_endian = c.big_endian;
    current_run().settings.order = c.order;
    memory_range range{};
    range.memwidth = c.memwidth;
    range.romwidth = c.romwidth;
    enter_range(current_run(), &range);
    section_spec spec{};
    spec.datawidth = c.datawidth;
    std::vector<uint8_t> data = hex(c.in);
    arrange_bytes(current_run(), data.data(), static_cast<uint32_t>(data.size()),
                  {&spec, word_kind::section_data});
    EXPECT_EQ(hex_of(data.data(), data.size()), c.out) << c.what;
  }
  enter_range(current_run(), nullptr);
}

TEST_F(engine_test, ArrangementWidthOfTableWordsAndOfNoSection) {
  current_run().settings.order = ORDER_MS;
  current_run().settings.datawidth = 1;
  // No section entry: the default data width.
  EXPECT_EQ(datawidth_for(current_run(), {nullptr, word_kind::section_data}), 1);
  section_spec spec{};
  spec.datawidth = 1;
  EXPECT_EQ(datawidth_for(current_run(), {&spec, word_kind::section_data}), 1);
  // A table control word is one 16-bit value, also in a block of 8-bit data.
  EXPECT_EQ(datawidth_for(current_run(), {&spec, word_kind::table_word}), 2);
  EXPECT_EQ(datawidth_for(current_run(), {&spec, word_kind::block_data}), 1);
}

// Bit 0x0010 selects layout 48 even with 0x0020 set beside it, as in 0x0030. 0x0020 alone gives
// 45, and flags with neither bit give 0.
TEST_F(engine_test, BootLayoutComesFromTheFileHeaderFlags) {
  const struct {
    uint16_t flags;
    int layout;
  } cases[] = {{0x0030, 48}, {0x0010, 48}, {0x0020, 45}, {0x0000, 0}, {0x0200, 0}};
  for (const auto& c : cases) {
    current_run().coff->coff_header.flags = c.flags;
    set_boot_format(current_run());
    EXPECT_EQ(current_run().boot_table->boot_format, c.layout) << std::hex << c.flags;
  }
}

// A given order is kept. Without one, big-endian data or a boot table each suffice for MS;
// otherwise LS results.
TEST_F(engine_test, DefaultByteOrderFollowsTheDataAndTheBootTable) {
  const struct {
    int given;
    bool big_endian, bootload;
    int expected;
  } cases[] = {
      {ORDER_NONE, false, false, ORDER_LS}, {ORDER_NONE, true, false, ORDER_MS},
      {ORDER_NONE, false, true, ORDER_MS},  {ORDER_LS, false, true, ORDER_LS},
      {ORDER_LS, true, false, ORDER_LS},    {ORDER_MS, false, false, ORDER_MS},
  };
  for (const auto& c : cases) {
    // set_byte_order overwrites this setting, so it has to be put back for each row.
    current_run().settings.order = c.given;
    current_run().settings.bootload = c.bootload;
    current_run().coff->big_endian = c.big_endian;
    set_byte_order(current_run());
    EXPECT_EQ(current_run().settings.order, c.expected)
        << c.given << " " << c.big_endian << " " << c.bootload;
  }
}

TEST_F(engine_test, BootTableDefaultsToTheFirstRange) {
  add_range({.page = 1, .origin = 0x400, .memwidth = 1, .romwidth = 1});
  current_run().boot.page = -1;
  set_boot_defaults(current_run());
  EXPECT_EQ(current_run().boot.origin, 0x400u);
  EXPECT_EQ(current_run().boot.memwidth, 1);
  EXPECT_EQ(current_run().boot.page, 1);
  EXPECT_EQ(current_run().boot_table->next_addr, 0x400u);

  // A given table address keeps its own memory width and page.
  current_run().boot.origin = 0x20;
  current_run().boot.memwidth = 2;
  current_run().boot.page = 0;
  set_boot_defaults(current_run());
  EXPECT_EQ(current_run().boot.origin, 0x20u);
  EXPECT_EQ(current_run().boot.memwidth, 2);
  EXPECT_EQ(current_run().boot.page, 0);
  EXPECT_EQ(current_run().boot_table->next_addr, 0x20u);
}

}  // namespace
