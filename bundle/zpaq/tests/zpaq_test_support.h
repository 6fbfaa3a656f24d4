/*
 * Loads a folder of compressed archives together with the plain bytes they should decode to,
 * pairing the files by name alone. LoadVectors reads both sides through ReadFileBytes and returns
 * self-contained cases, so tests need no further file access.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kovo::zpaq::testing {

// One archive of the vectors folder and the bytes it must decode to.
struct VectorCase {
  std::string name;
  std::vector<uint8_t> archive;
  std::vector<uint8_t> expected;
  // Holds as many entries as blocks says, and joined in order they equal expected.
  std::vector<std::vector<uint8_t>> parts;  // what each block decodes to
  int blocks = 1;
};

// A path that cannot be opened gives an empty vector, the same result as an empty file.
inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// input-N.TAG.zpaq decodes to input-N.bin; all.TAG.zpaq holds input-1 .. input-5, one block each.
inline std::vector<VectorCase> LoadVectors(const std::filesystem::path& folder) {
  std::vector<VectorCase> cases;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".zpaq") continue;
    VectorCase item;
    item.name = entry.path().filename().string();
    item.archive = ReadFileBytes(entry.path());
    // Cuts at the first dot, so "input-3.cm5.zpaq" gives "input-3"; path::stem would leave
    // "input-3.cm5".
    std::string stem = item.name.substr(0, item.name.find('.'));
    if (stem == "all") {
      for (int i = 1; i <= 5; ++i) {
        std::vector<uint8_t> part = ReadFileBytes(folder / ("input-" + std::to_string(i) + ".bin"));
        item.expected.insert(item.expected.end(), part.begin(), part.end());
        // Moved only after its bytes were appended to expected, because the move leaves part
        // unspecified.
        item.parts.push_back(std::move(part));
      }
      item.blocks = 5;
    } else {
      item.expected = ReadFileBytes(folder / (stem + ".bin"));
      item.parts.push_back(item.expected);
    }
    cases.push_back(std::move(item));
  }
  // Directory iteration has no specified order; sorting keeps the case order the same between runs
  // and machines.
  std::sort(cases.begin(), cases.end(), [](const VectorCase& a, const VectorCase& b) { return a.name < b.name; });
  return cases;
}

}  // namespace kovo::zpaq::testing
