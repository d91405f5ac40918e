// Runs of ROM words against single words: every format's run writer gets
// every lane's words of a piece in one call and writes whole records
// straight into the output buffer where it can. Its files must be the
// same, byte for byte, as when the format's record writer takes one word
// per call, in every lane layout, with record addresses in words or bytes
// or counted from 0, with fill between the data, and for Generic with
// every kind of line limit.
#include <string>
#include <vector>

#include "engine/engine_fixture.h"
#include "support/test_run.h"

namespace {

struct lane_layout {
  int32_t memwidth;  // bytes
  int32_t romwidth;  // bytes
};

enum class addressing { WORDS, BYTES, IMAGE, ZERO };

class word_runs_test : public engine_test {
 protected:
  record_writer word_writer{};

  // Places three stretches of data, the first running across a 64K page of
  // record addresses, the second after a jump and ending inside a record
  // (and inside a ROM word when the ROM is wider than the memory), the
  // third long enough for many whole records in a row; returns
  // every output file of the range and, last, the diagnostics (Motorola-S1
  // and its truncated addresses).
  std::vector<std::string> convert(int format, lane_layout layout, addressing mode, int olength,
                                   bool word_by_word) {
    restart();
    current_run().settings.format = format;
    current_run().settings.byte = mode == addressing::BYTES;
    current_run().settings.image = mode == addressing::IMAGE || mode == addressing::ZERO;
    current_run().settings.zero = mode == addressing::ZERO;
    current_run().settings.olength = olength;
    memory_range& range = add_range({.name = "R",
                                     .origin = 0xFF00,
                                     .memwidth = layout.memwidth,
                                     .romwidth = layout.romwidth,
                                     .fill = 0xA55A});
    // The row's writer without its run function: the engine then hands it
    // every word in a call of its own.
    word_writer = format_table[format].writer;
    word_writer.rec_run = nullptr;
    if (word_by_word) current_run().engine->lane_writer = &word_writer;
    testing::internal::CaptureStderr();
    place_stretch(0xFFE4, 400);
    place_stretch(0x10400, 76);
    place_stretch(0x10500, 6004);
    EXPECT_TRUE(close_lanes(current_run()));
    std::vector<std::string> texts;
    for (int i = 0; i < range.nfiles; ++i) texts.push_back(file("R." + std::to_string(i)));
    texts.push_back(testing::internal::GetCapturedStderr());
    return texts;
  }

  // nbytes of data that no record length or lane width divides into a
  // repeating pattern.
  void place_stretch(uint32_t addr, size_t nbytes) {
    std::vector<uint8_t> bytes(nbytes);
    for (size_t i = 0; i < nbytes; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + addr + 11);
    EXPECT_TRUE(
        place_bytes(current_run(), bytes.data(), static_cast<uint32_t>(nbytes), addr, placing));
  }
};

TEST_F(word_runs_test, FilesEqualThoseWrittenWordByWord) {
  const int formats[] = {FMT_DEBUG,       FMT_INTEL,       FMT_MOTOROLA_S1,
                         FMT_MOTOROLA_S2, FMT_MOTOROLA_S3, FMT_TAGGED,
                         FMT_TEKTRONIX,   FMT_ASCII_HEX,   FMT_GENERIC};
  const lane_layout layouts[] = {
      {2, 1}, {2, 2}, {1, 1}, {4, 1}, {4, 2}, {4, 4},  // one word to every lane
      {1, 2}, {2, 4}, {2, 8}, {4, 8},                  // ROM words packing memory words
  };
  for (int format : formats) {
    ASSERT_NE(format_table[format].writer.rec_run, nullptr) << format_table[format].name;
    // Generic lines end at -olength words or at the line's width.
    const std::vector<int> olengths =
        format == FMT_GENERIC ? std::vector<int>{1, 4, 20, 1000} : std::vector<int>{20};
    for (lane_layout layout : layouts) {
      for (addressing mode :
           {addressing::WORDS, addressing::BYTES, addressing::IMAGE, addressing::ZERO}) {
        for (int olength : olengths) {
          const std::vector<std::string> runs = convert(format, layout, mode, olength, false);
          const std::vector<std::string> words = convert(format, layout, mode, olength, true);
          const std::string which =
              std::string(format_table[format].name) + " mem " + std::to_string(layout.memwidth) +
              " rom " + std::to_string(layout.romwidth) + " mode " +
              std::to_string(static_cast<int>(mode)) + " olength " + std::to_string(olength);
          ASSERT_EQ(runs.size(), words.size()) << which;
          for (size_t i = 0; i < runs.size(); ++i) {
            // Both ways must have written the data at all for the check to
            // mean anything.
            if (i + 1 < runs.size()) {
              EXPECT_GT(runs[i].size(), 200u) << which << " file " << i;
            }
            EXPECT_EQ(runs[i], words[i]) << which << " file " << i;
          }
        }
      }
    }
  }
}

}  // namespace
