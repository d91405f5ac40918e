#include "support/capture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace {

// A fresh name per capture: test processes run side by side, so the
// process id keeps their captures apart.
std::optional<fs::path> next_capture_path(const char* kind) {
  const char* root = std::getenv("COFFHEX_CAPTURE_DIR");
  if (root == nullptr || *root == '\0') return std::nullopt;
  static std::atomic<unsigned> counter{0};
  fs::path path =
      fs::path(root) / kind / (std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  return path;
}

void write_bytes(const fs::path& path, const char* data, size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(data, static_cast<std::streamsize>(size));
}

}  // namespace

void capture_run(const fs::path& dir, const std::vector<std::string>& args,
                 const std::string& input) {
  std::optional<fs::path> path = next_capture_path("runs");
  if (!path) return;
  std::error_code ignored;
  fs::create_directories(*path / "files", ignored);
  // Large files in a test folder are outputs of an earlier run in it; the
  // replay makes its own.
  constexpr std::uintmax_t LARGEST_INPUT = 1 << 20;
  for (const auto& entry : fs::directory_iterator(dir, ignored))
    if (entry.is_regular_file(ignored) && entry.file_size(ignored) <= LARGEST_INPUT)
      fs::copy_file(entry.path(), *path / "files" / entry.path().filename(), ignored);
  // Arguments one per NUL-ended item; the folder's own path lets the
  // replay turn absolute names inside it into names in its own folder.
  std::string arg_text;
  for (const std::string& arg : args) arg_text += arg + '\0';
  write_bytes(*path / "args", arg_text.data(), arg_text.size());
  write_bytes(*path / "stdin", input.data(), input.size());
  const std::string dir_text = dir.string();
  write_bytes(*path / "dir", dir_text.data(), dir_text.size());
}

void capture_image(const std::vector<uint8_t>& bytes) {
  std::optional<fs::path> path = next_capture_path("images");
  if (!path) return;
  write_bytes(*path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
