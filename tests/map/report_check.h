// Test support: the JSON map and the memory picture checked by independent
// tools (check_report.py: Python's jsonschema, its XML parser and
// rsvg-convert), and rendered into files.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "formats/formats.h"
#include "map/map_report.h"
#include "support/run_program.h"
#include "support/test_run.h"

// Debian's interpreter, which python3-jsonschema installs for; another one
// earlier on the search path may lack the module.
inline const char* const SYSTEM_PYTHON = "/usr/bin/python3";

inline std::filesystem::path map_schema_path() {
  return std::filesystem::path(COFFHEX_SOURCE_DIR) / "docs/coffhex-map.schema.json";
}

// What check_report.py says about a file; empty when all holds. kind
// "agree" compares the text map `file` with the JSON map `other`.
inline std::string tool_check(const std::string& kind, const std::filesystem::path& file,
                              const std::filesystem::path& other = {}) {
  std::string command = std::string(SYSTEM_PYTHON) + " '" + COFFHEX_SOURCE_DIR +
                        "/tests/map/check_report.py' " + kind;
  if (kind == "json") command += " '" + map_schema_path().string() + "'";
  command += " '" + file.string() + "'";
  if (!other.empty()) command += " '" + other.string() + "'";
  command += " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run " + command;
  std::string said;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) said.append(buffer, n);
  int status = pclose(pipe);
  if (status != 0 && said.empty()) said = "check_report.py failed without a word";
  return said;
}

using report_renderer = void (*)(const run_report&, out_stream&);

// Renders the record into dir/name and returns the file's text.
inline std::string render_to_file(const temp_dir& dir, const std::string& name,
                                  const run_report& report, report_renderer render) {
  out_stream out;
  if (!out.open((dir / name).c_str(), current_run().formats->first_open_stream)) return "";
  render(report, out);
  out.close();
  return dir.read(name);
}
