// Stand-in for the conversion engine until the real one lands.
#include "engine/engine.h"

// Answers engine calls without converting anything: the two bool calls report success, an address
// or count comes back unchanged, and the rest do nothing, so no call touches the lanes or depends
// on an earlier one.
output_lane lanes[MAX_LANES];

void reset_engine_state() {}
bool begin_translation() { return true; }
void finish_translation() {}
void set_boot_format() {}
void check_tagged_width() {}
void set_boot_defaults() {}
void set_byte_order() {}
bool write_target_memory(uint8_t*, uint32_t, uint32_t, int) { return true; }
uint32_t translate_address(uint32_t address) { return address; }
// The bytes are left as they are, so the count returned still matches the buffer: 32 in gives 32
// out.
uint32_t compact_data(uint8_t*, uint32_t count) { return count; }
void place_bytes(uint8_t*, uint32_t, uint32_t) {}
void fill_to(uint32_t) {}
void store_value(uint32_t, uint8_t*, int) {}
void report_unplaceable(uint32_t) {}
void next_range() {}
void arrange_bytes(uint8_t*, uint32_t) {}
void open_lanes() {}
void write_lanes(const uint8_t*, uint32_t) {}
void end_records() {}
void close_lanes() {}
