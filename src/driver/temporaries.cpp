// The list of temporaries lives in atomics so that a signal handler, which
// may interrupt the program anywhere, always sees a consistent list: an
// entry is complete before the count covers it, and a grown array is
// complete before it replaces the old one.
#include "driver/temporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <random>
#include <vector>

#include "driver/settings.h"

namespace {

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ};

// Conversions on several threads register their temporaries at once; the
// lock orders them (a signal handler takes no lock: it reads the atomics).
std::mutex list_lock;
std::vector<int> free_slots;  // released slots, reused before the list grows
std::atomic<std::atomic<char*>*> slots{nullptr};
std::atomic<size_t> slot_count{0};
size_t slot_capacity = 0;

sigset_t cleanup_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : CLEANUP_SIGNALS) sigaddset(&set, sig);
  return set;
}

extern "C" void end_by_signal(int sig) {
  remove_temporaries();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  _exit(128 + sig);  // only if the default action did not end the process
}

void grow_slots() {
  size_t capacity = slot_capacity == 0 ? 16 : 2 * slot_capacity;
  auto* grown = static_cast<std::atomic<char*>*>(xmalloc(capacity * sizeof(std::atomic<char*>)));
  std::atomic<char*>* old = slots.load();
  size_t count = slot_count.load();
  for (size_t i = 0; i < capacity; ++i)
    new (&grown[i]) std::atomic<char*>(i < count ? old[i].load() : nullptr);
  slots.store(grown);
  slot_capacity = capacity;
  std::free(old);  // a handler running from now on reads the grown array
}

}  // namespace

void install_temporary_cleanup() {
  struct sigaction action {};
  action.sa_handler = end_by_signal;
  action.sa_mask = cleanup_signal_set();
  for (int sig : CLEANUP_SIGNALS) {
    struct sigaction previous {};
    sigaction(sig, nullptr, &previous);
    // A signal the caller chose to ignore stays ignored, as with nohup.
    if (previous.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

cleanup_signals_held::cleanup_signals_held() {
  sigset_t block = cleanup_signal_set();
  sigprocmask(SIG_BLOCK, &block, &previous_);
}

cleanup_signals_held::~cleanup_signals_held() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

int create_temporary(char* path_template, int* slot) {
  constexpr char NAME_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  constexpr size_t RANDOM_CHARS = 6;
  constexpr int ATTEMPTS = 100;
  const size_t length = std::strlen(path_template);
  if (length < RANDOM_CHARS || std::strcmp(path_template + length - RANDOM_CHARS, "XXXXXX") != 0) {
    errno = EINVAL;
    return -1;
  }
  char* random_part = path_template + length - RANDOM_CHARS;
  std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof NAME_CHARS - 2);
  // A signal between the creation and the registration would leave the
  // file behind.
  cleanup_signals_held held;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    for (size_t i = 0; i < RANDOM_CHARS; ++i) random_part[i] = NAME_CHARS[pick(random)];
    // Mode 0666, which the kernel masks with the process umask.
    int fd = open(path_template, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      *slot = keep_temporary(path_template);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;  // errno is EEXIST
}

int keep_temporary(const char* path) {
  char* copy = xstrdup(path);
  std::lock_guard<std::mutex> locked(list_lock);
  if (!free_slots.empty()) {
    int slot = free_slots.back();
    free_slots.pop_back();
    slots.load()[slot].store(copy);
    return slot;
  }
  if (slot_count.load() == slot_capacity) grow_slots();
  size_t slot = slot_count.load();
  slots.load()[slot].store(copy);
  slot_count.store(slot + 1);
  return static_cast<int>(slot);
}

void release_temporary(int slot) {
  std::lock_guard<std::mutex> locked(list_lock);
  std::atomic<char*>* list = slots.load();
  if (list == nullptr || slot < 0 || static_cast<size_t>(slot) >= slot_count.load()) return;
  char* path = list[slot].exchange(nullptr);
  if (path == nullptr) return;
  std::free(path);
  free_slots.push_back(slot);
}

void remove_temporaries(bool announce) {
  // No second cleanup may start inside this one.
  cleanup_signals_held held;
  bool removed = false;
  std::atomic<char*>* list = slots.load();
  size_t count = slot_count.load();
  for (size_t i = 0; i < count; ++i) {
    const char* path = list[i].load();
    if (path == nullptr) continue;
    unlink(path);
    removed = true;
  }
  // The names stay allocated, since freeing is not safe in a signal
  // handler; the program ends right after this, and a second call finds
  // nothing left to remove.
  slot_count.store(0);
  if (removed && announce) {
    ssize_t ignored = write(STDERR_FILENO, NOTHING_WRITTEN, sizeof NOTHING_WRITTEN - 1);
    (void)ignored;
  }
}
