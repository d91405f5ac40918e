// Driver interface: the run sequence, the two settings records, diagnostics,
// input files and the file-name helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct output_file;  // memcfg

// A warning or error of the run as the JSON map lists it: its text without
// the prefixes, and the command file and line it was given at, if any.
struct run_message {
  int32_t severity;  // SEV_WARNING or SEV_ERROR
  std::string text;
  std::string file;  // empty outside a command file
  int32_t line;
};

// ---------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------

// Value of an unsigned address or length field that was not given.
constexpr uint32_t NOT_GIVEN = 0xFFFFFFFFu;

// Byte order values of conversion_settings.order.
enum { ORDER_NONE = 0, ORDER_LS = 1, ORDER_MS = 2 };

// Boot modes of boot.mode.
enum { BOOT_NONE = 0, BOOT_COMM = 1, BOOT_SERIAL = 2, BOOT_PARALLEL = 3, BOOT_WARM = 4 };

// Where an option word came from: parse_option reads its value from the
// next command-line argument or from the command file being parsed.
enum { FROM_COMMAND_LINE = 0, FROM_COMMAND_FILE = 1 };

// Every option-driven choice outside ROMS and SECTIONS. Widths in bytes.
// Set by set_defaults and the options; read-only once the conversion starts,
// except where a field says otherwise.
struct conversion_settings_record {
  int32_t format;          // format table row, default 7 (Extended Tektronix)
  int32_t romwidth;        // default ROM width of ranges, bytes
  int32_t romwidth_given;  // -romwidth was seen (even with a bad value)
  int32_t memwidth;        // default memory width, bytes
  int32_t datawidth;       // default data width of sections, bytes
  int32_t order;           // ORDER_*; 0 is completed by begin_translation
  int32_t image;           // -image
  int32_t zero;            // -zero; cleared by finish_ranges without -image
  int32_t byte;            // -byte
  int32_t bootload;        // -boot; after select_sections: any boot section
  uint32_t fill;           // 16-bit fill value
  int32_t olength;         // Generic words per line, at least 1
  int32_t quiet;           // -q
  int32_t verbose;         // --v counter
  std::FILE* map_file;     // -map, or null
  char* map_name;          // name of the open map file, for its write check
  char* json_name;         // -json: the JSON map written at the end, or null
  char* svg_name;          // -svg: the memory picture written at the end, or null
  char* coff_name;         // accepted COFF file's name (with extension)
  output_file* pending_names;  // -o names, consumed by finish_ranges
  // Every warning and error given so far, in order; emit_message adds to
  // it during the whole run.
  std::vector<run_message> messages;
};

// The boot-loader table's settings. Widths in bytes.
struct boot_settings_record {
  uint32_t origin;      // table address, NOT_GIVEN until set
  uint32_t next_addr;   // address of the next table word
  int32_t page;         // table page
  int32_t memwidth;     // memory width at the table address
  int32_t alignment;    // always 1
  uint32_t entry;       // entry point, NOT_GIVEN until known
  char* entry_name;     // -e with a symbol name
  int32_t mode;         // BOOT_*
  uint32_t spc, spce, arr, bkr, tcsr, trta, swwsr, bscr;  // register values
  char* bootstrap;      // -bootstrap=name
  int32_t bootstrap_global;
};

extern conversion_settings_record conversion_settings;
extern boot_settings_record boot;

// The program's version, as --version shows it.
constexpr char PROGRAM_VERSION[] = "3.70";

void set_defaults();
// word: the option text after its leading '-'; source: FROM_*.
void parse_option(const char* word, int source);
// argument: a whole command-line argument. True for --version.
bool is_version_argument(const char* argument);
void resolve_entry_point();
void add_pending_name(const char* name);

// The argument list shared by scan_arguments and the option value readers.
extern int arg_count;
extern char** arg_list;
extern int arg_index;  // index of the argument being handled

// The whole run; returns the exit status (0 or 1).
int run_converter(int argc, char** argv);
void print_banner();
void scan_arguments(int argc, char** argv);

// ---------------------------------------------------------------------------
// Diagnostics
// ---------------------------------------------------------------------------

enum { SEV_WARNING = 0, SEV_ERROR = 1, SEV_FATAL = 2 };

extern int32_t max_severity;

// One diagnostic line on stderr; never returns for SEV_FATAL.
void emit_message(int severity, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
void report_load_error();
void* xmalloc(size_t size);
void* xrealloc(void* block, size_t size);
char* xstrdup(const char* text);

// Ends the program: flushes standard output and exits with the status.
[[noreturn]] void exit_program(int status);
// Ends a run that was asked for no conversion (--help, --version): a map
// file opened so far is dropped without a word, its old file unchanged.
[[noreturn]] void stop_without_conversion(int status);

// ---------------------------------------------------------------------------
// Input files and file names
// ---------------------------------------------------------------------------

// Longest file name handled; the default extension must still fit.
constexpr size_t MAX_NAME = 255;
constexpr size_t NAME_BUFSIZE = 260;

extern std::FILE* coff_file;     // the accepted COFF file, raw bytes
extern char* cmd_file_name;      // command file being read, or null
extern std::FILE* cmd_file;      // its text stream, or null

void classify_input(const char* name);
// The command files read so far, by their names as opened, in order.
int command_files_read();
const char* command_file_read(int index);
// Start values of the input files' state (set_defaults).
void reset_input_state();
// path: a buffer of capacity bytes, changed in place.
void set_extension(char* path, size_t capacity, const char* ext, int replace);
// Results stay valid until the next call.
void split_path(const char* path, const char** base, const char** ext);
