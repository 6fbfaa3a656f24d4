// The real height of faces whose glyphs lie far from the baseline: TrueType fonts made for the
// test with fontTools, where the face's ascender and descender must stand in for the ink.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/stream/memory_stream.h"
#include "engine/text/font.h"
#include "engine/text/freetype_bitmap.h"
#include "engine/text/tests/text_test_support.h"

namespace kovo::text {
namespace {

// Writes the fonts into the folder given as its argument; exit status 3 without fontTools.
// Units per em 1000; hhea and OS/2 ascender 900, descender -300 (1200 units together).
const char* const kMakeFonts = R"PY(
import os, sys
try:
    from fontTools.fontBuilder import FontBuilder
    from fontTools.pens.ttGlyphPen import TTGlyphPen
except ImportError:
    sys.exit(3)

def box(x0, y0, x1, y1):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0)); pen.lineTo((x0, y1)); pen.lineTo((x1, y1)); pen.lineTo((x1, y0)); pen.closePath()
    return pen.glyph()

def empty():
    return TTGlyphPen(None).glyph()

def build(name, glyphs, cmap):
    order = ['.notdef'] + [g for g, _ in glyphs]
    outlines = {'.notdef': empty()}
    outlines.update(dict(glyphs))
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(outlines)
    fb.setupHorizontalMetrics({g: (600, 0 if g in ('.notdef', 'space') else 100) for g in order})
    fb.setupHorizontalHeader(ascent=900, descent=-300)
    fb.setupNameTable({'familyName': 'RealHeight', 'styleName': 'Regular'})
    fb.setupOS2(sTypoAscender=900, sTypoDescender=-300, sTypoLineGap=0, usWinAscent=900, usWinDescent=300)
    fb.setupPost()
    fb.save(os.path.join(sys.argv[1], name))

high = ('high', box(100, 7000, 500, 8000))    # top 8000 units: 320 px at 40 px
low = ('low', box(100, -9000, 500, -8000))    # top -8000 units
near = ('near', box(100, 0, 500, 700))        # an ordinary capital, 700 units tall
blank = ('space', empty())                    # no outline at all
build('far.ttf', [high, low], {0x41: 'high', 0x42: 'low'})
build('far_space.ttf', [high, low, blank], {0x41: 'high', 0x42: 'low', 0x20: 'space'})
build('near.ttf', [high, near], {0x41: 'high', 0x43: 'near'})
)PY";

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RealHeightFallbackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "kovo_real_height_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    const std::string script = folder + "/make_fonts.py";
    {
      std::ofstream out(script);
      out << kMakeFonts;
    }
    // The python3 first on the path may be another installation than the system's, which is the
    // one python3-fonttools installs into.
    bool havePython = false;
    for (const char* python : {"python3", "/usr/bin/python3"}) {
      if (std::system(("command -v " + std::string(python) + " >/dev/null 2>&1").c_str()) != 0) continue;
      havePython = true;
      const int status = std::system((std::string(python) + " '" + script + "' '" + folder + "'").c_str());
      ASSERT_TRUE(WIFEXITED(status)) << status;
      if (WEXITSTATUS(status) == 3) continue;
      ASSERT_EQ(WEXITSTATUS(status), 0) << "the font script failed under " << python;
      made = true;
      break;
    }
    if (!havePython) GTEST_SKIP() << "python3 is not installed";
    if (!made) GTEST_SKIP() << "fontTools (python3-fonttools) is not installed";
    FreetypeBitmap::ClearRealHeightCache();
  }
  void TearDown() override {
    if (!folder.empty()) std::system(("rm -rf '" + folder + "'").c_str());
  }
  std::vector<uint8_t> Load(const char* name) {
    std::vector<uint8_t> bytes = ReadFile(folder + "/" + name);
    EXPECT_GT(bytes.size(), 100u) << name;
    return bytes;
  }

  std::string folder;
  bool made = false;
};

TEST_F(RealHeightFallbackTest, FarGlyphsFallBackToAscenderAndDescender) {
  struct Case {
    const char* file;
    const char* faceName;
    int32_t units;  // the expected real height in font units
  };
  const Case cases[] = {
      {"far.ttf", "RealHeightFar.ttf", 1200},             // nothing within reach: 900 - (-300)
      {"far_space.ttf", "RealHeightFarSpace.ttf", 1200},  // an empty glyph is no ink either
      {"near.ttf", "RealHeightNear.ttf", 700},            // the far glyph is left out, the near one counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = Load(c.file);
    FreetypeBitmap bitmap;
    ASSERT_TRUE(bitmap.Open(c.faceName, bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(bitmap.SetPixelSize(40));
    EXPECT_EQ(bitmap.ComputeRealHeight(), c.units * 40 / 1000);
    // Another size scales the cached height in font units.
    ASSERT_TRUE(bitmap.SetPixelSize(25));
    EXPECT_EQ(bitmap.ComputeRealHeight(), c.units * 25 / 1000);
  }
}

TEST_F(RealHeightFallbackTest, FontMetricsCarryTheFallback) {
  const std::vector<uint8_t> bytes = Load("far.ttf");
  testing::FakeTextureSource textures;
  FontDesc desc;
  desc.kind = kFontTrueType;
  desc.name = "RealHeightFarFont.ttf";
  desc.pixelSize = 50;
  desc.pageSize = 256;
  desc.pageCount = 1;
  Font font(desc);
  auto* stream = new stream::MemoryStream();
  stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream->Seek(0);
  ASSERT_TRUE(font.SetStream(stream));
  ASSERT_TRUE(font.Load());
  // Without a task manager the height is measured during the load: 1200 units at 50 px per 1000.
  EXPECT_EQ(font.GetMetrics().lineHeight, 60);
}

}  // namespace
}  // namespace kovo::text
