/*
 * Plays the engine's part for a single lane: a fresh run is set up, a lane is filled in by hand,
 * and the writer's calls are made in the order open, start, data, end, close. The writer finds its
 * settings through the lane's pointer to the current run, so the reset has to come before the lane
 * is built. Failures come back as marker text in place of, or ahead of, the file's contents.
 */
#include "formats/record_harness.h"

#include <algorithm>

#include "coff/coff.h"
#include "driver/settings.h"
#include "support/run_parts.h"
#include "support/run_program.h"
#include "support/test_run.h"

void reset_for_writer(const lane_setup& setup, memory_range& range) {
  // The start values go in first, and the case's own settings are then laid over them.
  start_test_run();
  reset_formats_state();
  current_run().settings.format = setup.format;
  current_run().settings.olength = setup.olength;
  current_run().coff->entry_point = setup.entry;
  range = memory_range{};
  range.romwidth = setup.romwidth;
  range.memwidth = setup.romwidth;
  range.nfiles = 1;
}

std::string write_records(const lane_setup& setup, const std::vector<data_run>& runs,
                          const std::string& path) {
  memory_range range;
  reset_for_writer(setup, range);
  const record_writer& writer = format_table[setup.format].writer;
  output_lane lane;
  lane.cur = lane.line;
  lane.last_addr = 0;
  lane.in_record = 0;
  lane.rom_width = setup.romwidth;
  lane.entry_point = setup.entry;
  lane.section = nullptr;
  lane.variant = writer.variant;
  lane.cv = &current_run();  // as the engine sets both when it opens a lane
  lane.reclen = setup.reclen;
  if (!lane.stream.open(path.c_str(), current_run().formats->first_open_stream))
    return "<cannot open>";
  writer.rec_open(lane);
  uint32_t rom_addr = 0;
  for (const data_run& run : runs) {
    rom_addr = run.addr;
    lane.section = run.section;
    if (run.jump) writer.rec_start(lane, rom_addr);
    for (size_t i = 0; i < run.bytes.size(); i += setup.romwidth) {
      // The last item may be short: three bytes at a ROM width of 2 give calls of 2 bytes and 1.
      int count = static_cast<int>(std::min<size_t>(setup.romwidth, run.bytes.size() - i));
      writer.rec_data(lane, run.bytes.data() + i, count, rom_addr);
      rom_addr += setup.units_per_item;
    }
  }
  // A cursor past the line's start means a record is still pending.
  if (lane.cur != lane.line) writer.rec_end(lane);
  writer.rec_close(lane);
  bool closed = lane.stream.close();
  std::string text = read_file(path);
  return closed ? text : "<close failed>" + text;
}

std::string write_records(const lane_setup& setup, const std::vector<data_run>& runs) {
  temp_dir dir;
  return write_records(setup, runs, (dir / "out.txt").string());
}

std::vector<uint8_t> counting_bytes(int count, uint8_t first) {
  std::vector<uint8_t> bytes(count);
  // Values wrap after FF: 33 bytes from E0 end with FF, 00.
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}
