// Test support for command-file tests: a text written to a temporary file
// and opened as the command file being read, as classify_input would.
#pragma once

#include <string>
#include <vector>

#include "cmdfile/cmdfile.h"
#include "driver/conversion_run.h"
#include "driver/settings.h"
#include "support/run_program.h"
#include "support/test_run.h"

class command_text {
 public:
  // Resets the program's state, writes text to a file and opens it as
  // cmd_file with the lexer reset, ready for next_token or the parser.
  explicit command_text(const std::string& text, const std::string& name = "cmd.txt");
  ~command_text();
  command_text(const command_text&) = delete;
  command_text& operator=(const command_text&) = delete;

  const std::string& name() const { return name_; }

 private:
  temp_dir dir_;
  std::string name_;
};

// Every token up to the end of input, shown as "name:TEXT", "number:VALUE"
// (decimal), "keyword:TOKEN" or the punctuation character itself.
std::vector<std::string> all_tokens();
std::string describe_token(int token);

// A command file's options and names as the program handles them.
class program_file_actions final : public command_file_actions {
 public:
  void option(conversion&, const char* word) override {
    parse_option(current_run(), word, FROM_COMMAND_FILE);
  }
  bool input_file(conversion&, const char* name) override {
    return classify_input(current_run(), name);
  }
};

// parse_command_file on the open command file. The records of entries lost
// to a syntax error are never freed, like every record of the run, and
// nothing points to them any more: the leak checker is told so.
int parse_open_command_file();

// What parsing a whole command file gave: the parser's result and what it
// printed on standard output (the error display) and standard error.
struct parse_run {
  int result;
  std::string out;
  std::string err;
};

// Parses text as a command file, capturing both output streams.
parse_run parse(const std::string& text);
