// The clash check compares file identities sorted, so that it takes
// n log n steps in the number of files.
#include "driver/output_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "base/conversion.h"
#include "driver/settings.h"
#include "driver/temporaries.h"
#include "formats/formats.h"
#include "memcfg/memcfg.h"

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

// The descriptor a name stands for when it names one of the process's own
// open descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N and the like),
// or -1. Such a name is never opened anew: opening it would truncate what
// the descriptor writes into, or take it out of append mode.
int descriptor_named(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  std::string digits;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/", own.c_str()}) {
    if (path.starts_with(prefix)) digits = path.substr(std::strlen(prefix));
  }
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  return std::atoi(digits.c_str());
}

// The file a name leads to: symbolic links followed, also when the last
// target does not exist yet. `found` tells whether that file exists, and
// `info` then holds its status, so that callers need no second look-up.
// A link chain that cannot be followed (a loop, a folder that cannot be
// searched) sets `error` to the system's reason.
struct resolved_name {
  std::string path;
  bool found = false;
  int descriptor = -1;  // the process's own descriptor that the name stands for
  int error = 0;
  struct stat info {};
};

resolved_name resolve(const conversion& cv, const char* name) {
  resolved_name resolved{in_folder(cv, name)};
  for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
    resolved.descriptor = descriptor_named(resolved.path);
    if (resolved.descriptor >= 0) return resolved;
    if (lstat(resolved.path.c_str(), &resolved.info) != 0) {
      if (errno != ENOENT) resolved.error = errno;
      return resolved;
    }
    if (!S_ISLNK(resolved.info.st_mode)) {
      resolved.found = true;
      return resolved;
    }
    char target[PATH_MAX];
    ssize_t length = readlink(resolved.path.c_str(), target, sizeof target - 1);
    if (length < 0) {
      resolved.error = errno;
      return resolved;
    }
    target[length] = '\0';
    resolved.path = target[0] == '/' ? std::string(target) : folder_of(resolved.path) + target;
  }
  resolved.error = ELOOP;
  return resolved;
}

// Two uses are one file when they reach one open file or inode (also a
// pipe, socket or device), or, for a name not there yet, one base name in
// one folder (by the folder's inode, so that binds and other aliases of a
// folder are caught). A name that cannot be resolved is taken as written:
// it fails when it is opened.
enum identity_kind { BY_INODE, IN_FOLDER, AS_WRITTEN };

struct file_identity {
  identity_kind kind;
  dev_t device;
  ino_t inode;
  std::string base;  // the base name of a file not there yet, or the path as written
  bool operator<(const file_identity& other) const {
    return std::tie(kind, device, inode, base) <
           std::tie(other.kind, other.device, other.inode, other.base);
  }
  bool operator==(const file_identity& other) const {
    return std::tie(kind, device, inode, base) ==
           std::tie(other.kind, other.device, other.inode, other.base);
  }
};

// /dev/null takes any number of outputs: it is nobody's file.
bool is_null_device(const struct stat& info) {
  struct stat null_device;
  return S_ISCHR(info.st_mode) && stat("/dev/null", &null_device) == 0 &&
         info.st_rdev == null_device.st_rdev;
}

// The identity of what a name reaches; false for /dev/null, which never clashes.
bool identify(const conversion& cv, const std::string& name, file_identity& identity) {
  resolved_name resolved = resolve(cv, name.c_str());
  if (resolved.error != 0) {
    identity = {AS_WRITTEN, 0, 0, resolved.path};
    return true;
  }
  if (resolved.descriptor >= 0) {
    resolved.found = fstat(resolved.descriptor, &resolved.info) == 0;
    if (!resolved.found) {
      identity = {AS_WRITTEN, 0, 0, resolved.path};
      return true;
    }
  }
  if (resolved.found) {
    if (is_null_device(resolved.info)) return false;
    identity = {BY_INODE, resolved.info.st_dev, resolved.info.st_ino, {}};
    return true;
  }
  const std::string folder = folder_of(resolved.path);
  struct stat folder_info;
  if (stat(folder.empty() ? "." : folder.c_str(), &folder_info) != 0) {
    identity = {AS_WRITTEN, 0, 0, resolved.path};
    return true;
  }
  identity = {IN_FOLDER, folder_info.st_dev, folder_info.st_ino, base_of(resolved.path)};
  return true;
}

bool report_clash(conversion& cv, const file_use& first, const file_use& second) {
  return stop_conversion(cv, "%s is used twice: as %s and as %s (aborting)", second.name.c_str(),
                         first.role.c_str(), second.role.c_str());
}

// True when an existing file may be replaced: it can be opened for writing
// (opening it without truncation changes nothing).
bool writable(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// kept_mode: the mode of the file a temporary replaces, which it takes
// over; none for a new file, whose temporary has from its creation the
// mode the process umask gives (the run never changes the umask: another
// thread may be making files meanwhile).
std::FILE* open_temporary(conversion& cv, const char* name, const std::string& final_path,
                          std::optional<mode_t> kept_mode) {
  std::string templ =
      folder_of(final_path) + "." + base_of(final_path).substr(0, TEMP_BASE_LENGTH) + ".XXXXXX";
  int slot = -1;
  int fd = create_temporary(templ.data(), &slot);
  if (fd < 0) return nullptr;
  std::FILE* file = nullptr;
  if (!kept_mode || fchmod(fd, *kept_mode) == 0) file = fdopen(fd, "w");
  if (file == nullptr) {
    const int reason = errno;
    close(fd);
    unlink(templ.c_str());
    release_temporary(slot);
    errno = reason;
    return nullptr;
  }
  cv.driver->pending.push_back({file, templ, final_path, name, slot});
  return file;
}

// A file of one of the process's own descriptors: written through a
// duplicate, so that it is neither truncated nor moved out of append mode.
std::FILE* open_duplicate(int descriptor) {
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0) return nullptr;
  if ((flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return nullptr;
  }
  const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return nullptr;
  std::FILE* file = fdopen(copy, "w");
  if (file == nullptr) close(copy);
  return file;
}

}  // namespace

bool check_file_uses(conversion& cv, const std::vector<file_use>& uses) {
  std::vector<std::pair<file_identity, size_t>> sorted;
  sorted.reserve(uses.size());
  for (size_t i = 0; i < uses.size(); ++i) {
    file_identity identity;
    if (identify(cv, uses[i].name, identity)) sorted.emplace_back(std::move(identity), i);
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

void keep_standard_output_for_files(conversion& cv, const std::vector<file_use>& uses) {
  const int descriptor = fileno(cv.io.out);
  struct stat out_info;
  if (descriptor < 0 || fstat(descriptor, &out_info) != 0 || is_null_device(out_info)) return;
  for (const file_use& use : uses) {
    file_identity identity;
    if (!use.written || !identify(cv, use.name, identity)) continue;
    if (identity.kind != BY_INODE || identity.device != out_info.st_dev ||
        identity.inode != out_info.st_ino)
      continue;
    std::fflush(cv.io.out);
    cv.io.out = cv.io.err;
    return;
  }
}

namespace {

constexpr uint64_t MIB = 1024 * 1024;

// Free bytes for an unprivileged writer on the file system of a folder,
// by the folder's device; false when the folder cannot be looked at (the
// opening will say why).
bool free_space_of(const std::string& folder, dev_t& device, uint64_t& free_bytes) {
  const char* path = folder.empty() ? "." : folder.c_str();
  struct stat info;
  struct statvfs space;
  if (stat(path, &info) != 0 || statvfs(path, &space) != 0) return false;
  device = info.st_dev;
  free_bytes = static_cast<uint64_t>(space.f_bavail) * space.f_frsize;
  return true;
}

// The bytes of a binary file of the range when it reaches the range's end:
// its share of every memory word from the origin on.
uint64_t binary_bytes_of_file(const memory_range& range) {
  const uint64_t units = static_cast<uint64_t>(range.end - range.origin) + 1;
  const uint64_t bytes = range.memwidth == 1 ? units : 2 * units;
  return bytes / static_cast<uint64_t>(range.nfiles);
}

// The bytes a file of a range holds at the least: its share of the data
// of a range that -image fills whole; nothing known otherwise. A binary
// file is counted from the range's origin to its end: it holds every byte
// from the origin on, and how far its data reach is not known before the
// conversion.
uint64_t least_bytes_of_file(const conversion& cv, const memory_range& range) {
  if (range.nfiles <= 0) return 0;
  if (format_table[cv.settings.format].raw_image) return binary_bytes_of_file(range);
  if (!cv.settings.image) return 0;
  const uint64_t words = static_cast<uint64_t>(range.end - range.origin) + 1;
  return words * static_cast<uint64_t>(range.memwidth) / static_cast<uint64_t>(range.nfiles);
}

}  // namespace

bool check_output_space(conversion& cv) {
  struct file_system {
    uint64_t free_bytes;
    uint64_t needed;
  };
  std::unordered_map<dev_t, file_system> file_systems;
  for (const memory_range* range = cv.memcfg->range_list; range != nullptr; range = range->next) {
    const uint64_t bytes = least_bytes_of_file(cv, *range);
    if (bytes == 0) continue;
    const output_file* file = range->files;
    for (int i = 0; i < range->nfiles && file != nullptr; ++i, file = file->next) {
      const resolved_name resolved = resolve(cv, file->name);
      // Devices, pipes and descriptors take what they are given.
      if (resolved.error != 0 || resolved.descriptor >= 0) continue;
      if (resolved.found && !S_ISREG(resolved.info.st_mode)) continue;
      dev_t device;
      uint64_t free_bytes;
      if (!free_space_of(folder_of(resolved.path), device, free_bytes)) continue;
      file_system& system =
          file_systems.try_emplace(device, file_system{free_bytes, 0}).first->second;
      system.needed += bytes;
      if (system.needed <= system.free_bytes) continue;
      return stop_conversion(cv, "not enough space for %s: needs %lu MiB, %lu MiB free (aborting)",
                             file->name,
                             static_cast<unsigned long>((system.needed + MIB - 1) / MIB),
                             static_cast<unsigned long>(system.free_bytes / MIB));
    }
  }
  return true;
}

namespace {

// Where an output comes in the order of renaming: the hex files first, in
// the order their ranges and lanes opened them, then the reports.
int commit_rank(const conversion& cv, const std::string& name) {
  const conversion_settings_record& settings = cv.settings;
  if (settings.map_name != nullptr && name == settings.map_name) return 1;
  if (settings.json_name != nullptr && name == settings.json_name) return 2;
  if (settings.svg_name != nullptr && name == settings.svg_name) return 3;
  return 0;
}

std::FILE* open_output_file(conversion& cv, const char* name) {
  resolved_name resolved = resolve(cv, name);
  if (resolved.error != 0) {
    errno = resolved.error;
    return nullptr;
  }
  if (resolved.descriptor >= 0) return open_duplicate(resolved.descriptor);
  if (!resolved.found) return open_temporary(cv, name, resolved.path, std::nullopt);
  if (!S_ISREG(resolved.info.st_mode)) return std::fopen(resolved.path.c_str(), "w");
  if (!writable(resolved.path)) return nullptr;
  // A new file has a new owner: set-user-ID and set-group-ID do not pass to it.
  return open_temporary(cv, name, resolved.path, resolved.info.st_mode & 01777);
}

ssize_t write_report(void* cookie, const char* bytes, size_t size) {
  auto* report = static_cast<report_writing*>(cookie);
  const size_t written = std::fwrite(bytes, 1, size, report->file);
  report->record.add(bytes, written);
  if (written == 0 && size != 0) return -1;
  return static_cast<ssize_t>(written);
}

int close_report(void* cookie) {
  auto* report = static_cast<report_writing*>(cookie);
  const int result = std::fclose(report->file);
  report->file = nullptr;
  return result;
}

// The stream a report is written through: every byte goes on to the file
// and into the report's record, so that -verify can read the file back.
std::FILE* recorded_report(conversion& cv, const char* name, std::FILE* file) {
  auto report = std::make_unique<report_writing>();
  report->name = name;
  report->file = file;
  std::setvbuf(file, nullptr, _IONBF, 0);
  report->stream = fopencookie(report.get(), "w", {nullptr, write_report, nullptr, close_report});
  if (report->stream == nullptr) {
    abandon_output(cv, file);
    errno = ENOMEM;
    return nullptr;
  }
  for (pending_output& output : cv.driver->pending)
    if (output.file == file) output.file = report->stream;
  std::FILE* stream = report->stream;
  cv.driver->reports.push_back(std::move(report));
  return stream;
}

}  // namespace

std::FILE* open_output(conversion& cv, const char* name) {
  std::FILE* file = open_output_file(cv, name);
  if (file == nullptr || commit_rank(cv, name) == 0) return file;
  return recorded_report(cv, name, file);
}

namespace {

// The record of a report whose stream is to be closed for good, taken out
// of the run's list; it must outlive the closing, which writes into it.
std::unique_ptr<report_writing> take_report(conversion& cv, std::FILE* stream) {
  std::vector<std::unique_ptr<report_writing>>& reports = cv.driver->reports;
  for (size_t i = 0; i < reports.size(); ++i) {
    if (reports[i]->stream != stream) continue;
    std::unique_ptr<report_writing> taken = std::move(reports[i]);
    reports.erase(reports.begin() + static_cast<std::ptrdiff_t>(i));
    return taken;
  }
  return nullptr;
}

}  // namespace

void abandon_output(conversion& cv, std::FILE* file) {
  std::vector<pending_output>& pending = cv.driver->pending;
  // The stream being abandoned is open, so no later entry can carry the
  // same stream address: the last entry with it is its own.
  for (size_t i = pending.size(); i-- > 0;) {
    if (pending[i].file != file) continue;
    const std::unique_ptr<report_writing> report = take_report(cv, file);
    std::fclose(file);
    unlink(pending[i].temp_path.c_str());
    release_temporary(pending[i].slot);
    pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  const std::unique_ptr<report_writing> report = take_report(cv, file);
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
  std::vector<pending_output>& pending = cv.driver->pending;
  std::stable_sort(pending.begin(), pending.end(),
                   [&](const pending_output& a, const pending_output& b) {
                     return commit_rank(cv, a.name) < commit_rank(cv, b.name);
                   });
  size_t renamed = 0;
  int reason = 0;
  for (; renamed < pending.size(); ++renamed) {
    const pending_output& output = pending[renamed];
    if (std::rename(output.temp_path.c_str(), output.final_path.c_str()) != 0) {
      reason = errno;
      break;
    }
    release_temporary(output.slot);
  }
  if (renamed == pending.size()) {
    pending.clear();
    return true;
  }
  // The first refusal stops the renaming: the files after it keep their
  // old contents, and the line after the error says how many are new.
  const pending_output& refused = pending[renamed];
  emit_message(cv, SEV_ERROR, "cannot rename %s to %s (%s)", refused.temp_path.c_str(),
               refused.name.c_str(), std::strerror(reason));
  std::fprintf(run_err(cv), ">> %zu of %zu files replaced, the others are unchanged\n", renamed,
               pending.size());
  std::fflush(run_err(cv));
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(renamed));
  remove_pending(pending);
  return false;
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
