// Fuzz target: the command-file lexer and parser with every action behind
// them, in a whole run. The input is the command file's text.
#include <cstdint>

#include "fuzz/fuzz_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::write_file("fuzz.cmd", data, size);
  fuzz::run({"coffhex", "-q", "fuzz.cmd"});
  return 0;
}
