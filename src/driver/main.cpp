// Program entry: one run of the converter on the process's own streams and
// folder. The signal handling that removes a run's temporaries when it is
// interrupted belongs to the program, not to the library.
#include "driver/coffhex.h"
#include "driver/temporaries.h"

int main(int argc, char** argv) {
  install_temporary_cleanup();
  return run_conversion({std::vector<std::string>(argv, argv + argc), stdin, stdout, stderr, {}});
}
