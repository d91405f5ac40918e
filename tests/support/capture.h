// Test support: when COFFHEX_CAPTURE_DIR names a folder, every run of the
// real binary and every COFF image handed to the loader tests is copied
// there, so that scripts/compare_builds.sh can replay the inputs the suite
// builds against two builds of the program.  Unset, nothing is written and
// the tests behave as they always do.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Copies the folder's files, the arguments and the standard input of a run
// about to start in dir.
void capture_run(const std::filesystem::path& dir, const std::vector<std::string>& args,
                 const std::string& input);

// Copies the bytes of a COFF image a test builds.
void capture_image(const std::vector<uint8_t>& bytes);
