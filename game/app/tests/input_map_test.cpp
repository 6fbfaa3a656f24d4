/*
 * Drives an InputMap with touch calls and fixed updates of 20 ms, checks the actions, gestures and
 * masks that come out, and then tests the text input filter. A touch call shows its effect in a
 * following Update, so each test alternates the two and reads the result from the listener. Build
 * has to come first in the gesture tests, because the rules depend on the scheme. The filter's
 * settings are static and outlive a test, so TextFilterTest puts them back in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/app/input_map.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 960;
constexpr int kDensity = 326;  // T = 32.09 pixels
constexpr int kStep = 20;

class RecordingListener : public InputListener {
 public:
  // The update action is kept out of the list so that tests can compare exact sequences. lastValue
  // is set by every event, that one included, and holds the value of whichever came last.
  bool OnInputEvent(const InputActionEvent& event) override {
    if (event.action != kGameInputUpdate) actions.push_back(event.action);
    lastValue = event.value;
    return true;
  }
  // Hands over the actions gathered since the last call and leaves the list empty, so each check
  // sees only what is new.
  std::vector<int> Take() {
    std::vector<int> taken;
    taken.swap(actions);
    return taken;
  }
  std::vector<int> actions;
  int lastValue = 0;
};

class InputMapTest : public ::testing::Test {
 protected:
  void SetUp() override { map.AddListener(&listener); }
  void Build(int scheme) { map.BuildRules(kDensity, kWidth, kHeight, scheme); }
  void Steps(int count) {
    for (int i = 0; i < count; ++i) map.Update(kStep);
  }
  InputMap map;
  RecordingListener listener;
};

TEST_F(InputMapTest, TouchBeganAndEndedInOneUpdateTakesThreeUpdates) {
  Build(0);
  map.OnTouchBegan(7, 100, 100);
  map.OnTouchEnded(7, 100, 100);
  map.Update(kStep);
  // One reference is kept over all three updates, so the slot must stay at the same address while
  // its state goes from began to ended and its id then to -1.
  const TouchSlot& slot = map.GetListenerTouches().slots[0];
  EXPECT_EQ(slot.id, 7);
  EXPECT_EQ(slot.state, kTouchBegan);
  map.Update(kStep);
  EXPECT_EQ(slot.state, kTouchEnded);
  EXPECT_EQ(slot.holdMs, 0);
  ASSERT_EQ(map.GetGestureEvents().size(), 2u);
  EXPECT_EQ(map.GetGestureEvents()[0].kind, kGestureHeld);
  EXPECT_EQ(map.GetGestureEvents()[1].kind, kGestureTap);
  map.Update(kStep);
  EXPECT_EQ(slot.id, -1);
}

TEST_F(InputMapTest, SchemeOneHoldChangesLaneAtOnceThenStabilizes) {
  Build(1);
  map.OnTouchBegan(1, 100, 500);  // left half
  Steps(1);
  EXPECT_EQ(listener.Take(), std::vector<int>{kGameInputChangeLaneLeft});
  Steps(15);  // held 300 ms: not yet more than 300
  EXPECT_TRUE(listener.Take().empty());
  // The first update counts as 0 ms held and 15 more make 300. These two reach 320 and 340 ms, and
  // each gives one stabilize action.
  Steps(2);
  EXPECT_EQ(listener.Take(), (std::vector<int>{kGameInputStuntStabilize, kGameInputStuntStabilize}));
  // A second finger does not change lane: only the first held finger makes the held event.
  map.OnTouchBegan(2, 600, 500);
  Steps(1);
  EXPECT_EQ(listener.Take(), std::vector<int>{kGameInputStuntStabilize});
}

TEST_F(InputMapTest, DoubleTapFiresNitroOnceAndSingleTapNothing) {
  Build(1);
  // Three updates let the slot pass through began, ended and free, so the next tap can use id 3
  // again.
  auto tap = [&](float x) {
    map.OnTouchBegan(3, x, 100);
    map.OnTouchEnded(3, x, 100);
    Steps(3);
  };
  tap(500);  // right half: the lane change it also makes is not looked at
  listener.Take();
  // 30 updates are 600 ms, so the next tap starts a new pair. The one after it follows within 60
  // ms and completes the double tap.
  Steps(30);  // the tap's window has closed
  tap(500);
  std::vector<int> actions = listener.Take();
  EXPECT_EQ(std::count(actions.begin(), actions.end(), kGameInputNitro), 0);
  tap(500);
  actions = listener.Take();
  EXPECT_EQ(std::count(actions.begin(), actions.end(), kGameInputNitro), 1);
}

TEST_F(InputMapTest, SchemeTwoSwipesChangeLaneOnceAndNeverSpin) {
  Build(2);
  map.OnTouchBegan(4, 300, 500);
  Steps(1);
  map.OnTouchMoved(4, 400, 500);  // 100 pixels to the right
  Steps(1);
  // The list covers both updates, so it also shows that putting the finger down changes no lane in
  // this scheme and that the swipe makes no spin.
  EXPECT_EQ(listener.Take(), std::vector<int>{kGameInputChangeLaneRight});
  map.OnTouchMoved(4, 500, 500);
  Steps(2);
  EXPECT_TRUE(listener.Take().empty()) << "the rest of the swipe is dropped";
  EXPECT_EQ(map.GetListenerTouches().slots[0].curX, 500.0f) << "the listener set keeps tracking";
}

TEST_F(InputMapTest, DiagonalSwipeCountsAsHorizontal) {
  Build(1);
  map.OnTouchBegan(5, 300, 500);
  Steps(1);
  // Moves 50 pixels left and 50 up, a tie between the axes that goes to the horizontal one. The
  // reported length is 50, the distance along that axis and not the diagonal of about 71.
  map.OnTouchMoved(5, 250, 450);
  Steps(1);
  const std::vector<int> actions = listener.Take();
  EXPECT_NE(std::find(actions.begin(), actions.end(), kGameInputStunt360), actions.end());
  EXPECT_EQ(listener.lastValue, 50) << "the swipe's length";
}

TEST_F(InputMapTest, LockLevelsMaskTheGameplayActions) {
  struct Case {
    uint32_t level;
    int action;
    bool passes;
  };
  const Case cases[] = {
      {0, kGameInputChangeLaneLeft, true}, {1, kGameInputNitro, false},      {2, kGameInputChangeLaneLeft, true},
      {2, kGameInputChangeLaneRight, false}, {5, kGameInputNitro, true},      {5, kGameInputChangeLaneLeft, false},
      {5, kGameInputUpdate, true},         {5, kGameInputStuntTilt, true},   {6, kGameInputNitro, false},
      {6, kGameInputStuntStabilize, true}, {7, kGameInputNitro, true},       {99, kGameInputChangeLaneLeft, true},
  };
  for (const Case& c : cases) {
    map.SetInputLock(c.level);
    // Bit n + 1 of the mask belongs to action n, hence the shift by one more than the action.
    EXPECT_EQ(((map.GetActionMask() >> (c.action + 1)) & 1u) != 0, c.passes) << c.level << " " << c.action;
  }
}

TEST(GameInputTest, NamesMapToActions) {
  EXPECT_EQ(GetGameInputByName("GAME_INPUT_NITRO"), kGameInputNitro);
  EXPECT_EQ(GetGameInputByName("GAME_INPUT_COUNT"), kGameInputCount);
  EXPECT_EQ(GetGameInputByName("game_input_nitro"), kGameInputCount);
  // An unknown name, a name in the wrong case and null give the same result as the real name
  // "GAME_INPUT_COUNT", so callers cannot tell these apart.
  EXPECT_EQ(GetGameInputByName(nullptr), kGameInputCount);
  EXPECT_STREQ(GetGameInputName(kGameInputStuntTilt), "GAME_INPUT_STUNT_TILT");
}

// The text field as the filter sees it.
class FakeTextField : public TextInputBridge {
 public:
  void RemoveLast() override { ++deletes; }
  void GetText(std::string* out) override { *out = text; }
  // Stores the argument, so a test that expects hidden to be true also demands a forced hide.
  void Hide(bool force) override { hidden = force; }
  std::string text;
  int deletes = 0;
  bool hidden = false;
};

class TextFilterTest : public ::testing::Test {
 protected:
  void SetUp() override { InputMap::SetTextInputBridge(&field); }
  // The bridge is a static pointer to this fixture's field and must be cleared before the field is
  // destroyed.
  void TearDown() override {
    InputMap::SetTextInputBridge(nullptr);
    InputMap::ClearTextRanges();
    InputMap::SetTextMaxLength(8);
    InputMap::SetTextSingleLine(true);
  }
  FakeTextField field;
};

TEST_F(TextFilterTest, DefaultRangesTakePrintableScriptsOnly) {
  struct Case {
    uint32_t cp;
    bool allowed;
  };
  const Case cases[] = {
      {0x61, true},   {0x11F, true},  {0xD55C, true}, {0x20AC, false}, {0xE9, true},
      {0x00, false},  {0x07, false},  {0x1F, false},  {0x7F, false},   {0x85, false},  // control characters
      {0x20, true},   {0xA0, true},   {0x4E2D, true}, {0x1F600, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsCharAllowed(c.cp), c.allowed) << std::hex << c.cp;
  // The first added range replaces the default ones: 48 to 57 are the digits, and 'a', allowed
  // just before, is now refused.
  InputMap::AddTextRange(48, 57);
  EXPECT_TRUE(IsCharAllowed('5'));
  EXPECT_FALSE(IsCharAllowed('a'));
}

TEST_F(TextFilterTest, KeyboardFilterHandlesEditingKeysAndLength) {
  // Backspace and line feed return false because they act on the field through the bridge and are
  // not text to insert.
  EXPECT_FALSE(TextInputCharFilter(8));
  EXPECT_EQ(field.deletes, 1);
  EXPECT_FALSE(TextInputCharFilter(10));
  EXPECT_TRUE(field.hidden);
  InputMap::SetTextMaxLength(3);
  // With a limit of 3, counting bytes would refuse the next character; counting code points leaves
  // room for one.
  field.text = "\xC3\xA9\xC3\xA9";  // two code points in four bytes
  EXPECT_TRUE(TextInputCharFilter('a'));
  field.text = "abc";
  EXPECT_FALSE(TextInputCharFilter('a'));
  // A negative maximum lifts the limit: the field still holds "abc", yet 'a' now passes.
  InputMap::SetTextMaxLength(-1);
  EXPECT_TRUE(TextInputCharFilter('a'));
  EXPECT_FALSE(TextInputCharFilter(0));
  InputMap::SetTextSingleLine(false);
  EXPECT_TRUE(TextInputCharFilter(10)) << "a multi-line field takes line breaks";
}

TEST_F(TextFilterTest, WholeTextsAreCheckedByCodePoint) {
  EXPECT_TRUE(InputMap::IsTextAllowed(""));
  EXPECT_TRUE(InputMap::IsTextAllowed("Ma\xC3\xAFs \xED\x95\x9C"));
  EXPECT_FALSE(InputMap::IsTextAllowed("a\tb"));
  EXPECT_FALSE(InputMap::IsTextAllowed("line\nbreak"));
  EXPECT_FALSE(InputMap::IsTextAllowed("\xC3"));        // cut short
  EXPECT_FALSE(InputMap::IsTextAllowed("\xC0\x80"));    // overlong NUL
  InputMap::SetTextSingleLine(false);
  EXPECT_TRUE(InputMap::IsTextAllowed("line\nbreak"));
}

}  // namespace
