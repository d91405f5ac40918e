// coffhex_oracle: converts random cases with a build of the program and
// compares every file with the image oracle.
//
//   coffhex_oracle --binary PATH [--keep DIR] [--jobs N] COUNT SEED
//
// Prints one line per differing case, how often each feature occurred,
// and last "N configurations, F files, D differences" (D counts the
// differing cases). Each differing case's folder (COFF file, command file,
// outputs, differences.txt) is kept under DIR/N. Exit status 1 when a case
// differs, 2 on a usage error.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/oracle.h"

namespace fs = std::filesystem;

namespace {

// Draws COUNT cases from the seed, runs the binary on each across several threads, and reports
// once all threads have finished. Workers take case indices from a shared atomic counter and each
// fills only the result slot of its own index, so the report comes out in case order whichever
// thread ran what. Each worker reuses one scratch folder, so a differing case must be copied out
// before the next case clears it. Tallying and sorting the features happens on the main thread
// after the joins.
struct options {
  std::string binary;
  std::string keep = "check_images.out";
  // 0 leaves the number to main, which starts one worker per hardware thread.
  unsigned jobs = 0;
  uint64_t count = 0;
  uint64_t seed = 0;
};

bool parse(int argc, char** argv, options& o) {
  std::vector<std::string> numbers;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option in last place, with no value behind it, fails this test and the digits test below,
    // so parse refuses it.
    if ((arg == "--binary" || arg == "--keep" || arg == "--jobs") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--binary") o.binary = value;
      if (arg == "--keep") o.keep = value;
      if (arg == "--jobs") o.jobs = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
      numbers.push_back(arg);
    } else {
      return false;
    }
  }
  if (o.binary.empty() || numbers.size() != 2) return false;
  o.count = std::strtoull(numbers[0].c_str(), nullptr, 10);
  o.seed = std::strtoull(numbers[1].c_str(), nullptr, 10);
  return true;
}

struct case_result {
  oracle::check_outcome outcome;
  std::vector<std::string> features;
};

// The features in the order they are listed: formats in table order, the
// width pairs, then the rest.
int rank_of(const std::string& feature) {
  static const std::vector<std::string> fixed = {
      "format DEBUG",       "format Intel",       "format Motorola-S", "format Motorola-S1",
      "format Motorola-S2", "format Motorola-S3", "format QZ-Tagged",  "format Extended Tektronix",
      "format ASCII-Hex",   "format Generic",     "format Binary"};
  auto at = std::find(fixed.begin(), fixed.end(), feature);
  if (at != fixed.end()) return static_cast<int>(at - fixed.begin());
  // Both values lie above every index into the fixed list (0 to 10). The sort in main tests for
  // 100 to order the width pairs by memory_key.
  return feature.starts_with("memory ") ? 100 : 200;
}

// Orders width pairs by number rather than as text: "memory 8 ROM 16" gives 8016 and "memory 16
// ROM 8" gives 16008, whereas text order would put 16 before 8. Holds while ROM widths stay below
// 1000.
int memory_key(const std::string& pair) {
  int mw = 0, rw = 0;
  std::sscanf(pair.c_str(), "memory %d ROM %d", &mw, &rw);
  return mw * 1000 + rw;
}

void keep_case(const fs::path& from, const fs::path& to, const case_result& r) {
  std::error_code ignored;
  fs::remove_all(to, ignored);
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive, ignored);
  // Written after the copy, so that it stands beside the case's own files.
  std::ofstream out(to / "differences.txt");
  out << r.outcome.command_line << "\n";
  for (const oracle::difference& d : r.outcome.differences) out << oracle::describe(d) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: coffhex_oracle --binary PATH [--keep DIR] [--jobs N] COUNT SEED\n");
    return 2;
  }
  // The program is started from inside the case's folder, where a relative path would no longer
  // lead to it.
  o.binary = fs::absolute(o.binary).string();
  if (access(o.binary.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "coffhex_oracle: cannot run %s\n", o.binary.c_str());
    return 2;
  }
  std::string work_pattern = (fs::temp_directory_path() / "coffhex-oracle-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so the folder's name can be read from
  // work_pattern only after this call.
  if (!mkdtemp(work_pattern.data())) {
    std::fprintf(stderr, "coffhex_oracle: cannot make a work folder\n");
    return 2;
  }
  const fs::path work = work_pattern;
  const fs::path keep = fs::absolute(o.keep);
  std::error_code ignored;
  // Whatever --keep names is deleted with its contents, so the numbered folders found there
  // afterwards belong to this run.
  fs::remove_all(keep, ignored);

  // Full size from the start: the workers hold references into it, which growth would invalidate.
  std::vector<case_result> results(o.count);
  std::atomic<uint64_t> next{0};
  std::mutex keep_lock;
  auto worker = [&](unsigned id) {
    const fs::path folder = work / std::to_string(id);
    // With 3 cases and 2 workers, 0, 1 and 2 are handed out once each, then 3 and 4 end the two
    // loops.
    for (uint64_t i; (i = next++) < o.count;) {
      fs::remove_all(folder, ignored);
      fs::create_directories(folder);
      const oracle::image_case c = oracle::random_case(o.seed, i);
      case_result& r = results[i];
      r.outcome = oracle::check_case(c, o.binary, folder);
      // check_case works out the same expectation but leaves its facts out of the outcome, so it
      // is computed again here.
      r.features = oracle::features_of(c, oracle::expected_images(c).facts);
      if (!r.outcome.differences.empty()) {
        std::lock_guard<std::mutex> lock(keep_lock);
        keep_case(folder, keep / std::to_string(i), r);
      }
    }
    fs::remove_all(folder, ignored);
  };
  // hardware_concurrency may return 0; without the lower bound of 1 no case would run.
  const unsigned jobs = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> threads;
  for (unsigned j = 0; j < jobs; ++j) threads.emplace_back(worker, j);
  for (std::thread& t : threads) t.join();
  fs::remove_all(work, ignored);

  std::map<std::string, uint64_t> counts;
  uint64_t files = 0, differing = 0;
  for (uint64_t i = 0; i < o.count; ++i) {
    const case_result& r = results[i];
    // Counts the files the oracle expects, including those the program failed to write.
    files += r.outcome.files;
    for (const std::string& f : r.features) ++counts[f];
    if (r.outcome.differences.empty()) continue;
    ++differing;
    std::printf("%llu: %s: %s\n", static_cast<unsigned long long>(i),
                r.outcome.command_line.c_str(), oracle::describe(r.outcome.differences[0]).c_str());
  }
  std::vector<std::pair<std::string, uint64_t>> listed(counts.begin(), counts.end());
  std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) {
    const int ra = rank_of(a.first), rb = rank_of(b.first);
    if (ra != rb) return ra < rb;
    if (ra == 100) return memory_key(a.first) < memory_key(b.first);
    // Equal rank keeps the map's alphabetical order, because the sort is stable.
    return false;
  });
  std::printf("features:\n");
  for (const auto& [name, n] : listed)
    std::printf("  %-28s %llu\n", name.c_str(), static_cast<unsigned long long>(n));
  if (differing) std::printf("differing cases kept under %s/\n", keep.c_str());
  std::printf("%llu configurations, %llu files, %llu differences\n",
              static_cast<unsigned long long>(o.count), static_cast<unsigned long long>(files),
              static_cast<unsigned long long>(differing));
  return differing ? 1 : 0;
}
