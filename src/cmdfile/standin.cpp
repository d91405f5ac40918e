// Stand-in for the command-file lexer and parser until the real ones land.
#include "cmdfile/cmdfile.h"

token_value_record token_value;
int32_t line_no;
int32_t keyword_mode;

void init_lexer() {}
void reset_lexer() {}
int next_token() { return TOKEN_END; }
int next_word() { return TOKEN_END; }
int lex_text(const char*, bool) { return TOKEN_END; }
void enter_option_mode() {}
void enter_directive_mode() {}
void show_error_position() {}
int parse_command_file() { return 0; }
void report_syntax_error() {}
