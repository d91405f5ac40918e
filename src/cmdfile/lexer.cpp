// Command-file lexer: turns the text of the open command file into tokens,
// scans single option values from the command line, and shows the offending
// line of a syntax error with a caret under the failing token.
#include <cstdio>
#include <cstring>

#include "base/conversion.h"
#include "cmdfile/cmdfile.h"
#include "driver/settings.h"

// Each block starts with a link to the one before it, so that abandoned
// blocks stay reachable until the program ends.
struct pool_block_header {
  pool_block_header* previous;
};

namespace {

constexpr size_t POOL_BLOCK = 1024;

// Sorted by byte value so that lookup_keyword can bisect it.
constexpr keyword_entry keyword_table[] = {
    {"BOOT", TOKEN_BOOT, DIRECTIVE_MODE},
    {"DATAWIDTH", TOKEN_DATAWIDTH, DIRECTIVE_MODE},
    {"DWIDTH", TOKEN_DATAWIDTH, DIRECTIVE_MODE},
    {"FILES", TOKEN_FILES, DIRECTIVE_MODE},
    {"FILL", TOKEN_FILL, DIRECTIVE_MODE},
    {"LENGTH", TOKEN_LENGTH, DIRECTIVE_MODE},
    {"MEMWIDTH", TOKEN_MEMWIDTH, DIRECTIVE_MODE},
    {"MWIDTH", TOKEN_MEMWIDTH, DIRECTIVE_MODE},
    {"ORIGIN", TOKEN_ORIGIN, DIRECTIVE_MODE},
    {"PADDR", TOKEN_PADDR, DIRECTIVE_MODE},
    {"PAGE", TOKEN_PAGE, DIRECTIVE_MODE},
    {"ROMS", TOKEN_ROMS, -1},
    {"ROMWIDTH", TOKEN_ROMWIDTH, DIRECTIVE_MODE},
    {"SECTIONS", TOKEN_SECTIONS, -1},
    {"WIDTH", TOKEN_ROMWIDTH, DIRECTIVE_MODE},
    {"boot", TOKEN_BOOT, DIRECTIVE_MODE},
    {"datawidth", TOKEN_DATAWIDTH, DIRECTIVE_MODE},
    {"dw", TOKEN_DATAWIDTH, DIRECTIVE_MODE},
    {"dwidth", TOKEN_DATAWIDTH, DIRECTIVE_MODE},
    {"f", TOKEN_FILL, DIRECTIVE_MODE},
    {"files", TOKEN_FILES, DIRECTIVE_MODE},
    {"fill", TOKEN_FILL, DIRECTIVE_MODE},
    {"l", TOKEN_LENGTH, DIRECTIVE_MODE},
    {"len", TOKEN_LENGTH, DIRECTIVE_MODE},
    {"length", TOKEN_LENGTH, DIRECTIVE_MODE},
    {"memwidth", TOKEN_MEMWIDTH, DIRECTIVE_MODE},
    {"mw", TOKEN_MEMWIDTH, DIRECTIVE_MODE},
    {"mwidth", TOKEN_MEMWIDTH, DIRECTIVE_MODE},
    {"o", TOKEN_ORIGIN, DIRECTIVE_MODE},
    {"org", TOKEN_ORIGIN, DIRECTIVE_MODE},
    {"origin", TOKEN_ORIGIN, DIRECTIVE_MODE},
    {"paddr", TOKEN_PADDR, DIRECTIVE_MODE},
    {"page", TOKEN_PAGE, DIRECTIVE_MODE},
    {"romwidth", TOKEN_ROMWIDTH, DIRECTIVE_MODE},
    {"w", TOKEN_ROMWIDTH, DIRECTIVE_MODE},
    {"width", TOKEN_ROMWIDTH, DIRECTIVE_MODE},
};
constexpr int KEYWORD_COUNT = sizeof keyword_table / sizeof keyword_table[0];
static_assert(KEYWORD_COUNT == 36);

unsigned char char_at(int pos) {
  return static_cast<unsigned char>(current_run().cmdfile->lex_line[pos]);
}

bool is_name_char(unsigned char c) { return c < 128 && current_run().cmdfile->name_chars[c]; }

bool is_line_end(unsigned char c) { return c == 0 || c == '\n' || c == '\r'; }

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

bool is_octal_digit(unsigned char c) { return c >= '0' && c <= '7'; }

bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int digit_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

// Copies n characters into the pool; the copy lives for the whole run.
const char* pool_copy(const char* text, size_t n) {
  if (current_run().cmdfile->pool_block == nullptr ||
      n + 1 > current_run().cmdfile->pool_capacity - current_run().cmdfile->pool_used) {
    current_run().cmdfile->pool_capacity = n + 1 > POOL_BLOCK ? n + 1 : POOL_BLOCK;
    auto* header = static_cast<pool_block_header*>(
        run_alloc(sizeof(pool_block_header) + current_run().cmdfile->pool_capacity));
    header->previous = current_run().cmdfile->pool_block;
    current_run().cmdfile->pool_block = header;
    current_run().cmdfile->pool_used = 0;
  }
  char* copy = reinterpret_cast<char*>(current_run().cmdfile->pool_block + 1) +
               current_run().cmdfile->pool_used;
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  current_run().cmdfile->pool_used += n + 1;
  return copy;
}

// A line of exactly 255 characters ends where the buffer ends: its line
// end is taken with it, so that it is not counted as a line of its own.
// Nothing after a carriage return is scanned, so the rest of such a line
// goes too.
void take_line_end() {
  int next = std::fgetc(current_run().cmdfile->cmd_file);
  if (next == '\r') {
    while (next != '\n' && next != EOF) next = std::fgetc(current_run().cmdfile->cmd_file);
  } else if (next != '\n' && next != EOF) {
    std::ungetc(next, current_run().cmdfile->cmd_file);
  }
}

// Reads the next line, or the next 255 characters of a longer one, into
// lex_line.
bool read_line() {
  if (current_run().cmdfile->cmd_file == nullptr) return false;
  if (std::fgets(current_run().cmdfile->lex_line, LINE_CHARS + 1,
                 current_run().cmdfile->cmd_file) == nullptr)
    return false;
  size_t length = std::strlen(current_run().cmdfile->lex_line);
  if (length == LINE_CHARS && current_run().cmdfile->lex_line[length - 1] != '\n') take_line_end();
  current_run().cmdfile->line_no += 1;
  current_run().cmdfile->lex_pos = 0;
  return true;
}

// Moves lex_pos to the start of the next token; false at the end of input.
// A comment still open at the end of the file ends the input quietly.
bool skip_blanks() {
  bool in_comment = false;
  for (;;) {
    unsigned char c = char_at(current_run().cmdfile->lex_pos);
    if (is_line_end(c)) {
      if (!read_line()) return false;
      continue;
    }
    unsigned char d = char_at(current_run().cmdfile->lex_pos + 1);
    if (in_comment) {
      if (c == '*' && d == '/') {
        in_comment = false;
        current_run().cmdfile->lex_pos += 2;
      } else {
        current_run().cmdfile->lex_pos += 1;
      }
    } else if (c == '/' && d == '*') {
      in_comment = true;
      current_run().cmdfile->lex_pos += 2;
    } else if (c == ' ') {
      current_run().cmdfile->lex_pos += 1;
    } else if (c == '\t' || c == '\f') {
      // The error display prints the line as stored: a blank keeps the
      // caret in line with what the terminal shows.
      current_run().cmdfile->lex_line[current_run().cmdfile->lex_pos] = ' ';
      current_run().cmdfile->lex_pos += 1;
    } else {
      return true;
    }
  }
}

int lookup_keyword(const char* text) {
  int low = 0;
  int high = KEYWORD_COUNT - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int order = std::strcmp(text, keyword_table[middle].keyword);
    if (order == 0) {
      const keyword_entry& entry = keyword_table[middle];
      if (entry.active_in == -1 || entry.active_in == current_run().cmdfile->keyword_mode)
        return entry.token;
      return TOKEN_NAME;
    }
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return TOKEN_NAME;
}

uint32_t accumulate(int start, int end, uint32_t base) {
  uint32_t value = 0;
  for (int pos = start; pos < end; ++pos) value = value * base + digit_value(char_at(pos));
  return value;
}

// Length of the leading run of digits of the base within [start, end).
int leading_digits(int start, int end, uint32_t base) {
  int pos = start;
  while (pos < end && (base == 8 ? is_octal_digit(char_at(pos)) : is_digit(char_at(pos)))) ++pos;
  return pos - start;
}

int scan_number() {
  int start = current_run().cmdfile->lex_pos;
  uint32_t base = 10;
  bool prefixed = false;
  if (char_at(start) == '0' && (char_at(start + 1) == 'x' || char_at(start + 1) == 'X') &&
      is_hex_digit(char_at(start + 2))) {
    base = 16;
    prefixed = true;
    start += 2;
  } else if (char_at(start) == '0' && is_octal_digit(char_at(start + 1))) {
    base = 8;
    start += 1;
  }
  int run_end = start;
  while (is_hex_digit(char_at(run_end))) ++run_end;

  bool suffix = false;
  if (!prefixed) {
    unsigned char after = char_at(run_end);
    if (after == 'H' || after == 'h') {
      base = 16;
      suffix = true;
    } else if ((after == 'Q' || after == 'q') &&
               leading_digits(start, run_end, 8) == run_end - start) {
      base = 8;
      suffix = true;
    }
  }
  int used = base == 16 ? run_end - start : leading_digits(start, run_end, base);
  current_run().cmdfile->token_value.number = accumulate(start, start + used, base);
  current_run().cmdfile->lex_pos = start + used + (suffix ? 1 : 0);
  return TOKEN_NUMBER;
}

int finish_name(int start, int end) {
  int length = end - start;
  char text[LINE_CHARS + 1];
  std::memcpy(text, current_run().cmdfile->lex_line + start, length);
  text[length] = '\0';
  int token = lookup_keyword(text);
  if (token == TOKEN_NAME) current_run().cmdfile->token_value.text = pool_copy(text, length);
  return token;
}

// Scans the quoted text at lex_pos and steps past its closing quote, if
// there is one; returns where the text ends. A carriage return ends the
// line for the lexer, so it ends the text too.
int scan_quoted(int& start) {
  start = current_run().cmdfile->lex_pos + 1;
  int end = start;
  while (!is_line_end(char_at(end)) && char_at(end) != '"' && char_at(end) != '\f') ++end;
  current_run().cmdfile->lex_pos = char_at(end) == '"' ? end + 1 : end;
  return end;
}

int scan_name() {
  if (char_at(current_run().cmdfile->lex_pos) == '"') {
    int start;
    int end = scan_quoted(start);
    return finish_name(start, end);
  }
  int start = current_run().cmdfile->lex_pos;
  int end = start;
  for (;;) {
    unsigned char c = char_at(end);
    if (!is_name_char(c)) break;
    if ((c == ':' || c == '/') && !is_name_char(char_at(end + 1))) break;
    ++end;
  }
  current_run().cmdfile->lex_pos = end;
  return finish_name(start, end);
}

bool is_punctuation(unsigned char c) { return c != 0 && std::strchr("(),-:={}", c) != nullptr; }

// One token at lex_pos, or TOKEN_END after an illegal character (skipped).
int scan_token() {
  unsigned char c = char_at(current_run().cmdfile->lex_pos);
  unsigned char d = char_at(current_run().cmdfile->lex_pos + 1);
  if (is_digit(c)) return scan_number();
  if (is_name_char(c) && !((c == '.' || c == '/' || c == ':') && !is_name_char(d))) {
    return scan_name();
  }
  if (c == '"') return scan_name();
  if (c != 0) current_run().cmdfile->lex_pos += 1;  // never step past the end of the text
  if (is_punctuation(c)) return c;
  emit_message(SEV_ERROR, "illegal input character: 0x%02X", c);
  return TOKEN_END;
}

bool is_word_end(unsigned char c) {
  return c == 0 || c == ' ' || c == '\t' || c == '\f' || c == '\n' || c == '\r';
}

int scan_word() {
  int start = current_run().cmdfile->lex_pos;
  while (!is_word_end(char_at(current_run().cmdfile->lex_pos))) ++current_run().cmdfile->lex_pos;
  current_run().cmdfile->token_value.text =
      pool_copy(current_run().cmdfile->lex_line + start, current_run().cmdfile->lex_pos - start);
  return TOKEN_NAME;
}

// The text of a quoted name, ended like a quoted token. A file name is
// never a keyword, so the text is not looked up.
int scan_quoted_text() {
  int start;
  int end = scan_quoted(start);
  current_run().cmdfile->token_value.text =
      pool_copy(current_run().cmdfile->lex_line + start, end - start);
  return TOKEN_NAME;
}

}  // namespace

void enter_option_mode() {
  current_run().cmdfile->keyword_mode = OPTION_MODE;
  current_run().cmdfile->name_chars[static_cast<unsigned char>(':')] = true;
}

void enter_directive_mode() {
  current_run().cmdfile->keyword_mode = DIRECTIVE_MODE;
  current_run().cmdfile->name_chars[static_cast<unsigned char>(':')] = false;
}

cmdfile_state::cmdfile_state() {
  for (int c = '0'; c <= '9'; ++c) this->name_chars[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) this->name_chars[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) this->name_chars[c] = true;
  for (const char* p = "/._$[]~:\\"; *p != '\0'; ++p)
    this->name_chars[static_cast<unsigned char>(*p)] = true;
}

void init_lexer() {
  std::memset(current_run().cmdfile->name_chars, 0, sizeof current_run().cmdfile->name_chars);
  for (int c = '0'; c <= '9'; ++c) current_run().cmdfile->name_chars[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) current_run().cmdfile->name_chars[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) current_run().cmdfile->name_chars[c] = true;
  for (const char* p = "/._$[]~:\\"; *p != '\0'; ++p)
    current_run().cmdfile->name_chars[static_cast<unsigned char>(*p)] = true;
  reset_lexer();
}

void reset_lexer() {
  enter_option_mode();
  current_run().cmdfile->lex_line[0] = '\0';
  current_run().cmdfile->lex_pos = 0;
  current_run().cmdfile->line_no = 0;
}

int next_token() {
  for (;;) {
    if (!skip_blanks()) return TOKEN_END;
    int token = scan_token();
    if (token != TOKEN_END) return token;
  }
}

int next_word() {
  if (!skip_blanks()) return TOKEN_END;
  return scan_word();
}

int next_file_name() {
  if (!skip_blanks()) return TOKEN_END;
  return char_at(current_run().cmdfile->lex_pos) == '"' ? scan_quoted_text() : scan_word();
}

int lex_text(const char* text, bool token_wanted) {
  enter_option_mode();
  current_run().cmdfile->line_no = 0;
  current_run().cmdfile->lex_pos = 0;
  size_t length = std::strlen(text);
  if (length > LINE_CHARS) {
    // Only a guard of the line buffer: the options have refused the value.
    current_run().cmdfile->lex_line[0] = '\0';
    return TOKEN_END;
  }
  std::memcpy(current_run().cmdfile->lex_line, text, length + 1);
  if (token_wanted) return scan_token();
  return next_word();
}

void show_error_position() {
  char shown[LINE_CHARS + 1];
  int k = current_run().cmdfile->lex_pos;
  for (int i = 0; i < k; ++i)
    shown[i] =
        current_run().cmdfile->lex_line[i] == '\t' ? ' ' : current_run().cmdfile->lex_line[i];
  std::fprintf(run_out(), "%.*s\n", k, shown);
  for (int i = 0; i < k; ++i) std::fputc(' ', run_out());
  std::fputs("^\n", run_out());
}
