// The boot-loader table: a stream of 16-bit words (optional header, one
// block per boot-loaded section, terminating zero) placed at consecutive
// addresses from boot.origin through the ordinary placement routine.
//
//   layout 48: control, registers..., entry hi, entry lo,
//              { size, dest hi, dest lo, data... }..., 0
//   layout 45: { dest, size, data... }..., 0
//   layout 0:  { dest, size - 1, data... }..., 0
#include "boot/boot.h"

#include <unordered_map>

#include "driver/settings.h"
#include "memcfg/memcfg.h"

thread_local int boot_format;
thread_local int boot_state;
thread_local int boot_block_count;
thread_local int warm_pending;

namespace {

constexpr uint32_t CONTROL_MARK = 0xAA;
constexpr int CONTROL_WIDTH_SHIFT = 11;

// Table words are placed on behalf of a spec, whose page decides where they
// land. The warm-boot table, and a terminating word while no boot-loaded
// section has received data, stand on the table's own page through this
// record, which no section list holds, so no section's placement record or
// warning is spent on them.
thread_local section_spec table_owner;
thread_local char table_owner_name[] = "boot table";

section_spec* prepare_table_owner() {
  table_owner = section_spec{};
  table_owner.name = table_owner_name;
  table_owner.paddr = boot.origin;
  table_owner.start_addr = boot.origin;
  table_owner.page = boot.page;
  table_owner.datawidth = 2;
  table_owner.flags = SPEC_BOOT;
  return &table_owner;
}

// Keeps the table owner's placement record across the words of one run, so
// that an unplaceable word is reported once, as for a section.
section_spec* table_owner_spec() {
  if (table_owner.name == nullptr) return prepare_table_owner();
  table_owner.page = boot.page;
  return &table_owner;
}

// The last boot-loaded spec of section_list that has received data. A spec
// never loses its data, so the record only moves down the list as specs
// are noted. It is made from the list at its first use and again when the
// list has grown or been replaced since (tests build theirs step by step,
// with ranges set by hand).
struct boot_data_record {
  bool made = false;
  const section_spec* head = nullptr;
  const section_spec* tail = nullptr;
  std::unordered_map<const section_spec*, size_t> position;  // boot-loaded specs
  section_spec* last = nullptr;
  size_t last_position = 0;

  bool up_to_date() const {
    return made && head == section_list && (tail == nullptr || tail->next == nullptr);
  }

  void take(section_spec* spec, size_t at) {
    if (last == nullptr || at > last_position) {
      last = spec;
      last_position = at;
    }
  }

  void make() {
    *this = boot_data_record{};
    made = true;
    head = section_list;
    size_t at = 0;
    for (section_spec* spec = section_list; spec != nullptr; spec = spec->next, ++at) {
      tail = spec;
      if (!(spec->flags & SPEC_BOOT)) continue;
      position.emplace(spec, at);
      if (spec->range != nullptr) take(spec, at);
    }
  }
};
thread_local boot_data_record boot_data;

section_spec* last_boot_spec_with_data() {
  if (!boot_data.up_to_date()) boot_data.make();
  return boot_data.last;
}

bool bootstrap_given() { return boot.bootstrap != nullptr && boot.bootstrap[0] != '\0'; }

// The words of one part of the table, placed on behalf of one owner.
struct table_words {
  word_placer& placer;
  section_spec* owner;
  void put(uint32_t value) const { put_boot_word(placer, value, owner); }
};

void write_register_words(const table_words& out) {
  switch (boot.mode) {
    case BOOT_COMM:
      out.put(boot.spc);
      out.put(boot.tcsr);
      out.put(boot.trta);
      break;
    case BOOT_SERIAL:
      out.put(boot.spc);
      out.put(boot.spce);
      out.put(boot.arr);
      out.put(boot.bkr);
      break;
    case BOOT_WARM:
      out.put(boot.swwsr);
      out.put(boot.bscr);
      out.put(0);
      break;
    default:  // parallel, or no mode given
      out.put(boot.swwsr);
      out.put(boot.bscr);
      break;
  }
}

void write_block_header(const table_words& out, uint32_t destination, uint32_t size) {
  switch (boot_format) {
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

void reset_boot_state() {
  boot_format = 0;
  boot_state = 0;
  boot_block_count = 0;
  warm_pending = 0;
  table_owner = section_spec{};
  boot_data = boot_data_record{};
}

void put_boot_word(word_placer& placer, uint32_t value, section_spec* owner) {
  // The words of a table cut short by a fatal message go nowhere.
  if (run_stopped()) return;
  placer.place_word(value & 0xFFFF, boot.next_addr, owner);
  // A 16-bit word takes two addresses of an 8-bit memory, one otherwise.
  boot.next_addr += boot.memwidth == 1 ? 2 : 1;
}

bool write_boot_header(word_placer& placer, section_spec* owner) {
  if (boot_format != 48) return true;
  const table_words out{placer, owner};
  out.put((static_cast<uint32_t>(boot.memwidth) << CONTROL_WIDTH_SHIFT) | CONTROL_MARK);
  write_register_words(out);
  out.put(boot.entry >> 16);
  out.put(boot.entry & 0xFFFF);
  return !run_stopped();
}

bool start_boot_block(word_placer& placer, uint32_t destination, uint32_t size,
                      section_spec* owner) {
  // Whether the bootstrap block is still open decides below whether it
  // needs its terminating word; a table already closed by an ordinary
  // section has one.
  bool table_was_open = boot_state != 0;
  boot_state = 1;
  int block = ++boot_block_count;

  // The bootstrap block ends with its own terminating word.
  if (bootstrap_given() && block == 2 && table_was_open && !close_boot_table(placer)) return false;
  boot_state = 1;
  // The header and the block header belong to the block they introduce.
  placer.begin_table_block(owner);
  bool header_due = !bootstrap_given() ? block == 1
                    : block == 1       ? boot.bootstrap_global != 0
                    : block == 2       ? boot.bootstrap_global == 0
                                       : false;
  if (header_due && !write_boot_header(placer, owner)) return false;

  if (block == 2 && boot_format != 48) {
    emit_message(SEV_WARNING, "more than one section in boot loader table");
  }
  write_block_header({placer, owner}, destination, size);
  if (run_stopped()) return false;
  boot_state = 2;
  return true;
}

void note_spec_with_data(section_spec& spec) {
  // Before the record is made, making it reads every spec's range.
  if (!boot_data.made || !(spec.flags & SPEC_BOOT)) return;
  // Records that no list holds (the table's own owner) are not found.
  auto found = boot_data.position.find(&spec);
  if (found != boot_data.position.end()) boot_data.take(&spec, found->second);
}

bool close_boot_table(word_placer& placer) {
  boot_state = 1;
  section_spec* owner = last_boot_spec_with_data();
  if (boot.mode != BOOT_WARM)
    put_boot_word(placer, 0, owner != nullptr ? owner : table_owner_spec());
  if (run_stopped()) return false;
  boot_state = 0;
  return true;
}

bool write_warm_table(word_placer& placer) {
  // The warm-boot table always stands on the table's page. The section spec current
  // at this moment is only the one before the piece that triggered the
  // table (at the first piece, whatever section selection left there),
  // often on another page: placing the table for it would put the table
  // there and finish the ranges that the following data belong to.
  boot_state = 1;
  if (!write_boot_header(placer, table_owner_spec()) || !close_boot_table(placer)) return false;
  warm_pending = 0;
  return true;
}
