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

#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "driver/settings.h"
#include "driver/shown_name.h"
#include "memcfg/memcfg.h"

thread_local section_spec* section_list;
thread_local section_spec* cur_section;
thread_local int32_t nselected;

// The section spec begun last and not yet ended. One that a syntax error cut short,
// or a duplicate, goes to the abandoned list, so that like every record it
// lives to the end of the run instead of being lost.
static thread_local section_spec* unfinished_spec;
static thread_local section_spec* abandoned_specs;

// The names of section_list, for the duplicate check, and the section spec that
// end_section appended last. They describe the list as long as its head is
// the one they were made for and the last spec is still its end; a list
// changed by other hands is taken in again, once.
static thread_local std::unordered_set<std::string_view> listed_names;
static thread_local section_spec* listed_head;
static thread_local section_spec* listed_last;

static void take_in_section_list() {
  listed_names.clear();
  listed_head = section_list;
  listed_last = nullptr;
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next) {
    listed_names.insert(spec->name);
    listed_last = spec;
  }
}

static void abandon(section_spec* spec) {
  spec->next = abandoned_specs;
  abandoned_specs = spec;
}

void reset_section_state() {
  section_list = nullptr;
  cur_section = nullptr;
  unfinished_spec = nullptr;
  abandoned_specs = nullptr;
  nselected = 0;
  listed_names.clear();
  listed_head = nullptr;
  listed_last = nullptr;
}

void begin_sections() {
  enter_directive_mode();
  if (section_list != nullptr) emit_message(SEV_ERROR, "SECTIONS directive redefined");
}

void begin_section(const char* name) {
  if (unfinished_spec != nullptr) abandon(unfinished_spec);
  section_spec* spec = static_cast<section_spec*>(run_alloc(sizeof(section_spec)));
  *spec = section_spec{};
  spec->name = run_strdup(name);
  spec->paddr = NOT_GIVEN;
  spec->start_addr = NOT_GIVEN;
  spec->datawidth = -1;
  cur_section = spec;
  unfinished_spec = spec;
}

void set_section_boot() {
  if (cur_section == nullptr) return;
  if (cur_section->flags & SPEC_BOOT)
    emit_message(SEV_ERROR, "bootflag reset for %s", cur_section->name);
  else
    cur_section->flags |= SPEC_BOOT;
}

void set_section_paddr(uint32_t value) {
  if (cur_section == nullptr) return;
  if (cur_section->paddr != NOT_GIVEN || (cur_section->flags & SPEC_BOOT))
    emit_message(SEV_ERROR, "physical address redefined for %s", cur_section->name);
  else
    cur_section->paddr = value;
  cur_section->start_addr = cur_section->paddr;
}

void set_section_datawidth(int32_t bits) {
  if (cur_section == nullptr) return;
  if (cur_section->datawidth != -1)
    emit_message(SEV_ERROR, "datawidth redefined for %s", cur_section->name);
  if (!is_valid_width(bits)) {
    emit_message(SEV_WARNING, "illegal datawidth of %d specified for %s", bits, cur_section->name);
    return;
  }
  cur_section->datawidth = bits / 8;
}

void end_section() {
  if (cur_section == nullptr || cur_section != unfinished_spec) return;
  unfinished_spec = nullptr;
  if (section_list != listed_head || (listed_last != nullptr && listed_last->next != nullptr))
    take_in_section_list();
  if (!listed_names.insert(cur_section->name).second) {
    emit_message(SEV_WARNING, "duplicate section name '%s' (ignored)",
                 shown_name(cur_section->name).c_str());
    abandon(cur_section);
    return;
  }
  cur_section->next = nullptr;
  if (listed_last == nullptr)
    section_list = listed_head = cur_section;
  else
    listed_last->next = cur_section;
  listed_last = cur_section;
}

bool select_sections() {
  if (section_list == nullptr) {
    for (int i = 0; i < nsections; ++i) {
      begin_section(section_table[i].name);
      if (conversion_settings.bootload) set_section_boot();
      end_section();
    }
  } else if (conversion_settings.bootload) {
    emit_message(SEV_WARNING, "-boot option ignored and overridden by SECTIONS directive");
  }
  match_sections();
  return order_sections();
}

// The first section of section_table of each name.
class section_names {
 public:
  section_names() {
    first_of_name.reserve(nsections > 0 ? static_cast<size_t>(nsections) : 0);
    for (int i = 0; i < nsections; ++i) first_of_name.emplace(section_table[i].name, i);
  }
  section_header* find(const char* name) const {
    auto found = first_of_name.find(name);
    return found == first_of_name.end() ? nullptr : &section_table[found->second];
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
  conversion_settings.bootload = 1;
  spec->paddr = spec->start_addr = boot.origin;
  spec->page = boot.page;
}

// Matches one spec and gives it its output address and page; true when the
// address was computed from the section's own.
static bool match_spec(section_spec* spec, const section_names& names) {
  if (spec->datawidth == -1) spec->datawidth = conversion_settings.datawidth;
  section_header* section = names.find(spec->name);
  if (section == nullptr) {
    emit_message(SEV_WARNING, "section %s not found in %s", shown_name(spec->name).c_str(),
                 conversion_settings.coff_name != nullptr ? conversion_settings.coff_name : "");
    return false;
  }
  if (!has_initialized_data(*section)) return false;
  const section_header* base = section;
  if (is_copy_cinit(*section)) {
    if (conversion_settings.image && !(spec->flags & SPEC_BOOT)) {
      emit_message(SEV_WARNING, "can't convert RAM-model .cinit with -image");
      return false;
    }
    spec->flags |= SPEC_CINIT;
    if (const section_header* bss = names.find(".bss")) base = bss;
  }
  bool computed = !(spec->flags & SPEC_BOOT) && spec->paddr == NOT_GIVEN;
  uint64_t paddr =
      computed ? scaled_address(base->load_addr, spec->datawidth, conversion_settings.memwidth)
               : spec->paddr;
  if (paddr > UINT32_MAX) {
    emit_message(SEV_ERROR, "scaled address of %s does not fit 32 bits (ignored)",
                 shown_name(spec->name).c_str());
    return false;
  }
  spec->section = section;
  nselected += 1;
  if (spec->flags & SPEC_BOOT) {
    place_in_boot_table(spec);
    return false;
  }
  spec->paddr = spec->start_addr = static_cast<uint32_t>(paddr);
  spec->page = base->page;
  return computed;
}

void match_sections() {
  conversion_settings.bootload = 0;
  nselected = 0;
  bool address_computed = false;
  const section_names names;
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next)
    if (match_spec(spec, names)) address_computed = true;
  if (!address_computed) return;
  for (memory_range* range = range_list; range != nullptr; range = range->next)
    if (range->memwidth != conversion_settings.memwidth)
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
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next, ++position)
    if (spec->section != nullptr && !(spec->flags & SPEC_PLACED)) order.push_back({spec, position});
  std::sort(order.begin(), order.end(), comes_before);
  return order;
}

static section_spec* find_bootstrap() {
  for (section_spec* spec = section_list; spec != nullptr; spec = spec->next)
    if (spec->section != nullptr && !(spec->flags & SPEC_PLACED) &&
        std::strcmp(spec->name, boot.bootstrap) == 0)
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
  table.taken[spec->section - section_table] = true;
  table.headers[table.count] = *spec->section;
  spec->section = &table.headers[table.count];
  table.count += 1;
  spec->flags |= SPEC_PLACED;
}

bool order_sections() {
  ordered_table table{static_cast<section_header*>(
                          run_alloc(sizeof(section_header) * (nsections > 0 ? nsections : 1))),
                      0, std::vector<bool>(nsections > 0 ? nsections : 0, false)};
  if (boot.bootstrap != nullptr && boot.bootstrap[0] != '\0') {
    section_spec* first = find_bootstrap();
    if (first == nullptr) {
      return stop_conversion("bootstrap section %s not found", boot.bootstrap);
    }
    place_in_order(table, first);
  }
  for (const listed_spec& next : specs_in_order()) place_in_order(table, next.spec);
  for (int i = 0; i < nsections; ++i)
    if (!table.taken[i]) table.headers[table.count++] = section_table[i];
  // The old table stays allocated: whoever made it decides how it is freed,
  // and nothing of the run is freed before its end (this one goes with the
  // run's memory).
  section_table = table.headers;
  return true;
}
