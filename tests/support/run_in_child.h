// Test support: a whole run of the converter linked into the test binary,
// in a child process, for tests that put one of the library's test hooks
// in place first (the child inherits it). The run is the program's own:
// outputs go through temporaries, the exit status and standard streams are
// captured as run_coffhex captures them.
#pragma once

#include <string>
#include <vector>

#include "support/run_program.h"

run_result run_converter_in_child(const temp_dir& dir, const std::vector<std::string>& args);
