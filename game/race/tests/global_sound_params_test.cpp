/*
 * Checks the sound side of a level's tuning: how GlobalSoundParams reads its keys, and how the
 * sound names, volumes and music starts reach the code that plays them. The first tests load a
 * record and read it back through getters. The next run a real game over a fake audio engine and
 * judge the result by the calls in the engine's log, so what counts is the order of calls and the
 * moment the log is cleared. The last group combines a scripted mission with a playing voice to
 * decide whether the cops may speak. Several of the objects are global, so the set-up and
 * tear-down orders matter.
 */
#include "game/race/global_sound_params.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/ext/sound_mgr.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/standard_game_hooks.h"
#include "game/app/tests/test_game.h"
#include "game/level/tests/stub_racer.h"
#include "game/level/tests/level_test_support.h"
#include "game/cars/car_sound_set.h"
#include "game/race/quest_link.h"
#include "game/race/tests/scripted_quest_link.h"
#include "game/race/race_car_sounds.h"
#include "game/race/race_services.h"
#include "game/race/tests/race_records.h"
#include "libs/orlet/tests/temp_folder.h"
#include "libs/wux1.1/src/tests/fake_engine.h"
#include "data/writers/soundpack_writer.h"

namespace {

using orlet::test::kTFloat;
using orlet::test::kTInt32;
using orlet::test::kTString;
using orlet::test::kTVec4;
using race_test::KeyDef;
using race_test::LoadedRecord;
using race_test::ParamWriter;
using race_test::TuningRecord;
namespace element = race_test::element;
using GSP = GlobalSoundParams;

// Every key the record reads, with its type.
std::vector<KeyDef> SoundKeys() {
  std::vector<KeyDef> keys = {
      {"VirtualGearDuration", kTFloat}, {"VirtualGearDurationReductionPerNitroLayer", kTFloat},
      {"VirtualGearStartRPMPercent", kTFloat}, {"VirtualGearShiftUpRPMPercent", kTFloat},
      {"DeclutchRPMEffectCurve", kTVec4}, {"DeclutchRPMEffectDuration", kTFloat},
      {"DeclutchRPMEffectOffLoadDuration", kTFloat}, {"DecluchEffectRPMMultiplierMin", kTFloat},
      {"DecluchEffectRPMMultiplierMax", kTFloat}, {"FlightRPMClimbDuration", kTInt32},
      {"FlightRPMDropDuration", kTInt32}, {"FlightRPMPeakDuration", kTInt32}, {"FlightRPMIncreaseMin", kTFloat},
      {"FlightRPMIncreaseMax", kTFloat}, {"FlightRPMDropTargetGainFactor", kTFloat},
      {"FlightRPMDropTargetRPMFactor", kTFloat}, {"BoostInvincibleActive", kTString},
      {"BoostInvinciblePopup", kTString}, {"Boostx2Popup", kTString}, {"BoostComboExtendPopup", kTString},
      {"BoostNitroFillPopup", kTString}, {"KingOfTheStreets", kTFloat}, {"OnTheRun", kTFloat}, {"Boss", kTFloat},
      {"GearProgressToEngineRPM_1", kTVec4}, {"GearProgressToEngineRPM_2", kTVec4},
      {"GearProgressToEngineRPM_3", kTVec4}, {"GearProgressToEngineRPM_4", kTVec4}};
  // The class's key arrays are indexed by position elsewhere in these tests. Reusing them here
  // keeps the schema in step when a volume or a sound is added.
  for (const char* key : GSP::kVolumeKeys) keys.push_back({key, kTFloat});
  for (const char* key : GSP::kCinematicVolumeKeys) keys.push_back({key, kTFloat});
  for (const char* key : GSP::kSoundGroupKeys) keys.push_back({key, kTString});
  return keys;
}

// The counterpart for sounds of the loader used for the race tuning: it fixes the class name and
// the schema, and leaves only the filling of the record to each test.
struct LoadedSoundParams : LoadedRecord<GSP> {
  explicit LoadedSoundParams(const std::function<void(TuningRecord&)>& fill) : LoadedRecord<GSP>("GlobalSoundParams", SoundKeys(), fill) {}
};

// The written value is a plain float because the table holds float keys only. Integer keys such as
// the flight durations are set separately in the test.
struct FieldCase {
  const char* key;
  float written;
  std::function<float(const GSP&)> field;
  float expected;
};

// Keys named as percentages or factors are divided by 100, so 40 becomes 0.4 and 150 becomes 1.5.
// Durations, the RPM increases and volumes keep their number, and a volume of 70 stays 70 at this
// stage.
TEST(GlobalSoundParamsRecord, KeysAreReadWithTheirConversions) {
  const std::vector<FieldCase> cases = {
      {"VirtualGearDuration", 300, [](const GSP& p) { return p.GetVirtualGearParams().duration; }, 300},
      {"VirtualGearDurationReductionPerNitroLayer", 20,
       [](const GSP& p) { return p.GetVirtualGearParams().durationReductionPerNitroLayer; }, 20},
      {"VirtualGearStartRPMPercent", 40, [](const GSP& p) { return p.GetVirtualGearParams().startRpmFraction; }, 0.4f},
      {"VirtualGearShiftUpRPMPercent", 90, [](const GSP& p) { return p.GetVirtualGearParams().shiftUpRpmFraction; },
       0.9f},
      {"DeclutchRPMEffectDuration", 120, [](const GSP& p) { return p.GetDeclutchParams().rpmEffectDuration; }, 120},
      {"DeclutchRPMEffectOffLoadDuration", 70,
       [](const GSP& p) { return p.GetDeclutchParams().rpmEffectOffLoadDuration; }, 70},
      {"DecluchEffectRPMMultiplierMin", 80, [](const GSP& p) { return p.GetDeclutchParams().rpmMultiplierMin; }, 0.8f},
      {"DecluchEffectRPMMultiplierMax", 150, [](const GSP& p) { return p.GetDeclutchParams().rpmMultiplierMax; },
       1.5f},
      {"FlightRPMIncreaseMin", 5, [](const GSP& p) { return p.GetFlightParams().rpmIncreaseMin; }, 5},
      {"FlightRPMIncreaseMax", 9, [](const GSP& p) { return p.GetFlightParams().rpmIncreaseMax; }, 9},
      {"FlightRPMDropTargetGainFactor", 25, [](const GSP& p) { return p.GetFlightParams().rpmDropTargetGainFactor; },
       0.25f},
      {"FlightRPMDropTargetRPMFactor", 60, [](const GSP& p) { return p.GetFlightParams().rpmDropTargetRpmFactor; },
       0.6f},
      {"CarEngineVolume", 70, [](const GSP& p) { return p.GetVolumes().carEngine; }, 70},
      {"SfxCinematicVolume", 15, [](const GSP& p) { return p.GetCinematicVolumes().sfx; }, 15},
  };
  // The callback uses the table by reference, so the table has to be declared before the loaded
  // record.
  LoadedSoundParams set([&](TuningRecord& r) {
    for (const FieldCase& c : cases) r.SetFloat(c.key, c.written);
    r.Set("FlightRPMClimbDuration", ParamWriter().Int32(400));
    r.Set("FlightRPMPeakDuration", ParamWriter().Int32(-3));
  });
  ASSERT_TRUE(set.loaded);
  ASSERT_NE(set.params, nullptr);
  for (const FieldCase& c : cases) EXPECT_FLOAT_EQ(c.field(*set.params), c.expected) << c.key;
  EXPECT_EQ(set.params->GetFlightParams().rpmClimbDuration, 400u);
  // FlightRPMDropDuration is part of the schema but is not written above, so the field stays 0.
  EXPECT_EQ(set.params->GetFlightParams().rpmDropDuration, 0u);
  // Untouched volumes keep the default, in play and in cinematics.
  EXPECT_EQ(set.params->GetVolumes().carBrakes, 50.0f);
  // The normal engine volume was set to 70 above. The cinematic one still being 50 shows that the
  // two sets do not feed each other.
  EXPECT_EQ(set.params->GetCinematicVolumes().carEngine, 50.0f);
}

// The race's car sound player hands the level's names and volume sets to the car sound sets:
// a set made in the level plays at its normal volumes, a cinematic switches to the other set.
TEST(GlobalSoundParamsRecord, TheCarSoundsTakeTheLevelsNamesAndVolumeSets) {
  RaceCarSoundPlayer player;
  kovo::cars::CarVolumePercents percents;
  // Before a level record exists the player reports that it has no volumes, and a sound name comes
  // back as the key itself. Callers therefore always get a usable name.
  EXPECT_FALSE(player.GetCarVolumes(false, &percents)) << "no level record";
  EXPECT_EQ(player.GetSoundName("k_SND_MainEngineGroup"), kovo::String("k_SND_MainEngineGroup"));
  LoadedSoundParams set([](TuningRecord& r) {
    const float normal[] = {10, 20, 30, 40, 50, 60, 70};  // brakes, burnout, drift, tyre, engine, nitro, clutch
    for (int i = 0; i < 7; ++i) {
      r.SetFloat(GSP::kVolumeKeys[i], normal[i]);
      // The cinematic volumes are a tenth of the normal ones, so each of the fourteen checks below
      // can tell which set it is looking at.
      r.SetFloat(GSP::kCinematicVolumeKeys[i], normal[i] / 10.0f);
    }
    r.SetString("k_SND_MainEngineGroup", "engines");
  });
  ASSERT_NE(set.params, nullptr);
  EXPECT_EQ(player.GetSoundName("k_SND_MainEngineGroup"), kovo::String("engines"));
  EXPECT_EQ(player.GetSoundName("k_SND_Evt_Car_Wreck"), kovo::String("k_SND_Evt_Car_Wreck")) << "named by none";
  // Registers a local object as the global player. It has to be removed again before the test
  // ends, or the global pointer would outlive the player.
  kovo::cars::CarSoundPlayer::Set(&player);
  using kovo::cars::CarSoundSet;
  // The volumes are static and may still hold values from another test. They are reset here, so
  // that what the first check finds was put there by constructing a sound set, and again at the
  // end for the tests that follow.
  CarSoundSet::GetVolumes() = CarSoundSet::Volumes();
  // The optional makes it possible to destroy the sound set by hand further down, while the player
  // is still registered.
  std::optional<CarSoundSet> sounds(std::in_place);
  struct Expected {
    const char* why;
    float brakes, burnout, drift, tyre, engine, nitro, clutch;
  };
  // Volumes are percentages in the record and fractions here, 10 becoming 0.1 and the cinematic 1
  // becoming 0.01. Using different numbers for all seven also catches two volumes that have been
  // swapped.
  const auto check = [](const Expected& e) {
    SCOPED_TRACE(e.why);
    const CarSoundSet::Volumes& v = CarSoundSet::GetVolumes();
    EXPECT_FLOAT_EQ(v.brakes, e.brakes);
    EXPECT_FLOAT_EQ(v.burnout, e.burnout);
    EXPECT_FLOAT_EQ(v.drift, e.drift);
    EXPECT_FLOAT_EQ(v.tyre, e.tyre);
    EXPECT_FLOAT_EQ(v.engine, e.engine);
    EXPECT_FLOAT_EQ(v.nitro, e.nitro);
    EXPECT_FLOAT_EQ(v.clutch, e.clutch);
  };
  check({"a new set: the normal volumes", 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
  CarSoundSet::UseCinematicVolumes();
  check({"the cinematic set", 0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f, 0.07f});
  CarSoundSet::UseNormalVolumes();
  check({"the normal set again", 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});
  sounds.reset();
  kovo::cars::CarSoundPlayer::Set(nullptr);
  CarSoundSet::GetVolumes() = CarSoundSet::Volumes();
}

// Volumes start at 50, while names, curves and numbers start empty or at 0. Asking for a music
// start without any list has to give 0, which means the beginning of the track.
TEST(GlobalSoundParamsRecord, AnEmptyRecordKeepsEveryDefault) {
  LoadedSoundParams empty([](TuningRecord&) {});
  ASSERT_NE(empty.params, nullptr);
  const GSP& p = *empty.params;
  EXPECT_EQ(p.GetVirtualGearParams().startRpmFraction, 0.0f);
  EXPECT_EQ(p.GetFlightParams().rpmPeakDuration, 0u);
  EXPECT_EQ(p.GetVolumes().sfx, 50.0f);
  EXPECT_EQ(p.GetCinematicVolumes().music, 50.0f);
  EXPECT_TRUE(p.GetSoundGroups()[GSP::kCarWreck].IsEmpty());
  EXPECT_TRUE(p.GetGearProgressCurve(0).IsEmpty());
  EXPECT_EQ(p.PickMusicStart(kovo::String("m_boss")), 0.0f);
}

// Each name is stored at the position of its key. Giving entry i the text "ev_i" makes any shift
// visible, whichever entry it happens at.
TEST(GlobalSoundParamsRecord, SoundNamesAreAddressedByPosition) {
  LoadedSoundParams set([](TuningRecord& r) {
    for (uint32_t i = 0; i < GSP::kSoundGroupCount; ++i) r.SetString(GSP::kSoundGroupKeys[i], "ev_" + std::to_string(i));
    r.SetString("Boostx2Popup", "x2").SetString("BoostNitroFillPopup", "fill");
  });
  ASSERT_NE(set.params, nullptr);
  const GSP::SoundGroups& names = set.params->GetSoundGroups();
  for (uint32_t i = 0; i < GSP::kSoundGroupCount; ++i) EXPECT_EQ(names[i].ToStdString(), "ev_" + std::to_string(i));
  struct Position {
    uint32_t index;
    const char* key;
  };
  // Ties some of the position constants to the key they stand for. Adding a key in the middle of
  // the array without moving the constants would otherwise make the game play a neighbouring sound
  // without any error.
  for (const Position& p : {Position{GSP::kTrafficGroup, "k_SND_TrafficGroup"},
                            Position{GSP::kMainEngineGroup, "k_SND_MainEngineGroup"},
                            Position{GSP::kCarWreck, "k_SND_Evt_Car_Wreck"},
                            Position{GSP::kNitroStart, "k_SND_Evt_Nitro_Start"},
                            Position{GSP::kDrafting, "k_SND_Evt_Drafting"},
                            Position{GSP::kDraftingLoop, "k_SND_Evt_Drafting_Loop"},
                            Position{GSP::kAmbianceGarage, "k_SND_Ambiance_Garage"}}) {
    EXPECT_STREQ(GSP::kSoundGroupKeys[p.index], p.key);
  }
  // The drafting loop has to come directly after the drafting sound.
  EXPECT_EQ(GSP::kDrafting + 1, GSP::kDraftingLoop);
  EXPECT_EQ(GSP::kSoundGroupCount, 45u);
  EXPECT_EQ(set.params->GetBoostSounds().x2Popup.ToStdString(), "x2");
  EXPECT_EQ(set.params->GetBoostSounds().nitroFillPopup.ToStdString(), "fill");
  EXPECT_TRUE(set.params->GetBoostSounds().invincibleActive.IsEmpty());
}

// Gearbox kinds count from 0 and the keys from 1, so kind 0 uses the curve whose key ends in 1.
// Any other kind, negative or too large, uses the fourth curve. Each curve rises from 0 to its own
// number at x = 1, so evaluating there tells which one was chosen.
TEST(GlobalSoundParamsRecord, GearProgressCurveByGearboxKind) {
  LoadedSoundParams set([](TuningRecord& r) {
    for (int i = 1; i <= 4; ++i) {
      r.Set("GearProgressToEngineRPM_" + std::to_string(i),
            ParamWriter().Element(element::Floats({0, 0})).Element(element::Floats({1, float(i)})));
    }
    r.Set("DeclutchRPMEffectCurve", ParamWriter().Element(element::Floats({0, 2})).Element(element::Floats({1, 4})));
  });
  ASSERT_NE(set.params, nullptr);
  const struct {
    int32_t kind;
    float atOne;
  } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {-1, 4}, {99, 4}};
  for (const auto& c : cases) EXPECT_EQ(set.params->GetGearProgressCurve(c.kind).Evaluate(1.0f), c.atOne) << c.kind;
  // The curve runs from (0, 2) to (1, 4), so halfway along it gives 3.
  EXPECT_FLOAT_EQ(set.params->GetDeclutchParams().rpmEffectCurve.Evaluate(0.5f), 3.0f);
}

TEST(GlobalSoundParamsRecord, MusicStartIsARandomEntryOfTheModeList) {
  LoadedSoundParams set([](TuningRecord& r) {
    r.Set("Boss", ParamWriter().Float(10).Float(20).Float(30));
    r.Set("KingOfTheStreets", ParamWriter().Float(7));
  });
  ASSERT_NE(set.params, nullptr);
  const std::vector<float> boss = {10, 20, 30};
  std::srand(5);
  // Works out in advance which entry will be picked. The generator is then seeded with the same
  // number again, so the pick gets the same first value. This holds only as long as the pick takes
  // the first number drawn, modulo the length of the list.
  const size_t expected = static_cast<size_t>(std::rand()) % 3;
  std::srand(5);
  // The track name is in capitals on purpose, since it has to match without regard to case.
  EXPECT_EQ(set.params->PickMusicStart(kovo::String("M_BOSS")), boss[expected]);
  // A list with one entry gives that entry whatever number is drawn, so no new seed is needed.
  EXPECT_EQ(set.params->PickMusicStart(kovo::String("m_ingame1")), 7.0f);
  EXPECT_EQ(set.params->PickMusicStart(kovo::String("m_ingame2")), 0.0f);  // empty list
  // Garage music belongs to none of the modes that have a list, so it starts at the beginning.
  EXPECT_EQ(set.params->PickMusicStart(kovo::String("m_garage")), 0.0f);
  ASSERT_NE(set.params->GetMusicStarts(kovo::String("boss")), nullptr);
  EXPECT_EQ(*set.params->GetMusicStarts(kovo::String("boss")), boss);
}

// The game's music starts where the level's sound parameters place the sound that plays: the
// hooks ask the race for it, as the running game's do.
class MusicStartHooks : public StandardGameHooks {
 public:
  float GetMusicStartSeconds(const kovo::String& music) override { return RaceMusicStartSeconds(music); }
  bool GetSlowMotionSound(kovo::String* name, kovo::math::Vec3* position) override {
    return RaceSlowMotionSound(name, position);
  }
  kovo::String GetEngineSoundGroup() override { return RaceEngineSoundGroup(); }
};

// The real Game over the fake audio engine, with a pack of two music tracks.
class GlobalSoundParamsMusic : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake engine has to be in place before the game starts, because the game creates its
    // sound manager on top of whichever engine is installed at that moment.
    wux::testing::FakeEngine::Install(&log_);
    wux::testing::SoundPackText pack;
    pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="music"/>)", R"(<group name="sfx"/>)"};
    pack.banks.elements = {R"(<bank label="default"/>)"};
    // The order of the sounds matters: the log refers to them by index, and the slow motion test
    // expects sfx_slowmo to be number 2.
    pack.sounds.elements = {R"(<sound label="m_boss" group="music" filename="boss.ogg" format="ogg"/>)",
                            R"(<sound label="m_ingame2" group="music" filename="ingame2.ogg" format="ogg"/>)",
                            R"(<sound label="sfx_slowmo" group="sfx" filename="slowmo.ogg" format="ogg"/>)"};
    std::filesystem::create_directories(game_.DataFolder() / "soundpack");
    // The pack has to be on disk before the game starts, since the game is to find it in its data
    // folder.
    WriteWholeFile((game_.DataFolder() / "soundpack" / "soundpack").string(), wux::testing::WriteSoundPack(pack));
    game_test::TestGameOptions options;
    options.hooks = &hooks_;
    // A fatal failure inside Start only leaves Start itself. The wrapper makes it end the set-up
    // too, so that the next lines do not run on a half-started game.
    ASSERT_NO_FATAL_FAILURE(game_.Start(options));
    ASSERT_NE(kovo::SoundMgr::GetInstance(), nullptr);
  }
  void TearDown() override {
    // The game goes first, because stopping it still makes calls to the audio engine.
    game_.Stop();
    wux::testing::FakeEngine::Uninstall();
  }

  // Members are destroyed in reverse order, so the game goes before the hooks and the log whose
  // addresses were handed out.
  wux::testing::FakeEngineLog log_;
  MusicStartHooks hooks_;
  game_test::TestGame game_;
};

// The lists have one entry each, so the start is known without controlling the random numbers. In
// the second case the requested track is not in the pack. The in-game track that plays instead is
// m_ingame2, which takes its start from the OnTheRun list, hence 3.5.
TEST_F(GlobalSoundParamsMusic, TheGamesMusicStartsAtARandomStartOfItsMode) {
  struct Case {
    const char* why;
    const char* music;
    bool withParams;
    const char* cursor;  // where the play cursor stands last
  } cases[] = {
      {"the boss mode's only start", "m_boss", true, "12"},
      {"a missing track plays the in-game music, whose mode has its start", "m_ingame_missing", true, "3.5"},
      {"no sound parameters: from the start", "m_boss", false, "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Created inside the loop, so the record is gone before the next case. The last case depends
    // on this, because it checks the music with no sound parameters loaded.
    std::optional<LoadedSoundParams> params;
    if (c.withParams) {
      params.emplace([](TuningRecord& r) {
        r.Set("Boss", ParamWriter().Float(12));
        r.Set("OnTheRun", ParamWriter().Float(3.5f));
      });
      ASSERT_NE(params->params, nullptr);
    }
    // Without clearing, a cursor position set by the previous case could be mistaken for this
    // one's.
    log_.calls.clear();
    EXPECT_GE(game_->PlayMusic(kovo::String(c.music), 0, true), 0);
    // The sound manager puts a new sound at its start; the music's own start comes after.
    const std::vector<std::string> cursors = log_.With("SetPlayCursor");
    ASSERT_FALSE(cursors.empty());
    // A log entry ends with the position, so the text after the last space is compared as it was
    // written.
    EXPECT_EQ(cursors.back().substr(cursors.back().rfind(' ') + 1), c.cursor);
  }
}

// The game's slow motion plays the sound the level's sound parameters name, at the level's
// focused car, and stops it when the speed is back; without a focused car nothing plays.
TEST_F(GlobalSoundParamsMusic, SlowMotionPlaysTheLevelsSoundAtTheFocusedCar) {
  LoadedSoundParams params([](TuningRecord& r) { r.SetString("k_SND_Evt_Slow_Motion", "sfx_slowmo"); });
  ASSERT_NE(params.params, nullptr);
  // The test puts the focused car into this level, while the game looks in the current one. If
  // they were different levels, the sound would never find its car.
  ASSERT_EQ(GameLevel::GetCurrent(), &params.level);
  log_.calls.clear();
  game_->StartSlowMotion(0.3f, 0, -1);
  EXPECT_TRUE(log_.With("CreateEmitterFor").empty()) << "no focused car";
  // Goes back to full speed, so the second slow motion below starts from the normal state and is
  // not a change to one already running.
  game_->StartSlowMotion(1.0f, 0, -1);

  level_test::StubRacer car;
  car.SetPosition(kovo::math::Vec3(7.0f, -20.0f, 1.5f));
  params.level.SetFocusedCar(&car);
  log_.calls.clear();
  game_->StartSlowMotion(0.3f, 200, 1000);
  const std::vector<std::string> made = log_.With("CreateEmitterFor");
  ASSERT_EQ(made.size(), 1u);
  // The entry ends with the index of the sound, and sfx_slowmo is the third in the pack, so index
  // 2.
  EXPECT_EQ(made[0].substr(made[0].rfind(' ') + 1), "2") << "sfx_slowmo";
  const std::vector<std::string> placed = log_.With("SetPosition");
  ASSERT_EQ(placed.size(), 1u);
  // "SetPosition" has 11 letters, so the space after it is at index 11. Searching from 12 skips
  // that one and finds the space after the emitter's id. What remains is the position of the car,
  // whatever the id is.
  EXPECT_EQ(placed[0].substr(placed[0].find(' ', 12)), " 7 -20 1.5");
  game_->StartSlowMotion(1.0f, 0, -1);
  // The space after Stop keeps calls out whose names merely begin with that word, such as one that
  // stops a whole group.
  EXPECT_EQ(log_.With("Stop ").size(), 1u);
  // The car was declared after the level's owner and is destroyed before it, so the level has to
  // let go of the pointer first.
  params.level.SetFocusedCar(nullptr);
}

// Unpausing before an editor level loads pauses the engine group the level's sound parameters name.
TEST_F(GlobalSoundParamsMusic, UnpausingBeforeAnEditorLevelLoadPausesTheLevelsEngineGroup) {
  // The pack used here has no engine group, so an existing group, "music", is named as the engine
  // group. Seeing it in the log proves that the name came from the record.
  LoadedSoundParams params([](TuningRecord& r) { r.SetString("k_SND_MainEngineGroup", "music"); });
  ASSERT_NE(params.params, nullptr);
  // The request has to come before unpausing, since it is what makes unpausing act on the engine
  // group. The log is cleared in between, so only the calls of the unpausing are looked at.
  game_->RequestEditorLevelLoad();
  log_.calls.clear();
  game_->SetGamePaused(0);
  const std::vector<std::string> paused = log_.With("PauseGroup");
  ASSERT_FALSE(paused.empty());
  EXPECT_EQ(paused[0], "PauseGroup music 0");
}

TEST(GlobalSoundParamsInstance, ClearedOnlyByTheInstanceItPointsAt) {
  race_test::ExpectInstanceClearedOnlyByItself<GSP>();
}

// The cops' voice and the getaway flag over the current mission and the "voice" group.
class CopsVoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mounts left by earlier tests could supply another sound pack, so the folder of this test is
    // made the only one.
    kovo::stream::StreamMgr::GetInstance().UnmountAll();
    mount_ = kovo::stream::StreamMgr::GetInstance().Mount(kovo::String(folder_.Path().c_str()), kovo::String());
    wux::testing::FakeEngine::Install(&log_);
    wux::testing::SoundPackText pack;
    pack.groups.elements = {R"(<group name="master"/>)", R"(<group name="voice"/>)"};
    pack.banks.elements = {R"(<bank label="default"/>)"};
    pack.sounds.elements = {R"(<sound label="line" group="voice" filename="line.ogg" format="ogg"/>)"};
    WriteWholeFile(folder_.File("soundpack"), wux::testing::WriteSoundPack(pack));
    // The pack was written after the folder had been mounted, so the folder is scanned again
    // before the sound manager looks for the file.
    kovo::stream::StreamMgr::GetInstance().RescanAll();
    sounds_.emplace();
    sounds_->LoadSoundPack();
  }
  void TearDown() override {
    // The sound manager has to be destroyed while the fake engine is still installed. The stream
    // manager goes last and is recreated by the next test that asks for it.
    sounds_.reset();
    wux::testing::FakeEngine::Uninstall();
    kovo::stream::StreamMgr::DestroyInstance();
  }

  TempFolder folder_;
  std::shared_ptr<kovo::stream::IStreamFactory> mount_;
  wux::testing::FakeEngineLog log_;
  std::optional<kovo::SoundMgr> sounds_;
};

TEST_F(CopsVoiceTest, OnlyChasesWithoutAPlayingVoiceLetTheCopsSpeak) {
  // The cases follow two separate rules. The cops may speak in a mission without objectives or
  // with a getaway objective, boss missions included, as long as no voice is playing. The getaway
  // flag ignores the voice and needs a getaway objective in a mission that is not a boss one.
  enum Mission { kNone, kNoObjectives, kGetaway, kGetawayBoss, kOther };
  struct Case {
    Mission mission;
    bool voicePlaying;
    bool canPlay;
    bool getaway;
  };
  const Case cases[] = {
      {kNone, false, false, false},        {kNone, true, false, false},
      {kNoObjectives, false, true, false},  {kNoObjectives, true, false, false},
      {kGetaway, false, true, true},        {kGetaway, true, false, true},
      {kGetawayBoss, false, true, false},   {kGetawayBoss, true, false, false},
      {kOther, false, false, false},        {kOther, true, false, false},
  };
  // Carries the state of the voice from row to row, with -1 meaning that no line is playing. The
  // sound is started or stopped only when a row needs something different from the row before it.
  int32_t line = -1;
  ScriptedQuestLink quests;
  for (const Case& c : cases) {
    if (c.voicePlaying && line < 0) line = sounds_->PlaySound("line", kovo::math::Vec3(), 0);
    if (!c.voicePlaying && line >= 0) {
      sounds_->StopGroup("voice", 0);
      line = -1;
    }
    // Confirms the starting state with the sound manager, so a line that failed to start or stop
    // is reported here and not as a wrong decision about the cops.
    ASSERT_EQ(sounds_->IsGroupPlaying("voice"), c.voicePlaying);
    Quest quest;
    QuestObjective objective;
    objective.type = c.mission == kOther ? 6 : QuestObjective::kGetaway;
    if (c.mission != kNone && c.mission != kNoObjectives) quest.objectives.push_back(objective);
    if (c.mission == kGetawayBoss) quest.designIntention = Quest::kBossIntention;
    // The mission lives only for one pass of the loop, so the pointer is set anew in each pass
    // before anything asks for the current mission.
    quests.current = c.mission == kNone ? nullptr : &quest;
    EXPECT_EQ(GSP::CanPlayCopsVoice(), c.canPlay) << c.mission << " voice " << c.voicePlaying;
    EXPECT_EQ(QuestLink::IsGetawayQuest(), c.getaway) << c.mission;
  }
}

// Without a sound manager the question about a playing voice must count as no, and must not crash.
// That leaves the mission to decide: false as long as there is none, and true for one without
// objectives.
TEST(CopsVoiceWithoutSound, NothingPlaysSoOnlyTheMissionDecides) {
  EXPECT_FALSE(GSP::CanPlayCopsVoice());
  ScriptedQuestLink quests;
  Quest quest;
  quests.current = &quest;
  EXPECT_TRUE(GSP::CanPlayCopsVoice());
}

}  // namespace
