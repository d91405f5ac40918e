// The boot-loader table: a stream of 16-bit words (optional header, one
// block per boot-loaded section, terminating zero) placed at consecutive
// addresses from boot.origin through the ordinary placement routine.
//
//   layout 48: control, registers..., entry hi, entry lo,
//              { size, dest hi, dest lo, data... }..., 0
//   layout 45: { dest, size, data... }..., 0
//   layout 0:  { dest, size - 1, data... }..., 0
#include "boot/boot.h"

#include <initializer_list>
#include <utility>

#include "base/conversion.h"
#include "memcfg/memcfg.h"

namespace {

constexpr uint32_t CONTROL_MARK = 0xAA;
constexpr int CONTROL_WIDTH_SHIFT = 11;

const section_spec* prepare_table_owner(conversion& cv) {
  cv.boot_table->table_owner = section_spec{};
  cv.boot_table->table_owner.name = cv.boot_table->table_owner_name;
  cv.boot_table->table_owner.paddr = cv.boot.origin;
  cv.boot_table->table_owner.page = cv.boot.page;
  cv.boot_table->table_owner.datawidth = 2;
  cv.boot_table->table_owner.flags = SPEC_BOOT;
  return &cv.boot_table->table_owner;
}

// Keeps the table owner's placement record across the words of one run, so
// that an unplaceable word is reported once, as for a section.
const section_spec* table_owner_spec(conversion& cv) {
  if (cv.boot_table->table_owner.name == nullptr) return prepare_table_owner(cv);
  cv.boot_table->table_owner.page = cv.boot.page;
  return &cv.boot_table->table_owner;
}

void take_boot_data(boot_data_record& record, const section_spec* spec, size_t at) {
  if (record.last == nullptr || at > record.last_position) {
    record.last = spec;
    record.last_position = at;
  }
}

void make_boot_data_record(const conversion& cv, boot_data_record& record) {
  std::unordered_set<const section_spec*> with_data = std::move(record.with_data);
  record = boot_data_record{};
  record.made = true;
  size_t at = 0;
  for (const section_spec* spec = cv.memcfg->section_list; spec != nullptr;
       spec = spec->next, ++at) {
    if (!(spec->flags & SPEC_BOOT)) continue;
    record.position.emplace(spec, at);
    if (with_data.count(spec) != 0) take_boot_data(record, spec, at);
  }
  record.with_data = std::move(with_data);
}

const section_spec* last_boot_spec_with_data(conversion& cv) {
  boot_data_record& record = cv.boot_table->boot_data;
  // The section list is complete before the data pass and does not change
  // during it, so the record is made once, at its first use.
  if (!record.made) make_boot_data_record(cv, record);
  return record.last;
}

bool bootstrap_given(const conversion& cv) {
  return cv.boot.bootstrap != nullptr && cv.boot.bootstrap[0] != '\0';
}

// The words of one part of the table, placed on behalf of one owner; false
// as soon as one of them ends the conversion.
struct table_words {
  conversion& cv;
  word_placer& placer;
  const section_spec* owner;
  bool put(std::initializer_list<uint32_t> values) const {
    for (uint32_t value : values)
      if (!put_boot_word(cv, placer, value, owner)) return false;
    return true;
  }
};

bool write_register_words(const table_words& out) {
  const boot_settings_record& boot = out.cv.boot;
  switch (boot.mode) {
    case BOOT_COMM:
      return out.put({boot.spc, boot.tcsr, boot.trta});
    case BOOT_SERIAL:
      return out.put({boot.spc, boot.spce, boot.arr, boot.bkr});
    case BOOT_WARM:
      return out.put({boot.swwsr, boot.bscr, 0});
    default:  // parallel, or no mode given
      return out.put({boot.swwsr, boot.bscr});
  }
}

bool write_block_header(const table_words& out, uint32_t destination, uint32_t size) {
  switch (out.cv.boot_table->boot_format) {
    case 48:
      return out.put({size, destination >> 16, destination});
    case 45:
      return out.put({destination, size});
    default:
      return out.put({destination, size - 1});
  }
}

}  // namespace

bool put_boot_word(conversion& cv, word_placer& placer, uint32_t value, const section_spec* owner) {
  const bool placed = placer.place_word(value & 0xFFFF, cv.boot_table->next_addr, owner);
  // A 16-bit word takes two addresses of an 8-bit memory, one otherwise.
  cv.boot_table->next_addr += cv.boot.memwidth == 1 ? 2 : 1;
  return placed;
}

bool write_boot_header(conversion& cv, word_placer& placer, const section_spec* owner) {
  if (cv.boot_table->boot_format != 48) return true;
  const table_words out{cv, placer, owner};
  return out.put(
             {(static_cast<uint32_t>(cv.boot.memwidth) << CONTROL_WIDTH_SHIFT) | CONTROL_MARK}) &&
         write_register_words(out) && out.put({cv.boot.entry >> 16, cv.boot.entry & 0xFFFF});
}

bool start_boot_block(conversion& cv, word_placer& placer, uint32_t destination, uint32_t size,
                      const section_spec* owner) {
  // Whether the bootstrap block is still open decides below whether it
  // needs its terminating word; a table already closed by an ordinary
  // section has one.
  bool table_was_open = cv.boot_table->boot_state != 0;
  cv.boot_table->boot_state = 1;
  int block = ++cv.boot_table->boot_block_count;

  // The bootstrap block ends with its own terminating word.
  if (bootstrap_given(cv) && block == 2 && table_was_open && !close_boot_table(cv, placer))
    return false;
  cv.boot_table->boot_state = 1;
  // The header and the block header belong to the block they introduce.
  placer.begin_table_block(owner);
  bool header_due = !bootstrap_given(cv) ? block == 1
                    : block == 1         ? cv.boot.bootstrap_global != 0
                    : block == 2         ? cv.boot.bootstrap_global == 0
                                         : false;
  if (header_due && !write_boot_header(cv, placer, owner)) return false;

  if (block == 2 && cv.boot_table->boot_format != 48) {
    emit_message(cv, SEV_WARNING, "more than one section in boot loader table");
  }
  if (!write_block_header({cv, placer, owner}, destination, size)) return false;
  cv.boot_table->boot_state = 2;
  return true;
}

void note_spec_with_data(conversion& cv, const section_spec& spec) {
  boot_data_record& record = cv.boot_table->boot_data;
  if (!(spec.flags & SPEC_BOOT)) return;
  record.with_data.insert(&spec);
  // Before the record is made, making it takes every section entry noted.
  if (!record.made) return;
  // Records that no list holds (the table's own owner) are not found.
  auto found = record.position.find(&spec);
  if (found != record.position.end()) take_boot_data(record, &spec, found->second);
}

bool close_boot_table(conversion& cv, word_placer& placer) {
  cv.boot_table->boot_state = 1;
  const section_spec* owner = last_boot_spec_with_data(cv);
  if (cv.boot.mode != BOOT_WARM &&
      !put_boot_word(cv, placer, 0, owner != nullptr ? owner : table_owner_spec(cv)))
    return false;
  cv.boot_table->boot_state = 0;
  return true;
}

bool write_warm_table(conversion& cv, word_placer& placer) {
  // The warm-boot table always stands on the table's page. The section entry current
  // at this moment is only the one before the piece that triggered the
  // table (at the first piece, whatever section selection left there),
  // often on another page: placing the table for it would put the table
  // there and finish the ranges that the following data belong to.
  cv.boot_table->boot_state = 1;
  if (!write_boot_header(cv, placer, table_owner_spec(cv)) || !close_boot_table(cv, placer))
    return false;
  cv.boot_table->warm_pending = 0;
  return true;
}
