/*
 * Checks what Stream makes of bytes: bit fields, numbers, strings, records and tag headers,
 * including input that ends too soon or states false lengths. Most tests are tables in which
 * SwfBitWriter produces the bytes, a lambda reads them into a text, and both the text and the
 * final position are compared, since a reader can return the right value and still leave the next
 * one misplaced. The later tests open and close tags in sequence, because an open tag sets the
 * limit for the reads inside it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/flinta/file.h"
#include "libs/flinta/stream.h"
#include "data/writers/swf_writer.h"
#include "libs/flinta/tests/test_support.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::SwfBitWriter;

// Values read in order (a braced list is evaluated left to right), joined by spaces.
std::string join(std::initializer_list<std::string> values) {
  std::string text;
  for (const std::string& v : values) text += (text.empty() ? "" : " ") + v;
  return text;
}
// Bool and 8-bit values are promoted to int and print as numbers, so true gives "1"; floats get
// six decimals, as in "1.000000".
template <class T>
std::string str(T value) {
  return std::to_string(value);
}

// A stream over bytes in memory; setDataEnd at the data's size.
struct StreamFixture {
  // The members are initialised in the order they are declared: the copy of the data first, then
  // the file over that copy's memory, then the stream over the file. Declaring them in another
  // order would create the file from a vector that does not exist yet.
  explicit StreamFixture(const Bytes& data) : bytes(data), file(createMemoryFile(bytes.data(), static_cast<int>(bytes.size()))), stream(file, false) {
    stream.setDataEnd(static_cast<int>(bytes.size()));
  }
  // The fixture owns the file and deletes it here.
  ~StreamFixture() { delete file; }
  Bytes bytes;
  File* file;
  Stream stream;
};

// One table of written bytes -> values and positions.
TEST(Stream, ReadsTheseValuesAndStopsHere) {
  // The first row in bits: 101 and 10101 fill byte 0, then 01 and six filler bits fill byte 1. The
  // 7-bit field takes its last two bits from byte 1, readU8 skips the filler, and 0xAB = 171 is
  // read from byte 2, which ends at position 3. In the row past the data, the single byte 0x01
  // still gives 1 as the low half of a 16-bit value, and the position stays at 1.
  const struct {
    const char* why;
    Bytes bytes;
    std::function<std::string(Stream&)> read;  // the values read, as text
    std::string values;
    // Bytes, not bits: a byte of which one bit was read counts as passed, as the readSInt(1) row
    // shows.
    int position;
  } cases[] = {
      {"3 + 7 bits then readU8: the 7-bit field spans two bytes, the rest of the second is dropped",
       SwfBitWriter().ub(5, 3).ub(0x55, 7).ub(0x3F, 6).u8(0xAB).bytes(),
       [](Stream& s) { return join({str(s.readUInt(3)), str(s.readUInt(7)), str(s.readU8())}); },
       "5 85 171", 3},
      {"readSInt(1) of a set bit is -1; readSInt(0) is 0 and reads nothing", {0x80},
       [](Stream& s) { return join({str(s.readSInt(0)), str(s.readSInt(1))}); }, "0 -1", 1},
      {"readSInt sign-extends", SwfBitWriter().sb(-3, 5).sb(3, 5).bytes(),
       [](Stream& s) { return join({str(s.readSInt(5)), str(s.readSInt(5))}); }, "-3 3", 2},
      {"32-bit field", SwfBitWriter().ub(0xDEADBEEF, 32).bytes(), [](Stream& s) { return std::to_string(s.readUInt(32)); },
       std::to_string(0xDEADBEEFu), 4},
      {"little-endian integers", SwfBitWriter().u16(0xFFFE).u32(0x80000001u).u64(0x0102030405060708ull).bytes(),
       [](Stream& s) {
         // The sign comes from the top bit of each width: 0xFFFE is -2, and 0x80000001 is
         // -2147483647. The position is 2 + 4 + 8 = 14.
         return join({str(s.readS16()), str(s.readS32()), str(s.readU64())});
       },
       "-2 -2147483647 72623859790382856", 14},
      {"fixed 16.16", SwfBitWriter().fixed(-1.5).bytes(), [](Stream& s) { return std::to_string(s.readFixed()); }, "-1.500000", 4},
      {"half floats 0x3C00 and 0xC000", SwfBitWriter().u16(0x3C00).u16(0xC000).bytes(),
       [](Stream& s) { return join({str(s.readHalfFloat()), str(s.readHalfFloat())}); }, "1.000000 -2.000000", 4},
      {"half float exponent 31 is an ordinary value", SwfBitWriter().u16(0x7C00).bytes(),
       [](Stream& s) { return std::to_string(s.readHalfFloat()); }, "65536.000000", 2},
      {"encoded U32 0x7F: one byte", {0x7F, 0x01}, [](Stream& s) { return std::to_string(s.readEncodedU32()); }, "127", 1},
      {"encoded U32 0x80 0x01 is 128", {0x80, 0x01}, [](Stream& s) { return std::to_string(s.readEncodedU32()); }, "128", 2},
      {"encoded U32 fifth byte ends it whatever its bit 7", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
       [](Stream& s) { return std::to_string(s.readEncodedU32()); }, std::to_string(0xFFFFFFFFu), 5},
      {"variable count: byte, or 255 and a 16-bit count", {7, 0xFF, 0x34, 0x12},
       [](Stream& s) { return join({str(s.readVariableCount()), str(s.readVariableCount())}); }, "7 4660", 4},
      {"byte reads align", {0xC0, 0x22}, [](Stream& s) { return join({str(s.readBool()), str(s.readU8())}); }, "1 34", 2},
      {"strings", SwfBitWriter().string("name").stringWithLength("abc").bytes(),
       [](Stream& s) {
         // The first string ends at its zero byte and takes 5 bytes; the second has a length byte
         // in front and takes 4, which makes 9.
         String a, b;
         s.readString(&a);
         s.readStringWithLength(&b);
         return std::string(a.c_str()) + "|" + b.c_str();
       },
       "name|abc", 9},
      {"reads past the data give zeros", {0x01},
       [](Stream& s) { return join({str(s.readU16()), str(s.readU32()), str(s.readUInt(9))}); },
       "1 0 0", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // A new stream for each case, so no leftover bits or position carry over.
    StreamFixture f(c.bytes);
    EXPECT_EQ(c.read(f.stream), c.values);
    EXPECT_EQ(f.stream.getPosition(), c.position);
  }
}

TEST(Stream, RecordsReadBackAsWritten) {
  const struct {
    const char* why;
    Bytes bytes;
    std::function<std::string(Stream&)> read;
    std::string values;
  } cases[] = {
      {"RECT in twips to pixels", SwfBitWriter().rect(0, 2000, 0, 400).bytes(),
       [](Stream& s) {
         // Twenty twips make a pixel: 2000 becomes 100 and 400 becomes 20.
         Rect r;
         s.readRect(&r);
         char t[200];
         std::snprintf(t, sizeof(t), "%g %g %g %g", r.x_min, r.x_max, r.y_min, r.y_max);
         return std::string(t);
       },
       "0 100 0 20"},
      {"RECT with negative values", SwfBitWriter().rect(-20, 10, -400, 0).bytes(),
       [](Stream& s) {
         Rect r;
         s.readRect(&r);
         char t[200];
         std::snprintf(t, sizeof(t), "%g %g %g %g", r.x_min, r.x_max, r.y_min, r.y_max);
         return std::string(t);
       },
       "-1 0.5 -20 0"},
      {"MATRIX with only a zero translation size: identity, nothing present",
       SwfBitWriter().matrix({}).bytes(),
       [](Stream& s) {
         // The result tells whether the record held anything, not whether it could be read. A
         // false here goes with an identity matrix, and the record's bytes are still consumed.
         Matrix m;
         const bool present = s.readMatrix(&m);
         return join({str(present), str(m.isIdentity())});
       },
       "0 1"},
      {"MATRIX with scale, rotation and translation",
       SwfBitWriter().matrix({true, 2.0, 0.5, true, 0.25, -0.75, 200, -40}).bytes(),
       [](Stream& s) {
         // The first rotation value, 0.25, lands in m[1][0] and the second, -0.75, in m[0][1].
         // Swapping them would turn shapes the other way. The translation of 200 and -40 twips
         // becomes 10 and -2 pixels.
         Matrix m;
         const bool present = s.readMatrix(&m);
         char t[200];
         std::snprintf(t, sizeof(t), "%d %g %g %g / %g %g %g", present, m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0], m.m[1][1], m.m[1][2]);
         return std::string(t);
       },
       "1 2 -0.75 10 / 0.25 0.5 -2"},
      {"CXFORM multipliers of 255 are 1.0; alpha add is 1",
       [] {
         // The writer takes pointers to the vectors, so this lambda, called on the spot, keeps
         // them alive until the bytes are built.
         std::vector<int32_t> mult{255, 255, 255}, add{10, -20, 30};
         return SwfBitWriter().cxform(false, &mult, &add).bytes();
       }(),
       [](Stream& s) {
         CxForm c;
         const bool present = s.readCxForm(&c, false);
         char t[200];
         std::snprintf(t, sizeof(t), "%d %g %g %g %g / %g %g %g %g", present, c.m[0][0], c.m[1][0], c.m[2][0], c.m[3][0], c.m[0][1],
                       c.m[1][1], c.m[2][1], c.m[3][1]);
         return std::string(t);
       },
       "1 1 1 1 1 / 10 -20 30 1"},
      {"CXFORMWITHALPHA multipliers of 256 are 1.0",
       [] {
         // With alpha the divisor is 256 and not 255: 128 gives 0.5 and 64 gives 0.25. No offsets
         // are written, so the alpha offset reads as 0.
         std::vector<int32_t> mult{256, 128, 256, 64};
         return SwfBitWriter().cxform(true, &mult, nullptr).bytes();
       }(),
       [](Stream& s) {
         CxForm c;
         const bool present = s.readCxForm(&c, true);
         char t[200];
         std::snprintf(t, sizeof(t), "%d %g %g %g %g / %g", present, c.m[0][0], c.m[1][0], c.m[2][0], c.m[3][0], c.m[3][1]);
         return std::string(t);
       },
       "1 1 0.5 1 0.25 / 0"},
      {"empty CXFORM reports nothing", SwfBitWriter().cxform(false, nullptr, nullptr).bytes(),
       [](Stream& s) {
         CxForm c;
         return join({str(s.readCxForm(&c, false)), str(c.isIdentity())});
       },
       "0 1"},
      {"colours by tag: RGB up to 22, RGBA after; gradient records",
       SwfBitWriter().rgb(1, 2, 3).rgba(4, 5, 6, 7).gradientRecord(9, 10, 11, 12, 0, false).gradientRecord(13, 14, 15, 16, 17, true).bytes(),
       [](Stream& s) {
         // The tag number decides how many bytes a colour takes: three for 22, with alpha set to
         // 255, and four for 32. The gradient records follow the same rule after their ratio byte.
         // A wrong choice would shift all the values behind it.
         RGBA a, b;
         gradientRecord g1, g2;
         s.readColor(&a, 22);
         s.readColor(&b, 32);
         s.readGradientRecord(&g1, 2);
         s.readGradientRecord(&g2, 32);
         char t[128];
         std::snprintf(t, sizeof(t), "%d %d %d %d|%d %d %d %d|%d:%d %d %d %d|%d:%d %d %d %d", a.r, a.g, a.b, a.a, b.r, b.g, b.b, b.a, g1.ratio,
                       g1.color.r, g1.color.g, g1.color.b, g1.color.a, g2.ratio, g2.color.r, g2.color.g, g2.color.b, g2.color.a);
         return std::string(t);
       },
       "1 2 3 255|4 5 6 7|9:10 11 12 255|13:14 15 16 17"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    StreamFixture f(c.bytes);
    EXPECT_EQ(c.read(f.stream), c.values);
    // No row states a position, because each record must be consumed to its last byte, padding
    // bits included.
    EXPECT_EQ(f.stream.getPosition(), static_cast<int>(c.bytes.size()));
  }
  // A record that nothing was read into starts as opaque white at ratio 0.
  gradientRecord fresh;
  EXPECT_EQ(fresh.ratio, 0);
  EXPECT_EQ(fresh.color, (RGBA{255, 255, 255, 255}));
}

TEST(Stream, TagHeadersShortAndLong) {
  // A header holds the type above the low six bits and the length in them; 63 there means that the
  // length follows in 32 bits. 0x007F is 1 * 64 + 63, so its tag ends at 2 + 4 + 5 = 11, one byte
  // before the data does. In the last row a length of 3 uses the long form, which gives 6 + 3 = 9.
  const struct {
    const char* why;
    Bytes bytes;
    int type;
    int end;
  } cases[] = {
      {"0x007F: type 1, length 63, a 32-bit length follows", SwfBitWriter().u16(0x007F).u32(5).raw({1, 2, 3, 4, 5, 6}).bytes(), 1, 11},
      {"length 62 is the short form", SwfBitWriter().u16((9 << 6) | 62).raw(Bytes(70, 0)).bytes(), 9, 64},
      {"long form of a short length", SwfBitWriter().tagHeader(26, 3, true).raw({1, 2, 3}).bytes(), 26, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    StreamFixture f(c.bytes);
    EXPECT_EQ(f.stream.openTag(), c.type);
    EXPECT_EQ(f.stream.getTagEndPosition(), c.end);
    // Reads a single byte of the body, so closeTag has to skip the rest and not merely stay where
    // reading stopped.
    f.stream.readU8();
    f.stream.closeTag();
    EXPECT_EQ(f.stream.getPosition(), c.end);
  }
}

// A movie's tag loop: open, close, until the end tag or the data's end; a bound on the steps
// catches a loop that goes on for ever.
std::vector<std::pair<int, int>> walkTags(Stream& stream) {
  // Each entry is a tag's type and its extent, counted from the start of its header.
  std::vector<std::pair<int, int>> tags;
  for (int steps = 0; steps < 1000 && stream.getPosition() < stream.dataEnd(); ++steps) {
    const int start = stream.getPosition();
    const int type = stream.openTag();
    tags.push_back({type, stream.getTagEndPosition() - start});
    stream.closeTag();
    if (type == 0) break;
  }
  return tags;
}

TEST(Stream, LyingTagLengthsAreClamped) {
  {
    // Added in 32 bits to the position 6 after the header, this length would wrap to -10 and send
    // the loop back. Cut to the data's end, the tag also swallows the header written after it, so
    // a single tag is seen.
    SCOPED_TRACE("length 0xFFFFFFF0: one step to the data end, no loop");
    StreamFixture f(SwfBitWriter().tagHeader(10, 0xFFFFFFF0u, true).raw({1, 2, 3}).tagHeader(1, 0).bytes());
    const auto tags = walkTags(f.stream);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(tags[0].first, 10);
    EXPECT_EQ(f.stream.getPosition(), static_cast<int>(f.bytes.size()));
  }
  {
    SCOPED_TRACE("an inner tag running past its container ends with it");
    // States 100 bytes but brings two.
    const Bytes inner = SwfBitWriter().tagHeader(26, 100).raw({1, 2}).bytes();
    SwfBitWriter w;
    w.tag(39, SwfBitWriter().u16(1).u16(1).raw(inner).bytes()).tagHeader(1, 0).tagHeader(0, 0);
    StreamFixture f(w.bytes());
    EXPECT_EQ(f.stream.openTag(), 39);
    const int outerEnd = f.stream.getTagEndPosition();
    // Steps over the container's two 16-bit fields, behind which its inner tags begin.
    f.stream.readU16();
    f.stream.readU16();
    EXPECT_EQ(f.stream.openTag(), 26);
    EXPECT_EQ(f.stream.getTagEndPosition(), outerEnd);
    // Closes the inner tag and then the outer one, in the reverse of the order in which they were
    // opened.
    f.stream.closeTag();
    f.stream.closeTag();
    EXPECT_EQ(f.stream.getPosition(), outerEnd);
    EXPECT_EQ(f.stream.openTag(), 1) << "the next outer tag follows";
  }
}

TEST(Stream, StringReadsStopAtTheTagEnd) {
  testing::RecordingHost host;
  SwfBitWriter w;
  // The body lies at bytes 2 to 4, and the text goes on outside the tag up to a zero byte, so a
  // read that ignored the tag's end would give "abcdef".
  w.tag(11, {'a', 'b', 'c'}).raw({'d', 'e', 'f', 0});  // no terminator inside the tag
  StreamFixture f(w.bytes());
  f.stream.openTag();
  String s;
  f.stream.readString(&s);
  EXPECT_STREQ(s.c_str(), "abc") << "unterminated string ends at the tag end";
  f.stream.closeTag();
  // Going back to 0 and opening the tag again sets the limit anew, which the length checks below
  // depend on.
  f.stream.setPosition(0);
  f.stream.openTag();
  String view;
  EXPECT_FALSE(f.stream.readStringBytes(4, &view)) << "more bytes than the tag holds";
  EXPECT_TRUE(view.empty());
  EXPECT_FALSE(f.stream.readStringBytes(-1, &view));
  // 2 is the start of the body, just after the short header.
  f.stream.setPosition(2);
  ASSERT_TRUE(f.stream.readStringBytes(3, &view));
  EXPECT_STREQ(view.c_str(), "abc");
  EXPECT_FALSE(view.ownsText()) << "a view of the stream's buffer";
  // Appending to a copy of the view must change neither the view nor the stream's bytes; the same
  // is then tried on the view itself, and reading the three bytes again shows whether they are
  // intact.
  String kept = view;
  kept += "!";
  EXPECT_STREQ(kept.c_str(), "abc!");
  view += "?";
  EXPECT_STREQ(view.c_str(), "abc?") << "appending copies the text first";
  f.stream.setPosition(2);
  String again;
  f.stream.readStringBytes(3, &again);
  EXPECT_STREQ(again.c_str(), "abc") << "the stream's buffer was not written through the view";
  f.stream.setPosition(2);
  String cut;
  f.stream.readStringWithLength(&cut);  // length byte 'a' = 97, far past the tag
  // After the length byte only "b" and "c" are left in the tag, so the 97 is cut to 2.
  EXPECT_EQ(cut.length(), 2);
}

}  // namespace
}  // namespace flinta
