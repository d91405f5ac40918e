// Fuzzing support: every input is one whole conversion through the
// library, in a private folder, its streams going nowhere. A fatal message
// comes back as the run's status, so one process runs input after input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/coffhex.h"

namespace fuzz {

// The folder the runs work in, made once.
inline const std::string& work_folder() {
  static const std::string folder = [] {
    std::string pattern = "/tmp/coffhex-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return folder;
}

inline void write_file(const std::string& name, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen((work_folder() + "/" + name).c_str(), "wb");
  if (!file) return;
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);
}

inline int run(const std::vector<std::string>& args) {
  static std::FILE* const nowhere = std::fopen("/dev/null", "r+");
  if (!nowhere) std::abort();
  return run_conversion({args, nowhere, nowhere, nowhere, work_folder()});
}

}  // namespace fuzz
