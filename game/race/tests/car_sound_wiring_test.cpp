// The car's sound set over the game's own sound classes: the race's sound player, the sound
// manager and the vehicle-sound plug-in reading real packages through the stream manager. Only the
// audio engine behind the manager is the fake one.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ext/sound_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "game/cars/car_sound_set.h"
#include "game/race/corvane_vehicle_sound.h"
#include "game/race/global_sound_params.h"
#include "game/race/race_car_sounds.h"
#include "game/race/race_session.h"
#include "game/race/tests/race_records.h"
#include "libs/orlet/tests/temp_folder.h"
#include "data/writers/vs_package_writer.h"
#include "data/writers/fxb_writer.h"
#include "libs/wux1.1/src/tests/fake_engine.h"
#include "data/writers/soundpack_writer.h"

namespace {

using kovo::cars::CarSoundSet;
using wux::testing::FakeEngine;

// A package of one configuration of that name over a looped tone.
std::string TonePackage(const char* configuration) {
  vs_test::Package package = vs_test::SimplePackage(vs_test::Sine(220.0, 44100, 4410));
  package.configurations[0].name = configuration;
  const std::vector<uint8_t> bytes = vs_test::WritePackage(package);
  return std::string(bytes.begin(), bytes.end());
}

struct CarSoundWiring : ::testing::Test {
  void SetUp() override {
    WriteWholeFile(folder.File("engine.wxvs"), TonePackage("normal"));
    WriteWholeFile(folder.File("grind_loop.wxvs"), TonePackage("Configuration0"));
    WriteWholeFile(folder.File("sfx_twowheels_loop.wxvs"), TonePackage("Configuration0"));
    WriteWholeFile(folder.File("reverbs.fxb"), wux::testing::WriteGameFxb());
    wux::testing::SoundPackText pack;
    pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="sfx"/>)"};
    pack.banks.elements = {R"(<bank label="default"/>)"};
    pack.sounds.elements = {R"(<sound label="popup" group="sfx" filename="popup.ogg" format="ogg"/>)"};
    WriteWholeFile(folder.File("soundpack"), wux::testing::WriteSoundPack(pack));
    kovo::stream::StreamMgr::GetInstance().UnmountAll();
    kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
    FakeEngine::Install(&log);
    wux::vs::VehicleSounds::SetSharedThreadEnabled(false);
    sound.emplace();
    sound->LoadSoundPack();
    kovo::cars::CarSoundPlayer::Set(&player);
    CarSoundSet::GetVolumes() = CarSoundSet::Volumes();
    input.isFocused = true;
  }
  void TearDown() override {
    set.reset();
    kovo::cars::CarSoundPlayer::Set(nullptr);
    sound.reset();
    wux::vs::VehicleSounds::SetSharedThreadEnabled(true);
    FakeEngine::Uninstall();
    kovo::stream::StreamMgr::DestroyInstance();
  }
  void MakeSet() {
    set = std::make_unique<CarSoundSet>();
    set->Init(kovo::String("engine.wxvs"));
    set->LoadReverb();
  }
  // The reverb's wet level of the last environment step; -1 when none was sent.
  float LastWet() const {
    const std::vector<std::string> routing = log.With("SetRoutingVolumeFade");
    float wet = -1.0f;
    if (!routing.empty()) std::sscanf(routing.back().c_str(), "SetRoutingVolumeFade AUX1 MASTER 2 1 %f", &wet);
    return wet;
  }

  TempFolder folder;
  wux::testing::FakeEngineLog log;
  std::optional<kovo::SoundMgr> sound;
  RaceCarSoundPlayer player;
  std::unique_ptr<CarSoundSet> set;
  kovo::cars::CarSoundInput input;
};

// The engine, grind and two-wheels synthesisers reach the manager's engine bus as the plug-in's
// generators, under the level's engine group (the key itself in a level that names none), and
// leave it with the set.
TEST_F(CarSoundWiring, TheSetsSynthesisersAreOnTheEngineBus) {
  MakeSet();
  const auto& generators = sound->GetGenerators();
  ASSERT_EQ(generators.size(), 3u);
  for (const kovo::SoundMgr::GeneratorEntry& entry : generators) {
    EXPECT_EQ(entry.generator->GetTypeName(), kovo::String("CorvaneVehicleSound"));
    EXPECT_NE(entry.attached, nullptr);
    EXPECT_EQ(entry.attached, entry.generator->GetGenerator());
    EXPECT_EQ(entry.group, kovo::String("k_SND_MainEngineGroup"));
  }
  EXPECT_EQ(log.With("AttachGeneratorToBus AUX1").size(), 3u);
  set.reset();
  EXPECT_TRUE(sound->GetGenerators().empty());
  // Each leaves the bus twice over: the set detaches it, then the plug-in detaches itself when freed.
  EXPECT_EQ(log.With("DetachGenerator").size(), 6u);
}

// Generators prepared under the loading screen are read and parsed there, off the bus and silent;
// the set of their engine takes those very synthesisers (none made again) and attaches and starts
// them as its own; a set of another engine makes its own and leaves them; dropped, they go.
TEST_F(CarSoundWiring, ASetTakesTheGeneratorsPreparedForItsEngine) {
  struct Case {
    const char* why;
    const char* setEngine;
    bool taken;
  } cases[] = {
      {"the engine prepared", "engine.wxvs", true},
      {"another engine", "other_engine.wxvs", false},
  };
  WriteWholeFile(folder.File("other_engine.wxvs"), TonePackage("normal"));
  kovo::stream::StreamMgr::GetInstance().UnmountAll();
  kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder.Path().c_str()), kovo::String());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(CorvaneVehicleSound::GetLiveCount(), 0);
    CarSoundSet::PrepareGenerators(kovo::String("engine.wxvs"));
    EXPECT_EQ(CarSoundSet::GetPreparedGeneratorCount(), 3);
    EXPECT_EQ(CorvaneVehicleSound::GetLiveCount(), 3) << "each package parsed at the preparation";
    EXPECT_TRUE(sound->GetGenerators().empty()) << "nothing on the bus before a set takes them";
    EXPECT_TRUE(log.With("AttachGeneratorToBus").empty());
    set = std::make_unique<CarSoundSet>();
    set->Init(kovo::String(c.setEngine));
    ASSERT_NE(set->GetEngine(), nullptr);
    EXPECT_EQ(sound->GetGenerators().size(), 3u);
    EXPECT_EQ(log.With("AttachGeneratorToBus AUX1").size(), 3u);
    EXPECT_EQ(CorvaneVehicleSound::GetLiveCount(), c.taken ? 3 : 6) << "the set made none of its own";
    EXPECT_EQ(CarSoundSet::GetPreparedGeneratorCount(), c.taken ? 0 : 3);
    CarSoundSet::DropPreparedGenerators();
    EXPECT_EQ(CarSoundSet::GetPreparedGeneratorCount(), 0);
    EXPECT_EQ(CorvaneVehicleSound::GetLiveCount(), 3) << "the set's own stay, the prepared ones go";
    set.reset();
    log.calls.clear();
  }
}

// A package that is missing gives no generator and nothing on the bus.
TEST_F(CarSoundWiring, AMissingPackageAttachesNothing) {
  set = std::make_unique<CarSoundSet>();
  set->Init(kovo::String("no_such_engine.wxvs"));
  EXPECT_EQ(set->GetEngine(), nullptr);
  EXPECT_EQ(sound->GetGenerators().size(), 2u);  // grind and two wheels
}

// The car's frames drive the tunnel reverb: it fades in over the tunnel's 500 ms and is taken off
// the bus once the fade out after the tunnel has run.
TEST_F(CarSoundWiring, TheCarsFramesFadeTheTunnelReverbInAndOut) {
  MakeSet();
  ASSERT_TRUE(sound->IsReverbAvailable());
  set->SetInTunnel(true);
  EXPECT_TRUE(sound->IsInTunnel());
  for (int frame = 0; frame < 13; ++frame) set->Update(input, 7000.0f, 20);
  EXPECT_GT(LastWet(), 0.0f);
  EXPECT_LT(LastWet(), 1.0f);
  for (int frame = 0; frame < 13; ++frame) set->Update(input, 7000.0f, 20);
  EXPECT_FLOAT_EQ(LastWet(), 1.0f);
  set->SetInTunnel(false);
  for (int frame = 0; frame < 30; ++frame) set->Update(input, 7000.0f, 20);
  EXPECT_FLOAT_EQ(LastWet(), 0.0f);
  EXPECT_FALSE(sound->IsInTunnel());
  EXPECT_EQ(FakeEngine::Current()->BusEffectOf("AUX1"), nullptr);
}

// The engine model takes its curves from the level's sound record: virtual gear 1 runs on the
// second gear curve, here half way from the base speed to the top at any progress.
TEST_F(CarSoundWiring, TheEngineFollowsTheLevelsGearCurve) {
  race_test::LoadedRecord<GlobalSoundParams> record(
      "GlobalSoundParams", {{"GearProgressToEngineRPM_2", orlet::test::kTVec4}}, [](race_test::TuningRecord& r) {
        r.Set("GearProgressToEngineRPM_2", race_test::ParamWriter()
                                               .Element(race_test::element::Floats({0, 0.5f}))
                                               .Element(race_test::element::Floats({1, 0.5f})));
      });
  ASSERT_NE(record.params, nullptr);
  MakeSet();
  input.playerFocused = true;
  input.raceRunning = true;
  set->Update(input, 7000.0f, 20);
  ASSERT_EQ(set->GetVirtualGear(), 1);
  EXPECT_FLOAT_EQ(set->GetTargetSpeed(), 2200.0f + 0.5f * (7000.0f - 2200.0f));
}

// The race's sound keys play the sounds the level's sound record names: a boost's pop-up by its
// key, a sound event by its key; a key the record leaves empty or does not know plays nothing.
TEST_F(CarSoundWiring, TheRacesSoundKeysPlayTheLevelsSounds) {
  race_test::LoadedRecord<GlobalSoundParams> record(
      "GlobalSoundParams",
      {{"BoostNitroFillPopup", orlet::test::kTString}, {"Boostx2Popup", orlet::test::kTString},
       {"k_SND_Evt_Slow_Motion", orlet::test::kTString}},
      [](race_test::TuningRecord& r) {
        r.SetString("BoostNitroFillPopup", "popup");
        r.SetString("k_SND_Evt_Slow_Motion", "popup");
      });
  ASSERT_NE(record.params, nullptr);
  LevelRaceHooks hooks;
  const struct {
    const char* key;
    int32_t plays;
  } cases[] = {
      {"BoostNitroFillPopup", 1}, {"k_SND_Evt_Slow_Motion", 1}, {"Boostx2Popup", 0}, {"NoSuchKey", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const int32_t before = sound->GetPlayingCount();
    hooks.PlaySoundKey(c.key);
    EXPECT_EQ(sound->GetPlayingCount() - before, c.plays);
  }
}

// A car back in the tunnel while the reverb is still fading out keeps the reverb: the fade-out is
// cancelled and the reverb fades in again; telling the set twice that it left does not start the
// fade-out over.
TEST_F(CarSoundWiring, BackInTheTunnelDuringTheFadeOutKeepsTheReverb) {
  MakeSet();
  ASSERT_TRUE(sound->IsReverbAvailable());
  set->SetInTunnel(true);
  for (int frame = 0; frame < 30; ++frame) set->Update(input, 7000.0f, 20);
  ASSERT_FLOAT_EQ(LastWet(), 1.0f);
  set->SetInTunnel(false);
  for (int frame = 0; frame < 13; ++frame) set->Update(input, 7000.0f, 20);
  const float halfway = LastWet();
  set->SetInTunnel(false);
  set->Update(input, 7000.0f, 20);
  EXPECT_LT(LastWet(), halfway) << "the second leave let the fade run on";
  set->SetInTunnel(true);
  EXPECT_FALSE(sound->IsLeavingTunnel()) << "re-entering reached the manager";
  for (int frame = 0; frame < 40; ++frame) set->Update(input, 7000.0f, 20);
  EXPECT_FLOAT_EQ(LastWet(), 1.0f);
  EXPECT_TRUE(sound->IsInTunnel());
  EXPECT_NE(FakeEngine::Current()->BusEffectOf("AUX1"), nullptr);
}

}  // namespace
