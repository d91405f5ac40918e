// The shipped example is exactly what the test COFF writer makes of the
// example program, and loads as that program.
#include "coff/loader_fixture.h"
#include "support/example_program.h"
#include "support/run_program.h"
#include "support/test_run.h"

namespace {

const std::filesystem::path shipped =
    std::filesystem::path(COFFHEX_SOURCE_DIR) / "examples/prog.out";

class example : public loader_test {};

TEST_F(example, ShippedFileIsTheWritersOutput) {
  std::string bytes = read_file(shipped);
  // read_file hands back chars, which may be signed. Copying them into a vector of uint8_t lets
  // bytes such as 0xC2 compare equal to what build() returns.
  std::vector<uint8_t> expected = example_program().build();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected)
      << "regenerate with build/tests/support/make_example";
}

TEST_F(example, ShippedSampleWordIsTheWritersOutput) {
  std::string bytes = read_file(shipped.parent_path() / "word.out");
  std::vector<uint8_t> expected = sample_word_program().build();
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected)
      << "regenerate with examples/regenerate.sh";
}

TEST_F(example, LoadsItsSectionsAndSymbols) {
  ASSERT_TRUE(load(example_program())) << current_run().coff->load_error;
  ASSERT_EQ(current_run().coff->nsections, 4);
  EXPECT_EQ(current_run().coff->entry_point, 0x80u);
  // The header table has four entries, yet only three pieces arrive, and they are not sorted by
  // address: the one at 0x200 on page 1 comes after the one at 0x1000.
  ASSERT_EQ(pieces.size(), 3u);  // .bss has no raw data
  EXPECT_EQ(pieces[0].address, 0x80u);
  // Sizes here are bytes while addresses count words: 128 bytes are 64 words, so this piece covers
  // 0x80 to 0xBF and the symbol at 0xA0 lies inside it.
  EXPECT_EQ(pieces[0].nbytes, 128u);
  EXPECT_EQ(pieces[1].address, 0x1000u);
  EXPECT_EQ(pieces[2].address, 0x200u);
  EXPECT_EQ(pieces[2].page, 1);
  uint32_t value = 0;
  EXPECT_TRUE(lookup_symbol(*current_run().coff, "_initialize_peripherals", &value));
  EXPECT_EQ(value, 0xA0u);
  EXPECT_TRUE(lookup_symbol(*current_run().coff, "_c_int00", &value));
  EXPECT_EQ(value, 0x80u);
  EXPECT_FALSE(lookup_symbol(*current_run().coff, "local", &value));
}

}  // namespace
