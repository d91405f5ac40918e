// Map report interface: the map file's header, boot-loader block and one
// block per memory range.
#pragma once

// The map file's progress in a run.
struct map_state {
  int map_title_pending = 1;  // the title line is still to be written
};

void write_map_header();
void write_boot_parameters();
struct memory_range;
// The block of a finished range, rendered from the placement record.
void write_range_map(const memory_range* range);
// Flushes and closes the map file at the end of the run; a write failure
// ends the run early with a message naming the file (false).
[[nodiscard]] bool close_map_file();
