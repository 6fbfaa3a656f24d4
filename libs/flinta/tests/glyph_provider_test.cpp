#include "libs/flinta/glyph_provider.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libs/flinta/filters.h"
#include "libs/flinta/font.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/fnt_writer.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/text_glyph_record.h"
#include "libs/flinta/tests/font_test_support.h"

namespace flinta::testing {
namespace {

// What FreeType itself renders for a character of a font file at a pixel size.
struct FreeTypeBitmap {
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> pixels;
};

FreeTypeBitmap renderWithFreeType(const std::string& file, int code, int pixels) {
  FreeTypeBitmap out;
  FT_Library library;
  if (FT_Init_FreeType(&library)) return out;
  FT_Face face;
  if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
    FT_Set_Pixel_Sizes(face, 0, pixels);
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, code), FT_LOAD_RENDER) == 0) {
      const FT_Bitmap& b = face->glyph->bitmap;
      out.width = static_cast<int>(b.width);
      out.rows = static_cast<int>(b.rows);
      for (int y = 0; y < out.rows; ++y) {
        for (int x = 0; x < out.width; ++x) out.pixels.push_back(b.buffer[y * b.pitch + x]);
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

// The atlas pixels of a rectangle, row by row.
std::vector<uint8_t> atlasPixels(const TextureCache& cache, const TextureCache::Rect& r, int dx, int dy, int width,
                                 int rows) {
  std::vector<uint8_t> out;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) out.push_back(cache.pixels()[(r.y0 + dy + y) * cache.width() + r.x0 + dx + x]);
  }
  return out;
}

class GlyphProviderTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    host.files["DejaVu Sans"] = kDejaVuSans;
    host.files["DejaVu SansB"] = kDejaVuSansBold;
    host.files["Sans Alias"] = kDejaVuSans;
    host.files["DejaVu SansBI"] = kDejaVuSansBold;
    host.files["Broken"] = folder / "broken.ttf";
    folder.write("broken.ttf", {'n', 'o', 't', ' ', 'a', ' ', 'f', 'o', 'n', 't'});
    folder.write("pixel.fnt", writeFnt(squareFont(3, 6)));
    host.files["Pixel"] = folder / "pixel.fnt";
    host.files["Ttf Only"] = kDejaVuSans;
  }
  int index(const char* name, int code) {
    face_entity* face = faces()->getFaceEntity(name, false, false);
    return faces()->glyphIndexOf(face, code);
  }
};

TEST_F(GlyphProviderTest, RequestsResolveByNameAndStyle) {
  struct Case {
    const char* why;
    const char* name;
    bool bold, italic;
    std::string askedKey;  // what the host is asked for
    std::string file;      // the face's file, empty for none
    const char* logLine;   // logged once, or null
    int asked;             // times the host is asked over the two requests
  };
  const Case cases[] = {
      {"plain name", "DejaVu Sans", false, false, "DejaVu Sans", kDejaVuSans, nullptr, 1},
      {"bold key", "DejaVu Sans", true, false, "DejaVu SansB", kDejaVuSansBold, nullptr, 1},
      {"bold then italic in the key", "DejaVu Sans", true, true, "DejaVu SansBI", kDejaVuSansBold, nullptr, 1},
      {"a name the host cannot map", "Nowhere", false, false, "Nowhere", "", "can't find font file 'Nowhere'", 1},
      // A file that failed to open is tried again at the next request.
      {"an unreadable file", "Broken", false, false, "Broken", "", "is no font the player can read", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    face_entity* face = faces()->getFaceEntity(c.name, c.bold, c.italic);
    // Asked again: a face or a name the host cannot map is answered from the faces.
    EXPECT_EQ(faces()->getFaceEntity(c.name, c.bold, c.italic), face);
    EXPECT_EQ(host.countAsked(c.askedKey), c.asked);
    EXPECT_EQ(face ? std::string(face->fileName().c_str()) : std::string(), c.file);
    if (c.logLine) {
      EXPECT_EQ(host.countLogged(c.logLine), 1);
    }
  }
}

// A file that failed to open is tried again at the next request, without a reset: a repaired file
// opens. Its error is logged once, not at every glyph.
TEST_F(GlyphProviderTest, AFailedFontFileIsTriedAgainAtTheNextRequest) {
  EXPECT_EQ(faces()->getFaceEntity("Broken", false, false), nullptr);
  EXPECT_EQ(faces()->getFaceEntity("Broken", false, false), nullptr);
  EXPECT_EQ(host.countLogged("is no font the player can read"), 1);
  std::ifstream good(kDejaVuSans, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  folder.write("broken.ttf", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  face_entity* face = faces()->getFaceEntity("Broken", false, false);
  ASSERT_NE(face, nullptr) << "tried again without a reset";
  EXPECT_GT(faces()->glyphIndexOf(face, 'A'), 0);
  EXPECT_EQ(host.countLogged("is no font the player can read"), 1);
}

// A font file that failed is not read again while it is unchanged (a text asks for its face at every
// glyph): the same bytes with another size or change time are read again; the same size and change
// time are taken for the same file.
TEST_F(GlyphProviderTest, AFailedFontFileIsReadAgainOnlyOnceItHasChanged) {
  std::ifstream good(kDejaVuSans, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  const std::string path = folder / "broken.ttf";
  folder.write("broken.ttf", std::vector<uint8_t>(bytes.size(), 'x'));
  const auto failedAt = std::filesystem::last_write_time(path);
  EXPECT_EQ(faces()->getFaceEntity("Broken", false, false), nullptr);
  folder.write("broken.ttf", std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::filesystem::last_write_time(path, failedAt);
  EXPECT_EQ(faces()->getFaceEntity("Broken", false, false), nullptr) << "unchanged by its size and time: not read";
  std::filesystem::last_write_time(path, failedAt + std::chrono::seconds(1));
  EXPECT_NE(faces()->getFaceEntity("Broken", false, false), nullptr) << "changed: read again";
  EXPECT_EQ(host.countLogged("is no font the player can read"), 1);
}

// A file in a font's place larger than any font is refused by its size before a byte of it is
// read, with one line however often it is asked for.
TEST_F(GlyphProviderTest, AFileLargerThanAnyFontIsRefusedUnreadWithOneLine) {
  for (const uintmax_t bytes : {uintmax_t{64 << 20} + 1, uintmax_t{300} << 20}) {
    SCOPED_TRACE(bytes);
    resetGlyphProviders(playerContext());
    host.lines.clear();
    const std::string path = folder / "huge.ttf";
    { std::ofstream create(path, std::ios::binary | std::ios::trunc); }
    std::filesystem::resize_file(path, bytes);  // sparse: nothing is stored
    host.files["Huge"] = path;
    EXPECT_EQ(faces()->getFaceEntity("Huge", false, false), nullptr);
    EXPECT_EQ(faces()->getFaceEntity("Huge", false, false), nullptr);
    EXPECT_EQ(host.countLogged("more than a font file can be"), 1);
    EXPECT_EQ(host.countLogged(std::to_string(bytes) + " bytes"), 1);
    EXPECT_EQ(host.countLogged("is no font the player can read"), 0);
  }
}

TEST_F(GlyphProviderTest, NamesMappedToOneFileShareTheFace) {
  face_entity* face = faces()->getFaceEntity("DejaVu Sans", false, false);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(faces()->getFaceEntity("Sans Alias", false, false), face);
  EXPECT_EQ(faces()->faceKeyCount(), 2);
  // Many names of one file: the faces grow while an entry is shared.
  for (int i = 0; i < 64; ++i) {
    const std::string alias = "Alias " + std::to_string(i);
    host.files[alias] = kDejaVuSans;
    EXPECT_EQ(faces()->getFaceEntity(alias.c_str(), false, false), face) << alias;
  }
}

TEST_F(GlyphProviderTest, BitmapFontsArePreferredAndOnlyFntPathsTaken) {
  smart_ptr<Font> pixel = new Font(player.get());
  pixel->setName("Pixel");
  pixel->resolveDeviceFont();
  EXPECT_NE(pixel->bitmapFont(), nullptr);
  EXPECT_EQ(pixel->face(), nullptr);
  EXPECT_EQ(pixel->getUnitsPerEm(), 1024);

  smart_ptr<Font> ttf = new Font(player.get());
  ttf->setName("Ttf Only");
  ttf->resolveDeviceFont();
  EXPECT_EQ(ttf->bitmapFont(), nullptr);
  ASSERT_NE(ttf->face(), nullptr);
  // The bitmap provider gave up on the key: asked once by it and once by the face lookup.
  EXPECT_EQ(host.countAsked("Ttf Only"), 2);
  ttf->setName("Ttf Only");
  ttf->resolveDeviceFont();
  EXPECT_EQ(host.countAsked("Ttf Only"), 2);
}

TEST_F(GlyphProviderTest, AFailedFreeTypeStartIsReportedAndTextRunsWithoutFaces) {
  GlyphProvider::setStartFailureForTesting(true);
  const GlyphAtlasSize size{64, 64};
  GlyphProvider failed(&size, 1, 1.0f);
  GlyphProvider::setStartFailureForTesting(false);
  EXPECT_FALSE(failed.started());
  EXPECT_EQ(host.countLogged("can't init FreeType!"), 1);
  EXPECT_EQ(failed.getFaceEntity("DejaVu Sans", false, false), nullptr);
  EXPECT_EQ(host.countAsked("DejaVu Sans"), 0);
}

TEST_F(GlyphProviderTest, AtlasCellsHoldFreeTypesOwnBitmaps) {
  face_entity* face = faces()->getFaceEntity("DejaVu Sans", false, false);
  ASSERT_NE(face, nullptr);
  for (int pixels : {16, 48, 60}) {
    for (char c : std::string("AVW")) {
      SCOPED_TRACE(std::string(1, c) + " at " + std::to_string(pixels));
      const FreeTypeBitmap expected = renderWithFreeType(kDejaVuSans, c, pixels);
      ASSERT_GT(expected.width, 0);
      TextureCache::Rect rect;
      ASSERT_TRUE(faces()->getGlyphRect(0, faces()->glyphIndexOf(face, c), face, pixels, 0, &rect));
      const TextureCache& cache = *faces()->cache(0);
      EXPECT_EQ(atlasPixels(cache, rect, 1, 1, expected.width, expected.rows), expected.pixels);
      // Nothing else in the cell: its sum is the bitmap's sum.
      const std::vector<uint8_t> cell = atlasPixels(cache, rect, 0, 0, rect.x1 - rect.x0, rect.y1 - rect.y0);
      int64_t cellSum = 0, bitmapSum = 0;
      for (uint8_t v : cell) cellSum += v;
      for (uint8_t v : expected.pixels) bitmapSum += v;
      EXPECT_EQ(cellSum, bitmapSum);
    }
  }
}

TEST_F(GlyphProviderTest, PreloadingATextPlacesItsGlyphsOncePerEffect) {
  MovieController controller;
  const TextureCache& cache = *faces()->cache(0);
  EXPECT_EQ(controller.preloadText("", "DejaVu Sans", 48, false, false, nullptr, 0), 0);
  EXPECT_EQ(controller.preloadText("WAVE", "DejaVu Sans", 48, false, false, nullptr, 0), 4);
  EXPECT_EQ(cache.usedCount(), 4);
  EXPECT_TRUE(cache.locked());
  unlockGlyphTextureCaches();
  EXPECT_FALSE(cache.locked()) << "written atlases are uploaded";
  face_entity* face = faces()->getFaceEntity("DejaVu Sans", false, false);
  for (char c : std::string("WAVE")) {
    SCOPED_TRACE(std::string(1, c));
    const FreeTypeBitmap expected = renderWithFreeType(kDejaVuSans, c, 48);
    TextureCache::Rect rect;
    ASSERT_TRUE(faces()->getGlyphRect(0, faces()->glyphIndexOf(face, c), face, 48, 0, &rect));
    EXPECT_EQ(atlasPixels(cache, rect, 1, 1, expected.width, expected.rows), expected.pixels);
  }
  EXPECT_EQ(cache.usedCount(), 4) << "found, not placed again";
  EXPECT_EQ(controller.preloadText("AVE\xF0\x9F\x98\x80", "DejaVu Sans", 48, false, false, nullptr, 0), 4)
      << "a code above 0xFFFF counts once";
  Filter glow;
  glow.type = Filter::kGlow;
  glow.strength = 2;
  glow.blurX = 4;
  glow.blurY = 4;
  const int before = cache.usedCount();
  EXPECT_EQ(controller.preloadText("WA", "DejaVu Sans", 48, false, false, &glow, 0), 2);
  EXPECT_EQ(cache.usedCount(), before + 2) << "each effect has cells of its own";
}

TEST_F(GlyphProviderTest, GlyphsOfChangingSizesAreFreeTypesAtEachSize) {
  face_entity* face = faces()->getFaceEntity("DejaVu Sans", false, false);
  ASSERT_NE(face, nullptr);
  // Sizes go up, down and back, and text shaping sets its own size between the glyphs.
  const struct {
    char code;
    int pixels;
    int shapingPixels;
  } steps[] = {{'A', 16, 16}, {'V', 48, 30}, {'W', 16, 48}, {'A', 30, 30}, {'V', 16, 16}, {'W', 48, 20}};
  for (const auto& step : steps) {
    SCOPED_TRACE(std::string(1, step.code) + " at " + std::to_string(step.pixels));
    const FreeTypeBitmap expected = renderWithFreeType(kDejaVuSans, step.code, step.pixels);
    TextureCache::Rect rect;
    ASSERT_TRUE(faces()->getGlyphRect(0, faces()->glyphIndexOf(face, step.code), face, step.pixels, 0, &rect));
    EXPECT_EQ(atlasPixels(*faces()->cache(0), rect, 1, 1, expected.width, expected.rows), expected.pixels);
    ASSERT_NE(face->getHbFont(step.shapingPixels), nullptr);
    EXPECT_EQ(face->face()->size->metrics.y_ppem, step.shapingPixels) << "shaping sets its size";
  }
}

// HarfBuzz's own shaping of a text with a FreeType face of its own on the file, in the order
// shapeRightToLeft gives (the first character's glyph first).
std::vector<face_entity::ShapedGlyph> shapeWithHarfBuzz(const std::string& file, const std::u16string& text,
                                                        int pixels) {
  std::vector<face_entity::ShapedGlyph> out;
  FT_Library library;
  if (FT_Init_FreeType(&library)) return out;
  FT_Face face;
  if (FT_New_Face(library, file.c_str(), 0, &face) == 0) {
    FT_Set_Pixel_Sizes(face, 0, pixels);
    hb_font_t* font = hb_ft_font_create_referenced(face);
    hb_buffer_t* buffer = hb_buffer_create();
    const auto* units = reinterpret_cast<const uint16_t*>(text.data());
    hb_buffer_add_utf16(buffer, units, static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_set_direction(buffer, HB_DIRECTION_RTL);
    hb_buffer_set_script(buffer, HB_SCRIPT_ARABIC);
    hb_shape(font, buffer, nullptr, 0);
    unsigned int length = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &length);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &length);
    for (unsigned int i = length; i-- > 0;) {
      out.push_back({infos[i].codepoint, infos[i].cluster, positions[i].x_offset, positions[i].y_offset,
                     positions[i].x_advance});
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

// The face keeps each character's glyph index for HarfBuzz: whatever it has shaped before, at
// whatever size, a text shapes exactly as HarfBuzz's own FreeType font shapes it.
TEST_F(GlyphProviderTest, ShapingAnswersAsHarfBuzzsOwnFontWhateverWasShapedBefore) {
  face_entity* face = faces()->getFaceEntity("DejaVu Sans", false, false);
  ASSERT_NE(face, nullptr);
  // More different characters than the face keeps indices of, so that they replace each other.
  std::u16string many;
  for (char16_t c = 0x20; c < 0x250; ++c) many += c;
  for (char16_t c = 0x600; c < 0x700; ++c) many += c;
  const struct {
    const char* why;
    std::u16string text;
    int pixels;
  } cases[] = {
      {"joined letters", u"\u0633\u0644\u0627\u0645 \u0643\u062A\u0627\u0628", 20},
      {"a mark over its letter", u"\u0628\u064E\u0628\u0651\u064F", 20},
      {"digits and Latin inside", u"\u0661\u0662 abc \u0633\u0644\u0627\u0645", 20},
      {"characters the face has not", u"\u0633\u4E00\u0644\uAC00\U0001F600\u0645", 20},
      {"another size", u"\u0633\u0644\u0627\u0645 \u0643\u062A\u0627\u0628", 48},
      {"many characters", many, 16},
      {"the first again, after many", u"\u0633\u0644\u0627\u0645 \u0643\u062A\u0627\u0628 ", 20},
      {"a small size", u"\u0628\u064E\u0628\u0651\u064F \u0661", 9},
  };
  auto same = [](const face_entity::ShapedGlyph& a, const face_entity::ShapedGlyph& b) {
    return a.index == b.index && a.cluster == b.cluster && a.xOffset == b.xOffset && a.yOffset == b.yOffset &&
           a.xAdvance == b.xAdvance;
  };
  // Twice through, the second time with a digit more (a text not shaped before) when every
  // character has been seen.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.why) + ", pass " + std::to_string(pass));
      const std::u16string text = pass == 0 ? c.text : c.text + u" \u0663";
      const std::vector<face_entity::ShapedGlyph> expected = shapeWithHarfBuzz(kDejaVuSans, text, c.pixels);
      ASSERT_FALSE(expected.empty());
      // A glyph drawn at another size between shapes moves the face's size, as a text field does.
      TextureCache::Rect rect;
      faces()->getGlyphRect(0, faces()->glyphIndexOf(face, 'A'), face, c.pixels + 7, 0, &rect);
      const array<face_entity::ShapedGlyph>* shaped = face->shapeRightToLeft(
          faces()->hbBuffer(), c.pixels, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()));
      ASSERT_NE(shaped, nullptr);
      ASSERT_EQ(shaped->size(), static_cast<int>(expected.size()));
      for (int i = 0; i < shaped->size(); ++i) EXPECT_TRUE(same((*shaped)[i], expected[i])) << "glyph " << i;
    }
  }
  // More texts than the face keeps, longer and then shorter, so that each comes into a place
  // an earlier text of another length had.
  for (int n = 1; n <= 80; ++n) {
    SCOPED_TRACE("text " + std::to_string(n));
    std::u16string text;
    for (int k = 0; k < (n <= 40 ? n : 81 - n); ++k) text += u"\u0643\u062A\u0627\u0628 ";
    text += static_cast<char16_t>(0x0660 + n % 10);
    const std::vector<face_entity::ShapedGlyph> expected = shapeWithHarfBuzz(kDejaVuSans, text, 20);
    const array<face_entity::ShapedGlyph>* shaped = face->shapeRightToLeft(
        faces()->hbBuffer(), 20, reinterpret_cast<const uint16_t*>(text.data()), static_cast<int>(text.size()));
    ASSERT_NE(shaped, nullptr);
    ASSERT_EQ(shaped->size(), static_cast<int>(expected.size()));
    for (int i = 0; i < shaped->size(); ++i) ASSERT_TRUE(same((*shaped)[i], expected[i])) << "glyph " << i;
  }
}

TEST_F(GlyphProviderTest, EffectsBlurAndStrengthenTheCell) {
  face_entity* face = faces()->getFaceEntity("DejaVu Sans", false, false);
  ASSERT_NE(face, nullptr);
  const int glyph = faces()->glyphIndexOf(face, 'A');
  const FreeTypeBitmap plain = renderWithFreeType(kDejaVuSans, 'A', 16);
  TextureCache& cache = *faces()->cache(0);

  // Strength 3: every pixel tripled, clamped (a pixel of 100 gives 255).
  TextureCache::Rect strong;
  ASSERT_TRUE(faces()->getGlyphRect(0, glyph, face, 16, glyphEffectBits(3, 0, 0), &strong));
  const std::vector<uint8_t> tripled = atlasPixels(cache, strong, 1, 1, plain.width, plain.rows);
  bool sawClamp = false;
  for (size_t i = 0; i < plain.pixels.size(); ++i) {
    EXPECT_EQ(tripled[i], std::min(3 * plain.pixels[i], 255));
    sawClamp |= plain.pixels[i] >= 86 && plain.pixels[i] < 255;
  }
  EXPECT_TRUE(sawClamp);

  // Blur 2 x 3: the cell holds the filters' blur of the bitmap in a plane with blur + 1 margins.
  const int bx = 2, by = 3;
  TextureCache::Rect blurred;
  ASSERT_TRUE(faces()->getGlyphRect(0, glyph, face, 16, glyphEffectBits(0, bx, by), &blurred));
  const int w = plain.width + 2 * bx + 2, h = plain.rows + 2 * by + 2;
  std::vector<uint8_t> planes(2 * size_t(w) * h, 0);
  for (int y = 0; y < plain.rows; ++y) {
    for (int x = 0; x < plain.width; ++x) planes[(y + by + 1) * w + x + bx + 1] = plain.pixels[y * plain.width + x];
  }
  ImageView first{planes.data(), 0, 0, w, h, w, 1};
  ImageView second{planes.data() + size_t(w) * h, 0, 0, w, h, w, 1};
  Filter filter;
  filter.blurX = bx;
  filter.blurY = by;
  applyFilter(filter, &first, &second);
  const std::vector<uint8_t> expected(second.data, second.data + size_t(w) * h);
  EXPECT_EQ(atlasPixels(cache, blurred, 1, 1, w, h), expected);
  EXPECT_EQ(blurred.x1 - blurred.x0, (plain.width + 2 * bx + 4 + 15) / 16 * 16);
}

TEST_F(GlyphProviderTest, SizesAreKeptWholeAndHugeGlyphsRefusedWithoutAReset) {
  face_entity* face = faces()->getFaceEntity("DejaVu Sans", false, false);
  ASSERT_NE(face, nullptr);
  const int glyph = faces()->glyphIndexOf(face, 'A');
  TextureCache::Rect small, large;
  ASSERT_TRUE(faces()->getGlyphRect(0, glyph, face, 12, 0, &small));
  ASSERT_TRUE(faces()->getGlyphRect(0, glyph, face, 12 + 256, 0, &large));
  EXPECT_GT(large.x1 - large.x0, small.x1 - small.x0);

  // On a 32 x 64 atlas a size of 10,000 is rasterised at the atlas height: an "l" then fits, a
  // "W" never does and is refused without emptying the atlas.
  useProviders(32, 64, 1.0f);
  face = faces()->getFaceEntity("DejaVu Sans", false, false);
  ASSERT_GT(renderWithFreeType(kDejaVuSans, 'W', 64).width + 2, 32);
  TextureCache::Rect rect;
  ASSERT_TRUE(faces()->getGlyphRect(0, faces()->glyphIndexOf(face, 'l'), face, 10000, 0, &rect));
  EXPECT_LE(rect.y1 - rect.y0, 64);
  const int resets = faces()->cache(0)->resetCount();
  EXPECT_FALSE(faces()->getGlyphRect(0, faces()->glyphIndexOf(face, 'W'), face, 10000, 0, &rect));
  EXPECT_EQ(faces()->cache(0)->resetCount(), resets);
  EXPECT_EQ(faces()->cache(0)->usedCount(), 1);
}

TEST_F(GlyphProviderTest, AFullAtlasEvictsBeforeItResets) {
  useProviders(32, 32, 1.0f);
  face_entity* face = faces()->getFaceEntity("DejaVu Sans", false, false);
  ASSERT_NE(face, nullptr);
  TextureCache::Rect rect;
  // Four 12-pixel glyphs fill the four cells; a fifth evicts the first placed.
  const std::string text = "ABCDE";
  for (char c : text) ASSERT_TRUE(faces()->getGlyphRect(0, faces()->glyphIndexOf(face, c), face, 12, 0, &rect)) << c;
  TextureCache& cache = *faces()->cache(0);
  EXPECT_EQ(cache.usedCount(), 4);
  EXPECT_GT(cache.lastEviction(), 0u);
  TextureCache::key first;
  first.code = static_cast<uint32_t>(faces()->glyphIndexOf(face, 'A'));
  first.size = 12;
  first.font = face;
  EXPECT_EQ(cache.find(first), nullptr);
  // A glyph needing two cells finds no region nor one to evict: the atlas is reset for it.
  const int resets = cache.resetCount();
  ASSERT_TRUE(faces()->getGlyphRect(0, faces()->glyphIndexOf(face, 'W'), face, 20, 0, &rect));
  EXPECT_EQ(cache.resetCount(), resets + 1);
  EXPECT_EQ(cache.usedCount(), 1);
}

TEST_F(GlyphProviderTest, GlyphMetricsOfASpaceAndOfALetter) {
  smart_ptr<Font> font = new Font(player.get());
  font->setName("DejaVu Sans");
  Glyph space, letter;
  ASSERT_TRUE(font->getGlyph(&space, ' ', false, 20, 0));
  EXPECT_EQ(space.bounds[0], 0);
  EXPECT_EQ(space.bounds[1], 0);
  EXPECT_EQ(space.bounds[2], 0);
  EXPECT_EQ(space.bounds[3], 0);
  EXPECT_GT(space.advance, 0);
  ASSERT_TRUE(font->getGlyph(&letter, 'A', false, 20, 0));
  EXPECT_GT(letter.bounds[1], 0);
  EXPECT_GT(letter.bounds[3], 0);
  // Glyph units: an em of 20 pixels has 1024; DejaVu Sans's "A" advances 1401 of its 2048 units,
  // within a pixel of hinting.
  EXPECT_NEAR(letter.advance, 1401.0 / 2048.0 * 1024.0, 1024.0 / 20.0);
  EXPECT_FALSE(font->getGlyph(&letter, 'A', false, 0, 0));
  EXPECT_FALSE(font->getGlyph(&letter, 'A', false, -3, 0));
}

TEST_F(GlyphProviderTest, BitmapFontGlyphsGoToTheRgbaAtlas) {
  smart_ptr<Font> font = new Font(player.get());
  font->setName("Pixel");
  Glyph glyph;
  ASSERT_TRUE(font->getGlyph(&glyph, 'B', false, 6, 0));
  EXPECT_EQ(glyph.bitmap.get(), bitmaps()->cache()->texture());
  // 6-pixel cells in 16-pixel regions.
  EXPECT_FLOAT_EQ(glyph.bounds[1], 6.0f / 16.0f);
  EXPECT_FLOAT_EQ(glyph.bounds[2], 6.0f / 16.0f * 5.0f / 6.0f);
  EXPECT_EQ(glyph.advance, static_cast<int>(1024.0 / 6 * 7));
  TextureCache::Rect rect;
  ASSERT_TRUE(bitmaps()->getGlyphRect('B', font->bitmapFont(), 6, &rect));
  const TextureCache& cache = *bitmaps()->cache();
  const uint8_t* corner = cache.pixels() + (rect.y0 * cache.width() + rect.x0) * 4;
  EXPECT_EQ(corner[0], 20);  // glyph 1 is red 20
  EXPECT_EQ(corner[3], 255);
  const uint8_t* outside = cache.pixels() + (rect.y0 * cache.width() + rect.x0 + 6) * 4;
  EXPECT_EQ(outside[3], 0);
  EXPECT_FALSE(font->getGlyph(&glyph, 'Z', false, 6, 0));
}

// A configured bitmap atlas size of 0 makes no atlas: a bitmap font then gives no glyph, and a
// reset or a flush has nothing to touch.
TEST_F(GlyphProviderTest, ABitmapAtlasOfSizeZeroIsNotMade) {
  useProviders(256, 256, 1.0f, 0);
  EXPECT_EQ(bitmaps()->cache(), nullptr);
  smart_ptr<Font> font = new Font(player.get());
  font->setName("Pixel");
  Glyph glyph;
  EXPECT_FALSE(font->getGlyph(&glyph, 'B', false, 6, 0));
  ASSERT_NE(font->bitmapFont(), nullptr);
  TextureCache::Rect rect;
  EXPECT_FALSE(bitmaps()->getGlyphRect('B', font->bitmapFont(), 6, &rect));
  bitmaps()->flushTextures();
  resetGlyphProviders(playerContext());
}

TEST_F(GlyphProviderTest, AContextResetDropsFacesFontsAndAtlasContents) {
  smart_ptr<Font> font = new Font(player.get());
  font->setName("DejaVu Sans");
  Glyph glyph;
  ASSERT_TRUE(font->getGlyph(&glyph, 'A', false, 20, 0));
  face_entity* before = font->face();
  ASSERT_NE(before, nullptr);
  TextureCache::Rect rect;
  ASSERT_TRUE(faces()->getGlyphRect(0, glyph.index, before, 20, 0, &rect));
  TextureCache::key placed;
  placed.code = static_cast<uint32_t>(glyph.index);
  placed.size = 20;
  placed.font = before;
  ASSERT_NE(faces()->cache(0)->find(placed), nullptr);

  resetGlyphProviders(playerContext());
  EXPECT_EQ(faces()->faceKeyCount(), 0);
  EXPECT_EQ(font->face(), nullptr);  // the weak reference went with the face
  EXPECT_EQ(faces()->cache(0)->find(placed), nullptr);
  // The font resolves again, asking the host a second time.
  ASSERT_TRUE(font->getGlyph(&glyph, 'A', false, 20, 0));
  EXPECT_NE(font->face(), nullptr);
  EXPECT_EQ(host.countAsked("DejaVu Sans"), 4);  // bitmap provider and faces, twice
}

TEST_F(GlyphProviderTest, WithoutAtlasesEachGlyphDrawsFromABitmapOfItsOwn) {
  useProviders(-1, -1, 1.0f);
  ASSERT_EQ(faces()->cacheCount(), 0);
  smart_ptr<Font> font = new Font(player.get());
  font->setName("DejaVu Sans");
  for (int pixels : {16, 48}) {
    SCOPED_TRACE(pixels);
    Glyph glyph;
    ASSERT_TRUE(font->getGlyph(&glyph, 'W', false, static_cast<float>(pixels), 0));
    auto* own = dynamic_cast<UploadedBitmap*>(glyph.bitmap.get());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->getWidth() % 16, 0);
    // The cell holds FreeType's bitmap one pixel in from its corner, and nothing else.
    const FreeTypeBitmap expected = renderWithFreeType(kDejaVuSans, 'W', pixels);
    ASSERT_EQ(own->uploaded.size(), size_t(own->getWidth()) * own->getHeight());
    int64_t sum = 0;
    int64_t expectedSum = 0;
    for (int y = 0; y < expected.rows; ++y) {
      for (int x = 0; x < expected.width; ++x) {
        ASSERT_EQ(own->uploaded[size_t(y + 1) * own->getWidth() + x + 1], expected.pixels[size_t(y) * expected.width + x]);
      }
    }
    for (uint8_t v : own->uploaded) sum += v;
    for (uint8_t v : expected.pixels) expectedSum += v;
    EXPECT_EQ(sum, expectedSum);
    // Asked again: the same bitmap.
    Glyph again;
    ASSERT_TRUE(font->getGlyph(&again, 'W', false, static_cast<float>(pixels), 0));
    EXPECT_EQ(again.bitmap.get(), glyph.bitmap.get());

    // Drawn: one quad whose texture is the glyph's part of its own bitmap.
    TextGlyphRecord record;
    record.font = font;
    record.nominalSize = pixels;
    record.textHeight = static_cast<float>(pixels);
    record.glyphs.push_back(again);
    array<TextGlyphRecord> records;
    records.push_back(record);
    smart_ptr<Sprite> holder = player->createSpriteInstance();
    handler.quads.clear();
    displayGlyphRecords(holder.get(), records, nullptr, GlyphDrawOptions());
    ASSERT_EQ(handler.quads.size(), 1u);
    EXPECT_EQ(handler.quads[0].bitmap, glyph.bitmap.get());
    EXPECT_FLOAT_EQ(handler.quads[0].texture.x_min, 0);
    EXPECT_FLOAT_EQ(handler.quads[0].texture.x_max, glyph.bounds[1]);
    EXPECT_FLOAT_EQ(handler.quads[0].texture.y_max, glyph.bounds[3]);
    EXPECT_NEAR(handler.quads[0].quad.x_max - handler.quads[0].quad.x_min,
                glyph.bounds[1] * own->getWidth() * 1024.0f / pixels, 0.01f);
  }
}

}  // namespace
}  // namespace flinta::testing
