// Map report interface: the map file's header, boot-loader block and one
// block per memory range.
#pragma once

extern int map_title_pending;

// Start values (called by set_defaults).
void reset_map_state();

void write_map_header();
void write_boot_parameters();
struct memory_range;
// The block of a finished range, rendered from the placement record.
void write_range_map(const memory_range* range);
// Flushes and closes the map file at the end of the run; a write failure
// ends the run early with a message naming the file.
void close_map_file();
