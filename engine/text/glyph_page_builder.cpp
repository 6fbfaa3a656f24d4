/*
 * Renders a set of character codes into fixed-size 8-bit pages and records where each glyph
 * landed. Build sorts the codes, renders them through one FreetypeBitmap, collects kerning for
 * neighbouring text codes, then places the images in rows from the shortest to the tallest. Codes
 * the face lacks share one drawn question mark. MakeGlyphPageImage and MakeGlyphPageName turn a
 * finished page into an in-memory texture file and its name.
 */
#include "engine/text/glyph_page_builder.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <limits>

#include "engine/core/log.h"

namespace kovo::text {

namespace {

constexpr uint32_t kPlaceholderCode = '?';
constexpr uint32_t kPvrAlpha8 = 0x1B;
constexpr uint32_t kPvrMagic = 0x21525650;  // "PVR!"

// Clamps instead of wrapping, so 40000 becomes 32767 and not a negative offset.
int16_t ToInt16(int32_t value) {
  return static_cast<int16_t>(std::clamp<int32_t>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

uint16_t ToUInt16(int32_t value) { return static_cast<uint16_t>(std::clamp<int32_t>(value, 0, 0xFFFF)); }

// Writes the low byte first on any host, so 0x1B becomes 1B 00 00 00.
void Put32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A glyph being placed, with the image rendered for it.
struct PendingGlyph {
  Glyph glyph;
  // The face has no glyph for the code; the metrics and image are those of the placeholder.
  bool missing = false;
  std::vector<uint8_t> image;
  int32_t rows = 0;
  int32_t columns = 0;
};

// ORs an image into the page at (x, y), dropping the pixels that fall outside it.
void BlitInto(GlyphPage* page, const PendingGlyph& source, int32_t x, int32_t y) {
  for (int32_t row = 0; row < source.rows; ++row) {
    const int32_t py = y + row;
    if (py < 0 || py >= page->height) continue;
    for (int32_t column = 0; column < source.columns; ++column) {
      const int32_t px = x + column;
      if (px < 0 || px >= page->width) continue;
      page->pixels[static_cast<size_t>(py) * page->width + px] |=
          source.image[static_cast<size_t>(row) * source.columns + column];
    }
  }
}

GlyphPage NewPage(int32_t width, int32_t height) {
  GlyphPage page;
  page.width = width;
  page.height = height;
  page.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  return page;
}

}  // namespace

// The last field ends at byte 52, so the header constant must be at least that. One byte per pixel
// follows, row by row: a 512 x 512 page adds 262144 bytes.
void MakeGlyphPageImage(const GlyphPage& page, std::vector<uint8_t>* image) {
  const uint32_t dataSize = static_cast<uint32_t>(page.pixels.size());
  image->assign(kGlyphPageImageHeaderBytes, 0);
  Put32(image, 0, kGlyphPageImageHeaderBytes);
  Put32(image, 4, static_cast<uint32_t>(page.height));
  Put32(image, 8, static_cast<uint32_t>(page.width));
  Put32(image, 12, 0);  // mipmap count
  Put32(image, 16, kPvrAlpha8);
  Put32(image, 20, dataSize);
  Put32(image, 24, 8);  // bits per pixel; the four channel masks stay 0
  Put32(image, 44, kPvrMagic);
  Put32(image, 48, 1);  // surface count
  image->insert(image->end(), page.pixels.begin(), page.pixels.end());
}

// The owner's address keeps the pages of two live fonts with the same face and size apart. Page 3
// ends in "page03.ram".
String MakeGlyphPageName(const String& faceName, int32_t pixelSize, const void* owner, int32_t page) {
  return String::Format("%s_%d_%" PRIxPTR "/page%02d.ram", faceName.c_str(), pixelSize, reinterpret_cast<uintptr_t>(owner),
                        page);
}

GlyphPageBuilder::GlyphPageBuilder() : m_bitmap(std::make_shared<FreetypeBitmap>()) {}

bool GlyphPageBuilder::OpenFace(const String& faceName, const uint8_t* bytes, uint32_t length, int32_t pixelSize) {
  // The face stays open between builds of the same bytes; only the size may change.
  if (!m_bitmap->IsOpen() || m_openBytes != bytes || !(m_bitmap->GetFaceName() == faceName)) {
    // Cleared first so that a failed Open is not taken for an open face next time. The bytes are
    // compared by address, not content.
    m_openBytes = nullptr;
    if (!m_bitmap->Open(faceName, bytes, length)) return false;
    m_openBytes = bytes;
  }
  if (m_bitmap->GetPixelSize() == pixelSize) return true;
  return m_bitmap->SetPixelSize(pixelSize);
}

// Earlier results are cleared at once, so a false return leaves no glyphs, kerning or pages. An
// empty code set succeeds with one blank page.
bool GlyphPageBuilder::Build(const GlyphPageRequest& request, const uint8_t* bytes, uint32_t length) {
  m_faceName = request.faceName;
  m_pixelSize = request.pixelSize;
  m_maxPages = request.maxPages;
  m_pageWidth = request.pageWidth;
  m_pageHeight = request.pageHeight;
  m_paddingX = request.paddingX;
  m_paddingY = request.paddingY;
  m_glyphs.clear();
  m_kerning.clear();
  m_pages.clear();
  if (m_pageWidth <= 0 || m_pageHeight <= 0 || m_maxPages <= 0) return false;
  m_codes.assign(request.codes, request.codes + request.codeCount);
  // Sorting is needed both by std::unique, which only drops adjacent duplicates, and by the binary
  // searches below.
  std::sort(m_codes.begin(), m_codes.end());
  m_codes.erase(std::unique(m_codes.begin(), m_codes.end()), m_codes.end());
  if (!OpenFace(m_faceName, bytes, length, m_pixelSize)) return false;

  FreetypeBitmap& bitmap = *m_bitmap;
  std::vector<PendingGlyph> pending(m_codes.size());
  for (size_t i = 0; i < m_codes.size(); ++i) {
    PendingGlyph& entry = pending[i];
    // Index 0 counts as missing although the load succeeds, so the question mark replaces the
    // face's own shape.
    if (!bitmap.LoadGlyph(m_codes[i]) || bitmap.GetGlyphIndex() == 0) {
      entry.missing = true;
      bitmap.LoadGlyph(kPlaceholderCode);
    }
    bitmap.CopyBitmap();
    entry.glyph.code = m_codes[i];
    entry.glyph.width = ToUInt16(bitmap.GetWidth());
    entry.glyph.height = ToUInt16(bitmap.GetHeight());
    entry.glyph.xoffset = ToInt16(bitmap.GetBearingX());
    // Turns a distance above the baseline into one down from the line's top: at 32 pixels a
    // bearing of 24 gives 8.
    entry.glyph.yoffset = ToInt16(m_pixelSize - bitmap.GetBearingY());
    entry.glyph.xadvance = ToInt16(bitmap.GetAdvance());
    entry.image = bitmap.GetImage();
    entry.rows = bitmap.GetImageRows();
    entry.columns = bitmap.GetImageColumns();
  }

  // Kerning for the pairs the text puts next to each other.
  if (bitmap.HasKerning() && request.textCodes != nullptr) {
    // Adding to i instead of subtracting from textCount keeps an empty text from wrapping around.
    for (uint32_t i = 0; i + 1 < request.textCount; ++i) {
      const uint32_t first = request.textCodes[i];
      const uint32_t second = request.textCodes[i + 1];
      if (!std::binary_search(m_codes.begin(), m_codes.end(), first) ||
          !std::binary_search(m_codes.begin(), m_codes.end(), second)) {
        continue;
      }
      const int32_t amount = bitmap.GetKerning(first, second);
      if (amount != 0) m_kerning.push_back({first, second, ToInt16(amount)});
    }
    SortKerning(&m_kerning);
  }

  // Ascending height keeps cells of similar height together and means the height step below never
  // goes backwards.
  std::stable_sort(pending.begin(), pending.end(),
                   [](const PendingGlyph& a, const PendingGlyph& b) { return a.glyph.height < b.glyph.height; });
  m_pages.push_back(NewPage(m_pageWidth, m_pageHeight));
  int32_t x = 0;
  int32_t y = 0;
  int32_t previousCellHeight = 0;
  // Points into pending, which must not be resized or reordered during this loop.
  const PendingGlyph* placeholder = nullptr;
  for (PendingGlyph& entry : pending) {
    // Later missing codes reuse the first one's cell and take no room of their own.
    if (entry.missing && placeholder != nullptr) {
      entry.glyph.x = placeholder->glyph.x;
      entry.glyph.y = placeholder->glyph.y;
      entry.glyph.page = placeholder->glyph.page;
      continue;
    }
    const int32_t cellWidth = entry.glyph.width + m_paddingX;
    const int32_t cellHeight = entry.glyph.height + m_paddingY;
    // On a 256-pixel page, a 20-pixel cell at x = 240 would end at 260, so it starts a new row. A
    // cell wider than the page is still placed, and BlitInto drops what sticks out.
    if (x + cellWidth > m_pageWidth) {
      y += cellHeight;
      x = 0;
    }
    // A taller cell moves the row down by the difference. After cells of 10 at y = 0, a cell of 12
    // sits at y = 2 and ends at 14, where the next row of that height begins.
    if (previousCellHeight >= 1 && previousCellHeight != cellHeight) y += cellHeight - previousCellHeight;
    // Tested after both moves of y, so it sees the final position. With a limit of one page, the
    // first cell that does not fit fails the whole build.
    if (y + cellHeight > m_pageHeight) {
      if (static_cast<int32_t>(m_pages.size()) + 1 > m_maxPages) {
        log::Print("Glyphs of %s at %d pixels do not fit in %d page(s)\n", m_faceName.c_str(), m_pixelSize, m_maxPages);
        m_glyphs.clear();
        m_kerning.clear();
        m_pages.clear();
        return false;
      }
      m_pages.push_back(NewPage(m_pageWidth, m_pageHeight));
      x = 0;
      y = 0;
    }
    BlitInto(&m_pages.back(), entry, x, y);
    entry.glyph.x = ToUInt16(x);
    entry.glyph.y = ToUInt16(y);
    entry.glyph.page = static_cast<uint16_t>(m_pages.size() - 1);
    x += cellWidth;
    previousCellHeight = cellHeight;
    if (entry.missing) placeholder = &entry;
  }

  m_glyphs.reserve(pending.size());
  for (const PendingGlyph& entry : pending) m_glyphs.push_back(entry.glyph);
  // The entries were placed in height order, so the table is sorted again here.
  SortGlyphs(&m_glyphs);
  return true;
}

}  // namespace kovo::text
