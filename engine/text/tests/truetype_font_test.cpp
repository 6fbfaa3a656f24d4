/*
 * Compares the TrueType path with FreeType called directly on the same font file. The fixture
 * reads the installed font once per test and builds fonts from memory, while ReferenceFace
 * supplies the expected advances, kerning and coverage. Pages land in the fake texture source,
 * where their names, headers and pixels can be inspected. The later tests cover page capacity,
 * glyph packing, the measured face height and a broken file.
 */
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/stream/memory_stream.h"
#include "engine/text/font.h"
#include "engine/text/freetype_bitmap.h"
#include "engine/text/glyph_page_builder.h"
#include "engine/text/tests/text_test_support.h"
#include "engine/text/text_renderer.h"

namespace kovo::text {
namespace {

std::vector<uint8_t> ReadFile(const char* path) {
  // A missing file gives an empty vector, which SetUp reports through its size check.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// FreeType used directly, as an independent reference for the font code.
class ReferenceFace {
 public:
  ReferenceFace(const std::vector<uint8_t>& bytes, int pixels) {
    FT_Init_FreeType(&library_);
    // FreeType does not copy the buffer, so the bytes passed in must stay alive and unchanged as
    // long as this object.
    FT_New_Memory_Face(library_, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face_);
    // A width of 0 tells FreeType to use the same value as the height.
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixels));
  }
  ~ReferenceFace() {
    // The face belongs to the library, so it is released first.
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
  }
  int Advance(uint32_t code) {
    // Loads into the face's single glyph slot, replacing what the previous Advance or Render call
    // left there.
    FT_Load_Char(face_, code, FT_LOAD_RENDER);
    // FreeType measures in 1/64 pixel, so the shift gives whole pixels: 1856 >> 6 is 29.
    return static_cast<int>(face_->glyph->metrics.horiAdvance >> 6);
  }
  int Kerning(uint32_t a, uint32_t b) {
    FT_Vector delta{0, 0};
    // The default mode returns distances fitted to whole pixels, still in 1/64 units. A kern of
    // -192 becomes -3.
    FT_Get_Kerning(face_, FT_Get_Char_Index(face_, a), FT_Get_Char_Index(face_, b), FT_KERNING_DEFAULT, &delta);
    return static_cast<int>(delta.x >> 6);
  }
  // The rendered coverage of a glyph, rows x columns.
  std::vector<uint8_t> Render(uint32_t code, int* rows, int* columns) {
    FT_Load_Char(face_, code, FT_LOAD_RENDER);
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    *rows = static_cast<int>(bitmap.rows);
    *columns = static_cast<int>(bitmap.width);
    std::vector<uint8_t> out;
    // Rows lie pitch bytes apart, which can be more than the width. Copying just the width of each
    // row drops the padding, so the result can be indexed as r * columns + c.
    for (int r = 0; r < *rows; ++r) out.insert(out.end(), bitmap.buffer + r * bitmap.pitch, bitmap.buffer + r * bitmap.pitch + *columns);
    return out;
  }
  FT_Face face() { return face_; }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

class TrueTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes = ReadFile(testing::kDejaVuSans);
    ASSERT_GT(bytes.size(), 1000u) << "fonts-dejavu-core is not installed";
  }
  // Loads a font from the fixture's bytes. The result is a unique_ptr, which a test can turn into
  // a shared_ptr when a TextRenderer needs it. Failures are reported with EXPECT, as an ASSERT
  // cannot stand in a function with a return value.
  std::unique_ptr<Font> MakeFont(int pixels, int pageSize, int pageCount) {
    FontDesc desc;
    desc.kind = kFontTrueType;
    desc.name = "DejaVuSans.ttf";
    desc.pixelSize = pixels;
    desc.pageSize = pageSize;
    desc.pageCount = pageCount;
    auto font = std::make_unique<Font>(desc);
    auto* stream = new stream::MemoryStream();
    stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->Seek(0);
    EXPECT_TRUE(font->SetStream(stream));
    EXPECT_TRUE(font->Load());
    return font;
  }
  // One code per byte, so the text has to be plain ASCII.
  std::vector<uint32_t> Codes(const char* text) { return std::vector<uint32_t>(text, text + std::strlen(text)); }

  std::vector<uint8_t> bytes;
  testing::FakeTextureSource textures;
};

TEST_F(TrueTypeTest, AdvancesAndKerningMatchFreeType) {
  auto font = MakeFont(48, 256, 2);
  const std::vector<uint32_t> codes = Codes("WAVE AVA To");
  ASSERT_TRUE(font->BuildGlyphs(codes.data(), static_cast<uint32_t>(codes.size())));
  ReferenceFace reference(bytes, 48);
  ASSERT_TRUE(FT_HAS_KERNING(reference.face()));
  for (uint32_t code : Codes("WAVETo ")) EXPECT_EQ(font->GetAdvance(code), reference.Advance(code)) << char(code);
  // Makes sure that at least this pair really kerns. Otherwise the loop below could pass by
  // comparing zeros.
  EXPECT_LT(reference.Kerning('A', 'V'), 0);
  const char* pairs[] = {"AV", "VA", "WA", "AW", "VE", "To", "Te"};
  for (const char* pair : pairs) {
    EXPECT_EQ(font->GetKerning(pair[0], pair[1]), reference.Kerning(pair[0], pair[1])) << pair;
  }
}

TEST_F(TrueTypeTest, PenPositionIsTheSumOfAdvancesAndKerning) {
  auto font = MakeFont(60, 256, 1);
  ReferenceFace reference(bytes, 60);
  std::shared_ptr<Font> shared(std::move(font));
  TextRenderer renderer;
  renderer.SetFont(shared);
  for (const char* text : {"WAVE", "AVA", "VAT"}) {
    int expected = 100;
    for (size_t i = 0; text[i] != 0; ++i) {
      // Kerning applies between a glyph and the one before it, so the first glyph has none. No
      // BuildGlyphs call is needed here, since the layout has the glyphs built.
      if (i > 0) expected += reference.Kerning(text[i - 1], text[i]);
      expected += reference.Advance(text[i]);
    }
    std::vector<TextQuad> quads;
    const TextPoint pen = renderer.LayoutText(text, {100, 5}, TextRenderer::kNoWrap, 0, &quads);
    EXPECT_EQ(pen.x, expected) << text;
    EXPECT_EQ(pen.y, 5) << text;
    EXPECT_EQ(quads.size(), std::strlen(text)) << text;
  }
}

// Vertical alignment of one TrueType line: bottom takes the font size off y; centring (alone or with
// bottom alignment) centres the line on the face's real height.
TEST_F(TrueTypeTest, VerticalAlignmentOfASingleLine) {
  std::shared_ptr<Font> font(MakeFont(60, 256, 1));
  const int32_t realHeight = font->GetMetrics().lineHeight;
  // If half the real height were 60, centring and bottom alignment would give the same y and the
  // table could not tell them apart.
  ASSERT_NE(realHeight / 2, 60) << "centring on the real height must differ from bottom alignment here";
  TextRenderer renderer;
  renderer.SetFont(font);
  const struct {
    const char* why;
    uint32_t flags;
    int32_t y;
  } cases[] = {
      {"top", 0, 200},
      {"bottom", 0x20, 200 - 60},
      {"centre", 0x02, 200 - realHeight / 2},
      {"centre with bottom", 0x22, 200 - realHeight / 2},
  };
  for (const auto& c : cases) {
    std::vector<TextQuad> quads;
    // Compares the y of the returned pen, which carries the aligned start of the line. With flags
    // 0x22 centring replaces the bottom shift; the two are not added up.
    EXPECT_EQ(renderer.LayoutText("VAT", {100, 200}, TextRenderer::kNoWrap, c.flags, &quads).y, c.y) << c.why;
  }
}

TEST_F(TrueTypeTest, PagePixelsAreFreeTypesRendering) {
  auto font = MakeFont(48, 256, 1);
  const std::vector<uint32_t> codes = Codes("Ag@");
  ASSERT_TRUE(font->BuildGlyphs(codes.data(), static_cast<uint32_t>(codes.size())));
  ASSERT_EQ(textures.added.size(), 1u);
  // The cast holds because the fake source creates its textures as FakeTexture.
  auto page = std::static_pointer_cast<testing::FakeTexture>(font->GetPages()[0]);
  ASSERT_EQ(page->image.size(), 52u + 256u * 256u);
  ReferenceFace reference(bytes, 48);
  for (uint32_t code : codes) {
    const Glyph* glyph = font->FindGlyph(code);
    ASSERT_NE(glyph, nullptr);
    int rows = 0, columns = 0;
    const std::vector<uint8_t> expected = reference.Render(code, &rows, &columns);
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        // Skips the 52-byte header, then counts whole page rows of 256 bytes down to the glyph's
        // row and across to its column.
        const size_t at = 52 + static_cast<size_t>(glyph->y + r) * 256 + glyph->x + c;
        // An ASSERT stops at the first wrong texel, so a misplaced glyph does not print thousands
        // of failures.
        ASSERT_EQ(page->image[at], expected[static_cast<size_t>(r) * columns + c]) << char(code) << " " << r << "," << c;
      }
    }
  }
}

TEST_F(TrueTypeTest, PageImageHeaderAndUniqueNames) {
  auto first = MakeFont(48, 256, 1);
  auto second = MakeFont(48, 256, 1);
  const std::vector<uint32_t> codes = Codes("ab");
  ASSERT_TRUE(first->BuildGlyphs(codes.data(), 2));
  ASSERT_TRUE(second->BuildGlyphs(codes.data(), 2));
  ASSERT_EQ(textures.added.size(), 2u);
  // Both fonts have the same file and size, so the object address in the name is what keeps their
  // pages apart.
  EXPECT_NE(textures.added[0], textures.added[1]);
  char expected[128];
  std::snprintf(expected, sizeof expected, "DejaVuSans.ttf_48_%" PRIxPTR "/page00.ram", reinterpret_cast<uintptr_t>(first.get()));
  EXPECT_EQ(textures.added[0], expected);
  auto page = std::static_pointer_cast<testing::FakeTexture>(first->GetPages()[0]);
  // Thirteen 32-bit words make up the 52 bytes in front of the pixels. They are compared as raw
  // memory, so the expected words have the byte order of the host.
  const uint32_t header[13] = {52, 256, 256, 0, 0x1B, 65536, 8, 0, 0, 0, 0, 0x21525650, 1};
  ASSERT_GE(page->image.size(), 52u);
  EXPECT_EQ(std::memcmp(page->image.data(), header, sizeof header), 0);
}

TEST_F(TrueTypeTest, PageNamesKeepTheWholeAddress) {
  // The addresses are only formatted, never read through. Their low 32 bits are equal, so a name
  // that kept just those would be the same for both fonts.
  const void* high = reinterpret_cast<const void*>(uintptr_t{0x7f1234567890});
  const void* low = reinterpret_cast<const void*>(uintptr_t{0x1234567890});
  EXPECT_STREQ(MakeGlyphPageName("f.ttf", 60, high, 3).c_str(), "f.ttf_60_7f1234567890/page03.ram");
  EXPECT_NE(MakeGlyphPageName("f.ttf", 60, high, 0), MakeGlyphPageName("f.ttf", 60, low, 0));
}

TEST_F(TrueTypeTest, CapacityDecidesWhetherOldGlyphsStay) {
  // Each glyph is counted as a 60 x 60 cell, and 256 / 60 gives 4 cells each way.
  auto font = MakeFont(60, 256, 1);  // (256 / 60)^2 = 16 glyphs
  const std::vector<uint32_t> first = Codes("ABCDEFGHIJ");
  ASSERT_TRUE(font->BuildGlyphs(first.data(), 10));
  const std::vector<uint32_t> second = Codes("abcdefghij");
  ASSERT_TRUE(font->BuildGlyphs(second.data(), 10));
  EXPECT_EQ(font->GetGlyphs().size(), 10u);  // 20 would not fit: the new ones alone
  EXPECT_EQ(font->FindGlyph('A'), nullptr);
  EXPECT_NE(font->FindGlyph('a'), nullptr);
  // Replacing the glyph set gives the old page back to the texture source once.
  EXPECT_EQ(textures.releases, 1);

  // More new code points than the capacity: the union is tried and does not fit one page.
  const std::vector<uint32_t> many = Codes("KLMNOPQRSTUVWXYZklmnopqrstuvwxyz0123456789@%&WM");
  // The string has 47 characters, with W and M occurring twice, which leaves 45 different ones
  // against a capacity of 16. A failed build has to leave the font usable, so the earlier glyphs
  // and page are checked afterwards.
  EXPECT_FALSE(font->BuildGlyphs(many.data(), static_cast<uint32_t>(many.size())));
  EXPECT_NE(font->FindGlyph('a'), nullptr);  // the previous pages stay
  EXPECT_EQ(font->GetPages().size(), 1u);
}

TEST_F(TrueTypeTest, MissingCodesShareOnePlaceholderImage) {
  auto font = MakeFont(32, 256, 1);
  // The 'x' stands between the two missing codes, so the shared image cannot come merely from
  // their being neighbours.
  const std::vector<uint32_t> codes = {0xE000, 'x', 0xE001};  // private use: DejaVu has no glyph
  ASSERT_TRUE(font->BuildGlyphs(codes.data(), 3));
  const Glyph* a = font->FindGlyph(0xE000);
  const Glyph* b = font->FindGlyph(0xE001);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->x, b->x);
  EXPECT_EQ(a->y, b->y);
  EXPECT_EQ(a->page, b->page);
  ReferenceFace reference(bytes, 32);
  // The placeholder advances like '?', the character whose width it is compared with.
  EXPECT_EQ(a->xadvance, reference.Advance('?'));
}

TEST_F(TrueTypeTest, ShelvesWrapAtThePageEdge) {
  GlyphPageBuilder builder;
  // Many glyphs of one height ('0'-'9' in DejaVu share their metrics height) force shelf wraps.
  std::vector<uint32_t> codes;
  for (uint32_t c = '0'; c <= '9'; ++c) codes.push_back(c);
  GlyphPageRequest request;
  // The request only points at the codes, so the vector has to live until the last Build call.
  request.codes = codes.data();
  request.codeCount = static_cast<uint32_t>(codes.size());
  request.faceName = "DejaVuSans.ttf";
  request.pixelSize = 40;
  request.pageWidth = 64;
  request.pageHeight = 256;
  ASSERT_TRUE(builder.Build(request, bytes.data(), static_cast<uint32_t>(bytes.size())));
  for (const Glyph& glyph : builder.GetGlyphs()) {
    // The extra 1 demands a free column between each glyph and the page's right edge.
    EXPECT_LE(glyph.x + glyph.width + 1, 64) << glyph.code;  // never placed across the right edge
  }
  // Boxes never overlap.
  const auto& glyphs = builder.GetGlyphs();
  for (size_t i = 0; i < glyphs.size(); ++i) {
    for (size_t j = i + 1; j < glyphs.size(); ++j) {
      const Glyph& a = glyphs[i];
      const Glyph& b = glyphs[j];
      // Two boxes are apart when one ends at or before the start of the other in x or in y.
      // Touching is allowed: a box at x = 0 with width 20 and one at x = 20 pass.
      const bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
      EXPECT_TRUE(apart) << a.code << " " << b.code;
    }
  }
  // Reuses the builder and the request with just the height changed, so the failure comes from
  // lack of room.
  request.pageHeight = 40;  // far too small
  EXPECT_FALSE(builder.Build(request, bytes.data(), static_cast<uint32_t>(bytes.size())));
}

TEST_F(TrueTypeTest, RealHeightIsMeasuredOncePerFace) {
  // Empties the cache first, so the first ComputeRealHeight call measures the face and does not
  // return a value left by an earlier test.
  FreetypeBitmap::ClearRealHeightCache();
  FreetypeBitmap normal;
  ASSERT_TRUE(normal.Open("RealHeightNormal.ttf", bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_TRUE(normal.SetPixelSize(40));
  const int32_t height = normal.ComputeRealHeight();
  // The limits are loose, half and five times the pixel size of 40. They catch a height of zero or
  // one in the wrong unit without fixing the exact value.
  EXPECT_GT(height, 20);
  EXPECT_LT(height, 200);
  EXPECT_EQ(normal.ComputeRealHeight(), height);  // from the cache
}

TEST_F(TrueTypeTest, MetricsTakeTheRealHeight) {
  auto font = MakeFont(40, 256, 1);
  const FontMetrics metrics = font->GetMetrics();  // no task manager: measured during the load
  EXPECT_EQ(metrics.pixelSize, 40);
  EXPECT_EQ(metrics.pageSize, 256);
  FreetypeBitmap bitmap;
  ASSERT_TRUE(bitmap.Open("DejaVuSans.ttf", bytes.data(), static_cast<uint32_t>(bytes.size())));
  ASSERT_TRUE(bitmap.SetPixelSize(40));
  // The font's line height has to equal what a separately opened face of the same name, bytes and
  // size reports.
  EXPECT_EQ(metrics.lineHeight, bitmap.ComputeRealHeight());
}

TEST_F(TrueTypeTest, BadFaceFailsTheLoad) {
  FontDesc desc;
  desc.name = "broken.ttf";
  desc.pixelSize = 20;
  Font font(desc);
  const std::string junk = "not a font at all";
  auto* stream = new stream::MemoryStream();
  stream->Write(junk.data(), static_cast<uint32_t>(junk.size()));
  stream->Seek(0);
  // Accepting the stream says nothing about its content. The bytes are first judged by Load, which
  // has to return false for them.
  ASSERT_TRUE(font.SetStream(stream));
  EXPECT_FALSE(font.Load());
}

}  // namespace
}  // namespace kovo::text
