// Fuzzing support: in a fuzzing build the program's exits come back here
// instead of ending the process, so one process can run many inputs.
#pragma once

#include <csetjmp>

extern std::jmp_buf fuzz_exit_point;
extern int fuzz_exit_status;

// Closes whatever a run left open (COFF file, output lanes, map file), so
// that the next input starts clean.
void fuzz_release_run();
// Makes a private working folder the current directory (once).
void fuzz_enter_work_dir();
