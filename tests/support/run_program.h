// Test support: temporary folders and runs of the real coffhex binary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A fresh folder under the system's temporary folder, removed on destruction.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
  void write(const std::string& name, const std::string& text) const;
  void write(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  // Names of the files in the folder, sorted.
  std::vector<std::string> files() const;

 private:
  std::filesystem::path path_;
};

struct run_result {
  int status;       // exit status (255 for an exit of -1), or -signal
  std::string out;  // everything on standard output
  std::string err;  // everything on standard error
  double seconds;    // wall-clock time of the run
  long max_rss_kib;  // peak resident memory of the program
};

// Runs the coffhex binary with args in dir, feeding input on standard input.
run_result run_coffhex(const temp_dir& dir, const std::vector<std::string>& args,
                       const std::string& input = "");

// The same, with standard error going into the same stream as standard
// output, in the order a terminal shows them; the whole text is in out.
run_result run_coffhex_merged(const temp_dir& dir, const std::vector<std::string>& args);

std::string read_file(const std::filesystem::path& path);
