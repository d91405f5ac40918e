// The run report filled from the finished run, and the -json and -svg files.
#include "map/report_of_run.h"

#include <unordered_set>

#include "base/conversion.h"
#include "boot/boot.h"
#include "coff/coff.h"
#include "driver/output_files.h"
#include "driver/settings.h"
#include "engine/engine.h"
#include "formats/formats.h"
#include "map/report_contents.h"
#include "memcfg/memcfg.h"

namespace {

// Widths are held in bytes and reported in bits.
int32_t bits_of(int32_t bytes) { return 8 * bytes; }

bool boot_table_exists() {
  if (current_run().boot.mode == BOOT_WARM) return true;
  for (const section_spec* spec = current_run().memcfg->section_list; spec != nullptr;
       spec = spec->next) {
    if (spec->section != nullptr && (spec->flags & SPEC_BOOT)) return true;
  }
  return false;
}

void fill_run_facts(run_report& report) {
  report.program_version = PROGRAM_VERSION;
  if (current_run().settings.coff_name != nullptr)
    report.input_file = current_run().settings.coff_name;
  report.coff_version = current_run().coff->coff_version - 0xC0;
  report.target_id = current_run().coff->coff_header.target_id;
  report.entry_point = current_run().coff->entry_point;
  report.entry_point_known = current_run().coff->coff_header.opthdr_size == OPTHDR_SIZE;
  int row = current_run().settings.format;
  if (row >= 0 && row < FORMAT_COUNT) report.format = format_table[row].name;
  report.datawidth_bits = bits_of(current_run().settings.datawidth);
  report.memwidth_bits = bits_of(current_run().settings.memwidth);
  report.romwidth_bits = bits_of(current_run().settings.romwidth);
  report.order = current_run().settings.order;
  report.image = current_run().settings.image != 0;
  report.zero = current_run().settings.zero != 0;
  report.byte = current_run().settings.byte != 0;
}

// The blocks in the order the table holds them: the order in which the
// placement wrote their words. A section's block is listed once, also
// when it runs on into another range.
std::vector<report_boot_block> table_blocks() {
  std::vector<report_boot_block> blocks;
  std::unordered_set<const section_spec*> listed;
  for (const placed_stretch& part : current_run().engine->placement.stretches()) {
    if (part.kind != stretch_kind::boot_table || part.spec == nullptr) continue;
    if (!listed.insert(part.spec).second) continue;
    report_boot_block block;
    block.name = part.spec->name;
    if (part.spec->section != nullptr) {
      block.coff_addr = part.spec->section->load_addr;
      block.coff_size = part.spec->section->size;
    }
    block.datawidth_bits = bits_of(part.spec->datawidth);
    blocks.push_back(block);
  }
  return blocks;
}

void fill_boot_table(report_boot_table& table) {
  table.present = boot_table_exists();
  if (!table.present) return;
  table.layout = current_run().boot_table->boot_format;
  table.mode = current_run().boot.mode;
  table.origin = current_run().boot.origin;
  table.page = current_run().boot.page;
  table.entry = current_run().boot.entry;
  table.entry_known = current_run().boot.entry != NOT_GIVEN;
  if (current_run().boot.entry_name != nullptr) table.entry_name = current_run().boot.entry_name;
  table.has_registers = current_run().boot_table->boot_format == 48;
  const uint32_t registers[REPORT_REGISTER_COUNT] = {
      current_run().boot.spc,   current_run().boot.spce, current_run().boot.arr,
      current_run().boot.bkr,   current_run().boot.tcsr, current_run().boot.trta,
      current_run().boot.swwsr, current_run().boot.bscr};
  for (int i = 0; i < REPORT_REGISTER_COUNT; ++i) table.registers[i] = registers[i];
  table.blocks = table_blocks();
}

report_range range_report(const memory_range& range) {
  report_range report;
  report.name = range.name;
  report.page = range.page;
  report.origin = range.origin;
  report.end = range.end;
  report.memwidth_bits = bits_of(range.memwidth);
  report.romwidth_bits = bits_of(range.romwidth);
  report.fill = range.fill;
  report.contents = report_contents(current_run().engine->placement.in_range(&range));
  // As in the text map: the files of a range are written once it gets
  // contents (or, under -image, always).
  if (report.contents.empty() && !current_run().settings.image) return report;
  const uint32_t rom_bits = static_cast<uint32_t>(report.romwidth_bits);
  const output_file* file = range.files;
  for (uint32_t i = 0; file != nullptr && i < static_cast<uint32_t>(range.nfiles);
       ++i, file = file->next) {
    report.files.push_back({file->name, i * rom_bits, (i + 1) * rom_bits - 1});
  }
  return report;
}

void fill_messages(std::vector<report_message>& messages) {
  messages.reserve(current_run().settings.messages.size());
  for (const run_message& message : current_run().settings.messages) {
    int severity = message.severity == SEV_WARNING ? REPORT_WARNING : REPORT_ERROR;
    messages.push_back({severity, message.text, message.file, message.line});
  }
}

bool write_report_file(const char* name, const char* what, const run_report& report,
                       void (*render)(const run_report&, out_stream&)) {
  out_stream out;
  if (!out.open(open_output(name), name)) return stop_conversion("cannot open %s %s", what, name);
  render(report, out);
  if (!out.close()) return stop_conversion("error writing %s %s", what, name);
  return true;
}

}  // namespace

run_report report_of_run() {
  run_report report;
  fill_run_facts(report);
  fill_boot_table(report.boot);
  for (const memory_range* range = current_run().memcfg->range_list; range != nullptr;
       range = range->next)
    report.ranges.push_back(range_report(*range));
  fill_messages(report.messages);
  // A read-back that fails ends the run before the reports are written:
  // a written report has either not read back or passed.
  report.verify_ran = current_run().settings.verify != 0;
  report.verify_passed = report.verify_ran;
  return report;
}

bool write_run_reports() {
  const char* json_name = current_run().settings.json_name;
  const char* svg_name = current_run().settings.svg_name;
  if (json_name == nullptr && svg_name == nullptr) return true;
  const run_report report = report_of_run();
  if (json_name != nullptr &&
      !write_report_file(json_name, "JSON map file", report, write_json_map))
    return false;
  return svg_name == nullptr ||
         write_report_file(svg_name, "memory picture file", report, write_memory_picture);
}
