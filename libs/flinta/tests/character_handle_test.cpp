/*
 * Tests CharacterHandle, which refers to a character directly or, with keepPath set, can also find
 * its replacement through a stored path. The tests build small movies with TimelineTest, wrap
 * characters in handles and compare the answers with the display list underneath. Path lookups
 * need a living TestController, because it registers itself as the player's owner. The event test
 * collects text lines in a static list that outlives it, so the list is cleared before use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "libs/flinta/event_dispatcher.h"
#include "libs/flinta/sprite.h"
#include "libs/flinta/standard_members.h"
#include "libs/flinta/tag_loaders.h"
#include "libs/flinta/tests/sprite_test_support.h"
#include "libs/flinta/vistelle.h"

namespace flinta {
namespace {

class TestController : public Vistelle {
 public:
  explicit TestController(Player* player) : player_(player) { player->owner = this; }
  ~TestController() override {
    // Clears the link only while it still points here, so a controller destroyed after a newer one
    // took over leaves the newer one in place. Without the reset the player would keep a pointer
    // to a destroyed object.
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

// A text field as the handle sees it: class 36, its text through the standard member.
class FakeTextField : public Character {
 public:
  FakeTextField(Player* player, Character* parent) : Character(player, parent, 7, kKindEditText) {}
  bool is(int classId) const override { return classId == 36 || Character::is(classId); }
  bool setStandardMember(int memberId, const ASValue& value) override {
    if (memberId != kMemberText) return Character::setStandardMember(memberId, value);
    text = value.convertToString().c_str();
    return true;
  }
  void preloadGlyphs() override { ++preloads; }
  std::string text;
  int preloads = 0;
};

// What the listener saw: "type score=<score> label=<label>" per delivery.
std::vector<std::string>& deliveries() {
  static std::vector<std::string> lines;
  return lines;
}

// The members become text during the delivery, so the line keeps what the listener saw even if the
// event object changes later. A missing member shows as "-": with score 7 and no label the line is
// "tick score=7 label=-".
void recordDelivery(const FunctionCall& call) {
  ASObject* object = call.argCount > 0 ? call.arg(0).toObject() : nullptr;
  if (!object || !object->is(kClassEvent)) return;
  ASEvent* event = static_cast<ASEvent*>(object);
  std::string line = event->type.c_str();
  for (const char* name : {"score", "label"}) {
    ASValue value;
    line += std::string(" ") + name + "=" +
            (event->getMember(StringI(name), &value) ? value.convertToString().c_str() : "-");
  }
  deliveries().push_back(line);
}

class CharacterHandleTest : public testing::TimelineTest {
 protected:
  // Frame 0 places "item" at depth 1, frame 1 removes it, frame 2 places it again; "end" labels 2.
  Sprite* replacingClip() {
    // The clip comes back on frame 0 with "item" as its one child, so at(0) and
    // getCharacterAtDepth(1) give the same character.
    return instance(movie({{place(1, 1, "item")},
                           {removeAt(1)},
                           {place(1, 1, "item"), {kTagFrameLabel, testing::SwfBitWriter().string("end").bytes()}}}))
        ->getRootMovie();
  }
};

TEST_F(CharacterHandleTest, AStoredPathFindsTheCharacterPlacedAgain) {
  TestController controller(player.get());
  Sprite* clip = replacingClip();
  // This reference keeps the character alive after frame 1 takes it off the display list, so the
  // plain handle can be asked about a removed but living character.
  smart_ptr<Character> first(clip->displayList().getCharacterAtDepth(1));
  CharacterHandle withPath;
  // With the flag set first, setCharacter records the path too; the plain handle below has an
  // empty one.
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
  // Placing again must make a new instance. If the old one were reused, both handles would agree
  // and the checks below would prove nothing.
  ASSERT_NE(second, first.get());
  EXPECT_EQ(withPath.getCharacter(), second);
  EXPECT_TRUE(withPath == second);
  EXPECT_EQ(plain.getCharacter(), first.get());
  // The plain handle does not keep its character alive: after the registration and this smart_ptr
  // are gone it reads null, not a dangling pointer.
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
  // push_back copy-constructs its element, and that takes the flag along; the assignment further
  // down copies the path but leaves the target's flag false.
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
    // The block ends the controller before the lookup, and its destructor sets the player's owner
    // to null. The path was recorded while the controller still lived.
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
  // setPosition writes the clip's own matrix, while getPosition answers in world space: local x 5
  // under the holder's 100 reads back as 105.
  innerHandle.setPosition(Point{5, 6});
  EXPECT_FLOAT_EQ(inner->getMatrix().m[0][2], 5);
  EXPECT_FLOAT_EQ(innerHandle.getPosition().x, 105) << "a world position";
  EXPECT_FLOAT_EQ(innerHandle.getPosition().y, 6);
  // Moving keeps a mirrored or rotated clip's scales and angle.
  for (float sx : {-2.0f, 2.0f}) {
    for (float angle : {0.0f, static_cast<float>(M_PI / 2), 2.5f}) {
      SCOPED_TRACE(::testing::Message() << "x scale " << sx << ", angle " << angle);
      Matrix shaped;
      shaped.setScaleRotation(sx, 1, angle);
      inner->setMatrix(shaped);
      innerHandle.setPosition(Point{7, 8});
      // k walks the upper left 2x2 part, k = 2 being m[1][0]. A move may change only the
      // translation column.
      for (int k = 0; k < 4; ++k) EXPECT_NEAR(inner->getMatrix().m[k / 2][k % 2], shaped.m[k / 2][k % 2], 1e-5) << k;
      EXPECT_FLOAT_EQ(inner->getMatrix().m[1][2], 8);
    }
  }

  CharacterHandle rect(clip->displayList().at(0));
  EXPECT_FALSE(rect.gotoAndPlay("end")) << "not a clip";
  CharacterHandle root(clip);
  EXPECT_TRUE(root.gotoAndPlay("end"));
  EXPECT_EQ(clip->getCurrentFrame(), 2);
  EXPECT_EQ(clip->getPlayState(), Sprite::kPlaying);
  EXPECT_FALSE(root.gotoAndStop("nowhere"));

  root.setMember(String("score"), ASValue(3.0));
  EXPECT_EQ(root.getMember(String("score")).toNumber(), 3);
  // Disabled on the clip and read two levels below it, so isEnabled has to look further than the
  // direct parent.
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

TEST_F(CharacterHandleTest, ChildrenComeInDisplayListOrder) {
  // Placed out of depth order, and a script-made clip above the timeline's depths.
  Sprite* clip = instance(movie({{place(3, 3, "c"), place(1, 1, "a"), place(2, 2, "b")}}))->getRootMovie();
  clip->createEmptyMovieClip(String("made"), DisplayList::kScriptDepthOffset);
  const auto names = [](const array<CharacterHandle>& handles) {
    std::string out;
    for (const CharacterHandle& handle : handles) out += std::string(out.empty() ? "" : " ") + handle.getName().c_str();
    return out;
  };
  array<CharacterHandle> children;
  // With one handle already in the array, appending instead of replacing would give a size of 5,
  // not 4.
  children.push_back(CharacterHandle(clip));  // what was in the array goes
  CharacterHandle(clip).getChildren(children);
  EXPECT_EQ(names(children), "a b c made");
  ASSERT_EQ(children.size(), 4);
  for (int i = 0; i < children.size(); ++i) EXPECT_EQ(children[i].getCharacter(), clip->displayList().at(i));

  const struct {
    const char* why;
    CharacterHandle handle;
  } leaves[] = {
      {"a shape has no children", CharacterHandle(clip->displayList().at(0))},
      {"an empty clip has none", CharacterHandle(clip->displayList().at(3))},
      {"an empty handle has none", CharacterHandle()},
  };
  // The array still holds four handles when the first leaf is asked, so it must be cleared even
  // when there is nothing to add.
  for (const auto& leaf : leaves) {
    SCOPED_TRACE(leaf.why);
    leaf.handle.getChildren(children);
    EXPECT_TRUE(children.empty());
  }
}

TEST_F(CharacterHandleTest, DispatchedEventsCarryTheNamedValuesOnce) {
  deliveries().clear();
  Sprite* clip = replacingClip();
  smart_ptr<ASObject> listener = testing::makeNative(player.get(), recordDelivery);
  clip->addEventListener(String("tick"), ASValue(listener.get()), false, 0, false);
  CharacterHandle root(clip);
  // With a negative count the empty name at index 2 ends the list, so "after" is never reached.
  // With a count of 1 reading stops after score.
  const NamedValue values[] = {
      {String("score"), ASValue(7.0)},
      {String("label"), ASValue("go")},
      {String(""), ASValue(1.0)},
      {String("after"), ASValue(2.0)},
  };
  struct Case {
    const char* why;
    const NamedValue* values;
    int count;
    const char* seen;
  };
  // The order matters: the cases without values follow ones that set score and label, so a "-"
  // shows that members of an earlier dispatch do not linger.
  const Case cases[] = {
      {"every value up to the empty name", values, -1, "tick score=7 label=go"},
      {"the count limits", values, 1, "tick score=7 label=-"},
      {"no values: the last members are gone", nullptr, -1, "tick score=- label=-"},
      {"a zero count", values, 0, "tick score=- label=-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    deliveries().clear();
    root.dispatchEvent(String("tick"), c.values, c.count);
    ASSERT_EQ(deliveries().size(), 1u);
    EXPECT_EQ(deliveries()[0], c.seen);
  }
  deliveries().clear();
  root.dispatchEvent(String("other"), values, -1);
  EXPECT_TRUE(deliveries().empty()) << "listeners of another type";
  CharacterHandle().dispatchEvent(String("tick"), values, -1);
  EXPECT_TRUE(deliveries().empty()) << "an empty handle dispatches nothing";
}

TEST_F(CharacterHandleTest, TextFieldsTakeTextAndPreloadTheirGlyphs) {
  Sprite* clip = replacingClip();
  smart_ptr<FakeTextField> field(new FakeTextField(player.get(), clip));
  ASSERT_TRUE(clip->displayList().add(field.get(), 20, true, nullptr, nullptr, nullptr, 0, 0));
  CharacterHandle text(field.get());
  text.setText(String("Lap 2/3"));
  text.preloadGlyphs();
  EXPECT_EQ(field->text, "Lap 2/3");
  EXPECT_EQ(field->preloads, 1);

  CharacterHandle root(clip);
  root.setText(String("not a field"));
  root.preloadGlyphs();
  ASValue member;
  // A member that is not found and one that is undefined both pass; only a real value would mean
  // that setText wrote to the clip.
  EXPECT_FALSE(clip->getMemberBySlot(-1, StringI("text"), &member) && !member.isUndefined())
      << "a clip is no text field";
}

TEST_F(CharacterHandleTest, The3DMatrixOfAClipChain) {
  Sprite* clip = replacingClip();
  Sprite* holder = clip->createEmptyMovieClip(String("holder"), DisplayList::kScriptDepthOffset);
  Matrix moved;
  moved.m[0][2] = 40;
  moved.m[1][2] = -3;
  holder->setMatrix(moved);
  Sprite* inner = holder->createEmptyMovieClip(String("inner"), DisplayList::kScriptDepthOffset);
  Matrix scaled;
  scaled.m[0][0] = 2;
  inner->setMatrix(scaled);
  // World x is 40 + 2 * x: the inner scale applies first, then the parent's shift. Multiplied the
  // other way round, m[0][3] would be 80. Matrix4 keeps the translation in column 3, Matrix in
  // column 2.
  const Matrix4 chain = CharacterHandle(inner).get3DMatrix();
  EXPECT_FLOAT_EQ(chain.m[0][0], 2);
  EXPECT_FLOAT_EQ(chain.m[0][3], 40) << "the parent's translation";
  EXPECT_FLOAT_EQ(chain.m[1][3], -3);

  const Matrix4 identity;
  CharacterHandle shape(clip->displayList().getCharacterAtDepth(1));
  ASSERT_TRUE(shape.isValid());
  EXPECT_EQ(std::memcmp(shape.get3DMatrix().m, identity.m, sizeof identity.m), 0) << "not a clip";
  EXPECT_EQ(std::memcmp(CharacterHandle().get3DMatrix().m, identity.m, sizeof identity.m), 0);
}

}  // namespace
}  // namespace flinta
