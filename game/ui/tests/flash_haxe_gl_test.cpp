// Movies drawn on Mesa through the game's renderer and through the tests' GL reference handler
// give the same pixels outside a one-pixel band along the edges: made by the Haxe compiler, solid
// and gradient fills, two and three nested masks and the drawing after them; text fields in the
// game's font (DejaVu Sans under its ".ftt" name); and the display list's order of text over a
// shape over a bitmap.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/stream/stream_mgr.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/render_technique.h"
#include "game/ui/flash_host.h"
#include "game/ui/flash_render_handler.h"
#include "game/ui/tests/flash_gl_fixture.h"
#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/host_interface.h"
#include "libs/flinta/root.h"
#include "libs/flinta/tests/gl_render_handler.h"
#include "libs/flinta/tests/glyph_gl_handler.h"
#include "libs/flinta/tests/movie_test_support.h"
#include "data/writers/shape_writer.h"
#include "data/writers/text_writer.h"
#include "libs/flinta/tests/temp_folder.h"

namespace kovo::ui::test {
namespace {

constexpr int kWidth = 480, kHeight = 320;

// The stage's background as a shape of its own, a solid and a gradient fill, content under two
// nested masks and under three, and a bar drawn after the masks.
constexpr const char kProgram[] = R"(import flash.display.Sprite;
class Main {
  static function rect(colour:Int, x:Float, y:Float, w:Float, h:Float):Sprite {
    var s = new Sprite();
    s.graphics.beginFill(colour);
    s.graphics.drawRect(x, y, w, h);
    return s;
  }
  static function masked(content:Sprite, mask:Sprite):Sprite {
    var holder = new Sprite();
    holder.addChild(content);
    holder.addChild(mask);
    holder.mask = mask;
    return holder;
  }
  static function main() {
    var root = flash.Lib.current;
    root.addChild(rect(0x336699, 0, 0, 480, 320));
    root.addChild(rect(0xFF0000, 10, 10, 100, 60));
    var g = new Sprite();
    var m = new flash.geom.Matrix();
    m.createGradientBox(100, 60, 0, 130, 10);
    g.graphics.beginGradientFill(flash.display.GradientType.LINEAR, [0x0000FF, 0x00FF00], [1, 1], [0, 255], m);
    g.graphics.drawRect(130, 10, 100, 60);
    root.addChild(g);
    var circle = new Sprite();
    circle.graphics.beginFill(0);
    circle.graphics.drawCircle(100, 200, 60);
    root.addChild(masked(masked(rect(0xFFFF00, 0, 90, 240, 220), circle), rect(0, 20, 120, 130, 130)));
    var inner = new Sprite();
    inner.graphics.beginFill(0);
    inner.graphics.drawCircle(340, 200, 60);
    var three = masked(masked(masked(rect(0x00FFFF, 240, 90, 240, 220), inner), rect(0, 260, 120, 130, 130)),
                       rect(0, 250, 150, 200, 60));
    root.addChild(three);
    root.addChild(rect(0xFF00FF, 0, 290, 480, 20));
    trace("built");
  }
}
)";

// Text fields in the font the game names "Arial" (its file "accid__.ftt"), a device font whose
// glyphs FreeType renders into the glyph cache: a speed in large yellow type and a score in smaller
// white type, over the cleared screen. Written with the SWF writers: the player does not yet lay
// out a TextField a Haxe program makes as Flash does.
std::string TextMovieBytes() {
  namespace ft = flinta::testing;
  ft::SwfMovie movie;
  ft::FontTagFields font;
  font.id = 2;
  font.name = "Arial";
  font.codes = {};
  for (const char c : std::string("Sped120cor45")) font.codes.push_back(static_cast<uint16_t>(c));
  movie.tags.tag(flinta::kTagDefineFont3, ft::defineFont2Body(font));
  struct Field {
    const char* text;
    int heightTwips;
    uint8_t r, g, b;
    int yTwips;
  };
  const Field fields[] = {{"Speed 120", 960, 255, 255, 0, 800}, {"Score 4500", 480, 255, 255, 255, 3600}};
  int id = 3;
  for (const Field& f : fields) {
    ft::EditTextFields field;
    field.id = id;
    field.xMin = 400;
    field.xMax = 9000;
    field.yMin = f.yTwips;
    field.yMax = f.yTwips + 2 * f.heightTwips;
    field.noSelect = true;
    field.fontId = 2;
    field.height = f.heightTwips;
    field.r = f.r;
    field.g = f.g;
    field.b = f.b;
    field.text = f.text;
    movie.tags.tag(flinta::kTagDefineEditText, ft::defineEditTextBody(field));
    ft::PlaceTag place;
    place.depth = id - 1;
    place.characterId = id;
    place.hasMatrix = true;
    movie.tags.tag(flinta::kTagPlaceObject2, ft::placeObjectBody(place));
    ++id;
  }
  movie.tags.tag(flinta::kTagShowFrame, ft::Bytes{});
  const ft::Bytes bytes = movie.build(false);
  return std::string(bytes.begin(), bytes.end());
}

// Drawing order: a bitmap-filled shape (a solid green 4 x 4 bitmap, repeated) at the bottom, a
// red rectangle over it, and a text field in yellow over the rectangle. The shapes wait in the
// player's queue while the glyphs are drawn at once: the queue is drawn before them.
constexpr int kOrderBitmap[4] = {20, 460, 20, 300};     // pixels: x min, x max, y min, y max
constexpr int kOrderRectangle[4] = {100, 380, 60, 260};
constexpr int kOrderText[4] = {120, 360, 80, 240};

std::string OrderMovieBytes() {
  namespace ft = flinta::testing;
  ft::SwfMovie movie;
  ft::Bytes pixels;
  for (int i = 0; i < 16; ++i) pixels.insert(pixels.end(), {255, 0, 255, 0});  // ARGB
  movie.tags.tag(flinta::kTagDefineBitsLossless2, ft::losslessBody(1, 5, 4, 4, pixels));
  auto twips = [](const int (&r)[4]) { return ft::Twips{r[0] * 20, r[1] * 20, r[2] * 20, r[3] * 20}; };
  auto rectangle = [&](int id, const int (&r)[4], const ft::Bytes& fill) {
    ft::ShapeRecords records(1, 0);
    records.rectangle(r[0] * 20, r[2] * 20, (r[1] - r[0]) * 20, (r[3] - r[2]) * 20, 1).end();
    movie.tags.tag(flinta::kTagDefineShape3,
                   ft::shapeBody(flinta::kTagDefineShape3, id, twips(r), ft::styleArray({fill}), ft::styleArray({}), records));
  };
  ft::SwfBitWriter::MatrixFields scale;
  scale.hasScale = true;
  scale.scaleX = scale.scaleY = 20;
  rectangle(2, kOrderBitmap, ft::bitmapFill(0x42, 1, scale));
  rectangle(3, kOrderRectangle, ft::solidFill(flinta::kTagDefineShape3, {255, 0, 0, 255}));
  ft::FontTagFields font;
  font.id = 4;
  font.name = "Arial";
  font.codes = {'W', 'M'};
  movie.tags.tag(flinta::kTagDefineFont3, ft::defineFont2Body(font));
  ft::EditTextFields field;
  field.id = 5;
  field.xMin = kOrderText[0] * 20;
  field.xMax = kOrderText[1] * 20;
  field.yMin = kOrderText[2] * 20;
  field.yMax = kOrderText[3] * 20;
  field.noSelect = true;
  field.fontId = 4;
  field.height = 1600;
  field.r = field.g = 255;
  field.b = 0;
  field.text = "WMW";
  movie.tags.tag(flinta::kTagDefineEditText, ft::defineEditTextBody(field));
  for (int id = 2; id <= 5; id += id == 3 ? 2 : 1) {
    ft::PlaceTag place;
    place.depth = id;
    place.characterId = id;
    place.hasMatrix = true;
    movie.tags.tag(flinta::kTagPlaceObject2, ft::placeObjectBody(place));
  }
  movie.tags.tag(flinta::kTagShowFrame, ft::Bytes{});
  const ft::Bytes bytes = movie.build(false);
  return std::string(bytes.begin(), bytes.end());
}

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The two pictures agree, channel by channel within 3, at every pixel that does not lie on an
// edge of the reference picture (a pixel next to one of another colour); at least half are compared.
void ExpectSamePixelsOffEdges(const std::vector<uint32_t>& mine, const std::vector<uint32_t>& reference) {
  ASSERT_EQ(mine.size(), reference.size());
  auto at = [](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kWidth + size_t(x)]; };
  auto close = [](uint32_t a, uint32_t b) {
    for (int shift = 8; shift < 32; shift += 8) {
      if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 3) return false;
    }
    return true;
  };
  // A pixel next to one of another colour in the reference lies on an edge.
  auto onEdge = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = std::clamp(x + dx, 0, kWidth - 1), ny = std::clamp(y + dy, 0, kHeight - 1);
        if (!close(at(reference, nx, ny), at(reference, x, y))) return true;
      }
    }
    return false;
  };
  int differing = 0, compared = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (onEdge(x, y)) continue;
      ++compared;
      if (!close(at(mine, x, y), at(reference, x, y)) && ++differing <= 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << at(mine, x, y) << " against "
                      << at(reference, x, y);
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_GT(compared, kWidth * kHeight / 2);
}

// The game's host and working folder for a test only, whatever way it leaves; the test's host
// comes back afterwards.
struct GameFonts {
  GameFonts(FlashHost* host, const std::string& folder, flinta::HostInterface* testHost)
      : previous(std::filesystem::current_path()), testHost(testHost) {
    std::filesystem::current_path(folder);
    flinta::setHostInterface(host);
  }
  ~GameFonts() {
    flinta::setHostInterface(testHost);
    std::filesystem::current_path(previous);
  }
  std::filesystem::path previous;
  flinta::HostInterface* testHost;
};

class FlashHaxeGL : public flinta::testing::MovieTest {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    if (std::system("command -v haxe >/dev/null 2>&1") != 0) GTEST_SKIP() << "haxe is not installed";
    MovieTest::SetUp();
    ASSERT_TRUE(Compile("movie.swf", kProgram));
    mount = stream::StreamMgr::GetInstance().Mount(String(KOVO_DATA_DIR), String());
    driver = std::make_unique<video::GLES20Driver>();
    video::SetCurrentDriver(driver.get());
    window = std::make_unique<StencilWindow>(kWidth);
    video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
  }
  void TearDown() override {
    video::RenderTechniqueMgr::GetInstance().Clear();
    window.reset();
    driver.reset();
    video::SetCurrentDriver(nullptr);
    video::SetCurrentWindow(nullptr);
    if (mount) stream::StreamMgr::GetInstance().Unmount(mount);
    MovieTest::TearDown();
  }
  // The Haxe program compiled into a movie of the folder; false when haxe fails.
  bool Compile(const std::string& movie, const char* program) {
    if (FILE* f = std::fopen((folder / "Main.hx").c_str(), "w")) {
      std::fputs(program, f);
      std::fclose(f);
    }
    const std::string command = "cd '" + folder.path() + "' && haxe -main Main -swf " + movie +
                                " -swf-version 10 -swf-header 480:320:30:000000 > haxe.log 2>&1";
    return std::system(command.c_str()) == 0;
  }
  // The movie on a player of its own, advanced until its program has built the scene.
  flinta::smart_ptr<flinta::Root> Play(flinta::Player* on, const char* movie = "movie.swf") {
    flinta::smart_ptr<flinta::Root> root(on->createRoot((folder / movie).c_str()));
    if (root == nullptr) return root;
    on->setRoot(root.get());
    root->setDisplayViewport(0, 0, kWidth, kHeight, 1);
    for (int frame = 0; frame < 10; ++frame) root->advance(1.0f / 30, 0);
    return root;
  }

  flinta::testing::TempFolder folder;
  std::shared_ptr<stream::IStreamFactory> mount;
  std::unique_ptr<video::GLES20Driver> driver;
  std::unique_ptr<StencilWindow> window;
};

TEST_F(FlashHaxeGL, FillsAndNestedMasksDrawAsTheReferenceHandlerDrawsThem) {
  std::vector<uint32_t> mine, reference;
  {
    FlashRenderHandler handler;
    flinta::setRenderHandler(&handler);
    handler.startUp();
    flinta::smart_ptr<flinta::Player> own = new flinta::Player(flinta::playerContext());
    flinta::smart_ptr<flinta::Root> root = Play(own.get());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(driver->BeginFrame());
    root->display();
    driver->FlushJobs();
    mine = video::test::ReadScreenWords(*driver, *window, kWidth);
    driver->EndFrame();
    own->setRoot(nullptr);
    root = nullptr;
    own = nullptr;
    flinta::setRenderHandler(nullptr);
  }
  {
    flinta::testing::GLRenderHandler handler(*driver, kWidth);
    flinta::smart_ptr<flinta::Root> root = Play(player.get());
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(driver->BeginFrame());
    handler.clearScreen();
    root->display();
    handler.flush();
    reference = handler.readScreen();
    driver->EndFrame();
    player->setRoot(nullptr);
  }
  ASSERT_NO_FATAL_FAILURE(ExpectSamePixelsOffEdges(mine, reference));
  auto at = [](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kWidth + size_t(x)]; };
  // The scene is there: the solid fill, the yellow inside both masks, outside the inner one the
  // background, the cyan inside three masks, and the bar after them.
  EXPECT_EQ(at(reference, 50, 40), 0xFF0000FFu);
  EXPECT_EQ(at(reference, 100, 200), 0xFFFF00FFu);
  EXPECT_EQ(at(reference, 30, 130), 0x336699FFu);
  EXPECT_EQ(at(reference, 340, 180), 0x00FFFFFFu);
  EXPECT_EQ(at(reference, 340, 230), 0x336699FFu) << "outside the third mask";
  EXPECT_EQ(at(reference, 240, 300), 0xFF00FFFFu);
}

// The text's glyphs reach each handler its own way: the game's handler draws the glyph texture the
// frame's upload filled (so the picture is read at the second frame, after the first frame's
// glyphs were uploaded), the reference handler uploads the atlas before its quads. The fonts come
// from the game's host: "Arial" is the bundle's data/lumiro_fonts/accid__.ftt.
TEST_F(FlashHaxeGL, TextInTheGamesFontDrawsAsTheReferenceHandlerDrawsIt) {
  if (FILE* font = std::fopen(kDejaVuSans, "rb")) {
    std::fclose(font);
  } else {
    GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
  // The game's host opens a movie named ".swf" as its ".fws" file.
  if (FILE* f = std::fopen((folder / "text.fws").c_str(), "wb")) {
    const std::string bytes = TextMovieBytes();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  flinta::testing::TempFolder tree;
  std::filesystem::create_directories(tree / "data/lumiro_fonts");
  std::filesystem::copy_file(kDejaVuSans, tree / "data/lumiro_fonts/accid__.ftt");
  FlashHost fonts([] {});
  GameFonts games(&fonts, tree.path(), &host);
  const flinta::GlyphProviderParams glyphs;
  std::vector<uint32_t> mine, reference;
  {
    FlashRenderHandler handler;
    flinta::setRenderHandler(&handler);
    handler.startUp();
    // The glyph caches' textures are the handler's own.
    flinta::setUpGlyphProviders(flinta::playerContext(), glyphs);
    flinta::smart_ptr<flinta::Player> own = new flinta::Player(flinta::playerContext());
    flinta::smart_ptr<flinta::Root> root = Play(own.get(), "text.swf");
    ASSERT_NE(root, nullptr);
    bool uploaded = false;
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(driver->BeginFrame());
      uploaded = handler.UpdateGlyphTextures();
      root->display();
      driver->FlushJobs();
      mine = video::test::ReadScreenWords(*driver, *window, kWidth);
      driver->EndFrame();
    }
    EXPECT_TRUE(uploaded) << "the second frame uploads the regions again, into the other texture";
    own->setRoot(nullptr);
    root = nullptr;
    own = nullptr;
    flinta::setUpGlyphProviders(flinta::playerContext(), glyphs);
    flinta::setRenderHandler(nullptr);
  }
  {
    flinta::testing::GlyphGLHandler handler(*driver, kWidth);
    flinta::setUpGlyphProviders(flinta::playerContext(), glyphs);
    flinta::smart_ptr<flinta::Root> root = Play(player.get(), "text.swf");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(driver->BeginFrame());
    handler.clearScreen();
    root->display();
    handler.flush();
    reference = handler.readScreen();
    driver->EndFrame();
    player->setRoot(nullptr);
    EXPECT_GT(handler.quads.size(), 10u) << "the glyphs of both fields";
    // The atlases' textures go with the handler.
    flinta::setUpGlyphProviders(flinta::playerContext(), glyphs);
  }
  ASSERT_NO_FATAL_FAILURE(ExpectSamePixelsOffEdges(mine, reference));
  // The text is there in both: the speed's yellow and the score's white cover glyph interiors.
  for (const uint32_t colour : {0xFFFF00FFu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(colour);
    EXPECT_GT(std::count(reference.begin(), reference.end(), colour), 40);
    EXPECT_GT(std::count(mine.begin(), mine.end(), colour), 40);
  }
}

// Every draw reaches the screen in the order the display list gives: the text over the rectangle
// over the bitmap, through the game's handler and the reference handler alike.
TEST_F(FlashHaxeGL, TextOverAShapeOverABitmapDrawInTheDisplayListsOrder) {
  if (FILE* font = std::fopen(kDejaVuSans, "rb")) {
    std::fclose(font);
  } else {
    GTEST_SKIP() << "fonts-dejavu-core is not installed";
  }
  if (FILE* f = std::fopen((folder / "order.fws").c_str(), "wb")) {
    const std::string bytes = OrderMovieBytes();
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  flinta::testing::TempFolder tree;
  std::filesystem::create_directories(tree / "data/lumiro_fonts");
  std::filesystem::copy_file(kDejaVuSans, tree / "data/lumiro_fonts/accid__.ftt");
  FlashHost fonts([] {});
  GameFonts games(&fonts, tree.path(), &host);
  const flinta::GlyphProviderParams glyphs;
  std::vector<uint32_t> mine, reference;
  {
    FlashRenderHandler handler;
    flinta::setRenderHandler(&handler);
    handler.startUp();
    flinta::setUpGlyphProviders(flinta::playerContext(), glyphs);
    flinta::smart_ptr<flinta::Player> own = new flinta::Player(flinta::playerContext());
    flinta::smart_ptr<flinta::Root> root = Play(own.get(), "order.swf");
    ASSERT_NE(root, nullptr);
    for (int frame = 0; frame < 2; ++frame) {
      ASSERT_TRUE(driver->BeginFrame());
      handler.UpdateGlyphTextures();
      root->display();
      driver->FlushJobs();
      mine = video::test::ReadScreenWords(*driver, *window, kWidth);
      driver->EndFrame();
    }
    own->setRoot(nullptr);
    root = nullptr;
    own = nullptr;
    flinta::setUpGlyphProviders(flinta::playerContext(), glyphs);
    flinta::setRenderHandler(nullptr);
  }
  {
    flinta::testing::GlyphGLHandler handler(*driver, kWidth);
    flinta::setUpGlyphProviders(flinta::playerContext(), glyphs);
    flinta::smart_ptr<flinta::Root> root = Play(player.get(), "order.swf");
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(driver->BeginFrame());
    handler.clearScreen();
    root->display();
    handler.flush();
    reference = handler.readScreen();
    driver->EndFrame();
    player->setRoot(nullptr);
    flinta::setUpGlyphProviders(flinta::playerContext(), glyphs);
  }
  auto at = [](const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kWidth + size_t(x)]; };
  auto yellowInside = [](const std::vector<uint32_t>& p, const int (&r)[4]) {
    int count = 0;
    for (int y = r[2]; y < r[3]; ++y) {
      for (int x = r[0]; x < r[1]; ++x) count += p[size_t(y) * kWidth + size_t(x)] == 0xFFFF00FFu;
    }
    return count;
  };
  for (const std::vector<uint32_t>* picture : {&reference, &mine}) {
    SCOPED_TRACE(picture == &mine ? "the game's handler" : "the reference handler");
    const std::vector<uint32_t>& p = *picture;
    EXPECT_EQ(at(p, kOrderBitmap[0] + 10, kOrderBitmap[2] + 10), 0x00FF00FFu) << "the bitmap, outside the rectangle";
    EXPECT_EQ(at(p, kOrderRectangle[0] + 5, kOrderRectangle[2] + 5), 0xFF0000FFu) << "the rectangle over the bitmap";
    EXPECT_EQ(at(p, kOrderRectangle[0] + 5, kOrderRectangle[3] - 5), 0xFF0000FFu) << "under the text's box";
    EXPECT_GT(yellowInside(p, kOrderText), 200) << "the glyphs over the rectangle";
  }
  ASSERT_NO_FATAL_FAILURE(ExpectSamePixelsOffEdges(mine, reference));
}

}  // namespace
}  // namespace kovo::ui::test
