// The plug-in's threads together, for the ThreadSanitizer build: the game thread's requests and
// updates, the audio thread's rendering (direct and through the bus mixer) and the shared thread's
// parsing and refills, over several instances, one destroyed while still attached.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "libs/wux1.1/Plugins/VehicleSounds/tests/vs_rig.h"
#include "libs/wux1.1/src/tests/driver_rig.h"
#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_minibus_system.h"

namespace {

using namespace vs_test;
using wux::vs::VehicleSounds;

TEST(VehicleSoundsThreads, GameAudioAndSharedThreadsTogether) {
  wux::testing::DriverRig driver;
  wux::WuxEngine::ReleaseEngine();
  wux::WuxEngine* engine = GetWuxEngine();
  VsRig rig;
  // Both settings come after the rig is built, so nothing its constructor sets up can replace
  // them.
  VehicleSounds::SetClock(nullptr, nullptr);
  VehicleSounds::SetSharedThreadEnabled(true);
  Package p = SimplePackage(Sine(440.0, 44100, 8000));
  p.segments.push_back(RawSegment(2, Sine(660.0, 44100, 3000)));
  Configuration& c = p.configurations[0];
  c.sounds.push_back({0, 5, "shift", 1.0f, {{1, true, 2.0f}, {2, true, 1.0f}}, 0.0f});
  for (int i = 0; i < 2; ++i) c.soundVoices.push_back({"s", 5, 2, 0});
  const std::string path = rig.Write(p);
  std::vector<std::unique_ptr<VehicleSounds>> sounds;
  for (int i = 0; i < 3; ++i) {
    sounds.push_back(std::make_unique<VehicleSounds>());
    wux::vs::BufferOptions options;
    // Only the last instance asks for loading on the thread, so both ways of loading run side by
    // side.
    options.loadOnThread = i == 2 ? 1 : 0;
    ASSERT_TRUE(sounds.back()->Init(path.c_str(), "v8", nullptr, &options));
  }
  ASSERT_TRUE(engine->AttachGeneratorToBus(sounds[0].get(), "MASTER"));
  std::atomic<bool> done{false};
  // The assertions that can leave the test early stand before this point: returning with a
  // joinable std::thread would end the process.
  std::thread audio([&] {
    std::vector<int32_t> stereo(512);
    std::vector<int32_t> master(512);
    while (!done.load()) {
      wux::MiniBusManager::GetInstance()->_InitializeBusBuffers(master.data(), 256);
      // Starts at 1 because the game thread resets element 0 during the run; that instance is
      // rendered through the bus instead. The vector itself must not change size while this loop
      // reads it.
      for (size_t i = 1; i < sounds.size(); ++i) sounds[i]->Generate(stereo.data(), 256, 44100);
    }
  });
  for (int i = 0; i < 400; ++i) {
    for (size_t s = 1; s < sounds.size(); ++s) {
      VehicleSounds& one = *sounds[s];
      // RPM climbs from 1000 to 4990 and the gear from 1 to 8, one shift every 50 rounds.
      wux::vs::VehicleState state = VsRig::State(1000 + 10 * i, 1 + i / 50);
      one.Update(&state);
      one.SetLevel(0.5f);
      one.SetVolume(0.8f);
      // Ten rounds of play, pause, resume and stop, so requests keep meeting a render in progress.
      switch (i % 40) {
        case 0: one.Play(true); break;
        case 15: one.Pause(); break;
        case 20: one.Resume(); break;
        case 35: one.Stop(); break;
        default: break;
      }
    }
    if (i == 10) sounds[0]->Play(false);
    if (i == 200) sounds[0].reset();  // still attached while the mixer runs
    std::this_thread::yield();
  }
  done = true;
  // The join must come before the clear, since the audio thread calls the instances until it has
  // seen `done`.
  audio.join();
  sounds.clear();
  EXPECT_TRUE(VehicleSounds::IsSharedThreadRunning()) << "the thread outlives the last instance";
  VehicleSounds::SetSharedThreadEnabled(false);
  EXPECT_FALSE(VehicleSounds::IsSharedThreadRunning());
  wux::WuxEngine::ReleaseEngine();
}

}  // namespace
