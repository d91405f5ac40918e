// Test support: a whole run of the converter linked into the test binary,
// in a child process, for tests that hand the run one of the library's
// test hooks (the child inherits what the hook points to). The run is the
// program's own: outputs go through temporaries, the exit status and
// standard streams are captured as run_coffhex captures them.
#pragma once

#include <string>
#include <vector>

#include "base/conversion.h"
#include "support/run_program.h"

// read_back_hook: given to the run as coffhex_run::read_back_hook.
run_result run_converter_in_child(const temp_dir& dir, const std::vector<std::string>& args,
                                  written_file_hook read_back_hook = {nullptr, nullptr});
