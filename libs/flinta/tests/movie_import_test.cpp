#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/video/image_file.h"
#include "libs/flinta/as_environment.h"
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
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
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
  header.insert(header.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", header);
  Bytes raw;
  for (int y = 0; y < height; ++y) {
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
  void* loadImage(const char* name, int* width, int* height) override {
    FILE* file = std::fopen(name, "rb");
    if (!file) return nullptr;
    Bytes bytes;
    for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(file);
    auto image = std::make_unique<kovo::video::DecodedImage>();
    if (!image->Decode(bytes.data(), bytes.size())) return nullptr;
    *width = image->GetWidth();
    *height = image->GetHeight();
    images.push_back(std::move(image));
    return images.back().get();
  }
  std::vector<std::unique_ptr<kovo::video::DecodedImage>> images;
};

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
  bool imageLogged(const std::string& text) const {
    for (const auto& line : imageHost.lines) {
      if (line.text.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // A root playing rectangle 1 at depth 1 and an empty clip "slot" at depth 2.
  Sprite* stage() {
    Sprite* clip = instance(movie({{place(1, 1)}}))->getRootMovie();
    Sprite* slot = clip->createEmptyMovieClip(String("slot"), 2);
    slot->setMatrix(Matrix());
    return clip;
  }

  ImageHost imageHost;
  testing::TempFolder folder;
};

TEST_F(MovieImportTest, FileTypesAndFullPaths) {
  const struct {
    const char* path;
    int type;
  } types[] = {{"menu.swf", 1}, {"MENU.SWF", 1}, {"a.JPG", 2}, {"b.jpg", 2}, {".swf", 0}, {"x.png", 0}, {"swf", 0}};
  for (const auto& t : types) EXPECT_EQ(getFileType(String(t.path)), t.type) << t.path;
  const struct {
    const char* folder;
    const char* name;
    const char* full;
  } paths[] = {{"/data/", "menu.swf", "/data/menu.swf"}, {"/data/", "/abs/menu.swf", "/abs/menu.swf"},
               {"/data/", "c:menu.swf", "c:menu.swf"}};
  for (const auto& p : paths) EXPECT_STREQ(makeFullPath(p.folder, p.name).c_str(), p.full) << p.name;
}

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

  renderHandler.calls.clear();
  Character* picture = loadMovie(&env, String("picture.png"), ASValue("slot"));
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(clip->displayList().getCharacterAtDepth(2), picture);
  EXPECT_STREQ(picture->getName().c_str(), "slot");
  ASSERT_FALSE(renderHandler.calls.empty());
  EXPECT_EQ(renderHandler.calls.back(), "createBitmap 4 2x2 " + (folder / "picture.png"));

  EXPECT_EQ(loadMovie(&env, String("missing.png"), ASValue("slot")), nullptr);
  EXPECT_EQ(clip->displayList().getCharacterAtDepth(2), picture) << "a failed load changes nothing";

  EXPECT_EQ(loadMovie(&env, String("photo.JPG"), ASValue("slot")), nullptr);
  EXPECT_TRUE(imageLogged("flinta is not linked to jpeglib -- can't load jpeg image data!"));

  EXPECT_EQ(loadMovie(&env, String("picture.png"), ASValue(".")), nullptr);
  EXPECT_TRUE(imageLogged("character can't replace _root")) << "an image cannot replace the root clip";

  EXPECT_EQ(loadMovie(&env, String(""), ASValue("slot")), nullptr);
  EXPECT_EQ(clip->displayList().getCharacterAtDepth(2), nullptr) << "an empty address unloads";
  EXPECT_EQ(children(clip), "1:1");

  ASEnvironment noTarget(player.get());
  EXPECT_EQ(loadMovie(&noTarget, String("other.swf"), ASValue("slot")), nullptr);
  EXPECT_EQ(getTargetCharacter(&noTarget), nullptr);
  EXPECT_EQ(getTargetCharacter(&env), clip);
}

}  // namespace
}  // namespace flinta
