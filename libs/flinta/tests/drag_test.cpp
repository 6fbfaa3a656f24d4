// The drag step: a character under a test root that holds the drag record and the mouse.

#include <string>
#include <vector>

#include "libs/flinta/drag.h"
#include "libs/flinta/tests/display_test_support.h"

namespace flinta {
namespace {

// Stands in for the root movie: the drag record and the mouse position (root coordinates).
class DragRoot : public testing::TestContainer {
 public:
  explicit DragRoot(Player* player) : TestContainer(player, nullptr, "root") {}
  void getDragState(DragState* out) override { *out = drag; }
  void setDragState(const DragState& state) override { drag = state; }
  void getMouseState(int* x, int* y, int* buttons) override {
    *x = mouseX;
    *y = mouseY;
    *buttons = 0;
  }
  DragState drag;
  int mouseX = 0;
  int mouseY = 0;
};

class DragTest : public testing::DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    root = new DragRoot(player.get());
    // The parent space is the root's shifted by (100, 50).
    root->setMatrix(translation(100, 50));
    dragged = rect({0, 10, 0, 10}, "dragged");
    dragged->setParent(root.get());
    dragged->setMatrix(translation(10, 10));
  }
  void TearDown() override {
    dragged = nullptr;
    root = nullptr;
    DisplayTest::TearDown();
  }
  Point position() const { return {dragged->getMatrix().m[0][2], dragged->getMatrix().m[1][2]}; }

  smart_ptr<DragRoot> root;
  smart_ptr<Character> dragged;
};

TEST_F(DragTest, FollowsTheMouse) {
  struct Case {
    std::string why;
    bool lockCentre;
    bool constrain;
    Rect constraint;  // x min, x max, y min, y max
    std::vector<std::pair<int, int>> mouse;
    std::vector<Point> positions;
  };
  const std::vector<Case> cases = {
      {"lock-centre puts the origin on the mouse", true, false, {}, {{150, 70}, {160, 90}}, {{50, 20}, {60, 40}}},
      {"without lock-centre the grab offset is kept", false, false, {}, {{150, 70}, {160, 90}, {100, 50}},
       {{10, 10}, {20, 30}, {-40, -10}}},
      {"a zero-size constraint pins to its corner", true, true, {5, 5, 5, 5}, {{150, 70}, {0, 0}}, {{5, 5}, {5, 5}}},
      {"a constraint clamps each axis", true, true, {0, 30, 0, 30}, {{150, 70}, {90, 60}, {120, 65}},
       {{30, 20}, {0, 10}, {20, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    dragged->setMatrix(translation(10, 10));
    root->drag = DragState();
    root->drag.character = dragged.get();
    root->drag.lockCentre = c.lockCentre;
    root->drag.constrain = c.constrain;
    root->drag.xMin = c.constraint.x_min;
    root->drag.xMax = c.constraint.x_max;
    root->drag.yMin = c.constraint.y_min;
    root->drag.yMax = c.constraint.y_max;
    for (size_t i = 0; i < c.mouse.size(); ++i) {
      root->mouseX = c.mouse[i].first;
      root->mouseY = c.mouse[i].second;
      dragged->setNeedsAdvance(false);
      dragUpdate(dragged.get());
      EXPECT_EQ(position().x, c.positions[i].x) << i;
      EXPECT_EQ(position().y, c.positions[i].y) << i;
      EXPECT_TRUE(dragged->needsAdvance()) << i;
    }
    EXPECT_EQ(root->drag.offsetComputed, !c.lockCentre);
  }
}

TEST_F(DragTest, OtherCharactersAreLeftAlone) {
  smart_ptr<Character> other = rect({0, 10, 0, 10}, "other");
  other->setParent(root.get());
  other->setMatrix(translation(3, 4));
  root->drag.character = dragged.get();
  root->mouseX = 500;
  other->setNeedsAdvance(false);
  dragUpdate(other.get());
  EXPECT_EQ(other->getMatrix(), translation(3, 4));
  EXPECT_FALSE(other->needsAdvance());
  EXPECT_FALSE(root->drag.offsetComputed);
}

TEST_F(DragTest, NonFiniteMouseMapsToZero) {
  // A singular parent matrix maps through the identity with the translation negated; a huge
  // scale gives an infinite position, stored as 0.
  Matrix huge;
  huge.m[0][0] = huge.m[1][1] = 1e-30f;
  root->setMatrix(huge);
  root->drag.character = dragged.get();
  root->drag.lockCentre = true;
  root->mouseX = 1 << 30;
  root->mouseY = 1 << 30;
  dragUpdate(dragged.get());
  EXPECT_TRUE(std::isfinite(position().x));
  EXPECT_TRUE(std::isfinite(position().y));
}

}  // namespace
}  // namespace flinta
