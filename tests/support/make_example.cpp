// Writes the shipped example COFF file.  Regenerate it after changing the
// program with: ninja -C build make_example && build/tests/support/make_example
#include <cstdio>
#include <string>

#include "support/example_program.h"

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : COFFHEX_SOURCE_DIR "/examples/prog.out";
  std::vector<uint8_t> bytes = example_program().build();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "make_example: cannot write %s\n", path.c_str());
    return 1;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "make_example: error writing %s\n", path.c_str());
    return 1;
  }
  return 0;
}
