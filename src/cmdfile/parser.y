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
%parse-param {conversion& cv} {command_file_actions& actions}
%lex-param {conversion& cv}

%code requires {
#include <cstdint>

struct conversion;
class command_file_actions;
}

%code {
#include <cstdio>
#include <cstring>

#include "base/conversion.h"
#include "cmdfile/cmdfile.h"
#include "memcfg/memcfg.h"

// The stack starts small and doubles up to this depth; deeper nesting of
// parentheses is reported as a syntax error, never a crash.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000

namespace {
int cmd_lex(CMD_STYPE* value, conversion& cv);
void cmd_error(conversion& cv, command_file_actions&, const char*) { report_syntax_error(cv); }
void skip_to_next_line(conversion& cv);
void option_from_file(conversion& cv, command_file_actions& actions, const char* name);
void second_dash_option_from_file(conversion& cv, command_file_actions& actions,
                                  const char* name);
}  // namespace
}

%union {
  uint32_t number;
  const char* text;
}

%token <text> NAME
%token <number> NUMBER
%token PAGE LENGTH ORIGIN SECTIONS FILL ROMS FILES ROMWIDTH BOOT DATAWIDTH PADDR MEMWIDTH CRC16 CRC32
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
  | error { skip_to_next_line(cv); yyerrok; yyclearin; }
  ;

option_item
  : '-' NAME { option_from_file(cv, actions, $2); }
  | '-' '-' NAME { second_dash_option_from_file(cv, actions, $3); }
  ;

input_item
  : NAME { if (!actions.input_file(cv, $1)) YYABORT; }
  ;

/* ROMS */

roms_directive
  : ROMS { enter_directive_mode(cv); begin_roms(cv); } '{' roms_items '}' { enter_option_mode(cv); }
  ;

roms_items
  : roms_item
  | roms_items roms_item
  ;

roms_item
  : PAGE NUMBER ':' { set_range_page(cv, static_cast<int32_t>($2)); }
  | range_entry
  | error
  ;

range_entry
  : NAME { begin_range(cv, $1); } opt_colon range_attributes { end_range(cv); }
  ;

range_attributes
  : range_attribute
  | range_attributes opt_comma range_attribute
  ;

range_attribute
  : ORIGIN opt_equals value { set_range_origin(cv, $3); }
  | LENGTH opt_equals value { set_range_length(cv, $3); }
  | ROMWIDTH opt_equals value { set_range_romwidth(cv, static_cast<int32_t>($3)); }
  | MEMWIDTH opt_equals value { set_range_memwidth(cv, static_cast<int32_t>($3)); }
  | FILL opt_equals value { set_range_fill(cv, $3); }
  | CRC16 opt_equals value { set_range_crc(cv, CRC_16, $3); }
  | CRC32 opt_equals value { set_range_crc(cv, CRC_32, $3); }
  | FILES { enter_option_mode(cv); } opt_equals '{' file_names '}' { enter_directive_mode(cv); }
  ;

file_names
  : NAME { add_range_file(cv, $1); }
  | file_names opt_comma NAME { add_range_file(cv, $3); }
  ;

/* SECTIONS */

sections_directive
  : SECTIONS { enter_directive_mode(cv); begin_sections(cv); } '{' section_entries '}'
      { enter_option_mode(cv); }
  ;

section_entries
  : section_entry
  | section_entries section_entry
  ;

section_entry
  : NAME { begin_section(cv, $1); } section_body { end_section(cv); }
  | error
  ;

section_body
  : boot_designation opt_comma
  | opt_colon opt_comma
  | opt_colon section_attributes
  ;

boot_designation
  : BOOT { set_section_boot(cv); }
  | '=' BOOT { set_section_boot(cv); }
  | ':' BOOT { set_section_boot(cv); }
  | '(' BOOT ')' { set_section_boot(cv); }
  ;

section_attributes
  : section_attribute
  | section_attributes opt_comma section_attribute
  ;

section_attribute
  : PADDR opt_equals value { set_section_paddr(cv, $3); }
  | PADDR opt_equals BOOT { set_section_boot(cv); }
  | DATAWIDTH opt_equals value { set_section_datawidth(cv, static_cast<int32_t>($3)); }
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

int cmd_lex(CMD_STYPE* value, conversion& cv) {
  int token = next_token(cv);
  switch (token) {
    case TOKEN_END: return TK_YYEOF;
    case TOKEN_NAME: value->text = cv.cmdfile->token_value.text; return TK_NAME;
    case TOKEN_NUMBER: value->number = cv.cmdfile->token_value.number; return TK_NUMBER;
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
    case TOKEN_CRC16: return TK_CRC16;
    case TOKEN_CRC32: return TK_CRC32;
    default: return token;  // punctuation: the character itself
  }
}

// After an error at the top level, the rest of the line is dropped,
// together with the first token of the next line.
void skip_to_next_line(conversion& cv) {
  int32_t error_line = cv.cmdfile->line_no;
  while (next_token(cv) != TOKEN_END && cv.cmdfile->line_no == error_line) {
  }
}

void option_from_file(conversion& cv, command_file_actions& actions, const char* name) {
  actions.option(cv, name);
}

void second_dash_option_from_file(conversion& cv, command_file_actions& actions,
                                  const char* name) {
  // The name is at most one line long, so it fits with its dash.
  char word[LINE_CHARS + 2];
  std::snprintf(word, sizeof word, "-%s", name);
  actions.option(cv, word);
}

}  // namespace

void report_syntax_error(conversion& cv) {
  show_error_position(cv);
  emit_message(cv, SEV_ERROR, "syntax error");
}

int parse_command_file(conversion& cv, command_file_actions& actions) {
  return cmd_parse(cv, actions);
}
