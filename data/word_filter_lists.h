#pragma once

// The words filter's lists of the default data: a small English list of words a clan name or a
// message must not hold, and the longer words that excuse a find inside them. The filter upper-cases
// a text before it searches it, so the entries are in capitals; each entry ends with a NUL byte.

#include <string>
#include <vector>

namespace game_data::word_filter {

inline constexpr const char* kFolder = "word_filter";

inline const std::vector<std::string> kEnglishDirtyWords = {"ASS", "BASTARD", "BITCH", "CRAP", "DAMN", "IDIOT", "SHIT"};
inline const std::vector<std::string> kEnglishWhiteWords = {"ASSIST", "BASS", "CLASS", "GRASS", "MASS", "PASS", "ASSET"};

inline std::string ListBytes(const std::vector<std::string>& entries) {
  std::string bytes;
  for (const std::string& entry : entries) {
    bytes += entry;
    bytes.push_back('\0');
  }
  return bytes;
}

struct ListFile {
  std::string name;
  std::string bytes;
};

inline std::vector<ListFile> Lists() {
  return {{"dirty_words_listen.txt", ListBytes(kEnglishDirtyWords)},
          {"white_list_wordsen.txt", ListBytes(kEnglishWhiteWords)}};
}

}  // namespace game_data::word_filter
