// The run: banner, start values, the walk over the command line, the
// configuration check, the conversion, the read-back of its files under
// -verify and the exit status.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/conversion.h"
#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "driver/coffhex.h"
#include "driver/conversion_run.h"
#include "driver/output_files.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "map/map.h"
#include "map/report_of_run.h"
#include "memcfg/memcfg.h"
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
bool read_prompted_name(conversion& cv) {
  std::fputs("   Input file [.out]: ", run_out(cv));
  std::fflush(run_out(cv));
  // Room for one character more than a name may have, so that a longer
  // line arrives here too long and is refused as such.
  char line[MAX_NAME + 3];
  if (std::fgets(line, sizeof line, run_in(cv)) == nullptr) line[0] = '\0';
  char* newline = std::strrchr(line, '\n');
  if (newline != nullptr) *newline = '\0';
  size_t length = std::strlen(line);
  if (length != 0 && line[length - 1] == '\r') line[length - 1] = '\0';
  return classify_input(cv, line);
}

// The engine takes the pieces; the map header follows the symbol table, so
// that it can name the entry point.
class run_sink final : public translation_sink {
 public:
  explicit run_sink(conversion& cv) : translation_sink(cv), cv_(cv) {}
  void symbols_read() override {
    if (cv_.map->map_file) write_map_header(cv_, cv_.boot_table->boot_format);
  }

 private:
  conversion& cv_;
};

// Every file the run reads or writes. Unused -o names are not among them:
// nothing is written to them.
std::vector<file_use> files_of_the_run(const conversion& cv) {
  const conversion_settings_record& settings = cv.settings;
  std::vector<file_use> uses;
  uses.push_back({settings.coff_name, "the COFF file", false});
  for (int i = 0; i < command_files_read(cv); ++i)
    uses.push_back({command_file_read(cv, i), "command file", false});
  if (cv.map->map_file != nullptr) uses.push_back({settings.map_name, "the map file", true});
  if (settings.json_name != nullptr) uses.push_back({settings.json_name, "the JSON map", true});
  if (settings.svg_name != nullptr) uses.push_back({settings.svg_name, "the memory picture", true});
  for (const memory_range* range = cv.memcfg->range_list; range != nullptr; range = range->next) {
    const output_file* file = range->files;
    for (int i = 0; i < range->nfiles && file != nullptr; ++i, file = file->next)
      uses.push_back({file->name,
                      "output file " + std::to_string(i + 1) + " of range " + range->name,
                      settings.compare == 0});
  }
  return uses;
}

// What -verify has read back so far.
struct verify_tally {
  int files = 0;
  int reports = 0;
  unsigned long data_bytes = 0;
};

void print_verified(conversion& cv, const verify_tally& tally) {
  std::FILE* out = run_out(cv);
  std::fprintf(out, "verified %d output %s", tally.files, tally.files == 1 ? "file" : "files");
  if (tally.reports != 0)
    std::fprintf(out, " and %d %s", tally.reports, tally.reports == 1 ? "report" : "reports");
  std::fprintf(out, ": %lu data bytes\n", tally.data_bytes);
}

// The temporary a file of the run was written to, once the read-back
// hook has seen it; null, after the warning, for a file without one: it
// was written as it was opened (a pipe, a device, a descriptor of the
// process) and there is nothing to read back.
const char* read_back_path(conversion& cv,
                           const std::unordered_map<std::string, std::string>& temporaries,
                           const std::string& name) {
  const auto temporary = temporaries.find(name);
  if (temporary == temporaries.end()) {
    emit_message(cv, SEV_WARNING, "cannot verify %s (not a regular file)", name.c_str());
    return nullptr;
  }
  const char* path = temporary->second.c_str();
  const written_file_hook& hook = cv.read_back_hook;
  if (hook.call != nullptr) hook.call(hook.context, path, name.c_str());
  return path;
}

// -verify: every hex output file is read back from its temporary and
// compared with what its lane handed to the writer. False when a
// file differs or cannot be read; every such file is reported. A test's
// read-back hook sees each file just before it is read back.
bool verify_outputs(conversion& cv, const verify_recorder& recorder, verify_tally& tally) {
  const std::unordered_map<std::string, std::string> temporaries = temporaries_by_name(cv);
  bool all_match = true;
  for (const expected_file& file : recorder.files()) {
    const char* path = read_back_path(cv, temporaries, file.name);
    if (path == nullptr) continue;
    const verify_outcome result = verify_file(cv, file, path);
    switch (result.status) {
      case VERIFY_OK:
        ++tally.files;
        tally.data_bytes += static_cast<unsigned long>(result.data_bytes);
        break;
      case VERIFY_NOT_REGULAR:
        emit_message(cv, SEV_WARNING, "cannot verify %s (not a regular file)", file.name.c_str());
        break;
      case VERIFY_CANNOT_OPEN:
      case VERIFY_FAILED:
        emit_message(cv, SEV_ERROR, "verification failed: %s, line %lu, address 0%lxh",
                     file.name.c_str(), result.line, static_cast<unsigned long>(result.address));
        all_match = false;
        break;
    }
  }
  return all_match;
}

// -verify of the reports, once they are written: the map, the JSON map
// and the memory picture are read back and compared with what was written
// to them; then the last line counts what was read back.
bool verify_reports(conversion& cv, verify_tally& tally) {
  const std::unordered_map<std::string, std::string> temporaries = temporaries_by_name(cv);
  bool all_match = true;
  for (const std::unique_ptr<report_writing>& report : cv.driver->reports) {
    const char* name = report->name.c_str();
    const char* path = read_back_path(cv, temporaries, report->name);
    if (path == nullptr) continue;
    unsigned long line = 0;
    if (!report->record.compare(path, line) || line != 0) {
      emit_message(cv, SEV_ERROR, "verification failed: %s, line %lu", name, line);
      all_match = false;
    } else {
      ++tally.reports;
    }
  }
  if (all_match && !cv.settings.quiet) print_verified(cv, tally);
  return all_match;
}

// -compare: what the comparison of every file found, said once the
// conversion is done. False when a file differs, is missing or cannot be
// read as a file of the run's format (each such file is an error); bytes
// that only one side holds are a warning.
bool report_comparisons(conversion& cv, const compare_recorder& recorder) {
  bool clean = true;
  unsigned long matched = 0;
  int files = 0;
  for (const compare_result& file : recorder.results()) {
    const char* name = file.name.c_str();
    ++files;
    cv.comparisons.push_back({file.name, file.matched, file.differing, file.only_in_file,
                              file.only_in_conversion, file.missing});
    matched += static_cast<unsigned long>(file.matched);
    if (file.missing) {
      emit_message(cv, SEV_ERROR, "compare failed: %s is missing", name);
      clean = false;
      continue;
    }
    if (file.fault != nullptr) {
      emit_message(cv, SEV_ERROR, "compare failed: %s, line %lu: %s", name, file.fault_line,
                   file.fault);
      clean = false;
      continue;
    }
    if (file.differing != 0) {
      emit_message(cv, SEV_ERROR,
                   "compare failed: %s, line %lu, address 0%lxh: file has %02x, conversion gives "
                   "%02x",
                   name, file.difference_line, static_cast<unsigned long>(file.difference_address),
                   file.file_byte, file.conversion_byte);
      emit_message(cv, SEV_ERROR, "compare failed: %s: %lu bytes differ", name,
                   static_cast<unsigned long>(file.differing));
      clean = false;
    }
    if (file.only_in_file != 0 || file.only_in_conversion != 0)
      emit_message(cv, SEV_WARNING,
                   "compare: %s: %lu bytes only in the file, %lu only in the conversion", name,
                   static_cast<unsigned long>(file.only_in_file),
                   static_cast<unsigned long>(file.only_in_conversion));
  }
  if (clean && !cv.settings.quiet)
    std::fprintf(run_out(cv), "compared %d file%s: %lu bytes match\n", files, files == 1 ? "" : "s",
                 matched);
  return clean;
}

// -sums: one line per output file written, in range order and each
// range's file order.
void print_file_sums(conversion& cv) {
  for (const memory_range* range = cv.memcfg->range_list; range != nullptr; range = range->next) {
    const output_file* file = range->files;
    for (int i = 0; i < range->nfiles && file != nullptr; ++i, file = file->next) {
      const file_checksums* sums = checksums_of(cv, *file);
      if (sums == nullptr || !sums->written) continue;
      std::fprintf(run_out(cv), "   %s: %lu data bytes, sum %08lx, CRC-32 %08lx\n", file->name,
                   static_cast<unsigned long>(sums->data_bytes),
                   static_cast<unsigned long>(sums->sum32),
                   static_cast<unsigned long>(sums->crc32));
    }
  }
}

}  // namespace

void print_banner(conversion& cv) {
  std::fprintf(run_out(cv), "%-*.*sVersion %s\n%s\n", TITLE_FIELD, TITLE_FIELD, TITLE,
               PROGRAM_VERSION, NOTICE);
}

bool scan_arguments(conversion& cv, int argc, char** argv) {
  driver_state& d = *cv.driver;
  d.arg_count = argc;
  d.arg_list = argv;
  int names = 0;
  // The option handlers move d.arg_index past the values they read.
  for (d.arg_index = 1; d.arg_index < d.arg_count; ++d.arg_index) {
    const char* argument = d.arg_list[d.arg_index];
    if (argument[0] == '-') {
      parse_option(cv, argument + 1, FROM_COMMAND_LINE);
      if (run_stopped(cv)) return false;
    } else {
      ++names;
      if (!classify_input(cv, argument)) return false;
    }
  }
  return names != 0 || read_prompted_name(cv);
}

namespace {

// The conversion proper; the exit status, or 0 when it stopped early (the
// status is then the stop's).
int convert(conversion& cv, int argc, char** argv) {
  if (banner_wanted(argc, argv)) print_banner(cv);
  if (!scan_arguments(cv, argc, argv)) return 0;
  if (cv.coff->coff_file == nullptr) return stop_conversion(cv, "no input files (aborting)");
  if (!finish_ranges(cv)) return 0;
  if (cv.max_severity != 0) return stop_after_errors(cv);
  const std::vector<file_use> uses = files_of_the_run(cv);
  if (!check_file_uses(cv, uses)) return 0;
  keep_standard_output_for_files(cv, uses);
  // -compare reads the files of the run's names instead of writing them:
  // they need no room, and there is nothing of them for -verify to read
  // back (it reads back the reports alone).
  if (!cv.settings.compare && !check_output_space(cv)) return 0;
  std::unique_ptr<verify_recorder> recorder;
  std::unique_ptr<compare_recorder> comparer;
  if (cv.settings.compare) {
    comparer = std::make_unique<compare_recorder>(cv);
    cv.engine->recorder = comparer.get();
  } else if (cv.settings.verify) {
    recorder = std::make_unique<verify_recorder>();
    cv.engine->recorder = recorder.get();
  }
  run_sink sink(cv);
  bool loaded = load_coff(cv, sink);
  if (!loaded) {
    // A failed load leaves the conversion unfinished: nothing of it may
    // pass for a finished file.
    if (!run_stopped(cv)) report_load_error(cv);
    return 1;
  }
  std::fclose(cv.coff->coff_file);
  cv.coff->coff_file = nullptr;
  if (!finish_translation(cv) || !close_map_file(cv)) return 0;
  if (cv.settings.sums && !cv.settings.quiet) print_file_sums(cv);
  // Files that differ from what was meant are not put in place: the run
  // ends early, as any run that does not finish.
  verify_tally tally;
  if (recorder && !verify_outputs(cv, *recorder, tally)) {
    stop_with_status(cv, 1);
    return 0;
  }
  if (comparer) (void)report_comparisons(cv, *comparer);
  cv.engine->recorder = nullptr;
  if (!write_run_reports(cv, facts_of_run(cv))) return 0;
  if (cv.settings.verify && !verify_reports(cv, tally)) {
    stop_with_status(cv, 1);
    return 0;
  }
  // The last step before the files are put in place, so that every
  // message of the run, the read-back's and the reports' too, counts.
  if (cv.settings.strict && !cv.messages.empty())
    return stop_conversion(cv, "-strict: warnings treated as errors (aborting)");
  bool renamed = commit_outputs(cv);
  return cv.max_severity != 0 || !renamed ? 1 : 0;
}

// The one clean-up of the outputs. After a finished conversion every
// temporary has been renamed; any left belong to a run that ends early.
// After a fatal message the outputs written directly (devices, pipes) get
// what was written up to the failure, and the temporaries of all others
// go with a note, leaving every file of their names as it was; a run
// asked for no conversion removes them without a word.
void clean_up_outputs(conversion& cv) {
  const stop_kind kind = run_stopped(cv) ? cv.outcome.kind : stop_kind::status;
  if (kind == stop_kind::fatal_message) {
    out_stream::flush_all(cv.formats->first_open_stream);
    if (cv.map->map_file != nullptr) std::fflush(cv.map->map_file);
  }
  drop_outputs(cv, kind != stop_kind::no_conversion);
}

// What the end of the process did for a run that ended early: whatever
// the run still holds open is closed, its buffered text written out.
void close_run_files(conversion& cv) {
  for (output_lane& lane : cv.engine->lanes)
    if (lane.stream.is_open()) (void)lane.stream.close();
  if (cv.map->map_file != nullptr) std::fclose(cv.map->map_file);
  cv.map->map_file = nullptr;
  if (cv.cmdfile->cmd_file != nullptr) std::fclose(cv.cmdfile->cmd_file);
  cv.cmdfile->cmd_file = nullptr;
  if (cv.coff->coff_file != nullptr) std::fclose(cv.coff->coff_file);
  cv.coff->coff_file = nullptr;
}

}  // namespace

int run_converter(conversion& cv, int argc, char** argv) {
  int status;
  try {
    status = convert(cv, argc, argv);
  } catch (const std::bad_alloc&) {
    // The one place an allocation failure arrives; it ends the run as the
    // fatal message it reports.
    report_out_of_memory(cv);
    status = 1;
  }
  if (run_stopped(cv)) status = cv.outcome.stop_status;
  std::fflush(run_out(cv));
  clean_up_outputs(cv);
  close_run_files(cv);
  return status;
}

int run_conversion(const coffhex_run& run) {
  std::vector<std::string> words = run.args;
  if (words.empty()) words.emplace_back("coffhex");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Nothing of the conversion outlives it: its records go with it, and
  // the next conversion starts from nothing.
  conversion_run owner;
  conversion& cv = owner.run();
  cv.io = run_io{run.in, run.out, run.err, run.folder};
  cv.read_back_hook = run.read_back_hook;
  return run_converter(cv, static_cast<int>(words.size()), argv.data());
}
