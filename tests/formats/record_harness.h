// Drives one record writer the way the engine drives one output lane, and
// returns the whole file it wrote.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "memcfg/memcfg.h"
#include "support/hex_text.h"

// Data written without a jump in between; starts with rec_start unless
// `jump` is false (data continuing at the address the lane already has).
struct data_run {
  uint32_t addr;
  std::vector<uint8_t> bytes;
  bool jump = true;
  section_spec* section = nullptr;  // current section entry while written
};

struct lane_setup {
  int format = FMT_TEKTRONIX;
  int romwidth = 1;             // bytes per data call
  uint32_t units_per_item = 1;  // how far rom_addr moves per data call
  int olength = 20;
  uint32_t entry = 0;  // the COFF file's entry point
  int reclen = 0;      // -reclen, as the engine hands it to the lane
};

// Puts the settings and writer state back to their start values and makes
// `range` the current range with the given ROM width.
void reset_for_writer(const lane_setup& setup, memory_range& range);

// Opens a lane on `path`, writes the runs and closes it; returns the text.
std::string write_records(const lane_setup& setup, const std::vector<data_run>& runs,
                          const std::string& path);

// Same in a temporary file of its own.
std::string write_records(const lane_setup& setup, const std::vector<data_run>& runs);

// Byte values from a string of hex digit pairs, blanks ignored.
inline std::vector<uint8_t> bytes_of(const std::string& digits) { return bytes_from_hex(digits); }

// count bytes counting up from first.
std::vector<uint8_t> counting_bytes(int count, uint8_t first = 0);
