/*
 * Keeps one conversion per thread; start_test_run destroys the old one, so references taken
 * earlier from current_run must not be used afterwards.
 */
#include "support/test_run.h"

#include <memory>

namespace {

thread_local std::unique_ptr<conversion_run> thread_run;

}  // namespace

conversion& current_run() {
  if (!thread_run) thread_run = std::make_unique<conversion_run>();
  return thread_run->run();
}

void start_test_run() {
  const run_io io = thread_run ? thread_run->run().io : run_io{};
  thread_run = std::make_unique<conversion_run>();
  thread_run->run().io = io;
}
