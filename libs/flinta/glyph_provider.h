#pragma once

// The device fonts that draw every glyph of the player: TrueType faces opened through FreeType
// (GlyphProvider) and bitmap fonts from ".fnt" files (BitmapGlyphProvider), both found by name
// and style through the host's font-file lookup, both rendering their glyphs on demand into
// glyph texture atlases. One of each lives in the player context.
//
// Glyph units: a glyph's advance and bounds are given so that an em at the rasterised size has
// 1024 units (1024 x scale for a face rendered at scale x size pixels).

#include <cstdint>
#include <cstring>
#include <memory>

#include "libs/flinta/array.h"
#include "libs/flinta/hash.h"
#include "libs/flinta/player_string.h"
#include "libs/flinta/ref_counted.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/texture_cache.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;
struct FT_MemoryRec_;
struct hb_buffer_t;
struct hb_font_t;

namespace flinta {

class PlayerContext;

// The last few names and styles asked of a provider and its answers (which its table holds):
// every font a text field's markup makes asks again for the same few.
template <class Answer>
class RecentStyles {
 public:
  static constexpr int kCount = 4;
  // Whether name and style are among the last asked; *answer is what they gave, null included.
  bool find(const String& name, bool bold, bool italic, Answer** answer) const {
    for (const Entry& entry : entries_) {
      if (entry.used && entry.bold == bold && entry.italic == italic && entry.name == name) {
        *answer = entry.answer;
        return true;
      }
    }
    return false;
  }
  Answer* remember(const String& name, bool bold, bool italic, Answer* answer) {
    Entry& entry = entries_[next_];
    next_ = (next_ + 1) % kCount;
    entry.name = name;
    entry.bold = bold;
    entry.italic = italic;
    entry.used = true;
    entry.answer = answer;
    return answer;
  }
  void clear() {
    for (Entry& entry : entries_) entry = Entry();
  }

 private:
  struct Entry {
    String name;
    bool bold = false;
    bool italic = false;
    bool used = false;
    Answer* answer = nullptr;
  };
  Entry entries_[kCount];
  int32_t next_ = 0;
};

// A laid-out character: what a font fills in for one glyph, and what text layout keeps of it.
struct Glyph {
  enum Kind : uint8_t { kFontGlyph = 0, kInlineBitmap = 2, kInlineObject = 3 };
  float advance = 0;
  float xOffset = 0;
  float yOffset = 0;
  smart_ptr<BitmapInfo> bitmap;
  // x_min, x_max, y_min, y_max in units of the glyph's atlas cell.
  float bounds[4] = {0, 0, 0, 0};
  int32_t index = -1;
  uint16_t code = 0;
  uint8_t kind = kFontGlyph;
};

struct glyph_entity {
  smart_ptr<BitmapInfo> bitmap;
  float advance = 0;
  float bounds[4] = {0, 0, 0, 0};
};

// A glyph key: code or glyph index with the pixel size above it; sizes are whole, never cut.
inline uint64_t glyphKey(uint32_t code, int size) { return uint64_t{code} | (uint64_t{static_cast<uint32_t>(size)} << 32); }

// Effect bits of an atlas entry: strength | blur x << 16 | blur y << 8, each a byte.
uint32_t glyphEffectBits(int strength, int blurX, int blurY);

class face_entity : public RefCounted {
 public:
  // The file is read into fileBytes() and then opened with open().
  explicit face_entity(const String& fileName) : fileName_(fileName) {
    for (int32_t& index : cachedIndices_) index = -1;
  }
  ~face_entity() override;
  bool open(FT_LibraryRec_* library);

  const String& fileName() const { return fileName_; }
  FT_FaceRec_* face() const { return face_; }
  array<uint8_t>& fileBytes() { return fileBytes_; }
  // Sets the face's pixel height and gives its HarfBuzz font, made on first use; null without a
  // face.
  hb_font_t* getHbFont(int pixelSize);
  // The font text is shaped with: the HarfBuzz font of getHbFont with the glyph index of each
  // character kept in front of it (see NominalGlyph), so that it shapes exactly as that font.
  hb_font_t* shapingFont(int pixelSize);
  // A glyph of right-to-left Arabic text as HarfBuzz shapes it (positions in 26.6 pixels), in
  // visual order reversed, so the first character's glyph comes first.
  struct ShapedGlyph {
    uint32_t index;
    uint32_t cluster;
    int32_t xOffset;
    int32_t yOffset;
    int32_t xAdvance;
  };
  // The glyphs of count UTF-16 units shaped right to left at a pixel size, through buffer. The
  // same text at the same size is shaped once: a field lays out its text again on every change
  // and most of it is as before. Null without a face or when memory runs out.
  const array<ShapedGlyph>* shapeRightToLeft(hb_buffer_t* buffer, int pixelSize, const uint16_t* text, int count);
  hash<uint64_t, glyph_entity>& glyphs() { return glyphs_; }
  // A copy of a loaded glyph entity (its bitmap held by glyphs()), remembered by key: text looks
  // up the same few glyphs for every character. Entities never change once loaded.
  struct KnownGlyph {
    // No glyph key is all ones (sizes are at least 1).
    uint64_t key = ~uint64_t{0};
    float advance = 0;
    float bounds[4] = {0, 0, 0, 0};
    BitmapInfo* bitmap = nullptr;
  };
  KnownGlyph& knownGlyph(uint64_t key) {
    return knownGlyphs_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kKnownGlyphBits)];
  }
  // The glyph index of a character code; those below kCachedCodes are asked of FreeType once.
  int glyphIndexOf(int code);

 private:
  static constexpr int kCachedCodes = 256;

  String fileName_;
  FT_FaceRec_* face_ = nullptr;
  // Glyph indices of the first codes (-1 until asked): text is mostly of them.
  int32_t cachedIndices_[kCachedCodes];
  array<uint8_t> fileBytes_;
  hash<uint64_t, glyph_entity> glyphs_;
  static constexpr int kKnownGlyphBits = 8;
  KnownGlyph knownGlyphs_[1 << kKnownGlyphBits];
  hb_font_t* hbFont_ = nullptr;
  int hbPixelSize_ = 0;  // the face's pixel size when HarfBuzz last took its scale
  // A font of hbFont_ with its scale, made again when that changes, which answers characters' glyph
  // indices from nominalGlyphs_ and passes everything else to hbFont_.
  hb_font_t* shapingFont_ = nullptr;
  // A character's glyph index as HarfBuzz's FreeType font answers it (-1: the face has none),
  // remembered by character: shaping asks for every character of a text, each time through the
  // face's character map, and a text is mostly of a few characters. Indices never change.
  struct NominalGlyph {
    uint32_t code = ~0u;  // no entry
    int32_t glyph = -1;
  };
  static constexpr int kNominalGlyphBits = 9;
  NominalGlyph nominalGlyphs_[1 << kNominalGlyphBits];
  friend struct NominalGlyphs;
  struct ShapedText {
    int32_t pixelSize = 0;
    array<uint16_t> text;
    array<ShapedGlyph> glyphs;
  };
  // The last texts shaped; a new one replaces the oldest.
  static constexpr int kShapedTexts = 32;
  array<ShapedText> shaped_;
  int32_t nextShaped_ = 0;
};

struct GlyphAtlasSize {
  int width = 0;
  int height = 0;
};

class GlyphProvider {
 public:
  // A file's size and last change (nanoseconds), -1 when it cannot be seen.
  struct FileStamp {
    int64_t size = -1;
    int64_t changed = -1;
    bool operator==(const FileStamp& other) const { return size == other.size && changed == other.changed; }
  };
  // The largest pixel size a glyph is rasterised at without atlases.
  static constexpr int kMaxPixelSizeWithoutAtlas = 1024;

  // Sizes with a zero or negative side are skipped; a scale of 0 or less is taken as 1. When
  // FreeType cannot start the provider says so once and has no faces (text draws its boxes).
  GlyphProvider(const GlyphAtlasSize* sizes, int sizeCount, float scale);
  GlyphProvider(const GlyphProvider&) = delete;
  GlyphProvider& operator=(const GlyphProvider&) = delete;
  ~GlyphProvider();

  bool started() const { return library_ != nullptr; }
  float scale() const { return scale_; }

  // The face for a name and style (key: name, "B" when bold, then "I" when italic), asking the
  // host once per key; a missing or unreadable file is remembered as null.
  face_entity* getFaceEntity(const String& name, bool bold, bool italic);
  // The glyph index of a character code in the face (0 when it has none).
  int glyphIndexOf(face_entity* face, int code) const;
  // Advance and bounds of a glyph at a pixel size, and the texture it is drawn from: the atlas of
  // cacheIndex (read as 0 when out of range). Null when the glyph cannot be loaded, the size is
  // below one pixel or there is no atlas.
  BitmapInfo* getCharImage(int glyphIndex, face_entity* face, int size, float* bounds, float* advance, int cacheIndex) {
    return getCharImage(glyphIndex, face, size, bounds, advance, cacheIndex, cache(cacheIndex));
  }
  // The same, with cache(cacheIndex) looked up already: a text's glyphs all come from one atlas.
  BitmapInfo* getCharImage(int glyphIndex, face_entity* face, int size, float* bounds, float* advance, int cacheIndex,
                           const TextureCache* atlas) {
    // A glyph loaded before is answered here without a call: text asks for the same few again
    // and again.
    if (face && size >= 1 && face->face()) {
      const uint64_t key = glyphKey(static_cast<uint32_t>(glyphIndex), size);
      const face_entity::KnownGlyph& known = face->knownGlyph(key);
      if (known.key == key) return answerKnown(known, bounds, advance, atlas);
    }
    return loadCharImage(glyphIndex, face, size, bounds, advance, cacheIndex);
  }
  // Places the glyph with the effect in the atlas when it is not there yet (free region, then
  // eviction, then a reset) and gives its rectangle in pixels; false when it cannot be placed.
  bool getGlyphRect(int cacheIndex, int glyphIndex, face_entity* face, int size, uint32_t effect,
                    TextureCache::Rect* out);
  // The face's height (ascender - descender) and units per em, in font units.
  float fontHeight(face_entity* face) const;
  float unitsPerEm(face_entity* face) const;
  // The face's ascender and descender in its units.
  float ascender(face_entity* face) const;

  int cacheCount() const { return caches_.size(); }
  // The atlas of an index (index below 0 or past the end reads as 0); null without atlases.
  TextureCache* cache(int index) const {
    if (caches_.empty()) return nullptr;
    if (index < 0 || index >= caches_.size()) index = 0;
    return caches_[index]->cache.get();
  }
  // getCharImage's answer for a glyph the face knows: its bounds and advance, and the atlas's
  // texture (the glyph's own bitmap without an atlas).
  static BitmapInfo* answerKnown(const face_entity::KnownGlyph& known, float* bounds, float* advance,
                                 const TextureCache* atlas) {
    std::memcpy(bounds, known.bounds, sizeof(known.bounds));
    *advance = known.advance;
    return atlas ? atlas->texture() : known.bitmap;
  }
  // Uploads every changed atlas.
  void flushTextures();
  // Drops every face and empties the atlases (the fonts resolve again on next use).
  void clear();
  int faceKeyCount() const { return faces_.size(); }
  // The one HarfBuzz buffer every shaped run reuses.
  hb_buffer_t* hbBuffer() const { return hbBuffer_; }

  // Tests make the FreeType start fail with this; it is read by the constructor.
  static void setStartFailureForTesting(bool fail);

 private:
  struct glyph_texture_cache {
    std::unique_ptr<TextureCache> cache;
    array<uint8_t> scratch;
  };
  // getCharImage of a glyph not known to the face yet.
  BitmapInfo* loadCharImage(int glyphIndex, face_entity* face, int size, float* bounds, float* advance, int cacheIndex);
  // The pixel size a glyph of size is rasterised at in the atlas of the index.
  int pixelSize(int size, int cacheIndex) const;
  enum Placement { kPlaced, kNoRoom, kRefused };
  Placement renderGlyph(glyph_texture_cache* atlas, const TextureCache::key& key, face_entity* face, int glyphIndex,
                        int size, uint32_t effect, bool evict);
  // The bitmap of one glyph laid out as an atlas cell would be (one pixel in from the corner),
  // for providers without atlases; null when it cannot be rendered.
  smart_ptr<BitmapInfo> renderOwnBitmap(FT_FaceRec_* face, int glyphIndex, int pixels, long metricsWidth,
                                        long metricsHeight);

  FT_MemoryRec_* memory_ = nullptr;
  FT_LibraryRec_* library_ = nullptr;
  float scale_ = 1.0f;
  hash<String, smart_ptr<face_entity>, string_hash_functor<String>> faces_;
  RecentStyles<face_entity> recentFaces_;
  // Font files that failed to open (their refusal said), with the size and change time they had
  // then: such a file is read again only once it has changed.
  hash<String, FileStamp, string_hash_functor<String>> unopenedFiles_;
  array<glyph_texture_cache*> caches_;
  hb_buffer_t* hbBuffer_ = nullptr;
};

// Metrics of a bitmap-font glyph, in the font's pixels.
struct BitmapGlyphMetrics {
  int left = 0;
  int baseline = 0;
  int width = 0;
  int height = 0;
  int advance = 0;
};

class bitmap_font_entity : public RefCounted {
 public:
  explicit bitmap_font_entity(const String& fileName) : fileName_(fileName) {}
  // Fills the metrics of a character at a size, and its RGBA pixels (rows of width) when pixels is
  // given; false when the font has no such glyph.
  virtual bool getGlyph(array<uint32_t>* pixels, int code, float size, BitmapGlyphMetrics* metrics) = 0;

  const String& fileName() const { return fileName_; }
  hash<uint64_t, glyph_entity>& glyphs() { return glyphs_; }
  float lineHeight() const { return lineHeight_; }

 protected:
  float lineHeight_ = 1024.0f;

 private:
  String fileName_;
  hash<uint64_t, glyph_entity> glyphs_;
};

class BitmapGlyphProvider {
 public:
  BitmapGlyphProvider(int width, int height);
  virtual ~BitmapGlyphProvider();
  BitmapGlyphProvider(const BitmapGlyphProvider&) = delete;
  BitmapGlyphProvider& operator=(const BitmapGlyphProvider&) = delete;

  // The bitmap font for a name and style; only host answers naming a ".fnt" file are taken.
  bitmap_font_entity* getBitmapFont(const String& name, bool bold, bool italic);
  // Advance and bounds of a character and the atlas texture; null when the font has no glyph or
  // the size is below one pixel.
  BitmapInfo* getCharImage(bitmap_font_entity* font, int code, int size, float* bounds, float* advance);
  bool getGlyphRect(int code, bitmap_font_entity* font, int size, TextureCache::Rect* out);
  TextureCache* cache() const { return cache_.get(); }
  void flushTextures();
  // Drops every bitmap font and empties the atlas.
  void clear();
  int fontKeyCount() const { return fonts_.size(); }

 protected:
  // The font of a file; null when it cannot be read.
  virtual smart_ptr<bitmap_font_entity> createFontEntity(const String& path) = 0;

 private:
  bool renderGlyph(const TextureCache::key& key, bitmap_font_entity* font, int code, int size);

  hash<StringI, smart_ptr<bitmap_font_entity>, stringi_hash_functor<StringI>> fonts_;
  RecentStyles<bitmap_font_entity> recentFonts_;
  std::unique_ptr<TextureCache> cache_;
  array<uint32_t> scratch_;
};

// The player's bitmap provider: fonts from ".fnt" files.
class FntGlyphProvider : public BitmapGlyphProvider {
 public:
  using BitmapGlyphProvider::BitmapGlyphProvider;

 protected:
  smart_ptr<bitmap_font_entity> createFontEntity(const String& path) override;
};

// The atlas sizes, the scale and the bitmap atlas of the two providers.
struct GlyphProviderParams {
  GlyphAtlasSize firstSize = {512, 512};
  array<GlyphAtlasSize> extraSizes;
  float scale = 1.0f;
  int bitmapWidth = 512;
  int bitmapHeight = 512;
};

// Both providers of a player context, owned by it.
struct GlyphProviders {
  std::unique_ptr<GlyphProvider> faces;
  std::unique_ptr<BitmapGlyphProvider> bitmaps;
};

// The render context was reset: both providers drop their faces, fonts and atlas contents, and
// every font resolves its device font again on next use.
void resetGlyphProviders(PlayerContext* context);

// Makes both providers for the context and keeps them in it.
void setUpGlyphProviders(PlayerContext* context, const GlyphProviderParams& params);

}  // namespace flinta
