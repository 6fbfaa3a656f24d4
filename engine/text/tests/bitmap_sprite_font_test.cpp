/*
 * Loads bitmap fonts from XML and sprite fonts from binary data, both built in memory, and checks
 * the glyphs, kerning, sizes and page names that result. Each test fills a descriptor, makes the
 * document as a string and passes it through LoadFont, which wraps it in a stream. A fake texture
 * source takes the place of real page images: it records the names asked for and can be told to
 * refuse one. Bad input is expected to make LoadFont return false.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/stream/memory_stream.h"
#include "engine/text/font.h"
#include "engine/text/tests/sprite_font_writer.h"
#include "engine/text/tests/text_test_support.h"

namespace kovo::text {
namespace {

using testing::MakeSprite;

// Writing leaves the position at the end, so the stream is rewound for the font to read from the
// first byte. The caller gets a raw pointer; LoadFont passes it on to the font and keeps none.
stream::IStream* StreamOf(const std::string& bytes) {
  auto* stream = new stream::MemoryStream();
  stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream->Seek(0);
  return stream;
}

// Load runs only when the font has accepted the stream, so false can come from either step.
bool LoadFont(Font* font, const std::string& bytes) { return font->SetStream(StreamOf(bytes)) && font->Load(); }

FontDesc BitmapDesc() {
  FontDesc desc;
  desc.kind = kFontBitmap;
  desc.name = "test.fnt";
  return desc;
}

const char* kPages = "<pages><page id='0' file='p0.png'/><page id='1' file='p1.png'/></pages>";

TEST(BitmapFont, LoadsGlyphsSortedWhateverTheDocumentOrder) {
  // Not passed to the font, yet it sees the font's page requests. Declared first, so it is
  // destroyed after the font.
  testing::FakeTextureSource textures;
  Font font(BitmapDesc());
  // Codes run 66, 65, 32 and the kerning starts with the higher pair, so lookups by binary search
  // work only if loading sorts both tables.
  const std::string xml = std::string("<font><info size='20'/>") + kPages +
                          "<chars count='3'>"
                          "<char id='66' x='10' y='2' width='8' height='9' xoffset='-1' yoffset='3' xadvance='9' page='1'/>"
                          "<char id='65' x='1' y='2' width='7' height='9' xoffset='0' yoffset='3' xadvance='8' page='0'/>"
                          "<char id='32' x='0' y='0' width='0' height='0' xoffset='0' yoffset='0' xadvance='5' page='0'/>"
                          "</chars>"
                          "<kernings count='2'><kerning first='66' second='65' amount='-2'/>"
                          "<kerning first='65' second='66' amount='-1'/></kernings></font>";
  ASSERT_TRUE(LoadFont(&font, xml));
  EXPECT_EQ(font.GetSize(), 20);
  EXPECT_EQ(textures.requested, (std::vector<std::string>{"p0.png", "p1.png"}));
  ASSERT_NE(font.FindGlyph(65), nullptr);
  ASSERT_NE(font.FindGlyph(66), nullptr);
  EXPECT_EQ(font.FindGlyph(66)->xoffset, -1);
  EXPECT_EQ(font.FindGlyph(66)->page, 1);
  EXPECT_EQ(font.FindGlyph(67), nullptr);
  EXPECT_EQ(font.GetAdvance(65), 8);
  EXPECT_EQ(font.GetAdvance(0x4E00), 32);  // no glyph
  // The two amounts differ, so a lookup that mixed up first and second would show; 65 with itself
  // has no entry and gives 0.
  EXPECT_EQ(font.GetKerning(65, 66), -1);
  EXPECT_EQ(font.GetKerning(66, 65), -2);
  EXPECT_EQ(font.GetKerning(65, 65), 0);
  EXPECT_TRUE(font.IsGlyphReady(font.FindGlyph(65)));
  EXPECT_FALSE(font.IsGlyphReady(nullptr));
}

TEST(BitmapFont, KerningFindsEveryPairOfAFirstCode) {
  testing::FakeTextureSource textures;
  Font font(BitmapDesc());
  std::string xml = std::string("<font><info size='10'/>") + kPages + "<chars count='5'>";
  for (int id : {65, 66, 67, 68, 69}) xml += "<char id='" + std::to_string(id) + "' page='0'/>";
  xml += "</chars><kernings count='4'>";
  // Pairs of one first code in a scrambled order: every one must be found.
  for (int second : {69, 66, 68, 67}) {
    // Each pair gets its own amount, 69 giving -9 and 66 giving -6, so finding the wrong pair
    // fails as surely as finding none.
    xml += "<kerning first='65' second='" + std::to_string(second) + "' amount='" + std::to_string(-second + 60) + "'/>";
  }
  xml += "</kernings></font>";
  ASSERT_TRUE(LoadFont(&font, xml));
  for (int second : {66, 67, 68, 69}) EXPECT_EQ(font.GetKerning(65, second), -second + 60) << second;
}

TEST(BitmapFont, SurplusCharsBeyondTheCountAreIgnored) {
  testing::FakeTextureSource textures;
  Font font(BitmapDesc());
  std::string xml = std::string("<font><info size='10'/>") + kPages + "<chars count='2'>";
  // Ten chars, 70 down to 61, against a count of 2: the first two in document order stay, 70 and
  // 69, not the two lowest codes.
  for (int id = 70; id > 60; --id) xml += "<char id='" + std::to_string(id) + "' page='0'/>";
  xml += "</chars></font>";
  ASSERT_TRUE(LoadFont(&font, xml));
  EXPECT_EQ(font.GetGlyphs().size(), 2u);
  EXPECT_NE(font.FindGlyph(70), nullptr);
  EXPECT_NE(font.FindGlyph(69), nullptr);
  EXPECT_EQ(font.FindGlyph(68), nullptr);
}

TEST(BitmapFont, BadDescriptorsFail) {
  struct Case {
    const char* name;
    std::string xml;
  };
  const std::string chars = "<chars count='1'><char id='65' page='0'/></chars>";
  // Each entry spoils one thing. Page index 2 is just past the two pages of kPages, and the
  // kerning entry names code 90 while only 65 has a char.
  const Case cases[] = {
      {"not xml", "<font><info"},
      {"no info", std::string("<font>") + kPages + chars + "</font>"},
      {"no pages", "<font><info size='1'/>" + chars + "</font>"},
      {"no chars", std::string("<font><info size='1'/>") + kPages + "</font>"},
      {"no page in pages", "<font><info size='1'/><pages/>" + chars + "</font>"},
      {"page index out of range", std::string("<font><info size='1'/>") + kPages +
                                      "<chars count='1'><char id='65' page='2'/></chars></font>"},
      {"page does not load", "<font><info size='1'/><pages><page file='gone.png'/></pages>" + chars + "</font>"},
      {"kerning of a missing char", std::string("<font><info size='1'/>") + kPages + chars +
                                        "<kernings count='1'><kerning first='65' second='90' amount='1'/></kernings></font>"},
  };
  for (const Case& c : cases) {
    testing::FakeTextureSource textures;
    // Only the case that names gone.png is affected; the others must fail for their own reason.
    textures.missing["gone.png"] = 1;
    Font font(BitmapDesc());
    EXPECT_FALSE(LoadFont(&font, c.xml)) << c.name;
    // A failed load must leave no pages behind, even where the page list itself was good.
    EXPECT_TRUE(font.GetPages().empty()) << c.name;
  }
}

// The descriptor points into the vector instead of copying it, so codes must be a named object
// that outlives the use of the descriptor, not a temporary.
FontDesc SpriteDesc(const char* name, const std::vector<uint32_t>& codes) {
  FontDesc desc;
  desc.kind = kFontSprite;
  desc.name = name;
  desc.codes = codes.data();
  desc.codeCount = static_cast<uint32_t>(codes.size());
  return desc;
}

TEST(SpriteFont, FramesBecomeGlyphsWithThePageNamedAfterTheFont) {
  // The file is written with and without the extra part, and both forms must give the same font.
  for (bool extra : {false, true}) {
    testing::FakeTextureSource textures;
    const std::vector<uint32_t> codes = {'B', ' ', 'A'};
    Font font(SpriteDesc("digits_f.bsprite", codes));
    // Modules are listed with x, y, width and height last; frames hold module index, x offset and
    // y offset. Frame i belongs to codes[i], so 'A', the third code, takes frame {2, 1, 3} and
    // with it module 2 at (30, 1), 7 wide.
    const std::string file = MakeSprite({{0, 0, 0, 12, 16}, {0, 12, 0, 9, 15}, {0, 30, 1, 7, 14}},
                                        {{1, 2, -1}, {0, 0, 0}, {2, 1, 3}}, extra);
    ASSERT_TRUE(LoadFont(&font, file)) << extra;
    EXPECT_EQ(textures.requested, (std::vector<std::string>{"sprite_digits_f.tga"}));
    EXPECT_EQ(font.GetSize(), 16);  // height of the first module
    const Glyph* a = font.FindGlyph('A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, 30);
    EXPECT_EQ(a->y, 1);
    EXPECT_EQ(a->width, 7);
    EXPECT_EQ(a->xoffset, 1);
    EXPECT_EQ(a->yoffset, 3);
    // The 2 comes from the frame of 'B', the first one, not from the x offset 1 of 'A' itself.
    EXPECT_EQ(a->xadvance, 7 + 2);  // module width plus the first frame's x offset
    EXPECT_EQ(font.FindGlyph('B')->yoffset, -1);
    EXPECT_EQ(font.FindGlyph(' ')->xadvance, 12 + 2);  // the space takes the first module's width
  }
}

TEST(SpriteFont, BadModuleIndexShortCodeTableAndShortNames) {
  testing::FakeTextureSource textures;
  const std::vector<uint32_t> codes = {'A', 'B'};
  {
    Font font(SpriteDesc("letters_.bsprite", codes));
    // Both frames have a code, so the load can't pass by skipping the second frame; its module
    // index alone is out of range.
    EXPECT_FALSE(LoadFont(&font, MakeSprite({{0, 0, 0, 5, 5}}, {{0, 0, 0}, {7, 0, 0}}, false))) << "module 7 of 1";
  }
  {
    // Three frames but two codes: the frame without a code gets no glyph.
    Font font(SpriteDesc("letters_.bsprite", codes));
    ASSERT_TRUE(LoadFont(&font, MakeSprite({{0, 0, 0, 5, 5}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, false)));
    EXPECT_EQ(font.GetGlyphs().size(), 2u);
  }
  {
    Font font(SpriteDesc("tiny", codes));
    // The sprite data has a valid module and frame, which leaves the four-letter name as the
    // reason to fail.
    EXPECT_FALSE(LoadFont(&font, MakeSprite({{0, 0, 0, 5, 5}}, {{0, 0, 0}}, false))) << "name shorter than 8";
  }
  {
    Font font(SpriteDesc("letters_.bsprite", codes));
    std::string file = MakeSprite({{0, 0, 0, 5, 5}}, {{0, 0, 0}, {0, 0, 0}}, false);
    // Cuts the last three bytes from a file whose modules, frames and codes agree, so only the
    // missing end can make it fail.
    file.resize(file.size() - 3);
    EXPECT_FALSE(LoadFont(&font, file)) << "truncated";
  }
  {
    Font font(SpriteDesc("letters_.bsprite", codes));
    EXPECT_FALSE(LoadFont(&font, MakeSprite({}, {}, false))) << "no modules";
  }
}

}  // namespace
}  // namespace kovo::text
