// Autoinitialization records of a copy-flagged .cinit, within one piece and
// across piece boundaries.
#include "coff/loader_fixture.h"
#include "support/test_run.h"

namespace {

// A file with a RAM-model .cinit holding table, and a .bss on page 1 that
// gives the records their page.
coff_image cinit_image(const std::vector<uint16_t>& table, bool big_data = false) {
  coff_image image;
  image.big_endian_data = big_data;
  image.sections.push_back(
      {.name = ".cinit", .load_addr = 0x40, .flags = STYP_COPY, .words = table});
  image.sections.push_back({.name = ".bss",
                            .load_addr = 0x8000,
                            .page = 1,
                            .no_raw_data = true,
                            .size_override = 0x100});
  return image;
}

// What the table means, read whole: address -> word.
std::map<uint32_t, uint16_t> interpret_whole(const std::vector<uint16_t>& table) {
  std::map<uint32_t, uint16_t> words;
  size_t pos = 0;
  while (pos < table.size() && table[pos] != 0 && pos + 1 < table.size()) {
    uint16_t count = table[pos];
    uint32_t addr = table[pos + 1];
    pos += 2;
    for (uint16_t i = 0; i < count && pos < table.size(); ++i) words[addr + i] = table[pos++];
  }
  return words;
}

class cinit : public loader_test {};

TEST_F(cinit, WritesEachRecordAtItsAddressAndStopsAtZeroCount) {
  for (bool big_data : {false, true}) {
    SCOPED_TRACE(big_data);
    restart();
    ASSERT_TRUE(load(cinit_image({2, 0x80, 0x11, 0x22, 1, 0x90, 0x33, 0, 5, 0xA0, 1}, big_data)));
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].address, 0x80u);
    EXPECT_EQ(pieces[0].bytes, words_to_bytes({0x11, 0x22}, big_data));
    EXPECT_EQ(pieces[1].address, 0x90u);
    EXPECT_EQ(pieces[1].bytes, words_to_bytes({0x33}, big_data));
    for (const recorded_piece& piece : pieces) {
      EXPECT_EQ(piece.page, 1);
      EXPECT_EQ(piece.section_index, 0);
    }
  }
}

TEST_F(cinit, ZeroCountAtTheStartWritesNothing) {
  ASSERT_TRUE(load(cinit_image({0, 0x80, 0x11, 0x22})));
  EXPECT_TRUE(pieces.empty());
}

// Tables of more than 8192 words, shifted so that the piece boundary falls
// inside the data, between count and address, and right on a header.
TEST_F(cinit, TableAcrossThePieceBoundaryIsReadAsIfWhole) {
  struct shift_case {
    const char* where;
    size_t first_record_words;  // data words of the first record
  };
  const shift_case cases[] = {
      {"inside a long record's data", 8000},
      {"inside a short record's data", 8187},  // its 3 words are 8191..8193
      {"between count and address", 8189},     // 2 + 8189 = 8191: count is the last word
      {"on a header", 8190},                   // 2 + 8190 = 8192: next header starts a piece
  };
  for (const shift_case& c : cases) {
    SCOPED_TRACE(c.where);
    restart();
    std::vector<uint16_t> table = {static_cast<uint16_t>(c.first_record_words), 0x1000};
    for (size_t i = 0; i < c.first_record_words; ++i) table.push_back(static_cast<uint16_t>(i));
    // Records of 3 and 700 words follow, then the end.
    table.insert(table.end(), {3, 0x9000, 0xAAA1, 0xAAA2, 0xAAA3, 700, 0xA000});
    for (uint16_t i = 0; i < 700; ++i) table.push_back(static_cast<uint16_t>(0xB000 + i));
    table.push_back(0);
    ASSERT_GT(table.size(), 8192u);
    ASSERT_TRUE(load(cinit_image(table))) << current_run().coff->load_error;
    EXPECT_EQ(written_words(false), interpret_whole(table));
    size_t words_written = 0;
    for (const recorded_piece& piece : pieces) words_written += piece.nbytes / 2;
    EXPECT_EQ(words_written, c.first_record_words + 3 + 700);
  }
}

TEST_F(cinit, RecordSplitByThePieceBoundaryPrintsBothParts) {
  current_run().settings.verbose = 1;
  std::vector<uint16_t> table = {8200, 0x100};
  table.resize(2 + 8200, 0x77);
  table.push_back(0);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(load(cinit_image(table)));
  std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[1].address, 0x100u + 8190);
  EXPECT_NE(out.find("   Autoinitialization from <.cinit>"
                     "\n\tLoading <.cinit>,\taddr=0x100, size=0x2008\n."
                     "\n\tLoading <.cinit>,\taddr=0x20fe, size=0x000a\n.\n"),
            std::string::npos)
      << out;
}

// A section that ends inside a record or its header writes what was there
// and stops; it must not wait for bytes that never come.
TEST_F(cinit, TableCutShortEndsWithoutError) {
  const std::vector<std::vector<uint16_t>> tables = {
      {5},              // count only
      {5, 0x80},        // header only
      {5, 0x80, 1, 2},  // two of five data words
  };
  for (const auto& table : tables) {
    SCOPED_TRACE(table.size());
    restart();
    ASSERT_TRUE(load(cinit_image(table)));
    EXPECT_EQ(written_words(false), interpret_whole(table));
  }
}

// Once the zero count ends the table, padding behind it, even in later
// pieces, is not taken for records.
TEST_F(cinit, NothingAfterTheZeroCountIsInterpreted) {
  std::vector<uint16_t> table = {1, 0x10, 0x99, 0};
  table.resize(9000, 0x0003);  // would read as records of 3 words at 0x0003
  ASSERT_TRUE(load(cinit_image(table)));
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].address, 0x10u);
}

TEST_F(cinit, EngineFailureIsAWriteError) {
  fail_at_piece = 1;
  EXPECT_FALSE(load(cinit_image({1, 0x10, 0x99, 1, 0x20, 0x98, 1, 0x30, 0x97, 0})));
  EXPECT_EQ(current_run().coff->load_error, LOAD_ERR_WRITE);
  EXPECT_EQ(pieces.size(), 2u);
}

}  // namespace
