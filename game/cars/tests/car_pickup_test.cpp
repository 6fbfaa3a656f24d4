// Drafting behind traffic with its chain multiplier, the pickups on the score keeper's car, the
// counted pickups, energy and cash, the random perks, the air sound, the displayed speed, the
// speed-loss factor of the owned car and the respawn that fails the mission.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/cars/car_entity.h"
#include "game/cars/emp_effect.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars {
namespace {

using test::ChunkKind;
using test::FakeTrack;

// Only the score keeper's calls of a log.
std::vector<std::string> ScoreCalls(const std::vector<std::string>& calls) {
  std::vector<std::string> kept;
  for (const std::string& call : calls) {
    // rfind with position 0 can match only at the start of the string, so this is a prefix test;
    // sound and stop entries are dropped and the order is kept.
    if (call.rfind("score ", 0) == 0) kept.push_back(call);
  }
  return kept;
}

TEST(CarDrafting, FramesOfContactWithTheDraftingSensor) {
  struct Case {
    const char* why;
    float safeTime;       // "DraftingSafeTime", seconds
    bool missionRunning;
    const char* frames;   // 20 ms each: 't' traffic in the sensor, '.' none
    bool drafting;
    int32_t chain;
    // In contact the blend is the contact time over 500 ms: six frames give 120 / 500 = 0.24,
    // written as 1 - 380 / 500. In a gap it is 1 - gap / safe time, so two empty frames give 1 -
    // 40 / 100 = 0.6. On renewed contact it returns to the contact time, which leaves the gap out:
    // seven frames in all, 140 / 500 = 0.28.
    float blend;          // the visuals' last drafting blend (-1: never set)
    // Stops name a sound by its number in order of starting. The one-shot is 1 and the loop 2, so
    // "stop 2" ends the loop. The score entry carries the drafting count times the chain, 1 * 2
    // after one renewed contact.
    std::vector<std::string> calls;
  } const cases[] = {
      {"100 ms of contact is not yet drafting", 0.1f, true, "ttttt", false, 1, -1.0f, {}},
      {"past 100 ms it starts, the blend rising over 500 ms", 0.1f, true, "tttttt", true, 1, 1.0f - 380.0f / 500.0f,
       {"sound k_SND_Evt_Drafting", "sound k_SND_Evt_Drafting_Loop"}},
      {"a gap within the safe time fades the blend", 0.1f, true, "tttttt..", true, 1, 0.6f,
       {"sound k_SND_Evt_Drafting", "sound k_SND_Evt_Drafting_Loop"}},
      {"contact again after a gap chains", 0.1f, true, "tttttt..t", true, 2, 1.0f - 360.0f / 500.0f,
       {"sound k_SND_Evt_Drafting", "sound k_SND_Evt_Drafting_Loop"}},
      {"a second gap and contact chains again", 0.1f, true, "tttttt..t.t", true, 3, 1.0f - 340.0f / 500.0f,
       {"sound k_SND_Evt_Drafting", "sound k_SND_Evt_Drafting_Loop"}},
      {"past the safe time it ends with count times chain", 0.1f, true, "tttttt..t......", false, 1, 0.0f,
       {"sound k_SND_Evt_Drafting", "sound k_SND_Evt_Drafting_Loop", "score drafting 2", "stop 2"}},
      {"a safe time of 0 ends at the first gap without dividing by it", 0.0f, true, "tttttt.", false, 1, 0.0f,
       {"sound k_SND_Evt_Drafting", "sound k_SND_Evt_Drafting_Loop", "score drafting 1", "stop 2"}},
      {"outside a running mission nothing counts", 0.1f, false, "tttttttttt", false, 1, -1.0f, {}},
  };
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  GameEntity* traffic = track.records.Find("traffic");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Declared before the car in each case, so it outlives the car; a fresh one also keeps the
    // calls of one case out of the next.
    test::RecordingRaceLink link;
    link.params["DraftingSafeTime"] = c.safeTime;
    link.params["DraftingDistance"] = 30.0f;
    link.missionRunning = c.missionRunning;
    auto car = track.MakeCar(4);
    car->SetPlayer(true);
    car->CreateSensors();
    for (const char* frame = c.frames; *frame != '\0'; ++frame) {
      // The contact is reported before the update of the same frame, as the update decides from it
      // whether the frame counts as contact or gap. A '.' frame simply reports nothing.
      if (*frame == 't') car->OnSensorContact(traffic, car->GetDraftingSensor(), nullptr, nullptr);
      car->UpdateDrafting(20);
      // Checked on every frame, not only at the end: with a safe time of 0 the fade would divide
      // by zero, and a later frame could hide the bad value.
      ASSERT_TRUE(std::isfinite(car->draftingBlend));
    }
    EXPECT_EQ(car->IsDrafting(), c.drafting);
    EXPECT_EQ(car->GetDraftingChain(), c.chain);
    EXPECT_NEAR(car->draftingBlend, c.blend, 1e-5f);
    EXPECT_EQ(link.calls, c.calls);
  }
}

TEST(CarDrafting, AResetAwardsNothingAndAStuntEndsDraftingWithItsAward) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  GameEntity* traffic = track.records.Find("traffic");
  for (bool reset : {true, false}) {
    SCOPED_TRACE(reset ? "reset" : "stunt");
    test::RecordingRaceLink link;
    link.params["DraftingSafeTime"] = 1.0f;
    auto car = track.MakeCar(4);
    car->SetPlayer(true);
    car->CreateSensors();
    // Eight frames of 20 ms make 160 ms of contact, beyond the 100 ms needed, and no gap ever
    // starts a chain, so the award below is 1.
    for (int i = 0; i < 8; ++i) {
      car->OnSensorContact(traffic, car->GetDraftingSensor(), nullptr, nullptr);
      car->UpdateDrafting(20);
    }
    ASSERT_TRUE(car->IsDrafting());
    // Drops the sounds logged when drafting began, so that only what the ending causes is
    // compared.
    link.calls.clear();
    if (reset) {
      car->ResetDrafting();
    } else {
      car->SetMotionState(3);
    }
    EXPECT_FALSE(car->IsDrafting());
    EXPECT_EQ(ScoreCalls(link.calls), reset ? std::vector<std::string>{} : std::vector<std::string>{"score drafting 1"});
    // A reset also wipes the contact time, while the stunt ends drafting and leaves the 160 ms
    // standing.
    EXPECT_FLOAT_EQ(car->GetDraftingTime(), reset ? 0.0f : 160.0f);
  }
}

TEST(CarPickups, TheyActOnTheScoreKeepersCarAndReportToItsKeeper) {
  using Check = std::function<void(const test::TestCar&)>;
  struct Case {
    const char* why;
    // A pointer to a member function lets one loop run every kind of pickup; it is called on the
    // other car, not on the one that should feel the effect.
    void (CarEntity::*collect)();
    std::vector<std::string> reports;  // after "pickup event 11" and before "pickup event 12", "pickup state 17"
    Check check;
  } const cases[] = {
      {"nitro starts the nitro", &CarEntity::CollectNitroPickup, {"score pickup state 1", "score pickup event 36"},
       [](const test::TestCar& k) { EXPECT_TRUE(k.IsNitroActive()); }},
      {"a big nitro adds its share", &CarEntity::CollectBigNitroPickup, {"score pickup state 13", "score pickup event 40"},
       [](const test::TestCar& k) { EXPECT_NEAR(k.GetNitroAmount(), 10.0 + 30.0, 1e-4); }},
      {"a small nitro adds its share", &CarEntity::CollectSmallNitroPickup,
       {"score pickup state 14", "score pickup event 41"},
       [](const test::TestCar& k) { EXPECT_NEAR(k.GetNitroAmount(), 10.0 + 5.0, 1e-4); }},
      {"a fixit has no event", &CarEntity::CollectFixitPickup, {"score pickup state 2"}, [](const test::TestCar&) {}},
      {"a pulse fires it", &CarEntity::CollectPulsePickup, {"score pickup state 4", "score pickup event 37"},
       [](const test::TestCar& k) { EXPECT_TRUE(k.IsPulseActive()); }},
      {"a wrench has no event", &CarEntity::CollectWrenchPickup, {"score pickup state 3"}, [](const test::TestCar&) {}},
      {"rage starts it", &CarEntity::CollectRagePickup, {"score pickup state 5", "score pickup event 38"},
       [](const test::TestCar& k) { EXPECT_TRUE(k.IsRageActive()); }},
  };
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::RecordingRaceLink link;
    link.params["NitroGainCollectibleBig"] = 30.0f;
    link.params["NitroGainCollectibleSmall"] = 5.0f;
    auto keeper = track.MakeCar(4);
    keeper->SetPlayer(true);
    keeper->CreatePulseEffect();
    // The keeper starts with 10 points, so the big and small pickups must end at 40 and 15; a
    // pickup that set the amount instead of adding to it would fail.
    keeper->AddNitro(10.0f, true);
    auto other = track.MakeCar(6);
    // The calling car gets a pulse effect as well, so a pulse fired on the wrong car would be seen
    // and not be lost for want of an effect.
    other->CreatePulseEffect();
    link.calls.clear();
    ((*other).*c.collect)();
    // The first call runs with no score keeper's car set and must do nothing at all; the same call
    // is then repeated with one in place.
    EXPECT_TRUE(link.calls.empty()) << "without a score keeper's car nothing happens";
    link.scoreKeeperCar = keeper.get();
    ((*other).*c.collect)();
    // Each pickup's own reports are framed by event 11 before and by event 12 and state 17 after,
    // so the exact order is checked along with the content.
    std::vector<std::string> expected = {"score pickup event 11"};
    expected.insert(expected.end(), c.reports.begin(), c.reports.end());
    expected.insert(expected.end(), {"score pickup event 12", "score pickup state 17"});
    EXPECT_EQ(ScoreCalls(link.calls), expected);
    c.check(*keeper);
    EXPECT_FALSE(other->IsNitroActive() || other->IsRageActive() || other->IsPulseActive())
        << "the calling car is left alone";
    EXPECT_NEAR(other->GetNitroAmount(), 0.0, 1e-9);
  }
}

// The repairs add their own parameter's points up to the car's life, and a fuel pickup its
// points up to the tank.
TEST(CarPickups, RepairsAndFuelAddTheirOwnPointsUpToTheMaximum) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  // The three amounts differ, so a repair that read another pickup's parameter would end at a
  // wrong value.
  link.params["WrenchTotalPoints"] = 30.0f;
  link.params["FixitTotalPoints"] = 70.0f;
  link.params["FuelTotalPoints"] = 25.0f;
  struct Case {
    const char* why;
    void (CarEntity::*use)();
    int32_t lifeBefore;
    float fuelBefore;
    int32_t lifeAfter;
    float fuelAfter;
  } const cases[] = {
      {"a wrench repairs by its own points", &CarEntity::UseWrench, 40, 50.0f, 70, 50.0f},
      {"a wrench stops at the car's life", &CarEntity::UseWrench, 90, 50.0f, 100, 50.0f},
      {"a fixit repairs by its own points", &CarEntity::UseFixit, 20, 50.0f, 90, 50.0f},
      {"fuel adds its points", &CarEntity::AddFuelPickup, 40, 50.0f, 40, 75.0f},
      {"fuel stops at the tank", &CarEntity::AddFuelPickup, 40, 90.0f, 40, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    auto car = track.MakeCar(4);
    car->SetLife(100);
    // Life starts full at 100 and a negative repair brings it down to the case's start: 40 - 100 =
    // -60 leaves 40. The wrench's 30 then gives 70, while from 90 it would reach 120 and is held
    // at 100.
    car->AddRepairPoints(c.lifeBefore - 100);
    car->ResetCondition(100.0f);
    car->SetCondition(c.fuelBefore);
    ((*car).*c.use)();
    EXPECT_EQ(car->GetLife(), c.lifeAfter);
    EXPECT_FLOAT_EQ(car->GetFuel(), c.fuelAfter);
  }
}

TEST(CarPickups, CountedPickupsEnergyAndCash) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto car = track.MakeCar(4);
  struct Count {
    const char* why;
    int32_t kind;
    bool missionEnded;
    std::map<int32_t, int32_t> statistics;
  } const counts[] = {
      {"kind 1 is item 6, one more than it holds", 1, false, {{6, 4}}},
      {"kind 5 is item 10", 5, false, {{10, 1}}},
      {"other kinds only reach the inventory", 6, false, {}},
      {"after the mission only the inventory", 1, true, {}},
  };
  for (const Count& c : counts) {
    SCOPED_TRACE(c.why);
    link.notices.clear();
    link.statistics.clear();
    // Item 6 is already held three times, so counting one more writes 4. Item 10 is missing from
    // the list, which counts as 0 and gives 1.
    link.items = {{6, 3}};
    link.missionEnded = c.missionEnded;
    car->CountPickup(c.kind);
    // The inventory is told in every case; only the statistics depend on the kind and on whether
    // the mission has ended.
    EXPECT_EQ(link.notices, std::vector<std::string>{"inventory " + std::to_string(c.kind)});
    EXPECT_EQ(link.statistics, c.statistics);
  }
  // The new energy is held at the maximum but is never less than before, so -10 changes nothing
  // and 120 stays above a maximum of 100. Adding INT32_MAX to 50 does not fit in 32 bits, so the
  // bound must not rely on a plain int32 sum.
  struct Energy {
    const char* why;
    int32_t before, amount, after;
  } const energies[] = {
      {"raised", 50, 30, 80},
      {"up to the maximum", 50, 70, 100},
      {"never lowered", 50, -10, 50},
      {"a huge gift does not wrap around", 50, INT32_MAX, 100},
      {"above the maximum already: kept", 120, 5, 120},
  };
  for (const Energy& e : energies) {
    SCOPED_TRACE(e.why);
    link.energy = e.before;
    link.maxEnergy = 100;
    car->AddEnergy(e.amount);
    EXPECT_EQ(link.energy, e.after);
  }
  car->AddCash(25);
  car->AddCash(5);
  EXPECT_EQ(link.cash, 30);
}

TEST(CarPerks, RandomRageAndPulseByPerkPeriodAndChance) {
  struct Case {
    const char* why;
    int32_t perk;
    // The comparison is strict against a chance of 0.5: 0x7FFF / 65536 lies just below it and
    // fires, 0x8000 / 65536 is exactly 0.5 and does not. 0x10000 has zero low bits, so it draws 0
    // and fires.
    uint32_t draw;   // the generator's answer; its low 16 bits over 65536 is the chance drawn
    // A period of 1 s is 50 updates of 20 ms. The first check falls on update 1 and the next on
    // update 51, so 50 updates take one draw and 51 take two.
    int frames;      // 20 ms updates
    size_t draws;    // draws taken
    bool rage, pulse;
  } const cases[] = {
      {"rage's first check comes at once and fires below the chance", 1, 0x7FFF, 1, 1, true, false},
      {"a draw at the chance fires nothing", 1, 0x8000, 1, 1, false, false},
      {"the next check waits the period", 1, 0xFFFF, 50, 1, false, false},
      {"then it comes", 1, 0xFFFF, 51, 2, false, false},
      {"the pulse perk fires the pulse", 20, 0x10000, 1, 1, false, true},
      {"without a perk nothing is drawn", 3, 0, 60, 0, false, false},
  };
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::RecordingRaceLink link;
    link.ownedPerks = {c.perk};
    link.randoms = {c.draw};
    link.params["RageRandomActivationPerk_TimeBetweenChecks"] = 1.0f;
    link.params["RageRandomActivationPerk_ChancePerCheck"] = 0.5f;
    link.params["PulseRandomActivationPerk_TimeBetweenChecks"] = 1.0f;
    link.params["PulseRandomActivationPerk_ChancePerCheck"] = 0.5f;
    link.params["RageChunks"] = 5.0f;
    auto car = track.MakeCar(4);
    car->SetPlayer(true);
    car->CreatePulseEffect();
    for (int i = 0; i < c.frames; ++i) car->Update();
    EXPECT_EQ(link.randomIndex, c.draws);
    EXPECT_EQ(car->IsRageActive(), c.rage);
    // The pulse is recognised by its blast sound in the log, which stays there even if the pulse
    // itself is over by the time of the check.
    const bool blast = std::find(link.calls.begin(), link.calls.end(), "sound k_SND_SFX_EMP_Blast") != link.calls.end();
    EXPECT_EQ(blast, c.pulse) << "the pulse fired";
  }
}

TEST(CarSounds, TheAirSoundPlaysOnceInTheAirAndFadesOnLanding) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto car = track.MakeCar(4);
  car->SetPlayer(true);
  car->Update();
  link.calls.clear();
  car->SetOnAir(1.0f);
  // Three updates in the air must start the sound once, and two updates on the ground must stop it
  // once; a car acting on the state instead of its change would repeat both.
  for (int i = 0; i < 3; ++i) car->Update();
  car->SetOnAir(0.0f);
  car->Update();
  car->Update();
  EXPECT_EQ(link.calls, (std::vector<std::string>{"sound k_SND_SFX_Air_Sound", "stop 1"}));
}

// The end of a run releases the held air sound while the car still flies; released once, the
// sound is not stopped again on landing, and a second release has nothing to stop.
TEST(CarSounds, ReleasingTheHeldSoundForgetsTheAirSound) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto car = track.MakeCar(4);
  car->SetPlayer(true);
  car->Update();
  car->SetOnAir(1.0f);
  car->Update();
  link.calls.clear();
  // The car is still in the air here, so the stop comes from the release and not from a landing.
  // The car must then forget the sound, or the second release and the landing would each log
  // another stop.
  car->ReleaseHeldSound(0.2f);
  EXPECT_EQ(link.calls, (std::vector<std::string>{"stop 1"}));
  car->ReleaseHeldSound(0.2f);
  car->SetOnAir(0.0f);
  car->Update();
  EXPECT_EQ(link.calls, (std::vector<std::string>{"stop 1"}));
}

TEST(CarSpeeds, ThePlayersSpeedLimitReachesTheHud) {
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  test::RecordingRaceLink link;
  auto other = track.MakeCar(6, 100.0f);
  other->Update();
  // The recorder starts at -1, which no car's speed limit would give, so an unchanged value shows
  // that nothing was sent.
  EXPECT_EQ(link.shownSpeed, -1.0f) << "only the player's car shows its speed";
  auto car = track.MakeCar(4, 100.0f);
  car->SetPlayer(true);
  car->SetBaseSpeed(60.0f);
  car->Update();
  // The car moves at 100 but its base speed is set to 60: the HUD is given the limit, base plus
  // nitro extra, and not the speed the car was made with.
  EXPECT_FLOAT_EQ(link.shownSpeed, car->GetBaseSpeed() + car->GetNitroExtraSpeed());
}

TEST(CarSpeeds, SpeedLossFactorOfTheOwnedCarsAccelerationUpgrades) {
  struct Case {
    const char* why;
    bool player;
    bool list;
    // Doubles as an index into the list, held at the last entry: level 7 with two entries reads
    // the second. The entries are percentages, so 50 becomes 0.5 and 25 becomes 0.25. A factor of
    // 1 means no change and is the answer whenever a condition is not met.
    int32_t upgrades;  // -1: not owned
    float factor;
  } const cases[] = {
      {"another car's factor is 1", false, true, 1, 1.0f},
      {"without the list 1", true, false, 1, 1.0f},
      {"a car the player does not own: 1", true, true, -1, 1.0f},
      {"level 0 takes the first entry", true, true, 0, 0.5f},
      {"level 1 the second", true, true, 1, 0.25f},
      {"higher levels the last", true, true, 7, 0.25f},
  };
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::RecordingRaceLink link;
    if (c.list) link.lists["AccelerationUpgradesSlowdownFactor"] = {50.0f, 25.0f};
    link.accelerationUpgrades = c.upgrades;
    auto car = track.MakeCar(4);
    car->SetPlayer(c.player);
    EXPECT_FLOAT_EQ(car->GetSpeedLossFactor(), c.factor);
  }
}

// The race chooses the nearest of a chunk's respawn points; the car's respawn always places it,
// the player's too (a chunk with several points fails no mission).
TEST(CarRespawn, EveryCarRespawnsWhereTheRaceChose) {
  struct Case {
    const char* why;
    bool player;
  } const cases[] = {
      {"the player's car", true},
      {"another car", false},
  };
  FakeTrack track({ChunkKind::kStraight});
  ASSERT_TRUE(track.loaded);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    test::RecordingRaceLink link;
    auto car = track.MakeCar(4);
    car->SetPlayer(c.player);
    // Seventy metres or more from where a car is needed is not required here; what matters is that
    // the target is given in full, with the rest height, so the car can be compared with it
    // directly.
    const math::Vec3 to{FakeTrack::LaneX(4), -80.0f, FakeTrack::kRestHeight};
    car->Respawn(to, 30.0f, 1000);
    EXPECT_EQ(link.notices, std::vector<std::string>{"respawned"});
    // No update runs in between, so Respawn itself has to place the car, and it has to tell the
    // race exactly once.
    EXPECT_LT((car->GetPosition() - to).Length(), 1e-3f);
  }
}

}  // namespace
}  // namespace kovo::cars
