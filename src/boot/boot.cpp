// The boot-loader table: a stream of 16-bit words (optional header, one
// block per boot-loaded section, terminating zero) placed at consecutive
// addresses from boot.origin through the ordinary placement routine.
//
//   layout 48: control, registers..., entry hi, entry lo,
//              { size, dest hi, dest lo, data... }..., 0
//   layout 45: { dest, size, data... }..., 0
//   layout 0:  { dest, size - 1, data... }..., 0
#include "boot/boot.h"

#include "base/conversion.h"
#include "driver/settings.h"
#include "memcfg/memcfg.h"

namespace {

constexpr uint32_t CONTROL_MARK = 0xAA;
constexpr int CONTROL_WIDTH_SHIFT = 11;

section_spec* prepare_table_owner() {
  current_run().boot_table->table_owner = section_spec{};
  current_run().boot_table->table_owner.name = current_run().boot_table->table_owner_name;
  current_run().boot_table->table_owner.paddr = current_run().boot.origin;
  current_run().boot_table->table_owner.start_addr = current_run().boot.origin;
  current_run().boot_table->table_owner.page = current_run().boot.page;
  current_run().boot_table->table_owner.datawidth = 2;
  current_run().boot_table->table_owner.flags = SPEC_BOOT;
  return &current_run().boot_table->table_owner;
}

// Keeps the table owner's placement record across the words of one run, so
// that an unplaceable word is reported once, as for a section.
section_spec* table_owner_spec() {
  if (current_run().boot_table->table_owner.name == nullptr) return prepare_table_owner();
  current_run().boot_table->table_owner.page = current_run().boot.page;
  return &current_run().boot_table->table_owner;
}

bool boot_data_up_to_date(const boot_data_record& record) {
  const section_spec* list = current_run().memcfg->section_list;
  return record.made && record.head == list &&
         (record.tail == nullptr || record.tail->next == nullptr);
}

void take_boot_data(boot_data_record& record, section_spec* spec, size_t at) {
  if (record.last == nullptr || at > record.last_position) {
    record.last = spec;
    record.last_position = at;
  }
}

void make_boot_data_record(boot_data_record& record) {
  record = boot_data_record{};
  record.made = true;
  record.head = current_run().memcfg->section_list;
  size_t at = 0;
  for (section_spec* spec = current_run().memcfg->section_list; spec != nullptr;
       spec = spec->next, ++at) {
    record.tail = spec;
    if (!(spec->flags & SPEC_BOOT)) continue;
    record.position.emplace(spec, at);
    if (spec->range != nullptr) take_boot_data(record, spec, at);
  }
}

section_spec* last_boot_spec_with_data() {
  boot_data_record& record = current_run().boot_table->boot_data;
  if (!boot_data_up_to_date(record)) make_boot_data_record(record);
  return record.last;
}

bool bootstrap_given() {
  return current_run().boot.bootstrap != nullptr && current_run().boot.bootstrap[0] != '\0';
}

// The words of one part of the table, placed on behalf of one owner.
struct table_words {
  word_placer& placer;
  section_spec* owner;
  void put(uint32_t value) const { put_boot_word(placer, value, owner); }
};

void write_register_words(const table_words& out) {
  switch (current_run().boot.mode) {
    case BOOT_COMM:
      out.put(current_run().boot.spc);
      out.put(current_run().boot.tcsr);
      out.put(current_run().boot.trta);
      break;
    case BOOT_SERIAL:
      out.put(current_run().boot.spc);
      out.put(current_run().boot.spce);
      out.put(current_run().boot.arr);
      out.put(current_run().boot.bkr);
      break;
    case BOOT_WARM:
      out.put(current_run().boot.swwsr);
      out.put(current_run().boot.bscr);
      out.put(0);
      break;
    default:  // parallel, or no mode given
      out.put(current_run().boot.swwsr);
      out.put(current_run().boot.bscr);
      break;
  }
}

void write_block_header(const table_words& out, uint32_t destination, uint32_t size) {
  switch (current_run().boot_table->boot_format) {
    case 48:
      out.put(size);
      out.put(destination >> 16);
      out.put(destination);
      break;
    case 45:
      out.put(destination);
      out.put(size);
      break;
    default:
      out.put(destination);
      out.put(size - 1);
      break;
  }
}

}  // namespace

void put_boot_word(word_placer& placer, uint32_t value, section_spec* owner) {
  // The words of a table cut short by a fatal message go nowhere.
  if (run_stopped()) return;
  placer.place_word(value & 0xFFFF, current_run().boot.next_addr, owner);
  // A 16-bit word takes two addresses of an 8-bit memory, one otherwise.
  current_run().boot.next_addr += current_run().boot.memwidth == 1 ? 2 : 1;
}

bool write_boot_header(word_placer& placer, section_spec* owner) {
  if (current_run().boot_table->boot_format != 48) return true;
  const table_words out{placer, owner};
  out.put((static_cast<uint32_t>(current_run().boot.memwidth) << CONTROL_WIDTH_SHIFT) |
          CONTROL_MARK);
  write_register_words(out);
  out.put(current_run().boot.entry >> 16);
  out.put(current_run().boot.entry & 0xFFFF);
  return !run_stopped();
}

bool start_boot_block(word_placer& placer, uint32_t destination, uint32_t size,
                      section_spec* owner) {
  // Whether the bootstrap block is still open decides below whether it
  // needs its terminating word; a table already closed by an ordinary
  // section has one.
  bool table_was_open = current_run().boot_table->boot_state != 0;
  current_run().boot_table->boot_state = 1;
  int block = ++current_run().boot_table->boot_block_count;

  // The bootstrap block ends with its own terminating word.
  if (bootstrap_given() && block == 2 && table_was_open && !close_boot_table(placer)) return false;
  current_run().boot_table->boot_state = 1;
  // The header and the block header belong to the block they introduce.
  placer.begin_table_block(owner);
  bool header_due = !bootstrap_given() ? block == 1
                    : block == 1       ? current_run().boot.bootstrap_global != 0
                    : block == 2       ? current_run().boot.bootstrap_global == 0
                                       : false;
  if (header_due && !write_boot_header(placer, owner)) return false;

  if (block == 2 && current_run().boot_table->boot_format != 48) {
    emit_message(SEV_WARNING, "more than one section in boot loader table");
  }
  write_block_header({placer, owner}, destination, size);
  if (run_stopped()) return false;
  current_run().boot_table->boot_state = 2;
  return true;
}

void note_spec_with_data(section_spec& spec) {
  boot_data_record& record = current_run().boot_table->boot_data;
  // Before the record is made, making it reads every spec's range.
  if (!record.made || !(spec.flags & SPEC_BOOT)) return;
  // Records that no list holds (the table's own owner) are not found.
  auto found = record.position.find(&spec);
  if (found != record.position.end()) take_boot_data(record, &spec, found->second);
}

bool close_boot_table(word_placer& placer) {
  current_run().boot_table->boot_state = 1;
  section_spec* owner = last_boot_spec_with_data();
  if (current_run().boot.mode != BOOT_WARM)
    put_boot_word(placer, 0, owner != nullptr ? owner : table_owner_spec());
  if (run_stopped()) return false;
  current_run().boot_table->boot_state = 0;
  return true;
}

bool write_warm_table(word_placer& placer) {
  // The warm-boot table always stands on the table's page. The section spec current
  // at this moment is only the one before the piece that triggered the
  // table (at the first piece, whatever section selection left there),
  // often on another page: placing the table for it would put the table
  // there and finish the ranges that the following data belong to.
  current_run().boot_table->boot_state = 1;
  if (!write_boot_header(placer, table_owner_spec()) || !close_boot_table(placer)) return false;
  current_run().boot_table->warm_pending = 0;
  return true;
}
