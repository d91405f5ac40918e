/*
 * Pulls checkable facts out of documentation text: marked examples, option lists with their
 * defaults, shown commands, links and heading anchors. Markdown and roff examples pass through the
 * same marker parser and end up as the same kind of block, while the option lists of the markdown
 * table, the manual page and the usage text all go through add_option, so that they can be
 * compared. Faults in the documents are collected as text in a problems list, and reading goes on
 * after them. The functions keep no changing state between calls; their statics are constant
 * patterns and tables.
 */
#include "e2e/doc_text.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <regex>
#include <string_view>

#include "support/run_program.h"

namespace {

// substr cuts off at the end of the text, so a text shorter than the prefix compares unequal and
// nothing throws.
bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Strips blanks and tabs, not carriage returns or newlines, and gives an empty string for a text
// of nothing else.
std::string trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t") == line.npos; }

// "name", "name: file" or "name: file after coffhex args" from the text of
// a marker.
struct marker {
  std::string example;
  std::string file;
  std::string part;
  // Kept apart from command, because "after coffhex" without arguments leaves command empty and
  // still asks for a run of its own.
  bool after_own_run = false;
  std::string command;
};

std::optional<marker> parse_marker_text(const std::string& text) {
  // As an example, "example demo: out.map begins after coffhex -q" gives the name demo, the file
  // out.map, the part "begins" and the command "-q". The part and the "after" clause need a file
  // before them. The arguments are matched lazily, so trailing blanks are left to the end of the
  // pattern.
  static const std::regex form(
      R"(^example +([A-Za-z0-9_-]+)(?: *: *(\S+)(?: +(begins|ends))?( +after +coffhex(?: +(.*?))?)?)? *$)");
  std::smatch match;
  if (!std::regex_match(text, match, form)) return std::nullopt;
  // Groups that took no part in the match become empty strings. The order follows the fields of
  // marker.
  return marker{match[1], match[2], match[3], match[4].matched, match[5]};
}

// The code block that begins at or after lines[at] (blank lines skipped):
// fenced or indented by four blanks. Returns the block's lines, or nothing
// when no code block follows.
std::optional<std::vector<std::string>> markdown_code_block(const std::vector<std::string>& lines,
                                                            size_t at, size_t* end = nullptr) {
  while (at < lines.size() && is_blank(lines[at])) ++at;
  if (at >= lines.size()) return std::nullopt;
  std::vector<std::string> block;
  // A fence may carry a language name, since just the three backticks are compared. Without a
  // closing fence the block runs to the end of the text.
  if (starts_with(lines[at], "```")) {
    size_t row = at + 1;
    for (; row < lines.size() && !starts_with(lines[row], "```"); ++row)
      block.push_back(lines[row]);
    // Points past the closing fence. For an unclosed one this is lines.size() + 1, so a caller has
    // to compare it with "less than" and not with "equal".
    if (end) *end = row + 1;
    return block;
  }
  if (!starts_with(lines[at], "    ")) return std::nullopt;
  size_t row = at;
  for (; row < lines.size(); ++row) {
    // A blank line does not end an indented block, as more indented lines may follow. The ones
    // after the last code line are removed below: "    a", "", "    b", "", "text" gives a, an
    // empty line and b.
    if (is_blank(lines[row])) {
      block.emplace_back();
    } else if (starts_with(lines[row], "    ")) {
      block.push_back(lines[row].substr(4));
    } else {
      break;
    }
  }
  while (!block.empty() && block.back().empty()) block.pop_back();
  if (end) *end = row;
  return block;
}

std::string problem_at(int line, const std::string& text) {
  return "line " + std::to_string(line) + ": " + text;
}

}  // namespace

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives a, an
// empty string and b. An empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> shipped_example_files(const std::filesystem::path& examples_dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(examples_dir)) {
    const std::filesystem::path extension = entry.path().extension();
    if (entry.is_regular_file() &&
        (extension == ".out" || extension == ".cmd" || extension == ".py"))
      names.push_back(entry.path().filename());
  }
  // A directory iterator has no specified order; sorting makes the list the same on each machine.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> example_names(const std::filesystem::path& examples_dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(examples_dir))
    if (entry.path().extension() == ".cmd") names.push_back(entry.path().stem());
  std::sort(names.begin(), names.end());
  return names;
}

// Reads the command from the first line of the file. With "run in examples/ as: coffhex -i
// demo.cmd" it gives -i and demo.cmd. All that follows the marker counts as the command, so
// nothing else may stand after it on that line. An empty result can mean no marker, another
// program or no arguments.
std::vector<std::string> documented_arguments(const std::filesystem::path& command_file) {
  static const std::string marker = "run in examples/ as:";
  const std::string text = read_file(command_file);
  const std::string line = text.substr(0, text.find('\n'));
  size_t at = line.find(marker);
  if (at == std::string::npos) return {};
  std::vector<std::string> words = shell_words(line.substr(at + marker.size()));
  if (words.empty() || words.front() != "coffhex") return {};
  words.erase(words.begin());
  return words;
}

doc_examples markdown_examples(const std::string& text) {
  // The comment has to fill the whole line from its first column; one that is indented or shares
  // its line with text is not seen.
  static const std::regex comment(R"(^<!-- *(.*?) *-->$)");
  doc_examples found;
  const std::vector<std::string> lines = split_lines(text);
  for (size_t row = 0; row < lines.size(); ++row) {
    std::smatch match;
    if (!std::regex_match(lines[row], match, comment)) continue;
    const std::string inner = match[1];
    // The test is loose on purpose of reporting: a comment that begins with "example" but does not
    // parse, such as "examples of use", becomes a problem instead of being passed over in silence.
    if (!starts_with(inner, "example")) continue;
    const int line = static_cast<int>(row) + 1;
    std::optional<marker> mark = parse_marker_text(inner);
    if (!mark) {
      found.problems.push_back(problem_at(line, "marker not understood: " + inner));
      continue;
    }
    std::optional<std::vector<std::string>> block = markdown_code_block(lines, row + 1);
    if (!block) {
      found.problems.push_back(problem_at(line, "no code block after the marker"));
      continue;
    }
    found.blocks.push_back(
        {mark->example, mark->file, mark->part, mark->after_own_run, mark->command, *block, line});
  }
  return found;
}

// Gives the 1-based line of each code block that starts with a "$ " command and has no example
// marker before it. The marked flag carries a marker forward to the next block, which uses it up.
std::vector<int> unmarked_command_blocks(const std::string& markdown) {
  const std::vector<std::string> lines = split_lines(markdown);
  std::vector<int> unmarked;
  bool marked = false;
  size_t row = 0;
  while (row < lines.size()) {
    const std::string& line = lines[row];
    if (starts_with(line, "<!-- example")) {
      marked = true;
      ++row;
      continue;
    }
    const bool opens_block = starts_with(line, "```") || starts_with(line, "    ");
    // An indented line directly below text continues that paragraph in markdown, so a block is
    // accepted just at the top, after a blank line or after a comment.
    const bool after_text =
        row == 0 || is_blank(lines[row - 1]) || starts_with(lines[row - 1], "<!--");
    if (opens_block && after_text) {
      // When no block is found, end keeps this value, so the scan still moves on by one line.
      size_t end = row + 1;
      std::optional<std::vector<std::string>> block = markdown_code_block(lines, row, &end);
      if (block && !block->empty() && starts_with((*block)[0], "$ ") && !marked)
        unmarked.push_back(static_cast<int>(row) + 1);
      marked = false;
      row = std::max(end, row + 1);
      continue;
    }
    // Blank lines may stand between a marker and its block; any other text breaks the link, so a
    // marker cannot excuse a block further down.
    if (!is_blank(line)) marked = false;
    ++row;
  }
  return unmarked;
}

// Turns roff escapes into the characters a reader sees: "\-fill \fIn\fR" becomes "-fill n". The
// problem string is left alone when all is understood and is overwritten by a later fault, so
// callers pass it in empty and get the last one.
std::string roff_plain(const std::string& line, std::string& problem) {
  static const std::map<std::string, std::string> named = {
      {"dq", "\""}, {"ti", "~"}, {"aq", "'"}, {"ha", "^"}, {"rs", "\\"}, {"em", "--"}};
  std::string plain;
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] != '\\') {
      plain += line[at];
      continue;
    }
    if (at + 1 >= line.size()) {
      problem = "a line ends in a backslash";
      break;
    }
    const char kind = line[++at];
    switch (kind) {
      case '-':
        plain += '-';
        break;
      case 'e':
      case '\\':
        plain += '\\';
        break;
      case ' ':
      case '~':
        plain += ' ';
        break;
      // A zero-width escape: "\&.text" shows as ".text" without the line being taken for a
      // request.
      case '&':
        break;
      case 'f':
        // A font change shows nothing: \fB, \fI, \fR, \fP, or \f(CW.
        if (at + 1 < line.size() && line[at + 1] == '(')
          at += 3;
        else
          at += 1;
        break;
      case '(': {
        // At the end of a line substr gives a shorter name, which the table does not hold, so a
        // cut-off escape is reported as unknown.
        const std::string name = line.substr(at + 1, 2);
        auto found = named.find(name);
        if (found == named.end())
          problem = "unknown roff character \\(" + name;
        else
          plain += found->second;
        at += 2;
        break;
      }
      default:
        problem = std::string("unknown roff escape \\") + kind;
    }
  }
  return plain;
}

doc_examples roff_examples(const std::string& text) {
  doc_examples found;
  const std::vector<std::string> lines = split_lines(text);
  for (size_t row = 0; row < lines.size(); ++row) {
    if (!starts_with(lines[row], ".\\\" example")) continue;
    const int line = static_cast<int>(row) + 1;
    // Drops the three characters that open a roff comment, so the rest parses just like the inside
    // of a markdown comment.
    std::optional<marker> mark = parse_marker_text(trim(lines[row].substr(3)));
    if (!mark) {
      found.problems.push_back(problem_at(line, "marker not understood: " + lines[row]));
      continue;
    }
    // Stricter than in markdown: .EX has to be the very next line, and no blank line may come
    // between.
    if (row + 1 >= lines.size() || lines[row + 1] != ".EX") {
      found.problems.push_back(problem_at(line, "no .EX right after the marker"));
      continue;
    }
    doc_block block{mark->example, mark->file, mark->part, mark->after_own_run,
                    mark->command, {},         line};
    size_t inner = row + 2;
    for (; inner < lines.size() && lines[inner] != ".EE"; ++inner) {
      // This looks at the raw line, before roff_plain. After decoding, an example line written as
      // "\&.text" would begin with a dot and be mistaken for a request.
      if (starts_with(lines[inner], ".") || starts_with(lines[inner], "'")) {
        found.problems.push_back(problem_at(static_cast<int>(inner) + 1,
                                            "a request inside an example: " + lines[inner]));
        continue;
      }
      std::string problem;
      block.lines.push_back(roff_plain(lines[inner], problem));
      if (!problem.empty())
        found.problems.push_back(problem_at(static_cast<int>(inner) + 1, problem));
    }
    // The block is still stored, with all lines up to the end of the text, next to the problem
    // that tells of the missing .EE.
    if (inner >= lines.size())
      found.problems.push_back(problem_at(line, "no .EE after the marker"));
    found.blocks.push_back(std::move(block));
  }
  return found;
}

// Knows blanks and double quotes, and no other shell syntax. Quotes may stand inside a word, so
// -x"a b" is one word, and setting in_word at a quote lets "" give an empty word. An unclosed
// quote takes the rest of the text into one word.
std::vector<std::string> shell_words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      in_word = true;
    } else if (c == ' ' && !quoted) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

// Rebuilds a file's bytes from its printed form, where control bytes are written as names. The
// lines <STX>01 and <ETX> become byte 2, "01", a newline and byte 3.
std::string shown_file_text(const std::vector<std::string>& lines) {
  static const std::pair<const char*, char> stand_ins[] = {
      {"<TAB>", '\t'}, {"<STX>", '\x02'}, {"<ETX>", '\x03'}};
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  // A closing ETX is the last byte of such a file, so the newline that the loop above put after it
  // is taken off again at the end.
  const bool ends_in_etx = !lines.empty() && lines.back().ends_with("<ETX>");
  for (const auto& [shown, byte] : stand_ins) {
    for (size_t at = text.find(shown); at != std::string::npos; at = text.find(shown, at + 1))
      text.replace(at, std::string_view(shown).size(), 1, byte);
  }
  if (ends_in_etx) text.pop_back();
  return text;
}

namespace {

// "-bootstrap=NAME" and "-bootstrap=" are one option word.
std::string option_word(std::string word) {
  const size_t equals = word.find('=');
  if (equals != std::string::npos) word.resize(equals + 1);
  return word;
}

void add_option(option_list& list, const std::string& word, const std::string& default_text,
                const std::string& where) {
  const std::string key = option_word(word);
  if (!starts_with(key, "-")) {
    list.problems.push_back(where + ": not an option word: " + word);
    return;
  }
  // Must come before the assignment, which would itself create the key. On a repeat the later
  // default replaces the earlier one.
  if (list.defaults.count(key)) list.problems.push_back(where + ": " + key + " is listed twice");
  list.defaults[key] = default_text;
}

// The cells of a markdown table row; "\|" is a bar inside a cell.
std::vector<std::string> table_cells(const std::string& row) {
  // Starts behind the leading bar, which the caller has checked. A cell is stored when its closing
  // bar is met, so text after the last bar is dropped, and a row without a closing bar comes out
  // one cell short.
  std::vector<std::string> cells;
  std::string cell;
  for (size_t at = 1; at < row.size(); ++at) {
    if (row[at] == '\\' && at + 1 < row.size() && row[at + 1] == '|') {
      cell += '|';
      ++at;
    } else if (row[at] == '|') {
      cells.push_back(trim(cell));
      cell.clear();
    } else {
      cell += row[at];
    }
  }
  return cells;
}

std::string without_backticks(std::string text) {
  std::erase(text, '`');
  return text;
}

// The option words in a comma-separated synopsis: the first word of each
// piece, such as -fill of "-fill n, -f n".
std::vector<std::string> synopsis_words(const std::string& synopsis) {
  std::vector<std::string> words;
  size_t start = 0;
  // With "less than or equal" an empty synopsis still gives one empty word, which add_option then
  // reports as no option word. Splitting needs a comma and a blank, so "a,b" stays whole.
  while (start <= synopsis.size()) {
    size_t comma = synopsis.find(", ", start);
    if (comma == std::string::npos) comma = synopsis.size();
    const std::string piece = trim(std::string_view(synopsis).substr(start, comma - start));
    words.push_back(piece.substr(0, piece.find(' ')));
    start = comma + 2;
  }
  return words;
}

}  // namespace

option_list markdown_options(const std::string& markdown, const std::string& heading) {
  option_list list;
  const std::vector<std::string> lines = split_lines(markdown);
  size_t row = 0;
  while (row < lines.size() && lines[row] != heading) ++row;
  while (row < lines.size() && !starts_with(lines[row], "| Option |")) ++row;
  if (row >= lines.size()) {
    list.problems.push_back("no option table under \"" + heading + "\"");
    return list;
  }
  const std::vector<std::string> header = table_cells(lines[row]);
  const auto default_column = std::find(header.begin(), header.end(), "Default");
  list.states_defaults = default_column != header.end();
  // Without a Default column this equals header.size() and is no valid index; it is used only when
  // states_defaults is true.
  const size_t default_at = static_cast<size_t>(default_column - header.begin());
  // Adding 2 skips the header and the line of dashes below it. The table ends at the first line
  // that does not start with a bar.
  for (row += 2; row < lines.size() && starts_with(lines[row], "|"); ++row) {
    const std::vector<std::string> cells = table_cells(lines[row]);
    const std::string where = "line " + std::to_string(row + 1);
    // Also guards the index default_at below, which is known to be valid for rows as wide as the
    // header.
    if (cells.size() != header.size()) {
      list.problems.push_back(where + ": the row does not have " + std::to_string(header.size()) +
                              " cells");
      continue;
    }
    const std::string default_text =
        list.states_defaults ? without_backticks(cells[default_at]) : "";
    // The whole span between backticks is taken as the word, and add_option cuts it just after an
    // equals sign. An argument after a blank therefore belongs outside the backticks.
    static const std::regex quoted_word("`([^`]+)`");
    for (std::sregex_iterator word(cells[0].begin(), cells[0].end(), quoted_word), end; word != end;
         ++word)
      add_option(list, (*word)[1], default_text, where);
  }
  return list;
}

// A "$ " line opens a command and the lines below it are its output, up to the next one. Lines
// before the first command are dropped.
std::vector<shown_command> shown_commands(const std::vector<std::string>& block) {
  std::vector<shown_command> commands;
  for (const std::string& line : block) {
    if (starts_with(line, "$ "))
      commands.push_back({line.substr(2), {}});
    else if (!commands.empty())
      commands.back().output.push_back(line);
  }
  return commands;
}

namespace {

// A line of markdown with its inline code spans taken out, so that a link
// shown as code is no link.
std::string without_code_spans(const std::string& line) {
  std::string text;
  bool in_code = false;
  for (char c : line) {
    if (c == '`')
      in_code = !in_code;
    else if (!in_code)
      text += c;
  }
  return text;
}

// Whether each line of a markdown text is prose (not inside a fenced or an
// indented code block).
std::vector<bool> prose_lines(const std::vector<std::string>& lines) {
  std::vector<bool> prose(lines.size(), true);
  bool fenced = false;
  for (size_t row = 0; row < lines.size(); ++row) {
    if (starts_with(lines[row], "```")) {
      prose[row] = false;
      fenced = !fenced;
    } else if (fenced || starts_with(lines[row], "    ")) {
      prose[row] = false;
    }
  }
  return prose;
}

}  // namespace

std::vector<doc_link> relative_links(const std::string& markdown) {
  // Takes the target and skips an optional title in quotes: [a](b.md#c "t") gives b.md#c. Images
  // match too, since they hold the same bracket pair.
  static const std::regex link(R"(\]\(([^)\s]+)(?:\s+"[^"]*")?\))");
  std::vector<doc_link> links;
  const std::vector<std::string> lines = split_lines(markdown);
  const std::vector<bool> prose = prose_lines(lines);
  for (size_t row = 0; row < lines.size(); ++row) {
    if (!prose[row]) continue;
    // The iterators below point into this string, so it needs a name and must outlive the loop; a
    // temporary would leave them dangling.
    const std::string text = without_code_spans(lines[row]);
    for (std::sregex_iterator match(text.begin(), text.end(), link), end; match != end; ++match) {
      const std::string target = (*match)[1];
      if (target.find("://") != std::string::npos || starts_with(target, "mailto:")) continue;
      links.push_back({static_cast<int>(row) + 1, target});
    }
  }
  return links;
}

// Builds anchors from headings: letters in lower case, blanks as dashes, other ASCII punctuation
// dropped. "## Options & files" gives "options--files", as the blanks on both sides of the dropped
// sign each leave a dash.
std::vector<std::string> heading_anchors(const std::string& markdown) {
  std::vector<std::string> anchors;
  std::map<std::string, int> seen;
  const std::vector<std::string> lines = split_lines(markdown);
  const std::vector<bool> prose = prose_lines(lines);
  for (size_t row = 0; row < lines.size(); ++row) {
    if (!prose[row] || !starts_with(lines[row], "#")) continue;
    const size_t text_at = lines[row].find_first_not_of('#');
    // A heading needs a blank after its hash signs, so "#define" is passed over, as is a line of
    // hash signs alone.
    if (text_at == std::string::npos || lines[row][text_at] != ' ') continue;
    std::string anchor;
    for (char c : trim(std::string_view(lines[row]).substr(text_at))) {
      // The character functions are undefined for negative values, which a plain char can have.
      // Bytes from 0x80 up are kept, so UTF-8 letters stay whole.
      const auto byte = static_cast<unsigned char>(c);
      if (std::isalnum(byte) || c == '-' || c == '_' || byte >= 0x80)
        anchor += static_cast<char>(std::tolower(byte));
      else if (c == ' ')
        anchor += '-';
    }
    // Repeats are numbered from the second on: "notes", "notes-1", "notes-2".
    const int times = seen[anchor]++;
    anchors.push_back(times == 0 ? anchor : anchor + "-" + std::to_string(times));
  }
  return anchors;
}

namespace {

// The text of a macro line such as `.BI \-romwidth " bits"`: its arguments,
// quotes removed, joined as they are shown.
std::string macro_text(const std::string& line, std::string& problem) {
  const size_t space = line.find(' ');
  if (space == std::string::npos) return "";
  std::string joined;
  bool quoted = false;
  for (char c : line.substr(space + 1)) {
    if (c == '"')
      quoted = !quoted;
    else if (c != ' ' || quoted)
      joined += c;
  }
  // Escapes are decoded after the quotes are gone, so a quote written as \(dq is text and does not
  // open an argument.
  return roff_plain(joined, problem);
}

bool ends_paragraph(const std::string& line) {
  return starts_with(line, ".TP") || starts_with(line, ".PP") || starts_with(line, ".SS") ||
         starts_with(line, ".SH") || starts_with(line, ".IP") || starts_with(line, ".RS");
}

std::string stated_default(const std::string& body) {
  // The closing period must be followed by a blank or the end, so "Default: 1.5 bits. More" gives
  // "1.5 bits" and not "1".
  static const std::regex sentence(R"((?:^| )Default: (.*?)\.(?: |$))");
  std::smatch match;
  if (!std::regex_search(body, match, sentence)) return "";
  return match[1];
}

}  // namespace

option_list manual_options(const std::string& roff) {
  option_list list;
  const std::vector<std::string> lines = split_lines(roff);
  size_t row = 0;
  while (row < lines.size() && lines[row] != ".SH OPTIONS") ++row;
  if (row >= lines.size()) list.problems.push_back("no .SH OPTIONS section");
  // Subsections opened with .SS stay inside the scan; the next .SH ends it. If the section was not
  // found, row is already past the end and the loop does not run.
  for (++row; row < lines.size() && !starts_with(lines[row], ".SH"); ++row) {
    if (lines[row] != ".TP" || row + 1 >= lines.size()) continue;
    // The tag stands at index row + 1, which is line row + 2 when counted from one.
    const std::string where = "line " + std::to_string(row + 2);
    std::string problem;
    const std::string tag = macro_text(lines[row + 1], problem);
    std::string body;
    for (size_t inner = row + 2; inner < lines.size() && !ends_paragraph(lines[inner]); ++inner) {
      const std::string& text = lines[inner];
      // Joining the lines with blanks lets stated_default find a sentence that is broken over two
      // lines of the source.
      body += ' ';
      body += starts_with(text, ".") ? macro_text(text, problem) : roff_plain(text, problem);
    }
    if (!problem.empty()) list.problems.push_back(where + ": " + problem);
    for (const std::string& word : synopsis_words(tag))
      add_option(list, word, stated_default(body), where);
  }
  return list;
}

option_list usage_options(const std::string& usage) {
  // Option lines begin with two blanks and a dash; the description starts
  // in column 21 and goes on in lines that begin with blanks up to there.
  constexpr size_t description_column = 21;
  option_list list;
  std::vector<std::pair<std::string, std::string>> entries;  // synopsis, description
  for (const std::string& line : split_lines(usage)) {
    if (starts_with(line, "  -")) {
      // The constant counts from zero and the message from one, so both mean the same column.
      // Index 20 must be blank, or a long synopsis would run into the description and be cut in
      // the middle.
      if (line.size() <= description_column || line[description_column - 1] != ' ') {
        list.problems.push_back("description not in column 22: " + line);
        continue;
      }
      // Takes indexes 2 to 20, the synopsis without its two leading blanks.
      entries.emplace_back(trim(line.substr(2, description_column - 2)),
                           line.substr(description_column));
    } else if (starts_with(line, std::string(description_column, ' ')) && !entries.empty()) {
      entries.back().second += ' ' + trim(line);
    }
  }
  // The default is the last bracketed text of the description.
  static const std::regex bracketed(R"(\[([^\]]*)\])");
  for (const auto& [synopsis, description] : entries) {
    // Each match overwrites the one before: "size [bits] of the ROM [8]" ends as "8", and a
    // description without brackets leaves the default empty.
    std::string default_text;
    for (std::sregex_iterator match(description.begin(), description.end(), bracketed), end;
         match != end; ++match)
      default_text = (*match)[1];
    for (const std::string& word : synopsis_words(synopsis))
      add_option(list, word, default_text, synopsis);
  }
  return list;
}
