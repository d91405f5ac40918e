/*
 * Lets one process outlive the program's exits: coffhex_fuzz_exit stores the status and jumps to
 * fuzz_exit_point, which a function that is still running must have set with setjmp, and
 * fuzz_release_run closes the files and lanes left open.
 */
#include "fuzz/fuzz_exit.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/settings.h"
#include "engine/engine.h"

std::jmp_buf fuzz_exit_point;
int fuzz_exit_status;

extern "C" [[noreturn]] void coffhex_fuzz_exit(int status) {
  fuzz_exit_status = status;
  std::longjmp(fuzz_exit_point, 1);
}

void fuzz_release_run() {
  if (coff_file) std::fclose(coff_file);
  coff_file = nullptr;
  if (cmd_file) std::fclose(cmd_file);
  cmd_file = nullptr;
  cmd_file_name = nullptr;
  for (output_lane& lane : lanes)
    if (lane.stream.is_open()) lane.stream.close();
  if (conversion_settings.map_file) std::fclose(conversion_settings.map_file);
  conversion_settings.map_file = nullptr;
}

void fuzz_enter_work_dir() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  std::string pattern = "/tmp/coffhex-fuzz-XXXXXX";
  // mkdtemp replaces the X characters in place, so chdir sees the real folder name.
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
}
