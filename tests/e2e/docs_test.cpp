// The documentation against the program: every worked example marked in
// README.md and the manual page is run on the shipped files and must show
// exactly what the program prints and writes, and README.md, the manual page
// and the usage summary must list the same options with the same defaults.
// A failure names the document, the line of the example's marker and the
// text the program really gives, ready to replace the documented one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/doc_text.h"
#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

const fs::path source_dir = COFFHEX_SOURCE_DIR;

struct document {
  std::string name;
  fs::path path;
  bool roff;
};

const std::vector<document>& documents() {
  static const std::vector<document> docs = {
      {"README.md", source_dir / "README.md", false},
      {"coffhex.1", source_dir / "docs" / "coffhex.1", true},
  };
  return docs;
}

doc_examples examples_of(const document& doc) {
  const std::string text = read_file(doc.path);
  return doc.roff ? roff_examples(text) : markdown_examples(text);
}

// All blocks of one example name in one document.
struct worked_example {
  std::string document;
  std::string name;
  std::vector<doc_block> blocks;
};

std::vector<worked_example> all_examples() {
  std::vector<worked_example> found;
  for (const document& doc : documents()) {
    std::map<std::string, worked_example> by_name;
    for (const doc_block& block : examples_of(doc).blocks) {
      if (block.after_own_run) {
        found.push_back({doc.name, block.example, {block}});
        continue;
      }
      worked_example& example = by_name[block.example];
      example.document = doc.name;
      example.name = block.example;
      example.blocks.push_back(block);
    }
    for (auto& [name, example] : by_name) found.push_back(std::move(example));
  }
  return found;
}

std::string where(const worked_example& example, const doc_block& block) {
  return example.document + " line " + std::to_string(block.line) + " (example " + example.name +
         (block.file.empty() ? "" : ": " + block.file) + ")";
}

// What the program gave, written as a document shows it, ready to paste.
std::string as_shown(const std::string& text) {
  std::string shown;
  for (const std::string& line : split_lines(text)) {
    shown += "    ";
    for (char c : line) {
      if (c == '\t')
        shown += "<TAB>";
      else if (c == '\x02')
        shown += "<STX>";
      else if (c == '\x03')
        shown += "<ETX>";
      else
        shown += c;
    }
    shown += '\n';
  }
  return shown;
}

// The shipped files an example may use, as a user finds them in examples/.
void copy_shipped_examples(const temp_dir& dir) {
  const fs::path examples = source_dir / "examples";
  for (const std::string& name : shipped_example_files(examples))
    fs::copy_file(examples / name, dir / name);
}

TEST(DocumentedExamples, MarkersAreUnderstood) {
  for (const document& doc : documents()) {
    const doc_examples found = examples_of(doc);
    for (const std::string& problem : found.problems) ADD_FAILURE() << doc.name << " " << problem;
    EXPECT_FALSE(found.blocks.empty()) << doc.name << " has no marked example";
  }
  std::set<std::pair<std::string, std::string>> names;
  for (const worked_example& example : all_examples()) {
    EXPECT_TRUE(names.insert({example.document, example.name}).second)
        << example.document << ": the example name " << example.name << " is used twice";
    if (example.blocks.front().after_own_run) continue;
    const auto runs = std::count_if(example.blocks.begin(), example.blocks.end(),
                                    [](const doc_block& block) { return block.file.empty(); });
    EXPECT_EQ(runs, 1) << example.document << ": example " << example.name
                       << " needs exactly one run block";
  }
}

TEST(DocumentedExamples, EveryShownCommandIsChecked) {
  const std::string readme = read_file(source_dir / "README.md");
  for (int line : unmarked_command_blocks(readme))
    ADD_FAILURE() << "README.md line " << line
                  << ": a command shown with \"$ \" has no <!-- example ... --> marker";

  // In the manual page: an .EX block whose first line is a "$ " command.
  const std::vector<std::string> lines = split_lines(read_file(source_dir / "docs" / "coffhex.1"));
  for (size_t row = 1; row + 1 < lines.size(); ++row) {
    if (lines[row] != ".EX" || !lines[row + 1].starts_with("$ ")) continue;
    EXPECT_TRUE(lines[row - 1].starts_with(".\\\" example"))
        << "coffhex.1 line " << row + 2
        << ": a command shown with \"$ \" has no .\\\" example marker";
  }
}

class DocumentedExample : public testing::TestWithParam<worked_example> {};

// The file a block shows, compared with the one in dir after the run.
void expect_file_as_shown(const worked_example& example, const doc_block& block,
                          const temp_dir& dir) {
  if (!dir.exists(block.file)) {
    ADD_FAILURE() << where(example, block) << ": the run leaves no file " << block.file;
    return;
  }
  EXPECT_EQ(dir.read(block.file), shown_file_text(block.lines))
      << where(example, block) << ": the documented " << block.file
      << " differs from the file in the folder after the run, which shows:\n"
      << as_shown(dir.read(block.file));
}

// A shown file whose run the document names but does not show.
void check_file_after_own_run(const worked_example& example) {
  const doc_block& block = example.blocks.front();
  temp_dir dir;
  copy_shipped_examples(dir);
  const run_result result = run_coffhex_merged(dir, shell_words(block.command));
  EXPECT_EQ(result.status, 0) << where(example, block) << ": coffhex " << block.command
                              << " fails:\n"
                              << result.out;
  expect_file_as_shown(example, block, dir);
}

TEST_P(DocumentedExample, ShowsWhatTheProgramDoes) {
  const worked_example& example = GetParam();
  if (example.blocks.front().after_own_run) return check_file_after_own_run(example);
  auto run = std::find_if(example.blocks.begin(), example.blocks.end(),
                          [](const doc_block& block) { return block.file.empty(); });
  ASSERT_NE(run, example.blocks.end())
      << example.document << ": example " << example.name << " has no run block";
  ASSERT_FALSE(run->lines.empty());
  const std::string& command = run->lines.front();
  ASSERT_TRUE(command == "$ coffhex" || command.starts_with("$ coffhex "))
      << where(example, *run) << ": the run block must begin with \"$ coffhex\", not: " << command;

  temp_dir dir;
  copy_shipped_examples(dir);
  const run_result result = run_coffhex_merged(dir, shell_words(command.substr(9)));
  const std::vector<std::string> shown(run->lines.begin() + 1, run->lines.end());
  EXPECT_EQ(result.out, shown_file_text(shown))
      << where(example, *run) << ": the documented output of \"" << command.substr(2)
      << "\" differs from the program's, which shows:\n"
      << "    " << command << "\n"
      << as_shown(result.out);

  for (const doc_block& block : example.blocks)
    if (!block.file.empty()) expect_file_as_shown(example, block, dir);
}

std::string test_name(const testing::TestParamInfo<worked_example>& info) {
  std::string name = info.param.document + "_" + info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Docs, DocumentedExample, testing::ValuesIn(all_examples()), test_name);

// The three option lists, each read from its own text.
TEST(DocumentedOptions, ReadmeManualAndUsageAgree) {
  temp_dir dir;
  const run_result help = run_coffhex(dir, {"--help"});
  ASSERT_EQ(help.status, 0);

  const std::vector<std::pair<std::string, option_list>> lists = {
      {"README.md", readme_options(read_file(source_dir / "README.md"))},
      {"coffhex.1", manual_options(read_file(source_dir / "docs" / "coffhex.1"))},
      {"--help", usage_options(help.out)},
  };
  std::set<std::string> words;
  for (const auto& [name, list] : lists) {
    for (const std::string& problem : list.problems) ADD_FAILURE() << name << ": " << problem;
    EXPECT_GT(list.defaults.size(), 30u) << name << ": too few options found; the reader is lost";
    for (const auto& [word, default_text] : list.defaults) words.insert(word);
  }
  for (const std::string& word : words) {
    std::string listing;
    std::set<std::string> defaults;
    bool everywhere = true;
    for (const auto& [name, list] : lists) {
      auto found = list.defaults.find(word);
      if (found == list.defaults.end()) {
        everywhere = false;
        listing += "\n  " + name + ": missing";
      } else {
        defaults.insert(found->second);
        listing += "\n  " + name + ": default \"" + found->second + "\"";
      }
    }
    EXPECT_TRUE(everywhere && defaults.size() == 1) << word << " is not listed alike:" << listing;
  }
}

}  // namespace
