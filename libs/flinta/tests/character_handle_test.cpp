#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "libs/flinta/sprite.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/sprite_test_support.h"
#include "libs/flinta/vistelle.h"

namespace flinta {
namespace {

class TestController : public Vistelle {
 public:
  explicit TestController(Player* player) : player_(player) { player->owner = this; }
  ~TestController() override {
    if (player_->owner == this) player_->owner = nullptr;
  }
  CharacterHandle getRoot() override { return CharacterHandle(); }
  void advance(int) override {}
  void render() override {}
  bool handleInput(const MovieInputEvent&) override { return false; }
  Player* getPlayer() override { return player_; }

 private:
  Player* player_;
};

class CharacterHandleTest : public testing::TimelineTest {
 protected:
  // Frame 0 places "item" at depth 1, frame 1 removes it, frame 2 places it again; "end" labels 2.
  Sprite* replacingClip() {
    return instance(movie({{place(1, 1, "item")},
                           {removeAt(1)},
                           {place(1, 1, "item"), {kTagFrameLabel, testing::SwfBitWriter().string("end").bytes()}}}))
        ->getRootMovie();
  }
};

TEST_F(CharacterHandleTest, AStoredPathFindsTheCharacterPlacedAgain) {
  TestController controller(player.get());
  Sprite* clip = replacingClip();
  smart_ptr<Character> first(clip->displayList().getCharacterAtDepth(1));
  CharacterHandle withPath;
  withPath.keepPath = true;
  withPath.setCharacter(first.get());
  EXPECT_STREQ(withPath.path().c_str(), "/item");
  CharacterHandle plain(first.get());
  EXPECT_EQ(plain.path().length(), 0);

  clip->gotoFrame(1);
  EXPECT_EQ(plain.getCharacter(), first.get()) << "without a path the removed character while it lives";
  EXPECT_EQ(withPath.getCharacter(), nullptr) << "nothing is at the path";
  clip->gotoFrame(2);
  Character* second = clip->displayList().getCharacterAtDepth(1);
  ASSERT_NE(second, first.get());
  EXPECT_EQ(withPath.getCharacter(), second);
  EXPECT_TRUE(withPath == second);
  EXPECT_EQ(plain.getCharacter(), first.get());
  player->unregisterObject(first.get());
  first = nullptr;
  EXPECT_EQ(plain.getCharacter(), nullptr) << "destroyed";
  EXPECT_FALSE(plain.isValid());
}

TEST_F(CharacterHandleTest, CopiesCarryTheKeepPathFlagAssignmentsDoNot) {
  Sprite* clip = replacingClip();
  CharacterHandle keeping;
  keeping.keepPath = true;
  keeping.setCharacter(clip->displayList().at(0));
  std::vector<CharacterHandle> list;
  list.push_back(keeping);
  EXPECT_TRUE(list[0].keepPath);
  EXPECT_STREQ(list[0].path().c_str(), "/item");
  CharacterHandle assigned;
  assigned = keeping;
  EXPECT_FALSE(assigned.keepPath);
  EXPECT_STREQ(assigned.path().c_str(), "/item") << "the path itself is copied";
}

TEST_F(CharacterHandleTest, AHandleKeptAfterItsControllerWentFindsNothing) {
  Sprite* clip = replacingClip();
  CharacterHandle handle;
  handle.keepPath = true;
  {
    auto controller = std::make_unique<TestController>(player.get());
    handle.setCharacter(clip->displayList().at(0));
  }
  clip->gotoFrame(2);  // the child was replaced: the handle must look the path up again
  EXPECT_EQ(handle.getCharacter(), nullptr) << "the destroyed controller is not asked";
  TestController another(player.get());
  CharacterHandle again;
  again.keepPath = true;
  again.setCharacter(clip->displayList().at(0));
  EXPECT_NE(again.getCharacter(), nullptr);
}

TEST_F(CharacterHandleTest, OperationsOnClipsAndOtherCharacters) {
  TestController controller(player.get());
  Sprite* clip = replacingClip();
  Sprite* holder = clip->createEmptyMovieClip(String("holder"), DisplayList::kScriptDepthOffset);
  Matrix moved;
  moved.m[0][2] = 100;
  holder->setMatrix(moved);
  Sprite* inner = holder->createEmptyMovieClip(String("inner"), DisplayList::kScriptDepthOffset);
  CharacterHandle innerHandle(inner);
  innerHandle.setPosition(Point{5, 6});
  EXPECT_FLOAT_EQ(inner->getMatrix().m[0][2], 5);
  EXPECT_FLOAT_EQ(innerHandle.getPosition().x, 105) << "a world position";
  EXPECT_FLOAT_EQ(innerHandle.getPosition().y, 6);

  CharacterHandle rect(clip->displayList().at(0));
  EXPECT_FALSE(rect.gotoAndPlay("end")) << "not a clip";
  CharacterHandle root(clip);
  EXPECT_TRUE(root.gotoAndPlay("end"));
  EXPECT_EQ(clip->getCurrentFrame(), 2);
  EXPECT_EQ(clip->getPlayState(), Sprite::kPlaying);
  EXPECT_FALSE(root.gotoAndStop("nowhere"));

  root.setMember(String("score"), ASValue(3.0));
  EXPECT_EQ(root.getMember(String("score")).toNumber(), 3);
  root.setEnabled(false);
  EXPECT_FALSE(innerHandle.isEnabled()) << "a disabled parent disables its children";
  root.setVisible(false);
  EXPECT_FALSE(clip->isVisible());

  CharacterHandle empty;
  EXPECT_FALSE(empty.isValid());
  EXPECT_FALSE(empty.gotoAndPlay("end"));
  EXPECT_TRUE(empty.getMember(String("score")).isUndefined());
  EXPECT_TRUE(empty.getMatrix() == Matrix());
  EXPECT_STREQ(empty.getName().c_str(), "");
}

}  // namespace
}  // namespace flinta
