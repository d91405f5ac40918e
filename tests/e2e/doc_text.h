// Reading the documentation as data: the worked examples marked in README.md
// and the manual page, and the option lists of README.md, the manual page and
// the usage summary, so that tests can hold them against the program.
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

// The files shipped in examples/: the COFF file and the command files, not
// whatever runs in that folder left there. Sorted.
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
  std::vector<std::string> problems;
};

option_list readme_options(const std::string& markdown);
option_list manual_options(const std::string& roff);
option_list usage_options(const std::string& usage);
