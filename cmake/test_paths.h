// Where a test binary finds the files it needs beside its sources (fixtures, scripts, data) and
// the helper programs built beside it. Each is named relative to the folder of the running
// binary, so the compile line is the same in every clone of the project and compiled test
// objects are shared through the compiler cache. The build force-includes this header into the
// test targets; their path macros expand to kovo_test::Path("relative/path").
#pragma once

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

namespace kovo_test {

// The absolute path of `relative` taken from the running binary's folder, "." when the binary
// cannot be found. The text stays valid for the process's life.
inline const char* Path(const char* relative) {
  static const std::filesystem::path binaryFolder = [] {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0) return std::filesystem::path(".");
    return std::filesystem::path(std::string(self, static_cast<size_t>(length))).parent_path();
  }();
  static std::map<std::string, std::string> resolved;
  auto found = resolved.find(relative);
  if (found == resolved.end()) {
    found = resolved.emplace(relative, (binaryFolder / relative).lexically_normal().string()).first;
  }
  return found->second.c_str();
}

}  // namespace kovo_test
