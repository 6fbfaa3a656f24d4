/*
 * Checks the parts of the driver that work without OpenGL, from the registry of render targets to
 * the versions of global shader parameters, and the render job that is handed to it. The fixture
 * makes a window and then a driver over it, and installs both as the current ones, which code
 * outside the test can look up. Tests drive the driver through its public calls and open a frame
 * only where the result depends on one. The job test at the end uses no fixture, but it shares the
 * process-wide material ready check with drivers made before it.
 */
#include <atomic>

#include "engine/core/memory.h"
#include "engine/video/driver.h"
#include "engine/video/frame_counters.h"
#include "engine/video/render_job.h"
#include "engine/video/tests/gl_test_env.h"

namespace kovo::video {
namespace {

// The base part needs no OpenGL: a driver over a window that is never drawn into.
class DriverBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = std::make_unique<test::TestWindow>();
    driver = std::make_unique<test::TestDriver>(window.get());
    SetCurrentDriver(driver.get());
    SetCurrentWindow(window.get());
  }
  // The current pointers are cleared here because the objects they name are freed right after,
  // when the fixture itself is destroyed.
  void TearDown() override {
    SetCurrentDriver(nullptr);
    SetCurrentWindow(nullptr);
  }
  RenderTargetPtr Named(const char* name) {
    auto target = std::make_shared<GLES20RenderTargetWrapper>();
    // The qualified name calls this class's own Setup directly, without virtual dispatch.
    target->GLES20RenderTargetWrapper::Setup(name, "T8888", {4, 4});
    return target;
  }
  // Members are destroyed in reverse order, so the driver goes before the window whose raw pointer
  // it was given.
  std::unique_ptr<test::TestWindow> window;
  std::unique_ptr<test::TestDriver> driver;
};

TEST_F(DriverBaseTest, RenderTargetRegistry) {
  EXPECT_EQ(driver->RegisterRenderTarget(Named("shadow.map")), -1);  // dotted names are files
  EXPECT_EQ(driver->RegisterRenderTarget(nullptr), -1);
  // A declaration reserves a slot by name before a target exists. Names compare without regard to
  // case, so "Reflection" is a duplicate and gets -1, while "shadow" takes the next slot, 1.
  const int32_t declared = driver->DeclareRenderTarget("reflection");
  EXPECT_EQ(declared, 0);
  EXPECT_EQ(driver->DeclareRenderTarget("Reflection"), -1);
  EXPECT_EQ(driver->RegisterRenderTarget(Named("shadow")), 1);
  EXPECT_EQ(driver->RegisterRenderTarget(Named("REFLECTION")), declared);  // fills the declared slot
  EXPECT_EQ(driver->RegisterRenderTarget(Named("shadow")), -1);            // already bound
  RenderTargetPtr replacement = Named("shadow");
  // Registering a bound name again is refused, so swapping its target goes through this call,
  // which keeps the slot.
  driver->ReplaceRenderTarget(replacement);
  EXPECT_EQ(driver->GetRenderTarget("SHADOW"), replacement);
  // The two built-in names have fixed indices and are found without having been registered.
  EXPECT_EQ(driver->FindRenderTarget("Default"), Driver::kDefaultTargetIndex);
  EXPECT_EQ(driver->FindRenderTarget("previous"), Driver::kPreviousTargetIndex);
  EXPECT_EQ(driver->GetRenderTarget("Default"), window->GetDefaultRenderTarget());
  EXPECT_EQ(driver->GetRenderTarget("nothing"), nullptr);
  EXPECT_EQ(driver->GetCurrentRenderTarget(), window->GetDefaultRenderTarget());
  driver->SetRenderTarget(replacement);
  EXPECT_EQ(driver->flushCount, 1);  // queued jobs go with the previous target
  EXPECT_EQ(driver->GetCurrentRenderTarget(), replacement);
}

TEST_F(DriverBaseTest, RegistryRefusesPastItsReservedSlots) {
  // The built-in indices start right behind the slots open to names, so kDefaultTargetIndex is
  // also the number of names that fit. The built-in lookup must still work once they are full.
  for (int i = 0; i < Driver::kDefaultTargetIndex; ++i) {
    ASSERT_EQ(driver->DeclareRenderTarget(String::Format("t%d", i)), i);
  }
  EXPECT_EQ(driver->DeclareRenderTarget("one_more"), -1);
  EXPECT_EQ(driver->RegisterRenderTarget(Named("another")), -1);
  EXPECT_EQ(driver->FindRenderTarget("default"), Driver::kDefaultTargetIndex);
}

TEST_F(DriverBaseTest, GlobalParametersAreVersionedWithinAFrame) {
  ShaderParameter value(kUniformFloat, 1, nullptr);
  const float one = 1.0f, two = 2.0f, three = 3.0f;
  value.SetFloats(0, &one, 1);
  const int32_t index = driver->SetGlobalParameter("fade", value);
  EXPECT_EQ(index, 1);  // index 0 is the placeholder
  value.SetFloats(0, &two, 1);
  driver->SetGlobalParameter("FADE", value);
  EXPECT_EQ(driver->GetCurrentParameterFrame(), 0);  // no draw in between: same version
  const int32_t captured = driver->GetCurrentParameterFrame();
  // Marking the version as used by a draw makes the next write open a new one. Version 0 therefore
  // keeps 2.0 for the draw that captured it, and 3.0 goes to version 1.
  driver->MarkParameterFrameInUse();
  value.SetFloats(0, &three, 1);
  driver->SetGlobalParameter("fade", value);
  EXPECT_EQ(driver->GetCurrentParameterFrame(), 1);
  EXPECT_EQ(*static_cast<const float*>(driver->GetFrameParameter(captured, index)->GetData()), 2.0f);
  EXPECT_EQ(*static_cast<const float*>(driver->GetFrameParameter(1, index)->GetData()), 3.0f);

  ASSERT_TRUE(driver->BeginFrame());
  // A new frame starts over at version 0, which takes along the newest values, here 3.0.
  EXPECT_EQ(driver->GetCurrentParameterFrame(), 0);
  EXPECT_EQ(*static_cast<const float*>(driver->GetFrameParameter(0, index)->GetData()), 3.0f);
  ASSERT_TRUE(driver->EndFrame());
}

TEST_F(DriverBaseTest, ParameterFramesGrowBeyondTheReserve) {
  ShaderParameter value(kUniformInt, 1, nullptr);
  // Step i marks the current version and then writes i into a new one, so version n holds n - 1:
  // version 999 holds 998 and version 1500 holds 1499.
  for (int32_t i = 0; i < 1500; ++i) {
    value.SetInts(0, &i, 1);
    driver->MarkParameterFrameInUse();
    driver->SetGlobalParameter("step", value);
  }
  EXPECT_EQ(driver->GetCurrentParameterFrame(), 1500);
  EXPECT_GE(driver->GetParameterFrameCount(), 1501u);
  EXPECT_EQ(*static_cast<const int32_t*>(driver->GetFrameParameter(999, 1)->GetData()), 998);
  EXPECT_EQ(*static_cast<const int32_t*>(driver->GetFrameParameter(1500, 1)->GetData()), 1499);
}

TEST_F(DriverBaseTest, TagsClockAndDefines) {
  // Asking for an unknown name adds it, so "shadow" gets id 1 behind "default". Asking for the
  // name of an unused id adds nothing, and the count stays 2.
  EXPECT_EQ(driver->GetTagId("default"), 0);
  EXPECT_EQ(driver->GetTagId("shadow"), 1);
  EXPECT_EQ(driver->GetTagId("SHADOW"), 1);
  EXPECT_EQ(driver->GetTagName(1), String("shadow"));
  EXPECT_TRUE(driver->GetTagName(7).IsEmpty());
  EXPECT_EQ(driver->GetTagCount(), 2);

  // 1900 steps of 16 ms make 30.4 s. The wrapped time has then passed 30 and is about 0.4.
  for (int i = 0; i < 1900; ++i) driver->AdvanceTime(16);
  EXPECT_NEAR(driver->GetTime(), 30.4f, 0.01f);
  EXPECT_LT(driver->GetWrappedTime(), 1.0f);  // passed 30 and dropped to its fraction
  EXPECT_GE(driver->GetFractionalTime(), 0.0f);
  EXPECT_LT(driver->GetFractionalTime(), 1.0f);

  driver->AddDefine("B_FLAG");
  driver->AddDefine("A_LIGHTS", "4");
  // Adding a define again replaces its value. A_LIGHTS comes first although B_FLAG was added
  // before it, so the defines are ordered by name.
  driver->AddDefine("A_LIGHTS", "2");
  ASSERT_EQ(driver->GetDefines().size(), 2u);
  EXPECT_EQ(driver->GetDefines().begin()->second, String("2"));
}

struct CountingListener : DriverListener {
  int calls = 0;
  void OnDriverEvent() override { ++calls; }
};

TEST_F(DriverBaseTest, FramesNotifyListenersOnce) {
  CountingListener listener;
  driver->AddFrameEndListener(&listener);
  driver->AddFrameEndListener(&listener);  // moves, never doubles
  driver->AddFrameEndListener(nullptr);
  EXPECT_FALSE(driver->EndFrame());  // no frame open
  ASSERT_TRUE(driver->BeginFrame());
  EXPECT_FALSE(driver->BeginFrame());
  EXPECT_TRUE(window->IsInFrame());
  ASSERT_TRUE(driver->EndFrame());
  EXPECT_EQ(listener.calls, 1);
  driver->RemoveFrameEndListener(&listener);
  ASSERT_TRUE(driver->BeginFrame());
  ASSERT_TRUE(driver->EndFrame());
  EXPECT_EQ(listener.calls, 1);
  // The refused BeginFrame and EndFrame calls above do not count, only the two frames that were
  // completed.
  EXPECT_EQ(driver->GetFrameNumber(), 2u);
}

TEST_F(DriverBaseTest, CameraSnapshotsGrowAndDefault) {
  ASSERT_TRUE(driver->BeginFrame());
  // Without a camera a default snapshot is still pushed, so index 0 exists. The 1100 pushes below
  // then end at index 1100.
  driver->PushCamera(nullptr);
  EXPECT_EQ(driver->GetCameraSnapshot(0).front[1], -1.0f);
  EXPECT_EQ(driver->GetCameraSnapshot(0).farPlane, 1000.0f);
  CameraSnapshot snapshot;
  snapshot.nearPlane = 2.0f;
  for (int i = 0; i < 1100; ++i) driver->PushCameraSnapshot(snapshot);
  EXPECT_EQ(driver->GetCameraCount(), 1101u);
  EXPECT_EQ(driver->GetCameraSnapshot(1100).nearPlane, 2.0f);
  ASSERT_TRUE(driver->EndFrame());
  ASSERT_TRUE(driver->BeginFrame());
  EXPECT_EQ(driver->GetCameraCount(), 0u);
  ASSERT_TRUE(driver->EndFrame());
}

TEST_F(DriverBaseTest, CountersFlipAndCountAllocations) {
  // Flipping first gives the test a zeroed current set, whatever was counted before.
  FlipFrameCounters();
  AddFrameCount(kCounterDips, 3);
  EXPECT_EQ(GetFrameCount(kCounterDips), 3);
  void* block = Alloc(16);
  Free(block);
  // At least one, since other allocations may land in the same counter.
  EXPECT_GE(GetFrameCount(kCounterMemoryAllocations), 1);
  FlipFrameCounters();
  EXPECT_EQ(GetFrameCount(kCounterDips), 0);
  EXPECT_EQ(GetPreviousFrameCount(kCounterDips), 3);
  // The allocator counts straight into the current set's slot, so its pointer has to be the right
  // one after a flip too.
  EXPECT_EQ(MemGetFrameAllocCounter(), GetFrameCounterSlot(kCounterMemoryAllocations));
  EXPECT_STREQ(GetFrameCounterName(kCounterGpuFlush), "GPU_FLUSH");
  EXPECT_STREQ(GetFrameCounterName(35), "");
}

TEST_F(DriverBaseTest, StatisticsPagesListTargetsAndPostEffectBuffers) {
  driver->DeclareRenderTarget("later");
  driver->RegisterRenderTarget(Named("bound"));
  driver->GetRenderTargetsPage().SetSubscribed(true);
  driver->GetDriverPage().SetSubscribed(true);
  driver->PublishStats();
  const StatBuffer& data = driver->GetRenderTargetsPage().GetData();
  // The string is built with an explicit length, so zero bytes in the page data do not end the
  // search early.
  const std::string bytes(reinterpret_cast<const char*>(data.GetData()), data.GetSize());
  EXPECT_NE(bytes.find("later (declaration)"), std::string::npos);
  EXPECT_NE(bytes.find("bound"), std::string::npos);
  for (const char* name : {"Pfx 0 ", "Pfx 1 ", "Pfx 2 "}) EXPECT_NE(bytes.find(name), std::string::npos) << name;
  const StatBuffer& counters = driver->GetDriverPage().GetData();
  const std::string counterBytes(reinterpret_cast<const char*>(counters.GetData()), counters.GetSize());
  EXPECT_NE(counterBytes.find("GEOMETRY_INDICES_TOUCHED"), std::string::npos);
}

TEST(RenderJobTest, ReadyFlagAndSetters) {
  // Without a ready check: a driver made by an earlier test installs one that reads the material.
  SetMaterialReadyCheck(nullptr);
  RenderJob job;
  EXPECT_EQ(job.flags, 0x60);
  EXPECT_EQ(job.GetReplicaCount(), 1);
  // A job stands for at least one replica, so 0 is raised to 1.
  job.SetReplicaCount(0);
  EXPECT_EQ(job.GetReplicaCount(), 1);
  auto* material = reinterpret_cast<Material*>(0x10);  // never dereferenced without a check
  job.SetMaterial(material);
  // A job is ready only with both material and geometry, and then only if the installed check
  // accepts the material.
  EXPECT_FALSE(job.IsReady());
  job.SetGeometry(std::make_shared<GLES20Geometry>());
  EXPECT_TRUE(job.IsReady());
  job.SetGeometry(nullptr);
  EXPECT_FALSE(job.IsReady());
  SetMaterialReadyCheck([](const Material*) { return false; });  // a technique without passes
  job.SetGeometry(std::make_shared<GLES20Geometry>());
  EXPECT_FALSE(job.IsReady());
  // The check is global, so it is taken out again for whatever runs next.
  SetMaterialReadyCheck(nullptr);

  job.SetNodeTransformCount(2);
  Matrix4 scaled;
  scaled.m[0] = 5;
  job.SetNodeTransform(1, scaled);
  // Growing from 2 to 4 keeps the matrices already set and fills the new entries with identity.
  job.SetNodeTransformCount(4);
  EXPECT_EQ(job.nodeTransforms[1].m[0], 5.0f);
  EXPECT_EQ(job.nodeTransforms[3], Matrix4::Identity());
  job.SetLodLevel(17);
  EXPECT_EQ(job.GetLodLevel(), 1u);
  EXPECT_TRUE(job.IsIdentity());
  job.SetTransformOrIdentity(nullptr);
  EXPECT_TRUE(job.IsIdentity());
  Matrix4 m;
  m.m[12] = 1;
  // The offset is added unscaled: x becomes 1 + 1 = 2, where a scaled offset would give 3. The
  // diagonal becomes 1 * 2 = 2.
  job.SetScaledTransform(m, {1, 2, 3}, {2, 2, 2});
  EXPECT_FALSE(job.IsIdentity());
  EXPECT_EQ(job.world.m[12], 2.0f);  // 1 + offset.x along the X axis
  EXPECT_EQ(job.world.m[13], 2.0f);
  EXPECT_EQ(job.world.m[0], 2.0f);
  job.SetCenter({1, 1, 1});
  EXPECT_TRUE(job.HasCenter());
  // The mark is kept on the shared geometry, not in the job.
  job.SetGeometryInUse(true);
  EXPECT_TRUE(job.geometry->IsInUse());
  job.SetGeometryInUse(false);
  EXPECT_FALSE(job.geometry->IsInUse());
}

}  // namespace
}  // namespace kovo::video
