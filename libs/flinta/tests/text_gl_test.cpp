// "WAVE" and "AVA" in static text and in a text field, drawn headless through the GL reference
// handler with pixel snapping: every pixel read back equals the atlas texels composed over black
// at the glyph quads (the glyph colour is white).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "libs/flinta/edit_text.h"
#include "libs/flinta/file.h"
#include "libs/flinta/font.h"
#include "libs/flinta/generic_character.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/static_text.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/font_test_support.h"
#include "libs/flinta/tests/glyph_gl_handler.h"
#include "data/writers/text_writer.h"

namespace flinta::testing {
namespace {

// Side of the square window in pixels; the expected picture is indexed with it too, as y * 128 +
// x.
constexpr int kScreen = 128;

// Sets up a headless GL player, reads movies built in memory, and compares what the screen shows
// with a picture worked out on the CPU from the quads the handler recorded.
class TextGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    ASSERT_TRUE(initialize(&host));
    driver = std::make_unique<kovo::video::GLES20Driver>();
    kovo::video::SetCurrentDriver(driver.get());
    window = std::make_unique<kovo::video::test::OffscreenWindow>(kScreen);
    kovo::video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
    handler = std::make_unique<GlyphGLHandler>(*driver, kScreen);
    GlyphProviderParams params;
    params.firstSize = {256, 256};
    setUpGlyphProviders(playerContext(), params);
    player = new Player(playerContext());
    registerTagLoaders();
    host.files["DejaVu Sans"] = kDejaVuSans;
  }
  void TearDown() override {
    // Definitions and player go before shutdown. The handler was built on the driver, so it is
    // destroyed ahead of the window and the driver.
    movies.clear();
    player = nullptr;
    shutdown();
    handler.reset();
    window.reset();
    driver.reset();
    kovo::video::SetCurrentDriver(nullptr);
    kovo::video::SetCurrentWindow(nullptr);
  }
  MovieDefImpl* read(SwfBitWriter& tags) {
    SwfMovie movie;
    movie.tags = tags;
    // The bytes stay in the fixture because the memory file is given a bare pointer to them;
    // movies likewise keeps the returned definition alive until TearDown.
    data.push_back(movie.build(false));
    smart_ptr<MovieDefImpl> def = new MovieDefImpl(player.get(), false, false, "text.swf");
    def->read(createMemoryFile(data.back().data(), static_cast<int>(data.back().size())));
    movies.push_back(def);
    return def.get();
  }
  // Draws a character with pixel snapping and reads the screen back.
  std::vector<uint32_t> draw(Character* character) {
    EXPECT_TRUE(driver->BeginFrame());
    handler->clearScreen();
    // expected() works from the recorded quads, so those of an earlier draw must not linger.
    handler->quads.clear();
    handler->setPixelSnapping(true);
    character->display();
    handler->flush();
    handler->setPixelSnapping(false);
    std::vector<uint32_t> pixels = handler->readScreen();
    driver->EndFrame();
    return pixels;
  }
  // The picture the quads should give: each quad's texels, white at their alpha, composed over
  // black in drawing order. The quads are axis-aligned at whole pixels and one texel a pixel.
  std::vector<int> expected() const {
    // Kept as floats until the end so that overlapping quads do not add up rounding errors: alpha
    // 128 over black gives 128, and the same again gives 128 + 128 * 0.498 = 191.75, rounded to
    // 192 once.
    std::vector<float> red(kScreen * kScreen, 0.0f);
    for (const GlyphGLHandler::Quad& q : handler->quads) {
      const float w = static_cast<float>(q.atlas->getWidth());
      const float h = static_cast<float>(q.atlas->getHeight());
      const Point origin = q.matrix.transform(Point{q.quad.x_min, q.quad.y_min});
      const Point end = q.matrix.transform(Point{q.quad.x_max, q.quad.y_max});
      // Texture coordinates are fractions of the atlas, so 0.125 in an atlas 256 wide is texel 32.
      const int u0 = static_cast<int>(std::lround(q.texture.x_min * w));
      const int v0 = static_cast<int>(std::lround(q.texture.y_min * h));
      const int x0 = static_cast<int>(std::lround(origin.x));
      const int y0 = static_cast<int>(std::lround(origin.y));
      const int x1 = static_cast<int>(std::lround(end.x));
      const int y1 = static_cast<int>(std::lround(end.y));
      // Clipping moves the loop's start but not the texel's origin: a quad starting at x0 = -3
      // takes column 0 from texel u0 + 3.
      for (int y = std::max(0, y0); y < std::min(kScreen, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(kScreen, x1); ++x) {
          const size_t texel = (size_t(v0 + y - y0) * q.atlas->getWidth() + (u0 + x - x0)) * 4;
          // An atlas without pixels counts as fully transparent.
          const float alpha = q.atlas->rgba.empty() ? 0.0f : q.atlas->rgba[texel + 3] / 255.0f;
          float& dst = red[size_t(y) * kScreen + x];
          dst = 255.0f * alpha + dst * (1 - alpha);
        }
      }
    }
    std::vector<int> out(red.size());
    for (size_t i = 0; i < red.size(); ++i) out[i] = static_cast<int>(std::lround(red[i]));
    return out;
  }
  // Compares the red channel of every pixel; the number of pixels that differ by more than 2.
  int mismatches(const std::vector<uint32_t>& pixels, int* inked) const {
    const std::vector<int> want = expected();
    int bad = 0;
    *inked = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
      // Red is the top byte of a read-back pixel: 0x80FFFFFF gives 128.
      const int got = static_cast<int>(pixels[i] >> 24);
      // The tolerance allows for the screen rounding to 8 bits at every blend, where expected()
      // rounds once.
      bad += std::abs(got - want[i]) > 2;
      *inked += want[i] > 128;
    }
    return bad;
  }

  FontHost host;
  std::unique_ptr<kovo::video::GLES20Driver> driver;
  std::unique_ptr<kovo::video::test::OffscreenWindow> window;
  std::unique_ptr<GlyphGLHandler> handler;
  smart_ptr<Player> player;
  std::vector<Bytes> data;
  std::vector<smart_ptr<MovieDefImpl>> movies;
};

TEST_F(TextGLTest, StaticTextAndFieldsReadBackAsTheirAtlasTexels) {
  struct Case {
    const char* why;
    std::string text;
    bool field;
  };
  const Case cases[] = {
      {"WAVE in static text", "WAVE", false},
      {"AVA in static text", "AVA", false},
      {"WAVE in a field", "WAVE", true},
      {"AVA in a field", "AVA", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FontTagFields font;
    font.hasLayout = true;
    // The order here sets the glyph numbers: A is 0, V 1, W 2 and E 3.
    font.codes = {'A', 'V', 'W', 'E'};
    SwfBitWriter tags;
    tags.tag(kTagDefineFont3, defineFont2Body(font));
    if (c.field) {
      EditTextFields f;
      f.r = f.g = f.b = 255;
      f.text = c.text;
      tags.tag(kTagDefineEditText, defineEditTextBody(f));
    } else {
      TextRecordFields record;
      record.fontId = 1;
      // Text records measure in twips, 20 to a pixel: 20 pixels high, at x 5 and y 30, with 15
      // pixels of advance a glyph.
      record.height = 400;
      record.hasColor = true;
      record.r = record.g = record.b = 255;
      record.hasX = record.hasY = true;
      record.x = 100;
      record.y = 600;
      for (char ch : c.text) {
        // Records hold glyph numbers, not codes, so "WAVE" becomes 2, 0, 1, 3. The letter must be
        // in font.codes.
        const auto at = std::find(font.codes.begin(), font.codes.end(), static_cast<uint16_t>(ch));
        record.glyphs.push_back({static_cast<uint32_t>(at - font.codes.begin()), 300});
      }
      tags.tag(kTagDefineText2, defineTextBody(2, true, {record}));
    }
    MovieDefImpl* movie = read(tags);
    CharacterDef* definition = movie->getCharacterDef(2);
    ASSERT_NE(definition, nullptr);
    smart_ptr<Character> character(definition->createCharacterInstance(nullptr, 2));
    ASSERT_NE(character, nullptr);
    Matrix at;
    // A fractional position makes the snapping matter: expected() rounds quads to whole pixels and
    // would not match glyphs drawn between them.
    at.m[0][2] = 10.3f;
    at.m[1][2] = 20.6f;
    character->setMatrix(at);
    const std::vector<uint32_t> pixels = draw(character.get());
    // Checked first, because expected() is built from the same quads: if none were drawn, a black
    // screen would match perfectly.
    ASSERT_EQ(handler->quads.size(), c.text.size());
    int inked = 0;
    EXPECT_EQ(mismatches(pixels, &inked), 0);
    EXPECT_GT(inked, 40 * static_cast<int>(c.text.size()));  // the glyphs really drew
  }
}

}  // namespace
}  // namespace flinta::testing
