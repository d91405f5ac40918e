// Shared set-up of the memory-configuration tests: a clean program state
// with the default settings, and the diagnostics of the test collected.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "coff/coff.h"
#include "driver/settings.h"
#include "formats/formats.h"
#include "memcfg/memcfg.h"
#include "support/test_run.h"

namespace memcfg_cases {

// Case tables print as their labels in test failures.
template <typename T>
requires requires(const T& c) { c.label; }
void PrintTo(const T& c, std::ostream* os) { *os << c.label; }

}  // namespace memcfg_cases

inline std::string warning_line(const std::string& text) { return ">> WARNING: " + text + "\n"; }
inline std::string error_line(const std::string& text) { return ">> " + text + "\n"; }

// A fatal message as a death-test pattern that matches the text literally.
// Escaped by hand: std::regex here draws false -Wmaybe-uninitialized
// warnings from g++ 12 in the sanitizer build.
inline std::string literal_pattern(const std::string& text) {
  std::string pattern;
  for (char c : text) {
    if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  return pattern;
}

class memcfg_test : public ::testing::Test {
 protected:
  // Death tests need standard error for themselves.
  explicit memcfg_test(bool capture = true) : capture_(capture) {}

  void SetUp() override {
    start_test_run();
    if (capture_) ::testing::internal::CaptureStderr();
  }
  void TearDown() override {
    if (capture_) ::testing::internal::GetCapturedStderr();
  }

  // The diagnostics written since the last call.
  std::string messages() {
    std::string text = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    return text;
  }

  static void set_coff_name(const char* name) {
    current_run().settings.coff_name = run_strdup(current_run(), name);
  }

  static void add_pending(const std::vector<std::string>& names) {
    for (const std::string& name : names) add_pending_name(current_run(), name.c_str());
  }

  // Names of the files a range uses, in lane order.
  static std::vector<std::string> used_files(const memory_range* range) {
    std::vector<std::string> names;
    const output_file* file = range->files;
    for (int i = 0; i < range->nfiles && file != nullptr; ++i, file = file->next)
      names.emplace_back(file->name);
    return names;
  }

  static std::vector<const memory_range*> ranges() {
    std::vector<const memory_range*> list;
    for (const memory_range* range = current_run().memcfg->range_list; range != nullptr;
         range = range->next)
      list.push_back(range);
    return list;
  }

 private:
  bool capture_;
};

class memcfg_fatal_test : public memcfg_test {
 protected:
  memcfg_fatal_test() : memcfg_test(false) {}
};
