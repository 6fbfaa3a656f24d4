#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "libs/flinta/as_environment.h"
#include "libs/flinta/flash_menu.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/movie_import.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/tests/sprite_test_support.h"
#include "libs/flinta/tests/temp_folder.h"

namespace flinta {
namespace {

using testing::Bytes;
using testing::SwfMovie;

class MovieControllerTest : public testing::TimelineTest {
 protected:
  // Sprite 5 is placed as "item" at depth 1 in frame 0, removed in frame 1, placed again in
  // frame 2; frame 3 is empty.
  std::string writeMain(const char* name) {
    SwfMovie m;
    m.frameCount = 4;
    m.tags.tag(39, testing::spriteBody(5, 1, Bytes{0x40, 0x00}));
    const auto placeItem = place(1, 5, "item");
    const auto removeItem = removeAt(1);
    m.tags.tag(placeItem.first, placeItem.second).tag(1, {});
    m.tags.tag(removeItem.first, removeItem.second).tag(1, {});
    m.tags.tag(placeItem.first, placeItem.second).tag(1, {});
    m.tags.tag(1, {});
    folder.write(name, m.build(false));
    return folder / name;
  }
  testing::TempFolder folder;
};

TEST_F(MovieControllerTest, AMovieThatCannotBeMadeLeavesNoRoot) {
  MovieController controller;
  EXPECT_FALSE(controller.load((folder / "missing.swf").c_str()));
  EXPECT_FALSE(controller.getRoot().isValid());
  controller.advance(3);
  controller.render();
  EXPECT_FALSE(controller.handleInput(MovieInputEvent{}));
  PlayerMovieOpener opener;
  EXPECT_EQ(opener.open((folder / "missing.swf").c_str()), nullptr);
}

TEST_F(MovieControllerTest, TheControllerOwnsItsPlayerAndHandlesFindCharactersAgain) {
  const std::string path = writeMain("main.swf");
  MovieController controller;
  ASSERT_TRUE(controller.load(path.c_str())) << log();
  Player* moviePlayer = controller.getPlayer();
  ASSERT_NE(moviePlayer, nullptr);
  EXPECT_EQ(moviePlayer->owner, &controller);
  EXPECT_STREQ(moviePlayer->getWorkingFolder().c_str(), (folder.path() + "/").c_str()) << "the file's folder";

  CharacterHandle root = controller.getRoot();
  ASSERT_TRUE(root.isValid());
  CharacterHandle item;
  item.keepPath = true;
  item.setCharacter(controller.findCharacter("item", nullptr));
  ASSERT_TRUE(item.isValid());
  Character* first = item.getCharacter();
  Sprite* clip = static_cast<Sprite*>(root.getCharacter());
  controller.advance(1);
  EXPECT_EQ(clip->getCurrentFrame(), 0) << "the first advance runs one frame, which stays on frame 0";
  EXPECT_EQ(item.getCharacter(), first);
  controller.advance(1);
  EXPECT_EQ(clip->getCurrentFrame(), 1);
  EXPECT_EQ(item.getCharacter(), nullptr) << "removed in frame 1";
  controller.advance(1);
  ASSERT_NE(item.getCharacter(), nullptr) << "found again through the controller";
  EXPECT_NE(item.getCharacter(), first);
  controller.update(1, true);
  EXPECT_EQ(clip->getCurrentFrame(), 2) << "a millisecond runs no frame";
  controller.update(100, true);
  EXPECT_EQ(clip->getCurrentFrame(), 1) << "catch-up runs the three whole frames of 100 ms at 30 fps";

  controller.unload();
  EXPECT_FALSE(controller.getRoot().isValid());
  EXPECT_EQ(item.getCharacter(), nullptr) << "the movie went with its player";
}

TEST_F(MovieControllerTest, AMovieLoadedIntoRootBecomesTheRoot) {
  const std::string path = writeMain("main.swf");
  SwfMovie other;
  other.frameCount = 1;
  other.tags.tag(1, {});
  folder.write("other.swf", other.build(false));
  MovieController controller;
  ASSERT_TRUE(controller.load(path.c_str()));
  controller.advance(1);
  weak_ptr<Root> before(controller.getRootInstance());
  ASSERT_NE(before.get(), nullptr);
  Character* firstClip = controller.getRoot().getCharacter();

  ASEnvironment env(controller.getPlayer());
  env.setTarget(firstClip);
  Character* loaded = loadMovie(&env, String("other.swf"), ASValue("_root"));
  ASSERT_NE(loaded, nullptr) << log();
  controller.advance(1);
  CharacterHandle root = controller.getRoot();
  EXPECT_EQ(root.getCharacter(), loaded) << "the successor took over";
  EXPECT_EQ(controller.getPlayer()->getRoot(), controller.getRootInstance());
  EXPECT_EQ(before.get(), nullptr) << "the previous root is released";
  EXPECT_EQ(controller.getRootInstance()->successor(), nullptr);
}

TEST_F(MovieControllerTest, TheMenuHostOpensMoviesThroughThePlayer) {
  const std::string path = writeMain("menu.swf");
  PlayerMovieOpener opener;
  setMovieOpener(&opener);
  FlashMenu menu;
  ASSERT_TRUE(menu.Load(path.c_str()));
  ASSERT_NE(menu.GetController(), nullptr);
  EXPECT_TRUE(menu.GetController()->getRoot().isValid());
  EXPECT_EQ(menu.GetController()->getPlayer()->owner, menu.GetController());
  renderHandler.calls.clear();
  menu.Update(1);
  menu.Render();
  EXPECT_FALSE(renderHandler.calls.empty()) << "the root is drawn through the render handler";
  MovieInputEvent press;
  press.kind = 0;
  press.x = 12.5f;
  press.y = 7;
  menu.HandleInput(press);
  auto* controller = static_cast<MovieController*>(menu.GetController());
  int x = 0, y = 0, buttons = 0;
  controller->getRootInstance()->getPointerState(x, y, buttons);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 7);
  EXPECT_EQ(buttons, 1);
  setMovieOpener(nullptr);
}

}  // namespace
}  // namespace flinta
