// The hook of the test interface. It is the only state of its own that the
// read-back keeps outside a run's objects: a test sets it before the run
// it wants to damage, and nothing else can reach the run in between.
#include "verify/read_back_seam.h"

namespace {

written_file_hook installed_hook{nullptr, nullptr};

}  // namespace

void set_written_file_hook(written_file_hook hook) { installed_hook = hook; }

void before_read_back(const char* path, const char* name) {
  if (installed_hook.call != nullptr) installed_hook.call(installed_hook.context, path, name);
}
