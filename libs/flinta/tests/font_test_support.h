#pragma once

// The text tests' host and handler: a host that maps font names to the DejaVu fonts and to ".fnt"
// fixtures (counting how often each name is asked), and a recording handler that also records
// the glyph quads and uploads of the atlases.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/recording_render_handler.h"
#include "libs/flinta/tests/temp_folder.h"
#include "libs/flinta/tests/test_support.h"

namespace flinta::testing {

inline const std::string kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";
inline const std::string kDejaVuSans = kDejaVuFolder + "DejaVuSans.ttf";
inline const std::string kDejaVuSansBold = kDejaVuFolder + "DejaVuSans-Bold.ttf";

class FontHost : public RecordingHost {
 public:
  // Keys are the name with "B" and "I" appended for the style.
  std::map<std::string, std::string> files;
  std::vector<std::string> asked;

  bool findFontFile(const FontRequest& request, String* path) override {
    std::string key = request.name;
    if (request.bold) key += "B";
    if (request.italic) key += "I";
    asked.push_back(key);
    auto it = files.find(key);
    if (it == files.end()) return false;
    *path = it->second.c_str();
    return true;
  }
  int countLogged(const std::string& text) const {
    int n = 0;
    for (const Line& line : lines) n += line.text.find(text) != std::string::npos;
    return n;
  }
  int countAsked(const std::string& key) const {
    int n = 0;
    for (const std::string& k : asked) n += k == key;
    return n;
  }
};

// A texture of the glyph handler: keeps what was uploaded.
class UploadedBitmap : public RecordedBitmap {
 public:
  using RecordedBitmap::RecordedBitmap;
  void upload(const uint8_t* pixels, int width, int height, int bytesPerPixel) override {
    uploaded.assign(pixels, pixels + size_t(width) * height * bytesPerPixel);
    ++uploads;
  }
  std::vector<uint8_t> uploaded;
  int uploads = 0;
};

class GlyphRecordingHandler : public RecordingRenderHandler {
 public:
  struct Quad {
    Matrix matrix;
    BitmapInfo* bitmap = nullptr;
    Rect quad;
    Rect texture;
    RGBA color;
    // The depth of the handler's 3D stack while the quad was drawn.
    int stack3D = 0;
  };
  BitmapInfo* createBitmapInfo(const BitmapDescriptor& d) override {
    return new UploadedBitmap(d.width, d.height, d.kind, d.name.c_str());
  }
  void drawBitmapQuad(const Matrix& matrix, BitmapInfo* bitmap, const Rect& quad, const Rect& texture,
                      RGBA color) override {
    quads.push_back({matrix, bitmap, quad, texture, color, stack3DSize()});
  }
  std::vector<Quad> quads;
};

// A player on a context with glyph providers of the given atlas size, the host and the handler.
class FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(initialize(&host));
    useProviders(512, 512, 1.0f);
    player = new Player(playerContext());
  }
  void TearDown() override {
    player = nullptr;
    shutdown();
  }
  void useProviders(int atlasWidth, int atlasHeight, float scale, int bitmapSide = 256) {
    GlyphProviderParams params;
    params.firstSize = {atlasWidth, atlasHeight};
    params.scale = scale;
    params.bitmapWidth = bitmapSide;
    params.bitmapHeight = bitmapSide;
    setUpGlyphProviders(playerContext(), params);
  }
  GlyphProvider* faces() { return playerContext()->deviceGlyphProvider; }
  BitmapGlyphProvider* bitmaps() { return playerContext()->bitmapFonts; }

  GlyphRecordingHandler handler;
  FontHost host;
  TempFolder folder;
  smart_ptr<Player> player;
};

}  // namespace flinta::testing
