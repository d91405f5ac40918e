// The conversion that unit tests run pieces of: one per thread, made anew
// by start_test_run, so that each test starts from a fresh run.
#pragma once

#include "driver/conversion_run.h"

// The thread's test conversion (made on first use).
conversion& current_run();
// Replaces the thread's test conversion by a fresh one; the streams it was
// given stay.
void start_test_run();
