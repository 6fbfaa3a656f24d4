/*
 * Checks the car sound wrapper against a recording plug-in that logs calls as text, then against
 * the real plug-in reading a generated package. Both fixtures mount a temporary folder in the
 * stream manager, because a sound looks its package up there when constructed. Each sound lives
 * inside a test body, so its destructor runs while the fixture's mount still exists. The
 * live-sound count is static, so the expected releases hold only if no other sound is alive.
 */
#include "game/race/corvane_vehicle_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/ext/sound_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "game/race/tests/recording_vehicle_sounds.h"
#include "libs/orlet/tests/temp_folder.h"
#include "data/writers/vs_package_writer.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds_internal.h"
#include "libs/wux1.1/src/wux_filesystem.h"

namespace {

using race_test::RecordingVehicleSounds;
using Calls = std::vector<std::string>;

// A mounted folder holding the package "car.vsp".
struct SoundFixture : ::testing::Test {
  void SetUp() override {
    WriteWholeFile(folder.File("car.vsp"), "package");
    mount = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
  }
  void TearDown() override { kovo::stream::StreamMgr::GetInstance().Unmount(mount); }

  TempFolder folder;
  std::shared_ptr<kovo::stream::IStreamFactory> mount;
  // No test hands this to a sound: being alive as a member is enough for it to receive the
  // wrapper's calls. The package's text is never parsed, as initResult decides whether loading
  // succeeds.
  RecordingVehicleSounds plugin;
};

struct CreateCase {
  const char* what;
  const char* package;
  bool initResult;
  bool loaded;
  // The whole expected log, in order, including what the destructor adds.
  Calls calls;
};

class CreateTest : public SoundFixture, public ::testing::WithParamInterface<CreateCase> {};

TEST_P(CreateTest, PluginOnlyWithPackageAndLoadedAsInitSays) {
  const CreateCase& c = GetParam();
  plugin.initResult = c.initResult;
  {
    CorvaneVehicleSound sound(kovo::String(c.package), kovo::String("v8"));
    EXPECT_EQ(sound.IsLoaded(), c.loaded);
    // The plug-in object depends on the package being found, not on its initialisation: after a
    // failed init it still exists and still receives calls.
    EXPECT_EQ(sound.GetPlugin() != nullptr, std::string(c.package) == "car.vsp");
    sound.Play();
    sound.Pause();
    sound.Resume();
    sound.SetVolume(0.5f);
    sound.SetGearShiftLevel(0.5f);
    const int32_t status = sound.Update(nullptr);
    if (sound.GetPlugin() == nullptr) {
      EXPECT_EQ(status, wux::vs::kStatusNoObject);
    }
  }
  EXPECT_EQ(plugin.calls, c.calls);
}

// The gear shift level is sent scaled by the volume: 0.5 at volume 0.5 arrives as 0.25.
const Calls kForwarded = {"create", "init car.vsp v8", "play 1", "pause", "resume", "volume 0.5",
                          "level 0.25", "update", "delete", "release"};

// With no package nothing is created or forwarded, yet destroying the last live sound still
// releases the shared buffers, hence the lone "release".
INSTANTIATE_TEST_SUITE_P(Packages, CreateTest,
                         ::testing::Values(CreateCase{"present", "car.vsp", true, true, kForwarded},
                                           CreateCase{"initFails", "car.vsp", false, false, kForwarded},
                                           CreateCase{"missing", "none.vsp", true, false, {"release"}}),
                         [](const ::testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.what); });

TEST_F(SoundFixture, StopSilencesFirstAndLaterLevelsSendZero) {
  CorvaneVehicleSound sound(kovo::String("car.vsp"), kovo::String("v8"));
  sound.SetVolume(0.8f);
  plugin.calls.clear();

  sound.Stop();
  // Stop left the volume at 0, so even a full level is sent as 1.0 * 0 = 0.
  sound.SetGearShiftLevel(1.0f);

  EXPECT_EQ(plugin.calls, (Calls{"volume 0", "level 0", "stop", "level 0"}));
  EXPECT_EQ(sound.GetVolume(), 0.0f);
  EXPECT_EQ(sound.GetTypeName(), kovo::String("CorvaneVehicleSound"));
}

TEST_F(SoundFixture, LastOfThreeInstancesReleasesSharedBuffersOnce) {
  // Starts sorted, so next_permutation walks through all six orders of destruction.
  std::array<int, 3> order = {0, 1, 2};
  do {
    plugin.calls.clear();
    std::array<std::unique_ptr<CorvaneVehicleSound>, 3> sounds;
    for (auto& sound : sounds) sound = std::make_unique<CorvaneVehicleSound>(kovo::String("car.vsp"), kovo::String("v8"));
    for (size_t i = 0; i < order.size(); ++i) {
      sounds[static_cast<size_t>(order[i])].reset();
      const auto releases = std::count(plugin.calls.begin(), plugin.calls.end(), "release");
      EXPECT_EQ(releases, i + 1 == order.size() ? 1 : 0) << "after " << i + 1 << " destroyed";
    }
    EXPECT_EQ(plugin.calls.back(), "release");
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(CorvaneVehicleSound::GetLiveCount(), 0);
}

// The game's wrapper over the real plug-in: the package is found by the stream manager and read
// through the sound manager's file hooks, as the running game does.
struct RealPluginFixture : ::testing::Test {
  void SetUp() override {
    const std::vector<uint8_t> package = vs_test::WritePackage(vs_test::SimplePackage(vs_test::Sine(440.0, 44100, 44100)));
    WriteWholeFile(folder.File("car.wxvs"), std::string(package.begin(), package.end()));
    mount = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
    wux::SetFileHooks(kovo::SoundMgr::GetFileHooks());
    // With the shared thread off, mixing work happens only when the test calls RunSharedPass,
    // which keeps the result independent of timing.
    wux::vs::VehicleSounds::SetSharedThreadEnabled(false);
  }
  void TearDown() override {
    wux::vs::VehicleSounds::SetSharedThreadEnabled(true);
    wux::SetFileHooks(wux::GetPosixFileHooks());
    kovo::stream::StreamMgr::GetInstance().Unmount(mount);
  }

  TempFolder folder;
  std::shared_ptr<kovo::stream::IStreamFactory> mount;
};

TEST_F(RealPluginFixture, TheCarSoundLoadsAndRendersThroughThePlugin) {
  CorvaneVehicleSound sound(kovo::String("car.wxvs"), kovo::String("v8"));
  ASSERT_TRUE(sound.IsLoaded());
  ASSERT_NE(sound.GetPlugin(), nullptr);
  ASSERT_NE(sound.GetPlugin()->GetInternal(), nullptr);
  sound.Play();
  sound.SetVolume(1.0f);
  wux::vs::VehicleState state;
  state.rpm = 3000;
  EXPECT_EQ(sound.Update(&state), wux::vs::kStatusPlaying);
  int64_t energy = 0;
  for (int block = 0; block < 4; ++block) {
    wux::vs::VehicleSounds::RunSharedPass();
    std::vector<int32_t> stereo(1024, 0);
    sound.GetPlugin()->Generate(stereo.data(), 512, 44100);
    // Widened before multiplying so that the square cannot overflow 32 bits. The division
    // truncates, so a sample of 63 adds 0 (3969 / 4096) and one of 64 adds 1: silence or faint
    // noise does not pass.
    for (int32_t v : stereo) energy += static_cast<int64_t>(v) * v / 4096;
  }
  EXPECT_GT(energy, 0);
  sound.Stop();
  // No shared pass has run since Stop, and the sound reports that it is stopping, not idle.
  EXPECT_EQ(sound.Update(&state), wux::vs::kStatusStopping);
}

TEST_F(RealPluginFixture, AnUnknownConfigurationLeavesItUnloaded) {
  CorvaneVehicleSound sound(kovo::String("car.wxvs"), kovo::String("i4"));
  EXPECT_FALSE(sound.IsLoaded());
  ASSERT_NE(sound.GetPlugin(), nullptr);
  // A plug-in that failed to load answers idle, unlike the no-object status of a sound whose
  // package was not found.
  EXPECT_EQ(sound.Update(nullptr), wux::vs::kStatusIdle);
}

}  // namespace
