// Command-file interface: the lexer (two modes, option-value scanning,
// the error display) and the parser of command files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "base/name_pool.h"

// Tokens: 0 is the end of input, punctuation tokens are their own
// characters: ( ) , - : = { }
enum lexer_token : int {
  TOKEN_END = 0,
  TOKEN_NAME = 1,
  TOKEN_NUMBER = 2,
  TOKEN_PAGE = 3,
  TOKEN_LENGTH = 4,
  TOKEN_ORIGIN = 5,
  TOKEN_SECTIONS = 6,
  TOKEN_FILL = 7,
  TOKEN_ROMS = 8,
  TOKEN_FILES = 9,
  TOKEN_ROMWIDTH = 10,
  TOKEN_BOOT = 11,
  TOKEN_DATAWIDTH = 12,
  TOKEN_PADDR = 13,
  TOKEN_MEMWIDTH = 14,
  TOKEN_CRC16 = 15,
  TOKEN_CRC32 = 16,
};

enum { OPTION_MODE = 0, DIRECTIVE_MODE = 1 };

struct keyword_entry {
  const char* keyword;
  int token;
  int active_in;  // -1 both modes, 1 directive mode only
};

// Value of the last NAME or NUMBER token. Texts stay valid for the run.
struct token_value_record {
  uint32_t number;
  const char* text;
};

// Longest line the lexer holds, and so the longest option value or word.
constexpr int LINE_CHARS = 255;

// The lexer's records of one run: the command file being read, the line
// being scanned, the name pool.
struct cmdfile_state {
  cmdfile_state();

  char* cmd_file_name = nullptr;  // command file being read, or null
  std::FILE* cmd_file = nullptr;  // its text stream, or null
  token_value_record token_value{};
  int32_t line_no = 0;       // lines read from the current command file
  int32_t keyword_mode = 0;  // OPTION_MODE or DIRECTIVE_MODE
  // One spare zero byte after the terminator: the scanner looks one
  // character ahead of the one it stands on.
  char lex_line[LINE_CHARS + 2] = {};
  int lex_pos = 0;
  bool name_chars[128] = {};
  name_pool names;  // the texts of NAME tokens and words
};

struct conversion;

void init_lexer(conversion& cv);
void reset_lexer(conversion& cv);
int next_token(conversion& cv);
int next_word(conversion& cv);  // TOKEN_NAME or TOKEN_END
// A file name: the text of a quoted name, blanks and all, or else a word.
// TOKEN_NAME or TOKEN_END.
int next_file_name(conversion& cv);
// Scans one command-line value: a token when token_wanted, else a word.
// The options refuse a value longer than LINE_CHARS with their message
// before they get here; such a text gives TOKEN_END, without a word.
int lex_text(conversion& cv, const char* text, bool token_wanted);
void enter_option_mode(conversion& cv);
void enter_directive_mode(conversion& cv);
void show_error_position(const conversion& cv);

// What the options and input names of a command file do: the driver's
// option handling and input classification, handed to the parser.
class command_file_actions {
 public:
  // An option of the file: word is its text after the leading '-'.
  virtual void option(conversion& cv, const char* word) = 0;
  // A file name of the file; false ends the parse (a fatal message).
  virtual bool input_file(conversion& cv, const char* name) = 0;

 protected:
  ~command_file_actions() = default;
};

// Parses cmd_file completely: 0 accepted, 1 abandoned after a syntax
// error, 2 stack overflow.
int parse_command_file(conversion& cv, command_file_actions& actions);
void report_syntax_error(conversion& cv);
