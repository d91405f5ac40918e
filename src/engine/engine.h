// Conversion engine interface: translation set-up and finish, the write
// path for loaded data, placement into memory ranges, and output lanes.
#pragma once

#include <cstdint>

#include "formats/formats.h"
#include "memcfg/memcfg.h"

// Start values of the engine's state (called by set_defaults).
void reset_engine_state();
void reset_lane_state();
void reset_placement_state();
void reset_write_path_state();

// Set-up and finish.
bool begin_translation();
void finish_translation();
void set_boot_format();
void check_tagged_width();
void set_boot_defaults();
void set_byte_order();

// Write path.
bool write_target_memory(uint8_t* buffer, uint32_t nbytes, uint32_t address, int page);
uint32_t translate_address(uint32_t address);
uint32_t compact_data(uint8_t* data, uint32_t count);
// Fatal unless the loader's buffer holds whole ROM words, memory words and
// alignment units of the range.
void check_load_buffer_widths(const memory_range& range);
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
// Where the lanes send their records: null for the selected format's
// writer; a test may record the calls instead.
extern record_writer lane_writer;
void arrange_bytes(uint8_t* data, uint32_t n);
// The two steps of arrange_bytes: data words into the -order byte order,
// then memory words into lane order (LS reverses each ROM-width word).
void arrange_data_words(uint8_t* data, uint32_t n, int32_t datawidth);
void arrange_memory_words(uint8_t* data, uint32_t n);
// Data width of the bytes being placed now: the current spec's, the
// default one without a spec, 2 for boot-table control words.
int32_t current_datawidth();
void open_lanes();
void write_lanes(const uint8_t* data, uint32_t n);
void end_records();
void close_lanes();
