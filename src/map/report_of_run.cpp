// The run report filled from the finished run, and the -json and -svg files.
#include "map/report_of_run.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/conversion.h"
#include "base/width.h"
#include "formats/formats.h"
#include "map/map.h"
#include "map/report_contents.h"
#include "memcfg/memcfg.h"

namespace {

// Widths are held in bytes and reported in bits; every width of a run is
// a few bytes at most.
int32_t bits_of(int32_t bytes) { return static_cast<int32_t>(width_in_bits(bytes)); }

void fill_run_facts(run_report& report, const conversion_settings_record& settings,
                    const run_facts& facts) {
  report.program_version = PROGRAM_VERSION;
  if (settings.coff_name != nullptr) report.input_file = settings.coff_name;
  report.coff_version = facts.coff_version;
  report.target_id = facts.target_id;
  report.entry_point = facts.entry_point;
  report.entry_point_known = facts.entry_point_known;
  int row = settings.format;
  if (row >= 0 && row < FORMAT_COUNT) report.format = format_table[row].name;
  report.datawidth_bits = bits_of(settings.datawidth);
  report.memwidth_bits = bits_of(settings.memwidth);
  report.romwidth_bits = bits_of(settings.romwidth);
  report.order = settings.order;
  report.image = settings.image != 0;
  report.zero = settings.zero != 0;
  report.byte = settings.byte != 0;
  report.strict = settings.strict != 0;
  report.crlf = settings.crlf != 0;
  report.reclen = settings.reclen;
}

// The blocks in the order the table holds them: the order in which the
// placement wrote their words. A section's block is listed once, also
// when it runs on into another range.
std::vector<report_boot_block> table_blocks(const run_facts& facts) {
  std::vector<report_boot_block> blocks;
  std::unordered_set<const section_spec*> listed;
  for (const placed_stretch& part : facts.placement->stretches()) {
    if (part.kind != stretch_kind::boot_table || part.spec == nullptr) continue;
    if (!listed.insert(part.spec).second) continue;
    report_boot_block block;
    block.name = part.spec->name;
    section_extent section = facts.extent_of(*part.spec);
    block.coff_addr = section.load_addr;
    block.coff_size = section.size;
    block.datawidth_bits = bits_of(part.spec->datawidth);
    blocks.push_back(block);
  }
  return blocks;
}

void fill_boot_table(report_boot_table& table, const conversion& cv, const run_facts& facts) {
  table.present = boot_table_exists(cv);
  if (!table.present) return;
  const boot_settings_record& boot = cv.boot;
  table.layout = facts.boot_format;
  table.mode = boot.mode;
  table.origin = boot.origin;
  table.page = boot.page;
  table.entry = boot.entry;
  table.entry_known = boot.entry != NOT_GIVEN;
  if (boot.entry_name != nullptr) table.entry_name = boot.entry_name;
  table.has_registers = facts.boot_format == 48;
  const uint32_t registers[REPORT_REGISTER_COUNT] = {boot.spc,  boot.spce, boot.arr,   boot.bkr,
                                                     boot.tcsr, boot.trta, boot.swwsr, boot.bscr};
  for (int i = 0; i < REPORT_REGISTER_COUNT; ++i) table.registers[i] = registers[i];
  table.blocks = table_blocks(facts);
}

report_range range_report(const memory_range& range, bool image, const run_facts& facts) {
  report_range report;
  report.name = range.name;
  report.page = range.page;
  report.origin = range.origin;
  report.end = range.end;
  report.memwidth_bits = bits_of(range.memwidth);
  report.romwidth_bits = bits_of(range.romwidth);
  report.fill = range.fill;
  report.contents = report_contents(facts.placement->in_range(&range), facts.extent_of);
  // As in the text map: the files of a range are written once it gets
  // contents (or, under -image, always).
  if (report.contents.empty() && !image) return report;
  const uint32_t rom_bits = static_cast<uint32_t>(report.romwidth_bits);
  const output_file* file = range.files;
  for (uint32_t i = 0; file != nullptr && i < static_cast<uint32_t>(range.nfiles);
       ++i, file = file->next) {
    report_file shown{file->name, i * rom_bits, (i + 1) * rom_bits - 1};
    file_checksums sums;
    if (facts.file_sums != nullptr) {
      const auto found = facts.file_sums->find(file);
      if (found != facts.file_sums->end()) sums = found->second;
    }
    shown.data_bytes = sums.data_bytes;
    shown.has_data = sums.written;
    shown.file_first = sums.file_first;
    shown.file_last = sums.file_last;
    shown.sum32 = sums.sum32;
    shown.crc32 = sums.crc32;
    report.files.push_back(shown);
  }
  return report;
}

void fill_messages(std::vector<report_message>& messages, const std::vector<run_message>& given) {
  messages.reserve(given.size());
  for (const run_message& message : given) {
    int severity = message.severity == SEV_WARNING ? REPORT_WARNING : REPORT_ERROR;
    messages.push_back({severity, message.text, message.file, message.line});
  }
}

// Each compared file's result, by its name.
void add_comparisons(run_report& report, const std::vector<file_comparison>& comparisons) {
  std::unordered_map<std::string, const file_comparison*> by_name;
  for (const file_comparison& file : comparisons) by_name.emplace(file.name, &file);
  for (report_range& range : report.ranges)
    for (report_file& file : range.files) {
      const auto found = by_name.find(file.name);
      if (found == by_name.end()) continue;
      const file_comparison& c = *found->second;
      file.compared = true;
      file.comparison = {c.matched, c.differing, c.only_in_file, c.only_in_conversion, c.missing};
    }
}

bool write_report_file(conversion& cv, const char* name, const char* what, const run_report& report,
                       void (*render)(const run_report&, out_stream&)) {
  out_stream out;
  std::FILE* opened = cv.open_output(cv, name);
  const int reason = errno;
  if (!out.open(opened, name, cv.formats->first_open_stream))
    return stop_conversion(cv, "cannot open %s %s (%s)", what, name, std::strerror(reason));
  render(report, out);
  if (!out.close())
    return stop_conversion(cv, "error writing %s %s (%s)", what, name, std::strerror(out.error()));
  return true;
}

// Addresses a section of coff_size target words takes in a range's memory:
// a COFF word holds one byte of 8-bit data and two bytes otherwise, and the
// section ends on a whole memory word.
uint64_t section_units(const report_stretch& stretch, const report_range& range) {
  const uint64_t bytes =
      stretch.datawidth_bits < 16 ? uint64_t{stretch.coff_size} : 2 * uint64_t{stretch.coff_size};
  const uint64_t memwidth = static_cast<uint64_t>(range.memwidth_bits) / 8;
  const uint64_t units = memwidth == 1 ? bytes : (bytes + 1) / 2;
  const uint64_t per_word = memwidth > 2 ? memwidth / 2 : 1;
  return (units + per_word - 1) / per_word * per_word;
}

// Every part of an incomplete section learns how many of the section's
// words were lost, counted over all ranges.
void count_lost_words(std::vector<report_range>& ranges) {
  std::unordered_map<std::string, uint64_t> placed;
  for (const report_range& range : ranges)
    for (const report_stretch& stretch : range.contents)
      if (stretch.kind == REPORT_SECTION)
        placed[stretch.name] += uint64_t{stretch.last} - stretch.first + 1;
  for (report_range& range : ranges)
    for (report_stretch& stretch : range.contents) {
      if (stretch.kind != REPORT_SECTION || !stretch.incomplete) continue;
      stretch.section_words = section_units(stretch, range);
      const uint64_t got = placed[stretch.name];
      stretch.lost_words = stretch.section_words > got ? stretch.section_words - got : 0;
    }
}

}  // namespace

run_report report_of_run(const conversion& cv, const run_facts& facts) {
  run_report report;
  fill_run_facts(report, cv.settings, facts);
  fill_boot_table(report.boot, cv, facts);
  for (const memory_range* range = cv.memcfg->range_list; range != nullptr; range = range->next)
    report.ranges.push_back(range_report(*range, cv.settings.image != 0, facts));
  count_lost_words(report.ranges);
  report.compare = cv.settings.compare != 0;
  if (report.compare) add_comparisons(report, cv.comparisons);
  fill_messages(report.messages, cv.messages);
  // A read-back that fails ends the run before the reports are written:
  // a written report has either not read back or passed.
  report.verify_ran = cv.settings.verify != 0;
  report.verify_passed = report.verify_ran;
  return report;
}

bool write_run_reports(conversion& cv, const run_facts& facts) {
  const char* json_name = cv.settings.json_name;
  const char* svg_name = cv.settings.svg_name;
  if (json_name == nullptr && svg_name == nullptr) return true;
  const run_report report = report_of_run(cv, facts);
  if (json_name != nullptr &&
      !write_report_file(cv, json_name, "JSON map file", report, write_json_map))
    return false;
  return svg_name == nullptr ||
         write_report_file(cv, svg_name, "memory picture file", report, write_memory_picture);
}
