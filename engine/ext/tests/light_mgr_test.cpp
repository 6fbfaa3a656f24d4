/*
 * Feeds a light manager lights and receivers owned by the test, then looks at the two places where
 * its results show: the lights a driver was given during Update, and the list each receiver holds
 * afterwards. Global lights go to the driver on each Update, while local lights are paired with
 * receivers only when the dirty flag is set. The manager works on raw pointers, so a light has to
 * be removed before it is freed. The last test puts a real GLES20Driver in place of the recording
 * one.
 */
#include "engine/ext/light_mgr.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/video/gles20_driver.h"
#include "engine/video/tests/recording_fakes.h"

namespace kovo::ext {
namespace {

// Since ClearLights empties the list, `added` shows one Update's lights only, while `clears` keeps
// counting for the driver's whole life.
class LightRecordingDriver : public video::testing::StubDriver {
 public:
  bool AddLight(const video::Light& light) override {
    added.push_back(light.diffuse[0]);
    return true;
  }
  void ClearLights() override {
    ++clears;
    added.clear();
  }
  std::vector<float> added;  // each light's red diffuse, its name in these tests
  int clears = 0;
};

// The name goes into the channel that LightRecordingDriver records, so a float list is enough to
// tell which lights arrived and in what order.
Light MakeLight(float name, bool global, math::Vec3 position = {}, float radius = 1.0f) {
  Light light;
  light.record.diffuse[0] = name;
  light.global = global ? 1 : 0;
  light.position = position;
  light.radius = radius;
  return light;
}

TEST(LightMgrTest, GlobalLightsReachTheDriverEveryFrameInOrder) {
  LightMgr manager;
  EXPECT_EQ(LightMgr::Get(), &manager);
  Light a = MakeLight(1, true), b = MakeLight(2, true), off = MakeLight(3, true), local = MakeLight(4, false);
  off.active = 0;
  manager.AddLight(&a);
  EXPECT_FALSE(manager.IsDirty());  // a global light needs no pairing
  manager.AddLight(&b);
  manager.AddLight(&a);
  manager.AddLight(&off);
  manager.AddLight(&local);
  // The three are a, b and off: the second add of a is dropped, and an inactive light is still
  // listed. It is left out later, when Update fills the driver.
  EXPECT_EQ(manager.GetGlobalLights().size(), 3u);
  EXPECT_EQ(manager.GetLocalLights().size(), 1u);
  LightRecordingDriver driver;
  // Nothing changes between the two frames, so the second shows that global lights are sent again
  // even when the manager is not dirty.
  for (int frame = 1; frame <= 2; ++frame) {
    manager.Update(&driver);
    EXPECT_EQ(driver.clears, frame);
    EXPECT_EQ(driver.added, (std::vector<float>{1, 2}));
  }
}

TEST(LightMgrTest, WithoutADriverTheUpdateStillClearsTheFlags) {
  LightMgr manager;
  Light local = MakeLight(1, false);
  manager.AddLight(&local);
  manager.SetLightsChanged();
  EXPECT_TRUE(manager.IsDirty());
  manager.Update(nullptr);
  EXPECT_FALSE(manager.IsDirty());
}

TEST(LightMgrTest, LocalLightsPairWithReceiversNearestFirst) {
  // The reach test is strict. With a receiver radius of 2 and a light radius of 1, a distance of 3
  // does not pair and 2.99 does.
  struct Case {
    const char* why;
    math::Vec3 position;
    float radius;
    bool reaches;
  } cases[] = {
      {"inside", {1, 0, 0}, 1.0f, true},
      {"exactly touching is out", {3, 0, 0}, 1.0f, false},
      {"just inside the sum of radii", {2.99f, 0, 0}, 1.0f, true},
      {"far", {0, 10, 0}, 2.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    LightMgr manager;
    LightReceiver receiver;
    receiver.radius = 2.0f;
    manager.AddReceiver(&receiver);
    Light light = MakeLight(1, false, c.position, c.radius);
    manager.AddLight(&light);
    manager.Update(nullptr);
    EXPECT_EQ(receiver.lights.size(), c.reaches ? 1u : 0u);
  }

  LightMgr manager;
  LightReceiver receiver, asleep;
  receiver.radius = 10.0f;
  asleep.radius = 10.0f;
  asleep.active = 0;
  manager.AddReceiver(&receiver);
  manager.AddReceiver(&asleep);
  // The farther light is added first, so the expected order can only come from the distances, 5
  // and 1. The inactive light sits on the receiver and would lead the list if it were not skipped.
  Light far = MakeLight(1, false, {5, 0, 0}), near = MakeLight(2, false, {1, 0, 0}), off = MakeLight(3, false);
  off.active = 0;
  manager.AddLight(&far);
  manager.AddLight(&near);
  manager.AddLight(&off);
  manager.Update(nullptr);
  EXPECT_EQ(receiver.lights, (std::vector<Light*>{&near, &far}));
  EXPECT_TRUE(asleep.lights.empty());

  // Moving a light re-pairs only once someone says so.
  near.position = {8, 0, 0};
  manager.Update(nullptr);
  EXPECT_EQ(receiver.lights, (std::vector<Light*>{&near, &far}));
  // The light now at 8 is behind the one at 5, but the lists keep their old order until this flag
  // makes the next Update pair again.
  manager.SetDirty(1);
  manager.Update(nullptr);
  EXPECT_EQ(receiver.lights, (std::vector<Light*>{&far, &near}));
}

TEST(LightMgrTest, ARemovedLightIsNeverReadAgain) {
  LightMgr manager;
  LightReceiver receiver;
  receiver.radius = 5.0f;
  manager.AddReceiver(&receiver);
  LightRecordingDriver driver;
  Light kept = MakeLight(1, true);
  manager.AddLight(&kept);
  {
    // Heap lights end with this block, while the manager and the receiver live on, so a pointer
    // left in either would dangle.
    auto global = std::make_unique<Light>(MakeLight(2, true));
    auto local = std::make_unique<Light>(MakeLight(3, false));
    manager.AddLight(global.get());
    manager.AddLight(local.get());
    manager.Update(&driver);
    EXPECT_EQ(receiver.lights.size(), 1u);
    manager.RemoveLight(global.get());
    manager.RemoveLight(local.get());
  }
  // No Update has run since the removal, so RemoveLight itself must have taken the light out of
  // the receiver's list.
  EXPECT_TRUE(receiver.lights.empty());
  manager.SetLightsChanged();
  manager.Update(&driver);  // AddressSanitizer reports any read of the freed lights
  EXPECT_EQ(driver.added, std::vector<float>{1});
}

TEST(LightMgrTest, TheGameDriverTakesTheGlobalLights) {
  video::GLES20Driver driver;
  LightMgr manager;
  Light sun = MakeLight(0.5f, true);
  sun.record.kind = 2;
  sun.record.direction[2] = -1.0f;
  manager.AddLight(&sun);
  manager.Update(&driver);
  // Stops the test here if no light arrived, because the lines below read entry 0.
  ASSERT_GE(driver.GetLights().count, 1);
  EXPECT_EQ(driver.GetLights().kinds[0], 2);
  EXPECT_EQ(driver.GetLights().direction[0][2], -1.0f);
  EXPECT_EQ(driver.GetLights().diffuse[0][0], 0.5f);
}

}  // namespace
}  // namespace kovo::ext
