#include "driver/conversion_run.h"

namespace {

// An early end of the run: a fatal message writes out what the outputs
// hold (for those written directly: devices, pipes) and removes the
// temporaries of all others with a note; a run asked for no conversion
// removes them without a word.
void end_outputs(conversion& cv, bool fatal) {
  if (fatal) {
    out_stream::flush_all(cv.formats->first_open_stream);
    if (cv.map->map_file != nullptr) std::fflush(cv.map->map_file);
  }
  drop_outputs(cv, fatal);
}

}  // namespace

conversion_run::conversion_run() {
  run_.message_file = &cmdfile_.cmd_file_name;
  run_.message_line = &cmdfile_.line_no;
  run_.end_outputs = end_outputs;
  run_.open_output = open_output;
  run_.outputs_pending = outputs_pending;
  run_.memcfg = &memcfg_;
  run_.coff = &coff_;
  run_.cmdfile = &cmdfile_;
  run_.boot_table = &boot_table_;
  run_.map = &map_;
  run_.formats = &formats_;
  run_.engine = &engine_;
  run_.driver = &driver_;
}
