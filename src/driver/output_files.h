// Output files that never destroy an input or leave a partial file: the
// check that no file of a run is used twice, and the writing of every
// output into a temporary beside it that replaces it only at the end.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

struct conversion;

// An output being written into a temporary.
struct pending_output {
  std::FILE* file;
  std::string temp_path;
  std::string final_path;  // after symbolic links
  std::string name;        // as given, for messages
  int slot;
};
// Removes the temporaries of the list without a word.
void remove_pending(std::vector<pending_output>& outputs);

// One file a run reads or writes, and the words that say how it is used
// ("the COFF file", "the map file", "output file 2 of range EPROM").
struct file_use {
  std::string name;
  std::string role;
  bool written;
};

// Fatal "%s is used twice: as %s and as %s (aborting)" when two uses name
// one file and at least one of them writes it. Two names are one file when
// they reach the same device and inode (after symbolic links, and through
// the process's own descriptors for /dev/stdout, /dev/fd/N and the like:
// regular files, pipes, sockets and devices alike) or, for a file not
// there yet, the same base name in the same folder (by the folder's
// device and inode). /dev/null never clashes.
[[nodiscard]] bool check_file_uses(conversion& cv, const std::vector<file_use>& uses);
// When a file the run writes reaches the run's own standard output, the
// program's own lines from now on go to standard error, so that standard
// output carries that file alone.
void keep_standard_output_for_files(conversion& cv, const std::vector<file_use>& uses);

// Fatal "not enough space for %s: needs %lu MiB, %lu MiB free (aborting)"
// when the files of the run cannot fit where they go: the bytes each file
// holds at the least (the data of the ranges -image fills) are summed per
// file system in output order and compared with its free space. A lower
// bound, so a run that fits is never refused; devices and pipes are exempt.
[[nodiscard]] bool check_output_space(conversion& cv);

// Opens output `name` for writing. A regular file (existing or new) is
// written into a new temporary in its folder (the folder of a symbolic
// link's target) that commit_outputs renames over it; a replaced file
// keeps its permissions without set-user-ID and set-group-ID. A name of
// one of the process's open descriptors (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) is written through a duplicate of it, never reopened;
// anything else that is not a regular file (pipe, device) is opened as it
// is. Null, with errno set to the reason, when the file cannot be
// written: an existing file that cannot be opened for writing, a folder
// where no file can be made, a link chain that cannot be followed.
std::FILE* open_output(conversion& cv, const char* name);
// Closes an output of open_output that is no longer wanted: its temporary
// is removed and the file of that name stays as it was.
void abandon_output(conversion& cv, std::FILE* file);
// The temporary each output not yet renamed is being written into, by the
// output's name as given to open_output. Outputs opened directly are not
// among them: they are written under their own names.
std::unordered_map<std::string, std::string> temporaries_by_name(const conversion& cv);
// At the successful end of a run, once every output is closed: renames
// each temporary over its final name, the hex files first in the order
// they were opened (range and lane order), then the map, the JSON map and
// the memory picture. The first rename that fails is the error "cannot
// rename %s to %s (%s)", followed by ">> %d of %d files replaced, the
// others are unchanged"; the temporaries not yet renamed are removed and
// the result is false.
bool commit_outputs(conversion& cv);
// At an early end: removes every temporary of the run, so that each file of
// their names stays as it was; with announce, ">> no output files written"
// goes to standard error when one was removed.
void drop_outputs(conversion& cv, bool announce);
// True while the run has temporaries not yet renamed or removed.
bool outputs_pending(const conversion& cv);
