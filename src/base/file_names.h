// File names: the longest name handled, default extensions and the parts
// of a name.
#pragma once

#include <cstddef>

struct conversion;

// Longest file name handled; the default extension must still fit.
constexpr size_t MAX_NAME = 255;
constexpr size_t NAME_BUFSIZE = 260;

// The parts of a name: its base (without folders and extension, at most
// 256 characters) and its extension (without the dot).
struct file_name_parts {
  char base[MAX_NAME + 2] = {};
  char ext[MAX_NAME + 2] = {};
};

// The fatal "file name too long"; kind: "input " for the input file's
// name, "" for a name made from it. Returns false.
bool refuse_long_name(conversion& cv, const char* kind, const char* name);
// path: a buffer of capacity bytes, changed in place: ext is put on a name
// without one, or over the one it has when replace is 1. False (a fatal
// message) when the name would not fit.
[[nodiscard]] bool set_extension(conversion& cv, char* path, size_t capacity, const char* ext,
                                 int replace);
// The base name and the extension of path.
file_name_parts split_path(const char* path);
