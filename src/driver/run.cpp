// The run: banner, start values, the walk over the command line, the
// configuration check, the conversion, the read-back of its files under
// -verify and the exit status.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "driver/output_files.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "map/map.h"
#include "map/report_of_run.h"
#include "memcfg/memcfg.h"
#include "verify/read_back_seam.h"
#include "verify/verify.h"

namespace {

constexpr const char* TITLE = "Orvex COFF/Hex Converter";
constexpr const char* NOTICE = "Copyright (c) the Orvex tool chain developers";
constexpr int TITLE_FIELD = 34;

// The banner is decided on the first argument alone, before any option
// is read: only its first two characters are looked at. --version alone
// prints nothing but the version.
bool banner_wanted(int argc, char** argv) {
  if (argc < 2) return true;
  const char* first = argv[1];
  if (argc == 2 && is_version_argument(first)) return false;
  return !(first[0] == '-' && (first[1] == 'q' || first[1] == 'Q'));
}

// One name typed at the prompt; end of input counts as an empty line.
// A line typed on another system's terminal may end in CR LF: the CR is
// no part of the name.
void read_prompted_name() {
  std::fputs("   Input file [.out]: ", stdout);
  std::fflush(stdout);
  // Room for one character more than a name may have, so that a longer
  // line arrives here too long and is refused as such.
  char line[MAX_NAME + 3];
  if (std::fgets(line, sizeof line, stdin) == nullptr) line[0] = '\0';
  char* newline = std::strrchr(line, '\n');
  if (newline != nullptr) *newline = '\0';
  size_t length = std::strlen(line);
  if (length != 0 && line[length - 1] == '\r') line[length - 1] = '\0';
  classify_input(line);
}

// Every file the run reads or writes. Unused -o names are not among them:
// nothing is written to them.
std::vector<file_use> files_of_the_run() {
  std::vector<file_use> uses;
  uses.push_back({conversion_settings.coff_name, "the COFF file", false});
  for (int i = 0; i < command_files_read(); ++i)
    uses.push_back({command_file_read(i), "command file", false});
  if (conversion_settings.map_file != nullptr)
    uses.push_back({conversion_settings.map_name, "the map file", true});
  if (conversion_settings.json_name != nullptr)
    uses.push_back({conversion_settings.json_name, "the JSON map", true});
  if (conversion_settings.svg_name != nullptr)
    uses.push_back({conversion_settings.svg_name, "the memory picture", true});
  for (const memory_range* range = range_list; range != nullptr; range = range->next) {
    const output_file* file = range->files;
    for (int i = 0; i < range->nfiles && file != nullptr; ++i, file = file->next)
      uses.push_back(
          {file->name, "output file " + std::to_string(i + 1) + " of range " + range->name, true});
  }
  return uses;
}

// -verify: every hex output file is read back (its temporary while it has
// one) and compared with what its lane handed to the writer. False when a
// file differs or cannot be read; every such file is reported.
bool verify_outputs(const verify_recorder& recorder) {
  const std::unordered_map<std::string, std::string> temporaries = temporaries_by_name();
  bool all_match = true;
  int verified = 0;
  unsigned long data_bytes = 0;
  for (const expected_file& file : recorder.files()) {
    const auto temporary = temporaries.find(file.name);
    const char* path =
        temporary != temporaries.end() ? temporary->second.c_str() : file.name.c_str();
    before_read_back(path, file.name.c_str());
    const verify_outcome outcome = verify_file(file, path);
    switch (outcome.status) {
      case VERIFY_OK:
        ++verified;
        data_bytes += static_cast<unsigned long>(outcome.data_bytes);
        break;
      case VERIFY_NOT_REGULAR:
        emit_message(SEV_WARNING, "cannot verify %s (not a regular file)", file.name.c_str());
        break;
      case VERIFY_CANNOT_OPEN:
      case VERIFY_FAILED:
        emit_message(SEV_ERROR, "verification failed: %s, line %lu, address 0%lxh",
                     file.name.c_str(), outcome.line, static_cast<unsigned long>(outcome.address));
        all_match = false;
        break;
    }
  }
  if (all_match && !conversion_settings.quiet)
    std::printf("verified %d output files: %lu data bytes\n", verified, data_bytes);
  return all_match;
}

}  // namespace

void print_banner() {
  std::printf("%-*.*sVersion %s\n%s\n", TITLE_FIELD, TITLE_FIELD, TITLE, PROGRAM_VERSION, NOTICE);
}

void scan_arguments(int argc, char** argv) {
  arg_count = argc;
  arg_list = argv;
  int names = 0;
  for (arg_index = 1; arg_index < arg_count; ++arg_index) {
    const char* argument = arg_list[arg_index];
    if (argument[0] == '-') {
      parse_option(argument + 1, FROM_COMMAND_LINE);
    } else {
      ++names;
      classify_input(argument);
    }
  }
  if (names == 0) read_prompted_name();
}

int run_converter(int argc, char** argv) {
  if (banner_wanted(argc, argv)) print_banner();
  set_defaults();
  init_lexer();
  clear_symbol_table();
  scan_arguments(argc, argv);
  if (coff_file == nullptr) emit_message(SEV_FATAL, "no input files (aborting)");
  finish_ranges();
  if (max_severity != 0) emit_message(SEV_FATAL, "fatal errors prevent conversion (aborting)");
  check_file_uses(files_of_the_run());
  std::unique_ptr<verify_recorder> recorder;
  if (conversion_settings.verify) recorder = std::make_unique<verify_recorder>();
  conversion_settings.recorder = recorder.get();
  bool loaded = load_coff();
  if (!loaded) {
    // A failed load leaves the conversion unfinished: nothing of it may
    // pass for a finished file.
    report_load_error();
    exit_program(1);
  }
  std::fclose(coff_file);
  coff_file = nullptr;
  finish_translation();
  close_map_file();
  // Files that differ from what was meant are not put in place: the run
  // ends early, as any run that does not finish.
  if (recorder && !verify_outputs(*recorder)) exit_program(1);
  conversion_settings.recorder = nullptr;
  write_run_reports();
  bool renamed = commit_outputs();
  return max_severity != 0 || !renamed ? 1 : 0;
}
