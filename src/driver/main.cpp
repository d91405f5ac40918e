// Program entry: one run of the converter.
#include "driver/settings.h"
#include "driver/temporaries.h"

int main(int argc, char** argv) {
  install_temporary_cleanup();
  exit_program(run_converter(argc, argv));
}
