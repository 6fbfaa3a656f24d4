/*
 * Turns font names and character codes into textures, glyph measurements and atlas rectangles, for
 * FreeType faces and for bitmap fonts. A font lookup asks the host for a file and keeps the answer
 * under a name and style key, with a short memory of recent answers in front. A glyph then takes
 * two calls: the image call gives texture, bounds and advance, and the rectangle call draws the
 * glyph into the atlas when it is not there yet. When an atlas runs out of room, queued draws are
 * flushed before its cells are reused. HarfBuzz shapes right-to-left texts through the same faces,
 * so both set the face's pixel size.
 */
#include "libs/flinta/glyph_provider.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include <hb-ft.h>
#include <hb.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "libs/flinta/file.h"
#include "libs/flinta/filters.h"
#include "libs/flinta/fnt_font.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/log.h"
#include "libs/flinta/memory.h"
#include "libs/flinta/player.h"

namespace flinta {

namespace {

// Read in the GlyphProvider constructor, so it affects only providers made after it is set.
bool startFailureForTesting = false;

// Sizes below 1 still take one whole cell. If kCell were 16, 17 pixels would become 32 and 16
// would stay 16.
int roundUpToCell(int pixels) {
  return (std::max(pixels, 1) + TextureCache::kCell - 1) / TextureCache::kCell * TextureCache::kCell;
}

void* freeTypeAlloc(FT_Memory, long size) { return allocMemory(static_cast<size_t>(size)); }
void freeTypeFree(FT_Memory, void* block) { freeMemory(block); }
void* freeTypeRealloc(FT_Memory, long currentSize, long newSize, void* block) {
  // reallocBuffer takes the new size before the current one, the reverse of FreeType's order.
  return reallocBuffer(block, static_cast<size_t>(newSize), static_cast<size_t>(currentSize));
}

String styleKey(const String& name, bool bold, bool italic) {
  String key = name;
  if (bold) key += "B";
  if (italic) key += "I";
  return key;
}

// The largest font file read whole: the largest families (whole CJK sets, font collections) stay
// well under it; a larger file in a font's place is not a font the player can use.
constexpr int kMaxFontFileBytes = 64 << 20;

enum class FontFileRead { kRead, kFailed, kTooLarge };

// Reads a whole font file through the player's file object, its size bounded before anything is
// read; size is what the file holds when it is too large.
FontFileRead readFontFile(const char* path, array<uint8_t>* out, int* size) {
  File file(path, "rb");
  if (!file.isOpen()) return FontFileRead::kFailed;
  if (file.seekToEnd() != 0) return FontFileRead::kFailed;
  *size = file.tell();
  // The size is already stored for the caller here, so a refused file can be reported with its
  // length.
  if (*size > kMaxFontFileBytes) return FontFileRead::kTooLarge;
  if (*size <= 0 || !fitsInBlock(*size, 1) || file.seek(0) != 0 || !out->resize(*size)) return FontFileRead::kFailed;
  // A short read counts as a failure, so a face is not opened on part of a file.
  return file.readFully(out->data(), *size) == *size ? FontFileRead::kRead : FontFileRead::kFailed;
}

// What a font file was when it was read: its size and its last change, -1 when it cannot be seen.
GlyphProvider::FileStamp stampOf(const char* path) {
  GlyphProvider::FileStamp stamp;
  struct stat status;
  if (::stat(path, &status) != 0) return stamp;
  stamp.size = static_cast<int64_t>(status.st_size);
  // Seconds are widened to 64 bits before becoming nanoseconds, so two changes within one second
  // still give different stamps where the file system records them.
  stamp.changed = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  return stamp;
}

// The flush hook before an atlas changes under queued draws: the pending pixels are uploaded and
// the queue drawn while the atlas still holds what they show.
void flushBeforeAtlasChange(TextureCache* cache) {
  cache->flush();
  if (RenderHandler* handler = getRenderHandler()) handler->flush();
}

// Sets a face's pixel size unless it has it already: FreeType rescales the face and prepares its
// hinting again on every call, even for the size it has, and glyphs mostly come at one size.
FT_Error setPixelSize(FT_Face face, int pixels) {
  const FT_Size size = face->size;
  if (size && size->metrics.x_ppem == pixels && size->metrics.y_ppem == pixels) return 0;
  return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
}

}  // namespace

// Packs the effect that renderGlyph unpacks and that is part of the atlas key: strength in the low
// byte, blurY in the next, blurX in the third. Strength 2 with blurs 3 and 4 gives 0x030402.
// Clamping to 255 keeps one field from spilling into the next.
uint32_t glyphEffectBits(int strength, int blurX, int blurY) {
  auto byte = [](int v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  return byte(strength) | byte(blurX) << 16 | byte(blurY) << 8;
}

// The glyph lookups of a face's shaping font: each character's index is asked of the FreeType
// font below once and then answered from the face's table.
struct NominalGlyphs {
  static face_entity::NominalGlyph& slot(face_entity* face, hb_codepoint_t code) {
    // The multiplication spreads neighbouring codes, and the top bits pick the slot. Each slot
    // holds one code; two codes that share it replace each other and cost a new question to the
    // parent.
    return face->nominalGlyphs_[(code * 0x9E3779B1u) >> (32 - face_entity::kNominalGlyphBits)];
  }

  static bool lookUp(hb_font_t* font, face_entity* face, hb_codepoint_t code, hb_codepoint_t* glyph) {
    face_entity::NominalGlyph& entry = slot(face, code);
    if (entry.code != code) {
      hb_codepoint_t found = 0;
      // Asks the parent font, since the sub-font itself would come back to this function. A
      // missing character is stored as -1, so its absence is remembered as well.
      entry.glyph = hb_font_get_nominal_glyph(hb_font_get_parent(font), code, &found) ? static_cast<int32_t>(found) : -1;
      entry.code = code;
    }
    if (entry.glyph < 0) return false;
    *glyph = static_cast<hb_codepoint_t>(entry.glyph);
    return true;
  }

  static hb_bool_t one(hb_font_t* font, void* face, hb_codepoint_t code, hb_codepoint_t* glyph, void*) {
    return lookUp(font, static_cast<face_entity*>(face), code, glyph);
  }

  // As HarfBuzz's own: the glyphs of the characters up to the first one the face has not.
  static unsigned int many(hb_font_t* font, void* face, unsigned int count, const hb_codepoint_t* codes,
                           unsigned int codeStride, hb_codepoint_t* glyphs, unsigned int glyphStride, void*) {
    for (unsigned int i = 0; i < count; ++i) {
      if (!lookUp(font, static_cast<face_entity*>(face), *codes, glyphs)) return i;
      // HarfBuzz gives strides in bytes, so the pointers are stepped as char pointers.
      codes = reinterpret_cast<const hb_codepoint_t*>(reinterpret_cast<const char*>(codes) + codeStride);
      glyphs = reinterpret_cast<hb_codepoint_t*>(reinterpret_cast<char*>(glyphs) + glyphStride);
    }
    return count;
  }

  // Shared by every face and never freed, as HarfBuzz's own function tables are.
  static hb_font_funcs_t* functions() {
    static hb_font_funcs_t* const made = [] {
      hb_font_funcs_t* funcs = hb_font_funcs_create();
      hb_font_funcs_set_nominal_glyph_func(funcs, one, nullptr, nullptr);
      hb_font_funcs_set_nominal_glyphs_func(funcs, many, nullptr, nullptr);
      // Made read-only because each face's shaping font uses this one table.
      hb_font_funcs_make_immutable(funcs);
      return funcs;
    }();
    return made;
  }
};

face_entity::~face_entity() {
  // Goes from the dependent to what it depends on: the sub-font, its parent font, then the
  // FreeType face both read from. The file bytes are a member and outlive this body, as FreeType
  // needs.
  if (shapingFont_) hb_font_destroy(shapingFont_);
  if (hbFont_) hb_font_destroy(hbFont_);
  if (face_) FT_Done_Face(face_);
  glyphs_.clear();
}

bool face_entity::open(FT_LibraryRec_* library) {
  if (!library || fileBytes_.empty()) return false;
  FT_Face face = nullptr;
  // FreeType reads from these bytes for as long as the face is open and makes no copy, so
  // fileBytes_ must not be resized or freed before FT_Done_Face.
  if (FT_New_Memory_Face(library, fileBytes_.data(), fileBytes_.size(), 0, &face) != 0) return false;
  face_ = face;
  return true;
}

hb_font_t* face_entity::getHbFont(int pixelSize) {
  if (!face_) return nullptr;
  setPixelSize(face_, std::max(pixelSize, 1));
  // Read back from the face instead of taken from the argument, so a size that FreeType refused is
  // not recorded as set.
  const int current = face_->size != nullptr ? face_->size->metrics.x_ppem : 0;
  if (!hbFont_) {
    hbFont_ = hb_ft_font_create_referenced(face_);
  } else if (current != hbPixelSize_) {
    // HarfBuzz keeps the face's scale and its advances from the last change it was told of: it is
    // told only when the shaping size is another, so that its advances stay cached across texts.
    hb_ft_font_changed(hbFont_);
    // The sub-font copied the old scale when it was made, so it is dropped here and built again by
    // shapingFont.
    if (shapingFont_) hb_font_destroy(shapingFont_);
    shapingFont_ = nullptr;
  }
  hbPixelSize_ = current;
  return hbFont_;
}

hb_font_t* face_entity::shapingFont(int pixelSize) {
  hb_font_t* font = getHbFont(pixelSize);
  if (!font) return nullptr;
  if (!shapingFont_) {
    // A sub-font takes its parent's scale, sizes and variations as they are now, and asks it for
    // whatever its own functions do not answer. Without memory for it the parent shapes alone.
    hb_font_t* sub = hb_font_create_sub_font(font);
    if (hb_font_is_immutable(sub)) {
      // HarfBuzz answers a failed creation with its shared immutable empty font, not null. Setting
      // functions on that would have no effect.
      hb_font_destroy(sub);
      return font;
    }
    // The face is passed as the font data that the glyph callbacks receive. There is no destroy
    // callback, because the face owns the font.
    hb_font_set_funcs(sub, NominalGlyphs::functions(), this, nullptr);
    shapingFont_ = sub;
  }
  return shapingFont_;
}

// Shapes a text once per pixel size and then answers from a fixed number of remembered texts. The
// glyphs come back in reverse visual order. The returned array belongs to its slot, so it must be
// used before a later call that may refill that slot or grow the table.
const array<face_entity::ShapedGlyph>* face_entity::shapeRightToLeft(hb_buffer_t* buffer, int pixelSize,
                                                                      const uint16_t* text, int count) {
  if (!face_ || count < 0) return nullptr;
  for (const ShapedText& entry : shaped_) {
    // Size and length are compared before the characters, and an empty text skips memcmp, whose
    // pointers might then be null.
    if (entry.pixelSize == pixelSize && entry.text.size() == count &&
        (count == 0 || std::memcmp(entry.text.data(), text, count * sizeof(uint16_t)) == 0)) {
      return &entry.glyphs;
    }
  }
  hb_font_t* font = shapingFont(pixelSize);
  if (!font) return nullptr;
  int slot = nextShaped_;
  if (shaped_.size() < kShapedTexts) {
    if (!shaped_.resize(shaped_.size() + 1)) return nullptr;
    slot = shaped_.size() - 1;
  } else {
    // Once the table is full, its slots are overwritten in turn.
    nextShaped_ = (nextShaped_ + 1) % kShapedTexts;
  }
  ShapedText& entry = shaped_[slot];
  // Until it is filled the entry matches no text.
  entry.pixelSize = -1;
  entry.glyphs.clear();
  entry.text.clear();
  if (!entry.text.append(text, count)) return nullptr;
  hb_buffer_clear_contents(buffer);
  // Clusters are offsets in UTF-16 units into text, which is what the stored cluster values index.
  hb_buffer_add_utf16(buffer, text, count, 0, count);
  // Clearing the buffer also dropped its direction and script, so both are set again for each
  // text.
  hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
  hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
  hb_shape(font, buffer, nullptr, 0);
  unsigned int length = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &length);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &length);
  // The entry's buffer only grows: the texts that pass through a slot are of all lengths.
  if (entry.glyphs.capacity() < static_cast<int>(length) && !entry.glyphs.reserve(static_cast<int>(length))) {
    return nullptr;
  }
  // Read from the end: the buffer holds visual order, the entry its reverse.
  for (unsigned int i = length; i-- > 0;) {
    entry.glyphs.push_back_in_place(ShapedGlyph{infos[i].codepoint, infos[i].cluster, positions[i].x_offset,
                                                positions[i].y_offset, positions[i].x_advance});
  }
  // Set last: a failure on the way here leaves -1, so a half-filled entry is not returned for its
  // text.
  entry.pixelSize = pixelSize;
  return &entry.glyphs;
}

void GlyphProvider::setStartFailureForTesting(bool fail) { startFailureForTesting = fail; }

// A scale that is not above 0 becomes 1. When FreeType cannot start, the provider still exists
// with a null library and its atlases, and getFaceEntity then answers null for each new name.
GlyphProvider::GlyphProvider(const GlyphAtlasSize* sizes, int sizeCount, float scale) : scale_(scale > 0 ? scale : 1.0f) {
  memory_ = static_cast<FT_MemoryRec_*>(allocMemory(sizeof(FT_MemoryRec_)));
  FT_Library library = nullptr;
  int error = startFailureForTesting ? FT_Err_Out_Of_Memory : 0;
  if (memory_ && !error) {
    memory_->user = nullptr;
    memory_->alloc = freeTypeAlloc;
    memory_->free = freeTypeFree;
    memory_->realloc = freeTypeRealloc;
    error = FT_New_Library(memory_, &library);
    // A library made with FT_New_Library has no font drivers or renderers until modules are added.
    if (!error) FT_Add_Default_Modules(library);
  }
  if (!memory_ || error) {
    logError("can't init FreeType!  error = %d\n", memory_ ? error : FT_Err_Out_Of_Memory);
    library_ = nullptr;
  } else {
    library_ = library;
  }
  hbBuffer_ = hb_buffer_create();
  for (int i = 0; i < sizeCount; ++i) {
    // A skipped size takes no index: from 0x0 and 512x512, the second becomes atlas 0.
    if (sizes[i].width <= 0 || sizes[i].height <= 0) continue;
    auto* atlas = new glyph_texture_cache;
    atlas->cache = std::make_unique<TextureCache>(sizes[i].width, sizes[i].height, TextureCache::kFormatAlpha, false);
    caches_.push_back(atlas);
  }
}

GlyphProvider::~GlyphProvider() {
  // Faces close through the library, so they must go before FT_Done_Library. The allocator record
  // is freed later still, because the library frees its own blocks through it.
  faces_.clear();
  for (glyph_texture_cache* atlas : caches_) delete atlas;
  caches_.clear();
  if (library_) {
    const int error = FT_Done_Library(library_);
    if (error) logError("can't close FreeType!  error = %d\n", error);
  }
  freeMemory(memory_);
  hb_buffer_destroy(hbBuffer_);
}

void GlyphProvider::clear() {
  faces_.clear();
  // Forgets the failed files too, so an unchanged one is read again after a clear.
  unopenedFiles_.clear();
  // Holds plain pointers into the faces just released, so it has to be emptied along with them.
  recentFaces_.clear();
  // The atlas keys name faces by address: a face made later at the same address would find the
  // old face's glyphs.
  for (glyph_texture_cache* atlas : caches_) {
    if (atlas->cache) atlas->cache->reset();
  }
}

void GlyphProvider::flushTextures() {
  for (glyph_texture_cache* atlas : caches_) atlas->cache->flush();
}

face_entity* GlyphProvider::getFaceEntity(const String& name, bool bold, bool italic) {
  face_entity* recent = nullptr;
  // A remembered null is not taken as an answer here; the slower path decides whether the file is
  // worth another try.
  if (recentFaces_.find(name, bold, italic, &recent) && recent) return recent;
  const String key = styleKey(name, bold, italic);
  smart_ptr<face_entity> found;
  if (faces_.get(key, &found)) {
    // Only real faces are remembered. A null stored in faces_ means there was no library or the
    // host named no file, and it stands until clear().
    if (found) recentFaces_.remember(name, bold, italic, found.get());
    return found.get();
  }
  if (!library_) {
    faces_.set(key, nullptr);
    return nullptr;
  }
  String path;
  HostInterface* host = hostInterface();
  HostInterface::FontRequest request;
  request.name = name.c_str();
  request.bold = bold;
  request.italic = italic;
  if (!host || !host->findFontFile(request, &path)) {
    logError("can't find font file '%s'\n", name.c_str());
    faces_.set(key, nullptr);
    return nullptr;
  }
  for (auto it = faces_.begin(); it != faces_.end(); ++it) {
    // Names or styles that the host answers with one file share a single face, for instance when
    // bold falls back to the regular file. Its bytes and glyph tables then exist once.
    if (it.value() && it.value()->fileName() == path) {
      // A copy: storing may grow the table under the entry.
      const smart_ptr<face_entity> shared = it.value();
      faces_.set(key, shared);
      return shared.get();
    }
  }
  // The key stays unset after a failure, so that a font that arrives or is repaired later opens
  // without a reset; a file that failed is not read again while it is unchanged (a text asks for its
  // face at every glyph, and reading a broken font file each time would stall every frame).
  const FileStamp stamp = stampOf(path.c_str());
  FileStamp failed;
  const bool failedBefore = unopenedFiles_.get(path, &failed);
  // An equal stamp means the file has not changed since it failed. One that could not be seen has
  // a stamp of -1, so its arrival changes the stamp and leads to a read.
  if (failedBefore && failed == stamp) return nullptr;
  smart_ptr<face_entity> face = new face_entity(path);
  int size = 0;
  const FontFileRead read = readFontFile(path.c_str(), &face->fileBytes(), &size);
  const bool readWhole = read == FontFileRead::kRead;
  // open runs only after a whole read, since it hands the bytes straight to FreeType.
  if (!readWhole || !face->open(library_)) {
    // Said once per file, not at every glyph nor at every change.
    if (!failedBefore) {
      char why[160];
      if (read == FontFileRead::kTooLarge) {
        std::snprintf(why, sizeof(why), "is %d bytes, more than a font file can be (at most %d); it is not read", size,
                      kMaxFontFileBytes);
      } else {
        std::snprintf(why, sizeof(why), "%s; it is not used",
                      readWhole ? "is no font the player can read" : size == 0 ? "is empty" : "could not be read whole");
      }
      if (HostInterface* reporter = hostInterface()) reporter->refusedFile(path.c_str(), why);
    }
    // The stamp was taken before the read, so a file replaced during it shows another stamp next
    // time and is tried again.
    unopenedFiles_.set(path, stamp);
    return nullptr;
  }
  // Drops the old failure, so that if the file breaks again later it is reported again.
  unopenedFiles_.erase(path);
  faces_.set(key, face);
  recentFaces_.remember(name, bold, italic, face.get());
  return face.get();
}

int face_entity::glyphIndexOf(int code) {
  if (!face_) return code;
  if (code < 0 || code >= kCachedCodes) return static_cast<int>(FT_Get_Char_Index(face_, static_cast<FT_ULong>(code)));
  int32_t& cached = cachedIndices_[code];
  // A negative entry means not asked yet. Index 0, FreeType's answer for a character the face has
  // not, is kept like any other. Codes outside the table go to FreeType each time.
  if (cached < 0) cached = static_cast<int32_t>(FT_Get_Char_Index(face_, static_cast<FT_ULong>(code)));
  return cached;
}

int GlyphProvider::glyphIndexOf(face_entity* face, int code) const {
  if (!face || !face->face()) return code;
  return face->glyphIndexOf(code);
}

float GlyphProvider::fontHeight(face_entity* face) const {
  if (!face || !face->face()) return 0;
  // In font units, not pixels. FreeType's descender is usually negative, so the subtraction adds
  // it: 1900 and -500 give 2400.
  return static_cast<float>(face->face()->ascender - face->face()->descender);
}

float GlyphProvider::ascender(face_entity* face) const {
  if (!face || !face->face()) return 0;
  return static_cast<float>(face->face()->ascender);
}

float GlyphProvider::unitsPerEm(face_entity* face) const {
  // Answers 1 instead of 0, so the result can be used as a divisor.
  if (!face || !face->face() || face->face()->units_per_EM == 0) return 1;
  return static_cast<float>(face->face()->units_per_EM);
}

int GlyphProvider::pixelSize(int size, int cacheIndex) const {
  // Rounds to the nearest pixel: scale 1.5 and size 13 give 19.5, so 20.
  const double wanted = std::floor(static_cast<double>(scale_) * size + 0.5);
  const TextureCache* atlas = cache(cacheIndex);
  // A glyph taller than its atlas can never be placed: the rasterised size stops there.
  const double limit = atlas ? atlas->height() : kMaxPixelSizeWithoutAtlas;
  // Clamped as a double before the cast, so a huge size cannot overflow the int.
  return static_cast<int>(std::clamp(wanted, 1.0, limit));
}

// Gives the texture, bounds and advance of a glyph. It looks in the face's small table of known
// glyphs, then in its full table, and only then loads the glyph. With an atlas it measures only,
// and the pixels are drawn later by getGlyphRect. On failure it returns null and leaves bounds and
// advance alone.
BitmapInfo* GlyphProvider::loadCharImage(int glyphIndex, face_entity* face, int size, float* bounds, float* advance,
                                         int cacheIndex) {
  TextureCache* atlas = cache(cacheIndex);
  if (!face || !face->face() || size < 1) return nullptr;
  const uint64_t key = glyphKey(static_cast<uint32_t>(glyphIndex), size);
  face_entity::KnownGlyph& known = face->knownGlyph(key);
  // The slot holds some other glyph, so it is refilled from the full table when that has this one.
  // A glyph loaded below enters only the full table and reaches the slot on its next request.
  if (known.key != key) {
    if (const glyph_entity* loaded = face->glyphs().find_value(key)) {
      known.key = key;
      known.advance = loaded->advance;
      std::memcpy(known.bounds, loaded->bounds, sizeof(known.bounds));
      known.bitmap = loaded->bitmap.get();
    }
  }
  if (known.key == key) return answerKnown(known, bounds, advance, cache(cacheIndex));
  glyph_entity entity;
  {
    FT_Face ft = face->face();
    const int pixels = pixelSize(size, cacheIndex);
    if (setPixelSize(ft, pixels) != 0 || FT_Load_Glyph(ft, glyphIndex, FT_LOAD_DEFAULT) != 0) return nullptr;
    const FT_Glyph_Metrics& m = ft->glyph->metrics;
    const long mw = m.width;
    const long mh = m.height;
    // A glyph without ink, such as a space, skips the bounds but still gets its advance.
    if (mw > 0 || mh > 0) {
      // Metrics are in 64ths of a pixel. A width of 640 is 10 pixels, and the border makes it 12;
      // in a cell of 16, uvWidth is then 12 / 16 = 0.75.
      const int w = roundUpToCell(static_cast<int>(mw / 64 + 2));
      const int h = roundUpToCell(static_cast<int>(mh / 64 + 2));
      const float uvWidth = static_cast<float>((mw + 128) / 64) / w;
      const float uvHeight = static_cast<float>((mh + 128) / 64) / h;
      // The 64 is the one-pixel border. With that width and a left bearing of 128, bx is 64 / 768,
      // and bounds[0] becomes -0.0625, one pixel of the 16.
      const float bx = mw >= 1 ? static_cast<float>(m.horiBearingX - 64) / static_cast<float>(mw + 128) : 0;
      const float by = mh >= 1 ? static_cast<float>(m.horiBearingY + 64) / static_cast<float>(mh + 128) : 0;
      entity.bounds[0] = -uvWidth * bx;
      entity.bounds[1] = uvWidth;
      entity.bounds[2] = uvHeight * by;
      entity.bounds[3] = uvHeight;
    }
    // Advances are those of the unclamped size, so that layout does not change where the
    // rasterised size stops at the atlas height.
    const double trueSize = static_cast<double>(scale_) * size;
    // At scale 1 this is in 1024ths of the size: 12 pixels (768) at size 20 give 614.4. If the
    // atlas stops a size of 100 at 50 pixels, the last factor doubles the advance measured at 50.
    entity.advance = static_cast<float>(16.0 * ft->glyph->advance.x / size * (trueSize / pixels));
    // Without atlases every glyph gets a bitmap of its own, its cell laid out as an atlas cell.
    if (!atlas && (mw > 0 || mh > 0)) entity.bitmap = renderOwnBitmap(ft, glyphIndex, pixels, mw, mh);
    face->glyphs().set(key, entity);
  }
  std::memcpy(bounds, entity.bounds, sizeof(entity.bounds));
  *advance = entity.advance;
  // Without an atlas the pointer outlives the local entity, because the copy in the face's table
  // also holds the bitmap.
  return atlas ? atlas->texture() : entity.bitmap.get();
}

smart_ptr<BitmapInfo> GlyphProvider::renderOwnBitmap(FT_FaceRec_* ft, int glyphIndex, int pixels, long metricsWidth,
                                                     long metricsHeight) {
  if (setPixelSize(ft, pixels) != 0 || FT_Load_Glyph(ft, glyphIndex, FT_LOAD_RENDER) != 0) return nullptr;
  const FT_Bitmap& bitmap = ft->glyph->bitmap;
  // The rows are copied below as one byte a pixel, so other pixel modes are refused.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return nullptr;
  const int w = roundUpToCell(static_cast<int>(metricsWidth / 64 + 2));
  const int h = roundUpToCell(static_cast<int>(metricsHeight / 64 + 2));
  std::vector<uint8_t> cell(static_cast<size_t>(w) * h, 0);
  // The copy starts one pixel in, so at most h - 1 rows and w - 1 columns fit. The cap matters
  // because the rendered bitmap can differ slightly in size from the metrics.
  const int rows = std::min(static_cast<int>(bitmap.rows), h - 1);
  const int columns = std::min(static_cast<int>(bitmap.width), w - 1);
  for (int y = 0; y < rows; ++y) {
    // FreeType's pitch is signed and may be wider than the row, so rows are reached through it,
    // not through the width.
    const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    std::memcpy(&cell[static_cast<size_t>(y + 1) * w + 1], source, static_cast<size_t>(columns));
  }
  smart_ptr<BitmapInfo> out(render::createObjectBitmap(w, h, nullptr, "GlyphBitmap"));
  if (!out) return nullptr;
  if (out->lock()) {
    out->upload(cell.data(), w, h, 1);
    out->unlock();
  }
  return out;
}

bool GlyphProvider::getGlyphRect(int cacheIndex, int glyphIndex, face_entity* face, int size, uint32_t effect,
                                 TextureCache::Rect* out) {
  if (caches_.empty() || !face || !face->face() || size < 1) return false;
  // An index out of range falls back to the first atlas.
  if (cacheIndex < 0 || cacheIndex >= caches_.size()) cacheIndex = 0;
  glyph_texture_cache* atlas = caches_[cacheIndex];
  TextureCache* cache = atlas->cache.get();
  TextureCache::key key;
  key.code = static_cast<uint32_t>(glyphIndex);
  key.size = size;
  key.font = face;
  key.effect = effect;
  if (cache->findRect(key, out)) return true;
  // Tries in order of cost: free space first, then reuse of occupied space, then an emptied atlas.
  // A refusal skips the later steps, since more room would not help it.
  Placement placed = renderGlyph(atlas, key, face, glyphIndex, size, effect, false);
  if (placed == kNoRoom) {
    // Must come before the eviction: draws already queued still refer to the cells about to be
    // overwritten.
    flushBeforeAtlasChange(cache);
    placed = renderGlyph(atlas, key, face, glyphIndex, size, effect, true);
  }
  if (placed == kNoRoom) {
    // Needs no second flush, because the queue was drained just above and nothing has been queued
    // since.
    cache->reset();
    placed = renderGlyph(atlas, key, face, glyphIndex, size, effect, false);
  }
  return placed == kPlaced && cache->findRect(key, out);
}

// Rasterises one glyph into a cell. kNoRoom tells the caller that making space may help, kRefused
// that it will not. The atlas is not written until a region has been found and the pixels are
// locked.
GlyphProvider::Placement GlyphProvider::renderGlyph(glyph_texture_cache* atlas, const TextureCache::key& key,
                                                    face_entity* face, int glyphIndex, int size, uint32_t effect,
                                                    bool evict) {
  FT_Face ft = face->face();
  // pixelSize takes an index, so the atlas is searched for in the list. Its height then limits the
  // size drawn here.
  const int cacheIndex = [&] {
    for (int i = 0; i < caches_.size(); ++i) {
      if (caches_[i] == atlas) return i;
    }
    return 0;
  }();
  if (setPixelSize(ft, pixelSize(size, cacheIndex)) != 0 ||
      FT_Load_Glyph(ft, glyphIndex, FT_LOAD_RENDER) != 0) {
    return kRefused;
  }
  FT_Bitmap converted;
  FT_Bitmap_Init(&converted);
  const FT_Bitmap* bitmap = &ft->glyph->bitmap;
  bool mono = false;
  if (bitmap->pixel_mode == FT_PIXEL_MODE_MONO) {
    // Expands one bit a pixel to one byte with values 0 and 1; the mono flag later raises the 1 to
    // 255.
    if (FT_Bitmap_Convert(library_, bitmap, &converted, 1) != 0) {
      FT_Bitmap_Done(library_, &converted);
      return kRefused;
    }
    bitmap = &converted;
    mono = true;
  } else if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY && bitmap->rows > 0) {
    return kRefused;
  }
  const int width = static_cast<int>(bitmap->width);
  const int rows = static_cast<int>(bitmap->rows);
  const int strength = static_cast<int>(effect & 0xFF);
  // The packed blur is unscaled: 3 at scale 1.5 is 4.5 and rounds to 5 pixels.
  const int blurX = static_cast<int>(std::lround(scale_ * ((effect >> 16) & 0xFF)));
  const int blurY = static_cast<int>(std::lround(scale_ * ((effect >> 8) & 0xFF)));
  const bool blurred = blurX > 0 || blurY > 0;
  // A 10-pixel glyph blurred by 3 gets a cell of 20: the blurred plane takes 18 and a clear pixel
  // stays on each side. Unblurred it gets 12.
  const int cellWidth = blurred ? width + 2 * blurX + 4 : width + 2;
  const int cellHeight = blurred ? rows + 2 * blurY + 4 : rows + 2;
  TextureCache* cache = atlas->cache.get();
  // The exits from here on go through this, so that the converted bitmap is released. For a glyph
  // that was not converted it is empty and releasing it does nothing.
  auto done = [&](Placement result) {
    FT_Bitmap_Done(library_, &converted);
    return result;
  };
  // A glyph whose cell is larger than the empty atlas would empty it every frame for nothing.
  if (!cache->fits(cellWidth, cellHeight)) return done(kRefused);
  TextureCache::region* region = evict ? cache->findUsedRegion(cellWidth, cellHeight) : cache->findAvailableRegion(cellWidth, cellHeight);
  if (!region) return done(kNoRoom);
  // Locked before place, so a failed lock leaves no key pointing at a cell that was not drawn.
  uint8_t* pixels = cache->lock();
  if (!pixels) return done(kRefused);
  cache->place(key, region);
  const TextureCache::Rect rect = cache->rectOf(region);
  const int bytesPerPixel = cache->bytesPerPixel();
  const int64_t pitch = int64_t{cache->width()} * bytesPerPixel;
  for (int y = rect.y0; y < rect.y1; ++y) {
    // Clears the whole cell, because a reused region still holds older pixels and the glyph does
    // not cover its border.
    std::memset(pixels + y * pitch + int64_t{rect.x0} * bytesPerPixel, 0, size_t(rect.x1 - rect.x0) * bytesPerPixel);
  }

  // The glyph's coverage, one byte a pixel, in a plane of sourceWidth x sourceHeight.
  const uint8_t* source = bitmap->buffer;
  int sourceWidth = width;
  int sourceHeight = rows;
  int64_t sourcePitch = bitmap->pitch;
  if (blurred) {
    sourceWidth = width + 2 * blurX + 2;
    sourceHeight = rows + 2 * blurY + 2;
    const int64_t plane = int64_t{sourceWidth} * sourceHeight;
    // Two planes in one buffer, the blur's input and its output. The buffer stays with the atlas
    // for later glyphs.
    if (!atlas->scratch.resize(static_cast<int>(2 * plane))) return done(kRefused);
    std::memset(atlas->scratch.data(), 0, size_t(2 * plane));
    for (int y = 0; y < rows; ++y) {
      const uint8_t* from = bitmap->buffer + y * int64_t{bitmap->pitch};
      // Shifted by the blur radius plus one, so the blur can spread to every side within the
      // plane.
      uint8_t* to = atlas->scratch.data() + (y + blurY + 1) * int64_t{sourceWidth} + blurX + 1;
      for (int x = 0; x < width; ++x) to[x] = mono && from[x] ? 255 : from[x];
    }
    ImageView first{atlas->scratch.data(), 0, 0, sourceWidth, sourceHeight, sourceWidth, 1};
    ImageView second{atlas->scratch.data() + plane, 0, 0, sourceWidth, sourceHeight, sourceWidth, 1};
    Filter blur;
    blur.type = Filter::kBlur;
    blur.blurX = static_cast<float>(blurX);
    blur.blurY = static_cast<float>(blurY);
    blur.passes = 1;
    applyFilter(blur, &first, &second);
    source = second.data;
    sourcePitch = sourceWidth;
    // The plane already runs from 0 to 255. Left set, the flag would turn each faint blurred value
    // into full coverage.
    mono = false;
  }
  for (int y = 0; y < sourceHeight; ++y) {
    const uint8_t* from = source + y * sourcePitch;
    uint8_t* to = pixels + (rect.y0 + 1 + y) * pitch + int64_t{rect.x0 + 1} * bytesPerPixel;
    for (int x = 0; x < sourceWidth; ++x) {
      int value = mono && from[x] ? 255 : from[x];
      // Strength 2 takes a coverage of 100 to 200 and stops 200 at 255; strengths 0 and 1 change
      // nothing.
      if (strength > 1) value = std::min(value * strength, 255);
      if (bytesPerPixel == 1) {
        to[x] = static_cast<uint8_t>(value);
      } else {
        // In a four-byte atlas the glyph is white and its coverage goes into alpha alone.
        to[4 * x + 0] = to[4 * x + 1] = to[4 * x + 2] = 255;
        to[4 * x + 3] = static_cast<uint8_t>(value);
      }
    }
  }
  return done(kPlaced);
}

// A configured size of 0 (or less) means no atlas: bitmap fonts then give no glyphs.
BitmapGlyphProvider::BitmapGlyphProvider(int width, int height)
    : cache_(width > 0 && height > 0 ? std::make_unique<TextureCache>(width, height, TextureCache::kFormatRGBA, false)
                                     : nullptr) {}

BitmapGlyphProvider::~BitmapGlyphProvider() { fonts_.clear(); }

void BitmapGlyphProvider::clear() {
  fonts_.clear();
  // Its plain pointers would otherwise outlive the fonts released above.
  recentFonts_.clear();
  if (cache_) cache_->reset();
}

void resetGlyphProviders(PlayerContext* context) {
  if (!context) return;
  if (context->deviceGlyphProvider) context->deviceGlyphProvider->clear();
  if (context->bitmapFonts) context->bitmapFonts->clear();
}

void BitmapGlyphProvider::flushTextures() {
  if (cache_) cache_->flush();
}

bitmap_font_entity* BitmapGlyphProvider::getBitmapFont(const String& name, bool bold, bool italic) {
  // Names that have no bitmap font are remembered too: most fonts are faces, and ask here first.
  bitmap_font_entity* recent = nullptr;
  // Unlike the face lookup, a remembered null is a final answer here.
  if (recentFonts_.find(name, bold, italic, &recent)) return recent;
  const StringI key = styleKey(name, bold, italic);
  smart_ptr<bitmap_font_entity> found;
  if (fonts_.get(key, &found)) return recentFonts_.remember(name, bold, italic, found.get());
  String path;
  HostInterface* host = hostInterface();
  HostInterface::FontRequest request;
  request.name = name.c_str();
  request.bold = bold;
  request.italic = italic;
  const bool answered = host && host->findFontFile(request, &path);
  if (!answered || (!std::strstr(path.c_str(), ".fnt") && !std::strstr(path.c_str(), ".FNT"))) {
    // The file is not a bitmap font, or there is none. The null is stored, so the host is not
    // asked again for this name until clear().
    fonts_.set(key, nullptr);
    return recentFonts_.remember(name, bold, italic, nullptr);
  }
  for (auto it = fonts_.begin(); it != fonts_.end(); ++it) {
    if (it.value() && it.value()->fileName() == path) {
      const smart_ptr<bitmap_font_entity> shared = it.value();
      fonts_.set(key, shared);
      return recentFonts_.remember(name, bold, italic, shared.get());
    }
  }
  smart_ptr<bitmap_font_entity> font = createFontEntity(path);
  // A font that fails to open is stored as null and stays so until clear(); there is no retry when
  // the file changes, as there is for faces.
  fonts_.set(key, font);
  return recentFonts_.remember(name, bold, italic, font.get());
}

BitmapInfo* BitmapGlyphProvider::getCharImage(bitmap_font_entity* font, int code, int size, float* bounds, float* advance) {
  if (!font || size < 1 || !cache_) return nullptr;
  const uint64_t key = glyphKey(static_cast<uint32_t>(code), size);
  glyph_entity entity;
  if (!font->glyphs().get(key, &entity)) {
    BitmapGlyphMetrics m;
    // With no pixel buffer given, only the metrics are used; renderGlyph passes one to get the
    // image.
    if (!font->getGlyph(nullptr, code, static_cast<float>(size), &m)) return nullptr;
    const int w = roundUpToCell(m.width + 1);
    const int h = roundUpToCell(m.height + 1);
    const float uvWidth = static_cast<float>(m.width) / w;
    const float uvHeight = static_cast<float>(m.height) / h;
    // Comes to left over the cell's width: with width 12, left 3 and a cell of 16 it is 0.75 *
    // 0.25 = 3 / 16.
    entity.bounds[0] = uvWidth * (static_cast<float>(m.left) / m.width);
    entity.bounds[1] = uvWidth;
    entity.bounds[2] = uvHeight * (static_cast<float>(m.baseline) / m.height);
    entity.bounds[3] = uvHeight;
    entity.advance = static_cast<float>(m.advance);
    font->glyphs().set(key, entity);
  }
  if (!cache_->texture()) {
    logError("bitmap texture cache not initialized\n");
    return nullptr;
  }
  std::memcpy(bounds, entity.bounds, sizeof(entity.bounds));
  *advance = entity.advance;
  return cache_->texture();
}

bool BitmapGlyphProvider::getGlyphRect(int code, bitmap_font_entity* font, int size, TextureCache::Rect* out) {
  if (!font || size < 1 || !cache_) return false;
  TextureCache::key key;
  key.code = static_cast<uint32_t>(code);
  key.size = size;
  key.font = font;
  TextureCache::region* region = cache_->find(key);
  if (!region) {
    // There is no step that evicts single cells: after a first failure the queued draws are
    // flushed, the atlas is emptied and the glyph gets one more try.
    if (!renderGlyph(key, font, code, size)) {
      flushBeforeAtlasChange(cache_.get());
      cache_->reset();
      if (!renderGlyph(key, font, code, size)) return false;
    }
    region = cache_->find(key);
    if (!region) return false;
  }
  *out = cache_->rectOf(region);
  return true;
}

bool BitmapGlyphProvider::renderGlyph(const TextureCache::key& key, bitmap_font_entity* font, int code, int size) {
  BitmapGlyphMetrics m;
  if (!font->getGlyph(&scratch_, code, static_cast<float>(size), &m)) return false;
  // One spare column and row, at the right and bottom only: the glyph starts at the cell's corner,
  // not one pixel in as a face's glyph does.
  if (!cache_->fits(m.width + 1, m.height + 1)) return false;
  TextureCache::region* region = cache_->findAvailableRegion(m.width + 1, m.height + 1);
  if (!region) return false;
  uint8_t* pixels = cache_->lock();
  if (!pixels) return false;
  cache_->place(key, region);
  const TextureCache::Rect rect = cache_->rectOf(region);
  const int64_t pitch = int64_t{cache_->width()} * 4;
  for (int y = rect.y0; y < rect.y1; ++y) std::memset(pixels + y * pitch + int64_t{rect.x0} * 4, 0, size_t(rect.x1 - rect.x0) * 4);
  for (int y = 0; y < m.height; ++y) {
    // scratch_ is stepped in whole pixels and the atlas in bytes, so only the atlas offsets carry
    // the factor 4.
    std::memcpy(pixels + (rect.y0 + y) * pitch + int64_t{rect.x0} * 4, scratch_.data() + int64_t{y} * m.width, size_t(m.width) * 4);
  }
  return true;
}

smart_ptr<bitmap_font_entity> FntGlyphProvider::createFontEntity(const String& path) {
  smart_ptr<fnt_font_entity> font = new fnt_font_entity(path);
  if (!font->open()) return nullptr;
  // The returned pointer takes its own reference before font gives up its one, so the object
  // survives the return.
  return smart_ptr<bitmap_font_entity>(font.get());
}

void destroyGlyphProviders(GlyphProviders* providers) { delete providers; }

void setUpGlyphProviders(PlayerContext* context, const GlyphProviderParams& params) {
  if (!context) return;
  array<GlyphAtlasSize> sizes;
  // A negative first size is left out of the list. A size of 0 is passed on, but the GlyphProvider
  // constructor skips it, and with no atlas at all each glyph gets its own bitmap.
  if (params.firstSize.width >= 0 && params.firstSize.height >= 0) sizes.push_back(params.firstSize);
  for (const GlyphAtlasSize& size : params.extraSizes) sizes.push_back(size);
  // Replacing the pair destroys the old providers with their fonts and atlases, so pointers taken
  // from them end here. The two plain pointers in the context must be set again right after.
  context->glyphProviders.reset(new GlyphProviders{
      std::make_unique<GlyphProvider>(sizes.data(), sizes.size(), params.scale),
      std::make_unique<FntGlyphProvider>(params.bitmapWidth, params.bitmapHeight)});
  context->deviceGlyphProvider = context->glyphProviders->faces.get();
  context->bitmapFonts = context->glyphProviders->bitmaps.get();
}

}  // namespace flinta
