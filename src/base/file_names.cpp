// File names: default extensions and the parts of a name.
#include "base/file_names.h"

#include <cstring>

#include "base/conversion.h"
#include "base/diag.h"

namespace {

// Length of a name shown in messages about names that are too long.
constexpr int SHOWN_NAME = 40;

}  // namespace

bool refuse_long_name(conversion& cv, const char* kind, const char* name) {
  return stop_conversion(cv, "%sfile name too long: %.*s... (aborting)", kind, SHOWN_NAME, name);
}

namespace {

// The dot that starts the extension of path, or null: a dot followed by a
// directory separator belongs to a directory name.
char* find_extension_dot(char* path) {
  char* dot = std::strrchr(path, '.');
  if (dot == nullptr || std::strpbrk(dot, "\\/") != nullptr) return nullptr;
  return dot;
}
}  // namespace

bool set_extension(conversion& cv, char* path, size_t capacity, const char* ext, int replace) {
  char* dot = find_extension_dot(path);
  const char* bare_ext = ext[0] == '.' ? ext + 1 : ext;
  char* tail;  // where the new text goes
  if (dot != nullptr) {
    if (replace != 1) return true;
    tail = dot + 1;
  } else {
    if (ext[0] == '\0') return true;
    tail = path + std::strlen(path);
  }
  bool needs_dot = dot == nullptr;
  size_t length = static_cast<size_t>(tail - path) + (needs_dot ? 1 : 0) + std::strlen(bare_ext);
  // A shortened name could be the name of another file, even the input.
  if (length >= capacity) return refuse_long_name(cv, "", path);
  if (needs_dot) *tail++ = '.';
  std::strcpy(tail, bare_ext);
  return true;
}

file_name_parts split_path(const char* path) {
  constexpr size_t PART_SIZE = 256;
  file_name_parts parts;
  char* base_part = parts.base;
  char* ext_part = parts.ext;
  const char* start = path;
  for (const char* p = path; *p != '\0'; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') start = p + 1;
  // The dot is looked for in the whole base part, so that a long base
  // cannot lose its extension to the cut.
  const char* dot = std::strrchr(start, '.');
  size_t base_length = dot != nullptr ? static_cast<size_t>(dot - start) : std::strlen(start);
  if (base_length > PART_SIZE) base_length = PART_SIZE;
  std::memcpy(base_part, start, base_length);
  base_part[base_length] = '\0';
  ext_part[0] = '\0';
  if (dot != nullptr) {
    std::strncpy(ext_part, dot + 1, PART_SIZE);
    ext_part[PART_SIZE] = '\0';
  }
  return parts;
}
