// The write path: attribution of pieces to section entries, the progress line, the
// record break at section starts, 8-bit data, width checks and the hand-off
// to the boot table.
#include "boot/boot.h"
#include "engine/engine_fixture.h"
#include "support/stop_capture.h"
#include "support/test_run.h"

namespace {

using calls_t = std::vector<std::string>;

// Runs the engine with a recorder in place of real output, so that tests compare the sequence of
// writer calls, with addresses and words, instead of file contents.
class write_path_test : public engine_test {
 protected:
  void SetUp() override {
    engine_test::SetUp();
    record_writer_calls();
  }
  // Drops the open, start, end and close entries, for tests that care about which word lands where
  // and not about record breaks.
  calls_t data_calls() const {
    calls_t data;
    for (const std::string& call : calls)
      if (call.find("data") != std::string::npos) data.push_back(call);
    return data;
  }
};

TEST_F(write_path_test, SectionIsAnnouncedOnceByItsFirstPiece) {
  const struct {
    const char* what;
    int quiet, verbose;
    uint16_t flags;
    const char* expected;
  } cases[] = {
      {"plain", 0, 0, 0, "   \"prog.out\"   ==> .text\n"},
      {"boot-loaded", 0, 0, SPEC_BOOT, "   \"prog.out\"   ==> .text \t(BOOT LOAD)\n"},
      {"verbose leaves the line to the loader", 0, 1, 0, "   \"prog.out\"   ==> .text"},
      {"quiet", 1, 0, 0, ""},
  };
  for (const auto& c : cases) {
    restart();
    current_run().settings.coff_name = const_cast<char*>("prog.out");
    current_run().settings.quiet = c.quiet;
    current_run().settings.verbose = c.verbose;
    current_run().boot.origin = 0x8000;
    set_boot_defaults(current_run());  // the table starts at its origin
    add_range({});
    add_section({.load_addr = 0x100, .size = 3 * 8192, .flags = c.flags});
    seal_sections();
    if (c.flags & SPEC_BOOT) specs[0]->paddr = 0x8000;
    ::testing::internal::CaptureStdout();
    load_words(0, std::vector<uint16_t>(3 * 8192, 0x1234));  // three pieces
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.expected) << c.what;
  }
}

TEST_F(write_path_test, UnselectedSectionIsDroppedSilently) {
  add_range({});
  add_unselected_section({.load_addr = 0x100, .size = 2});
  seal_sections();
  ::testing::internal::CaptureStderr();
  load_words(0, {1, 2});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(current_run().engine->cur_spec, nullptr);
}

// Two sections that meet in the output: each begins its own record unless
// -image asks for one continuous image.
TEST_F(write_path_test, EverySectionStartsARecordExceptUnderImage) {
  for (int image : {0, 1}) {
    restart();
    current_run().settings.image = image;
    // The end address is inclusive: the word at 0x83 fills the range, which is why the expected
    // calls finish with end and close though the test never closes the lanes itself.
    add_range({.origin = 0x80, .end = 0x83});
    add_section({.name = ".a", .load_addr = 0x80, .size = 2});
    add_section({.name = ".b", .load_addr = 0x82, .size = 2});
    seal_sections();
    load_words(0, {0x1111, 0x2222});
    load_words(1, {0x3333, 0x4444});
    calls_t expected;
    // The sections touch at 0x82, so the address alone gives no reason for a break. Without -image
    // an extra end separates 0x81 from 0x82, but start still comes just once, for the file.
    if (!image)
      expected = {"0 open",           "0 start@0080", "0 data@0080:1111",
                  "0 data@0081:2222", "0 end",        "0 data@0082:3333",
                  "0 data@0083:4444", "0 end",        "0 close"};
    else
      expected = {"0 open",
                  "0 start@0080",
                  "0 data@0080:1111",
                  "0 data@0081:2222",
                  "0 data@0082:3333",
                  "0 data@0083:4444",
                  "0 end",
                  "0 close"};
    // The whole log is compared, so the second pass relies on restart() having emptied it.
    EXPECT_EQ(calls, expected) << "image " << image;
  }
}

TEST_F(write_path_test, EightBitDataKeepOneByteAWord) {
  add_range({});
  // 8-bit data at COFF address 0x100: two data share each memory word, from
  // 0x80 on; the odd last datum gets a zero byte beside it.
  add_section({.load_addr = 0x100, .size = 3, .paddr = 0x80, .datawidth = 1});
  seal_sections();
  // AA, BB and CC are the high bytes of little-endian words and are dropped. The remaining 11 22
  // 33 are packed low byte first: 2211, then 0033.
  load_bytes(0, hex("11 AA 22 BB 33 CC"), 0x100);
  EXPECT_EQ(data_calls(), (calls_t{"0 data@0080:2211", "0 data@0081:0033"}));
}

TEST_F(write_path_test, WideMemorySectionStaysContiguousAcrossPieces) {
  add_range({.memwidth = 4, .romwidth = 4});
  add_section({.load_addr = 0x100, .size = 8194, .paddr = 0x100});
  seal_sections();
  std::vector<uint16_t> words(8194, 0);
  words[8192] = 0xAAAA;  // first word of the second piece
  words[8193] = 0xBBBB;
  ::testing::internal::CaptureStderr();
  load_words(0, words);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(calls.back(), "0 data@2100:BBBBAAAA");
  EXPECT_EQ(at().next_addr, 0x100u + 8194);
}

using write_path_death = write_path_test;

// Each row has one value with a factor of 3, which cannot divide the buffer size; the other two
// are 1 or 2 and pass, so the message shows which check stopped the run.
TEST_F(write_path_death, WidthsMustDivideTheLoadBuffer) {
  const struct {
    int32_t romwidth, memwidth, alignment;
    const char* message;
  } cases[] = {
      {3, 2, 1, "^>> LOADBUFSIZE not a multiple of width\n$"},
      {2, 6, 1, "^>> LOADBUFSIZE not a multiple of memwidth\n$"},
      {2, 2, 3, "^>> LOADBUFSIZE not a mult. of boot.alignment\n$"},
  };
  for (const auto& c : cases) {
    restart();
    add_range({.memwidth = c.memwidth, .romwidth = c.romwidth});
    current_run().boot.alignment = c.alignment;
    add_section({.load_addr = 0x100, .size = 1});
    seal_sections();
    // The widths are checked when data arrive, so adding the range and the section does not stop
    // yet.
    EXPECT_STOP(load_words(0, {1}), 1, c.message);
  }
}

// A boot-loaded section goes into the table at the table's address, behind
// its block header; the table ends when a plain section arrives.
TEST_F(write_path_test, BootLoadedSectionBecomesATableBlock) {
  current_run().settings.order = ORDER_MS;
  current_run().boot_table->boot_format = 45;
  current_run().boot.origin = 0x400;
  set_boot_defaults(current_run());  // the table starts at its origin
  add_range({});
  add_section(
      {.name = ".boot", .load_addr = 0x1000, .size = 3, .paddr = 0x400, .flags = SPEC_BOOT});
  add_section({.name = ".text", .load_addr = 0x500, .size = 1});
  seal_sections();
  load_words(0, {0xD1D1, 0xD2D2, 0xD3D3});
  load_words(1, {0x7777});
  EXPECT_EQ(data_calls(),
            (calls_t{"0 data@0400:1000", "0 data@0401:0003", "0 data@0402:D1D1", "0 data@0403:D2D2",
                     "0 data@0404:D3D3", "0 data@0405:0000", "0 data@0500:7777"}));
  EXPECT_EQ(current_run().boot_table->next_addr, 0x406u);
}

TEST_F(write_path_test, EveryCinitRecordInTheTableIsABlock) {
  current_run().settings.order = ORDER_MS;
  current_run().boot_table->boot_format = 45;
  current_run().boot.origin = 0x400;
  set_boot_defaults(current_run());  // the table starts at its origin
  add_range({});
  add_section({.name = ".cinit",
               .load_addr = 0x40,
               .size = 8,
               .paddr = 0x400,
               .flags = SPEC_BOOT | SPEC_CINIT});
  add_section({.name = ".bss", .load_addr = 0x9000});
  seal_sections();
  specs[1]->section = nullptr;  // .bss is not converted itself
  // One record of three words for 0x9000, as the .cinit reader hands it over.
  load_bytes(0, hex("0100 0200 0300"), 0x9000);
  EXPECT_EQ(data_calls(), (calls_t{"0 data@0400:9000", "0 data@0401:0003", "0 data@0402:0001",
                                   "0 data@0403:0002", "0 data@0404:0003"}));
}

TEST_F(write_path_test, WarmTableIsWrittenBeforeTheFirstPieceAtItsAddress) {
  current_run().settings.order = ORDER_MS;
  current_run().boot_table->boot_format = 48;
  current_run().boot.mode = BOOT_WARM;
  current_run().boot_table->warm_pending = 1;
  current_run().boot.origin = 0x100;
  set_boot_defaults(current_run());  // the table starts at its origin
  current_run().boot.entry = 0x12345;
  add_range({});
  add_section({.name = ".low", .load_addr = 0x80, .size = 1});
  add_section({.name = ".high", .load_addr = 0x200, .size = 1});
  seal_sections();
  load_words(0, {0x1111});
  EXPECT_EQ(current_run().boot_table->warm_pending, 1);
  load_words(1, {0x2222});
  EXPECT_EQ(current_run().boot_table->warm_pending, 0);
  EXPECT_EQ(data_calls(), (calls_t{"0 data@0080:1111", "0 data@0100:10AA", "0 data@0101:7FFF",
                                   "0 data@0102:F800", "0 data@0103:0000", "0 data@0104:0001",
                                   "0 data@0105:2345", "0 data@0200:2222"}));
}

}  // namespace
