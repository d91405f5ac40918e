// The one lookup of the .bss section in the section table.
#include <cstring>

#include "base/conversion.h"
#include "coff/coff.h"

bool is_bss_section(const section_header& section) {
  return section.name != nullptr && std::strcmp(section.name, ".bss") == 0;
}

const section_header* find_bss_section(const coff_state& coff) {
  for (int i = 0; i < coff.nsections; ++i)
    if (is_bss_section(coff.section_table[i])) return &coff.section_table[i];
  return nullptr;
}
