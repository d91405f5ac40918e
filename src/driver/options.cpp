// Options: the option words, how their values are read from the command
// line or from the command file, and what each of them sets.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/conversion.h"
#include "boot/boot.h"
#include "cmdfile/cmdfile.h"
#include "driver/output_files.h"
#include "driver/settings.h"
#include "formats/formats.h"
#include "map/map.h"
#include "memcfg/memcfg.h"

namespace {

// Longest option word or command-line value handled; the lexer's line
// holds no more.
constexpr size_t MAX_OPTION_TEXT = LINE_CHARS;

// A command-line value that was too long to scan; reported as an error.
constexpr int VALUE_REFUSED = -1;

struct option_value {
  int token;  // TOKEN_*, or VALUE_REFUSED
  uint32_t number;
  const char* text;
};

// The one check of a value's length, and its message.
bool refused_as_too_long(conversion& cv, size_t length) {
  if (length <= MAX_OPTION_TEXT) return false;
  emit_message(cv, SEV_ERROR, "value for -%s option longer than %d characters",
               cv.driver->typed_word, static_cast<int>(MAX_OPTION_TEXT));
  return true;
}

// Reads a token (token_wanted) or a word. On the command line the next
// argument is the value whatever it holds, so it is consumed even when it
// looks like an option.
option_value read_value(conversion& cv, bool token_wanted) {
  driver_state& d = *cv.driver;
  int token;
  if (d.option_source == FROM_COMMAND_FILE) {
    token = token_wanted ? next_token(cv) : next_word(cv);
  } else if (d.arg_index + 1 >= d.arg_count) {
    token = TOKEN_END;
  } else {
    const char* text = d.arg_list[++d.arg_index];
    // A cut value would name another file or number: the run must not
    // convert with it.
    if (refused_as_too_long(cv, std::strlen(text))) return {VALUE_REFUSED, 0, nullptr};
    token = lex_text(cv, text, token_wanted);
  }
  option_value value{token, 0, nullptr};
  if (token == TOKEN_NUMBER) value.number = cv.cmdfile->token_value.number;
  if (token == TOKEN_NAME) value.text = cv.cmdfile->token_value.text;
  return value;
}

void report_invalid_value(conversion& cv) {
  emit_message(cv, SEV_WARNING, "invalid value for -%s option (ignored)", cv.driver->typed_word);
}

// The number reader: false (reported) when the value is no number.
bool read_number(conversion& cv, uint32_t& number) {
  option_value value = read_value(cv, true);
  if (value.token == TOKEN_NUMBER) {
    number = value.number;
    return true;
  }
  if (value.token != VALUE_REFUSED) report_invalid_value(cv);
  return false;
}

// Gives a name field a copy of text (or none); the copy it held goes with
// the run's memory.
void replace_name(conversion& cv, char*& field, const char* text) {
  field = text != nullptr ? run_strdup(cv, text) : nullptr;
}

bool same_text_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) !=
        std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

struct option_row;
using option_handler = void (*)(conversion& cv, const option_row& row);

struct option_row {
  const char* word;  // lower case
  option_handler handle = nullptr;
  int32_t value = 0;  // select_format: the format table row
  // The rows name fields of the settings records, not of one instance, so
  // that the table serves every conversion.
  int32_t conversion_settings_record::*flag = nullptr;  // set_flag: the field set to 1
  int32_t boot_settings_record::*boot_flag = nullptr;   // set_flag: or this one
  uint32_t boot_settings_record::*field = nullptr;      // take_number: the field that takes it
  // An option whose value names an output file: the name is read with
  // read_file_name and kept here before the handler, if any, runs.
  char* conversion_settings_record::*file_name = nullptr;
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\r' || c == '\n'; }

// The value of an option that names a file, or null when there is none
// (reported). On the command line it is the whole next argument, as the
// shell delimited it, so that a name may hold blanks; in a command file a
// quoted name is taken whole. Blanks around the name are dropped either
// way, and an empty name is no name. The text stays valid until the next
// call.
const char* read_file_name(conversion& cv, const option_row& row) {
  driver_state& d = *cv.driver;
  char* name = d.option_file_name;
  const char* text = nullptr;
  if (d.option_source == FROM_COMMAND_FILE) {
    if (next_file_name(cv) == TOKEN_NAME) text = cv.cmdfile->token_value.text;
  } else if (d.arg_index + 1 < d.arg_count) {
    text = d.arg_list[++d.arg_index];
  }
  size_t length = 0;
  if (text != nullptr) {
    while (is_blank(*text)) ++text;
    length = std::strlen(text);
    while (length != 0 && is_blank(text[length - 1])) --length;
  }
  if (length == 0) {
    emit_message(cv, SEV_WARNING, "no name on -%s (ignored)", row.word);
    return nullptr;
  }
  // A cut name would be the name of another file.
  if (refused_as_too_long(cv, length)) return nullptr;
  std::memcpy(name, text, length);
  name[length] = '\0';
  return name;
}

void select_format(conversion& cv, const option_row& row) { cv.settings.format = row.value; }

void set_flag(conversion& cv, const option_row& row) {
  if (row.flag != nullptr) cv.settings.*row.flag = 1;
  if (row.boot_flag != nullptr) cv.boot.*row.boot_flag = 1;
}

void take_number(conversion& cv, const option_row& row) {
  uint32_t number;
  if (read_number(cv, number)) cv.boot.*row.field = number;
}

void take_entry(conversion& cv, const option_row&) {
  option_value value = read_value(cv, true);
  if (value.token == TOKEN_NUMBER) {
    cv.boot.entry = value.number;
    replace_name(cv, cv.boot.entry_name, nullptr);
  } else if (value.token == TOKEN_NAME) {
    replace_name(cv, cv.boot.entry_name, value.text);
    cv.boot.entry = NOT_GIVEN;
  } else if (value.token != VALUE_REFUSED) {
    report_invalid_value(cv);
  }
}

void take_output_name(conversion& cv, const option_row& row) {
  if (const char* name = read_file_name(cv, row)) add_pending_name(cv, name);
}

void take_fill(conversion& cv, const option_row&) {
  uint32_t number;
  if (!read_number(cv, number)) return;
  cv.settings.fill = fill_value(cv, number);
}

void take_romwidth(conversion& cv, const option_row&) {
  cv.settings.romwidth_given = 1;
  cv.settings.romwidth = 1;
  uint32_t bits;
  if (!read_number(cv, bits)) return;
  // 0 leaves the width to the format (its least width); any width the
  // lanes cannot carry is refused here rather than late in the run.
  if (bits == 0 || bits == 8 || bits == 16 || bits == 32 || bits == 64)
    cv.settings.romwidth = static_cast<int32_t>(bits / 8);
  else
    emit_message(cv, SEV_WARNING, "illegal romwidth of %ld, using romwidth=8",
                 static_cast<long>(bits));
}

void take_memwidth(conversion& cv, const option_row&) {
  cv.settings.memwidth = 2;
  uint32_t bits;
  if (!read_number(cv, bits)) return;
  check_memwidth_bits(cv, bits);
  if (is_valid_width(bits))
    cv.settings.memwidth = static_cast<int32_t>(bits / 8);
  else
    emit_message(cv, SEV_WARNING, "illegal memwidth of %ld, using memwidth=%d",
                 static_cast<long>(bits), 16);
}

void take_datawidth(conversion& cv, const option_row&) {
  cv.settings.datawidth = 2;
  uint32_t bits;
  if (!read_number(cv, bits)) return;
  if (is_valid_width(bits))
    cv.settings.datawidth = static_cast<int32_t>(bits / 8);
  else
    emit_message(cv, SEV_WARNING, "illegal datawidth of %ld, using datawidth=%d",
                 static_cast<long>(bits), 16);
}

void take_olength(conversion& cv, const option_row&) {
  uint32_t number;
  if (!read_number(cv, number)) return;
  // The count is compared as a signed number: 0x80000000 and above are
  // negative.
  cv.settings.olength = static_cast<int32_t>(number);
  if (cv.settings.olength <= 0) {
    emit_message(cv, SEV_WARNING, "illegal value %ld for -olength, using 1",
                 static_cast<long>(cv.settings.olength));
    cv.settings.olength = 1;
  }
}

// Checked once the format is known (finish_ranges): the limits are the
// format's. Compared as a signed number, like -olength.
void take_reclen(conversion& cv, const option_row&) {
  uint32_t number;
  if (!read_number(cv, number)) return;
  cv.settings.reclen = static_cast<int32_t>(number);
  cv.settings.reclen_given = 1;
}

void take_order(conversion& cv, const option_row&) {
  option_value value = read_value(cv, false);
  if (value.token == VALUE_REFUSED) return;
  char first = value.token == TOKEN_NAME ? value.text[0] : '\0';
  if (first == 'm' || first == 'M')
    cv.settings.order = ORDER_MS;
  else if (first == 'l' || first == 'L')
    cv.settings.order = ORDER_LS;
  else
    emit_message(cv, SEV_WARNING, "invalid -order option: specify MS or LS");
}

struct boot_mode_name {
  const char* name;
  int32_t mode;
};

constexpr boot_mode_name boot_mode_names[] = {
    {"comm", BOOT_COMM}, {"serial", BOOT_SERIAL}, {"parallel", BOOT_PARALLEL}, {"warm", BOOT_WARM}};

void take_bootorg(conversion& cv, const option_row&) {
  option_value value = read_value(cv, true);
  if (value.token == VALUE_REFUSED) return;
  if (value.token == TOKEN_NUMBER) {
    cv.boot.origin = value.number;
    return;
  }
  if (value.token == TOKEN_NAME) {
    for (const boot_mode_name& entry : boot_mode_names) {
      if (!same_text_ignoring_case(value.text, entry.name)) continue;
      cv.boot.mode = entry.mode;
      if (entry.mode == BOOT_WARM) cv.boot_table->warm_pending = 1;
      return;
    }
  }
  emit_message(cv, SEV_WARNING, "illegal value on -bootorg (ignored)");
}

void take_warm(conversion& cv, const option_row&) {
  cv.boot.mode = BOOT_WARM;
  cv.boot_table->warm_pending = 1;
}

void take_bootpage(conversion& cv, const option_row&) {
  uint32_t number;
  if (read_number(cv, number)) cv.boot.page = static_cast<int32_t>(number);
}

// Runs after map_name took the name.
void take_map(conversion& cv, const option_row&) {
  // Only the last -map writes a map; an earlier one is left as it was.
  if (cv.map->map_file != nullptr) abandon_output(cv, cv.map->map_file);
  cv.map->map_file = open_output(cv, cv.settings.map_name);
  if (cv.map->map_file == nullptr) {
    emit_message(cv, SEV_WARNING, "cannot open map file %s (%s)", cv.settings.map_name,
                 std::strerror(errno));
    replace_name(cv, cv.settings.map_name, nullptr);
  }
}

const option_row option_rows[] = {
    {.word = "a", .handle = select_format, .value = FMT_ASCII_HEX},
    {.word = "i", .handle = select_format, .value = FMT_INTEL},
    {.word = "m", .handle = select_format, .value = FMT_MOTOROLA},
    {.word = "m1", .handle = select_format, .value = FMT_MOTOROLA_S1},
    {.word = "m2", .handle = select_format, .value = FMT_MOTOROLA_S2},
    {.word = "m3", .handle = select_format, .value = FMT_MOTOROLA_S3},
    {.word = "t", .handle = select_format, .value = FMT_TAGGED},
    {.word = "x", .handle = select_format, .value = FMT_TEKTRONIX},
    {.word = "bin", .handle = select_format, .value = FMT_BINARY},
    {.word = "binary", .handle = select_format, .value = FMT_BINARY},
    {.word = "e", .handle = take_entry},
    {.word = "o", .handle = take_output_name},
    {.word = "q", .handle = set_flag, .flag = &conversion_settings_record::quiet},
    {.word = "image", .handle = set_flag, .flag = &conversion_settings_record::image},
    {.word = "zero", .handle = set_flag, .flag = &conversion_settings_record::zero},
    {.word = "z", .handle = set_flag, .flag = &conversion_settings_record::zero},
    {.word = "byte", .handle = set_flag, .flag = &conversion_settings_record::byte},
    {.word = "verify", .handle = set_flag, .flag = &conversion_settings_record::verify},
    {.word = "sums", .handle = set_flag, .flag = &conversion_settings_record::sums},
    {.word = "strict", .handle = set_flag, .flag = &conversion_settings_record::strict},
    {.word = "compare", .handle = set_flag, .flag = &conversion_settings_record::compare},
    {.word = "boot", .handle = set_flag, .flag = &conversion_settings_record::bootload},
    {.word = "fill", .handle = take_fill},
    {.word = "f", .handle = take_fill},
    {.word = "romwidth", .handle = take_romwidth},
    {.word = "memwidth", .handle = take_memwidth},
    {.word = "datawidth", .handle = take_datawidth},
    {.word = "olength", .handle = take_olength},
    {.word = "crlf", .handle = set_flag, .flag = &conversion_settings_record::crlf},
    {.word = "reclen", .handle = take_reclen},
    {.word = "order", .handle = take_order},
    {.word = "bootorg", .handle = take_bootorg},
    {.word = "warm", .handle = take_warm},
    {.word = "spc", .handle = take_number, .field = &boot_settings_record::spc},
    {.word = "spce", .handle = take_number, .field = &boot_settings_record::spce},
    {.word = "arr", .handle = take_number, .field = &boot_settings_record::arr},
    {.word = "bkr", .handle = take_number, .field = &boot_settings_record::bkr},
    {.word = "tcsr", .handle = take_number, .field = &boot_settings_record::tcsr},
    {.word = "trta", .handle = take_number, .field = &boot_settings_record::trta},
    {.word = "swwsr", .handle = take_number, .field = &boot_settings_record::swwsr},
    {.word = "bscr", .handle = take_number, .field = &boot_settings_record::bscr},
    {.word = "bootstrap_global",
     .handle = set_flag,
     .boot_flag = &boot_settings_record::bootstrap_global},
    {.word = "map", .handle = take_map, .file_name = &conversion_settings_record::map_name},
    {.word = "json", .file_name = &conversion_settings_record::json_name},
    {.word = "svg", .file_name = &conversion_settings_record::svg_name},
    {.word = "bootpage", .handle = take_bootpage},
};

// A row with a file_name field takes its file name first; the handler
// then sees it there. An option that only records the name of a file
// written later needs no handler: .word and .file_name make its row.
void run_option_row(conversion& cv, const option_row& row) {
  if (row.file_name != nullptr) {
    const char* name = read_file_name(cv, row);
    if (name == nullptr) return;
    replace_name(cv, cv.settings.*row.file_name, name);
  }
  if (row.handle != nullptr) row.handle(cv, row);
}

constexpr char BOOTSTRAP_PREFIX[] = "bootstrap=";

bool is_second_dash_letter(char c) { return c == 'b' || c == 'd' || c == 'v' || c == 'w'; }

// Options written with two dashes are told apart by their second
// character alone; a longer word (--boot, --debug) says what it is taken
// as, since it may not mean what it looks like. lowered: the word after
// the first dash, which begins with the second.
void take_second_dash_option(conversion& cv, const char* lowered) {
  char second = lowered[1];
  if (!is_second_dash_letter(second)) {
    emit_message(cv, SEV_WARNING, "invalid option: -%s", cv.driver->typed_word);
    return;
  }
  if (lowered[2] != '\0') {
    const std::string typed = std::string("-") + cv.driver->typed_word;
    const char taken[] = {'-', '-', cv.driver->typed_word[1], '\0'};
    emit_message(cv, SEV_WARNING, "%s taken as %s", typed.c_str(), taken);
  }
  switch (second) {
    case 'b':
    case 'w':
      cv.settings.format = FMT_GENERIC;
      if (!cv.settings.romwidth_given) cv.settings.romwidth = second == 'b' ? 1 : 2;
      break;
    case 'd':
      cv.settings.format = FMT_DEBUG;
      break;
    case 'v':
      ++cv.settings.verbose;
      break;
  }
}

constexpr const char* usage_lines[] = {
    "Usage: coffhex [options] [file ...]",
    "Each file is the COFF file or a command file; a name without extension gets .out.",
    "Options (case-blind; defaults in brackets):",
    "  -a                 ASCII-Hex format",
    "  -i                 Intel format",
    "  -m                 Motorola-S format with S2 records (the same as -m2)",
    "  -m1, -m2, -m3      Motorola-S1, Motorola-S2, Motorola-S3 format",
    "  -t                 QZ-Tagged format",
    "  -x                 Extended Tektronix format, when no other is given [on]",
    "  --b                Generic format with 8-bit ROMs (unless -romwidth is given)",
    "  --w                Generic format with 16-bit ROMs (unless -romwidth is given)",
    "  --d                DEBUG format",
    "  -bin, -binary      Binary format: each file holds its device's bytes from the",
    "                     range's origin on, holes before data filled (--bin is --b)",
    "  --v                loader details on standard output: section and symbol counts,",
    "                     byte order, a dot per 16 KiB loaded, .cinit records [off]",
    "  -romwidth BITS     ROM width: 8, 16, 32 or 64 [8]",
    "  -memwidth BITS     memory width: 8, 16, 32 or 64 [16]",
    "  -datawidth BITS    data width of sections: 8, 16, 32 or 64 [16]",
    "  -order MS|LS       order of the parts of a memory word (no effect on 16-bit",
    "                     data in 16-bit memory) [MS with a boot table, else the",
    "                     COFF file's byte order]",
    "  -fill VALUE, -f    fill value of memory ranges, 16 bits [0]",
    "  -image             fill every memory range completely (needs ROMS) [off]",
    "  -zero, -z          output addresses start at 0 (with -image) [off]",
    "  -byte              output addresses count bytes; give it for 16-bit ROMs",
    "                     read by byte-addressed tools such as srec_cat [off]",
    "  -verify            read every output file back and compare it with what was",
    "                     meant, before the files are put in place [off]",
    "  -sums              after the run, each output file's data bytes, their sum and",
    "                     their CRC-32 on standard output [off]",
    "  -strict            any warning or error of the run fails it at its end:",
    "                     no output file is written [off]",
    "  -compare           compare the existing output files with the conversion,",
    "                     address by address, and write none of them [off]",
    "  -olength WORDS     Generic format: data words per line [20]",
    "  -crlf              lines of the hex files end with CR LF [off]",
    "  -reclen BYTES      most data bytes per record: 1 to 255 (Intel, ASCII-Hex),",
    "                     252, 251, 250 (Motorola-S1, S2, S3), 120 (Extended",
    "                     Tektronix); a ROM word is never split [the format's own]",
    "  -o NAME            output file name for a range that names none",
    "                     [generated names]",
    "  -map NAME          write a map file [none]",
    "  -json NAME         write the map as a JSON document [none]",
    "  -svg NAME          write a picture of the memory as SVG [none]",
    "                     (-o, -map, -json, -svg: the NAME is the whole argument,",
    "                     inner blanks kept)",
    "  -q                 no banner (as first argument) and no progress lines [off]",
    "  -boot              load every section through the boot table [off]",
    "  -bootorg ADDR|MODE boot table address, or comm, serial, parallel, warm;",
    "                     give it twice for both: -bootorg serial -bootorg 0x8000",
    "                     [origin of the first range on the table's page]",
    "  -bootpage PAGE     page of the boot table [0]",
    "  -e ADDR|SYMBOL     boot table entry point [COFF entry point]",
    "  -warm              warm-boot table [off]",
    "  -bootstrap=NAME    section placed first in the boot table [none]",
    "  -bootstrap_global  with -bootstrap=: the table header at the very start,",
    "                     before the bootstrap block instead of after it [off]",
    "  -spc VALUE         boot register value [0x18]",
    "  -spce VALUE        boot register value [0x3]",
    "  -arr VALUE         boot register value [0x800]",
    "  -bkr VALUE         boot register value [0x10]",
    "  -tcsr VALUE        boot register value [0x0]",
    "  -trta VALUE        boot register value [0x1]",
    "  -swwsr VALUE       boot register value [0x7FFF]",
    "  -bscr VALUE        boot register value [0xF800]",
    "  -h, -help, --help  show this summary and stop (on the command line)",
    "  --version          show the version and stop (on the command line)",
    "Other words beginning with two dashes are taken by their second letter",
    "with a warning: --boot is --b, --verbose is --v.",
};

// The summary still ends the run with status 1 after an error.
void show_usage(conversion& cv) {
  for (const char* line : usage_lines) std::fprintf(run_out(cv), "%s\n", line);
  stop_without_conversion(cv, cv.max_severity >= SEV_ERROR ? 1 : 0);
}

// The option word of --version, after its first dash.
constexpr char VERSION_WORD[] = "-version";

// Ends the run like the usage summary: whatever was read so far is not
// converted.
void show_version(conversion& cv) {
  std::fprintf(run_out(cv), "coffhex %s\n", PROGRAM_VERSION);
  stop_without_conversion(cv, cv.max_severity != 0 ? 1 : 0);
}

bool is_help_word(const char* lowered) {
  return std::strcmp(lowered, "h") == 0 || std::strcmp(lowered, "help") == 0 ||
         std::strcmp(lowered, "-help") == 0;
}

}  // namespace

bool is_version_argument(const char* argument) {
  return argument[0] == '-' && same_text_ignoring_case(argument + 1, VERSION_WORD);
}

void parse_option(conversion& cv, const char* word, int source) {
  cv.driver->option_source = source;
  cv.driver->typed_word = word;
  // Option words are case-blind. No option word comes near the length of
  // the buffer, so a longer word, cut here, still matches none of them;
  // -bootstrap= takes its name from the word as typed, whole.
  char lowered[MAX_OPTION_TEXT + 1];
  size_t length = 0;
  for (; word[length] != '\0' && length < MAX_OPTION_TEXT; ++length)
    lowered[length] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[length])));
  lowered[length] = '\0';

  // Help and version are the command line's own; in a command file their
  // words are read like any other.
  if (source == FROM_COMMAND_LINE && is_help_word(lowered)) return show_usage(cv);
  if (source == FROM_COMMAND_LINE && std::strcmp(lowered, VERSION_WORD) == 0)
    return show_version(cv);
  for (const option_row& row : option_rows) {
    if (std::strcmp(row.word, lowered) != 0) continue;
    run_option_row(cv, row);
    return;
  }
  if (std::strncmp(lowered, BOOTSTRAP_PREFIX, sizeof BOOTSTRAP_PREFIX - 1) == 0) {
    replace_name(cv, cv.boot.bootstrap, word + sizeof BOOTSTRAP_PREFIX - 1);
    return;
  }
  if (lowered[0] == '-') {
    take_second_dash_option(cv, lowered);
    return;
  }
  emit_message(cv, SEV_WARNING, "invalid option: -%s", cv.driver->typed_word);
}
