// Fuzz target: the command-file lexer and parser with every action behind
// them. The input is the command file's text.
#include <cstdint>
#include <cstdio>

#include "cmdfile/cmdfile.h"
#include "driver/settings.h"
#include "fuzz/fuzz_exit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_enter_work_dir();
  std::FILE* text = std::fopen("fuzz.cmd", "wb");
  if (!text) return 0;
  if (size) std::fwrite(data, 1, size, text);
  std::fclose(text);

  std::FILE* null_out = std::freopen("/dev/null", "w", stdout);
  (void)null_out;
  if (setjmp(fuzz_exit_point) == 0) {
    set_defaults();
    init_lexer();
    cmd_file_name = const_cast<char*>("fuzz.cmd");
    cmd_file = std::fopen("fuzz.cmd", "r");
    if (cmd_file) {
      reset_lexer();
      parse_command_file();
    }
  }
  fuzz_release_run();
  return 0;
}
