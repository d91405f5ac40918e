// Conversion engine interface: translation set-up and finish, the write
// path for loaded data, placement into memory ranges, and output lanes.
#pragma once

#include <cstdint>

#include "formats/formats.h"
#include "memcfg/memcfg.h"

// Start values of the engine's state (called by set_defaults).
void reset_engine_state();

// Set-up and finish.
bool begin_translation();
void finish_translation();
void set_boot_format();
void check_tagged_width();
void set_boot_defaults();
void set_byte_order();

// Write path.
bool write_target_memory(uint8_t* buffer, uint32_t nbytes, uint32_t address,
                         int page);
uint32_t translate_address(uint32_t address);
uint32_t compact_data(uint8_t* data, uint32_t count);
inline uint32_t bytes_for(uint32_t n, int32_t width) { return width == 1 ? n : 2 * n; }
inline uint32_t units_for(uint32_t nbytes, int32_t width) {
  return width == 1 ? nbytes : nbytes / 2;
}

// Placement.
void place_bytes(uint8_t* data, uint32_t n, uint32_t addr);
void fill_to(uint32_t last);
void store_value(uint32_t value, uint8_t* buf, int count);
void report_unplaceable(uint32_t addr);
void next_range();

// Output lanes: the table shared by all ranges (one range is open at a time).
extern output_lane lanes[MAX_LANES];
void arrange_bytes(uint8_t* data, uint32_t n);
void open_lanes();
void write_lanes(const uint8_t* data, uint32_t n);
void end_records();
void close_lanes();
