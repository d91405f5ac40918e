// Test interface of the read-back verification: a hook that sees every
// output file after it was written and before it is read back, so that a
// test can damage the file and show that the damage is caught. Only tests
// set it, in their own process; the program never does (it reads no
// environment variable for it either).
#pragma once

#include "base/conversion.h"

// Puts the hook in place; a hook without a call takes it away.
void set_written_file_hook(written_file_hook hook);
// The run calls this for every file just before reading it back.
void before_read_back(const char* path, const char* name);
