/*
 * Wraps a FreeType face to give glyph metrics, coverage images, kerning and heights in whole
 * pixels. Open comes first, then SetPixelSize, then LoadGlyph for each code. LoadGlyph leaves its
 * result in the face's single glyph slot, from which CopyBitmap takes the image, so no other load
 * may come between them. Real heights are measured in font units and kept in a process-wide cache
 * behind one mutex.
 */
#include "engine/text/freetype_bitmap.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <map>

#include "engine/core/log.h"

namespace kovo::text {

namespace {

// Glyphs reaching further than this from the baseline (decorative or broken outlines) do not
// count towards a face's real height.
constexpr double kRealHeightReachPixels = 150.0;

// Heights by face name in unscaled font units, so one entry serves all pixel sizes. Touch it only
// with GetMutex() held.
std::map<String, int32_t>& RealHeightCache() {
  static std::map<String, int32_t> cache;
  return cache;
}

FT_Face Face(void* face) { return static_cast<FT_Face>(face); }

}  // namespace

std::mutex& FreetypeBitmap::GetMutex() {
  static std::mutex mutex;
  return mutex;
}

void FreetypeBitmap::ClearRealHeightCache() {
  std::lock_guard<std::mutex> lock(GetMutex());
  RealHeightCache().clear();
}

// The face goes first because FT_Done_FreeType also destroys the faces of its library.
FreetypeBitmap::~FreetypeBitmap() {
  CloseFace();
  if (m_library != nullptr) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

void FreetypeBitmap::CloseFace() {
  if (m_face != nullptr) FT_Done_Face(Face(m_face));
  m_face = nullptr;
}

// The library is started once and kept for later faces. Null or empty bytes are refused before
// CloseFace, so an earlier face then stays open.
bool FreetypeBitmap::Open(const String& faceName, const uint8_t* bytes, uint32_t length) {
  m_faceName = faceName;
  if (m_library == nullptr) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
      log::Print("FreeType could not start for font %s\n", faceName.c_str());
      return false;
    }
    m_library = library;
  }
  if (bytes == nullptr || length == 0) return false;
  CloseFace();
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(static_cast<FT_Library>(m_library), bytes, static_cast<FT_Long>(length), 0, &face) != 0) {
    log::Print("Font %s is not a face FreeType can read\n", faceName.c_str());
    return false;
  }
  m_face = face;
  return true;
}

// A width of 0 tells FreeType to use the height for both. The size is recorded only when FreeType
// accepts it.
bool FreetypeBitmap::SetPixelSize(int32_t pixels) {
  if (m_face == nullptr || pixels <= 0) return false;
  if (FT_Set_Pixel_Sizes(Face(m_face), 0, static_cast<FT_UInt>(pixels)) != 0) return false;
  m_pixelSize = pixels;
  return true;
}

bool FreetypeBitmap::LoadGlyph(uint32_t code) {
  if (m_face == nullptr) return false;
  FT_Face face = Face(m_face);
  // Stored even if the load below fails. A code without a glyph has index 0 and still loads the
  // face's "missing" shape with a true result, so callers must check the index too.
  m_glyphIndex = FT_Get_Char_Index(face, code);
  if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) return false;
  const FT_Glyph_Metrics& metrics = face->glyph->metrics;
  // FreeType gives 26.6 fixed point, 64 units to a pixel. The shift rounds down: 832 becomes 13,
  // and -96 (-1.5 pixels) becomes -2.
  m_bearingX = static_cast<int32_t>(metrics.horiBearingX >> 6);
  m_bearingY = static_cast<int32_t>(metrics.horiBearingY >> 6);
  m_advance = static_cast<int32_t>(metrics.horiAdvance >> 6);
  const bool vertical = FT_HAS_VERTICAL(face);
  m_vertBearingX = vertical ? static_cast<int32_t>(metrics.vertBearingX >> 6) : 0;
  m_vertBearingY = vertical ? static_cast<int32_t>(metrics.vertBearingY >> 6) : 0;
  m_vertAdvance = vertical ? static_cast<int32_t>(metrics.vertAdvance >> 6) : 0;
  m_width = static_cast<int32_t>(metrics.width >> 6);
  m_height = static_cast<int32_t>(metrics.height >> 6);
  return true;
}

// Rows are packed without padding, whatever the pitch of the source. A glyph without a buffer, or
// in a pixel mode other than gray and mono, gives an image of zeros.
void FreetypeBitmap::CopyBitmap() {
  m_imageRows = 0;
  m_imageColumns = 0;
  m_image.clear();
  if (m_face == nullptr) return;
  const FT_Bitmap& bitmap = Face(m_face)->glyph->bitmap;
  const int32_t rows = static_cast<int32_t>(bitmap.rows);
  const int32_t columns = static_cast<int32_t>(bitmap.width);
  m_image.assign(static_cast<size_t>(rows) * static_cast<size_t>(columns), 0);
  m_imageRows = rows;
  m_imageColumns = columns;
  if (bitmap.buffer == nullptr) return;
  const int32_t pitch = bitmap.pitch;
  for (int32_t row = 0; row < rows; ++row) {
    // A negative pitch stores the rows bottom-up.
    const uint8_t* source = pitch >= 0 ? bitmap.buffer + static_cast<ptrdiff_t>(row) * pitch
                                       : bitmap.buffer + static_cast<ptrdiff_t>(rows - 1 - row) * -pitch;
    uint8_t* target = m_image.data() + static_cast<size_t>(row) * static_cast<size_t>(columns);
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      std::copy(source, source + columns, target);
    } else if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int32_t column = 0; column < columns; ++column) {
        // Mono rows hold eight pixels a byte, leftmost in the top bit: column 10 tests mask 0x20
        // of byte 1.
        target[column] = (source[column >> 3] & (0x80 >> (column & 7))) != 0 ? 0xFF : 0;
      }
    }
  }
}

bool FreetypeBitmap::HasKerning() const { return m_face != nullptr && FT_HAS_KERNING(Face(m_face)); }

// The left side is the index kept by the last LoadGlyph, so the result depends on call order.
int32_t FreetypeBitmap::GetKerning(uint32_t code) const {
  if (m_face == nullptr) return 0;
  FT_Vector delta{0, 0};
  const FT_UInt right = FT_Get_Char_Index(Face(m_face), code);
  if (FT_Get_Kerning(Face(m_face), m_glyphIndex, right, FT_KERNING_DEFAULT, &delta) != 0) return 0;
  return static_cast<int32_t>(delta.x >> 6);
}

// Leaves the glyph slot and the stored index alone, so it can be called between glyph loads. A
// code the face lacks gives 0.
int32_t FreetypeBitmap::GetKerning(uint32_t first, uint32_t second) const {
  if (m_face == nullptr || !FT_HAS_KERNING(Face(m_face))) return 0;
  FT_Vector delta{0, 0};
  const FT_UInt left = FT_Get_Char_Index(Face(m_face), first);
  const FT_UInt right = FT_Get_Char_Index(Face(m_face), second);
  if (left == 0 || right == 0) return 0;
  if (FT_Get_Kerning(Face(m_face), left, right, FT_KERNING_DEFAULT, &delta) != 0) return 0;
  return static_cast<int32_t>(delta.x >> 6);
}

// Needs a pixel size to be set. For a scalable face without vertical metrics the font's bounding
// box is scaled: a box from -500 to 1900 at 2000 units per EM and 20 pixels gives 2400 * 20 / 2000
// = 24. Other faces use the height FreeType reports for the size.
int32_t FreetypeBitmap::GetLineHeight() const {
  if (m_face == nullptr) return 0;
  FT_Face face = Face(m_face);
  if (FT_IS_SCALABLE(face) && !FT_HAS_VERTICAL(face) && face->units_per_EM != 0) {
    int64_t box = static_cast<int64_t>(face->bbox.yMax) - face->bbox.yMin;
    if (!FT_IS_SFNT(face)) box >>= 16;  // other drivers give the box in 16.16
    return static_cast<int32_t>(box * face->size->metrics.y_ppem / face->units_per_EM);
  }
  return static_cast<int32_t>(face->size->metrics.height >> 6);
}

// Takes the mutex itself for the whole measurement, so the caller must not hold it. A second
// thread asking for the same face waits and then finds the cached value. Measuring reloads the
// glyph slot, which discards a rendered glyph not yet copied.
int32_t FreetypeBitmap::ComputeRealHeight() {
  std::lock_guard<std::mutex> lock(GetMutex());
  if (m_face == nullptr) return 0;
  FT_Face face = Face(m_face);
  if (face->units_per_EM == 0) return GetLineHeight();
  const double scale = static_cast<double>(face->size->metrics.y_ppem) / face->units_per_EM;
  auto& cache = RealHeightCache();
  auto cached = cache.find(m_faceName);
  // With 2048 units per EM, a cached 2560 gives 40 at 32 pixels and 80 at 64.
  if (cached != cache.end()) return static_cast<int32_t>(scale * cached->second);

  const bool vertical = FT_HAS_VERTICAL(face);
  // Starts inverted, so minimum stays above maximum when no glyph is counted, which the fallback
  // below tests.
  int64_t minimum = 10000;
  int64_t maximum = -10000;
  FT_UInt index = 0;
  for (FT_ULong code = FT_Get_First_Char(face, &index); index != 0; code = FT_Get_Next_Char(face, code, &index)) {
    // Unscaled loading gives metrics in font units, which is what the cache stores; scale converts
    // them for the reach test.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE) != 0) continue;
    const FT_Glyph_Metrics& metrics = face->glyph->metrics;
    // Blank glyphs (the space) have no ink to measure; counting them would pin a face whose ink
    // all lies out of reach to a height of nothing instead of its face metrics.
    if (metrics.width == 0 && metrics.height == 0) continue;
    const int64_t top = vertical ? metrics.vertBearingY : metrics.horiBearingY;
    if (std::abs(scale * static_cast<double>(top)) > kRealHeightReachPixels) continue;
    minimum = std::min(minimum, top);
    maximum = std::max(maximum, top + static_cast<int64_t>(metrics.height));
  }
  int64_t height = maximum - minimum;
  if (minimum > maximum) {
    // No glyph counted: the face's own vertical extent stands in.
    height = static_cast<int64_t>(face->ascender) - face->descender;
    if (height <= 0) height = static_cast<int64_t>(face->bbox.yMax) - face->bbox.yMin;
  }
  height = height < 0 ? -height : height;
  cache[m_faceName] = static_cast<int32_t>(height);
  return static_cast<int32_t>(scale * static_cast<double>(height));
}

}  // namespace kovo::text
