/*
 * Feeds HTML sources to html_reader and compares the text runs, attributes, links and plain text
 * it leaves in a TestField. The parse helper begins the field's layout, runs the reader over the
 * source, finishes the layout and copies its records into Run values that the tests can compare as
 * text. One field serves all the parses of a test, so links and plain text are read from it
 * straight after the parse they belong to.
 */
#include "libs/flinta/html_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/tests/font_test_support.h"

namespace flinta::testing {
namespace {

// A field of the tests: its layout and plain text, an optional style sheet by class.
class TestField : public HtmlTarget {
 public:
  TextLayout& layout() override { return layout_; }
  String& plainText() override { return text_; }
  // A field whose styles were never filled counts as having no style sheet, so most tests here run
  // without one.
  bool hasStyleSheet() const override { return !styles.empty(); }
  // Names are compared through StringI, so class="Title" in a source finds the entry "title". On a
  // miss the properties are left untouched.
  bool styleOfClass(const String& name, String* properties) override {
    for (const auto& [className, value] : styles) {
      if (StringI(String(className.c_str())) == StringI(name)) {
        *properties = value.c_str();
        return true;
      }
    }
    return false;
  }
  std::vector<std::pair<std::string, std::string>> styles;
  TextLayout layout_;
  String text_;
};

class HtmlReaderTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    host.files["DejaVu Sans"] = kDejaVuSans;
    font = new Font(player.get());
    font->setName("DejaVu Sans");
  }
  // Parses a source into a wide field; the runs as "text" with their attributes.
  struct Run {
    std::string text;
    TextGlyphRecord record;
  };
  std::vector<Run> parse(const std::string& source, float size = 12) {
    TextLayoutSettings settings;
    settings.bounds = {0, 2000, 0, 400};
    settings.textHeight = size;
    // The order matters: begin sets the bounds and base size, the reader then adds to the layout,
    // and the records are read only after finish.
    field.layout_.begin(settings);
    // The attributes of text outside any tag, and the base for relative sizes: with 12 here, "+2"
    // gives 14.
    TextAttributes first;
    first.font = font;
    first.size = size;
    html_reader reader(&field, first);
    reader.parse(source.c_str());
    field.layout_.finish();
    std::vector<Run> runs;
    for (const TextGlyphRecord& r : field.layout_.records()) {
      Run run;
      // A line break shows as "|" and a code above 127 as "?", so the expected strings stay plain
      // ASCII. A non-breaking space that kept its own code would show as "?"; the entity test
      // expects a space.
      for (const Glyph& g : r.glyphs) run.text += g.code == 10 ? '|' : static_cast<char>(g.code < 128 ? g.code : '?');
      run.record = r;
      runs.push_back(run);
    }
    return runs;
  }
  // The brackets make run boundaries part of the comparison: "[A][V]" and "[AV]" hold the same
  // letters but differ in formatting.
  std::string texts(const std::vector<Run>& runs) {
    std::string all;
    for (const Run& r : runs) all += "[" + r.text + "]";
    return all;
  }

  smart_ptr<Font> font;
  TestField field;
};

TEST_F(HtmlReaderTest, SourcesGiveRunsAndAttributes) {
  struct Case {
    const char* why;
    std::string source;
    std::string runs;
  };
  // In the second case </i> takes off the bold and </b> the italic, so W is still italic and X
  // plain. In the fourth, </li> takes off the bold, so W starts a new run. In the fifth,
  // "&amp;lt;" becomes "&lt;" and is not decoded again, while the unknown entity stays as written.
  const Case cases[] = {
      {"two paragraphs: a break between, none before", "<p>AV</p><p>VA</p>", "[AV|][VA]"},
      {"closing tags pop by count, not by name", "<i>A<b>V</i>W</b>X", "[A][V][W][X]"},
      {"br breaks and pushes nothing (runs of one format merge)", "A<br>V</b>W", "[A|][VW]"},
      {"an unknown tag pushes nothing but its closing tag pops", "<b>A<li>V</li>W", "[AV][W]"},
      {"entities in one pass", "&amp;lt; &amp; &lt;&gt;&nbsp;&bogus;", "[&lt; & <> &bogus;]"},
      {"a < without > ends the parse", "AV<b", "[AV]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(texts(parse(c.source)), c.runs);
  }
}

TEST_F(HtmlReaderTest, FontTagsChangeColourSizeAndFace) {
  struct Case {
    const char* why;
    std::string source;
    RGBA color;
    float size;
  };
  // F00 read as one number is 3840, or 15 * 256, which puts 15 in the green byte and nothing in
  // red. Sizes start from the 12 that parse passes: 12 + 2 = 14, 12 * 1.5 = 18, and 30 replaces
  // it.
  const Case cases[] = {
      {"three hexadecimal digits are a number: F00 is green 15", "<font color=\"#F00\">A</font>", {0, 15, 0, 255}, 12},
      {"six digits give red, green and blue", "<font color='#102030'>A</font>", {0x10, 0x20, 0x30, 255}, 12},
      {"a decimal colour", "<font color=\"255\">A</font>", {0, 0, 255, 255}, 12},
      {"plus two", "<font size=\"+2\">A</font>", {0, 0, 0, 255}, 14},
      {"one hundred and fifty percent", "<font size=\"150%\">A</font>", {0, 0, 0, 255}, 18},
      {"a plain size", "<font size=\"30\">A</font>", {0, 0, 0, 255}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::vector<Run> runs = parse(c.source);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].record.color, c.color);
    EXPECT_EQ(runs[0].record.textHeight, c.size);
  }
  // Minus twenty on a 12-pixel text leaves nothing to lay out.
  EXPECT_EQ(texts(parse("<font size=\"-20\">A</font>V")), "[V]");
  // The closing font tag brings back the first face, so V is a bold DejaVu Sans, not a bold Serif.
  const std::vector<Run> faced = parse("<font face=\"DejaVu Serif\">A</font><b>V</b>");
  ASSERT_EQ(faced.size(), 2u);
  EXPECT_EQ(std::string(faced[0].record.font->getName().c_str()), "DejaVu Serif");
  EXPECT_TRUE(faced[1].record.font->isBold());
  EXPECT_EQ(std::string(faced[1].record.font->getName().c_str()), "DejaVu Sans");
}

TEST_F(HtmlReaderTest, TagAttributes) {
  html_reader::Attributes tag;
  const std::string text = "font face=\"A B\" SIZE='12' color=red";
  // The tag text comes without its angle brackets, and the result tells whether it is a closing
  // tag. The leading word is stored under "name".
  EXPECT_FALSE(html_reader::parse_tag(&tag, text.c_str(), static_cast<int>(text.size())));
  String value;
  ASSERT_TRUE(tag.get(StringI(String("name")), &value));
  EXPECT_EQ(std::string(value.c_str()), "font");
  ASSERT_TRUE(tag.get(StringI(String("face")), &value));
  EXPECT_EQ(std::string(value.c_str()), "A B");
  ASSERT_TRUE(tag.get(StringI(String("size")), &value));
  EXPECT_EQ(std::string(value.c_str()), "12");
  // The value of color has no quotes, and such an attribute is not kept.
  EXPECT_FALSE(tag.contains(StringI(String("color"))));
  const std::string closing = "/b";
  // The same attribute set is used again on purpose: what the font tag left in it must be gone.
  EXPECT_TRUE(html_reader::parse_tag(&tag, closing.c_str(), 2));
  EXPECT_TRUE(tag.empty());
}

TEST_F(HtmlReaderTest, StylesLinksAndAlignment) {
  field.styles = {{"title", "color: #00ff00; font-weight: bold; text-decoration: underline"}};
  const std::vector<Run> runs = parse("<span class=\"Title\">A</span><p align=\"right\"><a href=\"event:go\">V</a></p>");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].record.color, (RGBA{0, 255, 0, 255}));
  EXPECT_TRUE(runs[0].record.font->isBold());
  EXPECT_TRUE(runs[0].record.underline);
  EXPECT_EQ(runs[1].record.alignment, TextAttributes::kRight);
  ASSERT_EQ(field.layout_.hyperlinks().size(), 1);
  EXPECT_EQ(std::string(field.layout_.hyperlinks()[0].target.c_str()), "event:go");
  // One rectangle is enough because the link's text sits on a single line.
  EXPECT_EQ(field.layout_.hyperlinks()[0].rects.size(), 1);
  EXPECT_EQ(std::string(field.plainText().c_str()), "AV");
}

TEST_F(HtmlReaderTest, AnImageThatIsNotFoundTakesOnlyItsPaddings) {
  const std::vector<Run> runs = parse("A<img src=\"none.png\" width=\"30\" height=\"20\" style=\"padding-left: 3; padding-right: 4\">V");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].record.glyphs[0].kind, Glyph::kInlineBitmap);
  // 3 + 4 = 7: the width of 30 does not count when there is no image.
  EXPECT_EQ(runs[1].record.glyphs[0].advance, 7);
  // In the plain text the image takes up one character, a space.
  EXPECT_EQ(std::string(field.plainText().c_str()), "A V");
}

TEST_F(HtmlReaderTest, LatinInsideARightToLeftSpanKeepsItsOrder) {
  // An Arabic sentence with "abc" in a right-to-left span: the reader hands "abc" over reversed,
  // and a right-to-left record is drawn from the right edge leftwards, so it reads "abc".
  const std::string source = "<span dir=\"rtl\">\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 abc \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85</span>";
  const std::vector<Run> runs = parse(source);
  std::string onScreen;
  for (const Run& r : runs) {
    EXPECT_FALSE(r.record.leftToRight);
    for (const Glyph& g : r.record.glyphs) {
      // Putting each letter in front replays drawing from the right edge: c, then "bc", then
      // "abc".
      if (g.code >= 'a' && g.code <= 'z') onScreen.insert(onScreen.begin(), static_cast<char>(g.code));
    }
  }
  EXPECT_EQ(onScreen, "abc");
}

}  // namespace
}  // namespace flinta::testing
