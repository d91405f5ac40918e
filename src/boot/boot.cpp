// The boot-loader table: a stream of 16-bit words (optional header, one
// block per boot-loaded section, terminating zero) placed at consecutive
// addresses from boot.origin through the ordinary placement routine.
//
//   layout 48: control, registers..., entry hi, entry lo,
//              { size, dest hi, dest lo, data... }..., 0
//   layout 45: { dest, size, data... }..., 0
//   layout 0:  { dest, size - 1, data... }..., 0
#include "boot/boot.h"

#include "driver/settings.h"
#include "engine/engine.h"
#include "memcfg/memcfg.h"

int boot_format;
int boot_state;
int boot_block_count;
int warm_pending;
boot_word_fn boot_word_writer = place_boot_word;

namespace {

constexpr uint32_t CONTROL_MARK = 0xAA;
constexpr int CONTROL_WIDTH_SHIFT = 11;

// Table words are placed on behalf of a spec, whose page decides where they
// land. The warm-boot table, and a terminating word while no boot-loaded
// section has received data, stand on the table's own page through this
// record, which no section list holds, so no section's placement record or
// warning is spent on them.
section_spec table_owner;
char table_owner_name[] = "boot table";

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

section_spec* last_boot_spec_with_data() {
  section_spec* last = nullptr;
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next) {
    if ((spec->flags & SPEC_BOOT) && spec->range != nullptr) last = spec;
  }
  return last;
}

bool bootstrap_given() { return boot.bootstrap != nullptr && boot.bootstrap[0] != '\0'; }

void write_register_words() {
  switch (boot.mode) {
    case BOOT_COMM:
      put_boot_word(boot.spc);
      put_boot_word(boot.tcsr);
      put_boot_word(boot.trta);
      break;
    case BOOT_SERIAL:
      put_boot_word(boot.spc);
      put_boot_word(boot.spce);
      put_boot_word(boot.arr);
      put_boot_word(boot.bkr);
      break;
    case BOOT_WARM:
      put_boot_word(boot.swwsr);
      put_boot_word(boot.bscr);
      put_boot_word(0);
      break;
    default:  // parallel, or no mode given
      put_boot_word(boot.swwsr);
      put_boot_word(boot.bscr);
      break;
  }
}

void write_block_header(uint32_t destination, uint32_t size) {
  switch (boot_format) {
    case 48:
      put_boot_word(size);
      put_boot_word(destination >> 16);
      put_boot_word(destination);
      break;
    case 45:
      put_boot_word(destination);
      put_boot_word(size);
      break;
    default:
      put_boot_word(destination);
      put_boot_word(size - 1);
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
  boot_word_writer = place_boot_word;
}

void place_boot_word(uint32_t value, uint32_t addr) {
  uint8_t word[2];
  store_value(value, word, 2);
  place_bytes(word, 2, addr);
}

void put_boot_word(uint32_t value) {
  boot_word_writer(value & 0xFFFF, boot.next_addr);
  boot.next_addr += units_for(2, boot.memwidth);
}

void write_boot_header() {
  if (boot_format != 48) return;
  put_boot_word((static_cast<uint32_t>(boot.memwidth) << CONTROL_WIDTH_SHIFT) | CONTROL_MARK);
  write_register_words();
  put_boot_word(boot.entry >> 16);
  put_boot_word(boot.entry & 0xFFFF);
}

void start_boot_block(uint32_t destination, uint32_t size) {
  // Whether the bootstrap block is still open decides below whether it
  // needs its terminating word; a table already closed by an ordinary
  // section has one.
  bool table_was_open = boot_state != 0;
  boot_state = 1;
  int block = ++boot_block_count;

  // The bootstrap block ends with its own terminating word.
  if (bootstrap_given() && block == 2 && table_was_open) close_boot_table();
  boot_state = 1;
  // The header and the block header belong to the block they introduce.
  placement.begin_table_block(cur_section);
  if (!bootstrap_given()) {
    if (block == 1) write_boot_header();
  } else if (block == 1) {
    if (boot.bootstrap_global) write_boot_header();
  } else if (block == 2) {
    if (!boot.bootstrap_global) write_boot_header();
  }

  if (block == 2 && boot_format != 48) {
    emit_message(SEV_WARNING, "more than one section in boot loader table");
  }
  write_block_header(destination, size);
  boot_state = 2;
}

void close_boot_table() {
  boot_state = 1;
  section_spec* set_aside = cur_section;
  section_spec* owner = last_boot_spec_with_data();
  cur_section = owner != nullptr ? owner : table_owner_spec();
  if (boot.mode != BOOT_WARM) put_boot_word(0);
  cur_section = set_aside;
  boot_state = 0;
}

void write_warm_table() {
  // The warm-boot table always stands on the table's page. The section spec current
  // at this moment is only the one before the piece that triggered the
  // table (at the first piece, whatever section selection left there),
  // often on another page: placing the table for it would put the table
  // there and finish the ranges that the following data belong to.
  boot_state = 1;
  section_spec* set_aside = cur_section;
  cur_section = table_owner_spec();
  write_boot_header();
  close_boot_table();
  cur_section = set_aside;
  warm_pending = 0;
}
