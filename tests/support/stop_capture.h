// Test support: a fatal message ends the conversion without ending the
// process; these helpers run a piece of a conversion, take what it wrote
// on standard error and tell whether and how it stopped.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "base/diag.h"
#include "support/test_run.h"

struct stopped_run {
  bool stopped;
  int status;
  std::string err;
};

template <typename Body>
stopped_run capture_stop(Body&& body) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* err = open_memstream(&text, &size);
  std::FILE* saved = current_run().io.err;
  current_run().io.err = err;
  current_run().outcome = run_outcome{};
  try {
    body();
  } catch (const std::bad_alloc&) {
    report_out_of_memory(current_run());
  }
  stopped_run result{current_run().outcome.stopped, current_run().outcome.stop_status, {}};
  std::fclose(err);
  result.err.assign(text, size);
  std::free(text);
  current_run().io.err = saved;
  current_run().outcome = run_outcome{};
  return result;
}

inline testing::AssertionResult stopped_as(const stopped_run& run, int status,
                                           const std::string& pattern) {
  if (!run.stopped)
    return testing::AssertionFailure() << "the conversion went on; err: " << run.err;
  if (run.status != status)
    return testing::AssertionFailure() << "stopped with " << run.status << ", not " << status;
  if (!testing::internal::RE::PartialMatch(run.err, testing::internal::RE(pattern)))
    return testing::AssertionFailure()
           << "standard error \"" << run.err << "\" does not match " << pattern;
  return testing::AssertionSuccess();
}

// The statement ends the conversion with the exit status, and standard
// error matches the pattern (as with EXPECT_EXIT).
#define EXPECT_STOP(statement, status, pattern) \
  EXPECT_TRUE(stopped_as(capture_stop([&] { statement; }), status, pattern))
