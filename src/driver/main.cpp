// Program entry: one run of the converter.
#include "driver/settings.h"

int main(int argc, char** argv) { exit_program(run_converter(argc, argv)); }
