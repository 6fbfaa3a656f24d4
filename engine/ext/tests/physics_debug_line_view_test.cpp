/*
 * Feeds lines to the physics debug line view and decodes what reaches the painter's command
 * buffer. The view judges a line by its start point against the camera, then either drops it or
 * packs its colour and records it whole. The table-driven tests use a new painter per case so that
 * records don't mix, while the others share the fixture's painter and view. The last test runs the
 * path from a Bullet world through its debug sink to the painter.
 */
#include "engine/ext/physics_debug_line_view.h"

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/ext/physics_world.h"
#include "engine/scene/camera.h"
#include "engine/video/painter.h"
#include "engine/video/tests/recording_fakes.h"

namespace kovo::physics {
namespace {

// One line as the painter recorded it: both ends and the colour bytes (red, green, blue, alpha).
struct RecordedLine {
  Vec3 from, to;
  uint8_t rgba[4];
};

// Steps through the buffer by the size of a line record, so it suits only a buffer of nothing but
// lines; the kind check fails the test on anything else.
std::vector<RecordedLine> LinesOf(const video::Painter& painter) {
  std::vector<RecordedLine> lines;
  const uint8_t* commands = painter.GetCommands().data();
  for (uint32_t at = 0; at + video::Painter::kLineRecordBytes <= painter.GetCommandLength();
       at += video::Painter::kLineRecordBytes) {
    EXPECT_EQ(commands[at], video::Painter::kKindLine);
    RecordedLine line;
    // The start lies at byte 4, the colour at 16 and the end at 20. Copying 12 bytes relies on
    // Vec3 being three packed floats.
    std::memcpy(&line.from, commands + at + 4, 12);
    std::memcpy(line.rgba, commands + at + 16, 4);
    std::memcpy(&line.to, commands + at + 20, 12);
    lines.push_back(line);
  }
  return lines;
}

// A camera at (0, 0, 2) looking along -y (the engine's unturned view direction).
class LineViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera.SetPosition({0, 0, 2});
    camera.Update();
  }
  video::testing::RecordingDriver driver;
  video::Painter painter{5000, 4, 4};
  scene::Camera camera;
  // Declared after the painter and camera it points to, so it is destroyed before them.
  PhysicsDebugLineView view{&painter, &camera};
};

TEST_F(LineViewTest, OnlyLinesStartingNearAndInFrontAreDrawnWhole) {
  const Vec3 eye{0, 0, 2};
  struct Case {
    const char* why;
    Vec3 from, to;
    bool drawn;
  } cases[] = {
      {"99 units ahead", eye + Vec3{0, -99, 0}, eye + Vec3{0, -99, 5}, true},
      {"101 units ahead, whatever its end", eye + Vec3{0, -101, 0}, eye + Vec3{0, -1, 0}, false},
      {"exactly 100 units ahead", eye + Vec3{0, -100, 0}, eye, true},
      {"exactly beside the camera", eye + Vec3{10, 0, 0}, eye + Vec3{10, -10, 0}, false},
      {"behind, ending in front", eye + Vec3{0, 5, 0}, eye + Vec3{0, -50, 0}, false},
      {"slightly more than 1/256 in front", eye + Vec3{50, -0.2f, 0}, eye, true},
      {"slightly less than 1/256 in front", eye + Vec3{50, -0.19f, 0}, eye, false},
      {"starting at the camera itself", eye, eye + Vec3{0, -10, 0}, false},
      {"far behind, ending 1 unit ahead", eye + Vec3{0, 500, 0}, eye + Vec3{0, -1, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    video::Painter fresh{5000, 4, 4};
    PhysicsDebugLineView lineView(&fresh, &camera);
    lineView.DrawLine(c.from, c.to, {1, 1, 1});
    const std::vector<RecordedLine> lines = LinesOf(fresh);
    ASSERT_EQ(lines.size(), c.drawn ? 1u : 0u);
    if (!c.drawn) continue;
    EXPECT_EQ(lines[0].from, c.from);
    EXPECT_EQ(lines[0].to, c.to);
  }
}

// 0.5 * 255 = 127.5 becomes 127 (7F), 0.2 * 255 = 51 (33), and 0.0039 * 255 = 0.99 becomes 0.
// Alpha is FF throughout.
TEST_F(LineViewTest, ColourIsPackedFromComponentsTimes255Truncated) {
  struct Case {
    const char* why;
    Vec3 colour;
    uint32_t packed;
  } cases[] = {
      {"white", {1, 1, 1}, 0xFFFFFFFFu},
      {"half is truncated to 127", {1, 0.5f, 0}, 0xFFFF7F00u},
      {"channels in red, green, blue order", {0.0f, 0.2f, 1.0f}, 0xFF0033FFu},
      {"just below one step", {0.0039f, 0, 0}, 0xFF000000u},
      {"out of range is clamped", {2.0f, -1.0f, 1.0f}, 0xFFFF00FFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(CollisionLineColor(c.colour), c.packed);
    video::Painter fresh{5000, 4, 4};
    PhysicsDebugLineView lineView(&fresh, &camera);
    lineView.DrawLine({0, -10, 2}, {1, -10, 2}, c.colour);
    const std::vector<RecordedLine> lines = LinesOf(fresh);
    ASSERT_EQ(lines.size(), 1u);
    // The packed word runs alpha, red, green, blue from its top byte, but the record stores red
    // first and alpha last.
    const uint8_t expected[4] = {uint8_t(c.packed >> 16), uint8_t(c.packed >> 8), uint8_t(c.packed),
                                 uint8_t(c.packed >> 24)};
    EXPECT_EQ(std::memcmp(lines[0].rgba, expected, 4), 0);
  }
}

TEST_F(LineViewTest, CameraIsBroughtUpToDateBeforeTheTest) {
  // Moved and turned without an Update: the view must test against the new pose, not the old.
  camera.SetPosition({500, 0, 0});
  camera.SetRotation(math::Quaternion::FromAxisAngle({0, 0, 1}, 3.14159265f));  // now looking along +y
  view.DrawLine({500, 10, 0}, {500, 20, 0}, {1, 1, 1});
  // Over 500 units from the new pose and behind it, so it gets through only if the old pose is
  // still in use.
  view.DrawLine({0, -10, 2}, {0, -20, 2}, {1, 1, 1});  // in front of the old pose only
  const std::vector<RecordedLine> lines = LinesOf(painter);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].from, (Vec3{500, 10, 0}));
  // Nothing in this test calls Update after the move, so the view must have done it.
  EXPECT_FALSE(camera.IsDirty());
}

TEST_F(LineViewTest, OtherPrimitivesDrawNothing) {
  view.DrawContactPoint({0, -10, 2}, {0, 0, 1}, 0.1f, 3, {1, 1, 1});
  view.Draw3dText({0, -10, 2}, String("label"));
  view.ReportErrorWarning(String("warning"));
  EXPECT_EQ(painter.GetCommandLength(), 0u);
}

TEST_F(LineViewTest, WorldDrawsItsWireframeThroughTheView) {
  // A box in front of the camera and one behind it: only the front one's lines reach the painter.
  PhysicsWorld world;
  btBoxShape shape(btVector3(1, 1, 1));
  btRigidBody front(0.0f, nullptr, &shape);
  front.getWorldTransform().setOrigin(btVector3(0, -10, 2));
  btRigidBody behind(0.0f, nullptr, &shape);
  behind.getWorldTransform().setOrigin(btVector3(0, 10, 2));
  world.GetBulletWorld()->addRigidBody(&front);
  world.GetBulletWorld()->addRigidBody(&behind);
  world.SetDebugSink(&view);
  world.DebugDraw();
  world.SetDebugSink(nullptr);
  // The bodies are locals that die before the world, so they have to leave it first.
  world.GetBulletWorld()->removeRigidBody(&behind);
  world.GetBulletWorld()->removeRigidBody(&front);

  const std::vector<RecordedLine> lines = LinesOf(painter);
  EXPECT_GE(lines.size(), 12u);  // the box's edges at least
  // The boxes reach one unit either side of y = -10 and y = 10, so the sign of y tells whose line
  // it is.
  for (const RecordedLine& line : lines) EXPECT_LT(line.from.y, 0.0f) << "a line of the box behind";
}

}  // namespace
}  // namespace kovo::physics
