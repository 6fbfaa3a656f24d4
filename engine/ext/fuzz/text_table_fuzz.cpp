// Fuzz target of text table files: the bytes are parsed into pairs and every text is tagged,
// upper-cased and escaped as the menus would.

#include <cstdint>
#include <string_view>

#include "engine/ext/text_mgr.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kovo::TextMgr texts;
  const auto pairs = kovo::ParseTextTable(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& [id, text] : pairs) {
    texts.ApplyFontTags(text.c_str());
    texts.ToUpper(kovo::String(text));
    texts.EscapeMarkup(id.c_str());
  }
  return 0;
}
