#pragma once

// The font manager: creates fonts on request and shares them through a cache keyed by text; font
// files missing from the game data are taken from the installed system fonts.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/core/interned_string.h"
#include "engine/text/font.h"

namespace kovo::stream {
class IStream;
class IStreamFactory;
}  // namespace kovo::stream

namespace kovo::text {

class FontMgr {
 public:
  // Registers the instance; destruction clears it.
  FontMgr();
  ~FontMgr();
  FontMgr(const FontMgr&) = delete;
  FontMgr& operator=(const FontMgr&) = delete;

  static FontMgr* GetInstance();

  // The TrueType font of the file at a pixel size (at least 4), a page size (the next power of two,
  // at most 2048) and a page count (0 is 1); empty on failure.
  std::shared_ptr<Font> GetTrueTypeFont(const String& name, int32_t pixelSize, int32_t pageSize, int32_t pageCount);
  // The cached font of the key, or a font made and loaded from the descriptor; empty on failure.
  std::shared_ptr<Font> Load(const String& key, const FontDesc& desc);
  // Clears the caller's pointer and drops the cache entry when the cache is then the only holder.
  void Release(std::shared_ptr<Font>& font);

  // The cache key GetTrueTypeFont uses for its adjusted arguments.
  static String MakeTrueTypeKey(const String& name, int32_t pixelSize, int32_t pageSize, int32_t pageCount);
  size_t GetCachedCount() const { return m_fonts.size(); }

 private:
  stream::IStream* OpenFontFile(const String& name);
  stream::IStream* OpenNativeFont(const String& name);

  std::unordered_map<String, std::shared_ptr<Font>> m_fonts;
  std::shared_ptr<stream::IStreamFactory> m_nativeFonts;
};

}  // namespace kovo::text
