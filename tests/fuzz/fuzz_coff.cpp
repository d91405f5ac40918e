// Fuzz target: a whole conversion of one COFF file. The first input byte
// picks the options (format, -image with a ROMS range, -byte, -boot, map),
// the rest is the COFF file.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_run.h"

namespace {

std::vector<std::string> options_for(uint8_t selector) {
  static const char* const formats[] = {"--d", "-i", "-m", "-m1", "-m2",
                                        "-m3", "-t", "-x", "-a",  "--w"};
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
  static const char image_cmd[] =
      "ROMS { A: origin = 0x80, length = 0x200 B: origin = 0x400, length = 0x40 }\n";
  fuzz::write_file("image.cmd", reinterpret_cast<const uint8_t*>(image_cmd), sizeof image_cmd - 1);
  fuzz::write_file("fuzz.out", data + 1, size - 1);
  fuzz::run(options_for(data[0]));
  return 0;
}
