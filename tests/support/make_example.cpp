// Writes the shipped example COFF files: the example program (prog.out) and,
// when a second path is given, the one-word file of the format samples
// (word.out). Regenerate them after changing the writer with
// examples/regenerate.sh.
#include <cstdio>
#include <string>

#include "support/example_program.h"

namespace {

bool write_image(const std::string& path, const coff_image& image) {
  std::vector<uint8_t> bytes = image.build();
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "make_example: cannot write %s\n", path.c_str());
    return false;
  }
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "make_example: error writing %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path = argc > 1 ? argv[1] : COFFHEX_SOURCE_DIR "/examples/prog.out";
  if (!write_image(path, example_program())) return 1;
  if (argc > 2 && !write_image(argv[2], sample_word_program())) return 1;
  return 0;
}
