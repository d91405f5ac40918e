// Fuzz target: a whole conversion of one COFF file. The first input byte
// picks the options (format, -image with a ROMS range, -byte, -boot, map),
// the rest is the COFF file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "fuzz/fuzz_exit.h"

namespace {

void write_file(const char* name, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(name, "wb");
  if (!file) return;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

std::vector<std::string> options_for(uint8_t selector) {
  static const char* const formats[] = {"--d", "-i", "-m", "-m1", "-m2",
                                        "-m3", "-t", "-x", "-a", "--w"};
  std::vector<std::string> args{"coffhex", "-q", formats[selector % 10]};
  if (selector & 0x10) args.push_back("-byte");
  if (selector & 0x20) args.insert(args.end(), {"-boot", "-e", "start"});
  if (selector & 0x40) args.insert(args.end(), {"-map", "fuzz.map"});
  if (selector & 0x80) args.insert(args.end(), {"-image", "-fill", "0xA5C3", "image.cmd"});
  args.push_back("fuzz.out");
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  fuzz_enter_work_dir();
  static const char image_cmd[] =
      "ROMS { A: origin = 0x80, length = 0x200 B: origin = 0x400, length = 0x40 }\n";
  write_file("image.cmd", reinterpret_cast<const uint8_t*>(image_cmd), sizeof image_cmd - 1);
  write_file("fuzz.out", data + 1, size - 1);

  std::vector<std::string> args = options_for(data[0]);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::FILE* null_out = std::freopen("/dev/null", "w", stdout);
  (void)null_out;
  if (setjmp(fuzz_exit_point) == 0) {
    int status = run_converter(static_cast<int>(args.size()), argv.data());
    (void)status;
  }
  fuzz_release_run();
  return 0;
}
