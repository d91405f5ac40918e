// The shipped examples: every command file in examples/, run as its first
// line says, converts the shipped prog.out into exactly the committed
// outputs, so the documentation cannot drift from the program.
// examples/regenerate.sh rewrites them after a deliberate change.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/doc_text.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

const fs::path examples_dir = fs::path(COFFHEX_SOURCE_DIR) / "examples";

// Directory iteration has no defined order, so the names are sorted to allow a direct comparison
// with another sorted list.
std::vector<std::string> expected_files(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class Example : public testing::TestWithParam<std::string> {};

TEST_P(Example, ProducesTheCommittedOutputs) {
  const std::string name = GetParam();
  const fs::path expected = examples_dir / "expected" / name;
  // Stops here because listing a missing directory further down would throw instead of naming the
  // example.
  ASSERT_TRUE(fs::is_directory(expected)) << "no expected outputs for " << name;

  const std::vector<std::string> args = documented_arguments(examples_dir / (name + ".cmd"));
  ASSERT_FALSE(args.empty())
      << name << ".cmd: the first line must say \"run in examples/ as:  coffhex ...\"";

  temp_dir dir;
  const std::vector<std::string> shipped = shipped_example_files(examples_dir);
  // The program runs on copies in a temporary directory, so its outputs never land among the
  // shipped examples.
  for (const std::string& file : shipped) dir.write(file, read_file(examples_dir / file));
  run_result result = run_coffhex(dir, args);

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, read_file(expected / "stdout"));
  EXPECT_EQ(result.err, read_file(expected / "stderr"));

  std::vector<std::string> written = dir.files();
  // What remains after the shipped inputs are taken out is what the run itself created.
  for (const std::string& file : shipped) std::erase(written, file);
  std::vector<std::string> wanted = expected_files(expected);
  // These two hold the console text compared above; the run writes no such files, so they must
  // leave the list.
  std::erase(wanted, "stdout");
  std::erase(wanted, "stderr");
  // Catches a missing output as well as an extra one, and ends the test before the loop reads a
  // file that may not exist.
  ASSERT_EQ(written, wanted);
  for (const std::string& file : wanted)
    EXPECT_EQ(dir.read(file), read_file(expected / file)) << file;
}

INSTANTIATE_TEST_SUITE_P(Shipped, Example, testing::ValuesIn(example_names(examples_dir)),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // The example's name becomes part of the test name, so GoogleTest needs
                           // it unique and made of letters, digits and underscores.
                           return info.param;
                         });

}  // namespace
