#include "driver/conversion_run.h"

#include <memory>

namespace {

// An early end of the run: a fatal message writes out what the outputs
// hold (for those written directly: devices, pipes) and removes the
// temporaries of all others with a note; a run asked for no conversion
// removes them without a word.
void end_outputs(conversion& cv, bool fatal) {
  if (fatal) {
    out_stream::flush_all(cv.formats->first_open_stream);
    if (cv.settings.map_file != nullptr) std::fflush(cv.settings.map_file);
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

namespace {

thread_local conversion* active_run = nullptr;
// The conversion of a thread that runs pieces of a conversion outside
// run_conversion (the unit tests).
thread_local std::unique_ptr<conversion_run> thread_run;

}  // namespace

conversion& current_run() {
  if (active_run != nullptr) return *active_run;
  if (!thread_run) thread_run = std::make_unique<conversion_run>();
  return thread_run->run();
}

current_run_scope::current_run_scope(conversion& run) : previous_(active_run) { active_run = &run; }

current_run_scope::~current_run_scope() { active_run = previous_; }

void set_defaults() {
  // The streams belong to whoever runs the pieces: they stay.
  const run_io io = thread_run ? thread_run->run().io : run_io{};
  thread_run.reset();
  thread_run = std::make_unique<conversion_run>();
  thread_run->run().io = io;
}
