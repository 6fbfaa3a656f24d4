/*
 * Fonts are built in memory with writeFnt, opened through fnt_font_entity, and the pixels and
 * metrics that come back are compared with what was put in. A table of cases, well formed and
 * broken, runs through one loop; a case leaves the loop early when its file should not open or its
 * glyph should not exist. Further tests cover the advance arithmetic, the writer's own run-length
 * encoder, and a bad file on disk that must be logged.
 */
#include "libs/flinta/fnt_font.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/tests/fnt_writer.h"
#include "libs/flinta/tests/font_test_support.h"

namespace flinta::testing {
namespace {

constexpr uint32_t kRed = fntPixel(255, 0, 0, 255);
constexpr uint32_t kBlue = fntPixel(0, 0, 255, 128);

// One glyph of 2 x 2 pixels at code 'A'.
FntFont twoByTwo(const FntBytes& data) {
  FntFont font;
  font.width = 2;
  font.height = 2;
  font.baseline = 1;
  FntGlyph glyph;
  glyph.left = 1;
  glyph.advance = 3;
  // Non-empty data makes writeFnt copy these bytes as they are and skip its own encoder, which is
  // how malformed packets reach the reader.
  glyph.data = data;
  font.glyphs.push_back(glyph);
  return font;
}

// The highest byte goes out first, so a pixel lies in the file with alpha in front: kBlue is
// 0x80FF0000 and is written as 80 FF 00 00.
void appendPixel(FntBytes* out, uint32_t pixel) { putBig32(out, pixel); }

FntBytes repeatPacket(int count, uint32_t pixel) {
  // The low seven bits hold count - 1, so count must be 1 to 128. A count of 4 gives the byte
  // 0x83.
  FntBytes out = {static_cast<uint8_t>(0x80 | (count - 1))};
  appendPixel(&out, pixel);
  return out;
}

FntBytes literalPacket(const std::vector<uint32_t>& pixels) {
  // Bit 7 has to stay clear, so a literal holds 1 to 128 pixels; two pixels give the byte 0x01,
  // while a 129th would turn the packet into a repeat.
  FntBytes out = {static_cast<uint8_t>(pixels.size() - 1)};
  for (uint32_t p : pixels) appendPixel(&out, p);
  return out;
}

FntBytes concat(std::initializer_list<FntBytes> parts) {
  FntBytes out;
  for (const FntBytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The expectations are read in order: hasGlyph counts only when opens is true, and pixels only
// when hasGlyph is true too.
struct ReaderCase {
  const char* why;
  FntBytes file;
  bool opens;
  int code;  // glyph asked for
  bool hasGlyph;
  std::vector<uint32_t> pixels;
};

std::vector<ReaderCase> readerCases() {
  std::vector<ReaderCase> cases;
  cases.push_back({"a repeat packet (bit 7) repeats one pixel", writeFnt(twoByTwo(repeatPacket(4, kRed))), true, 'A',
                   true, {kRed, kRed, kRed, kRed}});
  cases.push_back({"literal packets give their pixels as they come",
                   writeFnt(twoByTwo(concat({literalPacket({kRed, kBlue}), literalPacket({kBlue, kRed})}))), true, 'A',
                   true, {kRed, kBlue, kBlue, kRed}});
  cases.push_back({"decoding stops after W x H pixels",
                   writeFnt(twoByTwo(concat({repeatPacket(3, kBlue), repeatPacket(100, kRed)}))), true, 'A', true,
                   {kBlue, kBlue, kBlue, kRed}});
  // The second packet's byte 3 announces four pixels but only two bytes follow, less than one
  // pixel, so pixels 1 to 3 keep the value 0.
  cases.push_back({"a packet cut by the span's end leaves the rest empty",
                   writeFnt(twoByTwo(concat({literalPacket({kRed}), FntBytes{3, 0, 0}}))), true, 'A', true,
                   {kRed, 0, 0, 0}});
  cases.push_back({"a code outside the glyphs", writeFnt(twoByTwo(repeatPacket(4, kRed))), true, 'B', false, {}});
  FntFont empty = twoByTwo({});
  // An absent glyph gets an empty body, so both offsets of the table are 48, the first byte after
  // the header and two offsets.
  empty.glyphs[0].present = false;
  cases.push_back({"equal offsets mean no glyph", writeFnt(empty), true, 'A', false, {}});

  FntFont lying = twoByTwo(repeatPacket(4, kRed));
  // The table would need 4 * (0x40000000 + 1) = 0x100000004 bytes, which cut to 32 bits is 4 and
  // would seem to fit. The size check has to be done in wider arithmetic.
  lying.countOverride = 0x40000000;
  cases.push_back({"a count whose offset table passes the file's end", writeFnt(lying), false, 'A', false, {}});
  FntFont past = twoByTwo(repeatPacket(4, kRed));
  past.offsetOverrides = {{1, 100000}};
  cases.push_back({"a span past the file's end", writeFnt(past), false, 'A', false, {}});
  FntFont backwards = squareFont(2, 2);
  // The true offsets are 52, 61 and 70 in a file of 70 bytes. With these values the table reads
  // 70, 60, 70: no offset passes the end, so only the order can make the reader refuse.
  backwards.offsetOverrides = {{0, 70}, {1, 60}};
  cases.push_back({"spans out of order", writeFnt(backwards), false, 'A', false, {}});
  FntFont intoHeader = twoByTwo(repeatPacket(4, kRed));
  intoHeader.offsetOverrides = {{0, 4}};
  cases.push_back({"a span inside the header", writeFnt(intoHeader), false, 'A', false, {}});
  FntFont wide = twoByTwo(repeatPacket(4, kRed));
  wide.width = 5000;
  cases.push_back({"a side above 1024", writeFnt(wide), false, 'A', false, {}});
  FntFont flat = twoByTwo(repeatPacket(4, kRed));
  flat.height = 0;
  cases.push_back({"a side of 0", writeFnt(flat), false, 'A', false, {}});
  FntBytes cut = writeFnt(twoByTwo(repeatPacket(4, kRed)));
  cut.resize(30);
  cases.push_back({"a file cut inside the header", cut, false, 'A', false, {}});
  FntFont noEm = twoByTwo(repeatPacket(4, kRed));
  noEm.emSize = 0;
  cases.push_back({"an em size of 0", writeFnt(noEm), true, 'A', true, {kRed, kRed, kRed, kRed}});
  return cases;
}

TEST(FntFontTest, WrittenFilesGiveTheirGlyphsAndPixels) {
  for (const ReaderCase& c : readerCases()) {
    SCOPED_TRACE(c.why);
    smart_ptr<fnt_font_entity> font = new fnt_font_entity("memory.fnt");
    // A failed ASSERT ends the whole test, so the cases after it in the table do not run.
    ASSERT_EQ(font->openBytes(c.file.data(), static_cast<int64_t>(c.file.size())), c.opens);
    if (!c.opens) continue;
    // Every em size gives a line height of 1024.
    EXPECT_EQ(font->lineHeight(), 1024.0f);
    array<uint32_t> pixels;
    BitmapGlyphMetrics metrics;
    ASSERT_EQ(font->getGlyph(&pixels, c.code, 16, &metrics), c.hasGlyph);
    if (!c.hasGlyph) continue;
    EXPECT_EQ(std::vector<uint32_t>(pixels.begin(), pixels.end()), c.pixels);
    EXPECT_EQ(metrics.left, 1);
    EXPECT_EQ(metrics.baseline, 1);
    EXPECT_EQ(metrics.width, 2);
    EXPECT_EQ(metrics.height, 2);
    EXPECT_EQ(metrics.advance, 1024 / 16 * 3);
  }
}

TEST(FntFontTest, AdvancesTakeTheAdjustmentAndTheSize) {
  FntFont font = squareFont(1, 4);
  font.glyphs[0].left = 1;
  font.glyphs[0].advance = 9;
  font.adjustment = -2;
  const FntBytes file = writeFnt(font);
  smart_ptr<fnt_font_entity> entity = new fnt_font_entity("memory.fnt");
  ASSERT_TRUE(entity->openBytes(file.data(), static_cast<int64_t>(file.size())));
  BitmapGlyphMetrics metrics;
  ASSERT_TRUE(entity->getGlyph(nullptr, 'A', 10, &metrics));
  // The expected value is 102.4 * 7 = 716.8, cut to 716. Dividing as integers would give 102 * 7 =
  // 714, so the scale must keep its fraction.
  EXPECT_EQ(metrics.advance, static_cast<int>(1024.0 / 10 * (9 - 2 - 1 + 1)));
  EXPECT_FALSE(entity->getGlyph(nullptr, 'A', 0, &metrics));
  // An adjustment near the 32-bit limit at size 1 stays a whole number of units.
  font.adjustment = 0x7FFFFFF0;
  const FntBytes lying = writeFnt(font);
  smart_ptr<fnt_font_entity> huge = new fnt_font_entity("memory.fnt");
  ASSERT_TRUE(huge->openBytes(lying.data(), static_cast<int64_t>(lying.size())));
  ASSERT_TRUE(huge->getGlyph(nullptr, 'A', 1, &metrics));
  // The sum is near 2^31 and times 1024 far beyond an int, where the conversion from floating
  // point is undefined in C++. The advance is expected to stop at 2^30.
  EXPECT_EQ(metrics.advance, 1 << 30);
  EXPECT_FALSE(entity->getGlyph(nullptr, 'A', -3, &metrics));
}

TEST(FntFontTest, TheEncoderRoundTripsThroughTheReader) {
  FntFont font;
  font.width = 5;
  font.height = 3;
  FntGlyph glyph;
  glyph.advance = 5;
  // The six red pixels run past the five-pixel row into the next one and become one repeat packet
  // (0x85); the nine different ones become one literal (0x08). This takes both branches of the
  // encoder.
  for (int i = 0; i < 15; ++i) glyph.pixels.push_back(i < 6 ? kRed : fntPixel(static_cast<uint8_t>(i), 1, 2, 3));
  font.glyphs.push_back(glyph);
  const FntBytes file = writeFnt(font);
  smart_ptr<fnt_font_entity> entity = new fnt_font_entity("memory.fnt");
  ASSERT_TRUE(entity->openBytes(file.data(), static_cast<int64_t>(file.size())));
  array<uint32_t> pixels;
  BitmapGlyphMetrics metrics;
  ASSERT_TRUE(entity->getGlyph(&pixels, 'A', 5, &metrics));
  EXPECT_EQ(std::vector<uint32_t>(pixels.begin(), pixels.end()), glyph.pixels);
}

TEST(FntFontTest, AnUnreadableFileIsReportedAndLeftUnopened) {
  FontHost host;
  TempFolder folder;
  // Three bytes are fewer than the 40 of the header, and open() has to read them from the disk,
  // unlike openBytes in the tests above.
  folder.write("bad.fnt", {1, 2, 3});
  smart_ptr<fnt_font_entity> font = new fnt_font_entity((folder / "bad.fnt").c_str());
  EXPECT_FALSE(font->open());
  EXPECT_EQ(host.countLogged("is no font the player can read"), 1);
}

}  // namespace
}  // namespace flinta::testing
