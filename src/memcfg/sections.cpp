// Section specs: the SECTIONS directive's actions, the matching of specs to
// COFF sections with their output addresses, and the output order that the
// loader walks.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/conversion.h"
#include "base/shown_name.h"
#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "driver/settings.h"
#include "memcfg/memcfg.h"

static void take_in_section_list() {
  current_run().memcfg->listed_names.clear();
  current_run().memcfg->listed_head = current_run().memcfg->section_list;
  current_run().memcfg->listed_last = nullptr;
  for (section_spec* spec = current_run().memcfg->section_list; spec != nullptr;
       spec = spec->next) {
    current_run().memcfg->listed_names.insert(spec->name);
    current_run().memcfg->listed_last = spec;
  }
}

static void abandon(section_spec* spec) {
  spec->next = current_run().memcfg->abandoned_specs;
  current_run().memcfg->abandoned_specs = spec;
}

void begin_sections() {
  enter_directive_mode();
  if (current_run().memcfg->section_list != nullptr)
    emit_message(SEV_ERROR, "SECTIONS directive redefined");
}

void begin_section(const char* name) {
  if (current_run().memcfg->unfinished_spec != nullptr)
    abandon(current_run().memcfg->unfinished_spec);
  section_spec* spec = static_cast<section_spec*>(run_alloc(sizeof(section_spec)));
  *spec = section_spec{};
  spec->name = run_strdup(name);
  spec->paddr = NOT_GIVEN;
  spec->start_addr = NOT_GIVEN;
  spec->datawidth = -1;
  current_run().memcfg->cur_section = spec;
  current_run().memcfg->unfinished_spec = spec;
}

void set_section_boot() {
  if (current_run().memcfg->cur_section == nullptr) return;
  if (current_run().memcfg->cur_section->flags & SPEC_BOOT)
    emit_message(SEV_ERROR, "bootflag reset for %s", current_run().memcfg->cur_section->name);
  else
    current_run().memcfg->cur_section->flags |= SPEC_BOOT;
}

void set_section_paddr(uint32_t value) {
  if (current_run().memcfg->cur_section == nullptr) return;
  if (current_run().memcfg->cur_section->paddr != NOT_GIVEN ||
      (current_run().memcfg->cur_section->flags & SPEC_BOOT))
    emit_message(SEV_ERROR, "physical address redefined for %s",
                 current_run().memcfg->cur_section->name);
  else
    current_run().memcfg->cur_section->paddr = value;
  current_run().memcfg->cur_section->start_addr = current_run().memcfg->cur_section->paddr;
}

void set_section_datawidth(int32_t bits) {
  if (current_run().memcfg->cur_section == nullptr) return;
  if (current_run().memcfg->cur_section->datawidth != -1)
    emit_message(SEV_ERROR, "datawidth redefined for %s", current_run().memcfg->cur_section->name);
  if (!is_valid_width(bits)) {
    emit_message(SEV_WARNING, "illegal datawidth of %d specified for %s", bits,
                 current_run().memcfg->cur_section->name);
    return;
  }
  current_run().memcfg->cur_section->datawidth = bits / 8;
}

void end_section() {
  if (current_run().memcfg->cur_section == nullptr ||
      current_run().memcfg->cur_section != current_run().memcfg->unfinished_spec)
    return;
  current_run().memcfg->unfinished_spec = nullptr;
  if (current_run().memcfg->section_list != current_run().memcfg->listed_head ||
      (current_run().memcfg->listed_last != nullptr &&
       current_run().memcfg->listed_last->next != nullptr))
    take_in_section_list();
  if (!current_run().memcfg->listed_names.insert(current_run().memcfg->cur_section->name).second) {
    emit_message(SEV_WARNING, "duplicate section name '%s' (ignored)",
                 shown_name(current_run().memcfg->cur_section->name).c_str());
    abandon(current_run().memcfg->cur_section);
    return;
  }
  current_run().memcfg->cur_section->next = nullptr;
  if (current_run().memcfg->listed_last == nullptr)
    current_run().memcfg->section_list = current_run().memcfg->listed_head =
        current_run().memcfg->cur_section;
  else
    current_run().memcfg->listed_last->next = current_run().memcfg->cur_section;
  current_run().memcfg->listed_last = current_run().memcfg->cur_section;
}

bool select_sections() {
  if (current_run().memcfg->section_list == nullptr) {
    for (int i = 0; i < current_run().coff->nsections; ++i) {
      begin_section(current_run().coff->section_table[i].name);
      if (current_run().settings.bootload) set_section_boot();
      end_section();
    }
  } else if (current_run().settings.bootload) {
    emit_message(SEV_WARNING, "-boot option ignored and overridden by SECTIONS directive");
  }
  match_sections();
  return order_sections();
}

// The first section of section_table of each name.
class section_names {
 public:
  section_names() {
    first_of_name.reserve(
        current_run().coff->nsections > 0 ? static_cast<size_t>(current_run().coff->nsections) : 0);
    for (int i = 0; i < current_run().coff->nsections; ++i)
      first_of_name.emplace(current_run().coff->section_table[i].name, i);
  }
  section_header* find(const char* name) const {
    auto found = first_of_name.find(name);
    return found == first_of_name.end() ? nullptr
                                        : &current_run().coff->section_table[found->second];
  }

 private:
  std::unordered_map<std::string_view, int> first_of_name;
};

static bool has_initialized_data(const section_header& section) {
  return section.data_ptr != 0 && section.size != 0 &&
         (section.flags & (STYP_DSECT | STYP_NOLOAD)) == 0;
}

static bool is_copy_cinit(const section_header& section) {
  return (section.flags & STYP_COPY) && std::strcmp(section.name, ".cinit") == 0;
}

// The section address scaled from data-width units to memory-width units;
// wide data can push it past 32 bits.
static uint64_t scaled_address(uint32_t load_addr, int32_t datawidth, int32_t memwidth) {
  // Widths that are not positive cannot be scaled; keep the address.
  if (datawidth <= 0 || memwidth <= 0) return load_addr;
  if (datawidth >= memwidth) return static_cast<uint64_t>(datawidth / memwidth) * load_addr;
  return load_addr / static_cast<uint32_t>(memwidth / datawidth);
}

static void place_in_boot_table(section_spec* spec) {
  current_run().settings.bootload = 1;
  spec->paddr = spec->start_addr = current_run().boot.origin;
  spec->page = current_run().boot.page;
}

// Matches one spec and gives it its output address and page; true when the
// address was computed from the section's own.
static bool match_spec(section_spec* spec, const section_names& names) {
  if (spec->datawidth == -1) spec->datawidth = current_run().settings.datawidth;
  section_header* section = names.find(spec->name);
  if (section == nullptr) {
    emit_message(
        SEV_WARNING, "section %s not found in %s", shown_name(spec->name).c_str(),
        current_run().settings.coff_name != nullptr ? current_run().settings.coff_name : "");
    return false;
  }
  if (!has_initialized_data(*section)) return false;
  const section_header* base = section;
  if (is_copy_cinit(*section)) {
    if (current_run().settings.image && !(spec->flags & SPEC_BOOT)) {
      emit_message(SEV_WARNING, "can't convert RAM-model .cinit with -image");
      return false;
    }
    spec->flags |= SPEC_CINIT;
    if (const section_header* bss = names.find(".bss")) base = bss;
  }
  bool computed = !(spec->flags & SPEC_BOOT) && spec->paddr == NOT_GIVEN;
  uint64_t paddr =
      computed ? scaled_address(base->load_addr, spec->datawidth, current_run().settings.memwidth)
               : spec->paddr;
  if (paddr > UINT32_MAX) {
    emit_message(SEV_ERROR, "scaled address of %s does not fit 32 bits (ignored)",
                 shown_name(spec->name).c_str());
    return false;
  }
  spec->section = section;
  current_run().memcfg->nselected += 1;
  if (spec->flags & SPEC_BOOT) {
    place_in_boot_table(spec);
    return false;
  }
  spec->paddr = spec->start_addr = static_cast<uint32_t>(paddr);
  spec->page = base->page;
  return computed;
}

void match_sections() {
  current_run().settings.bootload = 0;
  current_run().memcfg->nselected = 0;
  bool address_computed = false;
  const section_names names;
  for (section_spec* spec = current_run().memcfg->section_list; spec != nullptr; spec = spec->next)
    if (match_spec(spec, names)) address_computed = true;
  if (!address_computed) return;
  for (memory_range* range = current_run().memcfg->range_list; range != nullptr;
       range = range->next)
    if (range->memwidth != current_run().settings.memwidth)
      emit_message(SEV_ERROR, "Use of memwidth in ROMS without paddr in SECTIONS.");
}

static bool yields_to_later(const section_spec* spec) {
  return (spec->flags & SPEC_CINIT) && (spec->flags & SPEC_BOOT);
}

// A matched spec and its place in section_list.
struct listed_spec {
  section_spec* spec;
  size_t position;
};

// Output order: page (signed), then output address (unsigned). Among equal
// positions the list order holds, except that a boot-loaded RAM-model
// .cinit gives way to every spec after it: such specs come last, and among
// themselves the later one first (each gives way to the next).
static bool comes_before(const listed_spec& a, const listed_spec& b) {
  if (a.spec->page != b.spec->page) return a.spec->page < b.spec->page;
  if (a.spec->paddr != b.spec->paddr) return a.spec->paddr < b.spec->paddr;
  const bool a_yields = yields_to_later(a.spec);
  const bool b_yields = yields_to_later(b.spec);
  if (a_yields != b_yields) return b_yields;
  return a_yields ? a.position > b.position : a.position < b.position;
}

// The matched specs not yet placed, in output order.
static std::vector<listed_spec> specs_in_order() {
  std::vector<listed_spec> order;
  size_t position = 0;
  for (section_spec* spec = current_run().memcfg->section_list; spec != nullptr;
       spec = spec->next, ++position)
    if (spec->section != nullptr && !(spec->flags & SPEC_PLACED)) order.push_back({spec, position});
  std::sort(order.begin(), order.end(), comes_before);
  return order;
}

static section_spec* find_bootstrap() {
  for (section_spec* spec = current_run().memcfg->section_list; spec != nullptr; spec = spec->next)
    if (spec->section != nullptr && !(spec->flags & SPEC_PLACED) &&
        std::strcmp(spec->name, current_run().boot.bootstrap) == 0)
      return spec;
  return nullptr;
}

// The new table being filled, and which headers of the old one it holds.
struct ordered_table {
  section_header* headers;
  int count;
  std::vector<bool> taken;
};

static void place_in_order(ordered_table& table, section_spec* spec) {
  table.taken[spec->section - current_run().coff->section_table] = true;
  table.headers[table.count] = *spec->section;
  spec->section = &table.headers[table.count];
  table.count += 1;
  spec->flags |= SPEC_PLACED;
}

bool order_sections() {
  ordered_table table{
      static_cast<section_header*>(
          run_alloc(sizeof(section_header) *
                    (current_run().coff->nsections > 0 ? current_run().coff->nsections : 1))),
      0,
      std::vector<bool>(current_run().coff->nsections > 0 ? current_run().coff->nsections : 0,
                        false)};
  if (current_run().boot.bootstrap != nullptr && current_run().boot.bootstrap[0] != '\0') {
    section_spec* first = find_bootstrap();
    if (first == nullptr) {
      return stop_conversion("bootstrap section %s not found", current_run().boot.bootstrap);
    }
    place_in_order(table, first);
  }
  for (const listed_spec& next : specs_in_order()) place_in_order(table, next.spec);
  for (int i = 0; i < current_run().coff->nsections; ++i)
    if (!table.taken[i]) table.headers[table.count++] = current_run().coff->section_table[i];
  // The old table stays allocated: whoever made it decides how it is freed,
  // and nothing of the run is freed before its end (this one goes with the
  // run's memory).
  current_run().coff->section_table = table.headers;
  return true;
}
