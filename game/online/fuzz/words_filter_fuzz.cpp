// The words filter's reader of outside word lists: the input up to its first 0xFF byte is one
// list file served for every language (dirty and white), the rest is the text filtered.

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/online/words_filter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\xFF');
  const std::string list = input.substr(0, split);
  const std::string text = split == std::string::npos ? std::string() : input.substr(split + 1);
  kovo::online::WordsFilter filter([&](const std::string&) { return std::optional<std::string>(list); },
                                   [](uint32_t c) { return c >= 'a' && c <= 'z' ? c - 0x20 : c == 0xDF ? 0x1E9E : c; });
  filter.ContainsWords(text);
  filter.ReplaceWords(text, "*");
  filter.ReplaceWords(text, text);
  return 0;
}
