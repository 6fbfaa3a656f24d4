#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/flinta/as_environment.h"
#include "libs/flinta/movie_controller.h"
#include "libs/flinta/movie_import.h"
#include "libs/flinta/root.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/builtin_tables.h"
#include "libs/flinta/tests/as2_call_support.h"
#include "libs/flinta/tests/sprite_test_support.h"
#include "libs/flinta/tests/temp_folder.h"
#include "data/writers/shape_writer.h"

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

TEST_F(MovieControllerTest, CursorsHitTestBelowTheStageOfAnActionScript3Movie) {
  SwfMovie as3;
  as3.tags.tag(69, {0x08, 0, 0, 0});  // file attributes: ActionScript 3
  as3.tags.tag(1, {});
  folder.write("as3.swf", as3.build(false));
  MovieController controller;
  ASSERT_TRUE(controller.load((folder / "as3.swf").c_str())) << log();
  ASSERT_TRUE(controller.getPlayer()->isAS3());
  Character* stage = controller.getRootInstance()->getRootCharacter();
  ASSERT_NE(stage, nullptr);
  EXPECT_NE(stage, controller.getRoot().getCharacter());
  EXPECT_EQ(controller.inputRoot().getCharacter(), stage);

  MovieController as2;
  ASSERT_TRUE(as2.load(writeMain("main.swf").c_str()));
  EXPECT_EQ(as2.inputRoot().getCharacter(), as2.getRoot().getCharacter()) << "the root clip of an ActionScript 2 movie";
}

// With its first frame the root clip joins the stage, and hits from the stage reach its children.
TEST_F(MovieControllerTest, AnActionScript3MovieIsHitThroughItsStage) {
  SwfMovie as3;
  as3.tags.tag(69, {0x08, 0, 0, 0});
  testing::ShapeRecords square(1, 0);
  square.rectangle(0, 0, 200, 200, 1).end();
  as3.tags.tag(22, testing::shapeBody(22, 1, {0, 200, 0, 200},
                                      testing::styleArray({testing::solidFill(22, {255, 0, 0, 255})}),
                                      testing::styleArray({}), square));
  // Clip 2, a button by its name, holds the square.
  const auto placeSquare = place(1, 1);
  testing::SwfBitWriter inner;
  inner.tag(placeSquare.first, placeSquare.second).tag(1, {});
  as3.tags.tag(39, testing::spriteBody(2, 1, inner.bytes()));
  const auto placeButton = place(1, 2, "btn_square");
  as3.tags.tag(placeButton.first, placeButton.second).tag(1, {});
  folder.write("as3.swf", as3.build(false));
  MovieController controller;
  ASSERT_TRUE(controller.load((folder / "as3.swf").c_str())) << log();
  Character* rootClip = controller.getRoot().getCharacter();
  Character* stage = controller.getRootInstance()->getRootCharacter();
  controller.advance(1);
  ASSERT_EQ(rootClip->getParent(), stage);
  ASSERT_EQ(controller.inputRoot().getCharacter(), stage);
  controller.setCursorEnabled(0, true);
  const auto hoverAt = [&controller](float x, float y) {
    controller.setCursorState(CursorInput{x, y, false}, 0);
    return controller.getCursor(0)->hover.get();
  };
  Character* onSquare = hoverAt(5, 5);
  ASSERT_NE(onSquare, nullptr);
  EXPECT_EQ(onSquare->getName(), String("btn_square"));
  EXPECT_EQ(onSquare->getParent(), rootClip);
  EXPECT_EQ(hoverAt(100, 100), rootClip) << "nothing there";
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

TEST_F(MovieControllerTest, TheOpenerPlaysMoviesThroughThePlayer) {
  const std::string path = writeMain("menu.swf");
  PlayerMovieOpener opener;
  std::unique_ptr<Vistelle> movie(opener.open(path.c_str()));
  ASSERT_NE(movie, nullptr);
  EXPECT_TRUE(movie->getRoot().isValid());
  EXPECT_EQ(movie->getPlayer()->owner, movie.get());
  renderHandler.calls.clear();
  movie->advance(1);
  movie->render();
  EXPECT_FALSE(renderHandler.calls.empty()) << "the root is drawn through the render handler";
  MovieInputEvent press;
  press.kind = 0;
  press.x = 12.5f;
  press.y = 7;
  movie->handleInput(press);
  auto* controller = static_cast<MovieController*>(movie.get());
  int x = 0, y = 0, buttons = 0;
  controller->getRootInstance()->getPointerState(x, y, buttons);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 7);
  EXPECT_EQ(buttons, 1);
}

TEST_F(MovieControllerTest, LoadsAndUnloadsLeaveThePlayerAndRootTheyShould) {
  const std::string path = writeMain("main.swf");
  const std::string missing = folder / "missing.swf";
  MovieController controller;
  smart_ptr<Player> firstPlayer;
  struct Step {
    const char* why;
    std::function<void()> call;
    bool player;
    bool root;
    const char* logged;  // "" when nothing new is logged
  };
  const Step steps[] = {
      {"update, render and unload before any movie",
       [&] {
         controller.update(100, true);
         controller.render();
         controller.unload();
       },
       false, false, ""},
      {"a missing file", [&] { EXPECT_FALSE(controller.load(missing.c_str())); }, true, false, "holds no movie"},
      {"a good file",
       [&] {
         EXPECT_TRUE(controller.load(path.c_str()));
         firstPlayer = controller.getPlayer();
       },
       true, true, ""},
      {"the same file again replaces player and root",
       [&] {
         EXPECT_TRUE(controller.load(path.c_str()));
         EXPECT_NE(controller.getPlayer(), firstPlayer.get());
         EXPECT_EQ(firstPlayer->owner, nullptr) << "the first player lost its owner";
       },
       true, true, ""},
      {"unload", [&] { controller.unload(); }, false, false, ""},
      {"unload twice", [&] { controller.unload(); }, false, false, ""},
      {"update and render without a movie",
       [&] {
         controller.update(100, true);
         controller.render();
       },
       false, false, ""},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.why);
    const size_t lines = host.lines.size();
    step.call();
    EXPECT_EQ(controller.getPlayer() != nullptr, step.player);
    EXPECT_EQ(controller.getRoot().isValid(), step.root);
    EXPECT_EQ(controller.getRootInstance() != nullptr, step.root);
    if (controller.getPlayer() != nullptr) {
      EXPECT_EQ(controller.getPlayer()->owner, &controller);
    }
    std::string added;
    for (size_t i = lines; i < host.lines.size(); ++i) added += host.lines[i].text;
    if (*step.logged == '\0') {
      EXPECT_EQ(added, "");
    } else {
      EXPECT_NE(added.find(step.logged), std::string::npos) << added;
    }
  }
  // Cursor accessors outside 0 to 3.
  for (int cursor : {-1, 4}) {
    EXPECT_EQ(controller.getCursor(cursor), nullptr);
    controller.setCursorEnabled(cursor, false);
    controller.setCursorState(CursorInput{1, 1, true}, cursor);
  }
}

TEST_F(MovieControllerTest, RenderWithAModeRestoresModeZeroAndTextBatchingReachesTheRoot) {
  MovieController controller;
  renderHandler.calls.clear();
  controller.render(2);
  controller.setRootTextBatching(true);
  EXPECT_TRUE(renderHandler.calls.empty()) << "nothing without a root";
  ASSERT_TRUE(controller.load(writeMain("main.swf").c_str()));
  controller.update(34, false);
  renderHandler.calls.clear();
  controller.render(2);
  ASSERT_GE(renderHandler.calls.size(), 4u);
  EXPECT_EQ(renderHandler.calls.front(), "renderMode 2");
  EXPECT_EQ(renderHandler.calls[1], "beginDisplay");
  EXPECT_EQ(renderHandler.calls[renderHandler.calls.size() - 2], "endDisplay");
  EXPECT_EQ(renderHandler.calls.back(), "renderMode 0");
  renderHandler.calls.clear();
  controller.render();
  EXPECT_EQ(renderHandler.calls.front(), "beginDisplay") << "the plain render leaves the mode alone";
  EXPECT_FALSE(controller.getRootInstance()->textBatching());
  controller.setRootTextBatching(true);
  EXPECT_TRUE(controller.getRootInstance()->textBatching());
  controller.setRootTextBatching(false);
  EXPECT_FALSE(controller.getRootInstance()->textBatching());
}

TEST_F(MovieControllerTest, ForcedFlashInputRestoresTheFlagsSavedFirst) {
  struct Case {
    const char* why;
    int32_t flags;
    std::vector<bool> calls;
    int32_t after;
  };
  const Case cases[] = {
      {"on twice, then off", 0x09, {true, true, false}, 0x09},
      {"already plain: nothing saved", 0x10, {true, false}, 0x10},
      {"flags 0 are not restored", 0, {true, false}, 0x10},
      {"off without on", 0x21, {false}, 0x21},
      {"on, off, on: saved again", 0x08, {true, false, true}, 0x10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MovieController controller;
    controller.setInputFlags(c.flags);
    for (bool on : c.calls) controller.forceFlashInputBehavior(on);
    EXPECT_EQ(controller.inputFlags(), c.after);
  }
  // The movie's global native reaches its own controller, with exactly one argument.
  MovieController controller;
  ASSERT_TRUE(controller.load(writeMain("main.swf").c_str()));
  controller.setInputFlags(0x08);
  ASValue native;
  ASSERT_TRUE(getBuiltinMember(kBuiltinObject, StringI("forceFlashInputBehavior"), &native));
  testing::callFunction(controller.getPlayer(), native, nullptr, {ASValue(true), ASValue(true)});
  EXPECT_EQ(controller.inputFlags(), 0x08) << "two arguments";
  testing::callFunction(controller.getPlayer(), native, nullptr, {ASValue(true)});
  EXPECT_EQ(controller.inputFlags(), 0x10);
  smart_ptr<Player> orphan(new Player(playerContext()));
  testing::callFunction(orphan.get(), native, nullptr, {ASValue(false)});
  EXPECT_EQ(controller.inputFlags(), 0x10) << "a player without a controller reaches none";
  testing::callFunction(controller.getPlayer(), native, nullptr, {ASValue(false)});
  EXPECT_EQ(controller.inputFlags(), 0x08);
}

class MovieControllerPathTest : public MovieControllerTest {
 protected:
  void SetUp() override {
    MovieControllerTest::SetUp();
    ASSERT_TRUE(controller.load(writeMain("main.swf").c_str()));
    root = static_cast<Sprite*>(controller.getRoot().getCharacter());
    ASSERT_NE(root, nullptr);
  }
  void TearDown() override {
    controller.unload();
    MovieControllerTest::TearDown();
  }
  // A chain of clips named by the path's components below a parent.
  static Sprite* chain(Sprite* parent, const std::vector<const char*>& names, int depth = 1) {
    for (const char* name : names) {
      parent = parent->createEmptyMovieClip(String(name), depth);
      depth = 1;
    }
    return parent;
  }
  MovieController controller;
  Sprite* root = nullptr;
};

TEST_F(MovieControllerPathTest, PathsMatchTheirComponentsAtAnyDepthBreadthFirst) {
  Sprite* x = chain(root, {"x"}, 2);
  Sprite* z = chain(x, {"a", "y", "z"});
  Sprite* deep = chain(z, {"b"});
  chain(z, {"b"}, 2);
  Sprite* shallow = chain(root, {"a", "w", "b"}, 3);
  Sprite* direct = chain(root, {"p", "q"}, 4);
  struct Case {
    const char* why;
    const char* path;
    Character* start;
    Character* found;
  };
  const Case cases[] = {
      {"neither a nor b is a direct child; the shallower match wins", "a.b", nullptr, shallow},
      {"below a given start", "a.b", x, deep},
      {"a start without the path falls back to the root clip", "w.b", deep, shallow},
      {"the plain path first", "p.q", nullptr, direct},
      {"one component anywhere", "z", nullptr, z},
      {"the first of two at one level", "b", z, deep},
      {"an empty path", "", nullptr, nullptr},
      {"a null path", nullptr, nullptr, nullptr},
      {"no such name", "a.nothing", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(controller.findCharacter(c.path, c.start), c.found);
    EXPECT_EQ(controller.find(c.path, CharacterHandle(c.start)).getCharacter(), c.found);
  }
}

std::vector<std::string> Names(const array<CharacterHandle>& handles) {
  std::vector<std::string> names;
  for (const CharacterHandle& handle : handles) names.push_back(handle.getName().c_str());
  return names;
}

TEST_F(MovieControllerPathTest, CollectingSkipsWhatFailsTheFilterWithEverythingBelowIt) {
  root->setName(String("root"));
  Sprite* menu = chain(root, {"menu"}, 2);
  chain(menu, {"btn_one"}, 1);
  Sprite* hidden = chain(menu, {"btn_hidden"}, 2);
  chain(hidden, {"btn_under_hidden"});
  Sprite* off = chain(menu, {"btn_off"}, 3);
  chain(off, {"btn_under_off"});
  Sprite* unnamed = chain(menu, {"unnamed"}, 4);
  unnamed->setName(String());
  chain(unnamed, {"btn_under_unnamed"});
  menu->createTextField(String("label_btn"), 5, 0, 0, 10, 10);
  hidden->setVisible(false);
  CharacterHandle(off).setEnabled(false);
  struct Case {
    const char* why;
    const char* pattern;
    int32_t flags;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"everything, depth first in child order", nullptr, MovieController::kFindAny,
       {"root", "item", "menu", "btn_one", "btn_hidden", "btn_under_hidden", "btn_off", "btn_under_off", "",
        "btn_under_unnamed", "label_btn"}},
      {"visible only", nullptr, MovieController::kFindVisible,
       {"root", "item", "menu", "btn_one", "btn_off", "btn_under_off", "", "btn_under_unnamed", "label_btn"}},
      {"enabled clips", nullptr, MovieController::kFindEnabledClips,
       {"root", "item", "menu", "btn_one", "btn_hidden", "btn_under_hidden", "", "btn_under_unnamed", "label_btn"}},
      {"named", nullptr, MovieController::kFindNamed,
       {"root", "item", "menu", "btn_one", "btn_hidden", "btn_under_hidden", "btn_off", "btn_under_off",
        "label_btn"}},
      {"clips", nullptr, MovieController::kFindClips,
       {"root", "item", "menu", "btn_one", "btn_hidden", "btn_under_hidden", "btn_off", "btn_under_off", "",
        "btn_under_unnamed"}},
      {"a pattern the root fails: nothing", "btn", MovieController::kFindAny, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    array<CharacterHandle> found;
    EXPECT_EQ(controller.findAll(found, CharacterHandle(), c.pattern, c.flags), static_cast<int>(c.names.size()));
    EXPECT_EQ(Names(found), c.names);
  }
  // From a start whose own name fits the pattern.
  array<CharacterHandle> found;
  controller.findAll(found, CharacterHandle(off), "btn_", MovieController::kFindAny);
  EXPECT_EQ(Names(found), (std::vector<std::string>{"btn_off", "btn_under_off"}));
  controller.findAll(found, CharacterHandle(off), "btn_off", MovieController::kFindExactName);
  EXPECT_EQ(Names(found), std::vector<std::string>{"btn_off"}) << "0x40: the name equals the pattern";
}

TEST_F(MovieControllerPathTest, DeepTreesAreWalkedWithoutRecursion) {
  constexpr int kDepth = 5000;
  Sprite* parent = root;
  // Beside the timeline's "item" at depth 1.
  for (int i = 0; i < kDepth; ++i) {
    parent = parent->createEmptyMovieClip(String(i == kDepth - 1 ? "b" : "n"), i == 0 ? 2 : 1);
  }
  array<CharacterHandle> found;
  EXPECT_EQ(controller.findAll(found, CharacterHandle(), "b", MovieController::kFindAny | MovieController::kFindExactName),
            0)
      << "the root clip fails the pattern";
  EXPECT_EQ(controller.findAll(found, CharacterHandle(), nullptr, MovieController::kFindAny), kDepth + 2);
  EXPECT_EQ(found[found.size() - 1].getCharacter(), parent);
  EXPECT_EQ(controller.findCharacter("n.b", nullptr), parent);
}

}  // namespace
}  // namespace flinta
