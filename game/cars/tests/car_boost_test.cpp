// Nitro, speed losses, light speed, rage and car pimping: scripts of calls and the car's state,
// HUD calls and sounds afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/app/debug_settings.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars {
namespace {

using test::ChunkKind;
using test::FakeTrack;
using Script = std::function<void(CarEntity&, test::RecordingRaceLink&)>;

// One row of the table: a script of calls for a new car, and what the car and the recording link
// must show once it returns. Rows cannot affect each other, because the loop builds a new track,
// link and car for each.
struct BoostCase {
  const char* why;
  Script script;
  double amount;
  std::vector<std::string> calls;  // HUD calls and sounds of the script
  bool nitroActive;
  // 1 while nitro burns, 1.5 for light speed and 0 in the other rows.
  float blendTarget;
  // The speed limit that is left of the 100 the car is made with: a loss of 0.2 gives 100 * 0.8 =
  // 80.
  float baseSpeed;
};

TEST(CarBoosts, ScriptsOfCalls) {
  const BoostCase cases[] = {
      {"a quarter tank", [](CarEntity& c, auto&) { c.AddNitro(25.0f, false); }, 25.0,
       {"hud SetNitroLevel 25", "hud ShowNitroRaise 250"}, false, 0.0f, 100.0f},
      {"a negative share fills the tank", [](CarEntity& c, auto&) { c.AddNitro(-5.0f, false); }, 100.0,
       {"sound k_SND_SFX_Nitro_Ready", "hud SetNitroLevel 100", "hud ShowNitroRaise 1000"}, false, 0.0f, 100.0f},
      {"a full tank takes nothing",
       [](CarEntity& c, test::RecordingRaceLink& l) {
         // A negative share fills the tank, which leaves no room for the 10 that follow.
         c.AddNitro(-1.0f, false);
         l.calls.clear();
         c.AddNitro(10.0f, false);
       },
       100.0, {}, false, 0.0f, 100.0f},
      {"the raise rounds down below a half", [](CarEntity& c, auto&) { c.AddNitro(0.34f, false); }, 0.34,
       {"hud SetNitroLevel 0.34", "hud ShowNitroRaise 3"}, false, 0.0f, 100.0f},
      {"the raise rounds up from a half", [](CarEntity& c, auto&) { c.AddNitro(0.36f, false); }, 0.36,
       {"hud SetNitroLevel 0.36", "hud ShowNitroRaise 4"}, false, 0.0f, 100.0f},
      {"no nitro starts on an empty tank", [](CarEntity& c, auto&) { c.StartNitro(); }, 0.0, {}, false, 0.0f, 100.0f},
      {"no nitro starts outside a running mission",
       [](CarEntity& c, test::RecordingRaceLink& l) {
         c.AddNitro(50.0f, false);
         l.calls.clear();
         // Stopped only after the tank holds 50, so the mission state alone can be what refuses
         // the start.
         l.missionRunning = false;
         c.StartNitro();
       },
       50.0, {}, false, 0.0f, 100.0f},
      {"nitro starts",
       [](CarEntity& c, test::RecordingRaceLink& l) {
         c.AddNitro(50.0f, false);
         l.calls.clear();
         c.StartNitro();
       },
       50.0, {"sound k_SND_Evt_Nitro_Start", "hud ChangedNitroStatus 1"}, true, 1.0f, 100.0f},
      {"a burning tank takes no nitro unless forced",
       [](CarEntity& c, test::RecordingRaceLink& l) {
         c.AddNitro(50.0f, false);
         c.StartNitro();
         l.calls.clear();
         // Refused while nitro burns, so only the forced call counts: 50 + 10 = 60, with a single
         // raise of 100 in the log.
         c.AddNitro(10.0f, false);
         c.AddNitro(10.0f, true);
       },
       60.0, {"hud SetNitroLevel 60", "hud ShowNitroRaise 100"}, true, 1.0f, 100.0f},
      {"a speed loss stops nitro and lowers the limit",
       [](CarEntity& c, test::RecordingRaceLink& l) {
         c.AddNitro(50.0f, false);
         c.StartNitro();
         l.calls.clear();
         // Nitro ends but the 50 in the tank stay; the limit falls from 100 to 80.
         c.ApplySpeedLoss(0.2f);
       },
       50.0, {"stop 1", "sound k_SND_Evt_Nitro_End", "hud ChangedNitroStatus 0"}, false, 0.0f, 80.0f},
      {"free hits are used first",
       [](CarEntity& c, test::RecordingRaceLink& l) {
         l.perks[12] = 2.0f;
         // The perk is set after the car was made, so the same definition is set again to make the
         // car take it up. Two free hits then swallow the first two losses and only the third
         // lowers the limit to 80.
         c.SetCarDef(c.GetCarDef());
         c.ApplySpeedLoss(0.2f);
         c.ApplySpeedLoss(0.2f);
         c.ApplySpeedLoss(0.2f);
       },
       0.0, {}, false, 0.0f, 80.0f},
      {"no speed loss during rage",
       [](CarEntity& c, test::RecordingRaceLink& l) {
         c.StartRage();
         l.calls.clear();
         c.ApplySpeedLoss(0.5f);
       },
       0.0, {}, false, 0.0f, 100.0f},
      {"the speed loss stops at the minimum speed",
       [](CarEntity& c, auto&) { c.ApplySpeedLoss(0.9f); }, 0.0, {}, false, 0.0f, 40.0f},
      {"light speed blends towards 1.5",
       [](CarEntity& c, auto&) { c.StartLightSpeed(); }, 0.0, {"sound k_SND_Evt_LightSpeed_Start"}, false, 1.5f,
       100.0f},
      {"pimping twice adds the factors, it does not compound",
       [](CarEntity& c, test::RecordingRaceLink& l) {
         // Each call adds 0.1 to the factor: 100 * (1 + 0.1 + 0.1) = 120, where compounding would
         // give 121.
         l.params["CarPimpingExtraSpeed"] = 0.1f;
         c.ApplyCarPimping();
         c.ApplyCarPimping();
       },
       0.0, {}, false, 0.0f, 120.0f},
      {"a zero capacity takes no nitro and divides nothing",
       [](CarEntity& c, test::RecordingRaceLink& l) {
         l.params["NitroCapacity"] = 0.0f;
         c.AddNitro(50.0f, false);
         c.StartNitro();
         c.UpdateNitro(20);
       },
       0.0, {"hud SetNitroLevel 0"}, false, 0.0f, 100.0f},
  };
  for (const BoostCase& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    test::RecordingRaceLink link;
    // Set before the car is made. With a limit of 100 the lowest speed is 40, so a loss of 0.9
    // ends there and not at 10.
    link.params["CarStatMinSpeedPercent"] = 0.4f;
    auto car = track.MakeCar(4, 100.0f);
    car->SetPlayer(true);
    car->Update();
    // Drops whatever making the car and its first update logged; the rows would otherwise have to
    // list it too.
    link.calls.clear();
    c.script(*car, link);
    // Compared with a tolerance because the scripts pass floats: 0.34f is not exactly the double
    // 0.34.
    EXPECT_NEAR(car->GetNitroAmount(), c.amount, 1e-4);
    // Compares the whole list, so an extra call, a missing one or a changed order fails the row.
    EXPECT_EQ(link.calls, c.calls);
    EXPECT_EQ(car->IsNitroActive(), c.nitroActive);
    EXPECT_FLOAT_EQ(car->GetBoostBlendTarget(), c.blendTarget);
    EXPECT_FLOAT_EQ(car->GetBaseSpeed(), c.baseSpeed);
  }
}

// A speed loss that slows the car is posted for the engine sound; one that a free hit or rage
// swallows is not.
TEST(CarBoosts, ASpeedLossThatSlowsTheCarIsPostedForTheEngineSound) {
  // The posted loss is read through static functions of CarSoundSet, so it is shared by all cars
  // and outlives each of them. That is why each case clears it just before its script runs.
  struct Case {
    const char* why;
    Script script;
    bool posted;
    float fraction;
  } const cases[] = {
      {"a hit", [](CarEntity& c, auto&) { c.ApplySpeedLoss(0.2f); }, true, 0.2f},
      {"rage swallows it",
       [](CarEntity& c, auto&) {
         c.StartRage();
         c.ApplySpeedLoss(0.5f);
       },
       false, 0.0f},
      {"a free hit swallows it",
       [](CarEntity& c, test::RecordingRaceLink& l) {
         l.perks[12] = 1.0f;
         // Makes the car read the perk set above; the one free hit then takes the whole loss.
         c.SetCarDef(c.GetCarDef());
         c.ApplySpeedLoss(0.3f);
       },
       false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight});
    ASSERT_TRUE(track.loaded);
    test::RecordingRaceLink link;
    auto car = track.MakeCar(4, 100.0f);
    car->SetPlayer(true);
    car->Update();
    // A new sound set clears what an earlier car posted.
    CarSoundSet clearing;
    c.script(*car, link);
    EXPECT_EQ(CarSoundSet::IsSpeedLossPosted(), c.posted);
    // The posted value is the fraction lost, 0.2, and not the speed lost, 20.
    EXPECT_FLOAT_EQ(CarSoundSet::GetPostedSpeedLoss(), c.fraction);
  }
}

// Two conditions end rage in turn: the car must reach the end chunk, and then the perk's extra
// time must run out.
TEST(CarBoosts, RageEndsAtItsChunkAfterThePerkTime) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  link.params["RageChunks"] = 0.0f;
  link.perks[14] = 0.1f;  // 100 ms more once the end chunk is reached
  auto car = track.MakeCar(4, 100.0f, 10.0f);
  car->Update();
  car->StartRage();
  EXPECT_EQ(car->GetRageEndChunk(), 1) << "the next chunk, the car being early on its segment";
  // An update before the end chunk must leave rage on and must not use up the extra time.
  car->Update();
  EXPECT_TRUE(car->IsRageActive());
  // Moves the car from 10 to 310 along the track, which the next check confirms is the end chunk.
  car->AdvanceOnTrack(300.0f);
  ASSERT_EQ(car->GetTrackPosition().chunk, 1);
  // The updates add up to 20, 40, 60 and 80 ms with rage still on; the fifth makes 100 ms and ends
  // it.
  for (int frame = 0; frame < 5; ++frame) {
    car->Update();
    EXPECT_EQ(car->IsRageActive(), frame < 4) << "20 ms frames: the fifth reaches 100 ms";
  }
}

// Rage started late on the car's lane segment (its parameter above 0.9) runs one chunk longer.
TEST(CarBoosts, RageStartedLateOnItsLaneSegmentRunsAChunkLonger) {
  FakeTrack track({ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight, ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  // The end chunk is the current one plus the rage chunks plus one: 0 + 1 + 1 = 2, or 3 after a
  // late start.
  link.params["RageChunks"] = 1.0f;
  struct Case {
    const char* why;
    float distance;  // along the first chunk, whose segments are 100 long
    // Starts again at 0 on each segment: 185 along the chunk is 85 into the second segment, so
    // 0.85.
    float t;         // the car's parameter on its segment there
    int32_t endChunk;
  } const cases[] = {
      {"early on its segment: the rage chunks and the next", 30.0f, 0.3f, 2},
      {"at 0.85 of its segment: still the next", 185.0f, 0.85f, 2},
      {"at 0.95: one chunk more", 195.0f, 0.95f, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new car for each case, so that no rage is left over from the one before.
    auto car = track.MakeCar(4, 100.0f, c.distance);
    car->Update();
    ASSERT_EQ(car->GetTrackPosition().chunk, 0);
    // The tolerance of 0.02 keeps 0.85 below the 0.9 limit and 0.95 above it, so a case that
    // passes here is on the side it means to test.
    ASSERT_NEAR(car->GetTrackPosition().t, c.t, 0.02f);
    car->StartRage();
    EXPECT_EQ(car->GetRageEndChunk(), c.endChunk);
  }
}

TEST(CarBoosts, SpeedsFromStatisticsNeverDivideByZero) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  link.params["CarStatMinSpeedPercent"] = 0.4f;
  link.params["CarStatRespawnSpeedPercent"] = 0.8f;
  struct Case {
    const char* why;
    float maxSpeed, acceleration;
    // The rise from minimum to maximum speed divided by the statistic: (100 - 40) / 3000 = 0.02.
    // NaN has its own row because each ordered comparison with it is false, so a check for "0 or
    // less" would not catch it.
    float perMs;
  } const cases[] = {
      {"the rise over the statistic", 100.0f, 3000.0f, 0.02f},
      {"a statistic of 0 gives no acceleration", 100.0f, 0.0f, 0.0f},
      {"a negative statistic gives none", 100.0f, -5.0f, 0.0f},
      {"NaN gives none", 100.0f, NAN, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto car = track.MakeCar(4, 100.0f);
    // Changed after the car was made, so the statistics have to be applied again below.
    track.services.stats[0] = c.maxSpeed;
    track.services.stats[1] = c.acceleration;
    car->ApplyCarStats();
    EXPECT_FLOAT_EQ(car->GetMinSpeed(), 40.0f);
    EXPECT_FLOAT_EQ(car->GetRespawnSpeed(), 80.0f);
    EXPECT_FLOAT_EQ(car->GetAccelerationPerMs(), c.perMs);
    EXPECT_FLOAT_EQ(car->GetBaseSpeed(), 100.0f);
  }
  auto boss = track.MakeCar(4, 100.0f);
  // With the start speed equal to the maximum of 150 there is no rise to spread: 0 / 2000 = 0.
  boss->ApplyUpgradeStats(150.0f, 2000.0f);
  EXPECT_FLOAT_EQ(boss->GetAccelerationPerMs(), 0.0f) << "the boss starts at its maximum";
  EXPECT_FLOAT_EQ(boss->GetBaseSpeed(), 150.0f);
  // Made without the track's help, so it has no maximum speed to divide by.
  auto unset = std::make_unique<test::TestCar>();
  EXPECT_EQ(unset->GetDriveInput().speedRatio, 0.0f) << "no maximum speed yet: ratio 0";
}

}  // namespace
}  // namespace kovo::cars

namespace kovo::cars {
namespace {

// The assist starts when nitro kicks in during a drift, only while the debug menu's item is on.
TEST(CarBoosts, NitroDriftExitFollowsTheDebugMenuItem) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  ::DebugSettings::Reset();
  // The order matters: the reset leaves the item on, and the toggle at the end of the first pass
  // turns it off for the second.
  for (bool itemOn : {true, false}) {
    SCOPED_TRACE(itemOn ? "item on" : "item off");
    ASSERT_EQ(::DebugSettings::GetNitroDriftExit(), itemOn);
    auto car = track.MakeCar(4);
    car->Update();
    car->AddNitro(50.0f, false);
    car->StartNitro();
    // Starting nitro is not enough here; the ladder has to be stepped before it reports itself
    // active.
    car->GetNitroLadder()->Step(20);  // the ladder's first level: nitro has just become active
    ASSERT_TRUE(car->GetNitroLadder()->IsActive());
    // Drifting is set only now, so that the step below sees a drift together with nitro that has
    // just kicked in.
    car->SetDrifting(true);
    car->StepNitroDriftExit(20);
    EXPECT_EQ(car->IsNitroDriftExitOn(), itemOn);
    ::DebugSettings::ToggleItem(kovo::String("Nitro drift exit"));
  }
  ::DebugSettings::Reset();
}

}  // namespace
}  // namespace kovo::cars
