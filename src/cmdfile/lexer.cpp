// Command-file lexer: turns the text of the open command file into tokens,
// scans single option values from the command line, and shows the offending
// line of a syntax error with a caret under the failing token.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/conversion.h"
#include "base/shown_name.h"
#include "cmdfile/cmdfile.h"

namespace {

// Sorted by byte value so that lookup_keyword can bisect it.
constexpr keyword_entry keyword_table[] = {
    {"BOOT", TOKEN_BOOT, DIRECTIVE_MODE},
    {"CRC16", TOKEN_CRC16, DIRECTIVE_MODE},
    {"CRC32", TOKEN_CRC32, DIRECTIVE_MODE},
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
    {"crc16", TOKEN_CRC16, DIRECTIVE_MODE},
    {"crc32", TOKEN_CRC32, DIRECTIVE_MODE},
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
static_assert(KEYWORD_COUNT == 40);

unsigned char char_at(const conversion& cv, int pos) {
  return static_cast<unsigned char>(cv.cmdfile->lex_line[pos]);
}

bool is_name_char(const conversion& cv, unsigned char c) {
  return c < 128 && cv.cmdfile->name_chars[c];
}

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
const char* pool_copy(conversion& cv, const char* text, size_t n) {
  return cv.cmdfile->names.copy(cv.memory, text, n);
}

// A line of exactly 255 characters ends where the buffer ends: its line
// end is taken with it, so that it is not counted as a line of its own.
// Nothing after a carriage return is scanned, so the rest of such a line
// goes too.
void take_line_end(conversion& cv) {
  std::FILE* file = cv.cmdfile->cmd_file;
  int next = std::fgetc(file);
  if (next == '\r') {
    while (next != '\n' && next != EOF) next = std::fgetc(file);
  } else if (next != '\n' && next != EOF) {
    std::ungetc(next, file);
  }
}

// Reads the next line, or the next 255 characters of a longer one, into
// lex_line.
bool read_line(conversion& cv) {
  cmdfile_state& lexer = *cv.cmdfile;
  if (lexer.cmd_file == nullptr) return false;
  if (std::fgets(lexer.lex_line, LINE_CHARS + 1, lexer.cmd_file) == nullptr) return false;
  size_t length = std::strlen(lexer.lex_line);
  if (length == LINE_CHARS && lexer.lex_line[length - 1] != '\n') take_line_end(cv);
  lexer.line_no += 1;
  lexer.lex_pos = 0;
  return true;
}

// Moves lex_pos to the start of the next token; false at the end of input.
// A comment still open at the end of the file ends the input quietly.
bool skip_blanks(conversion& cv) {
  cmdfile_state& lexer = *cv.cmdfile;
  bool in_comment = false;
  for (;;) {
    unsigned char c = char_at(cv, lexer.lex_pos);
    if (is_line_end(c)) {
      if (!read_line(cv)) return false;
      continue;
    }
    unsigned char d = char_at(cv, lexer.lex_pos + 1);
    if (in_comment) {
      if (c == '*' && d == '/') {
        in_comment = false;
        lexer.lex_pos += 2;
      } else {
        lexer.lex_pos += 1;
      }
    } else if (c == '/' && d == '*') {
      in_comment = true;
      lexer.lex_pos += 2;
    } else if (c == ' ') {
      lexer.lex_pos += 1;
    } else if (c == '\t' || c == '\f') {
      // The error display prints the line as stored: a blank keeps the
      // caret in line with what the terminal shows.
      lexer.lex_line[lexer.lex_pos] = ' ';
      lexer.lex_pos += 1;
    } else {
      return true;
    }
  }
}

int lookup_keyword(const conversion& cv, const char* text) {
  int low = 0;
  int high = KEYWORD_COUNT - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int order = std::strcmp(text, keyword_table[middle].keyword);
    if (order == 0) {
      const keyword_entry& entry = keyword_table[middle];
      if (entry.active_in == -1 || entry.active_in == cv.cmdfile->keyword_mode) return entry.token;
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

uint32_t accumulate(const conversion& cv, int start, int end, uint32_t base) {
  uint32_t value = 0;
  for (int pos = start; pos < end; ++pos) value = value * base + digit_value(char_at(cv, pos));
  return value;
}

// Length of the leading run of digits of the base within [start, end).
int leading_digits(const conversion& cv, int start, int end, uint32_t base) {
  int pos = start;
  while (pos < end && (base == 8 ? is_octal_digit(char_at(cv, pos)) : is_digit(char_at(cv, pos))))
    ++pos;
  return pos - start;
}

int scan_number(conversion& cv) {
  int start = cv.cmdfile->lex_pos;
  uint32_t base = 10;
  bool prefixed = false;
  if (char_at(cv, start) == '0' &&
      (char_at(cv, start + 1) == 'x' || char_at(cv, start + 1) == 'X') &&
      is_hex_digit(char_at(cv, start + 2))) {
    base = 16;
    prefixed = true;
    start += 2;
  } else if (char_at(cv, start) == '0' && is_octal_digit(char_at(cv, start + 1))) {
    base = 8;
    start += 1;
  }
  int run_end = start;
  while (is_hex_digit(char_at(cv, run_end))) ++run_end;

  bool suffix = false;
  if (!prefixed) {
    unsigned char after = char_at(cv, run_end);
    if (after == 'H' || after == 'h') {
      base = 16;
      suffix = true;
    } else if ((after == 'Q' || after == 'q') &&
               leading_digits(cv, start, run_end, 8) == run_end - start) {
      base = 8;
      suffix = true;
    }
  }
  int used = base == 16 ? run_end - start : leading_digits(cv, start, run_end, base);
  cv.cmdfile->token_value.number = accumulate(cv, start, start + used, base);
  cv.cmdfile->lex_pos = start + used + (suffix ? 1 : 0);
  return TOKEN_NUMBER;
}

int finish_name(conversion& cv, int start, int end) {
  int length = end - start;
  char text[LINE_CHARS + 1];
  std::memcpy(text, cv.cmdfile->lex_line + start, length);
  text[length] = '\0';
  int token = lookup_keyword(cv, text);
  if (token == TOKEN_NAME) cv.cmdfile->token_value.text = pool_copy(cv, text, length);
  return token;
}

// Scans the quoted text at lex_pos and steps past its closing quote, if
// there is one; returns where the text ends. A carriage return ends the
// line for the lexer, so it ends the text too.
int scan_quoted(conversion& cv, int& start) {
  start = cv.cmdfile->lex_pos + 1;
  int end = start;
  while (!is_line_end(char_at(cv, end)) && char_at(cv, end) != '"' && char_at(cv, end) != '\f')
    ++end;
  cv.cmdfile->lex_pos = char_at(cv, end) == '"' ? end + 1 : end;
  return end;
}

int scan_name(conversion& cv) {
  if (char_at(cv, cv.cmdfile->lex_pos) == '"') {
    int start;
    int end = scan_quoted(cv, start);
    return finish_name(cv, start, end);
  }
  int start = cv.cmdfile->lex_pos;
  int end = start;
  for (;;) {
    unsigned char c = char_at(cv, end);
    if (!is_name_char(cv, c)) break;
    if ((c == ':' || c == '/') && !is_name_char(cv, char_at(cv, end + 1))) break;
    ++end;
  }
  cv.cmdfile->lex_pos = end;
  return finish_name(cv, start, end);
}

bool is_punctuation(unsigned char c) { return c != 0 && std::strchr("(),-:={}", c) != nullptr; }

// One token at lex_pos, or TOKEN_END after an illegal character (skipped).
int scan_token(conversion& cv) {
  unsigned char c = char_at(cv, cv.cmdfile->lex_pos);
  unsigned char d = char_at(cv, cv.cmdfile->lex_pos + 1);
  if (is_digit(c)) return scan_number(cv);
  if (is_name_char(cv, c) && !((c == '.' || c == '/' || c == ':') && !is_name_char(cv, d))) {
    return scan_name(cv);
  }
  if (c == '"') return scan_name(cv);
  if (c != 0) cv.cmdfile->lex_pos += 1;  // never step past the end of the text
  if (is_punctuation(c)) return c;
  emit_message(cv, SEV_ERROR, "illegal input character: 0x%02X", c);
  return TOKEN_END;
}

bool is_word_end(unsigned char c) {
  return c == 0 || c == ' ' || c == '\t' || c == '\f' || c == '\n' || c == '\r';
}

int scan_word(conversion& cv) {
  cmdfile_state& lexer = *cv.cmdfile;
  int start = lexer.lex_pos;
  while (!is_word_end(char_at(cv, lexer.lex_pos))) ++lexer.lex_pos;
  lexer.token_value.text = pool_copy(cv, lexer.lex_line + start, lexer.lex_pos - start);
  return TOKEN_NAME;
}

// The text of a quoted name, ended like a quoted token. A file name is
// never a keyword, so the text is not looked up.
int scan_quoted_text(conversion& cv) {
  int start;
  int end = scan_quoted(cv, start);
  cv.cmdfile->token_value.text = pool_copy(cv, cv.cmdfile->lex_line + start, end - start);
  return TOKEN_NAME;
}

// The characters that names are made of; ':' among them in option mode.
void set_name_chars(cmdfile_state& lexer) {
  for (int c = '0'; c <= '9'; ++c) lexer.name_chars[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) lexer.name_chars[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) lexer.name_chars[c] = true;
  for (const char* p = "/._$[]~:\\"; *p != '\0'; ++p)
    lexer.name_chars[static_cast<unsigned char>(*p)] = true;
}

}  // namespace

void enter_option_mode(conversion& cv) {
  cv.cmdfile->keyword_mode = OPTION_MODE;
  cv.cmdfile->name_chars[static_cast<unsigned char>(':')] = true;
}

void enter_directive_mode(conversion& cv) {
  cv.cmdfile->keyword_mode = DIRECTIVE_MODE;
  cv.cmdfile->name_chars[static_cast<unsigned char>(':')] = false;
}

cmdfile_state::cmdfile_state() { set_name_chars(*this); }

void init_lexer(conversion& cv) {
  std::memset(cv.cmdfile->name_chars, 0, sizeof cv.cmdfile->name_chars);
  set_name_chars(*cv.cmdfile);
  reset_lexer(cv);
}

void reset_lexer(conversion& cv) {
  enter_option_mode(cv);
  cv.cmdfile->lex_line[0] = '\0';
  cv.cmdfile->lex_pos = 0;
  cv.cmdfile->line_no = 0;
}

int next_token(conversion& cv) {
  for (;;) {
    if (!skip_blanks(cv)) return TOKEN_END;
    int token = scan_token(cv);
    if (token != TOKEN_END) return token;
  }
}

int next_word(conversion& cv) {
  if (!skip_blanks(cv)) return TOKEN_END;
  return scan_word(cv);
}

int next_file_name(conversion& cv) {
  if (!skip_blanks(cv)) return TOKEN_END;
  return char_at(cv, cv.cmdfile->lex_pos) == '"' ? scan_quoted_text(cv) : scan_word(cv);
}

int lex_text(conversion& cv, const char* text, bool token_wanted) {
  cmdfile_state& lexer = *cv.cmdfile;
  enter_option_mode(cv);
  lexer.line_no = 0;
  lexer.lex_pos = 0;
  size_t length = std::strlen(text);
  if (length > LINE_CHARS) {
    // Only a guard of the line buffer: the options have refused the value.
    lexer.lex_line[0] = '\0';
    return TOKEN_END;
  }
  std::memcpy(lexer.lex_line, text, length + 1);
  if (token_wanted) return scan_token(cv);
  return next_word(cv);
}

void show_error_position(const conversion& cv) {
  const cmdfile_state& lexer = *cv.cmdfile;
  std::string line(lexer.lex_line, static_cast<size_t>(lexer.lex_pos));
  for (char& c : line)
    if (c == '\t') c = ' ';
  // The line is shown as names are, and the mark goes under its end.
  const std::string shown = shown_name(line);
  std::FILE* out = run_out(cv);
  std::fprintf(out, "%s\n", shown.c_str());
  for (size_t i = 0; i < shown.size(); ++i) std::fputc(' ', out);
  std::fputs("^\n", out);
}
