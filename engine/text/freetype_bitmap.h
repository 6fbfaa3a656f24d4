#pragma once

// One FreeType face with the metrics and coverage image of its last loaded glyph. Each object has
// its own FreeType library, so objects may be used on different threads.

#include <cstdint>
#include <mutex>
#include <vector>

#include "engine/core/interned_string.h"

namespace kovo::text {

class FreetypeBitmap {
 public:
  FreetypeBitmap() = default;
  ~FreetypeBitmap();
  FreetypeBitmap(const FreetypeBitmap&) = delete;
  FreetypeBitmap& operator=(const FreetypeBitmap&) = delete;

  // Opens face 0 of the file bytes, which must outlive the object; a second Open replaces the face.
  bool Open(const String& faceName, const uint8_t* bytes, uint32_t length);
  bool IsOpen() const { return m_face != nullptr; }
  bool SetPixelSize(int32_t pixels);
  // Loads and renders the glyph of a code; the glyph index is 0 when the face has none for it.
  bool LoadGlyph(uint32_t code);
  // Copies the last rendered glyph into the image (rows x columns coverage bytes).
  void CopyBitmap();
  // Kerning in whole pixels between the last loaded glyph and the glyph of code; 0 on error.
  int32_t GetKerning(uint32_t code) const;
  // Kerning in whole pixels between the glyphs of two codes.
  int32_t GetKerning(uint32_t first, uint32_t second) const;
  bool HasKerning() const;
  int32_t GetLineHeight() const;
  // The pixel height of the ink of the face's glyphs at the current size, cached per face name.
  int32_t ComputeRealHeight();

  uint32_t GetGlyphIndex() const { return m_glyphIndex; }
  int32_t GetBearingX() const { return m_bearingX; }
  int32_t GetBearingY() const { return m_bearingY; }
  int32_t GetAdvance() const { return m_advance; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  const std::vector<uint8_t>& GetImage() const { return m_image; }
  int32_t GetImageRows() const { return m_imageRows; }
  int32_t GetImageColumns() const { return m_imageColumns; }
  const String& GetFaceName() const { return m_faceName; }
  int32_t GetPixelSize() const { return m_pixelSize; }

  // Guards every real-height computation and the process-wide cache of real heights.
  static std::mutex& GetMutex();
  // Forgets the cached real heights (tests).
  static void ClearRealHeightCache();

 private:
  void CloseFace();

  uint32_t m_glyphIndex = 0;
  int32_t m_bearingX = 0;
  int32_t m_bearingY = 0;
  int32_t m_advance = 0;
  int32_t m_vertBearingX = 0;
  int32_t m_vertBearingY = 0;
  int32_t m_vertAdvance = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  std::vector<uint8_t> m_image;
  int32_t m_imageRows = 0;
  int32_t m_imageColumns = 0;
  String m_faceName;
  int32_t m_pixelSize = 0;
  void* m_library = nullptr;  // FT_Library
  void* m_face = nullptr;     // FT_Face
};

}  // namespace kovo::text
