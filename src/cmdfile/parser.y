/* Command-file grammar: options, input file names and the ROMS and
   SECTIONS directives, with yacc error recovery.

   Several actions must run before the parser scans another token: the
   option parser reads an option's value from the same file, and the lexer
   mode decides how the next token is scanned. Each such action therefore
   ends a rule (or is a mid-rule action) in a state that reduces without
   looking ahead. */

%define api.prefix {cmd_}
%define api.pure full
%define api.token.prefix {TK_}
%define parse.error simple

%code requires {
#include <cstdint>
}

%code {
#include <cstdio>
#include <cstring>

#include "base/conversion.h"
#include "cmdfile/cmdfile.h"
#include "driver/settings.h"
#include "memcfg/memcfg.h"

// The stack starts small and doubles up to this depth; deeper nesting of
// parentheses is reported as a syntax error, never a crash.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

namespace {
int cmd_lex(CMD_STYPE* value);
void cmd_error(const char*) { report_syntax_error(); }
void skip_to_next_line();
// transitional: the actions of the file being parsed.
thread_local command_file_actions* file_actions = nullptr;
void option_from_file(const char* name);
void second_dash_option_from_file(const char* name);
}  // namespace
}

%union {
  uint32_t number;
  const char* text;
}

%token <text> NAME
%token <number> NUMBER
%token PAGE LENGTH ORIGIN SECTIONS FILL ROMS FILES ROMWIDTH BOOT DATAWIDTH PADDR MEMWIDTH
%nterm <number> value

%%

command_file
  : %empty
  | command_file item
  ;

item
  : option_item
  | input_item
  | roms_directive
  | sections_directive
  | error { skip_to_next_line(); yyerrok; yyclearin; }
  ;

option_item
  : '-' NAME { option_from_file($2); }
  | '-' '-' NAME { second_dash_option_from_file($3); }
  ;

input_item
  : NAME { if (!file_actions->input_file(current_run(), $1)) YYABORT; }
  ;

/* ROMS */

roms_directive
  : ROMS { enter_directive_mode(); begin_roms(); } '{' roms_items '}' { enter_option_mode(); }
  ;

roms_items
  : roms_item
  | roms_items roms_item
  ;

roms_item
  : PAGE NUMBER ':' { set_range_page(static_cast<int32_t>($2)); }
  | range_entry
  | error
  ;

range_entry
  : NAME { begin_range($1); } opt_colon range_attributes { end_range(); }
  ;

range_attributes
  : range_attribute
  | range_attributes opt_comma range_attribute
  ;

range_attribute
  : ORIGIN opt_equals value { set_range_origin($3); }
  | LENGTH opt_equals value { set_range_length($3); }
  | ROMWIDTH opt_equals value { set_range_romwidth(static_cast<int32_t>($3)); }
  | MEMWIDTH opt_equals value { set_range_memwidth(static_cast<int32_t>($3)); }
  | FILL opt_equals value { set_range_fill($3); }
  | FILES { enter_option_mode(); } opt_equals '{' file_names '}' { enter_directive_mode(); }
  ;

file_names
  : NAME { add_range_file($1); }
  | file_names opt_comma NAME { add_range_file($3); }
  ;

/* SECTIONS */

sections_directive
  : SECTIONS { enter_directive_mode(); begin_sections(); } '{' section_entries '}'
      { enter_option_mode(); }
  ;

section_entries
  : section_entry
  | section_entries section_entry
  ;

section_entry
  : NAME { begin_section($1); } section_body { end_section(); }
  | error
  ;

section_body
  : boot_designation opt_comma
  | opt_colon opt_comma
  | opt_colon section_attributes
  ;

boot_designation
  : BOOT { set_section_boot(); }
  | '=' BOOT { set_section_boot(); }
  | ':' BOOT { set_section_boot(); }
  | '(' BOOT ')' { set_section_boot(); }
  ;

section_attributes
  : section_attribute
  | section_attributes opt_comma section_attribute
  ;

section_attribute
  : PADDR opt_equals value { set_section_paddr($3); }
  | PADDR opt_equals BOOT { set_section_boot(); }
  | DATAWIDTH opt_equals value { set_section_datawidth(static_cast<int32_t>($3)); }
  ;

/* Shared pieces */

value
  : NUMBER
  | '(' value ')' { $$ = $2; }
  ;

opt_colon : %empty | ':' ;
opt_comma : %empty | ',' ;
opt_equals : %empty | '=' ;

%%

namespace {

int cmd_lex(CMD_STYPE* value) {
  int token = next_token();
  switch (token) {
    case TOKEN_END: return TK_YYEOF;
    case TOKEN_NAME: value->text = current_run().cmdfile->token_value.text; return TK_NAME;
    case TOKEN_NUMBER: value->number = current_run().cmdfile->token_value.number; return TK_NUMBER;
    case TOKEN_PAGE: return TK_PAGE;
    case TOKEN_LENGTH: return TK_LENGTH;
    case TOKEN_ORIGIN: return TK_ORIGIN;
    case TOKEN_SECTIONS: return TK_SECTIONS;
    case TOKEN_FILL: return TK_FILL;
    case TOKEN_ROMS: return TK_ROMS;
    case TOKEN_FILES: return TK_FILES;
    case TOKEN_ROMWIDTH: return TK_ROMWIDTH;
    case TOKEN_BOOT: return TK_BOOT;
    case TOKEN_DATAWIDTH: return TK_DATAWIDTH;
    case TOKEN_PADDR: return TK_PADDR;
    case TOKEN_MEMWIDTH: return TK_MEMWIDTH;
    default: return token;  // punctuation: the character itself
  }
}

// After an error at the top level, the rest of the line is dropped,
// together with the first token of the next line.
void skip_to_next_line() {
  int32_t error_line = current_run().cmdfile->line_no;
  while (next_token() != TOKEN_END && current_run().cmdfile->line_no == error_line) {
  }
}

void option_from_file(const char* name) { file_actions->option(current_run(), name); }

void second_dash_option_from_file(const char* name) {
  // The name is at most one line long, so it fits with its dash.
  char word[NAME_BUFSIZE + 2];
  std::snprintf(word, sizeof word, "-%s", name);
  file_actions->option(current_run(), word);
}

}  // namespace

void report_syntax_error() {
  show_error_position();
  emit_message(SEV_ERROR, "syntax error");
}

int parse_command_file(conversion& cv, command_file_actions& actions) {
  (void)cv;
  file_actions = &actions;
  return cmd_parse();
}
