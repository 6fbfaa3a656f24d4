#pragma once

// Writes text table files ("texts_" + code): id "#$#" text, a line break, "#$#" for each pair,
// the form the tables are shipped in. Reusable by any test that needs localised texts.

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace kovo::testing {

inline std::string TextTableBytes(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string bytes;
  for (const auto& [id, text] : pairs) bytes += id + "#$#" + text + "\n#$#";
  return bytes;
}

inline void WriteTextTable(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

}  // namespace kovo::testing
