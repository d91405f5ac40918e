// Test support: temporary folders and runs of the real coffhex binary.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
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
  // Every file of the folder by name, with its contents.
  std::map<std::string, std::string> snapshot() const;

 private:
  std::filesystem::path path_;
};

struct run_result {
  int status;        // exit status (255 for an exit of -1), or -signal
  std::string out;   // everything on standard output
  std::string err;   // everything on standard error
  double seconds;    // wall-clock time of the run
  long max_rss_kib;  // peak resident memory of the program
};

// Runs the coffhex binary with args in dir, feeding input on standard input.
run_result run_coffhex(const temp_dir& dir, const std::vector<std::string>& args,
                       const std::string& input = "");

// A run started and not yet waited for, for tests that act on the program
// while it runs (signals, parallel runs).
struct running_program {
  pid_t pid;
  std::unique_ptr<temp_dir> io;  // its standard streams
  std::chrono::steady_clock::time_point started;
};

// Starts the run that run_coffhex makes. With unprivileged, a test running
// as root starts the program as the user nobody, so that file permissions
// apply to it (the folder must then be open to that user).
// With stderr_into_stdout, standard error goes into the same stream as
// standard output, in the order a terminal shows them.
running_program start_coffhex(const temp_dir& dir, const std::vector<std::string>& args,
                              const std::string& input = "", bool unprivileged = false,
                              bool stderr_into_stdout = false);
run_result wait_coffhex(running_program& run);

// A run with both streams in out, in the order a terminal shows them.
run_result run_coffhex_merged(const temp_dir& dir, const std::vector<std::string>& args);

// Runs a shell script in dir, standard input empty; $COFFHEX names the
// program. The script's standard output, standard error and exit status
// are the result's.
run_result run_in_shell(const temp_dir& dir, const std::string& script);

// What a shell command run in dir printed on standard output and error
// together, with a note at the end when it failed.
std::string command_output(const temp_dir& dir, const std::string& command);

std::string read_file(const std::filesystem::path& path);
// Replaces the file at path with text; false when it cannot be written.
bool write_file(const std::filesystem::path& path, const std::string& text);
