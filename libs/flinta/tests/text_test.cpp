// Font definitions, static text and the glyph-record drawing, through movies written by the tests'
// SWF writer and the DejaVu fonts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/file.h"
#include "libs/flinta/font.h"
#include "libs/flinta/generic_character.h"
#include "libs/flinta/movie_def_impl.h"
#include "libs/flinta/render_cache.h"
#include "libs/flinta/static_text.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/fnt_writer.h"
#include "libs/flinta/tests/font_test_support.h"
#include "data/writers/text_writer.h"

namespace flinta::testing {
namespace {

// Runs movies from tag bytes to drawing: readTags builds and parses one, fontOf and textOf look up
// its definitions, and draw leaves quads and line strips in the handler for the test to inspect.
class TextTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    registerTagLoaders();
    host.files["DejaVu Sans"] = kDejaVuSans;
    // The bold variant is asked of the host under the font's name with a B appended.
    host.files["DejaVu SansB"] = kDejaVuSansBold;
  }
  void TearDown() override {
    // The definitions were built with the base fixture's player, so they are released before its
    // teardown.
    movies.clear();
    FontTest::TearDown();
  }
  MovieDefImpl* readTags(SwfBitWriter& tags) {
    SwfMovie movie;
    movie.tags = tags;
    // Both the bytes and the definition are held by the fixture: the memory file points into the
    // first, and callers get a bare pointer to the second.
    data.push_back(movie.build(false));
    smart_ptr<MovieDefImpl> def = new MovieDefImpl(player.get(), false, false, "text.swf");
    def->read(createMemoryFile(data.back().data(), static_cast<int>(data.back().size())));
    movies.push_back(def);
    return def.get();
  }
  Font* fontOf(MovieDefImpl* movie, int id) {
    CharacterDef* found = movie->getFont(id);
    // The class is checked before the cast, so an id that is missing or belongs to something else
    // gives null.
    return found && found->is(kClassFont) ? static_cast<Font*>(found) : nullptr;
  }
  // The cast is unchecked: the id must be that of a text tag, or of nothing at all.
  StaticTextDef* textOf(MovieDefImpl* movie, int id) { return static_cast<StaticTextDef*>(movie->getCharacterDef(id)); }
  // Draws a definition through a character of its own and flushes the handler's queue.
  void draw(CharacterDef* definition) {
    // The handler's lists are not cleared here, so a test that draws twice must clear them itself
    // or count both draws.
    smart_ptr<GenericCharacter> instance = new GenericCharacter(player.get(), definition, nullptr, 5);
    instance->display();
    handler.flush();
  }
  int lineStrips() const {
    int n = 0;
    // Underlines and the boxes that stand in for missing glyphs both arrive as line strips.
    for (const auto& d : handler.draws) n += d.kind == DrawRequest::kLineStrip;
    return n;
  }

  std::vector<Bytes> data;
  std::vector<smart_ptr<MovieDefImpl>> movies;
};

TEST_F(TextTest, FontTagsKeepNameAndStyle) {
  struct Case {
    const char* why;
    Bytes tag;
    int type;
    std::string name;
    bool bold, italic, wideCodes;
    int codeTableSize;
  };
  FontTagFields haxe;  // what Haxe writes: layout, wide offsets, wide codes, the NUL counted
  haxe.hasLayout = true;
  // The explicit length of 12 keeps the NUL after the 11 letters; built from the literal alone,
  // the string would end before it.
  haxe.name = std::string("DejaVu Sans\0", 12);
  haxe.kerning = {{'A', 'V'}, {'A', 'W'}};
  FontTagFields bold = haxe;
  bold.bold = true;
  bold.italic = true;
  FontTagFields narrow;
  narrow.wideOffsets = false;
  narrow.wideCodes = false;
  narrow.name = "Narrow";
  const Case cases[] = {
      {"DefineFont3 with layout and kerning: the name cut at its NUL, the tables dropped", defineFont2Body(haxe),
       kTagDefineFont3, "DejaVu Sans", false, false, true, 0},
      {"bold and italic flags", defineFont2Body(bold), kTagDefineFont3, "DejaVu Sans", true, true, true, 0},
      {"DefineFont2 with narrow offsets and codes, no layout", defineFont2Body(narrow), kTagDefineFont2, "Narrow",
       false, false, false, 0},
      {"DefineFont keeps the name of a font made by code", defineFont1Body(1, 3), kTagDefineFont, "Times New Roman",
       false, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SwfBitWriter tags;
    tags.tag(c.type, c.tag);
    Font* font = fontOf(readTags(tags), 1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(std::string(font->getName().c_str()), c.name);
    // The comparison through c_str() stops at a NUL, so only the length shows whether one was left
    // in the name: 11 is wanted here, not 12.
    EXPECT_EQ(font->getName().length(), static_cast<int>(c.name.size()));
    EXPECT_EQ(font->isBold(), c.bold);
    EXPECT_EQ(font->isItalic(), c.italic);
    EXPECT_EQ(font->isWideCodes(), c.wideCodes);
    EXPECT_EQ(font->codeTableSize(), c.codeTableSize);
  }
}

TEST_F(TextTest, AHaxeFontResolvesThroughTheHostAndItsBoldVariantByKey) {
  FontTagFields haxe;
  haxe.hasLayout = true;
  haxe.name = std::string("DejaVu Sans\0", 12);
  // Same name as the plain font, differing in id and bold flag, so the two can only reach
  // different files through the style.
  FontTagFields bold = haxe;
  bold.id = 2;
  bold.bold = true;
  SwfBitWriter tags;
  tags.tag(kTagDefineFont3, defineFont2Body(haxe)).tag(kTagDefineFont3, defineFont2Body(bold));
  MovieDefImpl* movie = readTags(tags);
  Font* plain = fontOf(movie, 1);
  Font* heavy = fontOf(movie, 2);
  ASSERT_TRUE(plain && heavy);
  // Without a device font the code is its own glyph index.
  smart_ptr<Font> unresolved = new Font(player.get());
  // The host has no file under this name, which leaves the font without a face.
  unresolved->setName("Nowhere");
  EXPECT_EQ(unresolved->getGlyphIndex('A'), 'A');
  EXPECT_NE(plain->getGlyphIndex('A'), 'A');
  ASSERT_NE(plain->face(), nullptr);
  EXPECT_EQ(std::string(plain->face()->fileName().c_str()), kDejaVuSans);
  // No glyph was asked of the bold font, so its device font is resolved by a direct call.
  heavy->resolveDeviceFont();
  ASSERT_NE(heavy->face(), nullptr);
  EXPECT_EQ(std::string(heavy->face()->fileName().c_str()), kDejaVuSansBold);
  EXPECT_EQ(host.countAsked("DejaVu SansB"), 2);  // the bitmap provider, then the faces
}

TEST_F(TextTest, FontInfoAndFontNameTags) {
  SwfBitWriter tags;
  // Tags take effect in file order: the info tag names the font "Info", and the later name tag
  // replaces that. The info tag for font 9, which does not exist, must be logged and passed over
  // without stopping the reading.
  tags.tag(kTagDefineFont, defineFont1Body(1, 2))
      .tag(kTagDefineFontInfo2, defineFontInfoBody(1, std::string("Info\0", 5), 0x07, {'x', 'y'}, true))
      .tag(kTagDefineFontInfo, defineFontInfoBody(9, "Lost", 0, {'q'}, false))
      .tag(kTagDefineFontName, defineFontNameBody(1, "DejaVu Sans"));
  MovieDefImpl* movie = readTags(tags);
  Font* font = fontOf(movie, 1);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(std::string(font->getName().c_str()), "DejaVu Sans");
  // Style and wide codes come from the info tag, as a DefineFont has none of its own, and they
  // survive the renaming.
  EXPECT_TRUE(font->isItalic());
  EXPECT_TRUE(font->isBold());
  EXPECT_TRUE(font->isWideCodes());
  int glyph = -1;
  // The info tag's code list is in glyph order, so 'y', the second entry, is glyph 1; codeOfGlyph
  // goes the other way.
  ASSERT_TRUE(font->lookupCode('y', &glyph));
  EXPECT_EQ(glyph, 1);
  EXPECT_EQ(font->codeOfGlyph(0), 'x');
  EXPECT_EQ(host.countLogged("define_font_info_loader: can't find font w/ id 9"), 1);
}

TEST_F(TextTest, StaticTextRecords) {
  // Colour and x but no font, so the record's font id must read back as -1.
  TextRecordFields noFont;
  noFont.hasColor = true;
  noFont.r = 10;
  noFont.hasX = true;
  noFont.x = 200;
  noFont.glyphs = {{1, 100}};
  // Leaves out the x offset on purpose, to show that the one before it is not inherited.
  TextRecordFields withFont;
  withFont.fontId = 1;
  withFont.height = 400;
  withFont.hasY = true;
  withFont.y = 300;
  withFont.glyphs = {{0, 220}, {2, -20}};
  TextRecordFields empty;
  empty.fontId = 1;
  empty.height = 200;
  // Placed after the empty record; if it were read, the second case would find more than one
  // record.
  TextRecordFields after;
  after.glyphs = {{1, 10}};

  struct Case {
    const char* why;
    Bytes body;
    int type;
    std::vector<int> glyphCounts;
  };
  const Case cases[] = {
      {"two records", defineTextBody(2, false, {noFont, withFont}), kTagDefineText, {1, 2}},
      {"a record with no glyphs ends the text", defineTextBody(2, true, {withFont, empty, after}), kTagDefineText2, {2}},
      {"counts above 32 bits give an empty text", defineTextBody(2, false, {noFont}, 33, 8), kTagDefineText, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SwfBitWriter tags;
    tags.tag(kTagDefineFont3, defineFont2Body(FontTagFields())).tag(c.type, c.body);
    StaticTextDef* text = textOf(readTags(tags), 2);
    // Even a text whose body is rejected stays in the movie as a definition, with no records.
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->records.size(), static_cast<int>(c.glyphCounts.size()));
    for (size_t i = 0; i < c.glyphCounts.size(); ++i) EXPECT_EQ(text->records[i].glyphs.size(), c.glyphCounts[i]);
  }

  // The first two records again, this time for the values in them.
  SwfBitWriter tags;
  tags.tag(kTagDefineFont3, defineFont2Body(FontTagFields())).tag(kTagDefineText, defineTextBody(2, false, {noFont, withFont}));
  StaticTextDef* text = textOf(readTags(tags), 2);
  ASSERT_EQ(text->records.size(), 2);
  const TextGlyphRecord& first = text->records[0];
  EXPECT_EQ(first.fontId, -1);
  EXPECT_EQ(first.color.r, 10);
  // DefineText colours carry no alpha, so the text is opaque.
  EXPECT_EQ(first.color.a, 255);
  EXPECT_TRUE(first.hasXOffset);
  // Offsets, heights and advances are stored in twips, 20 to a pixel: 200 becomes 10.
  EXPECT_FLOAT_EQ(first.xOffset, 10);
  const TextGlyphRecord& second = text->records[1];
  EXPECT_EQ(second.fontId, 1);
  // A style part without the x offset clears it rather than carrying it on.
  EXPECT_FALSE(second.hasXOffset);
  EXPECT_EQ(second.xOffset, 0);
  EXPECT_TRUE(second.hasYOffset);
  // 300 / 20 = 15 for the offset, and 400 / 20 = 20 for the height.
  EXPECT_FLOAT_EQ(second.yOffset, 15);
  EXPECT_FLOAT_EQ(second.textHeight, 20);
  EXPECT_EQ(second.nominalSize, 20);
  // Glyph numbers become the font's codes; advances are pixels.
  EXPECT_EQ(second.glyphs[0].code, 'A');
  // Glyph 2 is the third code of the default test font.
  EXPECT_EQ(second.glyphs[1].code, 'W');
  EXPECT_FLOAT_EQ(second.glyphs[0].advance, 11);
  // Advances are signed: -20 twips move the pen back one pixel.
  EXPECT_FLOAT_EQ(second.glyphs[1].advance, -1);
}

TEST_F(TextTest, CsmTextSettingsReachTheirText) {
  TextRecordFields run;
  run.fontId = 1;
  run.height = 200;
  run.glyphs = {{0, 200}};
  SwfBitWriter tags;
  // The settings name their text by id. The second set is for id 77, which the movie does not
  // define, so reading has to get past it.
  tags.tag(kTagDefineFont3, defineFont2Body(FontTagFields()))
      .tag(kTagDefineText, defineTextBody(2, false, {run}))
      .tag(kTagCSMTextSettings, csmTextSettingsBody(2, 1, 2, 1.5, -0.25))
      .tag(kTagCSMTextSettings, csmTextSettingsBody(77, 1, 2, 1.5, -0.25));
  StaticTextDef* text = textOf(readTags(tags), 2);
  EXPECT_EQ(text->csm.advancedRendering, 1);
  EXPECT_EQ(text->csm.gridFit, 2);
  EXPECT_FLOAT_EQ(text->csm.thickness, 1.5f);
  EXPECT_FLOAT_EQ(text->csm.sharpness, -0.25f);
}

// "WAVE" in static text at 40 pixels: one quad a letter at the pen, from the atlas of its font.
TEST_F(TextTest, StaticTextDrawsOneAtlasQuadPerVisibleGlyph) {
  FontTagFields font;
  // The space is glyph 4, so the run below can put it between W and A.
  font.codes = {'W', 'A', 'V', 'E', ' '};
  TextRecordFields run;
  run.fontId = 1;
  // 800 twips are 40 pixels, and the pen starts at x = 200 / 20 = 10, y = 1000 / 20 = 50.
  run.height = 800;
  run.hasX = run.hasY = true;
  run.x = 200;
  run.y = 1000;
  run.hasColor = true;
  run.r = 200;
  run.g = 100;
  run.b = 50;
  run.glyphs = {{0, 700}, {4, 300}, {1, 600}, {2, 600}, {3, 500}};
  SwfBitWriter tags;
  tags.tag(kTagDefineFont3, defineFont2Body(font)).tag(kTagDefineText, defineTextBody(2, false, {run}));
  draw(textOf(readTags(tags), 2));
  // Five glyphs but four quads: the space moves the pen and draws nothing.
  ASSERT_EQ(handler.quads.size(), 4u);
  TextureCache* atlas = faces()->cache(0);
  // Advances in pixels are W 35, space 15, A 30 and V 30, so W, A, V and E stand at 10, 60, 90 and
  // 120. The space shows up only as the extra 15 before A.
  const float pens[] = {10, 10 + 35 + 15, 10 + 35 + 15 + 30, 10 + 35 + 15 + 30 + 30};
  for (size_t i = 0; i < handler.quads.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& q = handler.quads[i];
    EXPECT_EQ(q.bitmap, atlas->texture());
    EXPECT_EQ(q.color, (RGBA{200, 100, 50, 255}));
    EXPECT_FLOAT_EQ(q.matrix.m[0][2], pens[i]);
    EXPECT_FLOAT_EQ(q.matrix.m[1][2], 50);
    // Glyph units to pixels: 40 / 1024.
    EXPECT_FLOAT_EQ(q.matrix.m[0][0], 40.0f / 1024.0f);
    EXPECT_GT(q.texture.x_max, q.texture.x_min);
    EXPECT_GE(q.texture.x_min, 0);
    EXPECT_LE(q.texture.y_max, 1);
    // Capitals stand on the baseline: the quad starts above it (y grows downwards).
    EXPECT_LT(q.quad.y_min, 0);
    // Quads are in glyph units, 1024 to the text height, so the tolerance is two pixels at size
    // 40: 1024 / 40 * 2 = 51.2 units.
    EXPECT_NEAR(q.quad.y_max, 0, 1024.0f / 40 * 2);
  }
  // No strips means that no letter fell back to a box.
  EXPECT_EQ(lineStrips(), 0);
}

TEST_F(TextTest, GlyphsWithoutADeviceFontDrawBoxesAndTinySizesNothing) {
  FontTagFields unknown;
  // The host knows no such font, so its glyphs have no picture to draw.
  unknown.name = "Nowhere";
  TextRecordFields run;
  run.fontId = 1;
  run.height = 400;
  run.glyphs = {{0, 200}, {1, 200}, {2, 200}};
  // The same glyphs at height 0, so that the size alone decides whether boxes appear.
  TextRecordFields zero = run;
  zero.height = 0;
  SwfBitWriter tags;
  tags.tag(kTagDefineFont3, defineFont2Body(unknown)).tag(kTagDefineText, defineTextBody(2, false, {run}))
      .tag(kTagDefineText, defineTextBody(3, false, {zero}));
  MovieDefImpl* movie = readTags(tags);
  draw(textOf(movie, 2));
  EXPECT_EQ(handler.quads.size(), 0u);
  // One box for each of the run's three glyphs.
  EXPECT_EQ(lineStrips(), 3);
  // Otherwise the three boxes above would be counted again.
  handler.draws.clear();
  draw(textOf(movie, 3));
  EXPECT_EQ(lineStrips(), 0);
}

// Records as text layout makes them: glyphs fetched ahead, codes, advances in pixels.
TextGlyphRecord layoutRecord(Font* font, const std::string& text, int size) {
  TextGlyphRecord record;
  record.font = font;
  record.nominalSize = size;
  record.textHeight = static_cast<float>(size);
  record.hasXOffset = record.hasYOffset = 1;
  // Puts the baseline one text size below the top, which is where the later checks expect it: y =
  // 20 at size 20.
  record.yOffset = static_cast<float>(size);
  for (char c : text) {
    Glyph glyph;
    font->getGlyph(&glyph, c, false, static_cast<float>(size), 0);
    glyph.code = static_cast<uint16_t>(c);
    // Font advances are in 1024ths of the size: 700 units at size 20 become 700 * 20 / 1024, about
    // 13.67 pixels.
    glyph.advance = glyph.advance * size / 1024.0f;
    record.glyphs.push_back(glyph);
  }
  return record;
}

TEST_F(TextTest, GlyphRecordDrawingEffects) {
  smart_ptr<Font> font = new Font(player.get());
  font->setName("DejaVu Sans");
  // An empty definition: the character lends the drawing its place, while the records are passed
  // in separately.
  smart_ptr<StaticTextDef> holder = new StaticTextDef(player.get(), nullptr);
  smart_ptr<GenericCharacter> character = new GenericCharacter(player.get(), holder.get(), nullptr, 1);

  struct Case {
    const char* why;
    std::string text;
    int size;
    bool underline, rightToLeft, shadow, cache;
    size_t quads;
    int lines;
  };
  const Case cases[] = {
      {"spaces and line feeds move the pen without quads", "A V\nA", 20, false, false, false, false, 3, 0},
      {"a size of 0 draws nothing", "AVA", 0, false, false, false, false, 0, 0},
      {"a size of -3 draws nothing", "AVA", -3, false, false, false, false, 0, 0},
      {"an underline under the run", "AVA", 20, true, false, false, false, 3, 1},
      {"a mirrored underline", "AVA", 20, true, true, false, false, 3, 1},
      {"a drop-shadow pass", "AVA", 20, false, false, true, false, 3, 0},
      {"render-cache triangles", "AVA", 20, false, false, false, true, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    handler.quads.clear();
    handler.draws.clear();
    array<TextGlyphRecord> records;
    // Glyphs are fetched at 20 even when the case's size is 0 or negative, so the record holds
    // real glyphs and drawing nothing can only come from the size set on the next lines.
    TextGlyphRecord record = layoutRecord(font.get(), c.text, c.size > 0 ? c.size : 20);
    record.nominalSize = c.size;
    record.textHeight = static_cast<float>(c.size);
    record.underline = c.underline;
    record.leftToRight = !c.rightToLeft;
    records.push_back(record);
    GlyphDrawOptions options;
    // The options take the colour by address, so it has to outlive the drawing call.
    const RGBA shadow{0, 0, 0, 128};
    if (c.shadow) {
      options.colorOverride = &shadow;
      options.blurX = options.blurY = 2;
      // The shadow's offset; added to the baseline at 20, it puts the quads at y = 24.
      options.originX = 3;
      options.originY = 4;
    }
    RenderCache cache;
    if (c.cache) options.cache = &cache;
    // Mirrored text is measured back from this width, so its right edge is at x = 200.
    options.mirrorWidth = c.rightToLeft ? 200 : 0;
    displayGlyphRecords(character.get(), records, nullptr, options);
    handler.flush();
    ASSERT_EQ(handler.quads.size(), c.quads);
    EXPECT_EQ(lineStrips(), c.lines);
    float width = 0;
    for (const Glyph& g : record.glyphs) width += g.advance;
    if (c.lines == 1) {
      const auto& line = handler.draws[0].vertices;
      // Two points as x, y pairs.
      ASSERT_EQ(line.size(), 4u);
      // The mirrored line covers the same length but ends at 200: a run 40 wide would go from 160
      // to 200.
      EXPECT_FLOAT_EQ(line[0], c.rightToLeft ? 200 - width : 0);
      // The underline runs 2.5 pixels below the baseline.
      EXPECT_FLOAT_EQ(line[1], 20 + 2.5f);
      EXPECT_FLOAT_EQ(line[2] - line[0], width);
      // Mirrored glyphs run from the right edge leftwards.
      if (c.rightToLeft) {
        // The first glyph's left side is its advance away from the right edge, floored to a whole
        // pixel: an advance of 13.67 puts it at 186.
        EXPECT_FLOAT_EQ(handler.quads[0].matrix.m[0][2], std::floor(200 - record.glyphs[0].advance));
      }
    }
    if (c.shadow) {
      // The override replaces the record's own colour for the whole pass.
      for (const auto& q : handler.quads) EXPECT_EQ(q.color, shadow);
      // Drawn from the blurred glyphs, grown on every side, at the offset.
      EXPECT_GE(handler.quads[0].matrix.m[0][2], 3);
      EXPECT_FLOAT_EQ(handler.quads[0].matrix.m[1][2], 24);
    }
    if (c.cache) {
      // The three glyphs share one entry. Each quad is two triangles, so 3 * 6 = 18 indices over 3
      // * 4 = 12 vertices.
      ASSERT_EQ(cache.entries().size(), 1);
      EXPECT_EQ(cache.indices().size(), 18);
      EXPECT_EQ(cache.vertices().size(), 12);
    }
  }
}

TEST_F(TextTest, ADropShadowQuadIsThePlainQuadGrownEvenly) {
  smart_ptr<Font> font = new Font(player.get());
  font->setName("DejaVu Sans");
  smart_ptr<StaticTextDef> holder = new StaticTextDef(player.get(), nullptr);
  smart_ptr<GenericCharacter> character = new GenericCharacter(player.get(), holder.get(), nullptr, 1);
  array<TextGlyphRecord> records;
  records.push_back(layoutRecord(font.get(), "A", 40));
  // The handler is not cleared between the two calls, so quad 0 is the plain glyph and quad 1 its
  // shadow.
  displayGlyphRecords(character.get(), records, nullptr, GlyphDrawOptions());
  const RGBA shadow{0, 0, 0, 255};
  GlyphDrawOptions options;
  options.colorOverride = &shadow;
  options.blurX = 3;
  options.blurY = 3;
  displayGlyphRecords(character.get(), records, nullptr, options);
  ASSERT_EQ(handler.quads.size(), 2u);
  const Rect plain = handler.quads[0].quad;
  const Rect blurred = handler.quads[1].quad;
  // Growth at the right edge is the yardstick for the other three sides, so the test does not
  // depend on how far a blur of 3 reaches.
  const float grow = blurred.x_max - plain.x_max;
  EXPECT_GT(grow, 0);
  EXPECT_NEAR(plain.x_min - blurred.x_min, grow, 1e-3);
  EXPECT_NEAR(plain.y_min - blurred.y_min, grow, 1e-3);
  EXPECT_NEAR(blurred.y_max - plain.y_max, grow, 1e-3);
  // The blurred glyph is a picture of its own, in another part of the atlas.
  EXPECT_FALSE(handler.quads[1].texture == handler.quads[0].texture);
}

TEST_F(TextTest, PerCharacterTransformsChangeOnlyWhatTheySay) {
  smart_ptr<Font> font = new Font(player.get());
  font->setName("DejaVu Sans");
  smart_ptr<StaticTextDef> holder = new StaticTextDef(player.get(), nullptr);
  smart_ptr<GenericCharacter> character = new GenericCharacter(player.get(), holder.get(), nullptr, 1);
  array<TextGlyphRecord> records;
  records.push_back(layoutRecord(font.get(), "AVAW", 20));
  displayGlyphRecords(character.get(), records, nullptr, GlyphDrawOptions());
  // A copy, since the handler's list is cleared before the later passes are compared with it.
  const std::vector<GlyphRecordingHandler::Quad> plain = handler.quads;
  ASSERT_EQ(plain.size(), 4u);

  smart_ptr<ASObject> transforms = new ASObject(player.get());
  smart_ptr<ASObject> half = new ASObject(player.get());
  half->setMember("alpha", ASValue(0.5));
  smart_ptr<ASObject> moved = new ASObject(player.get());
  moved->setMember("x", ASValue(5.0));
  moved->setMember("rotation", ASValue(90.0));
  smart_ptr<ASObject> deep = new ASObject(player.get());
  deep->setMember("rotationY", ASValue(30.0));
  // Keys are character positions counted from 0. The first letter gets no entry and serves as the
  // control.
  transforms->setMember("1", ASValue(half.get()));
  transforms->setMember("2", ASValue(moved.get()));
  transforms->setMember("3", ASValue(deep.get()));
  GlyphDrawOptions options;
  options.transforms = transforms.get();

  // Only under ActionScript 3.
  handler.quads.clear();
  // Without the ActionScript 3 flag the transforms are passed but ignored, so the second letter
  // keeps its full alpha.
  displayGlyphRecords(character.get(), records, nullptr, options);
  ASSERT_EQ(handler.quads.size(), 4u);
  EXPECT_EQ(handler.quads[1].color.a, 255);

  player->setAS3(true);
  handler.quads.clear();
  displayGlyphRecords(character.get(), records, nullptr, options);
  ASSERT_EQ(handler.quads.size(), 4u);
  EXPECT_TRUE(handler.quads[0].matrix == plain[0].matrix);
  EXPECT_EQ(handler.quads[0].color.a, 255);
  // Alpha 0.5 only: half the alpha, the same place.
  EXPECT_EQ(handler.quads[1].color.a, 128);
  EXPECT_TRUE(handler.quads[1].matrix == plain[1].matrix);
  // Moved 5 pixels and turned a quarter about the glyph's own position.
  EXPECT_FLOAT_EQ(handler.quads[2].matrix.m[0][2], plain[2].matrix.m[0][2] + 5);
  EXPECT_FLOAT_EQ(handler.quads[2].matrix.m[1][2], plain[2].matrix.m[1][2]);
  // A quarter turn moves the scale out of the first diagonal cell (cosine 0) into the one below it
  // (sine 1).
  EXPECT_NEAR(handler.quads[2].matrix.m[0][0], 0, 1e-6);
  EXPECT_NEAR(handler.quads[2].matrix.m[1][0], plain[2].matrix.m[0][0], 1e-6);
  // A 3D turn draws under a pushed 3D matrix, popped afterwards.
  EXPECT_EQ(handler.quads[2].stack3D, 0);
  EXPECT_EQ(handler.quads[3].stack3D, 1);
  // What was pushed for the last letter must be popped again, or later drawing would inherit its
  // turn.
  EXPECT_EQ(handler.stack3DSize(), 0);
  player->setAS3(false);
}

TEST_F(TextTest, BitmapFontTextDrawsFromTheRgbaAtlas) {
  folder.write("pixel.fnt", writeFnt(squareFont(26, 8)));
  // The host answers this font name with a bitmap font file from the temporary folder instead of a
  // TrueType one.
  host.files["Pixel"] = folder / "pixel.fnt";
  FontTagFields pixel;
  pixel.name = "Pixel";
  TextRecordFields run;
  run.fontId = 1;
  // 160 twips are 8 pixels, the size the font was made at, and the advances are 8 pixels too.
  run.height = 160;
  run.glyphs = {{0, 160}, {1, 160}};
  SwfBitWriter tags;
  tags.tag(kTagDefineFont3, defineFont2Body(pixel)).tag(kTagDefineText, defineTextBody(2, false, {run}));
  draw(textOf(readTags(tags), 2));
  ASSERT_EQ(handler.quads.size(), 2u);
  // The quads must use the bitmap provider's atlas, not the one that holds glyphs rendered from
  // faces.
  EXPECT_EQ(handler.quads[0].bitmap, bitmaps()->cache()->texture());
  // 8 pixels in a 16-pixel cell, at the atlas corner.
  EXPECT_FLOAT_EQ(handler.quads[0].texture.x_min, 0);
  EXPECT_FLOAT_EQ(handler.quads[0].texture.x_max, 8.0f / bitmaps()->cache()->width());
}

}  // namespace
}  // namespace flinta::testing
