// The plug-in as the game runs it: attached to a bus through the real engine's facade and called
// by the real bus mixer of the output driver; destroyed while still attached.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "libs/wux1.1/Plugins/VehicleSounds/tests/vs_rig.h"
#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_minibus_system.h"

namespace {

using namespace vs_test;

std::vector<int32_t> RenderBuses(int frames) {
  std::vector<int32_t> master(static_cast<size_t>(frames) * 2u, 0);
  wux::MiniBusManager::GetInstance()->_InitializeBusBuffers(master.data(), frames);
  return master;
}

int64_t Energy(const std::vector<int32_t>& samples) {
  int64_t energy = 0;
  for (int32_t v : samples) energy += static_cast<int64_t>(v) * v / 4096;
  return energy;
}

TEST(VehicleSoundsOnTheBus, TheMixerRendersTheEngineAndDestructionDetaches) {
  wux::testing::DriverRig driver;
  wux::WuxEngine::ReleaseEngine();
  wux::WuxEngine* engine = GetWuxEngine();
  VsRig rig;
  auto sounds = rig.Make(SimplePackage(Sine(440.0, 44100, 44100)));
  ASSERT_NE(sounds, nullptr);
  ASSERT_TRUE(engine->AttachGeneratorToBus(sounds.get(), "MASTER"));
  sounds->Play(true);
  const wux::vs::VehicleState state = VsRig::State(3000);
  sounds->Update(&state);
  int64_t energy = 0;
  for (int i = 0; i < 8; ++i) {
    wux::vs::VehicleSounds::RunSharedPass();
    energy += Energy(RenderBuses(512));
    rig.now += 512.0 / 44100.0;
  }
  EXPECT_GT(energy, 0) << "the bus carries the engine sound";
  sounds.reset();  // still attached: the destructor detaches it
  EXPECT_EQ(Energy(RenderBuses(512)), 0);
  wux::WuxEngine::ReleaseEngine();
}

// The last instance's destruction leaves the shared thread running (stopping it would make the
// game's thread wait for the thread's sleeps); an instance made later is served by it, and only
// turning the thread off stops it.
TEST(VehicleSoundsOnTheBus, TheSharedThreadStartsWithTheFirstInstanceAndOutlivesTheLast) {
  VsRig rig;
  wux::vs::VehicleSounds::SetSharedThreadEnabled(true);
  EXPECT_FALSE(wux::vs::VehicleSounds::IsSharedThreadRunning()) << "no instance yet";
  {
    auto first = rig.Make(SimplePackage(Sine(440.0, 44100, 4410)));
    auto second = rig.Make(SimplePackage(Sine(440.0, 44100, 4410)));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(wux::vs::VehicleSounds::IsSharedThreadRunning());
    first.reset();
    EXPECT_TRUE(wux::vs::VehicleSounds::IsSharedThreadRunning());
  }
  EXPECT_TRUE(wux::vs::VehicleSounds::IsSharedThreadRunning()) << "the last instance's end does not stop it";
  wux::vs::BufferOptions onThread;
  onThread.loadOnThread = 1;
  auto again = rig.Make(SimplePackage(Sine(440.0, 44100, 4410)), "v8", &onThread);
  ASSERT_NE(again, nullptr);
  while (!again->GetInternal()->IsLoaded()) std::this_thread::yield();  // parsed by the running thread
  again.reset();
  wux::vs::VehicleSounds::SetSharedThreadEnabled(false);
  EXPECT_FALSE(wux::vs::VehicleSounds::IsSharedThreadRunning());
}

}  // namespace
