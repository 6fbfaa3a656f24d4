/*
 * Checks the scene camera's matrices, viewport, frustum and point projection, partly against GLM
 * and partly against values worked out by hand. The camera learns the screen size from TestScreen,
 * which returns the shared g_screen. The fixture resets that variable and installs the function
 * before each test and removes the function afterwards, so a test may alter the screen without
 * affecting the next. Tests that change the screen or the lens do so before calling Update, then
 * read what the camera derived.
 */
#include "engine/scene/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/video/driver.h"

namespace kovo::scene {
namespace {

using math::Matrix4;
using math::Quaternion;
using math::Vec3;

ScreenInfo g_screen{640, 960, 0, true};
// The view's axes in world terms (columns: view +x, +y, +z): an identity camera looks along the
// world's forward (0, -1, 0) with up (0, 0, 1) up and right (-1, 0, 0) on the right.
const glm::mat4 kViewBasis(glm::vec4(-1, 0, 0, 0), glm::vec4(0, 0, 1, 0), glm::vec4(0, 1, 0, 0), glm::vec4(0, 0, 0, 1));
ScreenInfo TestScreen() { return g_screen; }

class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_screen = {640, 960, 0, true};
    SetScreenSource(TestScreen);
  }
  void TearDown() override { SetScreenSource(nullptr); }
};

// Allows a difference of ulps steps between neighbouring floats at the size of b[i]. At b[i] = 1 a
// step is about 1.19e-7, so 2 ulps allow about 2.4e-7. At zero the step almost vanishes and the
// floor of 1e-30 takes over.
void ExpectUlps(const Matrix4& a, const float* b, int ulps) {
  for (int i = 0; i < 16; ++i) {
    const float tolerance = ulps * std::nextafter(std::fabs(b[i]), INFINITY) - ulps * std::fabs(b[i]);
    EXPECT_NEAR(a.m[i], b[i], std::fmax(tolerance, 1e-30f)) << "element " << i;
  }
}

TEST_F(CameraTest, ProjectionsMatchGlm) {
  struct Case {
    bool orthographic;
    float window[4];  // left, bottom, right, top
    float nearPlane, farPlane;
    int width, height;
  } cases[] = {
      {false, {-1, -1, 1, 1}, 0.5f, 10000.0f, 640, 960},
      {false, {-1, -1, 1, 1}, 1.0f, 100.0f, 1920, 1080},
      {false, {-0.5f, -1, 1, 0.25f}, 0.1f, 500.0f, 800, 600},
      {true, {-1, -1, 1, 1}, 0.5f, 1000.0f, 640, 960},
      {true, {-2, -1, 0.5f, 3}, -10.0f, 10.0f, 300, 300},
  };
  for (const Case& c : cases) {
    g_screen = {c.width, c.height, 0, true};
    Camera camera;
    camera.SetOrthographic(c.orthographic);
    camera.SetNearPlane(c.nearPlane);
    camera.SetFarPlane(c.farPlane);
    camera.SetOrthoSize(2.0f);
    camera.SetWindow(c.window[0], c.window[1], c.window[2], c.window[3]);
    camera.Update();
    const float aspect = static_cast<float>(c.width) / static_cast<float>(c.height);
    // Half the height of the view: the ortho size itself, or the height at the near plane for
    // perspective. The last case has a square screen, so w = h = 2 and its window gives l = -4, r
    // = 1, b = -2, t = 6.
    const float h = c.orthographic ? 2.0f : c.nearPlane * std::tan(Camera::kDefaultFov * 0.5f);
    const float w = aspect * h;
    const float l = c.window[0] * w, r = c.window[2] * w, b = c.window[1] * h, t = c.window[3] * h;
    const glm::mat4 expected =
        c.orthographic ? glm::ortho(l, r, b, t, c.nearPlane, c.farPlane) : glm::frustum(l, r, b, t, c.nearPlane, c.farPlane);
    ExpectUlps(camera.GetProjection(), glm::value_ptr(expected), 2);
  }
}

TEST_F(CameraTest, ViewMatchesGlmInverseOfTheTurnedBasis) {
  const struct {
    Vec3 position;
    Quaternion rotation;
  } poses[] = {{{0, 0, 0}, Quaternion()},
               {{10, -5, 2}, Quaternion::FromEuler(0.2f, 0.4f, -1.2f)},
               {{-100, 30, 7}, Quaternion::FromEuler(-1.4f, 0.0f, 2.9f)}};
  for (const auto& pose : poses) {
    Camera camera(pose.position, pose.rotation);
    camera.Update();
    // The camera's quaternion is expected to turn the opposite way to GLM's, so the conjugate is
    // passed on; the glm::quat constructor takes w first.
    const Quaternion c = Quaternion::Conjugate(pose.rotation);
    const glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(pose.position.x, pose.position.y, pose.position.z)) *
                            glm::mat4_cast(glm::quat(c.w, c.x, c.y, c.z));
    const glm::mat4 view = glm::inverse(world * kViewBasis);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(camera.GetView().m[i], glm::value_ptr(view)[i], 1e-4f) << i;
    // The view's -z, +y and +x, taken back to the world, are the camera's forward, up and side.
    const glm::mat3 axes = glm::mat3(world * kViewBasis);
    const struct {
      glm::vec3 viewAxis;
      Vec3 cameraAxis;
      const char* why;
    } axisCases[] = {{-axes[2], camera.GetForward(), "forward"},
                     {axes[1], camera.GetUp(), "up"},
                     {axes[0], camera.GetSide(), "side"}};
    for (const auto& a : axisCases) {
      EXPECT_NEAR(a.cameraAxis.x, a.viewAxis.x, 1e-5f) << a.why;
      EXPECT_NEAR(a.cameraAxis.y, a.viewAxis.y, 1e-5f) << a.why;
      EXPECT_NEAR(a.cameraAxis.z, a.viewAxis.z, 1e-5f) << a.why;
    }
  }
}

TEST_F(CameraTest, ViewportFollowsTheScreen) {
  Camera camera;
  int32_t v[4];
  camera.GetViewport(v);
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[1], 0);
  // GetViewport reports the last column and row inclusively, so 640 x 960 ends at 639 and 959,
  // while GetViewportSize gives the full counts.
  EXPECT_EQ(v[2], 639);
  EXPECT_EQ(v[3], 959);
  int32_t width = 0, height = 0;
  camera.GetViewportSize(&width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 960);
  // The corners are given in reverse on both axes and must come back sorted: 10 and 20 first, 100
  // and 50 last.
  camera.SetViewport(100, 50, 10, 20);
  camera.GetViewport(v);
  EXPECT_EQ(v[0], 10);
  EXPECT_EQ(v[2], 100);
  EXPECT_EQ(v[1], 20);
  EXPECT_EQ(v[3], 50);
}

TEST_F(CameraTest, HorizontalFovAtHalfRatio) {
  Camera camera;
  camera.SetViewRatioOverride(0.5f);
  // A horizontal half-angle of 45 degrees has tangent 1. With the width half the height, the
  // vertical half-angle has tangent 1 / 0.5 = 2, and GetFov returns that vertical angle, about
  // 126.9 degrees in radians.
  camera.SetHorizontalFov(math::kHalfPi);
  EXPECT_NEAR(camera.GetFov(), 2.0f * std::atan(2.0f), 1e-6f);
}

TEST_F(CameraTest, OrientationChangesOnlyTheScreenProjection) {
  Camera camera({1, 2, 3}, Quaternion::FromEuler(0.1f, 0.2f, 0.3f));
  camera.Update();
  const Matrix4 view = camera.GetView();
  const Matrix4 projection = camera.GetProjection();
  const Matrix4 screenBefore = camera.GetScreenProjection();
  EXPECT_EQ(screenBefore, projection);
  // No camera setter is called here: Update alone has to pick up the new orientation from the
  // screen source.
  g_screen.orientation = 1;
  camera.Update();
  EXPECT_EQ(camera.GetView(), view);
  EXPECT_EQ(camera.GetProjection(), projection);
  // In the check below both sides come to the cotangent of half the field of view: the plain
  // projection holds it divided by 640 / 960, the screen one divided by 960 / 640.
  EXPECT_NE(camera.GetScreenProjection(), screenBefore);
  // The inverted ratio 960 / 640 scales the x term.
  EXPECT_NEAR(camera.GetScreenProjection().m[0] * (960.0f / 640.0f), projection.m[0] * (640.0f / 960.0f), 1e-5f);
}

// Equal planes make far - near zero and a flat window makes its width or height zero, and the
// projection formula divides by these.
TEST_F(CameraTest, BadProjectionsKeepTheLastGoodOne) {
  struct Case {
    const char* why;
    void (*apply)(Camera&);
  } cases[] = {
      {"near equals far", [](Camera& c) { c.SetFarPlane(c.GetNearPlane()); }},
      {"zero-width window", [](Camera& c) { c.SetWindow(0.5f, -1, 0.5f, 1); }},
      {"zero-height window", [](Camera& c) { c.SetWindow(-1, 0.3f, 1, 0.3f); }},
      {"field of view 0", [](Camera& c) { c.SetFov(0.0f); }},
      {"field of view pi", [](Camera& c) { c.SetFov(math::kPi); }},
      {"NaN field of view", [](Camera& c) { c.SetFov(NAN); }},
  };
  for (const Case& c : cases) {
    Camera camera({0, 0, 0}, Quaternion());
    camera.Update();
    // Taken after a valid Update, so there is a good matrix to fall back on. The later comparison
    // is exact, since the matrix must be kept unchanged.
    const Matrix4 good = camera.GetProjection();
    c.apply(camera);
    camera.Update();
    EXPECT_EQ(camera.GetProjection(), good) << c.why;
    for (float value : camera.GetViewProjection().m) EXPECT_TRUE(std::isfinite(value)) << c.why;
    EXPECT_EQ(camera.GetFrustum().TestSphere({0, -10, 0}, 1.0f), Frustum::kInside) << c.why;
  }
}

TEST_F(CameraTest, FrustumSphereAndBoxTests) {
  Camera camera({0, 0, 0}, Quaternion());
  // Ratio 1 and a 90 degree field of view put the side planes at 45 degrees, so at depth d the
  // view reaches d to each side. The sphere at x = 60 and depth 50 lies 10 / sqrt(2), about 7.07,
  // beyond the plane with a radius of 1: outside. Touching a plane exactly counts as intersecting.
  camera.SetViewRatioOverride(1.0f);
  camera.SetFov(math::kHalfPi);
  camera.SetNearPlane(1.0f);
  camera.SetFarPlane(100.0f);
  camera.Update();
  Frustum& frustum = camera.GetFrustum();
  struct Case {
    Vec3 centre;
    float radius;
    int32_t expected;
    const char* why;
  } cases[] = {
      {{0, -50, 0}, 1.0f, Frustum::kInside, "in the middle"},
      {{0, 10, 0}, 1.0f, Frustum::kOutside, "behind"},
      {{0, -0.5f, 0}, 0.5f, Frustum::kIntersecting, "exactly its radius before the near plane"},
      {{0, -101, 0}, 1.0f, Frustum::kIntersecting, "exactly its radius past the far plane"},
      {{0, -102, 0}, 1.0f, Frustum::kOutside, "past the far plane"},
      {{60, -50, 0}, 1.0f, Frustum::kOutside, "beside the right side"},
      {{50, -50, 0}, 1.0f, Frustum::kIntersecting, "on the side plane"},
      {{0, -10000, 0}, 1.0f, Frustum::kOutside, "far beyond"},
  };
  for (const Case& c : cases) EXPECT_EQ(frustum.TestSphere(c.centre, c.radius), c.expected) << c.why;
  // The sides-only test takes no account of the far plane: depth 500 still gives 0. At depth 10 a
  // height of 30 is past the top side, which gives 1.
  EXPECT_EQ(frustum.TestSphereSides({0, -500, 0}, 1.0f), 0);
  EXPECT_EQ(frustum.TestSphereSides({0, -10, 30}, 1.0f), 1);
  EXPECT_EQ(frustum.TestBox({-1, -51, -1}, {1, -49, 1}), Frustum::kInside);
  EXPECT_EQ(frustum.TestBox({-1, 5, -1}, {1, 7, 1}), Frustum::kOutside);
  EXPECT_EQ(frustum.TestBox({-1, -101, -1}, {1, -99, 1}), Frustum::kIntersecting);
  // The far corners lie at the real far distance.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(frustum.GetCorner(k).y, -100.0f, 1e-3f);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(frustum.GetNearCorner(k).y, -1.0f, 1e-5f);
}

// Every point the frustum calls inside projects into the clip cube, and every point outside it out.
TEST_F(CameraTest, FrustumAgreesWithTheClipVolume) {
  const Quaternion rotations[] = {Quaternion(), Quaternion::FromEuler(0.3f, -0.5f, 2.0f),
                                  Quaternion::FromEuler(1.2f, 0.1f, -0.7f)};
  for (bool orthographic : {false, true}) {
    for (const Quaternion& rotation : rotations) {
      Camera camera({3, -2, 1}, rotation);
      camera.SetOrthographic(orthographic);
      camera.SetOrthoSize(20.0f);
      camera.SetFarPlane(200.0f);
      camera.Update();
      // Starting the generator anew here gives each camera the same sequence. Unsigned overflow
      // wraps by definition, and the top 24 bits fit a float exactly, so next() lies in [0, 1).
      uint32_t seed = 12345;
      auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
      };
      for (int i = 0; i < 2000; ++i) {
        const Vec3 p(next() * 400 - 200, next() * 400 - 200, next() * 400 - 200);
        const float* a = camera.GetViewProjection().m;
        const float x = p.x * a[0] + p.y * a[4] + p.z * a[8] + a[12];
        const float y = p.x * a[1] + p.y * a[5] + p.z * a[9] + a[13];
        const float z = p.x * a[2] + p.y * a[6] + p.z * a[10] + a[14];
        const float w = p.x * a[3] + p.y * a[7] + p.z * a[11] + a[15];
        const float margin = 1e-3f * std::fabs(w);
        const float worst = std::fmax(std::fabs(x), std::fmax(std::fabs(y), std::fabs(z)));
        // Points within 1% of |w| of a clip border are skipped, because rounding could put them on
        // different sides in the two calculations. At w = 50 that means a largest coordinate
        // between 49.5 and 50.5.
        if (std::fabs(worst - std::fabs(w)) < margin * 10) continue;  // on a border
        // Behind a perspective camera w is negative, so its sign is part of the test.
        const bool inside = w > 0 && worst < w;
        // Radius 0 turns the sphere test into a point test; a verdict of inside or intersecting
        // counts as in.
        EXPECT_EQ(camera.GetFrustum().TestSphere(p, 0.0f) != Frustum::kOutside, inside)
            << orthographic << " " << p.x << " " << p.y << " " << p.z;
      }
    }
  }
}

TEST_F(CameraTest, ProjectPlacesPointsOnTheScreen) {
  Camera camera({0, 0, 0}, Quaternion());
  camera.Update();
  Vec3 screen;
  EXPECT_TRUE(camera.Project({0, -10, 0}, &screen));
  EXPECT_NEAR(screen.x, 320.0f, 1e-3f);
  EXPECT_NEAR(screen.y, 480.0f, 1e-3f);
  EXPECT_FALSE(camera.Project({0, 10, 0}, &screen));
  // Up in the world is up on the screen (smaller y); the world's right (-1, 0, 0) is on the right.
  EXPECT_TRUE(camera.Project({0, -10, 1}, &screen));
  EXPECT_LT(screen.y, 480.0f);
  EXPECT_TRUE(camera.Project({-1, -10, 0}, &screen));
  EXPECT_GT(screen.x, 320.0f);
}

TEST_F(CameraTest, SnapshotsThroughTheDriverHook) {
  InstallCameraHooks();
  Camera camera({1, 2, 3}, Quaternion::FromEuler(0, 0, 0.5f));
  camera.SetFarPlane(250.0f);
  video::CameraSnapshot snapshot;
  // Update is not called after the far plane changes, so filling the snapshot has to bring the
  // camera up to date: the new distance and a matching matrix must arrive, and no pending change
  // may remain.
  camera.FillSnapshot(&snapshot);
  EXPECT_EQ(snapshot.position[1], 2.0f);
  EXPECT_EQ(snapshot.farPlane, 250.0f);
  EXPECT_EQ(snapshot.viewProjection, camera.GetViewProjection());
  EXPECT_FALSE(camera.IsDirty());
}

}  // namespace
}  // namespace kovo::scene
