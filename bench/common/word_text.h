#pragma once

// Word text with the repetitiveness of game data files: the plain input of the codec benchmarks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kovo::bench {

inline std::vector<uint8_t> MakeWordText(size_t size) {
  static const char* const kWords[] = {"vertex", "normal", "chunk", "lane", "police", "drift", "<node", "/>",
                                       "\n", "0.25", "-1.0", "texture", "name=\"", "\""};
  std::vector<uint8_t> text;
  text.reserve(size + 16);
  uint32_t state = 2463534242u;
  while (text.size() < size) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const char* word = kWords[state % (sizeof(kWords) / sizeof(kWords[0]))];
    text.insert(text.end(), word, word + std::strlen(word));
    text.push_back(' ');
  }
  text.resize(size);
  return text;
}

}  // namespace kovo::bench
