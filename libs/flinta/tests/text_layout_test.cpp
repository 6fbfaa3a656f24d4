#include "libs/flinta/text_layout.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "libs/flinta/tests/font_test_support.h"

namespace flinta::testing {
namespace {

class TextLayoutTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    host.files["DejaVu Sans"] = kDejaVuSans;
    font = new Font(player.get());
    font->setName("DejaVu Sans");
  }
  TextAttributes attributes(int alignment = TextAttributes::kLeft) {
    TextAttributes a;
    a.font = font;
    a.size = 20;
    a.alignment = alignment;
    return a;
  }
  TextLayoutSettings settings(float width, int alignment = TextAttributes::kLeft) {
    TextLayoutSettings s;
    s.bounds = {0, width, 0, 400};
    s.alignment = alignment;
    s.textHeight = 20;
    return s;
  }
  void layOut(const TextLayoutSettings& s, const std::u16string& text, const TextAttributes& a) {
    layout.begin(s);
    layout.appendRun(reinterpret_cast<const uint16_t*>(text.data()), 0, static_cast<int>(text.size()), a);
    layout.finish();
  }
  // The codes of each line, in line order.
  std::vector<std::string> lineTexts() const {
    std::vector<std::string> out;
    std::vector<uint16_t> all;
    for (const TextGlyphRecord& r : layout.records()) {
      for (const Glyph& g : r.glyphs) all.push_back(g.code);
    }
    for (const TextLineInfo& line : layout.lines()) {
      std::string text;
      for (int i = line.first; i < line.first + line.count; ++i) text += all[i] == 10 ? '|' : static_cast<char>(all[i]);
      out.push_back(text);
    }
    return out;
  }
  float advanceOf(char c) {
    Glyph g;
    font->getGlyph(&g, c, false, 20, 0);
    return g.advance * 20 / 1024.0f;
  }
  // The right edge of the last glyph that is not a space, over all records of a line's y.
  float inkEnd(float y) const {
    float end = 0;
    for (const TextGlyphRecord& r : layout.records()) {
      if (r.yOffset != y) continue;
      float x = r.xOffset;
      for (const Glyph& g : r.glyphs) {
        if (g.code != 32 && g.code != 10) end = std::max(end, x + g.advance);
        x += g.advance;
      }
    }
    return end;
  }

  smart_ptr<Font> font;
  TextLayout layout;
};

TEST_F(TextLayoutTest, LinesOfPlainText) {
  struct Case {
    const char* why;
    float width;
    std::u16string text;
    bool password;
    std::vector<std::string> lines;
    bool wrap = true;
  };
  const Case cases[] = {
      {"one line", 300, u"AVA AVA", false, {"AVA AVA"}},
      {"a word that does not fit moves to the next line", 80, u"AVA AVA AVA", false, {"AVA ", "AVA ", "AVA"}},
      {"a word wider than the field breaks at the glyph that would overflow", 60, u"WWWWWW", false, {"WW", "WW", "WW"}},
      {"CR LF ends one line", 300, u"AV\r\nAV", false, {"AV|", "AV"}},
      {"two line feeds end two", 300, u"AV\n\nAV", false, {"AV|", "|", "AV"}},
      {"17 breaks like a space with no width", 60, u"AVA\x11" u"AVA", false, {"AVA ", "AVA"}},
      {"160 shows as a space and does not break: the word breaks at its overflowing glyph", 60, u"AV\xA0VA", false,
       {"AV V", "A"}},
      {"passwords show stars but keep spaces and breaks", 300, u"ab c\nd", true, {"** *|", "*"}},
      {"without wrapping words and glyphs run past the width", 60, u"AVA AVA WWWWWW", false, {"AVA AVA WWWWWW"}, false},
      {"without wrapping line feeds still end lines", 60, u"AVA AVA\nWWWWWW", false, {"AVA AVA|", "WWWWWW"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TextLayoutSettings s = settings(c.width);
    s.password = c.password;
    s.wrap = c.wrap;
    layOut(s, c.text, attributes());
    EXPECT_EQ(lineTexts(), c.lines);
    for (const TextGlyphRecord& r : layout.records()) EXPECT_LE(r.xOffset + 0, c.width);
    if (!c.wrap) {
      EXPECT_GT(layout.textBounds().x_max, c.width) << "the text bounds cover the whole line";
    }
  }
}

TEST_F(TextLayoutTest, SeventeenHasNoWidthAndLinesStackByTheirHeight) {
  layOut(settings(300), u"A\x11V\nA", attributes());
  ASSERT_EQ(layout.lines().size(), 2);
  const TextGlyphRecord& first = layout.records()[0];
  ASSERT_GE(first.glyphs.size(), 3);
  EXPECT_EQ(first.glyphs[1].advance, 0);
  // Baselines: the first line's at its ascent, the next one a line height lower.
  const float lineHeight = layout.records().back().yOffset - first.yOffset;
  EXPECT_GT(lineHeight, 20);
  EXPECT_LT(lineHeight, 30);
}

TEST_F(TextLayoutTest, AlignmentAndJustification) {
  const float width = 200;
  const float limit = width - 4;
  // Right: the line ends at the edge without its trailing space.
  layOut(settings(width), u"AVA ", attributes(TextAttributes::kRight));
  EXPECT_NEAR(inkEnd(layout.records()[0].yOffset), limit, 1e-3);
  // Centre: as much room on both sides.
  layOut(settings(width), u"AVA", attributes(TextAttributes::kCenter));
  const float start = layout.records()[0].xOffset;
  EXPECT_NEAR(start, limit - inkEnd(layout.records()[0].yOffset), 1e-3);
  // Justify: an earlier line ends at the edge, the last line of the text stays left.
  layOut(settings(width), u"AV AV AV AV AV AV AV AV AV", attributes(TextAttributes::kJustify));
  ASSERT_GE(layout.lines().size(), 2);
  EXPECT_NEAR(inkEnd(layout.records()[0].yOffset), limit, 1e-2);
  const TextGlyphRecord& last = layout.records().back();
  EXPECT_EQ(last.xOffset, 0);
  EXPECT_LT(inkEnd(last.yOffset), limit - 20);
}

// A word that ends at a space joins the line's last record straight from its run; words of runs
// of one character each pass through the pending word first. Both give the same layout.
TEST_F(TextLayoutTest, AWordJoinsItsLineAlikeFromOneRunOrFromManyRuns) {
  struct Case {
    const char* why;
    float width;
    std::u16string text;
    int alignment;
  };
  const Case cases[] = {
      {"one line", 300, u"AVA AVA WA", TextAttributes::kLeft},
      {"words move to the next lines", 90, u"AVA AVA AVA WAW AV A", TextAttributes::kLeft},
      {"a word breaks at its overflowing glyph", 60, u"A WWWWWW AV", TextAttributes::kLeft},
      {"justified lines", 120, u"AV AV AV AV AV AV AV AV AV", TextAttributes::kJustify},
      {"right-aligned lines, line feeds and 17", 100, u"AVA AVA\nAV\x11VA AVA", TextAttributes::kRight},
  };
  struct Laid {
    std::vector<std::vector<float>> numbers;
    std::vector<std::vector<int>> codes;
    std::vector<std::pair<int, int>> lines;
    bool operator==(const Laid& other) const {
      return numbers == other.numbers && codes == other.codes && lines == other.lines;
    }
  };
  auto laid = [this] {
    Laid out;
    for (const TextGlyphRecord& r : layout.records()) {
      std::vector<float> numbers{r.xOffset, r.yOffset};
      std::vector<int> codes;
      for (const Glyph& g : r.glyphs) {
        numbers.insert(numbers.end(), {g.advance, g.xOffset, g.yOffset, g.bounds[0], g.bounds[1], g.bounds[2], g.bounds[3]});
        codes.insert(codes.end(), {g.code, g.index, g.bitmap != nullptr});
      }
      out.numbers.push_back(numbers);
      out.codes.push_back(codes);
    }
    for (const TextLineInfo& line : layout.lines()) out.lines.emplace_back(line.first, line.count);
    const Rect& bounds = layout.textBounds();
    out.numbers.push_back({bounds.x_min, bounds.x_max, bounds.y_min, bounds.y_max});
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TextAttributes a = attributes(c.alignment);
    layOut(settings(c.width, c.alignment), c.text, a);
    const Laid whole = laid();
    ASSERT_GT(whole.lines.size(), 0u);
    layout.begin(settings(c.width, c.alignment));
    const auto* text = reinterpret_cast<const uint16_t*>(c.text.data());
    for (int i = 0; i < static_cast<int>(c.text.size()); ++i) layout.appendRun(text, i, 1, a);
    layout.finish();
    EXPECT_TRUE(laid() == whole);
  }
}

// Runs that cannot share a record (another colour) stand side by side on their line, each from
// where the glyphs of the ones before it end, and the line after them starts at the left again.
TEST_F(TextLayoutTest, RecordsOfALineStandWhereTheOnesBeforeThemEnd) {
  const struct {
    std::u16string text;
    RGBA color;
  } runs[] = {
      {u"AV ", {255, 0, 0, 255}}, {u"WAW ", {0, 255, 0, 255}}, {u"VA", {0, 0, 255, 255}},
      {u" AVA", {255, 0, 0, 255}}, {u" WWWWWWWWWW", {0, 255, 0, 255}},
  };
  layout.begin(settings(300));
  for (const auto& run : runs) {
    TextAttributes a = attributes();
    a.color = run.color;
    layout.appendRun(reinterpret_cast<const uint16_t*>(run.text.data()), 0, static_cast<int>(run.text.size()), a);
  }
  layout.finish();
  const array<TextGlyphRecord>& records = layout.records();
  ASSERT_GE(records.size(), 5);
  ASSERT_EQ(layout.lines().size(), 2) << "the last run wraps";
  float x = 0;
  float y = records[0].yOffset;
  for (const TextGlyphRecord& r : records) {
    if (r.yOffset != y) {
      x = 0;
      y = r.yOffset;
    }
    EXPECT_EQ(r.xOffset, x);
    float width = 0;
    for (const Glyph& g : r.glyphs) width += g.advance;
    x += width;
  }
}

TEST_F(TextLayoutTest, AdvancesFollowTheFontsMetrics) {
  layOut(settings(1000), u"AVW", attributes());
  const TextGlyphRecord& r = layout.records()[0];
  // DejaVu Sans: A and V advance 1401, W 2025 of 2048 units; within a pixel of hinting.
  const float expected[] = {1401.0f / 2048 * 20, 1401.0f / 2048 * 20, 2025.0f / 2048 * 20};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.glyphs[i].advance, expected[i], 1.0f) << i;
}

TEST_F(TextLayoutTest, AFloatingImageOnTheLeftPushesTheLine) {
  layout.begin(settings(300));
  TextGlyphRecord image;
  image.nominalSize = 1024;
  image.yOffset = 50;
  Glyph picture;
  picture.kind = Glyph::kInlineBitmap;
  picture.advance = 40;
  image.glyphs.push_back(picture);
  layout.addFloatingRecord(image, FloatingZone::kLeft);
  const std::u16string text = u"AVA";
  layout.appendRun(reinterpret_cast<const uint16_t*>(text.data()), 0, 3, attributes());
  layout.finish();
  ASSERT_EQ(layout.records().size(), 2);
  EXPECT_EQ(layout.records()[0].xOffset, 0);
  EXPECT_EQ(layout.records()[1].xOffset, 40);
}

TEST_F(TextLayoutTest, CharRectsAndALongText) {
  layOut(settings(300), u"AV", attributes());
  const Rect second = layout.charRect(1);
  EXPECT_NEAR(second.x_min, advanceOf('A'), 1e-3);
  EXPECT_NEAR(second.x_max - second.x_min, advanceOf('V'), 1e-3);
  EXPECT_EQ(second.y_max - second.y_min, 20);
  const Rect past = layout.charRect(10);
  EXPECT_NEAR(past.x_min, advanceOf('A') + advanceOf('V'), 1e-3);
  EXPECT_EQ(past.x_max, 0);

  // 70,000 characters in lines of 10: line starts pass 65,535.
  std::u16string longText;
  for (int i = 0; i < 7000; ++i) longText += u"AVAVAVAVA\n";
  layOut(settings(300), longText, attributes());
  ASSERT_GE(layout.lines().size(), 7000);
  EXPECT_EQ(layout.lines()[6999].first, 69990);
  EXPECT_EQ(layout.lines()[6999].count, 10);
}

TEST_F(TextLayoutTest, SizesBelowOnePixelLayOutNothing) {
  for (float size : {0.0f, -3.0f}) {
    TextAttributes a = attributes();
    a.size = size;
    layOut(settings(300), u"AVA", a);
    int glyphs = 0;
    for (const TextGlyphRecord& r : layout.records()) glyphs += r.glyphs.size();
    EXPECT_EQ(glyphs, 0) << size;
  }
}

// A size of many digits (from an HTML size attribute) or an infinite one is laid out at the
// largest size, with its nominal size still a whole number of pixels.
TEST_F(TextLayoutTest, HugeSizesLayOutAtTheLargestSize) {
  for (float size : {6.7e30f, std::numeric_limits<float>::infinity()}) {
    TextAttributes a = attributes();
    a.size = size;
    layOut(settings(300), u"AVA", a);
    ASSERT_FALSE(layout.records().empty()) << size;
    for (const TextGlyphRecord& r : layout.records()) EXPECT_EQ(r.nominalSize, 32767) << size;
  }
}

// hb-shape's glyph ids for a text: it prints visual order ([name=cluster+advance|...]).
std::vector<int> hbShapeIds(const std::string& text, int size) {
  const std::string command = "hb-shape --no-glyph-names --no-positions --no-clusters --direction=rtl --script=arab --font-size=" +
                              std::to_string(size) + " " + kDejaVuSans + " '" + text + "' 2>/dev/null";
  std::vector<int> ids;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return ids;
  char buffer[4096];
  std::string out;
  while (fgets(buffer, sizeof(buffer), pipe)) out += buffer;
  pclose(pipe);
  std::string number;
  for (char c : out) {
    if (c >= '0' && c <= '9') {
      number += c;
    } else if (!number.empty()) {
      ids.push_back(std::stoi(number));
      number.clear();
    }
  }
  return ids;
}

TEST_F(TextLayoutTest, RightToLeftRunsTakeHarfBuzzsGlyphsInLogicalOrder) {
  // "salaam" in Arabic letters: joined into presentation forms by the shaper.
  const std::string utf8 = "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";
  const std::u16string text = u"\u0633\u0644\u0627\u0645";
  const std::vector<int> visual = hbShapeIds(utf8, 20);
  ASSERT_FALSE(visual.empty()) << "hb-shape gave nothing";
  TextAttributes a = attributes();
  a.leftToRight = false;
  layOut(settings(300), text, a);
  std::vector<int> laidOut;
  for (const TextGlyphRecord& r : layout.records()) {
    EXPECT_FALSE(r.leftToRight);
    for (const Glyph& g : r.glyphs) laidOut.push_back(g.index);
  }
  EXPECT_EQ(laidOut, std::vector<int>(visual.rbegin(), visual.rend()));
}

TEST(ShaperPlacement, LettersNumbersAndMarksTakeItPunctuationDoesNot) {
  const struct {
    uint16_t c;
    bool takes;
  } cases[] = {
      {0x0628, true},   // beh, a letter
      {0x0661, true},   // Arabic-Indic digit one
      {0x06F5, true},   // extended Arabic-Indic digit five
      {0x064E, true},   // fatha, a mark over its letter
      {0x0670, true},   // superscript alef, a mark
      {0x060C, false},  // Arabic comma
      {0x061F, false},  // Arabic question mark
      {0x066A, false},  // Arabic percent sign
      {0x06DE, false},  // a symbol
      {0x0041, false},  // below the right-to-left characters
      {0x0031, false},
  };
  for (const auto& c : cases) EXPECT_EQ(takesShaperPlacement(c.c), c.takes) << std::hex << c.c;
}

// Shaped texts are kept for reuse: a text is only given the glyphs of the same text at the same
// size, however many others were shaped in between.
TEST_F(TextLayoutTest, RightToLeftShapesAreReusedOnlyForTheSameTextAndSize) {
  struct Case {
    const char* utf8;
    std::u16string text;
    float size;
  };
  const Case cases[] = {
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", u"\u0633\u0644\u0627\u0645", 20},
      {"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", u"\u0633\u0644\u0627\u0645", 40},
      {"\xD8\xB3\xD9\x84", u"\u0633\u0644", 20},  // a prefix of the first
      {"\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8", u"\u0643\u062A\u0627\u0628", 20},
  };
  struct Shape {
    std::vector<int> ids;
    std::vector<float> advances;
    bool operator==(const Shape& other) const { return ids == other.ids && advances == other.advances; }
  };
  auto shape = [&](const std::u16string& text, float size) {
    TextAttributes a = attributes();
    a.leftToRight = false;
    a.size = size;
    layOut(settings(300), text, a);
    Shape out;
    for (const TextGlyphRecord& r : layout.records()) {
      for (const Glyph& g : r.glyphs) {
        out.ids.push_back(g.index);
        out.advances.push_back(g.advance);
      }
    }
    return out;
  };
  std::vector<Shape> first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    first.push_back(shape(c.text, c.size));
    const std::vector<int> visual = hbShapeIds(c.utf8, static_cast<int>(c.size));
    ASSERT_FALSE(visual.empty()) << "hb-shape gave nothing";
    EXPECT_EQ(first.back().ids, std::vector<int>(visual.rbegin(), visual.rend()));
  }
  // Each again, straight after the others and then after more texts than are kept.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(shape(cases[i].text, cases[i].size) == first[i]) << i;
  for (int n = 0; n < 100; ++n) {
    std::u16string other = u"\u0633";
    for (int k = 0; k <= n % 7; ++k) other += static_cast<char16_t>(0x0628 + (n + k) % 20);
    shape(other, 20 + n % 3);
  }
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(shape(cases[i].text, cases[i].size) == first[i]) << i;
}

}  // namespace
}  // namespace flinta::testing
