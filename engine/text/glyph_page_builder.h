#pragma once

// Packs the rendered glyphs of a set of code points into 8-bit alpha pages, with the glyph and
// kerning tables that describe them, and turns a page into the in-memory texture image the
// texture loader reads.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/text/freetype_bitmap.h"
#include "engine/text/glyph_table.h"

namespace kovo::text {

// What to build: the code points (any order, repeats allowed), the face and the page layout.
struct GlyphPageRequest {
  const uint32_t* codes = nullptr;
  uint32_t codeCount = 0;
  // The code points in the order a text uses them; their neighbouring pairs get kerning entries.
  const uint32_t* textCodes = nullptr;
  uint32_t textCount = 0;
  String faceName;
  int32_t pixelSize = 32;
  int32_t maxPages = 1;
  int32_t pageWidth = 512;
  int32_t pageHeight = 512;
  int32_t paddingX = 1;
  int32_t paddingY = 1;
};

// One page of coverage bytes, row after row.
struct GlyphPage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t count = 1;
  std::vector<uint8_t> pixels;
};

// Size of the header of a page's texture image.
inline constexpr uint32_t kGlyphPageImageHeaderBytes = 52;

// The legacy PVR image of a page: 52-byte header (8-bit alpha), then the pixels.
void MakeGlyphPageImage(const GlyphPage& page, std::vector<uint8_t>* image);
// The texture name of a page: face, pixel size, the owner's address in hexadecimal at its full
// width, and the page index.
String MakeGlyphPageName(const String& faceName, int32_t pixelSize, const void* owner, int32_t page);

class GlyphPageBuilder {
 public:
  GlyphPageBuilder();

  // Builds the pages of the request from the face in bytes (which must outlive the builder); false
  // when the face does not open or the glyphs do not fit in the maximum page count.
  bool Build(const GlyphPageRequest& request, const uint8_t* bytes, uint32_t length);

  // The results of the last Build: glyphs sorted by code, kerning sorted by pair.
  std::vector<Glyph>& GetGlyphs() { return m_glyphs; }
  std::vector<KerningPair>& GetKerning() { return m_kerning; }
  std::vector<GlyphPage>& GetPages() { return m_pages; }
  int32_t GetPixelSize() const { return m_pixelSize; }
  // The face of the last Build at its pixel size (for kerning of pairs met later).
  FreetypeBitmap& GetBitmap() { return *m_bitmap; }

 private:
  bool OpenFace(const String& faceName, const uint8_t* bytes, uint32_t length, int32_t pixelSize);

  std::vector<uint32_t> m_codes;
  String m_faceName;
  int32_t m_pixelSize = 32;
  int32_t m_maxPages = 1;
  int32_t m_pageWidth = 512;
  int32_t m_pageHeight = 512;
  int32_t m_paddingX = 1;
  int32_t m_paddingY = 1;
  std::vector<Glyph> m_glyphs;
  std::vector<KerningPair> m_kerning;
  std::vector<GlyphPage> m_pages;
  std::shared_ptr<FreetypeBitmap> m_bitmap;
  const uint8_t* m_openBytes = nullptr;
};

}  // namespace kovo::text
