// The run report filled from the finished run, and the -json and -svg files.
#include "map/report_of_run.h"

#include <unordered_set>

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
  if (boot.mode == BOOT_WARM) return true;
  for (const section_spec* spec = section_list; spec != nullptr; spec = spec->next) {
    if (spec->section != nullptr && (spec->flags & SPEC_BOOT)) return true;
  }
  return false;
}

void fill_run_facts(run_report& report) {
  report.program_version = PROGRAM_VERSION;
  if (conversion_settings.coff_name != nullptr) report.input_file = conversion_settings.coff_name;
  report.coff_version = coff_version - 0xC0;
  report.target_id = coff_header.target_id;
  report.entry_point = entry_point;
  report.entry_point_known = coff_header.opthdr_size == OPTHDR_SIZE;
  int row = conversion_settings.format;
  if (row >= 0 && row < FORMAT_COUNT) report.format = format_table[row].name;
  report.datawidth_bits = bits_of(conversion_settings.datawidth);
  report.memwidth_bits = bits_of(conversion_settings.memwidth);
  report.romwidth_bits = bits_of(conversion_settings.romwidth);
  report.order = conversion_settings.order;
  report.image = conversion_settings.image != 0;
  report.zero = conversion_settings.zero != 0;
  report.byte = conversion_settings.byte != 0;
}

// The blocks in the order the table holds them: the order in which the
// placement wrote their words. A section's block is listed once, also
// when it runs on into another range.
std::vector<report_boot_block> table_blocks() {
  std::vector<report_boot_block> blocks;
  std::unordered_set<const section_spec*> listed;
  for (const placed_stretch& part : placement.stretches()) {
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
  table.layout = boot_format;
  table.mode = boot.mode;
  table.origin = boot.origin;
  table.page = boot.page;
  table.entry = boot.entry;
  table.entry_known = boot.entry != NOT_GIVEN;
  if (boot.entry_name != nullptr) table.entry_name = boot.entry_name;
  table.has_registers = boot_format == 48;
  const uint32_t registers[REPORT_REGISTER_COUNT] = {boot.spc,  boot.spce, boot.arr,   boot.bkr,
                                                     boot.tcsr, boot.trta, boot.swwsr, boot.bscr};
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
  report.contents = report_contents(placement.in_range(&range));
  // As in the text map: the files of a range are written once it gets
  // contents (or, under -image, always).
  if (report.contents.empty() && !conversion_settings.image) return report;
  const uint32_t rom_bits = static_cast<uint32_t>(report.romwidth_bits);
  const output_file* file = range.files;
  for (uint32_t i = 0; file != nullptr && i < static_cast<uint32_t>(range.nfiles);
       ++i, file = file->next) {
    report.files.push_back({file->name, i * rom_bits, (i + 1) * rom_bits - 1});
  }
  return report;
}

void fill_messages(std::vector<report_message>& messages) {
  messages.reserve(conversion_settings.messages.size());
  for (const run_message& message : conversion_settings.messages) {
    int severity = message.severity == SEV_WARNING ? REPORT_WARNING : REPORT_ERROR;
    messages.push_back({severity, message.text, message.file, message.line});
  }
}

void write_report_file(const char* name, const char* what, const run_report& report,
                       void (*render)(const run_report&, out_stream&)) {
  out_stream out;
  if (!out.open(open_output(name), name)) emit_message(SEV_FATAL, "cannot open %s %s", what, name);
  render(report, out);
  if (!out.close()) emit_message(SEV_FATAL, "error writing %s %s", what, name);
}

}  // namespace

run_report report_of_run() {
  run_report report;
  fill_run_facts(report);
  fill_boot_table(report.boot);
  for (const memory_range* range = range_list; range != nullptr; range = range->next)
    report.ranges.push_back(range_report(*range));
  fill_messages(report.messages);
  // A read-back that fails ends the run before the reports are written:
  // a written report has either not read back or passed.
  report.verify_ran = conversion_settings.verify != 0;
  report.verify_passed = report.verify_ran;
  return report;
}

void write_run_reports() {
  const char* json_name = conversion_settings.json_name;
  const char* svg_name = conversion_settings.svg_name;
  if (json_name == nullptr && svg_name == nullptr) return;
  const run_report report = report_of_run();
  if (json_name != nullptr) write_report_file(json_name, "JSON map file", report, write_json_map);
  if (svg_name != nullptr)
    write_report_file(svg_name, "memory picture file", report, write_memory_picture);
}
