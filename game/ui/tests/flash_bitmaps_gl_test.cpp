// The player's bitmaps as engine textures on Mesa (what each request kind keeps, the texture
// made on the first draw, a "Native" buffer decoded, a host bitmap loaded from its ".tga"), and
// the once-a-frame upload of the glyph atlas into its two textures.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/log.h"
#include "engine/video/tests/image_fixtures.h"
#include "game/ui/flash_host.h"
#include "game/ui/tests/flash_gl_fixture.h"
#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/image.h"
#include "libs/flinta/membuf.h"
#include "libs/flinta/player.h"
#include "libs/flinta/tests/temp_folder.h"

namespace kovo::ui::test {
namespace {

using FlashBitmapsGL = FlashGLTest;

// Rows and requests run through one handler without opening a frame: getTexture() alone makes the
// texture, so nothing has to be drawn. Format and name follow the image's kind, as in the RGB row,
// which expects "Unnamed888" and kTexRGB888.
TEST_F(FlashBitmapsGL, EachRequestKindKeepsItsSourceAndBecomesItsTextureOnTheFirstDraw) {
  auto handler = MakeHandler();
  struct Row {
    const char* why;
    flinta::ImageBase* image;
    const char* name;  // texture name; null: no texture
    uint32_t format;
  } rows[] = {
      {"an RGB image", flinta::createImageRGB(5, 3), "Unnamed888", video::kTexRGB888},
      {"an RGBA image", flinta::createImageRGBA(5, 3), "Unnamed8888", video::kTexRGBA8888},
      {"an alpha image", flinta::createImageAlpha(5, 3), "Unnamed8", video::kTexA8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    flinta::BitmapDescriptor request;
    request.kind = flinta::BitmapDescriptor::kImage;
    request.width = 5, request.height = 3;
    request.image = row.image;
    flinta::smart_ptr<flinta::BitmapInfo> made = handler->createBitmapInfo(request);
    // The source image is gone before the bitmap is first looked at. The checks below, the
    // texture's creation included, therefore depend on the pixels createBitmapInfo() took for
    // itself.
    delete row.image;
    auto* bitmap = static_cast<FlashBitmapInfo*>(made.get());
    EXPECT_FALSE(bitmap->image().empty()) << "the pixels are copied";
    EXPECT_FALSE(bitmap->hasTexture()) << "no texture before the first draw";
    const video::TexturePtr texture = bitmap->getTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName().c_str(), row.name);
    EXPECT_EQ(texture->GetFormat(), row.format);
    EXPECT_EQ(texture->GetWidth(), 5);
    EXPECT_EQ(bitmap->getTexture(), texture) << "made once";
  }

  // The object request hands over raw bytes with a name. Any name other than kNativeName, here
  // "SomeObject", leaves the bytes kept but undecoded, so getTexture() must give null and not try
  // to read three bytes as a picture.
  flinta::BitmapDescriptor object;
  object.kind = flinta::BitmapDescriptor::kObject;
  object.width = object.height = 4;
  const uint8_t bytes[3] = {1, 2, 3};
  flinta::membuf buffer(bytes, 3);
  object.object = &buffer;
  object.name = "SomeObject";
  flinta::smart_ptr<flinta::BitmapInfo> kept = handler->createBitmapInfo(object);
  EXPECT_EQ(static_cast<FlashBitmapInfo*>(kept.get())->buffer().size(), 3u) << "a buffer is copied";
  EXPECT_EQ(static_cast<FlashBitmapInfo*>(kept.get())->getTexture(), nullptr) << "an unnamed buffer draws no texture";

  // A render target request carries neither image nor buffer. It still yields a bitmap object, so
  // callers get something to hold, but with an empty image and a null texture.
  flinta::BitmapDescriptor target;
  target.kind = flinta::BitmapDescriptor::kRenderTarget;
  target.width = target.height = 8;
  flinta::smart_ptr<flinta::BitmapInfo> nothing = handler->createBitmapInfo(target);
  EXPECT_TRUE(static_cast<FlashBitmapInfo*>(nothing.get())->image().empty());
  EXPECT_EQ(static_cast<FlashBitmapInfo*>(nothing.get())->getTexture(), nullptr);
}

// Two routes to the same picture are compared in one frame: bytes in memory that are decoded, and
// a file found by name through the stream manager. The same four colours must appear in both
// quads, which also shows that neither route flips or swaps rows.
TEST_F(FlashBitmapsGL, ANativeBufferIsDecodedAndAHostBitmapIsItsTgaTexture) {
  if (!video::testing::HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  flinta::testing::TempFolder folder;
  // 2 x 2: red, green / blue, white, scaled up to the quads below.
  const std::string picture = "-size 2x2 xc:black -fill red -draw 'point 0,0' -fill lime -draw 'point 1,0' "
                              "-fill blue -draw 'point 0,1' -fill white -draw 'point 1,1'";
  ASSERT_TRUE(video::testing::Run("convert " + picture + " '" + (folder / "native.png") + "'"));
  ASSERT_TRUE(video::testing::Run("convert " + picture + " -orient TopLeft -depth 8 '" + (folder / "car_01.tga") + "'"));
  // The texture is looked up through mounted folders, so the temporary folder has to be mounted
  // before the host bitmap asks for its texture. Keeping the mount in the fixture's list lets
  // TearDown() unmount it.
  mounts.push_back(stream::StreamMgr::GetInstance().Mount(String(folder.path().c_str()), String()));
  auto handler = MakeHandler();

  const std::vector<uint8_t> png = folder.read("native.png");
  flinta::membuf buffer(png.data(), static_cast<int>(png.size()));
  flinta::BitmapDescriptor native;
  native.kind = flinta::BitmapDescriptor::kObject;
  native.width = native.height = 2;
  native.object = &buffer;
  // This name is what selects decoding; compare "SomeObject" in the test above, whose buffer draws
  // nothing.
  native.name = FlashBitmapInfo::kNativeName;
  flinta::smart_ptr<flinta::BitmapInfo> decoded = handler->createBitmapInfo(native);

  FlashHost host([] {});
  int width = 0, height = 0;
  // The path asked for is not the file's name: "icons/car_01.png" ends up as the texture
  // "car_01.tga", without its folder and with another extension. The handle goes from loadImage()
  // to describeImage(), which fills in the request that createBitmapInfo() takes.
  void* handle = host.loadImage("icons/car_01.png", &width, &height);
  EXPECT_EQ(width, 2);
  flinta::BitmapDescriptor file;
  handler->describeImage(&file, handle);
  EXPECT_EQ(file.kind, flinta::BitmapDescriptor::kFileImage);
  EXPECT_EQ(file.width, 2);
  flinta::smart_ptr<flinta::BitmapInfo> loaded = handler->createBitmapInfo(file);
  EXPECT_STREQ(static_cast<FlashBitmapInfo*>(loaded.get())->getTexture()->GetName().c_str(), "car_01.tga");

  BeginFrame(*handler);
  handler->drawBitmapQuad(flinta::Matrix(), decoded.get(), flinta::Rect{0, 32, 0, 32}, flinta::Rect{0, 1, 0, 1},
                          flinta::RGBA{});
  handler->drawBitmapQuad(flinta::Matrix(), loaded.get(), flinta::Rect{32, 64, 0, 32}, flinta::Rect{0, 1, 0, 1},
                          flinta::RGBA{});
  const std::vector<uint32_t> pixels = EndFrame(*handler);
  // Bit 0 of the texel index is the column and bit 1 the row. Texel 2 of the first quad is read at
  // (2, 29) and must be blue; texel 3 of the second is read at (32 + 29, 29) = (61, 29) and must
  // be white.
  const uint32_t expected[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0xFFFFFFFF};
  for (int quad = 0; quad < 2; ++quad) {
    SCOPED_TRACE(quad == 0 ? "the decoded native bitmap" : "car_01.tga");
    for (int texel = 0; texel < 4; ++texel) {
      // Away from the texels' shared edges, where the filter mixes them.
      EXPECT_EQ(At(pixels, 32 * quad + ((texel & 1) ? 29 : 2), (texel >> 1) ? 29 : 2), expected[texel]) << texel;
    }
  }
}

// The glyph atlas of a started player, written region by region as the glyph provider does.
class GlyphUploadGL : public FlashGLTest {
 protected:
  // Starts a whole player, so the handler comes from the player's own factory call and not from
  // MakeHandler(); its batches are not recorded. The three pointers are only borrowed from the
  // player and mean nothing after flinta::shutdown().
  void Start(int atlasWidth) {
    flinta::InitParams params;
    params.host = &host_;
    params.glyphTextureWidth = atlasWidth;
    params.glyphTextureHeight = kSize;
    params.createRenderHandler = CreateFlashRenderHandler;
    ASSERT_TRUE(flinta::initialize(params));
    handler = GetFlashRenderHandler();
    ASSERT_NE(handler, nullptr);
    atlas = flinta::playerContext()->deviceGlyphProvider->cache(0);
    ASSERT_NE(atlas, nullptr);
    bitmap = dynamic_cast<FlashBitmapInfo*>(atlas->texture());
    ASSERT_NE(bitmap, nullptr);
  }
  void TearDown() override {
    // The player goes first, while the driver its textures were made on still exists; the base
    // class destroys that driver. The context is null when a test was skipped before starting a
    // player or has already shut it down.
    if (flinta::playerContext() != nullptr) flinta::shutdown();
    FlashGLTest::TearDown();
  }
  // A one-block glyph of code, its pixels a pattern of the code.
  void WriteGlyph(uint32_t code, bool evict = false) {
    // Without evict an unused region is taken; with it, a region already holding a glyph is
    // reused.
    flinta::TextureCache::region* region = evict ? atlas->findUsedRegion(16, 16) : atlas->findAvailableRegion(16, 16);
    ASSERT_NE(region, nullptr);
    uint8_t* pixels = atlas->lock();
    flinta::TextureCache::key key;
    key.code = code;
    atlas->place(key, region);
    const flinta::TextureCache::Rect rect = atlas->rectOf(region);
    for (int y = rect.y0; y < rect.y1; ++y) {
      // The value wraps at 256: code 8 at (0, 0) gives 320, stored as 64. Adding x and y makes it
      // vary inside a block, so a region uploaded at the wrong offset or with the wrong row length
      // shows up as differing pixels.
      for (int x = rect.x0; x < rect.x1; ++x) pixels[y * atlas->width() + x] = static_cast<uint8_t>(code * 40 + x + y);
    }
    atlas->flush();
  }
  // The drawn glyph texture read back: an alpha texture drawn white over black shows its alpha.
  void ExpectDrawnTextureIsTheAtlas() {
    BeginFrame(*handler);
    // One texel falls on one pixel only when the atlas is kSize by kSize, so this check does not
    // suit the wider atlas of the last test.
    handler->drawBitmapQuad(flinta::Matrix(), bitmap, flinta::Rect{0, float(kSize), 0, float(kSize)},
                            flinta::Rect{0, 1, 0, 1}, flinta::RGBA{});
    const std::vector<uint32_t> pixels = EndFrame(*handler);
    int differing = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const int shown = static_cast<int>(At(pixels, x, y) >> 24);
        // The red channel stands for the alpha, white being drawn over black. A difference of 1 is
        // allowed for rounding in the blend.
        differing += std::abs(shown - atlas->pixels()[y * atlas->width() + x]) > 1;
      }
    }
    EXPECT_EQ(differing, 0);
  }
  using Rect = FlashRenderHandler::UploadRect;

  flinta::HostInterface host_;
  FlashRenderHandler* handler = nullptr;
  flinta::TextureCache* atlas = nullptr;
  FlashBitmapInfo* bitmap = nullptr;
};

// The rows are one continuous story: each starts from the atlas and textures the row before left,
// so their order matters. A changed region has to reach both textures but each update fills only
// one, hence two uploads per change. Two blocks of 16 x 16 make the 512 pixels of the first rows,
// one block the 256 of the third glyph.
TEST_F(GlyphUploadGL, ChangedRegionsGoUpOncePerTextureAndAnEvictionClearsEverything) {
  Start(kSize);
  // A failed ASSERT inside WriteGlyph() leaves only that function; the wrapper is what ends the
  // test as well.
  ASSERT_NO_FATAL_FAILURE(WriteGlyph(1));
  ASSERT_NO_FATAL_FAILURE(WriteGlyph(2));
  struct Frame {
    const char* why;
    std::vector<uint32_t> glyphs;  // written before the frame
    bool evict;
    bool uploaded;
    const char* printed;  // at the log's debug level; the default level prints nothing
    size_t rects;
    bool debug = true;
  } frames[] = {
      {"two new glyphs of one block", {}, false, true, "2 characters modified, total pixels = 512\n", 2},
      {"the same regions go into the other texture", {}, false, true, "2 characters modified, total pixels = 512\n", 2},
      {"nothing new", {}, false, false, "", 0},
      {"a third glyph", {3}, false, true, "1 characters modified, total pixels = 256\n", 1},
      {"and into the other texture, told only at the debug level", {}, false, true, "", 1, false},
      {"an eviction empties the atlas and both textures", {4}, true, false, "", 0},
      {"after the reset, nothing is left to upload", {}, false, false, "", 0},
  };
  const int32_t shownLevel = kovo::log::GetShownLevel();
  video::TexturePtr drawn = bitmap->getTexture();
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.why);
    for (uint32_t code : frame.glyphs) ASSERT_NO_FATAL_FAILURE(WriteGlyph(code, frame.evict));
    if (frame.evict) {
      // The provider evicts only a full atlas: fill it first.
      while (atlas->findAvailableRegion(16, 16) != nullptr) {
      }
      ASSERT_NO_FATAL_FAILURE(WriteGlyph(9, true));
    }
    // The shown level is global to the process, so it is changed just for the captured call and
    // put back before the checks.
    kovo::log::SetShownLevel(frame.debug ? kovo::log::kDebugLevel : kovo::log::kInfoLevel);
    ::testing::internal::CaptureStdout();
    const bool uploaded = handler->UpdateGlyphTextures();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), frame.printed);
    kovo::log::SetShownLevel(shownLevel);
    EXPECT_EQ(uploaded, frame.uploaded);
    EXPECT_EQ(handler->LastGlyphUpload().size(), frame.rects);
    if (uploaded) {
      // An upload goes into the texture not being drawn and then switches to it. The row with the
      // eviction reports no upload, so the remembered texture stays as it was.
      EXPECT_NE(bitmap->getTexture(), drawn) << "the texture just updated is drawn";
      drawn = bitmap->getTexture();
    }
    if (frame.evict) {
      EXPECT_EQ(atlas->usedCount(), 0) << "every glyph is rendered again";
    }
    ExpectDrawnTextureIsTheAtlas();
  }
}

TEST_F(GlyphUploadGL, GlyphsRenderedByFreeTypeFromTheGamesFontFileReachTheDrawnTexture) {
  const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (FILE* font = std::fopen(kDejaVu, "rb")) {
    std::fclose(font);
  } else {
    GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
  // The bundle's font folder holds DejaVu Sans under the default font's name.
  flinta::testing::TempFolder tree;
  // The host opens its font by a path relative to the working folder, which belongs to the whole
  // process. It is changed only after the skip above, so a skipped test leaves it alone.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(tree.path());
  std::filesystem::create_directories("data/lumiro_fonts");
  std::filesystem::copy_file(kDejaVu, "data/lumiro_fonts/accid__.ftt");
  FlashHost host([] {});
  flinta::InitParams params;
  params.host = &host;
  params.glyphTextureWidth = params.glyphTextureHeight = kSize;
  params.createRenderHandler = CreateFlashRenderHandler;
  ASSERT_TRUE(flinta::initialize(params));
  handler = GetFlashRenderHandler();
  flinta::GlyphProvider* provider = flinta::playerContext()->deviceGlyphProvider;
  atlas = provider->cache(0);
  bitmap = dynamic_cast<FlashBitmapInfo*>(atlas->texture());
  ASSERT_NE(bitmap, nullptr);
  flinta::face_entity* face = provider->getFaceEntity(flinta::String("Arial"), false, false);
  ASSERT_NE(face, nullptr) << "the host's font file opens";
  // No letter occurs in two words, so each round renders new glyphs. The second round draws the
  // other texture, which must then hold "Ag" as well as "xyz" to match the atlas.
  for (const char* word : {"Ag", "xyz", "Q"}) {
    SCOPED_TRACE(word);
    for (const char* c = word; *c != '\0'; ++c) {
      flinta::TextureCache::Rect rect;
      ASSERT_TRUE(provider->getGlyphRect(0, provider->glyphIndexOf(face, *c), face, 14, 0, &rect));
    }
    atlas->flush();
    EXPECT_TRUE(handler->UpdateGlyphTextures());
    int inked = 0;
    for (int i = 0; i < atlas->width() * atlas->height(); ++i) inked += atlas->pixels()[i] > 128;
    EXPECT_GT(inked, 10) << "FreeType drew the glyphs";
    ExpectDrawnTextureIsTheAtlas();
  }
  // Shutting down here and not in TearDown() matters because the player was given a pointer to the
  // local host. The working folder is restored before the temporary tree is destroyed.
  flinta::shutdown();
  std::filesystem::current_path(previous);
}

TEST_F(GlyphUploadGL, AnAtlasOfSevenBlocksUploadsEachRegionAtItsOwnPlace) {
  Start(100);  // rounded up to 112 pixels: seven blocks a row
  ASSERT_EQ(atlas->width(), 112);
  // Eight glyphs cannot fit in a row of seven blocks, so at least one lands in another row.
  for (uint32_t code = 1; code <= 8; ++code) ASSERT_NO_FATAL_FAILURE(WriteGlyph(code));
  ASSERT_TRUE(handler->UpdateGlyphTextures());
  // Two regions at one place would collapse into one entry and leave fewer than eight.
  std::set<std::tuple<int, int>> places;
  for (const Rect& rect : handler->LastGlyphUpload()) {
    EXPECT_LE(rect.x + rect.width, 112);
    places.insert({rect.x, rect.y});
  }
  EXPECT_EQ(places.size(), 8u) << "no two regions share a place";
}

}  // namespace
}  // namespace kovo::ui::test
