// The documentation against the program: every worked example marked in
// README.md, the pages of docs/ and the manual page is run on the shipped
// files and must show exactly what the program prints and writes; the
// README's overview, the reference, the manual page and the usage summary
// must list the same options, the last three with the same defaults; and
// every relative link between the markdown files must lead somewhere.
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
  std::string name;  // the path from the project root
  fs::path path;
  bool roff;
};

// The markdown files of the project: README.md and those under docs/ and
// examples/, in that order.
std::vector<std::string> markdown_files() {
  std::vector<std::string> names = {"README.md"};
  for (const char* folder : {"docs", "examples"}) {
    std::vector<std::string> in_folder;
    for (const auto& entry : fs::directory_iterator(source_dir / folder))
      if (entry.path().extension() == ".md")
        in_folder.push_back(std::string(folder) + "/" + entry.path().filename().string());
    std::sort(in_folder.begin(), in_folder.end());
    names.insert(names.end(), in_folder.begin(), in_folder.end());
  }
  return names;
}

const std::vector<document>& documents() {
  static const std::vector<document> docs = [] {
    std::vector<document> found;
    for (const std::string& name : markdown_files())
      found.push_back({name, source_dir / name, false});
    found.push_back({"docs/coffhex.1", source_dir / "docs" / "coffhex.1", true});
    return found;
  }();
  return docs;
}

// The documents that teach by example: each must hold some.
const std::set<std::string> documents_with_examples = {"README.md", "docs/coffhex.1"};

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

const fs::path examples_dir = source_dir / "examples";

// The heading of the README's table of options.
const std::string readme_options_heading = "## Options and formats";

// The shipped files an example may use, as a user finds them in examples/.
void copy_shipped_examples(const temp_dir& dir) {
  for (const std::string& name : shipped_example_files(examples_dir))
    fs::copy_file(examples_dir / name, dir / name);
}

// The shipped command files that a run's arguments name, without ".cmd".
std::vector<std::string> command_files_named(const std::vector<std::string>& args) {
  std::vector<std::string> named;
  for (const std::string& name : example_names(examples_dir))
    if (std::count(args.begin(), args.end(), name + ".cmd")) named.push_back(name);
  return named;
}

TEST(DocumentedExamples, MarkersAreUnderstood) {
  for (const document& doc : documents()) {
    const doc_examples found = examples_of(doc);
    for (const std::string& problem : found.problems) ADD_FAILURE() << doc.name << " " << problem;
    if (documents_with_examples.count(doc.name)) {
      EXPECT_FALSE(found.blocks.empty()) << doc.name << " has no marked example";
    }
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
  for (const std::string& name : markdown_files())
    for (int line : unmarked_command_blocks(read_file(source_dir / name)))
      ADD_FAILURE() << name << " line " << line
                    << ": a command shown with \"$ \" has no <!-- example ... --> marker";

  // In the manual page: an .EX block whose first line is a "$ " command.
  const std::vector<std::string> lines = split_lines(read_file(source_dir / "docs" / "coffhex.1"));
  for (size_t row = 1; row + 1 < lines.size(); ++row) {
    if (lines[row] != ".EX" || !lines[row + 1].starts_with("$ ")) continue;
    EXPECT_TRUE(lines[row - 1].starts_with(".\\\" example"))
        << "docs/coffhex.1 line " << row + 2
        << ": a command shown with \"$ \" has no .\\\" example marker";
  }
}

class DocumentedExample : public testing::TestWithParam<worked_example> {};

// The documents whose runs must check every file they leave: shown whole,
// read by a later command of the run (srec_cat, a script), or compared
// with the committed outputs of a shipped command file that the run names.
// Such a run may add options that print more (-sums, -verify, -strict) but
// none that changes those files.
const std::set<std::string> documents_checking_every_file = {"README.md"};

// The file a block shows, whole or its first or last lines, compared with
// the one in dir after the run. Returns whether the block shows it whole.
bool expect_file_as_shown(const worked_example& example, const doc_block& block,
                          const temp_dir& dir) {
  if (!dir.exists(block.file)) {
    ADD_FAILURE() << where(example, block) << ": the run leaves no file " << block.file;
    return false;
  }
  const std::string actual = dir.read(block.file), shown = shown_file_text(block.lines);
  if (block.part == "begins") {
    EXPECT_TRUE(actual.starts_with(shown))
        << where(example, block) << ": " << block.file
        << " does not begin with the documented lines; its first lines are:\n"
        << as_shown(actual.substr(0, shown.size() + 200));
    return false;
  }
  if (block.part == "ends") {
    EXPECT_TRUE(actual.ends_with(shown))
        << where(example, block) << ": " << block.file
        << " does not end with the documented lines; its last lines are:\n"
        << as_shown(actual.substr(actual.size() - std::min(actual.size(), shown.size() + 200)));
    return false;
  }
  EXPECT_EQ(actual, shown) << where(example, block) << ": the documented " << block.file
                           << " differs from the file in the folder after the run, which shows:\n"
                           << as_shown(actual);
  return true;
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

bool runs_coffhex(const std::string& command) {
  return command == "coffhex" || command.starts_with("coffhex ");
}

// The outputs of a shipped command file's run, compared whole with the
// committed ones; their names join checked.
void expect_expected_outputs(const worked_example& example, const doc_block& run,
                             const std::string& command_file, const temp_dir& dir,
                             std::set<std::string>& checked) {
  const fs::path expected = examples_dir / "expected" / command_file;
  for (const auto& entry : fs::directory_iterator(expected)) {
    const std::string name = entry.path().filename();
    if (name == "stdout" || name == "stderr") continue;
    EXPECT_TRUE(dir.exists(name) && dir.read(name) == read_file(entry.path()))
        << where(example, run) << ": " << name << " is not the one in examples/expected/"
        << command_file << "/";
    checked.insert(name);
  }
}

// One command of a run block: the text it prints, and its exit status.
struct command_outcome {
  std::string out;
  int status;
};

command_outcome run_shown_command(const std::string& command, int last_status,
                                  const temp_dir& dir) {
  if (runs_coffhex(command)) {
    const run_result result = run_coffhex_merged(dir, shell_words(command.substr(7)));
    return {result.out, result.status};
  }
  if (command == "echo $?") return {std::to_string(last_status) + "\n", last_status};
  const run_result result = run_in_shell(dir, command + " 2>&1");
  return {result.out, result.status};
}

TEST_P(DocumentedExample, ShowsWhatTheProgramDoes) {
  const worked_example& example = GetParam();
  if (example.blocks.front().after_own_run) return check_file_after_own_run(example);
  auto run = std::find_if(example.blocks.begin(), example.blocks.end(),
                          [](const doc_block& block) { return block.file.empty(); });
  ASSERT_NE(run, example.blocks.end())
      << example.document << ": example " << example.name << " has no run block";
  const std::vector<shown_command> commands = shown_commands(run->lines);
  ASSERT_FALSE(commands.empty() || run->lines.front().substr(0, 2) != "$ ")
      << where(example, *run) << ": the run block must begin with a \"$ \" command";
  ASSERT_TRUE(runs_coffhex(commands.front().command))
      << where(example, *run)
      << ": the run block must begin with \"$ coffhex\", not: " << run->lines.front();

  temp_dir dir;
  copy_shipped_examples(dir);
  std::set<std::string> checked;
  int status = 0;
  for (const shown_command& shown : commands) {
    const command_outcome outcome = run_shown_command(shown.command, status, dir);
    status = outcome.status;
    EXPECT_EQ(outcome.out, shown_file_text(shown.output))
        << where(example, *run) << ": the documented output of \"" << shown.command
        << "\" differs from what it prints:\n"
        << "    $ " << shown.command << "\n"
        << as_shown(outcome.out);
    if (!runs_coffhex(shown.command)) {
      for (const std::string& word : shell_words(shown.command))
        if (dir.exists(word)) checked.insert(word);
      continue;
    }
    // A run with -compare writes no file: what lies in the folder is what
    // the commands before it left, such as a read-back.
    const std::vector<std::string> args = shell_words(shown.command.substr(7));
    if (std::count(args.begin(), args.end(), "-compare")) continue;
    for (const std::string& command_file : command_files_named(args))
      expect_expected_outputs(example, *run, command_file, dir, checked);
  }

  for (const doc_block& block : example.blocks)
    if (!block.file.empty() && expect_file_as_shown(example, block, dir))
      checked.insert(block.file);

  if (!documents_checking_every_file.count(example.document)) return;
  const std::vector<std::string> shipped = shipped_example_files(examples_dir);
  for (const std::string& file : dir.files())
    if (!std::count(shipped.begin(), shipped.end(), file) && !checked.count(file))
      ADD_FAILURE() << where(example, *run) << ": the run writes " << file
                    << ", which the document neither shows whole, nor compares with the "
                       "expected outputs of a shipped command file, nor reads back";
}

std::string test_name(const testing::TestParamInfo<worked_example>& info) {
  std::string name = info.param.document + "_" + info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Docs, DocumentedExample, testing::ValuesIn(all_examples()), test_name);

// The four option lists, each read from its own text: the README's
// overview names every option, and the reference, the manual page and the
// usage summary also agree on each default.
TEST(DocumentedOptions, OverviewReferenceManualAndUsageAgree) {
  temp_dir dir;
  const run_result help = run_coffhex(dir, {"--help"});
  ASSERT_EQ(help.status, 0);

  const std::vector<std::pair<std::string, option_list>> lists = {
      {"README.md", markdown_options(read_file(source_dir / "README.md"), readme_options_heading)},
      {"docs/reference.md",
       markdown_options(read_file(source_dir / "docs" / "reference.md"), "## Options")},
      {"docs/coffhex.1", manual_options(read_file(source_dir / "docs" / "coffhex.1"))},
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
      } else if (list.states_defaults) {
        defaults.insert(found->second);
        listing += "\n  " + name + ": default \"" + found->second + "\"";
      } else {
        listing += "\n  " + name + ": listed";
      }
    }
    EXPECT_TRUE(everywhere && defaults.size() == 1) << word << " is not listed alike:" << listing;
  }
}

// The README was once the whole manual; its examples, tables and tables of
// figures moved into the pages of docs/. Each stands on the page given here:
// a line of that page begins with the text.
struct moved_part {
  const char* document;
  const char* line_begins;
};

const moved_part moved_parts[] = {
    // worked examples
    {"docs/reference.md", "<!-- example typical-run -->"},
    {"docs/reference.md", "<!-- example typical-run: prog.i00 -->"},
    {"docs/reference.md", "<!-- example typical-run: prog.map -->"},
    {"docs/reference.md", "<!-- example prog-cmd -->"},
    {"docs/reference.md", "<!-- example prog-cmd: prog.cmd -->"},
    {"docs/reference.md", "<!-- example prog-cmd: prog.i10 -->"},
    {"docs/reference.md", "<!-- example intel-sample:"},
    {"docs/reference.md", "<!-- example m1-sample:"},
    {"docs/reference.md", "<!-- example m2-sample:"},
    {"docs/reference.md", "<!-- example m3-sample:"},
    {"docs/reference.md", "<!-- example qz-sample:"},
    {"docs/reference.md", "<!-- example tektronix-sample:"},
    {"docs/reference.md", "<!-- example ascii-hex-sample:"},
    {"docs/reference.md", "<!-- example generic-sample:"},
    {"docs/reference.md", "<!-- example debug-sample:"},
    {"README.md", "<!-- example quick-start -->"},
    {"README.md", "<!-- example boot-serial -->"},
    {"README.md", "<!-- example boot-serial: boot.hex begins -->"},
    // the CRC, checksum and strict examples became recipes
    {"README.md", "<!-- example crc-banks -->"},
    {"README.md", "<!-- example sums -->"},
    {"README.md", "<!-- example strict-fails -->"},
    {"README.md", "<!-- example read-back -->"},
    {"README.md", "<!-- example binary-eproms -->"},
    {"README.md", "![Memory picture of the two-EPROM example]"},
    // tables
    {"docs/reference.md", "| Option | Value | Default | Effect |"},
    {"docs/reference.md", "| Format | Letter | | Format | Letter |"},
    {"docs/reference.md", "| Memory ranges | Files |"},
    {"docs/reference.md", "| Keyword | Forms |"},
    {"docs/reference.md", "| Attribute | Meaning | When left out |"},
    {"docs/reference.md", "| Entry | Meaning |"},
    {"docs/reference.md", "| Option | Format | Address field | Data per record |"},
    {"docs/reference.md", "| Header flags | Table header | Block header | Several blocks |"},
    {"docs/reference.md", "| Boot mode | Register words | Defaults |"},
    {"docs/reference.md", "| Exit status | Meaning |"},
    {"docs/reference.md", "| Message | Was |"},
    {"docs/reference.md", "    memory word at A:  0x1234"},
    {"docs/reference.md", "    10AA  7FFF F800  0000 1000  0003 0000 1000  d1 d2 d3  0000"},
    {"docs/performance.md", "16777216 words (32 MiB of data), median of 5 runs"},
    {"docs/performance.md", "format   -i   -m3   -x    -a    -t   --d   --b   --w  -image -i"},
    {"docs/performance.md",
     "case                 plain         -verify    ratio     peak (-verify)"},
    {"docs/performance.md", "| input                             |      n |      time |"},
};

TEST(DocumentedParts, EachMovedPartStandsOnItsPage) {
  for (const moved_part& part : moved_parts) {
    const std::vector<std::string> lines = split_lines(read_file(source_dir / part.document));
    EXPECT_TRUE(
        std::any_of(lines.begin(), lines.end(),
                    [&](const std::string& line) { return line.starts_with(part.line_begins); }))
        << part.document << " has lost the part that begins \"" << part.line_begins << "\"";
  }
}

// A worked example stands in one markdown page only; others link to it.
TEST(DocumentedParts, EachExampleStandsInOnePlace) {
  std::map<std::string, std::string> page_of;
  for (const document& doc : documents()) {
    if (doc.roff) continue;
    for (const doc_block& block : examples_of(doc).blocks) {
      auto [known, added] = page_of.emplace(block.example, doc.name);
      EXPECT_TRUE(added || known->second == doc.name)
          << "the example " << block.example << " stands in " << known->second << " and in "
          << doc.name;
    }
  }
}

// A link "file#anchor", "file" or "#anchor" of a markdown file must reach
// a file of the project and, with an anchor, a heading of that file.
TEST(DocumentedLinks, EveryRelativeLinkResolves) {
  size_t links = 0;
  for (const std::string& name : markdown_files()) {
    const fs::path from = source_dir / name;
    for (const doc_link& link : relative_links(read_file(from))) {
      ++links;
      const size_t hash = link.target.find('#');
      const std::string file = link.target.substr(0, hash);
      const std::string anchor = hash == std::string::npos ? "" : link.target.substr(hash + 1);
      const fs::path target = file.empty() ? from : from.parent_path() / file;
      const std::string at = name + " line " + std::to_string(link.line) + ": " + link.target;
      if (!fs::exists(target)) {
        ADD_FAILURE() << at << ": no such file";
        continue;
      }
      if (anchor.empty()) continue;
      if (target.extension() != ".md") {
        ADD_FAILURE() << at << ": an anchor into a file that is not markdown";
        continue;
      }
      const std::vector<std::string> anchors = heading_anchors(read_file(target));
      EXPECT_TRUE(std::count(anchors.begin(), anchors.end(), anchor))
          << at << ": no heading of " << fs::relative(target, source_dir).string()
          << " gives the anchor #" << anchor;
    }
  }
  EXPECT_GT(links, 10u) << "too few links found; the reader is lost";
}

}  // namespace
