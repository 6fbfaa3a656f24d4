#pragma once

// Writes word lists in the words filter's format: each entry followed by one NUL byte.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kovo::online::testing {

inline std::string WordList(const std::vector<std::string>& entries) {
  std::string bytes;
  for (const std::string& entry : entries) {
    bytes += entry;
    bytes.push_back('\0');
  }
  return bytes;
}

// A set of list files by name, served as the filter's list source; a name it lacks cannot be opened.
struct WordListFiles {
  std::map<std::string, std::string> files;
  std::optional<std::string> operator()(const std::string& name) const {
    const auto found = files.find(name);
    if (found == files.end()) return std::nullopt;
    return found->second;
  }
};

}  // namespace kovo::online::testing
