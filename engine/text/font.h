#pragma once

// The engine's font resource: glyph table, kerning table, page textures and metrics, read from a
// TrueType face (pages built on demand), a binary sprite font or an XML bitmap-font descriptor.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/core/interned_string.h"
#include "engine/stream/resource.h"
#include "engine/text/glyph_table.h"
#include "engine/video/texture.h"

namespace kovo::text {

class FreetypeBitmap;
class GlyphPageBuilder;

enum FontKind : int32_t { kFontTrueType = 0, kFontSprite = 1, kFontBitmap = 2 };

// What a font is made from.
struct FontDesc {
  int32_t kind = kFontTrueType;
  String name;                      // the file name
  const uint32_t* codes = nullptr;  // sprite fonts: the code of each frame
  uint32_t codeCount = 0;
  int32_t pixelSize = 0;
  int32_t pageSize = 0;
  int32_t pageCount = 0;
};

// The TrueType layout numbers of a font.
struct FontMetrics {
  String faceName;
  int32_t pixelSize = 0;
  int32_t lineHeight = 0;  // the real ink height once it has been measured
  int32_t pageSize = 0;
  int32_t pageCount = 0;
};

class Font : public Resource {
 public:
  class ComputeRealHeightTask;

  explicit Font(const FontDesc& desc);
  ~Font() override;

  bool SetStream(stream::IStream* stream) override;
  bool Load() override;
  void Unload() override;

  int32_t GetKind() const { return m_kind; }
  int32_t GetSize() const { return m_size; }
  const Glyph* FindGlyph(uint32_t code) const;
  // The glyph's advance, 32 for a code without a glyph.
  int32_t GetAdvance(uint32_t code) const;
  // TrueType pairs not in the table are asked of the face once and remembered.
  int32_t GetKerning(uint32_t first, uint32_t second);
  // The glyph exists and its page texture is loaded.
  bool IsGlyphReady(const Glyph* glyph) const;
  // Takes over the measured real height once its task has finished.
  FontMetrics GetMetrics();
  // TrueType: rebuilds the pages for the code points of a text (in text order); false when they
  // do not fit, leaving the previous glyphs and pages.
  bool BuildGlyphs(const uint32_t* codes, uint32_t count);

  const std::vector<Glyph>& GetGlyphs() const { return m_glyphs; }
  const std::vector<KerningPair>& GetKerningTable() const { return m_kerning; }
  const std::vector<video::TexturePtr>& GetPages() const { return m_pages; }

 private:
  bool LoadTrueType();
  bool LoadSprite();
  bool LoadBitmap();
  bool ReadWholeStream(std::vector<uint8_t>* bytes);
  void ReleasePages();
  void StopRealHeightTask();
  // Hands the builder's pages to the texture source as this font's page textures.
  bool ApplyPages(GlyphPageBuilder& builder);

  boost::shared_ptr<ComputeRealHeightTask> m_realHeightTask;
  int32_t m_realHeightTaskId = 0;
  const uint8_t* m_fileBytes = nullptr;
  uint32_t m_fileLength = 0;
  std::vector<uint8_t> m_ownedBytes;  // the file when the stream cannot be locked
  bool m_streamLocked = false;
  int32_t m_kind = kFontTrueType;
  std::vector<Glyph> m_glyphs;
  std::vector<KerningPair> m_kerning;
  std::vector<video::TexturePtr> m_pages;
  int32_t m_size = 0;
  String m_faceName;
  int32_t m_pixelSize = 0;
  int32_t m_lineHeight = 0;
  int32_t m_pageSize = 0;
  int32_t m_pageCount = 0;
  std::vector<uint32_t> m_codeTable;
  std::shared_ptr<FreetypeBitmap> m_bitmap;           // measured by the real-height task
  std::unique_ptr<GlyphPageBuilder> m_builder;        // main thread: pages and kerning lookups
  std::unordered_map<uint64_t, int16_t> m_kerningCache;
};

}  // namespace kovo::text
