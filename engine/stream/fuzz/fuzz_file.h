#pragma once

// The input of a fuzz target whose reader opens files by path: written to one file of this
// process under the temporary folder (lower-case, as the device file names are), rewritten for
// every input and removed at exit.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kovo::fuzz {

inline const std::string& InputFile(const char* extension) {
  static const std::string path = [extension] {
    std::string made = "/tmp/kovo-fuzz-" + std::to_string(getpid()) + extension;
    return made;
  }();
  static const bool removeAtExit = [] { return std::atexit([] { std::remove(path.c_str()); }) == 0; }();
  (void)removeAtExit;
  return path;
}

// False when the file cannot be written (then the input is skipped).
inline bool WriteInputFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

}  // namespace kovo::fuzz
