// The physics debug line view drawn through the OpenGL ES driver on Mesa and read back: a box's
// wireframe lands where the scene camera projects its edges, in the packed line colour, and boxes
// beyond the view's 100-unit range or behind its view direction leave no pixel although they are
// inside the camera's frustum.

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/physics_debug_line_view.h"
#include "engine/ext/physics_world.h"
#include "engine/scene/camera.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/tests/gl_test_env.h"

namespace kovo::physics {
namespace {

constexpr int kSize = 64;
constexpr uint32_t kBackground = 0x000000FFu;  // RGBA of the cleared target

// Vertex colours in world space through the current camera's view-projection, opaque writes.
const char* const kLineTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_vp\" type=\"mat4\" val=\"matrix.viewProj\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_color\" val=\"mesh.colors\"/></attributes>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/>"
    "<blending val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec4 a_color; uniform mat4 u_vp;"
    " varying vec4 v_color; void main() { v_color = a_color; gl_Position = u_vp * vec4(a_pos, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; varying vec4 v_color;"
    " void main() { gl_FragColor = v_color; }]]></fshader></shader></pass></technique>";

// Records what the world hands its sink: the reference the drawn image is checked against.
class RecordingSink : public PhysicsDebugSink {
 public:
  struct Line {
    Vec3 from, to, colour;
  };
  void DrawLine(const Vec3& from, const Vec3& to, const Vec3& colour) override { lines.push_back({from, to, colour}); }
  void DrawContactPoint(const Vec3&, const Vec3&, float, int32_t, const Vec3&) override {}
  void Draw3dText(const Vec3&, const String&) override {}
  void ReportErrorWarning(const String&) override {}
  std::vector<Line> lines;
};

class LineViewGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    driver = std::make_unique<video::GLES20Driver>();
    video::SetCurrentDriver(driver.get());
    window = std::make_unique<video::test::OffscreenWindow>(kSize);
    video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
    scene::InstallCameraHooks();
    technique = std::make_shared<video::RenderTechnique>();
    technique->SetName(String("line_view_gl_test.xml"));
    ASSERT_TRUE(technique->LoadFromText(kLineTechnique));
    ASSERT_EQ(technique->GetPass(0)->shader->GetStatus(), 1) << technique->GetPass(0)->shader->GetLastError();
    material.SetTechnique(technique);
    painter = std::make_unique<video::Painter>(20000, 4, 4);
  }
  void TearDown() override {
    painter.reset();  // before the driver it listens to
    technique.reset();
    window.reset();
    driver.reset();
    video::SetCurrentDriver(nullptr);
    video::SetCurrentWindow(nullptr);
    video::SetPainterCameraFiller(nullptr);
    video::SetCameraSnapshotFiller(nullptr);
  }

  // One frame: the world's debug view through the line view, read back (row 0 at the top).
  std::vector<uint32_t> DrawWorld(PhysicsWorld& world, scene::Camera& camera) {
    EXPECT_TRUE(driver->BeginFrame());
    driver->PushCamera(nullptr);
    painter->SetMaterial(material);
    painter->SetCamera(&camera);
    PhysicsDebugLineView view(painter.get(), &camera);
    world.SetDebugSink(&view);
    world.DebugDraw();
    world.SetDebugSink(nullptr);
    painter->Flush();
    std::vector<uint32_t> pixels = video::test::ReadScreenWords(*driver, *window, kSize);
    driver->EndFrame();
    return pixels;
  }

  std::unique_ptr<video::test::OffscreenWindow> window;
  std::unique_ptr<video::GLES20Driver> driver;
  video::RenderTechniquePtr technique;
  video::Material material;
  std::unique_ptr<video::Painter> painter;
};

struct Segment {
  Vec3 a, b;  // screen positions
};

float DistanceToSegment(float x, float y, const Segment& s) {
  const float dx = s.b.x - s.a.x, dy = s.b.y - s.a.y;
  const float px = x - s.a.x, py = y - s.a.y;
  const float length2 = dx * dx + dy * dy;
  const float t = length2 > 0 ? std::fmin(1.0f, std::fmax(0.0f, (px * dx + py * dy) / length2)) : 0.0f;
  return std::hypot(px - t * dx, py - t * dy);
}

TEST_F(LineViewGLTest, WireframeLandsOnTheProjectedEdgesAndFarBoxesAreSkipped) {
  // The unturned camera at the origin looks along forward (-y) with z up. The near box is 10 units
  // in front; the far box is on the picture but 114 units away; the edge box is on the picture just
  // past the 100 unit reach.
  scene::Camera camera;
  camera.SetNearPlane(0.5f);
  camera.SetFarPlane(1000.0f);
  camera.Update();
  const Vec3 centres[3] = {{0, -10, -2}, {30, -110, -5}, {-4, -101, 3}};
  const bool drawn[3] = {true, false, false};

  PhysicsWorld world;
  btBoxShape shape(btVector3(1, 1, 1));
  std::vector<std::unique_ptr<btRigidBody>> boxes;
  for (const Vec3& centre : centres) {
    boxes.push_back(std::make_unique<btRigidBody>(0.0f, nullptr, &shape));
    boxes.back()->getWorldTransform().setOrigin(btVector3(centre.x, centre.y, centre.z));
    world.GetBulletWorld()->addRigidBody(boxes.back().get());
  }

  RecordingSink reference;
  world.SetDebugSink(&reference);
  world.DebugDraw();
  world.SetDebugSink(nullptr);
  const std::vector<uint32_t> pixels = DrawWorld(world, camera);
  for (auto& box : boxes) world.GetBulletWorld()->removeRigidBody(box.get());

  // The projected segments the view should draw and those it should skip.
  std::vector<Segment> expected, skipped;
  std::vector<uint32_t> colours;
  for (const RecordingSink::Line& line : reference.lines) {
    Segment s;
    ASSERT_TRUE(camera.Project(line.from, &s.a));
    ASSERT_TRUE(camera.Project(line.to, &s.b));
    int box = 0;
    for (int i = 1; i < 3; ++i) {
      if ((line.from - centres[i]).Length() < (line.from - centres[box]).Length()) box = i;
    }
    ASSERT_EQ(IsCollisionLineVisible(camera.GetPosition(), camera.GetForward(), line.from), drawn[box]);
    (drawn[box] ? expected : skipped).push_back(s);
    const uint32_t argb = CollisionLineColor(line.colour);
    colours.push_back((argb << 8) | (argb >> 24));  // as RGBA
  }
  ASSERT_GE(expected.size(), 12u);
  ASSERT_GE(skipped.size(), 24u);
  for (const Segment& s : skipped) {
    for (const Vec3* end : {&s.a, &s.b}) {
      ASSERT_TRUE(end->x > 1 && end->x < kSize - 1 && end->y > 1 && end->y < kSize - 1)
          << "the skipped boxes must be on the picture for the test to mean anything";
    }
  }

  int lit = 0, stray = 0, wrongColour = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const uint32_t pixel = pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)];
      if (pixel == kBackground) continue;
      ++lit;
      float nearest = 1e9f;
      for (const Segment& s : expected) nearest = std::fmin(nearest, DistanceToSegment(x + 0.5f, y + 0.5f, s));
      if (nearest > 1.5f) ++stray;
      bool known = false;
      for (uint32_t colour : colours) known |= colour == pixel;
      if (!known) ++wrongColour;
    }
  }
  EXPECT_GT(lit, 0);
  EXPECT_EQ(stray, 0) << "pixels away from the near box's edges (a skipped box drawn?)";
  EXPECT_EQ(wrongColour, 0);
  // Every edge of the near box shows: a lit pixel within a pixel of its middle.
  for (const Segment& s : expected) {
    const float mx = (s.a.x + s.b.x) * 0.5f, my = (s.a.y + s.b.y) * 0.5f;
    bool found = false;
    for (int y = static_cast<int>(my) - 1; y <= static_cast<int>(my) + 1; ++y) {
      for (int x = static_cast<int>(mx) - 1; x <= static_cast<int>(mx) + 1; ++x) {
        if (x < 0 || y < 0 || x >= kSize || y >= kSize) continue;
        found |= pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)] != kBackground;
      }
    }
    EXPECT_TRUE(found) << "nothing drawn near the edge middle " << mx << "," << my;
  }
}

}  // namespace
}  // namespace kovo::physics
