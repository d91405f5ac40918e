// A stdio file that closes itself when its owner goes.
#pragma once

#include <cstdio>
#include <memory>

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;
