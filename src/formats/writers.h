// The entry points of every format writer, which only the format table
// lists: one record writer and, where the format has one, a run writer.
#pragma once

#include <cstdint>

#include "formats/formats.h"

// The record writers; format_table lists them.
void write_debug_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                        uint32_t rom_addr);
void write_intel_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                        uint32_t rom_addr);
void write_motorola_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                           uint32_t rom_addr);
void write_tagged_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                         uint32_t rom_addr);
void write_tektronix_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                            uint32_t rom_addr);
void write_ascii_hex_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                            uint32_t rom_addr);
void write_generic_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                          uint32_t rom_addr);
void write_binary_record(int kind, output_lane& lane, const uint8_t* bytes, int count,
                         uint32_t rom_addr);
// Run writers of the formats that have one (lane_run).
void write_intel_run(output_lane& lane, const lane_run& run);
void write_motorola_run(output_lane& lane, const lane_run& run);
void write_tektronix_run(output_lane& lane, const lane_run& run);
void write_ascii_hex_run(output_lane& lane, const lane_run& run);
void write_debug_run(output_lane& lane, const lane_run& run);
void write_tagged_run(output_lane& lane, const lane_run& run);
void write_generic_run(output_lane& lane, const lane_run& run);
void write_binary_run(output_lane& lane, const lane_run& run);
