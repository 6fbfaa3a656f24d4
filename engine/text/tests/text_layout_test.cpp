/*
 * Checks the quads, colours and pen positions that LayoutText returns, without drawing anything.
 * The fixture loads a small bitmap font from XML through a fake texture source, and its Layout
 * helper runs the renderer and hands back the quads. The font's round numbers let each expected
 * value be worked out by hand: advance 10, offset (1, 2), glyph box 8 x 10 and font size 16.
 * Renderer settings persist between Layout calls within a test, while each test starts with a
 * fresh fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/stream/memory_stream.h"
#include "engine/text/font.h"
#include "engine/text/tests/text_test_support.h"
#include "engine/text/text_renderer.h"

namespace kovo::text {
namespace {

// A bitmap font where every printable ASCII glyph is 8 wide, 10 high, advances 10; "#" and the
// digits exist so colour codes can be written; "A" "V" kern by -3. Code 200 is 1 pixel high.
std::shared_ptr<Font> MakeGridFont(testing::FakeTextureSource*) {
  // The size of 16 is the line step that the line break, alignment and underline tests count on.
  std::string xml = "<font><info size='16'/><pages><page file='grid.png'/></pages><chars count='200'>";
  for (int code = 32; code < 127; ++code) {
    // Glyphs sit in 16 x 16 cells, with the low four bits of the code choosing the column and the
    // rest the row. 'A' is 65, so its cell starts at x = 16, y = 64.
    xml += "<char id='" + std::to_string(code) + "' x='" + std::to_string((code % 16) * 16) + "' y='" +
           std::to_string((code / 16) * 16) + "' width='8' height='10' xoffset='1' yoffset='2' xadvance='10' page='0'/>";
  }
  xml += "<char id='200' x='0' y='0' width='8' height='1' xoffset='0' yoffset='0' xadvance='10' page='0'/>";
  // The pair is ordered: 'A' followed by 'V' moves closer by 3, while 'V' followed by 'A' does
  // not.
  xml += "</chars><kernings count='1'><kerning first='65' second='86' amount='-3'/></kernings></font>";
  FontDesc desc;
  desc.kind = kFontBitmap;
  desc.name = "grid.fnt";
  auto font = std::make_shared<Font>(desc);
  auto* stream = new stream::MemoryStream();
  stream->Write(xml.data(), static_cast<uint32_t>(xml.size()));
  stream->Seek(0);
  // EXPECT is used because an ASSERT can only stand in a function that returns void.
  EXPECT_TRUE(font->SetStream(stream));
  EXPECT_TRUE(font->Load());
  return font;
}

class TextLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    font = MakeGridFont(&textures);
    renderer.SetFont(font);
  }
  // Returns the quads, and stores the final pen position when a pointer is given. By default the
  // text starts at the origin, unwrapped and with no alignment flags.
  std::vector<TextQuad> Layout(const char* text, TextPoint at = {0, 0}, int32_t width = TextRenderer::kNoWrap,
                               uint32_t flags = 0, TextPoint* pen = nullptr) {
    std::vector<TextQuad> quads;
    const TextPoint end = renderer.LayoutText(text, at, width, flags, &quads);
    if (pen != nullptr) *pen = end;
    return quads;
  }
  // Declared before the font so that it is registered before the font loads and is destroyed after
  // the font, as members are destroyed in reverse order.
  testing::FakeTextureSource textures;
  std::shared_ptr<Font> font;
  TextRenderer renderer;
};

TEST_F(TextLayoutTest, GlyphQuadPlacementAndTextureCoordinates) {
  TextPoint pen;
  const auto quads = Layout("AB", {5, 7}, TextRenderer::kNoWrap, 0, &pen);
  ASSERT_EQ(quads.size(), 2u);
  const TextQuad& a = quads[0];
  EXPECT_FLOAT_EQ(a.corners[0].x, 6);   // pen + xoffset
  EXPECT_FLOAT_EQ(a.corners[0].y, 9);   // pen + yoffset
  EXPECT_FLOAT_EQ(a.corners[2].x, 14);  // + width
  EXPECT_FLOAT_EQ(a.corners[2].y, 19);  // + height
  // The fake source reports pages of 256 x 256. 'A' starts at texel (16, 64), so u is 16 / 256 and
  // the bottom v is (64 + 10) / 256.
  EXPECT_FLOAT_EQ(a.corners[0].u, (65 % 16) * 16 / 256.0f);
  EXPECT_FLOAT_EQ(a.corners[2].v, ((65 / 16) * 16 + 10) / 256.0f);
  EXPECT_EQ(a.corners[0].colour, 0xFFFFFFFFu);
  // The pen moves by advances, not by drawn widths: 5 + 2 * 10 = 25.
  EXPECT_EQ(pen.x, 25);
  EXPECT_EQ(pen.y, 7);
}

TEST_F(TextLayoutTest, KerningMovesThePen) {
  TextPoint pen;
  const auto quads = Layout("AVA", {0, 0}, TextRenderer::kNoWrap, 0, &pen);
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_FLOAT_EQ(quads[1].corners[0].x, 10 - 3 + 1);
  // Three advances less one kern. The second pair, 'V' then 'A', adds nothing.
  EXPECT_EQ(pen.x, 30 - 3);
}

TEST_F(TextLayoutTest, Markup) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<uint32_t> colours;  // of each drawn glyph
    int32_t penX;
  };
  // Colours are ARGB, and a code without alpha gets 0xFF, so FF0000 becomes 0xFFFF0000. In "#0F x"
  // the space ends the code and is not drawn, which leaves one glyph and a pen at 10. A tab moves
  // the pen by 4 * 10 without a quad, so "\tx" ends at 50.
  const Case cases[] = {
      {"six digits", "#FF0000ab", {0xFFFF0000, 0xFFFF0000}, 20},
      {"double hash", "##1", {0xFFFFFFFF, 0xFFFFFFFF}, 20},
      {"short code eats its terminator", "#0F x", {0xFF00000F}, 10},
      {"trailing hash is drawn", "a#", {0xFFFFFFFF, 0xFFFFFFFF}, 20},
      {"bar is skipped", "a|b", {0xFFFFFFFF, 0xFFFFFFFF}, 20},
      {"tab is four spaces", "\tx", {0xFFFFFFFF}, 50},
  };
  for (const Case& c : cases) {
    TextPoint pen;
    const auto quads = Layout(c.text, {0, 0}, TextRenderer::kNoWrap, 0, &pen);
    std::vector<uint32_t> colours;
    for (const TextQuad& quad : quads) colours.push_back(quad.corners[0].colour);
    EXPECT_EQ(colours, c.colours) << c.name;
    EXPECT_EQ(pen.x, c.penX) << c.name;
  }
}

TEST_F(TextLayoutTest, IllFormedUtf8DrawsNothing) {
  TextPoint pen;
  // The bytes C0 AF are an overlong form that UTF-8 forbids. The whole string is refused,
  // including the valid "ab" in front, and the pen stays at the start.
  EXPECT_TRUE(Layout("ab\xC0\xAF", {3, 4}, TextRenderer::kNoWrap, 0, &pen).empty());
  EXPECT_EQ(pen.x, 3);
  EXPECT_TRUE(Layout("", {3, 4}, TextRenderer::kNoWrap, 0, &pen).empty());
}

TEST_F(TextLayoutTest, Alignment) {
  struct Case {
    const char* name;
    const char* text;
    uint32_t flags;
    float firstX;
    float firstY;
  };
  // "abcd" is 40 wide; the font size is 16.
  const Case cases[] = {
      {"left top", "abcd", 0, 101, 202},
      {"centre x", "abcd", 1, 81, 202},
      {"right wins over centre", "abcd", 9, 61, 202},
      {"bottom", "abcd", 0x20, 101, 202 - 16},
      {"centre y", "abcd", 2, 101, 202 - 8},
      {"bottom two lines", "ab\ncd", 0x20, 101, 202 - 32},
  };
  for (const Case& c : cases) {
    // With x = 100, centring starts at 100 - 20 and right alignment at 100 - 40, and the glyph
    // offset adds 1, giving 81 and 61. Flags 9 hold both 1 and 8, and the right alignment of 8
    // wins. Bottom alignment takes off 16 for each line.
    const auto quads = Layout(c.text, {100, 200}, TextRenderer::kNoWrap, c.flags);
    ASSERT_FALSE(quads.empty()) << c.name;
    EXPECT_FLOAT_EQ(quads[0].corners[0].x, c.firstX) << c.name;
    EXPECT_FLOAT_EQ(quads[0].corners[0].y, c.firstY) << c.name;
  }
}

TEST_F(TextLayoutTest, LineBreakRealignsEachLine) {
  const auto quads = Layout("abcd\nab", {100, 0}, TextRenderer::kNoWrap, 8);
  ASSERT_EQ(quads.size(), 6u);
  // The break itself makes no quad, so index 4 is the 'a' of the second line. That line is 20 wide
  // and is right aligned by its own width, not by the 40 of the first.
  EXPECT_FLOAT_EQ(quads[4].corners[0].x, 100 - 20 + 1);
  EXPECT_FLOAT_EQ(quads[4].corners[0].y, 16 + 2);
}

TEST_F(TextLayoutTest, WordWrapKeepsPunctuationWithItsWord) {
  // "Hello world ?" : "Hello " is 60, "world" ends at 110, " ?" at 130.
  const auto quads = Layout("Hello world ?", {0, 0}, 125, 0);
  ASSERT_EQ(quads.size(), 12u);  // the space before "world" became a line break
  EXPECT_FLOAT_EQ(quads[5].corners[0].x, 1);   // "w" starts the second line
  EXPECT_FLOAT_EQ(quads[5].corners[0].y, 18);
  EXPECT_FLOAT_EQ(quads[11].corners[0].y, 18);  // "?" stays with it
}

TEST_F(TextLayoutTest, WrapCases) {
  struct Case {
    const char* name;
    const char* text;
    int32_t width;
    int32_t breakAnywhere;
    int lines;
  };
  const Case cases[] = {
      {"fits", "ab cd", 100, 0, 1},
      {"two words", "abc def", 50, 0, 2},
      {"one long word stays", "abcdefghij", 30, 0, 1},
      {"break anywhere", "abcdefghij", 30, 1, 4},
      {"width above 9999 never wraps", "abc def", 10000, 0, 1},
      {"three words", "ab cd ef", 40, 0, 3},
  };
  for (const Case& c : cases) {
    // The setting stays in the renderer, so it is written for each case and cannot carry over from
    // the one before.
    renderer.SetBreakAnywhere(c.breakAnywhere);
    const auto quads = Layout(c.text, {0, 0}, c.width, 0);
    int lines = 1;
    // Counts a line wherever a quad lies lower than the one before it. This works because the
    // glyphs used here share one yoffset, so y grows only at a break.
    for (size_t i = 1; i < quads.size(); ++i) lines += quads[i].corners[0].y > quads[i - 1].corners[0].y ? 1 : 0;
    EXPECT_EQ(lines, c.lines) << c.name;
  }
}

TEST_F(TextLayoutTest, EffectsDrawCopiesFirst) {
  renderer.SetEffectColor(0x80000000);
  renderer.SetColor(0x80FFFFFF);
  renderer.SetEffect(TextRenderer::kEffectOutline);
  renderer.SetEffectSize(1);
  auto quads = Layout("a");
  // Eight outline copies and then the glyph itself, last so that it covers them. The shadow below
  // makes four copies and one glyph.
  ASSERT_EQ(quads.size(), 9u);
  // 128 * 128 / 255 is 64 in whole numbers, or 0x40.
  EXPECT_EQ(quads[0].corners[0].colour, 0x40000000u);  // alpha 0x80 * 0x80 / 255
  EXPECT_EQ(quads[8].corners[0].colour, 0x80FFFFFFu);
  EXPECT_FLOAT_EQ(quads[0].corners[0].x, 1 - 1);
  renderer.SetEffect(TextRenderer::kEffectShadow);
  renderer.SetEffectSize(2);
  quads = Layout("a");
  ASSERT_EQ(quads.size(), 5u);
  EXPECT_FLOAT_EQ(quads[0].corners[0].x, 1 + 1);
  EXPECT_FLOAT_EQ(quads[3].corners[0].y, 2 + 2);
  // Colour codes do not colour the copies.
  quads = Layout("#00FF00a");
  EXPECT_EQ(quads[0].corners[0].colour, 0x40000000u);
  // The colour code replaces the text colour together with its alpha, so the glyph is opaque
  // although the renderer's colour has alpha 0x80.
  EXPECT_EQ(quads[4].corners[0].colour, 0xFF00FF00u);
}

TEST_F(TextLayoutTest, GradientsColourTheCorners) {
  renderer.SetColor(0xFF111111);
  renderer.SetGradientColor(0xFF222222);
  struct Case {
    int32_t mode;
    uint32_t tl, tr, br, bl;
  };
  const uint32_t c = 0xFF111111, g = 0xFF222222;
  // Corners run top left, top right, bottom right, bottom left. Modes 1 and 2 blend across, with
  // the gradient colour on the right and on the left. Modes 3 and 4 blend downwards, with it at
  // the top and at the bottom. Mode 0 leaves the plain colour.
  const Case cases[] = {{1, c, g, g, c}, {2, g, c, c, g}, {3, g, g, c, c}, {4, c, c, g, g}, {0, c, c, c, c}};
  for (const Case& k : cases) {
    renderer.SetGradient(k.mode);
    const auto quads = Layout("a");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].corners[0].colour, k.tl) << k.mode;
    EXPECT_EQ(quads[0].corners[1].colour, k.tr) << k.mode;
    EXPECT_EQ(quads[0].corners[2].colour, k.br) << k.mode;
    EXPECT_EQ(quads[0].corners[3].colour, k.bl) << k.mode;
  }
}

TEST_F(TextLayoutTest, OnePixelHighGlyphIsDrawnTwoHigh) {
  // The two bytes decode to (0x03 << 6) | 0x08 = 200.
  const auto quads = Layout("\xC3\x88");  // U+00C8, code 200
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].corners[2].y - quads[0].corners[0].y, 2);
  // Only the quad is stretched. Its texture range still ends after one texel, so the row below the
  // glyph on the page is not sampled.
  EXPECT_FLOAT_EQ(quads[0].corners[2].v, 1 / 256.0f);
}

TEST_F(TextLayoutTest, StrikeThroughAndUnderlineFollowColourStretches) {
  renderer.SetStrikeThrough(2);
  renderer.SetUnderline(1);
  const auto quads = Layout("ab#FF0000cd");
  // The lines follow the glyphs stretch by stretch, strike before underline. Index 4 and 5 belong
  // to "ab", 6 and 7 to "cd". Page -1 marks a quad that uses no glyph page.
  ASSERT_EQ(quads.size(), 4u + 4u);  // four glyphs, then strike and underline for two stretches
  const TextQuad& strike = quads[4];
  EXPECT_EQ(strike.page, -1);
  EXPECT_FLOAT_EQ(strike.corners[0].x, 0);
  // A line spans the pen advances, 0 to 20, and not the glyph boxes, which would end at 19.
  EXPECT_FLOAT_EQ(strike.corners[1].x, 20);
  EXPECT_FLOAT_EQ(strike.corners[0].y, 1 + 8);
  EXPECT_FLOAT_EQ(strike.corners[2].y, 1 + 8 + 2);
  const TextQuad& underline = quads[5];
  EXPECT_FLOAT_EQ(underline.corners[0].y, 16);
  EXPECT_FLOAT_EQ(underline.corners[2].y, 17);
  EXPECT_EQ(quads[6].corners[0].colour, 0xFFFF0000u);
  EXPECT_FLOAT_EQ(quads[6].corners[0].x, 20);
}

TEST_F(TextLayoutTest, MissingGlyphsAreSkipped) {
  TextPoint pen;
  // The bytes are valid UTF-8 for U+4E00, which the font lacks, so the character gives neither a
  // quad nor an advance. The literal is split because 'b' is a hex digit and would otherwise be
  // read as part of the \x80 escape.
  const auto quads = Layout("a\xE4\xB8\x80" "b", {0, 0}, TextRenderer::kNoWrap, 0, &pen);
  EXPECT_EQ(quads.size(), 2u);
  EXPECT_EQ(pen.x, 20);
}

}  // namespace
}  // namespace kovo::text
