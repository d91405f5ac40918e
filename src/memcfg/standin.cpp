// Stand-in for the memory configuration until the real one lands.
#include "memcfg/memcfg.h"

// Gives the memory configuration's globals and calls a definition: the pointers and counters start
// null or zero, and the calls with empty bodies leave them that way.
memory_range* range_list;
memory_range* cur_range;
int32_t cur_page;
section_spec* section_list;
section_spec* cur_section;
int32_t nselected;

void reset_memcfg_state() {}
void begin_roms() {}
void set_range_page(int32_t) {}
void begin_range(const char*) {}
void set_range_origin(uint32_t) {}
void set_range_length(uint32_t) {}
void set_range_romwidth(int32_t) {}
void set_range_memwidth(int32_t) {}
void set_range_fill(uint32_t) {}
void add_range_file(const char*) {}
void end_range() {}
void finish_ranges() {}
void assign_range_files(memory_range*, int) {}
// Clearing the lowest set bit leaves nothing when one bit was set: 8 & 7 is 0, 6 & 5 is 4.
bool is_single_bit(int32_t v) { return v != 0 && (v & (v - 1)) == 0; }
void begin_sections() {}
void begin_section(const char*) {}
void set_section_boot() {}
void set_section_paddr(uint32_t) {}
void set_section_datawidth(int32_t) {}
void end_section() {}
void select_sections() {}
void match_sections() {}
void order_sections() {}
