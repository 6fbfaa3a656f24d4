// Scene cameras checked against Mesa's own clipping and rasterisation: spheres drawn through the
// OpenGL ES driver with a camera's view-projection must leave no pixel when the camera's frustum
// calls them outside and cover pixels (none on the image border) when it calls them inside, and a
// painter line drawn with a scene camera lands where Camera::Project puts its ends.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/camera.h"
#include "engine/video/gles20_driver.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "engine/video/render_technique.h"
#include "engine/video/shader_generator.h"
#include "engine/video/tests/gl_test_env.h"

namespace kovo::scene {
namespace {

using math::Matrix4;
using math::Quaternion;
using math::Vec3;

constexpr int kSize = 64;
constexpr uint32_t kBackground = 0x000000FFu;  // RGBA of the cleared target
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr float kPi = 3.14159265f;

// Vertex colours in world space through the current camera's view-projection, opaque writes.
const char* const kWorldTechnique =
    "<technique><pass name=\"main\">"
    "<uniforms><var name=\"u_vp\" type=\"mat4\" val=\"matrix.viewProj\"/></uniforms>"
    "<attributes><var name=\"a_pos\" val=\"mesh.positions\"/><var name=\"a_color\" val=\"mesh.colors\"/></attributes>"
    "<renderstate><depthTest val=\"false\"/><depthWrite val=\"false\"/><culling val=\"false\"/>"
    "<blending val=\"false\"/></renderstate>"
    "<shader><vshader><![CDATA[attribute vec3 a_pos; attribute vec4 a_color; uniform mat4 u_vp;"
    " varying vec4 v_color; void main() { v_color = a_color; gl_Position = u_vp * vec4(a_pos, 1.0); }]]></vshader>"
    "<fshader><![CDATA[precision mediump float; varying vec4 v_color;"
    " void main() { gl_FragColor = v_color; }]]></fshader></shader></pass></technique>";

video::PainterVertex V(const Vec3& p) {
  video::PainterVertex v;
  v.x = p.x, v.y = p.y, v.z = p.z;
  v.colour = 0xFFFFFFFFu;
  return v;
}

class CameraGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KOVO_REQUIRE_GL();
    driver = std::make_unique<video::GLES20Driver>();
    video::SetCurrentDriver(driver.get());
    window = std::make_unique<video::test::OffscreenWindow>(kSize);
    video::SetCurrentWindow(window.get());
    ASSERT_TRUE(driver->Init(window.get()));
    InstallCameraHooks();
    technique = std::make_shared<video::RenderTechnique>();
    technique->SetName(String("camera_gl_test.xml"));
    ASSERT_TRUE(technique->LoadFromText(kWorldTechnique));
    ASSERT_EQ(technique->GetPass(0)->shader->GetStatus(), 1) << technique->GetPass(0)->shader->GetLastError();
    material.SetTechnique(technique);
    painter = std::make_unique<video::Painter>(20000, 4, 4);
    painter->SetMaterial(material);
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

  // Begins a frame (the target cleared) with the painter drawing through camera.
  void Begin(Camera& camera) {
    ASSERT_TRUE(driver->BeginFrame());
    driver->PushCamera(nullptr);
    painter->SetMaterial(material);
    painter->SetCamera(&camera);
  }

  // Flushes the painter, reads the target back (row 0 at the top) and ends the frame.
  std::vector<uint32_t> Finish() {
    painter->Flush();
    std::vector<uint32_t> pixels = video::test::ReadScreenWords(*driver, *window, kSize);
    driver->EndFrame();
    return pixels;
  }
  static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
    return pixels[static_cast<size_t>(y) * kSize + static_cast<size_t>(x)];
  }

  // A latitude-longitude polyhedron inscribed in the sphere, so it never reaches beyond it.
  void DrawSphere(const Vec3& centre, float radius) {
    constexpr int kStacks = 12, kSlices = 24;
    auto point = [&](int stack, int slice) {
      const float polar = kPi * static_cast<float>(stack) / kStacks;
      const float azimuth = 2.0f * kPi * static_cast<float>(slice) / kSlices;
      return centre + Vec3(std::sin(polar) * std::cos(azimuth), std::cos(polar), std::sin(polar) * std::sin(azimuth)) *
                          radius;
    };
    for (int stack = 0; stack < kStacks; ++stack) {
      for (int slice = 0; slice < kSlices; ++slice) {
        painter->DrawQuad(V(point(stack, slice)), V(point(stack, slice + 1)), V(point(stack + 1, slice + 1)),
                          V(point(stack + 1, slice)));
      }
    }
  }

  std::unique_ptr<video::test::OffscreenWindow> window;
  std::unique_ptr<video::GLES20Driver> driver;
  video::RenderTechniquePtr technique;
  video::Material material;
  std::unique_ptr<video::Painter> painter;
};

struct Pose {
  const char* why;
  Vec3 position;
  Vec3 axis;
  float angle;
  bool orthographic;
};

const Pose kPoses[] = {
    {"at the origin, unturned", {0, 0, 0}, {0, 1, 0}, 0.0f, false},
    {"moved and turned about y", {10, -4, 3}, {0, 1, 0}, 0.7f, false},
    {"moved and turned about a slanted axis", {-5, 2, 8}, {1, 1, 0.5f}, 2.3f, false},
    {"orthographic, moved and rolled", {3, 7, -2}, {0.2f, -0.4f, 1}, -1.1f, true},
};

// A camera of the pose on the 64 x 64 target: near 0.5, far 40, a 45 degree field of view or an
// orthographic half-height of 5.
void SetUpCamera(const Pose& pose, Camera* camera) {
  Vec3 axis = pose.axis;
  axis.Normalize();
  camera->SetPosition(pose.position);
  camera->SetRotation(Quaternion::FromAxisAngle(axis, pose.angle));
  camera->SetNearPlane(0.5f);
  camera->SetFarPlane(40.0f);
  camera->SetOrthographic(pose.orthographic);
  camera->SetOrthoSize(5.0f);
  camera->Update();
}

// The world position of a point given in the camera's view space (x right, y up, looking along -z).
Vec3 FromView(const Camera& camera, const Vec3& local) {
  return Matrix4::Inverse(camera.GetView()).TransformPoint(local);
}

TEST_F(CameraGLTest, FrustumVerdictsMatchWhatMesaDraws) {
  // Centres at depth d in front of the camera, sideways by fractions of the half-size of the view
  // at that depth; every sphere is clearly inside or clearly outside.
  struct Sphere {
    const char* why;
    float depth, fx, fy, radius;
    int32_t verdict;
  } spheres[] = {
      {"in the middle", 10, 0, 0, 1, Frustum::kInside},
      {"inside, near the right side", 10, 0.75f, 0, 0.5f, Frustum::kInside},
      {"inside, near the bottom side", 10, 0, -0.7f, 0.5f, Frustum::kInside},
      {"inside, near the top left corner", 10, -0.6f, 0.6f, 0.5f, Frustum::kInside},
      {"past the right side", 10, 1.25f, 0, 0.5f, Frustum::kOutside},
      {"past the top side", 10, 0, 1.25f, 0.5f, Frustum::kOutside},
      {"past the bottom left corner", 10, -1.3f, -1.3f, 0.5f, Frustum::kOutside},
      {"just beyond the near plane", 0.8f, 0, 0, 0.2f, Frustum::kInside},
      {"between the camera and the near plane", 0.25f, 0, 0, 0.1f, Frustum::kOutside},
      {"behind the camera", -5, 0, 0, 1, Frustum::kOutside},
      {"just before the far plane", 37, 0, 0, 1, Frustum::kInside},
      {"beyond the far plane", 43, 0, 0, 1, Frustum::kOutside},
  };
  for (const Pose& pose : kPoses) {
    Camera camera;
    SetUpCamera(pose, &camera);
    for (const Sphere& s : spheres) {
      SCOPED_TRACE(std::string(pose.why) + ": " + s.why);
      const float halfHeight = pose.orthographic ? 5.0f : s.depth * std::tan(camera.GetFov() * 0.5f);
      const Vec3 centre = FromView(camera, {s.fx * halfHeight, s.fy * halfHeight, -s.depth});
      const int32_t verdict = camera.GetFrustum().TestSphere(centre, s.radius);
      EXPECT_EQ(verdict, s.verdict);

      Begin(camera);
      DrawSphere(centre, s.radius);
      const std::vector<uint32_t> pixels = Finish();
      int covered = 0, onBorder = 0;
      for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
          if (At(pixels, x, y) == kBackground) continue;
          ++covered;
          if (x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1) ++onBorder;
        }
      }
      if (verdict == Frustum::kOutside) {
        EXPECT_EQ(covered, 0) << "called outside, but Mesa drew it";
      } else if (verdict == Frustum::kInside) {
        EXPECT_GT(covered, 0) << "called inside, but Mesa clipped it away";
        EXPECT_EQ(onBorder, 0) << "called inside, but it reaches the image border";
      }
    }
  }
}

TEST_F(CameraGLTest, PainterLineEndsLandWhereProjectPutsThem) {
  // Ends in view space; each line stays inside the view.
  struct Line {
    const char* why;
    Vec3 a, b;
  } lines[] = {
      {"slanted across the view", {-2, -1, -8}, {3, 2, -12}},
      {"steep, receding", {0.5f, -3, -9}, {-1, 4, -20}},
      {"close to far", {-0.2f, 0.1f, -1}, {3.5f, -3, -30}},
  };
  for (const Pose& pose : kPoses) {
    Camera camera;
    SetUpCamera(pose, &camera);
    for (const Line& line : lines) {
      SCOPED_TRACE(std::string(pose.why) + ": " + line.why);
      const Vec3 a = FromView(camera, line.a), b = FromView(camera, line.b);
      Vec3 screenA, screenB;
      ASSERT_TRUE(camera.Project(a, &screenA));
      ASSERT_TRUE(camera.Project(b, &screenB));
      for (const Vec3* end : {&screenA, &screenB}) {
        ASSERT_TRUE(end->x > 1 && end->x < kSize - 1 && end->y > 1 && end->y < kSize - 1)
            << "end at " << end->x << "," << end->y << " is not well inside the image";
      }

      Begin(camera);
      painter->DrawLine(V(a), V(b));
      const std::vector<uint32_t> pixels = Finish();

      // Each end has a lit pixel within one pixel of where Project puts it.
      for (const Vec3* end : {&screenA, &screenB}) {
        const int ex = static_cast<int>(std::floor(end->x)), ey = static_cast<int>(std::floor(end->y));
        bool lit = false;
        for (int y = ey - 1; y <= ey + 1; ++y) {
          for (int x = ex - 1; x <= ex + 1; ++x) lit |= At(pixels, x, y) == kWhite;
        }
        EXPECT_TRUE(lit) << "nothing drawn near the projected end " << end->x << "," << end->y;
      }
      // And every lit pixel lies within a pixel and a half of the projected segment.
      const float dx = screenB.x - screenA.x, dy = screenB.y - screenA.y;
      const float length2 = dx * dx + dy * dy;
      int lit = 0, stray = 0;
      for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
          if (At(pixels, x, y) == kBackground) continue;
          ++lit;
          const float px = static_cast<float>(x) + 0.5f - screenA.x, py = static_cast<float>(y) + 0.5f - screenA.y;
          const float t = std::fmin(1.0f, std::fmax(0.0f, (px * dx + py * dy) / length2));
          const float ox = px - t * dx, oy = py - t * dy;
          if (ox * ox + oy * oy > 1.5f * 1.5f) ++stray;
        }
      }
      EXPECT_GT(lit, 0);
      EXPECT_EQ(stray, 0) << "pixels drawn away from the projected segment";
    }
  }
}

}  // namespace
}  // namespace kovo::scene
