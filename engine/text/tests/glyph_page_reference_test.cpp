// The glyph pages against FreeType used directly: every glyph's rectangle on its page holds
// exactly the coverage FreeType renders for it, the rectangle and bearings are the rendered
// bitmap's, and nothing else on the page is inked.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/text/glyph_page_builder.h"
#include "engine/text/tests/text_test_support.h"

namespace kovo::text {
namespace {

std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One glyph as FreeType renders it, with its own library and face.
struct ReferenceGlyph {
  int rows = 0;
  int columns = 0;
  int left = 0;  // bitmap_left: pen to the image's left edge
  int top = 0;   // bitmap_top: baseline to the image's top edge
  std::vector<uint8_t> coverage;
};

bool RenderReference(const std::vector<uint8_t>& font, int pixels, uint32_t code, ReferenceGlyph* out) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  bool ok = FT_New_Memory_Face(library, font.data(), static_cast<FT_Long>(font.size()), 0, &face) == 0 &&
            FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) == 0 && FT_Get_Char_Index(face, code) != 0 &&
            FT_Load_Char(face, code, FT_LOAD_RENDER) == 0 && face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
  if (ok) {
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    out->rows = static_cast<int>(bitmap.rows);
    out->columns = static_cast<int>(bitmap.width);
    out->left = face->glyph->bitmap_left;
    out->top = face->glyph->bitmap_top;
    out->coverage.clear();
    for (int r = 0; r < out->rows; ++r) {
      const uint8_t* row = bitmap.pitch >= 0 ? bitmap.buffer + r * bitmap.pitch
                                             : bitmap.buffer + (out->rows - 1 - r) * -bitmap.pitch;
      out->coverage.insert(out->coverage.end(), row, row + out->columns);
    }
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

class GlyphPageReferenceTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    font = ReadFile(testing::kDejaVuSans);
    ASSERT_GT(font.size(), 1000u) << "fonts-dejavu-core is not installed";
  }
  std::vector<uint8_t> font;
};

// Straight and round outlines, descenders, a glyph wider than high, accented and non-Latin letters.
const uint32_t kCodes[] = {'A', 'W', 'g', 'j', 'Q', '@', '&', '%', 'i', '.', 0xE9 /* é */, 0xDF /* ß */, 0x3A9 /* Ω */};

TEST_P(GlyphPageReferenceTest, PageRectanglesHoldFreeTypesRendering) {
  const int pixels = GetParam();
  GlyphPageRequest request;
  request.codes = kCodes;
  request.codeCount = static_cast<uint32_t>(std::size(kCodes));
  request.faceName = "DejaVuSans.ttf";
  request.pixelSize = pixels;
  request.pageWidth = 512;
  request.pageHeight = 512;
  GlyphPageBuilder builder;
  ASSERT_TRUE(builder.Build(request, font.data(), static_cast<uint32_t>(font.size())));
  ASSERT_EQ(builder.GetPages().size(), 1u);
  const GlyphPage& page = builder.GetPages()[0];
  ASSERT_EQ(page.pixels.size(), 512u * 512u);

  std::vector<bool> covered(page.pixels.size(), false);
  for (uint32_t code : kCodes) {
    SCOPED_TRACE(::testing::Message() << "code U+" << std::hex << code << std::dec << " at " << pixels << " px");
    const Glyph* glyph = FindGlyph(builder.GetGlyphs(), code);
    ASSERT_NE(glyph, nullptr);
    ReferenceGlyph reference;
    ASSERT_TRUE(RenderReference(font, pixels, code, &reference));
    ASSERT_GT(reference.rows * reference.columns, 0);

    // The recorded rectangle is the rendered bitmap: no row or column of ink is cut off.
    EXPECT_EQ(glyph->width, reference.columns);
    EXPECT_EQ(glyph->height, reference.rows);
    EXPECT_EQ(glyph->xoffset, reference.left);
    EXPECT_EQ(glyph->yoffset, pixels - reference.top);
    EXPECT_EQ(glyph->page, 0);
    ASSERT_LE(glyph->x + reference.columns, page.width);
    ASSERT_LE(glyph->y + reference.rows, page.height);

    int wrong = 0;
    for (int r = 0; r < reference.rows; ++r) {
      for (int c = 0; c < reference.columns; ++c) {
        const size_t at = static_cast<size_t>(glyph->y + r) * page.width + glyph->x + c;
        covered[at] = true;
        const uint8_t expected = reference.coverage[static_cast<size_t>(r) * reference.columns + c];
        if (page.pixels[at] != expected && wrong++ < 5) {
          ADD_FAILURE() << "row " << r << " column " << c << ": page " << int(page.pixels[at]) << ", FreeType "
                        << int(expected);
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  // Outside the glyphs' rectangles the page is empty: no image spilled past its cell.
  int stray = 0;
  for (size_t i = 0; i < page.pixels.size(); ++i) {
    if (!covered[i] && page.pixels[i] != 0 && stray++ < 5) {
      ADD_FAILURE() << "ink at " << i % page.width << "," << i / page.width << " outside every glyph";
    }
  }
  EXPECT_EQ(stray, 0);
}

TEST_P(GlyphPageReferenceTest, PageImageCarriesThePageBytes) {
  // The texture image the page becomes: its pixels after the header are the page, unchanged.
  const int pixels = GetParam();
  const uint32_t codes[] = {'W', 'A', 'V', 'E'};
  GlyphPageRequest request;
  request.codes = codes;
  request.codeCount = 4;
  request.faceName = "DejaVuSans.ttf";
  request.pixelSize = pixels;
  request.pageWidth = 256;
  request.pageHeight = 128;
  GlyphPageBuilder builder;
  ASSERT_TRUE(builder.Build(request, font.data(), static_cast<uint32_t>(font.size())));
  const GlyphPage& page = builder.GetPages()[0];
  std::vector<uint8_t> image;
  MakeGlyphPageImage(page, &image);
  ASSERT_EQ(image.size(), kGlyphPageImageHeaderBytes + page.pixels.size());
  EXPECT_TRUE(std::equal(page.pixels.begin(), page.pixels.end(), image.begin() + kGlyphPageImageHeaderBytes));
  const Glyph* w = FindGlyph(builder.GetGlyphs(), 'W');
  ASSERT_NE(w, nullptr);
  ReferenceGlyph reference;
  ASSERT_TRUE(RenderReference(font, pixels, 'W', &reference));
  // Height is row count, width is bytes per row: a transposed image would break this row.
  const int middle = reference.rows / 2;
  for (int c = 0; c < reference.columns; ++c) {
    const size_t at = kGlyphPageImageHeaderBytes + static_cast<size_t>(w->y + middle) * 256 + w->x + c;
    ASSERT_EQ(image[at], reference.coverage[static_cast<size_t>(middle) * reference.columns + c]) << "column " << c;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GlyphPageReferenceTest, ::testing::Values(48, 60),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "px"; });

}  // namespace
}  // namespace kovo::text
