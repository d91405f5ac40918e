// Reading the documentation as data: the worked examples marked in the
// markdown pages and the manual page, the option lists of the README's
// overview, the reference, the manual page and the usage summary, and the
// links between the markdown pages, so that tests can hold them against the
// program and each other.
//
// A worked example is a group of blocks with one name. In markdown a block is
// marked by a comment line right before it (blank lines may stand between):
//
//   <!-- example two-eproms -->            the run: "$ coffhex ..." and the
//                                          lines it prints, both streams as a
//                                          terminal shows them
//   <!-- example two-eproms: prog.map -->  the whole of a file in the folder
//                                          after the run
//
// and the block is an indented or fenced code block. In the manual page the
// marker is a comment line `.\" example two-eproms` (or `...: prog.map`)
// right before an .EX/.EE block.
//
// A file may also be shown after a run that the document does not show,
// such as a format sample; the marker then names the command:
//
//   <!-- example intel: word.hex after coffhex -i -o word.hex word.out -->
//
// A file too long to show whole may be shown by its first or its last
// lines: "<!-- example two-banks: bank0_lo.hex begins -->" or "... ends".
//
// A run block may hold several commands, each a line "$ ..." followed by
// what it prints: "$ coffhex ..." runs the program, "$ echo $?" shows the
// exit status of the command before it, and any other command (srec_cat
// reading a file back, python3 running a shipped script) runs in the shell,
// one after the other in the same folder.
//
// Such a block is an example of its own, and its run must succeed. Every run starts in a fresh copy
// of the files in examples/. In a shown file, <TAB>, <STX> and <ETX> stand for those characters,
// and a file whose last line ends in <ETX> has no line end after it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct doc_block {
  std::string example;             // name of the example it belongs to
  std::string file;                // the file it shows whole; empty for the run
  std::string part;                // "begins" or "ends" for a part of the file
  bool after_own_run = false;      // shown after a run of its own, not shown
  std::string command;             // the arguments of that run
  std::vector<std::string> lines;  // the text as a reader sees it
  int line = 0;                    // line of the marker in the document
};

struct doc_examples {
  std::vector<doc_block> blocks;
  std::vector<std::string> problems;  // markers the reader could not follow
};

std::vector<std::string> split_lines(const std::string& text);

// The files shipped in examples/: the COFF files, the command files and the
// scripts, not whatever runs in that folder left there. Sorted.
std::vector<std::string> shipped_example_files(const std::filesystem::path& examples_dir);

// The names of the examples: the command files of examples/ without their
// extension. Sorted.
std::vector<std::string> example_names(const std::filesystem::path& examples_dir);

// The arguments of an example's run, from the first line of its command
// file: "/* name.cmd -- run in examples/ as:  coffhex prog.out name.cmd".
// Empty when the line does not say.
std::vector<std::string> documented_arguments(const std::filesystem::path& command_file);

doc_examples markdown_examples(const std::string& text);
doc_examples roff_examples(const std::string& text);

// Lines (1-based) of markdown code blocks that begin with "$ " but carry no
// example marker: commands shown with output that no test would check.
std::vector<int> unmarked_command_blocks(const std::string& markdown);

// One command of a run block and the lines it prints.
struct shown_command {
  std::string command;  // the text after "$ "
  std::vector<std::string> output;
};
std::vector<shown_command> shown_commands(const std::vector<std::string>& block);

// A relative link of a markdown text, outside code: the target as written,
// "file#anchor", "file" or "#anchor".
struct doc_link {
  int line;
  std::string target;
};
std::vector<doc_link> relative_links(const std::string& markdown);

// The anchors a markdown text's headings give, as rendered on the common
// hosting sites: lower case, punctuation dropped, blanks turned into
// hyphens, a repeated heading numbered "-1", "-2", ...
std::vector<std::string> heading_anchors(const std::string& markdown);

// The text a roff line shows, escapes resolved; an escape this reader does
// not know is reported in problem.
std::string roff_plain(const std::string& line, std::string& problem);

// The arguments of a shown command line after "$ coffhex": words split at
// blanks, double quotes grouping.
std::vector<std::string> shell_words(const std::string& text);

// The bytes a shown file stands for.
std::string shown_file_text(const std::vector<std::string>& lines);

// Option word (its value-free form: "-bootstrap=" for -bootstrap=name) to
// its default as the document states it; "" when it states none.
using option_defaults = std::map<std::string, std::string>;

struct option_list {
  option_defaults defaults;
  bool states_defaults = true;  // false for a list without a Default column
  std::vector<std::string> problems;
};

// The first table under the markdown heading (such as "## Options") whose
// first column is "Option"; the defaults come from its "Default" column.
option_list markdown_options(const std::string& markdown, const std::string& heading);
option_list manual_options(const std::string& roff);
option_list usage_options(const std::string& usage);
