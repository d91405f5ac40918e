/*
 * Runs the converter binary and shell scripts in child processes for tests and collects their
 * output and exit status. start_coffhex points the child's streams at files in a temp_dir apart
 * from the working folder, and wait_coffhex later reaps the process and reads those files back, so
 * the running_program must live until then. run_in_shell takes the same steps around /bin/sh in
 * one call, while command_output reads through a pipe. A temp_dir owns its folder, so the results
 * are copied into strings before it goes.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "support/capture.h"

extern char** environ;

namespace fs = std::filesystem;

temp_dir::temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "coffhex-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, which is why it gets the string's own writable
  // buffer and path_ is set only afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ignored;
  // The error_code overload reports failure without throwing, as an exception leaving a destructor
  // would end the test process.
  fs::remove_all(path_, ignored);
}

void temp_dir::write(const std::string& name, const std::string& text) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out << text;
}

void temp_dir::write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(path_ / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::string temp_dir::read(const std::string& name) const { return read_file(path_ / name); }

bool temp_dir::exists(const std::string& name) const { return fs::exists(path_ / name); }

std::vector<std::string> temp_dir::files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
  // directory_iterator gives no particular order, so sorting keeps comparisons of the list stable.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, std::string> temp_dir::snapshot() const {
  std::map<std::string, std::string> contents;
  for (const std::string& name : files()) contents[name] = read(name);
  return contents;
}

// A file that cannot be opened gives an empty string, the same as an empty file. wait_coffhex
// relies on this after a merged run, where no stderr file was created.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The flush pushes buffered text out now, so a write error such as a full disk shows in the
  // result instead of being lost in the destructor.
  return static_cast<bool>(out.flush());
}

// The program's environment is the test's, except that a sanitizer build
// may ask for other sanitizer options for the program than for the tests:
// the tests reset the global records between cases without freeing them,
// while the program itself must end every run without a lost block.
static std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  const char* child_options = std::getenv("COFFHEX_CHILD_ASAN_OPTIONS");
  for (char** entry = environ; *entry != nullptr; ++entry) {
    // The inherited entry is left out so that the one added after the loop is the only
    // ASAN_OPTIONS in the block. The equals sign in the prefix keeps longer variable names from
    // matching.
    if (child_options && std::string_view(*entry).starts_with("ASAN_OPTIONS=")) continue;
    env.emplace_back(*entry);
  }
  if (child_options) env.push_back(std::string("ASAN_OPTIONS=") + child_options);
  return env;
}

running_program start_coffhex(const temp_dir& dir, const std::vector<std::string>& args,
                              const std::string& input, bool unprivileged,
                              bool stderr_into_stdout) {
  // Standard streams go through files in a folder of their own, so that the
  // files the program writes in dir are all the test sees there.
  capture_run(dir.path(), args, input);
  running_program run{0, std::make_unique<temp_dir>(), {}};
  temp_dir& io = *run.io;
  io.write("stdin", input);
  const std::string in_name = io / "stdin", out_name = io / "stdout", err_name = io / "stderr";

  // The child carries out these actions in the order they were added, before the program is
  // executed. The stream files are therefore opened with the test's own rights, even when setpriv
  // then changes the user.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_name.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Duplicating descriptor 1 must follow its opening. Both streams then share one file offset, so
  // their writes follow each other, whereas opening the file twice would let them overwrite each
  // other.
  if (stderr_into_stdout)
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());

  std::vector<std::string> argv_text;
  // setpriv changes the user and then executes the program in the same process, so run.pid still
  // names the program for signals and waiting. Only root can switch users this way; otherwise the
  // program starts directly.
  if (unprivileged && geteuid() == 0)
    argv_text = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  argv_text.push_back(COFFHEX_BINARY);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Pointers are taken only once argv_text is complete, because a growing vector moves its strings
  // and would leave them dangling. The same holds for env_text below.
  for (auto& arg : argv_text) argv.push_back(arg.data());
  argv.push_back(nullptr);

  run.started = std::chrono::steady_clock::now();
  std::vector<std::string> env_text = child_environment();
  std::vector<char*> envp;
  for (auto& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);

  if (posix_spawn(&run.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
    throw std::runtime_error("cannot start coffhex");
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

run_result wait_coffhex(running_program& run) {
  int wait_status = 0;
  struct rusage usage {};
  // wait4 reaps this one child and reports its resource use alone, so parallel runs don't mix
  // their peak memory. It can succeed only once for a run.
  wait4(run.pid, &wait_status, 0, &usage);
  run_result result;
  // A normal exit gives 0 to 255 and death by a signal gives the negated number, so a program
  // killed by signal 11 has status -11.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
  result.out = run.io->read("stdout");
  result.err = run.io->read("stderr");
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - run.started).count();
  result.max_rss_kib = usage.ru_maxrss;
  return result;
}

run_result run_coffhex(const temp_dir& dir, const std::vector<std::string>& args,
                       const std::string& input) {
  running_program run = start_coffhex(dir, args, input);
  return wait_coffhex(run);
}

run_result run_coffhex_merged(const temp_dir& dir, const std::vector<std::string>& args) {
  running_program run = start_coffhex(dir, args, "", false, true);
  return wait_coffhex(run);
}

std::string command_output(const temp_dir& dir, const std::string& command) {
  std::string full = "cd '" + dir.path().string() + "' && " + command + " 2>&1";
  std::FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return "cannot run " + command;
  std::string said;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) said.append(buffer, n);
  // The note carries the command's text, so a failing "cmp a b" adds "(cmp a b failed)" after
  // whatever it printed.
  if (pclose(pipe) != 0) said += "(" + command + " failed)\n";
  return said;
}

run_result run_in_shell(const temp_dir& dir, const std::string& script) {
  temp_dir io;
  const std::string out_name = io / "stdout", err_name = io / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
  // The script gets the test's environment as it is, without the sanitizer replacement that
  // child_environment makes.
  std::vector<std::string> env_text{std::string("COFFHEX=") + COFFHEX_BINARY};
  for (char** entry = environ; *entry != nullptr; ++entry) env_text.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : env_text) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string shell = "/bin/sh", dash_c = "-c", text = script;
  char* argv[] = {shell.data(), dash_c.data(), text.data(), nullptr};
  pid_t pid = 0;
  // Value initialization leaves seconds and max_rss_kib at zero, as this function measures
  // neither.
  run_result result{};
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) return result;
  posix_spawn_file_actions_destroy(&actions);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
  result.out = io.read("stdout");
  result.err = io.read("stderr");
  return result;
}
