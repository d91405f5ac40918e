// Section loading: pieces, their addresses, which sections go to the
// engine and in what order, and failures part-way through.
#include <numeric>

#include "coff/loader_fixture.h"
#include "support/test_run.h"

namespace {

std::vector<uint16_t> counting_words(size_t count, uint16_t first) {
  std::vector<uint16_t> words(count);
  std::iota(words.begin(), words.end(), first);
  return words;
}

class sections : public loader_test {};

TEST_F(sections, SectionOf8193WordsArrivesAsFullPieceAndOneWord) {
  current_run().settings.verbose = 1;
  coff_image image;
  image.sections.push_back(
      {.name = ".text", .load_addr = 0x80, .page = 2, .words = counting_words(8193, 0x100)});
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(load(image)) << current_run().coff->load_error;
  std::string out = ::testing::internal::GetCapturedStdout();

  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].address, 0x80u);
  EXPECT_EQ(pieces[0].nbytes, 16384u);
  EXPECT_EQ(pieces[1].address, 0x80u + 8192);
  EXPECT_EQ(pieces[1].nbytes, 2u);
  EXPECT_EQ(pieces[0].page, 2);
  EXPECT_EQ(pieces[1].page, 2);
  std::map<uint32_t, uint16_t> words = written_words(false);
  ASSERT_EQ(words.size(), 8193u);
  EXPECT_EQ(words[0x80], 0x100);
  EXPECT_EQ(words[0x80 + 8191], 0x100 + 8191);
  EXPECT_EQ(words[0x80 + 8192], 0x100 + 8192);
  // Two pieces, two dots; the line ends with the section.
  EXPECT_EQ(out.substr(out.size() - 3), "..\n");
}

TEST_F(sections, OnlyLoadableSectionsGoToTheEngineAndRamCinitComesLast) {
  coff_image image;
  // Record: 1 word 0x5555 at 0x300.
  image.sections.push_back(
      {.name = ".cinit", .load_addr = 0x10, .flags = STYP_COPY, .words = {1, 0x300, 0x5555, 0}});
  image.sections.push_back({.name = ".text", .load_addr = 0x80, .words = {0xAAAA}});
  image.sections.push_back({.name = "dummy", .flags = STYP_DSECT, .words = {1}});
  image.sections.push_back({.name = "noload", .flags = STYP_NOLOAD, .words = {1}});
  image.sections.push_back({.name = "copy", .flags = STYP_COPY, .words = {1, 0x400, 9, 0}});
  image.sections.push_back({.name = "empty", .words = {1}, .size_override = 0});
  image.sections.push_back({.name = "nodata", .words = {1, 2}, .no_raw_data = true});
  // Raw data in the file, converted as zeros all the same.
  image.sections.push_back({.name = ".bss", .load_addr = 0x200, .page = 1, .words = {7, 8}});
  ASSERT_TRUE(load(image)) << current_run().coff->load_error;

  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[0].section_index, 1);
  EXPECT_EQ(pieces[0].address, 0x80u);
  EXPECT_EQ(pieces[1].section_index, 7);
  EXPECT_EQ(pieces[1].address, 0x200u);
  EXPECT_EQ(pieces[1].bytes, std::vector<uint8_t>(4, 0));
  EXPECT_EQ(pieces[2].section_index, 0);
  EXPECT_EQ(pieces[2].address, 0x300u);
  EXPECT_EQ(pieces[2].page, 1);  // the page of .bss
  EXPECT_EQ(pieces[2].bytes, words_to_bytes({0x5555}, false));
}

TEST_F(sections, CinitWithoutCopyFlagIsPlainData) {
  coff_image image;
  image.sections.push_back({.name = ".cinit", .load_addr = 0x10, .words = {1, 0x300, 0x5555, 0}});
  ASSERT_TRUE(load(image));
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].address, 0x10u);
  EXPECT_EQ(pieces[0].bytes, words_to_bytes({1, 0x300, 0x5555, 0}, false));
}

// Raw data cut by the end of the file is found with the headers, before a
// single piece (and so a single output byte) is handed over.
TEST_F(sections, TruncatedRawDataIsRefusedBeforeAnyPiece) {
  coff_image image;
  image.sections.push_back({.name = ".text", .load_addr = 0, .words = counting_words(9000, 0)});
  image.sections.push_back({.name = ".data", .load_addr = 0x9000, .words = {1}});
  coff_layout layout;
  image.build(&layout);
  image.truncate_to = layout.data_offsets[0] + 16384 + 100;
  EXPECT_FALSE(load(image));
  EXPECT_EQ(current_run().coff->load_error, LOAD_ERR_READ);
  EXPECT_TRUE(pieces.empty());
}

TEST_F(sections, RawDataOffsetBeyondTheFileIsAReadError) {
  for (uint32_t data_ptr : {0x10000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(data_ptr);
    restart();
    coff_image image;
    image.sections.push_back({.name = ".text", .words = {1, 2}, .data_ptr_override = data_ptr});
    EXPECT_FALSE(load(image));
    EXPECT_EQ(current_run().coff->load_error, LOAD_ERR_READ);
    EXPECT_TRUE(pieces.empty());
  }
}

// A .bss claiming more raw data than the file holds would otherwise turn
// into gigabytes of zeros.
TEST_F(sections, BssLongerThanTheFileIsAReadError) {
  coff_image image;
  image.sections.push_back({.name = ".bss", .words = {0, 0}, .size_override = 0xFFFFFFFFu});
  EXPECT_FALSE(load(image));
  EXPECT_EQ(current_run().coff->load_error, LOAD_ERR_READ);
  EXPECT_TRUE(pieces.empty());
}

TEST_F(sections, EngineFailureStopsTheLoad) {
  coff_image image;
  image.sections.push_back({.name = ".text", .words = counting_words(8192 * 3, 0)});
  image.sections.push_back({.name = ".data", .words = {1}});
  fail_at_piece = 1;
  EXPECT_FALSE(load(image));
  EXPECT_EQ(current_run().coff->load_error, LOAD_ERR_WRITE);
  EXPECT_EQ(pieces.size(), 2u);
}

// Loading reads the file once from front to back: the bytes read stay
// within the file's size however large the sections and tables grow.
TEST_F(sections, ReadsEachByteOfALargeFileAtMostOnce) {
  keep_bytes = false;
  coff_image image;
  for (int i = 0; i < 6; ++i) {
    image.sections.push_back({.name = numbered(".s", i),
                              .load_addr = static_cast<uint32_t>(i) << 20,
                              .words = counting_words(150000 + i, 0)});
  }
  for (int i = 0; i < 3000; ++i) {
    image.symbols.push_back(
        {.name = numbered("a_symbol_named_", i), .value = static_cast<uint32_t>(i), .numaux = 1});
  }
  std::vector<uint8_t> bytes = image.build();
  ASSERT_TRUE(load(bytes)) << current_run().coff->load_error;
  EXPECT_LE(current_run().coff->coff_bytes_read, bytes.size());
  EXPECT_GE(current_run().coff->coff_bytes_read, 2u * 6 * 150000);
  uint64_t handed_over = 0;
  for (const recorded_piece& piece : pieces) handed_over += piece.nbytes;
  EXPECT_EQ(handed_over, 2u * (6 * 150000 + 15));
  EXPECT_EQ(pieces.size(), 6u * 19);  // 150000 words: 18 full pieces and a rest
}

}  // namespace

namespace {

// Headers that all name the same raw data could make a small file produce
// output without end; the sections together get no more bytes than the
// file has.
// Headers may share raw data: each one gets all of it.
TEST_F(sections, SectionsSharingRawDataAreEachLoadedWhole) {
  coff_image image;
  image.sections.push_back({.name = ".text", .words = counting_words(8192, 0)});
  coff_layout layout;
  image.build(&layout);
  for (int i = 1; i < 100; ++i) {
    image.sections.push_back({.name = "again",
                              .load_addr = static_cast<uint32_t>(i) << 16,
                              .words = {0},
                              .no_raw_data = true,
                              .size_override = 8192,
                              .data_ptr_override = layout.data_offsets[0] + 48 * 99});
  }
  EXPECT_TRUE(load(image)) << current_run().coff->load_error;
  ASSERT_EQ(pieces.size(), 100u);
  for (const auto& piece : pieces) EXPECT_EQ(piece.nbytes, 16384u);
}

}  // namespace
