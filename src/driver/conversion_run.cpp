#include "driver/conversion_run.h"

#include <memory>

conversion_run::conversion_run() {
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
