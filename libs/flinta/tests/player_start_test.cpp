// The process-wide start and end of the player: the start parameters, a second start, a render
// handler factory that fails, an end while movies live, and the operations on every player and
// glyph atlas of the started context.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libs/flinta/edit_text.h"
#include "libs/flinta/glyph_provider.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/player.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/recording_render_handler.h"
#include "data/writers/swf_writer.h"
#include "libs/flinta/tests/temp_folder.h"
#include "libs/flinta/tests/test_support.h"

namespace flinta {
namespace {

// What happened to the render handlers the factory made (they are gone when the test reads it).
std::vector<std::string>& HandlerEvents() {
  static std::vector<std::string> events;
  return events;
}

// These overrides only note the call and do not pass it on to the recording base class.
class StartRecordingHandler : public testing::RecordingRenderHandler {
 public:
  ~StartRecordingHandler() override { HandlerEvents().push_back("destroyed"); }
  void startUp() override { HandlerEvents().push_back("startUp"); }
  void setHostMode(int mode) override { HandlerEvents().push_back("hostMode " + std::to_string(mode)); }
  void releaseResources() override { HandlerEvents().push_back("releaseResources"); }
};
// The started context takes over the new handler; the tests see it destroyed when the shutdown
// comes.
RenderHandler* MakeHandler() { return new StartRecordingHandler; }
// Stands for a factory that was given but fails, which is a different case from giving no factory
// at all.
RenderHandler* MakeNoHandler() { return nullptr; }

class PlayerStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is process-wide, and the previous test's shutdown may have added "destroyed" after
    // its last check.
    HandlerEvents().clear();
    SwfMovie movie;
    movie.frameCount = 1;
    movie.tags.tag(1, {});
    folder.write("menu.swf", movie.build(false));
  }
  // Runs even when an ASSERT left the test early. Without it the context would live on and the
  // next test's initialize would be refused as a second start. It also comes before the members
  // go, so the host outlasts the context that points to it.
  void TearDown() override { shutdown(); }
  std::string moviePath() { return folder / "menu.swf"; }
  using SwfMovie = testing::SwfMovie;
  testing::RecordingHost host;
  testing::TempFolder folder;
};

TEST_F(PlayerStartTest, TheFirstStartCountsAndAnEndWhileAMovieLivesLeavesItSafe) {
  const int moreSizes[][2] = {{64, 32}};
  InitParams params;
  params.options = 7;
  params.host = &host;
  params.glyphTextureWidth = 256;
  params.glyphTextureHeight = 128;
  params.moreGlyphTextureSizes = moreSizes;
  params.moreGlyphTextureSizeCount = 1;
  params.bitmapGlyphTextureWidth = 64;
  params.bitmapGlyphTextureHeight = 64;
  params.createRenderHandler = MakeHandler;
  ASSERT_TRUE(initialize(params));
  registerTagLoaders();
  // Holding a reference keeps this context's memory in use past the shutdown. The comparison with
  // the later context depends on that, since a freed address could be handed out again.
  smart_ptr<PlayerContext> first(getPlayerContext());
  ASSERT_NE(first.get(), nullptr);
  EXPECT_EQ(first->startFlags(), 7u);
  EXPECT_EQ(getHostInterface(), &host);
  EXPECT_STREQ(getPlatformName(), "IPHONE");
  GlyphProvider* faces = first->deviceGlyphProvider;
  // The first atlas of 256 by 128 comes from the two size fields, the second from the single entry
  // of moreSizes.
  ASSERT_EQ(faces->cacheCount(), 2);
  EXPECT_EQ(faces->cache(0)->width(), 256);
  EXPECT_EQ(faces->cache(0)->height(), 128);
  EXPECT_EQ(faces->cache(1)->width(), 64);
  EXPECT_EQ(faces->cache(1)->height(), 32);
  EXPECT_EQ(first->bitmapFonts->cache()->width(), 64);

  // The refused start must leave the running one as it was: the same context, and no second
  // "startUp" among the events.
  EXPECT_FALSE(initialize(params)) << "a second start";
  EXPECT_EQ(getPlayerContext(), first.get());
  setRenderHandlerMode(2);
  EXPECT_EQ(HandlerEvents(), (std::vector<std::string>{"startUp", "hostMode 2"})) << "one handler, started once";

  // An unload tells the handler to let go of what it kept for the movie.
  MovieController controller;
  ASSERT_TRUE(controller.load(moviePath().c_str()));
  controller.unload();
  EXPECT_EQ(HandlerEvents(), (std::vector<std::string>{"startUp", "hostMode 2", "releaseResources", "releaseResources"}))
      << "the unload's, then the going player's";
  // Drops the two release entries, so the final comparison starts again from "startUp" and
  // "hostMode 2".
  HandlerEvents().resize(2);

  // The end comes while a movie lives: its player keeps the context, and no later call of the
  // movie reaches the handler that went.
  ASSERT_TRUE(controller.load(moviePath().c_str()));
  shutdown();
  EXPECT_EQ(getPlayerContext(), nullptr);
  EXPECT_EQ(getHostInterface(), nullptr);
  EXPECT_EQ(HandlerEvents().back(), "destroyed");
  // Had these calls still reached the old handler, "hostMode 0" and "releaseResources" would
  // follow "destroyed" in the list. The exact comparison below shows that they do not.
  setRenderHandlerMode(0);
  controller.update(40, true);
  controller.unload();
  EXPECT_EQ(HandlerEvents(), (std::vector<std::string>{"startUp", "hostMode 2", "destroyed"}));

  // Started afresh: a first atlas size below 0 leaves only the further ones.
  params.glyphTextureWidth = -1;
  // No factory is a valid choice and the start succeeds without a render handler.
  params.createRenderHandler = nullptr;
  ASSERT_TRUE(initialize(params));
  EXPECT_NE(getPlayerContext(), first.get());
  EXPECT_EQ(getPlayerContext()->deviceGlyphProvider->cacheCount(), 1);
  EXPECT_EQ(getPlayerContext()->deviceGlyphProvider->cache(0)->width(), 64);
}

TEST_F(PlayerStartTest, AFactoryThatMakesNoHandlerStartsNothing) {
  InitParams params;
  params.host = &host;
  params.createRenderHandler = MakeNoHandler;
  EXPECT_FALSE(initialize(params));
  // The failure is reported once, as an error, and leaves no half-started context behind.
  ASSERT_EQ(host.lines.size(), 1u);
  EXPECT_EQ(host.lines[0].level, HostInterface::kLogError);
  EXPECT_EQ(getPlayerContext(), nullptr);
  MovieController controller;
  // Without a context a controller refuses the load and its root handle stays invalid, rather than
  // failing later.
  EXPECT_FALSE(controller.load(moviePath().c_str()));
  EXPECT_FALSE(controller.getRoot().isValid());
  params.createRenderHandler = nullptr;
  EXPECT_TRUE(initialize(params)) << "a later start may still succeed";
}

// A player that goes tells the handler to let go of what it kept for its movie, whoever held it.
TEST_F(PlayerStartTest, APlayerThatGoesReleasesTheHandlersResources) {
  InitParams params;
  params.host = &host;
  params.createRenderHandler = MakeHandler;
  ASSERT_TRUE(initialize(params));
  // Made without a controller or a movie, so the release seen below can only come from the player
  // itself.
  smart_ptr<Player> player = new Player(getPlayerContext());
  EXPECT_EQ(HandlerEvents(), (std::vector<std::string>{"startUp"}));
  player = nullptr;
  EXPECT_EQ(HandlerEvents(), (std::vector<std::string>{"startUp", "releaseResources"}));
}

TEST_F(PlayerStartTest, GlyphAtlasesAreEmptiedKeepingTheirTexturesAndUploadedWhenWritten) {
  InitParams params;
  params.host = &host;
  params.createRenderHandler = MakeHandler;
  ASSERT_TRUE(initialize(params));
  PlayerContext* context = getPlayerContext();
  TextureCache* faces = context->deviceGlyphProvider->cache(0);
  TextureCache* bitmaps = context->bitmapFonts->cache();
  BitmapInfo* texture = faces->texture();
  ASSERT_NE(texture, nullptr);
  // Both atlases get one glyph of 16 by 16, so each has something to upload and something to
  // clear.
  for (TextureCache* atlas : {faces, bitmaps}) {
    TextureCache::region* region = atlas->findAvailableRegion(16, 16);
    ASSERT_NE(region, nullptr);
    atlas->place(TextureCache::key{65, 12, nullptr, 0}, region);
  }
  // Only the face atlas is locked. The unlocking call below has to finish this one and pass over
  // the other, whose change mark must stay.
  ASSERT_NE(faces->lock(), nullptr);
  EXPECT_TRUE(faces->locked());
  EXPECT_FALSE(bitmaps->locked());
  unlockGlyphTextureCaches();
  EXPECT_FALSE(faces->locked());
  EXPECT_FALSE(faces->changed()) << "uploaded";
  EXPECT_TRUE(bitmaps->changed()) << "an atlas never locked is left for its own upload";

  // Clearing drops the placed glyphs but not the texture, whose pointer was saved above for the
  // comparison.
  clearGlyphTextureCaches();
  EXPECT_EQ(faces->usedCount(), 0);
  EXPECT_EQ(bitmaps->usedCount(), 0);
  EXPECT_EQ(faces->freeCount(), 1) << "one free region, the whole atlas";
  EXPECT_EQ(faces->texture(), texture) << "the texture stays";
  EXPECT_EQ(context->deviceGlyphProvider->cache(0), faces);
}

TEST_F(PlayerStartTest, ResettingTextsEmptiesTheFieldsOfEveryControlledMovie) {
  InitParams params;
  params.host = &host;
  ASSERT_TRUE(initialize(params));
  registerTagLoaders();
  MovieController first;
  MovieController second;
  // Borrowed pointers: the fields belong to the movies, which the two controllers keep loaded to
  // the end of the test.
  std::vector<EditTextCharacter*> fields;
  for (MovieController* controller : {&first, &second}) {
    ASSERT_TRUE(controller->load(moviePath().c_str()));
    auto* root = static_cast<Sprite*>(controller->getRoot().getCharacter());
    Sprite* panel = root->createEmptyMovieClip(String("panel"), 1);
    // One field sits on the root and one inside a nested clip, in each of two movies, so four
    // fields must be emptied. A reset that looked only at the root's own children would miss two
    // of them.
    for (Sprite* parent : {root, panel}) {
      EditTextCharacter* field = parent->createTextField(String("label"), 2, 0, 0, 50, 20);
      field->setText(String("hello"), false);
      fields.push_back(field);
    }
  }
  // A player made without a controller is passed over.
  smart_ptr<Player> orphan(new Player(getPlayerContext()));
  TextureCache* atlas = getPlayerContext()->deviceGlyphProvider->cache(0);
  // Without an entry here the count of 0 at the end would hold even if the reset left the atlas
  // alone.
  atlas->place(TextureCache::key{65, 12, nullptr, 0}, atlas->findAvailableRegion(16, 16));
  resetTexts();
  for (EditTextCharacter* field : fields) EXPECT_STREQ(field->text().c_str(), "");
  EXPECT_EQ(atlas->usedCount(), 0) << "the providers were cleared";
}

}  // namespace
}  // namespace flinta
