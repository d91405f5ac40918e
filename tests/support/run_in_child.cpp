/*
 * Runs the converter in a forked child and reports its exit status, output, elapsed time and peak
 * memory. The child points its standard streams at files in a temp_dir of their own, enters the
 * test's folder and calls run_conversion; the parent waits for it to end before reading those
 * files. Keeping them apart leaves the test's folder free of captured output.
 */
#include "support/run_in_child.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "driver/coffhex.h"
#include "driver/temporaries.h"

namespace {

void redirect(int fd, const std::string& path, int flags) {
  int opened = open(path.c_str(), flags, 0644);
  // _exit skips the exit handlers and stdio buffers inherited from the test process.
  if (opened < 0 || dup2(opened, fd) < 0) _exit(127);
  close(opened);
}

// The child's part: the streams, the folder, then what main does.
[[noreturn]] void run_as_program(const temp_dir& dir, const temp_dir& io,
                                 const std::vector<std::string>& args,
                                 written_file_hook read_back_hook) {
  redirect(0, "/dev/null", O_RDONLY);
  redirect(1, io / "stdout", O_WRONLY | O_CREAT | O_TRUNC);
  redirect(2, io / "stderr", O_WRONLY | O_CREAT | O_TRUNC);
  if (chdir(dir.path().c_str()) != 0) _exit(127);
  std::vector<std::string> argv_text{"coffhex"};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  install_temporary_cleanup();
  coffhex_run run{argv_text, stdin, stdout, stderr, {}};
  run.read_back_hook = read_back_hook;
  // Unlike _exit, this flushes stdout and stderr into their files, which the parent reads.
  std::exit(run_conversion(run));
}

}  // namespace

run_result run_converter_in_child(const temp_dir& dir, const std::vector<std::string>& args,
                                  written_file_hook read_back_hook) {
  temp_dir io;
  // Nothing the test printed may be printed twice by the child.
  std::fflush(nullptr);
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  // Never returns, so only the parent reaches the lines below.
  if (pid == 0) run_as_program(dir, io, args, read_back_hook);
  int wait_status = 0;
  struct rusage usage {};
  // Gives the usage of this child alone, not a maximum over earlier ones.
  wait4(pid, &wait_status, 0, &usage);
  run_result result;
  // A child killed by a signal yields the negated number, such as -11 for SIGSEGV on Linux, which
  // no exit code can equal.
  result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
  result.out = io.read("stdout");
  result.err = io.read("stderr");
  result.seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.max_rss_kib = usage.ru_maxrss;
  return result;
}
