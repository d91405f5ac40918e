// Input files: telling the COFF file from command files by their first two
// bytes, and the file-name helpers.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/conversion.h"
#include "base/file_handle.h"
#include "base/file_names.h"
#include "cmdfile/cmdfile.h"
#include "coff/coff.h"
#include "driver/settings.h"

namespace {

// errno holds the system's reason.
bool refuse_unopened_input(conversion& cv, const char* name) {
  const int reason = errno;
  return stop_conversion(cv, "cannot open input file %s (%s)", name, std::strerror(reason));
}

// Opens name, the given name with its default extension, for reading as
// raw bytes. A name without a dot may name a file itself (./cmds,
// /dev/stdin): when the extended name does not open, the name as given
// is tried, and on success name becomes it. A folder of that name is not
// taken: the extended name is what the user more likely meant.
// When neither opens, errno is the reason the extended name did not.
std::FILE* open_input(const conversion& cv, char* name, const char* given) {
  std::FILE* file = std::fopen(in_folder(cv, name).c_str(), "rb");
  if (file != nullptr || std::strcmp(name, given) == 0) return file;
  const int reason = errno;
  std::error_code error;
  if (!std::filesystem::is_directory(in_folder(cv, given), error)) {
    file = std::fopen(in_folder(cv, given).c_str(), "rb");
    if (file != nullptr) std::strcpy(name, given);
  }
  if (file == nullptr) errno = reason;
  return file;
}

// A command file's options and input names are handled as on the command
// line, each in the file's place.
class driver_file_actions final : public command_file_actions {
 public:
  void option(conversion& cv, const char* word) override {
    parse_option(cv, word, FROM_COMMAND_FILE);
  }
  bool input_file(conversion& cv, const char* name) override { return classify_input(cv, name); }
};

// Parses the command file at once, so that its options take effect at the
// place where its name stands.
bool read_command_file(conversion& cv, const char* name) {
  std::FILE* text = std::fopen(in_folder(cv, name).c_str(), "r");
  if (text == nullptr) return refuse_unopened_input(cv, name);
  cmdfile_state& lexer = *cv.cmdfile;
  lexer.cmd_file = text;
  lexer.cmd_file_name = xstrdup(name);
  cv.driver->command_files.emplace_back(name);
  reset_lexer(cv);
  driver_file_actions actions;
  parse_command_file(cv, actions);
  std::fclose(lexer.cmd_file);
  lexer.cmd_file = nullptr;
  std::free(lexer.cmd_file_name);
  lexer.cmd_file_name = nullptr;
  return !run_stopped(cv);
}

}  // namespace

int command_files_read(const conversion& cv) {
  return static_cast<int>(cv.driver->command_files.size());
}

const char* command_file_read(const conversion& cv, int index) {
  return cv.driver->command_files[static_cast<size_t>(index)].c_str();
}

bool classify_input(conversion& cv, const char* given) {
  if (std::strlen(given) > MAX_NAME) return refuse_long_name(cv, "input ", given);
  char name[NAME_BUFSIZE];
  std::strcpy(name, given);
  if (!set_extension(cv, name, sizeof name, ".out", 0)) return false;

  file_handle file(open_input(cv, name, given));
  if (!file) return refuse_unopened_input(cv, name);
  unsigned char bytes[2];
  if (std::fread(bytes, 1, 2, file.get()) != 2) {
    file.reset();
    return stop_conversion(cv, "cannot read input file %s", name);
  }

  uint16_t little = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  uint16_t big = static_cast<uint16_t>(bytes[1] | bytes[0] << 8);
  // One byte of the two is the version or target id of a COFF file
  // header, the other byte is 0 (the header may be stored in either order).
  if (is_coff_version_id(little) || is_coff_version_id(big)) {
    if (cv.coff->coff_file != nullptr) {
      emit_message(cv, SEV_WARNING, "multiple COFF files: %s ignored", name);
      return true;
    }
    std::rewind(file.get());
    cv.coff->coff_file = file.release();
    cv.settings.coff_name = run_strdup(cv, name);
    return true;
  }
  if ((little & 0x8080) != 0) {
    emit_message(cv, SEV_WARNING, "illegal input file type: %s ignored", name);
    return true;
  }
  if (cv.cmdfile->cmd_file_name != nullptr) {
    emit_message(cv, SEV_WARNING, "nested command file: %s ignored", name);
    return true;
  }
  file.reset();  // read again as text
  return read_command_file(cv, name);
}

namespace {}  // namespace
