/*
 * Opens a text as the command file of the current run and reads it back, either as printable
 * tokens or as a parse result. Building a command_text starts a new run, sets up the lexer and
 * opens the file; all_tokens and parse_open_command_file then work on that shared run, so they
 * need a live command_text. Its destructor closes the file but leaves the run, whose settings and
 * lists can still be checked after parse returns.
 */
#include "cmdfile/command_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cmdfile/cmdfile.h"
#include "driver/settings.h"
#include "support/test_run.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

command_text::command_text(const std::string& text, const std::string& name) {
  start_test_run();
  init_lexer(current_run());
  dir_.write(name, text);
  name_ = (dir_ / name).string();
  // The bare name, not the path, so that messages begin with "cmd.txt" whatever the folder; the
  // destructor frees the copy.
  current_run().cmdfile->cmd_file_name = strdup(name.c_str());
  current_run().cmdfile->cmd_file = std::fopen(name_.c_str(), "r");
  reset_lexer(current_run());
}

command_text::~command_text() {
  if (current_run().cmdfile->cmd_file != nullptr) std::fclose(current_run().cmdfile->cmd_file);
  std::free(current_run().cmdfile->cmd_file_name);
  // The run outlives this object, so it must not keep pointers to a closed file or a freed name.
  current_run().cmdfile->cmd_file = nullptr;
  current_run().cmdfile->cmd_file_name = nullptr;
}

namespace {
// Indexed by token value, so the rows must stay in the order of the token constants.
const char* const keyword_names[] = {
    "",     "",      "",         "PAGE", "LENGTH",    "ORIGIN", "SECTIONS", "FILL",
    "ROMS", "FILES", "ROMWIDTH", "BOOT", "DATAWIDTH", "PADDR",  "MEMWIDTH",
};
}  // namespace

std::string describe_token(int token) {
  switch (token) {
    case TOKEN_END:
      return "end";
    case TOKEN_NAME:
      return std::string("name:") + current_run().cmdfile->token_value.text;
    case TOKEN_NUMBER:
      return "number:" + std::to_string(current_run().cmdfile->token_value.number);
    default:
      if (token < 32) return keyword_names[token];
      return std::string(1, static_cast<char>(token));
  }
}

std::vector<std::string> all_tokens() {
  std::vector<std::string> tokens;
  for (int token = next_token(current_run()); token != TOKEN_END;
       token = next_token(current_run())) {
    tokens.push_back(describe_token(token));
  }
  return tokens;
}

int parse_open_command_file() {
#ifdef __SANITIZE_ADDRESS__
  __lsan::ScopedDisabler lost_entries_are_never_freed;
#endif
  program_file_actions actions;
  return parse_command_file(current_run(), actions);
}

parse_run parse(const std::string& text) {
  command_text file(text);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  int result = parse_open_command_file();
  std::string out = testing::internal::GetCapturedStdout();
  return {result, out, testing::internal::GetCapturedStderr()};
}
