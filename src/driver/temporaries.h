// The temporary files of a run that an early end must remove, and the
// signal handlers that remove them when the run is interrupted. This is
// the one piece of process-wide state of the output files: a signal
// handler can reach nothing else.
#pragma once

#include <signal.h>

// The last line on standard error after an early end that removed a
// temporary: the signal handler and the run's own cleanup write the same.
inline constexpr char NOTHING_WRITTEN[] = ">> no output files written\n";

// Program entry only: from now on SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and SIGXFSZ remove
// them, report that nothing was written and end the program by that signal.
void install_temporary_cleanup();

// Makes a new file from a template whose last six characters are "XXXXXX"
// (changed in place to random letters and digits: the name of the file)
// and registers it in one step; returns its descriptor, or -1 with errno.
// The file is made with O_CREAT|O_EXCL and mode 0666, which the kernel
// masks with the process umask.
int create_temporary(char* path_template, int* slot);
// Registers a copy of the path of a temporary file just created; returns
// its slot.
int keep_temporary(const char* path);
// The temporary of the slot is no longer removed at an early end (it was
// renamed, or its owner removed it).
void release_temporary(int slot);
// The signal handler's cleanup: removes every temporary not released; when
// it removed one and announce is set, writes ">> no output files written"
// as the last line on standard error. Safe to call from a signal handler.
void remove_temporaries(bool announce = true);

// Holds back the cleanup signals while it lives, so that a step which must
// not be cut in two (renaming the finished files) runs to its end first.
class cleanup_signals_held {
 public:
  cleanup_signals_held();
  ~cleanup_signals_held();
  cleanup_signals_held(const cleanup_signals_held&) = delete;
  cleanup_signals_held& operator=(const cleanup_signals_held&) = delete;

 private:
  sigset_t previous_;
};
