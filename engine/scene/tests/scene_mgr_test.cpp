/*
 * Checks how the scene manager keeps objects in tag lists, culls them and draws them, with a
 * recording driver in place of a real one. Counting objects show which steps a render reached, and
 * loaded models show which draw jobs arrive at the driver. An unrotated camera at the origin looks
 * along negative y, so an object at y = -10 is in view and one at y = 50 is behind it. Rendering
 * empties a list, so objects are added again before each further draw. The box occluder is held
 * against a slower sampled segment test.
 */
#include "engine/scene/scene_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/scene/camera.h"
#include "engine/scene/model.h"
#include "engine/scene/tests/scene_fixtures.h"
#include "engine/video/driver_options.h"
#include "engine/video/tests/recording_fakes.h"

namespace kovo::scene {
namespace {

using math::Quaternion;
using math::Vec3;

// The fixed height of 480 pixels enters the screen-size limit computed in the culling test, so the
// result does not depend on a real window.
ScreenInfo Screen480() { return ScreenInfo{640, 480, 0, true}; }

// A renderable that counts what the scene manager does with it.
class CountingRenderable : public Renderable {
 public:
  // The defaults place a unit sphere ten units in front of the camera and let OnFrame return 1, so
  // an object is drawn unless a test changes something.
  explicit CountingRenderable(const Vec3& at = Vec3(0, -10, 0), float r = 1.0f, int32_t frame = 1) : onFrame(frame) {
    centre = at;
    radius = r;
  }
  int32_t OnFrame() override {
    ++frames;
    // A zero here marks the object as idle for the frame: it was asked, but it is neither prepared
    // nor drawn.
    return onFrame;
  }
  void PrepareRender() override { ++prepared; }
  void Render() override { ++rendered; }
  int32_t onFrame;
  int frames = 0, prepared = 0, rendered = 0;
};


class SceneMgrTest : public ::testing::Test {
 protected:
  void SetUp() override { SetScreenSource(Screen480); }
  // The screen source outlives the fixture, so it is cleared to keep the fixed size out of later
  // tests.
  void TearDown() override { SetScreenSource(nullptr); }
  // Never passed to the scene manager, yet its jobs and tag mask reflect what the scene draws, so
  // it has to live as long as the test body.
  video::testing::RecordingDriver driver;
};

// A model joins a list only if its technique has a pass for that tag, while a plain renderable
// joins any of the 32 lists. For tag 2 the count goes 1, then 2; for tag 3 it goes 0, then 1; for
// 32, 100 and -1 it stays 0 because no such list exists.
TEST_F(SceneMgrTest, ModelsJoinOnlyTheirTags) {
  auto base = test::LoadBase(test::OneMeshModel({test::SubMeshDesc()}));
  std::unique_ptr<Model> model(base->CreateInstance());
  model->GetMaterialForWrite(0).SetTechnique(test::MakeTechnique({0, 2}));
  SceneMgr scene;
  CountingRenderable plain;
  struct Case {
    int32_t tag;
    size_t models;  // entries after adding the model
  } cases[] = {{0, 1}, {2, 1}, {3, 0}, {31, 0}, {32, 0}, {100, 0}, {-1, 0}};
  for (const Case& c : cases) {
    scene.AddToTag(c.tag, model.get());
    EXPECT_EQ(scene.GetCount(c.tag), c.models) << c.tag;
    scene.AddToTag(c.tag, &plain);
    EXPECT_EQ(scene.GetCount(c.tag), c.tag >= 0 && c.tag < 32 ? c.models + 1 : 0u) << c.tag;
    // Each list holds two entries at most here, so index 5 is past the end and must give null.
    EXPECT_EQ(scene.Get(c.tag, 5), nullptr);
  }
  // The model's entry in list 0 has to survive the removal of its neighbour.
  scene.RemoveFromAllTags(&plain);
  EXPECT_EQ(scene.GetCount(3), 0u);
  EXPECT_EQ(scene.GetCount(0), 1u);
}

// Registers more tags than there are lists: the object must land once in each of lists 0 to 31,
// and tags 32 to 39 must be passed over.
TEST_F(SceneMgrTest, AddToAllTagsStopsAtTheListCount) {
  for (int i = 0; i < 40; ++i) driver.GetTagId(String(("tag" + std::to_string(i)).c_str()));
  ASSERT_GE(driver.GetTagCount(), 40);
  SceneMgr scene;
  CountingRenderable plain;
  scene.AddToAllTags(&plain);
  for (int32_t tag = 0; tag < 32; ++tag) EXPECT_EQ(scene.GetCount(tag), 1u) << tag;
  EXPECT_EQ(scene.GetCount(32), 0u);
}

TEST_F(SceneMgrTest, RenderEmptiesTheListAndSkipsIdleObjects) {
  SceneMgr scene;
  Camera camera({0, 0, 0}, Quaternion());
  scene.SetCamera(&camera);
  // Three outcomes in one list: drawn passes everything, idle is in view but returns 0 from
  // OnFrame, and behind lies outside the frustum.
  CountingRenderable drawn, idle({0, -10, 0}, 1.0f, 0), behind({0, 50, 0}, 1.0f);
  for (Renderable* r : {static_cast<Renderable*>(&drawn), static_cast<Renderable*>(&idle),
                        static_cast<Renderable*>(&behind)}) {
    scene.Add(r);
  }
  scene.Render();
  EXPECT_EQ(drawn.rendered, 1);
  EXPECT_EQ(idle.frames, 1);
  EXPECT_EQ(idle.prepared, 0);
  EXPECT_EQ(behind.rendered, 0);
  EXPECT_EQ(behind.cullResult, Renderable::kOutside);
  EXPECT_EQ(scene.GetCount(0), 0u);
  scene.Render();
  // Still 1 after two renders, because the first one emptied the list and the object was not added
  // again.
  EXPECT_EQ(drawn.frames, 1);
  EXPECT_EQ(driver.GetTagMask(), 1u);
  EXPECT_EQ(SceneMgr::GetCurrent(), &scene);
}

TEST_F(SceneMgrTest, DistanceAndSizeCulling) {
  SceneMgr scene;
  Camera camera({0, 0, 0}, Quaternion());
  scene.SetCamera(&camera);
  scene.SetDistanceCulling(0.5f, 100.0f);
  struct Case {
    const char* why;
    float radius, distance;
    int32_t culled;
  } cases[] = {
      {"small and far", 0.4f, 100.5f, 1},
      {"small and near", 0.4f, 100.3f, 0},
      {"large at any distance", 0.6f, 5000.0f, 0},
  };
  // The distance cases fit a limit measured to the near side of the sphere: 100.5 - 0.4 = 100.1 is
  // beyond 100, but 100.3 - 0.4 = 99.9 is not. A radius of 0.6 is over the 0.5 threshold, so
  // distance does not matter.
  for (const Case& c : cases) {
    CountingRenderable r({0, -c.distance, 0}, c.radius);
    // Cleared so that the screen size has no say in these cases; the spheres further down keep the
    // default.
    r.sizeTest = 0;
    EXPECT_EQ(scene.Cull(&r), c.culled) << c.why;
  }
  // 12 pixels on a 480-pixel viewport at 45 degrees: radius 1 goes at about 96.6 units.
  scene.SetMinScreenSize(12.0f);
  scene.Render();  // takes the camera factors
  scene.SetCamera(&camera);
  // A sphere of radius r at distance d covers r * 480 / (d * tan(fov / 2)) pixels. Solved for 12
  // pixels and r = 1 this is 480 / (12 * 0.4142) = 96.57, and the two spheres stand half a unit to
  // either side of it.
  const float limit = 480.0f / (12.0f * std::tan(Camera::kDefaultFov * 0.5f));
  EXPECT_NEAR(limit, 96.57f, 0.01f);
  CountingRenderable nearer({0, -(limit - 0.5f), 0}, 1.0f), farther({0, -(limit + 0.5f), 0}, 1.0f);
  EXPECT_EQ(scene.Cull(&nearer), 0);
  EXPECT_EQ(scene.Cull(&farther), 1);
  EXPECT_LT(farther.screenSize, 12.0f);
  EXPECT_EQ(SceneMgr::GetLodColor(0), static_cast<int32_t>(0xFFFF0000u));
  EXPECT_EQ(SceneMgr::GetLodColor(4), static_cast<int32_t>(0xFF00FFFFu));
  // Level 5 has no colour of its own and yields -1, which is all bits set.
  EXPECT_EQ(SceneMgr::GetLodColor(5), -1);
}

// Brute force: every sampled point of the sphere's surface and its centre is seen through the box
// (the segment from the camera to the point crosses the box).
bool SegmentHitsBox(const Vec3& from, const Vec3& to, const Vec3& half) {
  // The box is centred on the origin. Each axis narrows the stretch t0 to t1 of the segment that
  // lies between its two faces; an empty stretch is a miss. From (0, -10, 0) to (0, 10, 0) with
  // half size 1, the y axis leaves 0.45 to 0.55, a hit.
  float t0 = 0.0f, t1 = 1.0f;
  const float a[3] = {from.x, from.y, from.z};
  const float d[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
  const float h[3] = {half.x, half.y, half.z};
  for (int axis = 0; axis < 3; ++axis) {
    // A segment parallel to the faces cannot be divided by its zero step: it misses if it runs
    // outside them, and otherwise this axis sets no limit.
    if (std::fabs(d[axis]) < 1e-9f) {
      if (std::fabs(a[axis]) > h[axis]) return false;
      continue;
    }
    float near = (-h[axis] - a[axis]) / d[axis], far = (h[axis] - a[axis]) / d[axis];
    // A segment running towards the negative side meets the far face first, so the two parameters
    // change places.
    if (near > far) std::swap(near, far);
    t0 = std::max(t0, near);
    t1 = std::min(t1, far);
    if (t0 > t1) return false;
  }
  return true;
}

// False proves that some point is visible, but true covers the sampled points only. It can
// therefore refute the occluder's claim that a sphere is hidden, not its claim that one is
// visible.
bool BruteForceHidden(const Vec3& camera, const Vec3& centre, float radius, const Vec3& half) {
  for (int i = -2; i <= 2; ++i) {
    for (int j = -2; j <= 2; ++j) {
      for (int k = -2; k <= 2; ++k) {
        Vec3 direction(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
        // The zero direction stays unnormalised and stands for the sphere's centre.
        if (direction.Length() > 0.0f) direction.Normalize();
        if (!SegmentHitsBox(camera, centre + direction * radius, half)) return false;
      }
    }
  }
  return true;
}

TEST(BoxOccluderTest, EveryRegionAroundTheBox) {
  const Vec3 size(2, 4, 6);
  const Vec3 half = size * 0.5f;
  int regions = 0;
  for (int x = -1; x <= 1; ++x) {
    for (int y = -1; y <= 1; ++y) {
      for (int z = -1; z <= 1; ++z) {
        // The middle cell would put the camera inside the box, which leaves 3 * 3 * 3 - 1 = 26
        // regions.
        if (x == 0 && y == 0 && z == 0) continue;
        ++regions;
        const Vec3 eye(x * 5.0f, y * 7.0f, z * 9.0f);
        Camera camera(eye);
        BoxOccluder box(size);
        box.Update(&camera);
        const uint32_t seen = (x != 0) + (y != 0) + (z != 0);
        // One visible face has an outline of 4 edges, two or three faces have one of 6. With a
        // plane per outline edge and per visible face that gives 5, 8 or 9 planes.
        EXPECT_EQ(box.GetPlaneCount(), (seen == 1 ? 4u : 6u) + seen) << x << y << z;
        // Directly behind the box centre, a small sphere is hidden.
        const Vec3 behind = eye * -0.3f;
        // No plane stands for the far faces, so lying past the near ones is enough. For an eye at
        // z = 9 the point is at -2.7, still within the half size of 3, and counts as hidden.
        EXPECT_EQ(box.IsOccluded(behind, 0.01f), 1) << x << y << z;
        EXPECT_TRUE(BruteForceHidden(eye, behind, 0.01f, half));
        // Whatever the occluder hides is hidden for the brute force too; the camera side is not.
        uint32_t seed = 99;
        // The seed starts over in every region, so each one meets the same repeatable spheres.
        // Dropping 8 bits leaves 24, which a float holds exactly, and the division brings them
        // into 0 to just under 1.
        auto next = [&seed] {
          seed = seed * 1664525u + 1013904223u;
          return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        int hiddenCount = 0;
        for (int s = 0; s < 400; ++s) {
          const Vec3 centre(next() * 40 - 20, next() * 40 - 20, next() * 40 - 20);
          const float radius = next() * 2.0f;
          const bool hidden = box.IsOccluded(centre, radius) == 1;
          hiddenCount += hidden;
          if (hidden) {
            EXPECT_TRUE(BruteForceHidden(eye, centre, radius, half))
                << x << y << z << " " << centre.x << " " << centre.y << " " << centre.z << " r " << radius;
          }
        }
        (void)hiddenCount;
        EXPECT_EQ(box.IsOccluded(eye, 0.1f), 0);
      }
    }
  }
  EXPECT_EQ(regions, 26);
}

TEST(BoxOccluderTest, NoPlanesHideNothing) {
  BoxOccluder box(Vec3(2, 2, 2));
  // Without planes no plane can reject the sphere, so an empty set needs its own answer of not
  // hidden.
  EXPECT_EQ(box.IsOccluded(Vec3(0, 50, 0), 1.0f), 0) << "never updated";
  Camera outside(Vec3(0, -10, 0));
  box.Update(&outside);
  EXPECT_EQ(box.IsOccluded(Vec3(0, 10, 0), 0.5f), 1);
  Camera inside(Vec3(0, 0, 0.5f));
  box.Update(&inside);
  EXPECT_EQ(box.GetPlaneCount(), 0u);
  EXPECT_EQ(box.IsOccluded(Vec3(0, 10, 0), 0.5f), 0) << "camera inside keeps no stale planes";
}

TEST_F(SceneMgrTest, OccludersCullAndHideEachOther) {
  SceneMgr scene;
  Camera camera({0, 0, 0}, Quaternion());
  scene.SetCamera(&camera);
  scene.SetOcclusionCulling(true);
  BoxOccluder front(Vec3(2, 1, 2)), hiddenBox(Vec3(1, 1, 1)), never(Vec3(1, 1, 1));
  front.SetTransform({0, -5, 0}, Quaternion());
  hiddenBox.SetTransform({0, -20, 0}, Quaternion());
  // The hidden box is added first, so dropping it cannot depend on the order of adding.
  scene.AddOccluder(&hiddenBox);
  scene.AddOccluder(&front);
  scene.SortOccluders();
  ASSERT_EQ(scene.GetOccluderCount(), 1u);
  EXPECT_EQ(scene.GetOccluder(0), &front);
  // Seen from the origin, the front box's near face at 4.5 units with half width 1 shades about 30
  // / 4.5 = 6.7 units to each side at y = -30. The sphere at x = 0 fits inside; the one at x = 12
  // is clear of it.
  CountingRenderable behind({0, -30, 0}, 1.0f), beside({12, -30, 0}, 1.0f);
  behind.sizeTest = beside.sizeTest = 0;
  EXPECT_EQ(scene.Cull(&behind), 1);
  EXPECT_EQ(scene.Cull(&beside), 0);
  // An occluder without planes (the camera inside it) hides nothing and drops nothing.
  scene.AddOccluder(&never);
  never.SetTransform({0, 0, 0}, Quaternion());
  scene.SortOccluders();
  EXPECT_EQ(scene.GetOccluderCount(), 2u);
}

// Sub-mesh render jobs through the driver.
TEST_F(SceneMgrTest, ModelsSubmitTheirSubMeshesTagByTag) {
  std::vector<test::SubMeshDesc> subs(2);
  subs[1].material = "glass";
  // Two triangles here against one in the other sub-mesh: the index counts 6 and 3 tell the
  // recorded jobs apart.
  subs[0].indices = {0, 1, 2, 0, 2, 1};
  auto base = test::LoadBase(test::OneMeshModel(subs));
  ASSERT_NE(base, nullptr);
  std::unique_ptr<Model> model(base->CreateInstance());
  model->GetMaterialForWrite(0).SetTechnique(test::MakeTechnique({0}));
  model->GetMaterialForWrite(1).SetTechnique(test::MakeTechnique({1}));
  model->GetNode(0)->SetPosition({0, -20, 0});
  SceneMgr scene;
  Camera camera({0, 0, 0}, Quaternion());
  scene.SetCamera(&camera);

  scene.AddToTag(0, model.get());
  scene.Render(0);
  ASSERT_EQ(driver.jobs.size(), 1u);
  EXPECT_EQ(driver.jobs[0].count, 6u);
  EXPECT_EQ(model->trianglesThisFrame, 2);
  EXPECT_EQ(model->drawCallsThisFrame, 1);
  // The glass job was refreshed too and stays alive although its tag was not drawn.
  MeshInstance* instance = model->GetMeshSlot(0)->GetInstanceForLevel(1);
  ASSERT_NE(instance, nullptr);
  EXPECT_TRUE(instance->IsJobComplete(1));
  const auto firstGeometry = instance->GetSubMeshState(0).job.geometry;

  scene.AddToTag(1, model.get());
  scene.Render(1);
  ASSERT_EQ(driver.jobs.size(), 2u);
  EXPECT_EQ(driver.jobs[1].count, 3u);
  scene.Render(1);
  EXPECT_EQ(driver.jobs.size(), 2u) << "a second render of the tag finds its list empty";

  // Jobs persist across frames; a new data generation rebuilds them.
  scene.AddToTag(0, model.get());
  scene.Render(0);
  EXPECT_EQ(instance->GetSubMeshState(0).job.geometry, firstGeometry);
  // Releasing the geometry in the shared base has to reach the instance's job: the next render
  // must give it new geometry rather than keep the old pointer.
  base->GetMeshSlots()[0].levels[0]->GetSubMesh(0)->ReleaseGeometry();
  scene.AddToTag(0, model.get());
  scene.Render(0);
  EXPECT_NE(instance->GetSubMeshState(0).job.geometry, nullptr);
  EXPECT_NE(instance->GetSubMeshState(0).job.geometry, firstGeometry);

  // The "Show Model LOD" tint of the drawn level.
  video::GetDriverOptions().showModelLod = true;
  scene.AddToTag(0, model.get());
  scene.Render(0);
  // The options are global, so the tint is switched off right after the render it is meant for.
  video::GetDriverOptions().showModelLod = false;
  EXPECT_EQ(instance->GetSubMeshState(0).job.lodColor, static_cast<uint32_t>(SceneMgr::GetLodColor(1)));

  // Outside the frustum: nothing more is submitted.
  const size_t submitted = driver.jobs.size();
  // Moved behind the camera, the model is still added to the list but culled before any job
  // reaches the driver.
  model->GetNode(0)->SetPosition({0, 50, 0});
  scene.AddToTag(0, model.get());
  scene.Render(0);
  EXPECT_EQ(driver.jobs.size(), submitted);
  EXPECT_EQ(model->cullResult, Renderable::kOutside);
}

}  // namespace
}  // namespace kovo::scene
