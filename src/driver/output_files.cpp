// The clash check compares file identities sorted, so that it takes
// n log n steps in the number of files.
#include "driver/output_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <unordered_map>

#include "base/conversion.h"
#include "driver/settings.h"
#include "driver/temporaries.h"

namespace {

// Longest part of a final name kept in its temporary's name, so that the
// temporary's name still fits the folder's name limit.
constexpr size_t TEMP_BASE_LENGTH = 200;
constexpr int MAX_LINK_HOPS = 40;

// The folder part of a path with its last slash ("" for a bare name).
std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name leads to: symbolic links followed, also when the last
// target does not exist yet. `found` tells whether that file exists, and
// `info` then holds its status, so that callers need no second look-up.
struct resolved_name {
  std::string path;
  bool found = false;
  struct stat info {};
};

resolved_name resolve(const conversion& cv, const char* name) {
  resolved_name resolved{in_folder(cv, name)};
  for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
    if (lstat(resolved.path.c_str(), &resolved.info) != 0) return resolved;
    if (!S_ISLNK(resolved.info.st_mode)) {
      resolved.found = true;
      return resolved;
    }
    char target[PATH_MAX];
    ssize_t length = readlink(resolved.path.c_str(), target, sizeof target - 1);
    if (length < 0) break;
    target[length] = '\0';
    resolved.path = target[0] == '/' ? std::string(target) : folder_of(resolved.path) + target;
  }
  // Too many links, or one that cannot be read: let stat decide, as opening will.
  resolved.found = stat(resolved.path.c_str(), &resolved.info) == 0;
  return resolved;
}

enum identity_kind { NOT_REGULAR, BY_INODE, BY_PATH };

struct file_identity {
  identity_kind kind;
  dev_t device;
  ino_t inode;
  std::string path;  // real parent folder and base name of a file not there yet
  bool operator<(const file_identity& other) const {
    return std::tie(kind, device, inode, path) <
           std::tie(other.kind, other.device, other.inode, other.path);
  }
  bool operator==(const file_identity& other) const {
    return std::tie(kind, device, inode, path) ==
           std::tie(other.kind, other.device, other.inode, other.path);
  }
};

// Real paths of folders already resolved: a run's output names mostly share
// one folder, and resolving it once per name would cost a walk of the path.
using folder_cache = std::unordered_map<std::string, std::string>;

file_identity identify(const conversion& cv, const std::string& name, folder_cache& real_folders) {
  resolved_name resolved = resolve(cv, name.c_str());
  if (resolved.found) {
    if (!S_ISREG(resolved.info.st_mode)) return {NOT_REGULAR, 0, 0, {}};
    return {BY_INODE, resolved.info.st_dev, resolved.info.st_ino, {}};
  }
  std::string folder = folder_of(resolved.path);
  auto [entry, added] = real_folders.try_emplace(folder);
  if (added) {
    char real[PATH_MAX];
    // A folder that cannot be resolved fails at its opening; until then its
    // name as written stands for it (marked by an empty entry).
    if (realpath(folder.empty() ? "." : folder.c_str(), real) != nullptr)
      entry->second = std::string(real) + "/";
  }
  if (entry->second.empty()) return {BY_PATH, 0, 0, resolved.path};
  return {BY_PATH, 0, 0, entry->second + base_of(resolved.path)};
}

bool report_clash(conversion& cv, const file_use& first, const file_use& second) {
  return stop_conversion(cv, "%s is used twice: as %s and as %s (aborting)", second.name.c_str(),
                         first.role.c_str(), second.role.c_str());
}

mode_t creation_mask() {
  static const mode_t mask = [] {
    mode_t current = umask(0);
    umask(current);
    return current;
  }();
  return mask;
}

// True when an existing file may be replaced: it can be opened for writing
// (opening it without truncation changes nothing).
bool writable(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

std::FILE* open_temporary(conversion& cv, const char* name, const std::string& final_path,
                          mode_t mode) {
  std::string templ =
      folder_of(final_path) + "." + base_of(final_path).substr(0, TEMP_BASE_LENGTH) + ".XXXXXX";
  int slot = -1;
  int fd = create_temporary(templ.data(), &slot);
  if (fd < 0) return nullptr;
  std::FILE* file = nullptr;
  if (fchmod(fd, mode) == 0) file = fdopen(fd, "w");
  if (file == nullptr) {
    close(fd);
    unlink(templ.c_str());
    release_temporary(slot);
    return nullptr;
  }
  cv.driver->pending.push_back({file, templ, final_path, name, slot});
  return file;
}

}  // namespace

bool check_file_uses(conversion& cv, const std::vector<file_use>& uses) {
  std::vector<std::pair<file_identity, size_t>> sorted;
  sorted.reserve(uses.size());
  folder_cache real_folders;
  for (size_t i = 0; i < uses.size(); ++i) {
    file_identity identity = identify(cv, uses[i].name, real_folders);
    if (identity.kind != NOT_REGULAR) sorted.emplace_back(std::move(identity), i);
  }
  // Equal identities end up side by side, each group in the order of use.
  std::sort(sorted.begin(), sorted.end());
  size_t clash_first = uses.size(), clash_second = uses.size();
  for (size_t start = 0; start < sorted.size();) {
    size_t end = start + 1;
    while (end < sorted.size() && sorted[end].first == sorted[start].first) ++end;
    size_t first = sorted[start].second;
    // The first use pairs with the next one that writes, or, when it
    // writes itself, with the next use of any kind.
    for (size_t k = start + 1; k < end; ++k) {
      size_t other = sorted[k].second;
      if (!uses[first].written && !uses[other].written) continue;
      if (other < clash_second) {
        clash_first = first;
        clash_second = other;
      }
      break;
    }
    start = end;
  }
  if (clash_second < uses.size()) return report_clash(cv, uses[clash_first], uses[clash_second]);
  return true;
}

std::FILE* open_output(conversion& cv, const char* name) {
  resolved_name resolved = resolve(cv, name);
  if (!resolved.found) return open_temporary(cv, name, resolved.path, 0666 & ~creation_mask());
  if (!S_ISREG(resolved.info.st_mode)) return std::fopen(in_folder(cv, name).c_str(), "w");
  if (!writable(resolved.path)) return nullptr;
  return open_temporary(cv, name, resolved.path, resolved.info.st_mode & 07777);
}

void abandon_output(conversion& cv, std::FILE* file) {
  std::vector<pending_output>& pending = cv.driver->pending;
  // The stream being abandoned is open, so no later entry can carry the
  // same stream address: the last entry with it is its own.
  for (size_t i = pending.size(); i-- > 0;) {
    if (pending[i].file != file) continue;
    std::fclose(file);
    unlink(pending[i].temp_path.c_str());
    release_temporary(pending[i].slot);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  std::fclose(file);
}

std::unordered_map<std::string, std::string> temporaries_by_name(const conversion& cv) {
  std::unordered_map<std::string, std::string> temporaries;
  for (const pending_output& output : cv.driver->pending)
    temporaries[output.name] = output.temp_path;
  return temporaries;
}

bool commit_outputs(conversion& cv) {
  cleanup_signals_held held;
  bool renamed_all = true;
  for (const pending_output& output : cv.driver->pending) {
    if (std::rename(output.temp_path.c_str(), output.final_path.c_str()) != 0) {
      emit_message(cv, SEV_ERROR, "cannot rename %s to %s", output.temp_path.c_str(),
                   output.name.c_str());
      unlink(output.temp_path.c_str());
      renamed_all = false;
    }
    release_temporary(output.slot);
  }
  cv.driver->pending.clear();
  return renamed_all;
}

void remove_pending(std::vector<pending_output>& outputs) {
  for (const pending_output& output : outputs) {
    unlink(output.temp_path.c_str());
    release_temporary(output.slot);
  }
  // The streams stay open until the end of the run, which closes them.
  outputs.clear();
}

void drop_outputs(conversion& cv, bool announce) {
  const bool removed = !cv.driver->pending.empty();
  remove_pending(cv.driver->pending);
  if (removed && announce) {
    std::fputs(NOTHING_WRITTEN, run_err(cv));
    std::fflush(run_err(cv));
  }
}

bool outputs_pending(const conversion& cv) { return !cv.driver->pending.empty(); }
