// Section entries: the SECTIONS directive's actions, the matching of section entries to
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
#include "coff/coff.h"
#include "memcfg/memcfg.h"

// Overwrites spec->next, so the spec must not be linked into section_list; the rest of that list
// would be lost.
static void abandon(memcfg_state& m, section_spec* spec) {
  spec->next = m.abandoned_specs;
  m.abandoned_specs = spec;
}

void begin_sections(conversion& cv) {
  if (cv.memcfg->section_list != nullptr)
    emit_message(cv, SEV_ERROR, "SECTIONS directive redefined");
}

void begin_section(conversion& cv, const char* name) {
  memcfg_state& m = *cv.memcfg;
  if (m.unfinished_spec != nullptr) abandon(m, m.unfinished_spec);
  section_spec* spec = static_cast<section_spec*>(run_alloc(cv, sizeof(section_spec)));
  *spec = section_spec{};
  spec->name = run_strdup(cv, name);
  spec->paddr = NOT_GIVEN;
  spec->datawidth = -1;
  m.cur_section = spec;
  m.unfinished_spec = spec;
}

void set_section_boot(conversion& cv) {
  section_spec* spec = cv.memcfg->cur_section;
  if (spec == nullptr) return;
  if (spec->flags & SPEC_BOOT)
    emit_message(cv, SEV_ERROR, "bootflag reset for %s", spec->name);
  else
    spec->flags |= SPEC_BOOT;
}

void set_section_paddr(conversion& cv, uint32_t value) {
  section_spec* spec = cv.memcfg->cur_section;
  if (spec == nullptr) return;
  if (spec->paddr != NOT_GIVEN || (spec->flags & SPEC_BOOT))
    emit_message(cv, SEV_ERROR, "physical address redefined for %s", spec->name);
  else
    spec->paddr = value;
}

void set_section_datawidth(conversion& cv, int32_t bits) {
  section_spec* spec = cv.memcfg->cur_section;
  if (spec == nullptr) return;
  // Unlike the address, a repeated width still replaces the earlier one after the error, provided
  // it is valid: 16 bits are stored as 2 bytes, while 12 bits leave the old value.
  if (spec->datawidth != -1) emit_message(cv, SEV_ERROR, "datawidth redefined for %s", spec->name);
  if (!is_valid_width(bits)) {
    emit_message(cv, SEV_WARNING, "illegal datawidth of %d specified for %s", bits, spec->name);
    return;
  }
  spec->datawidth = bits / 8;
}

void end_section(conversion& cv) {
  memcfg_state& m = *cv.memcfg;
  section_spec* spec = m.cur_section;
  if (spec == nullptr || spec != m.unfinished_spec) return;
  m.unfinished_spec = nullptr;
  if (!m.listed_names.insert(spec->name).second) {
    emit_message(cv, SEV_WARNING, "duplicate section name '%s' (ignored)",
                 shown_name(spec->name).c_str());
    abandon(m, spec);
    return;
  }
  spec->next = nullptr;
  if (m.listed_last == nullptr)
    m.section_list = spec;
  else
    m.listed_last->next = spec;
  m.listed_last = spec;
}

// Without listed specs, makes one for each distinct COFF section name, in table order, through the
// same calls the directive uses. bootload has to be read here, since match_sections clears it, and
// matching has to precede ordering, which takes only specs whose section is set.
bool select_sections(conversion& cv) {
  if (cv.memcfg->section_list == nullptr) {
    for (int i = 0; i < cv.coff->nsections; ++i) {
      begin_section(cv, cv.coff->section_table[i].name);
      if (cv.settings.bootload) set_section_boot(cv);
      end_section(cv);
    }
  } else if (cv.settings.bootload) {
    emit_message(cv, SEV_WARNING, "-boot option ignored and overridden by SECTIONS directive");
  }
  match_sections(cv);
  return order_sections(cv);
}

// The first section of section_table of each name.
class section_names {
 public:
  // Maps each name to its index; emplace keeps the first entry when names repeat. The keys view
  // the table's names, so the object is for use only while that table is in place, before
  // order_sections swaps it.
  explicit section_names(const conversion& cv) : cv_(cv) {
    const coff_state& coff = *cv.coff;
    first_of_name.reserve(coff.nsections > 0 ? static_cast<size_t>(coff.nsections) : 0);
    for (int i = 0; i < coff.nsections; ++i) first_of_name.emplace(coff.section_table[i].name, i);
  }
  section_header* find(const char* name) const {
    auto found = first_of_name.find(name);
    return found == first_of_name.end() ? nullptr : &cv_.coff->section_table[found->second];
  }

 private:
  const conversion& cv_;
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
  // Data width 2 over memory width 1 turns 0x1000 into 0x2000. The factor is widened before
  // multiplying, so 4 over 1 turns 0x40000000 into 0x100000000 rather than wrapping to 0.
  if (datawidth >= memwidth) return static_cast<uint64_t>(datawidth / memwidth) * load_addr;
  // Data width 1 over memory width 2 turns 0x1001 into 0x800; the remainder is dropped.
  return load_addr / static_cast<uint32_t>(memwidth / datawidth);
}

static void place_in_boot_table(conversion& cv, section_spec* spec) {
  cv.settings.bootload = 1;
  spec->paddr = cv.boot.origin;
  spec->page = cv.boot.page;
}

// Matches one section entry and gives it its output address and page; true when the
// address was computed from the section's own.
static bool match_spec(conversion& cv, section_spec* spec, const section_names& names) {
  if (spec->datawidth == -1) spec->datawidth = cv.settings.datawidth;
  section_header* section = names.find(spec->name);
  if (section == nullptr) {
    emit_message(cv, SEV_WARNING, "section %s not found in %s", shown_name(spec->name).c_str(),
                 cv.settings.coff_name != nullptr ? cv.settings.coff_name : "");
    return false;
  }
  if (!has_initialized_data(*section)) return false;
  const section_header* base = section;
  if (is_copy_cinit(*section)) {
    if (cv.settings.image && !(spec->flags & SPEC_BOOT)) {
      emit_message(cv, SEV_WARNING, "can't convert RAM-model .cinit with -image");
      return false;
    }
    spec->flags |= SPEC_CINIT;
    if (const section_header* bss = names.find(".bss")) base = bss;
  }
  bool computed = !(spec->flags & SPEC_BOOT) && spec->paddr == NOT_GIVEN;
  uint64_t paddr = computed ? scaled_address(base->load_addr, spec->datawidth, cv.settings.memwidth)
                            : spec->paddr;
  if (paddr > UINT32_MAX) {
    emit_message(cv, SEV_ERROR, "scaled address of %s does not fit 32 bits (ignored)",
                 shown_name(spec->name).c_str());
    return false;
  }
  spec->section = section;
  cv.memcfg->nselected += 1;
  if (spec->flags & SPEC_BOOT) {
    place_in_boot_table(cv, spec);
    return false;
  }
  spec->paddr = static_cast<uint32_t>(paddr);
  spec->page = base->page;
  return computed;
}

void match_sections(conversion& cv) {
  cv.settings.bootload = 0;
  cv.memcfg->nselected = 0;
  bool address_computed = false;
  const section_names names(cv);
  for (section_spec* spec = cv.memcfg->section_list; spec != nullptr; spec = spec->next)
    if (match_spec(cv, spec, names)) address_computed = true;
  if (!address_computed) return;
  // Computed addresses were scaled with the global memory width, so a range of another width
  // contradicts them. finish_ranges must have run before: a range width still at -1 would also
  // differ.
  for (memory_range* range = cv.memcfg->range_list; range != nullptr; range = range->next)
    if (range->memwidth != cv.settings.memwidth)
      emit_message(cv, SEV_ERROR, "Use of memwidth in ROMS without paddr in SECTIONS.");
}

static bool yields_to_later(const section_spec* spec) {
  return (spec->flags & SPEC_CINIT) && (spec->flags & SPEC_BOOT);
}

// A matched section entry and its place in section_list.
struct listed_spec {
  section_spec* spec;
  size_t position;
};

// Output order: page (signed), then output address (unsigned). Among equal
// positions the list order holds, except that a boot-loaded RAM-model
// .cinit gives way to every section entry after it: such section entries come last, and among
// themselves the later one first (each gives way to the next).
static bool comes_before(const listed_spec& a, const listed_spec& b) {
  if (a.spec->page != b.spec->page) return a.spec->page < b.spec->page;
  if (a.spec->paddr != b.spec->paddr) return a.spec->paddr < b.spec->paddr;
  const bool a_yields = yields_to_later(a.spec);
  const bool b_yields = yields_to_later(b.spec);
  if (a_yields != b_yields) return b_yields;
  // With A and C yielding and B not, all at one address and listed A, B, C, the order is B, C, A.
  // Positions differ, so no two specs tie and the unstable std::sort gives a fixed result.
  return a_yields ? a.position > b.position : a.position < b.position;
}

// The matched section entries not yet placed, in output order.
static std::vector<listed_spec> specs_in_order(const memcfg_state& m) {
  std::vector<listed_spec> order;
  size_t position = 0;
  for (section_spec* spec = m.section_list; spec != nullptr; spec = spec->next, ++position)
    if (spec->section != nullptr && !(spec->flags & SPEC_PLACED)) order.push_back({spec, position});
  std::sort(order.begin(), order.end(), comes_before);
  return order;
}

static section_spec* find_bootstrap(const conversion& cv) {
  for (section_spec* spec = cv.memcfg->section_list; spec != nullptr; spec = spec->next)
    if (spec->section != nullptr && !(spec->flags & SPEC_PLACED) &&
        std::strcmp(spec->name, cv.boot.bootstrap) == 0)
      return spec;
  return nullptr;
}

// The new table being filled, and which headers of the old one it holds.
struct ordered_table {
  section_header* headers;
  int count;
  std::vector<bool> taken;
};

static void place_in_order(const coff_state& coff, ordered_table& table, section_spec* spec) {
  // The index must be taken before spec->section is moved to the new table; the subtraction is
  // valid only within the old one.
  table.taken[spec->section - coff.section_table] = true;
  table.headers[table.count] = *spec->section;
  spec->section = &table.headers[table.count];
  table.count += 1;
  spec->flags |= SPEC_PLACED;
}

bool order_sections(conversion& cv) {
  coff_state& coff = *cv.coff;
  ordered_table table{static_cast<section_header*>(run_alloc(
                          cv, sizeof(section_header) * (coff.nsections > 0 ? coff.nsections : 1))),
                      0, std::vector<bool>(coff.nsections > 0 ? coff.nsections : 0, false)};
  if (cv.boot.bootstrap != nullptr && cv.boot.bootstrap[0] != '\0') {
    section_spec* first = find_bootstrap(cv);
    if (first == nullptr) {
      return stop_conversion(cv, "bootstrap section %s not found", cv.boot.bootstrap);
    }
    // The bootstrap section goes first whatever its address; SPEC_PLACED then keeps specs_in_order
    // from listing it again.
    place_in_order(coff, table, first);
  }
  for (const listed_spec& next : specs_in_order(*cv.memcfg)) place_in_order(coff, table, next.spec);
  // Sections no spec claimed follow in their old order, so the count stays nsections. If .text,
  // .data, .bss has .data selected at 0 and .text at 0x100, the new table is .data, .text, .bss.
  for (int i = 0; i < coff.nsections; ++i)
    if (!table.taken[i]) table.headers[table.count++] = coff.section_table[i];
  // The old table stays allocated: whoever made it decides how it is freed,
  // and nothing of the run is freed before its end (this one goes with the
  // run's memory).
  coff.section_table = table.headers;
  return true;
}
