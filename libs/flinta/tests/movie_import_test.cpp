/*
 * Loads movies and images into a clip of a running movie, and queues image loads whose results
 * reach loader objects later. The files are made in a temporary folder, the images as PNGs built
 * byte by byte and decoded through a host that replaces the usual one for the length of a test.
 * Direct loads are checked at once on the display list: depth, name and matrix pass from the old
 * clip to the new content. Queued loads are delivered by the root's next advance through a
 * completion callback, which writes one line per request into a shared list that the tests clear
 * first.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/video/image_file.h"
#include "libs/flinta/as_environment.h"
#include "libs/flinta/loader_manager.h"
#include "libs/flinta/render_handler.h"
#include "libs/flinta/root.h"
#include "libs/flinta/movie_import.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/sprite_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::SwfMovie;

// A PNG of RGBA pixels (8 bits a channel, no filtering), from the public PNG layout.
Bytes pngOf(int width, int height, const std::vector<uint8_t>& rgba) {
  // The pixels must hold at least width * height * 4 bytes, row by row from the top. The eight
  // bytes here are the fixed signature that starts a PNG.
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Appends one chunk: the length, the four letters of the type, the data and a checksum, numbers
  // with the highest byte first. The length counts the data alone, while the checksum covers type
  // and data, hence the joined copy.
  auto chunk = [&png](const char* type, const Bytes& data) {
    const uint32_t length = static_cast<uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(length >> shift));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    png.insert(png.end(), typed.begin(), typed.end());
    const uint32_t crc = static_cast<uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<uint8_t>(crc >> shift));
  };
  Bytes header;
  for (uint32_t v : {static_cast<uint32_t>(width), static_cast<uint32_t>(height)}) {
    for (int shift = 24; shift >= 0; shift -= 8) header.push_back(static_cast<uint8_t>(v >> shift));
  }
  // Eight bits a channel and colour type 6 (RGBA), then zeros for the standard compression, the
  // standard filtering and no interlacing.
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", header);
  Bytes raw;
  for (int y = 0; y < height; ++y) {
    // Each row starts with its filter type, 0 for none. A 2x2 image therefore has 2 * (1 + 8) = 18
    // bytes before compression.
    raw.push_back(0);
    raw.insert(raw.end(), rgba.begin() + y * width * 4, rgba.begin() + (y + 1) * width * 4);
  }
  chunk("IDAT", testing::zlibCompress(raw));
  chunk("IEND", {});
  return png;
}

// A host that opens image files and decodes them with the engine's image loader.
class ImageHost : public testing::RecordingHost {
 public:
  // Returns null for a file that cannot be opened or decoded, and leaves width and height unset
  // then. The returned pointer belongs to this host and is valid as long as the host keeps the
  // image.
  void* loadImage(const char* name, int* width, int* height) override {
    FILE* file = std::fopen(name, "rb");
    if (!file) return nullptr;
    Bytes bytes;
    // The character is held in an int so that a byte of 0xFF is not taken for the end of the file;
    // PNG data can contain it anywhere.
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    auto image = std::make_unique<kovo::video::DecodedImage>();
    if (!image->Decode(bytes.data(), bytes.size())) return nullptr;
    *width = image->GetWidth();
    *height = image->GetHeight();
    images.push_back(std::move(image));
    return images.back().get();
  }
  // Owned through pointers, so the addresses already returned stay valid when the vector grows.
  std::vector<std::unique_ptr<kovo::video::DecodedImage>> images;
};

// Swaps the host after the base has set itself up and puts the usual one back before the base is
// torn down. imageHost is a member and is destroyed before the base class, so it must not stay
// installed beyond the test.
class MovieImportTest : public testing::TimelineTest {
 protected:
  void SetUp() override {
    TimelineTest::SetUp();
    setHostInterface(&imageHost);
  }
  void TearDown() override {
    setHostInterface(&host);
    TimelineTest::TearDown();
  }
  // While imageHost is installed, the messages go to its own list, so this is searched instead of
  // the base fixture's log.
  bool imageLogged(const std::string& text) const {
    for (const auto& line : imageHost.lines) {
      if (line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // A root playing rectangle 1 at depth 1 and an empty clip "slot" at depth 2.
  Sprite* stage() {
    // Every call starts a new movie, so a test can ask for a fresh "slot" for each load.
    Sprite* clip = instance(movie({{place(1, 1)}}))->getRootMovie();
    Sprite* slot = clip->createEmptyMovieClip(String("slot"), 2);
    slot->setMatrix(Matrix());
    return clip;
  }

  ImageHost imageHost;
  testing::TempFolder folder;
};

// Type 1 is a movie and 2 a JPEG, whatever the case of the extension; the rest is 0. A bare ".swf"
// has no name before the dot and counts as 0, as does "x.png".
TEST_F(MovieImportTest, FileTypesAndFullPaths) {
  const struct {
    const char* path;
    int type;
  } types[] = {{"menu.swf", 1}, {"MENU.SWF", 1}, {"a.JPG", 2}, {"b.jpg", 2}, {".swf", 0}, {"x.png", 0}, {"swf", 0}};
  for (const auto& t : types) EXPECT_EQ(getFileType(String(t.path)), t.type) << t.path;
  // The folder is put in front of relative names only. A leading slash or a drive letter, as in
  // "c:menu.swf", leaves the name as it is.
  const struct {
    const char* folder;
    const char* name;
    const char* full;
  } paths[] = {{"/data/", "menu.swf", "/data/menu.swf"}, {"/data/", "/abs/menu.swf", "/abs/menu.swf"},
               {"/data/", "c:menu.swf", "c:menu.swf"}};
  for (const auto& p : paths) EXPECT_STREQ(makeFullPath(p.folder, p.name).c_str(), p.full) << p.name;
}

// Loads one thing after another into the same place, so each step starts from the result of the
// one before. What replaces the clip takes over its depth 2 and its name, which is why "slot"
// still finds the target after every successful load.
TEST_F(MovieImportTest, MoviesAndImagesLoadIntoTheTargetsPlace) {
  SwfMovie other;
  other.tags.tag(26, place(1, 5).second).tag(1, {});
  folder.write("OTHER.SWF", other.build(false));
  folder.write("picture.png", pngOf(2, 2, std::vector<uint8_t>(16, 200)));
  player->setWorkingFolder((folder.path() + "/").c_str());
  Sprite* clip = stage();
  ASEnvironment env(player.get());
  env.setTarget(clip);

  Character* movie = loadMovie(&env, String("OTHER.SWF"), ASValue("slot"));
  ASSERT_NE(movie, nullptr) << log();
  ASSERT_TRUE(movie->is(2));
  EXPECT_EQ(clip->displayList().getCharacterAtDepth(2), movie);
  EXPECT_STREQ(movie->getName().c_str(), "slot");
  EXPECT_TRUE(static_cast<Sprite*>(movie)->definition()->is(kClassMovieDefImpl));

  // Emptied first so that the last call seen below must come from the picture's load.
  renderHandler.calls.clear();
  Character* picture = loadMovie(&env, String("picture.png"), ASValue("slot"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(clip->displayList().getCharacterAtDepth(2), picture);
  EXPECT_STREQ(picture->getName().c_str(), "slot");
  ASSERT_FALSE(renderHandler.calls.empty());
  EXPECT_EQ(renderHandler.calls.back(), "createBitmap 4 2x2 " + (folder / "picture.png"));

  EXPECT_EQ(loadMovie(&env, String("missing.png"), ASValue("slot")), nullptr);
  EXPECT_EQ(clip->displayList().getCharacterAtDepth(2), picture) << "a failed load changes nothing";

  // No photo.JPG was written, yet the message is about JPEG support and not about a missing file:
  // the extension alone decides this branch.
  EXPECT_EQ(loadMovie(&env, String("photo.JPG"), ASValue("slot")), nullptr);
  EXPECT_TRUE(imageLogged("flinta is not linked to jpeglib -- can't load jpeg image data!"));

  EXPECT_EQ(loadMovie(&env, String("picture.png"), ASValue(".")), nullptr);
  EXPECT_TRUE(imageLogged("character can't replace _root")) << "an image cannot replace the root clip";

  // Null is the result here as it is for a failed load, but the effect differs: the clip is
  // removed, and only the rectangle at depth 1 remains.
  EXPECT_EQ(loadMovie(&env, String(""), ASValue("slot")), nullptr);
  EXPECT_EQ(clip->displayList().getCharacterAtDepth(2), nullptr) << "an empty address unloads";
  EXPECT_EQ(children(clip), "1:1");

  // An environment without a target has nowhere to look up "slot", so the load gives null and so
  // does getTargetCharacter.
  ASEnvironment noTarget(player.get());
  EXPECT_EQ(loadMovie(&noTarget, String("other.swf"), ASValue("slot")), nullptr);
  EXPECT_EQ(getTargetCharacter(&noTarget), nullptr);
  EXPECT_EQ(getTargetCharacter(&env), clip);
}

// Both branches of a load into a clip, a movie and an image, keep the replaced clip's matrix:
// the loaded content stays where the clip was, scaled and rotated as it was.
TEST_F(MovieImportTest, ALoadedMovieOrImageKeepsTheReplacedClipsMatrix) {
  SwfMovie other;
  other.tags.tag(26, place(1, 5).second).tag(1, {});
  folder.write("other.swf", other.build(false));
  folder.write("picture.png", pngOf(2, 2, std::vector<uint8_t>(16, 200)));
  player->setWorkingFolder((folder.path() + "/").c_str());
  const struct {
    const char* address;
    bool movie;
  } loads[] = {{"other.swf", true}, {"picture.png", false}};
  for (const auto& load : loads) {
    SCOPED_TRACE(load.address);
    // A new stage for each pass, so that the image replaces an untouched empty clip and not the
    // movie loaded before it.
    Sprite* clip = stage();
    Character* slot = clip->displayList().getCharacterAtDepth(2);
    ASSERT_NE(slot, nullptr);
    Matrix moved;
    // Unequal scales (2 and 0.5) and a rotation fill the four left cells, and the last column
    // holds the offset 30, 40. A load that kept only the position would fail the comparison of the
    // whole matrix.
    moved.setScaleRotation(2.0f, 0.5f, 0.25f);
    moved.m[0][2] = 30;
    moved.m[1][2] = 40;
    slot->setMatrix(moved);
    ASEnvironment env(player.get());
    env.setTarget(clip);
    Character* loaded = loadMovie(&env, String(load.address), ASValue("slot"));
    ASSERT_NE(loaded, nullptr) << log();
    EXPECT_NE(loaded, slot);
    EXPECT_EQ(loaded->is(2), load.movie);
    EXPECT_EQ(clip->displayList().getCharacterAtDepth(2), loaded);
    EXPECT_TRUE(loaded->getMatrix() == moved)
        << loaded->getMatrix().m[0][0] << " " << loaded->getMatrix().m[0][2] << " " << loaded->getMatrix().m[1][2];
  }
}

// A flash.display.Loader as the loader manager sees it.
class FakeLoader : public ASObject {
 public:
  // Passes for a loader by answering true for kClassLoader, which is what decides whether a
  // request is delivered. The label tells the instances apart in the recorded lines.
  FakeLoader(Player* player, const char* label) : ASObject(player), label(label) {}
  bool is(int classId) const override { return classId == kClassLoader || ASObject::is(classId); }
  std::string label;
};

// "label url WxH" per delivered request ("-" without a bitmap).
std::vector<std::string>& completed() {
  static std::vector<std::string> lines;
  return lines;
}

// Queues one more request from inside a delivery when set.
ASLoaderManager* g_requeueInto = nullptr;

// The cast relies on the manager delivering to loaders only; a plain object among the requests is
// dropped before it gets here.
void recordCompletion(ASObject* loader, ASLoaderManager::Request& request) {
  std::string line = static_cast<FakeLoader*>(loader)->label + " " + request.url.c_str() + " ";
  line += request.bitmap ? std::to_string(request.bitmap->getWidth()) + "x" + std::to_string(request.bitmap->getHeight())
                         : std::string("-");
  completed().push_back(line);
  if (g_requeueInto) {
    ASLoaderManager* manager = g_requeueInto;
    // Cleared before the new request is queued, so that the delivery of "late.png" does not queue
    // yet another one.
    g_requeueInto = nullptr;
    manager->load(StringI("late.png"), loader);
  }
}

// Requests wait until the root advances and are then delivered in the order they were made. One
// made during a delivery waits for the advance after that.
TEST_F(MovieImportTest, LoaderRequestsCompleteOnTheNextAdvanceInOrder) {
  completed().clear();
  // The callback is static to the class and shared by all managers, so the test takes it out again
  // at its end.
  ASLoaderManager::setCompletion(recordCompletion);
  folder.write("a.png", pngOf(2, 1, std::vector<uint8_t>(8, 90)));
  folder.write("b.png", pngOf(3, 2, std::vector<uint8_t>(24, 90)));
  Root* root = instance(movie({{place(1, 1)}, {}}));
  root->advance(0, 0);
  ASLoaderManager& manager = root->loaderManager();
  smart_ptr<ASObject> first(new FakeLoader(player.get(), "first"));
  smart_ptr<ASObject> second(new FakeLoader(player.get(), "second"));
  smart_ptr<ASObject> notALoader(new ASObject(player.get()));
  const std::string a = folder / "a.png";
  const std::string b = folder / "b.png";
  manager.load(StringI(a.c_str()), first.get());
  // This request is counted among the five pending ones, since an object that is no loader is only
  // dropped at delivery. Four lines are left.
  manager.load(StringI("nowhere.png"), notALoader.get());
  manager.load(StringI(b.c_str()), second.get());
  manager.load(StringI("missing.png"), second.get());
  auto preloaded = std::make_unique<ASLoaderManager::Request>();
  preloaded->url = StringI(a.c_str());
  preloaded->target.setObject(first.get());
  // Marks the request as needing no image: a.png exists and loaded for the first request, yet this
  // one is delivered without a bitmap.
  preloaded->preloaded = true;
  manager.add(std::move(preloaded));
  EXPECT_TRUE(completed().empty()) << "nothing completes inside the call that asked";
  EXPECT_EQ(manager.pendingCount(), 5);

  g_requeueInto = &manager;
  root->advance(0, 0);
  const std::vector<std::string> expected = {
      "first " + a + " 2x1",
      "second " + b + " 3x2",
      "second missing.png -",  // a file that cannot be loaded still completes, without a bitmap
      "first " + a + " -",     // a preloaded request loads no image
  };
  EXPECT_EQ(completed(), expected) << "the object that is not a loader is dropped";
  EXPECT_EQ(manager.pendingCount(), 1) << "a request queued while delivering waits";
  completed().clear();
  root->advance(0, 0);
  // The first delivery, to "first", asked for late.png. No such file was written, so it completes
  // with "-".
  EXPECT_EQ(completed(), std::vector<std::string>{"first late.png -"});
  EXPECT_EQ(manager.pendingCount(), 0);
  ASLoaderManager::setCompletion(nullptr);
}

TEST_F(MovieImportTest, AQueuedRequestKeepsItsLoaderAlive) {
  completed().clear();
  ASLoaderManager::setCompletion(recordCompletion);
  Root* root = instance(movie({{place(1, 1)}}));
  root->advance(0, 0);
  weak_ptr<ASObject> watched;
  {
    smart_ptr<ASObject> loader(new FakeLoader(player.get(), "only"));
    watched = loader.get();
    root->loaderManager().load(StringI("x.png"), loader.get());
    // Ends the player's own hold on the object. After the block closes, the queued request is the
    // only owner left, which is what the next check depends on.
    player->unregisterObject(loader.get());
  }
  EXPECT_NE(watched.get(), nullptr) << "held by its request";
  root->advance(0, 0);
  EXPECT_EQ(completed(), std::vector<std::string>{"only x.png -"});
  // Delivery must also let go of the request; a manager that kept it would keep the loader alive
  // with it.
  EXPECT_EQ(watched.get(), nullptr) << "released once delivered";
  ASLoaderManager::setCompletion(nullptr);
}

}  // namespace
}  // namespace flinta
