// The boss controller on the fake track: hits and health, the lead, nitro by lead limits, the
// escape and the speed loss.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/cars/boss_input.h"
#include "game/cars/drive_modules.h"
#include "game/cars/player_input.h"
#include "game/cars/tests/fake_track.h"

namespace kovo::cars::test {
namespace {

class MissionLink : public ControllerRaceLink {
 public:
  MissionLink() { ControllerRaceLink::Set(this); }
  ~MissionLink() override {
    if (ControllerRaceLink::Get() == this) ControllerRaceLink::Set(nullptr);
  }
  void OnRacerRetired(CarInputController*) override {}
  void CompleteMission() override { ++completed; }
  void FailMission() override { ++failed; }
  bool StartQTE() override {
    ++qtes;
    return duelRuns;
  }
  int completed = 0;
  int failed = 0;
  int qtes = 0;
  bool duelRuns = false;  // whether the race runs the quick-time event it is asked for
};

class BossInputTest : public ::testing::Test {
 protected:
  static constexpr float kPlayerDistance = 50.0f;

  void SetUp() override {
    ASSERT_TRUE(track.loaded);
    race.params = {{"BossMaxHealth", 3.0f},
                   {"BossNitroDurationFightStart", 30.0f},
                   {"BossNitroDurationAfterPlayerHit", 40.0f},
                   {"BossNitroDurationIfPlayerAhead", 20.0f},
                   {"DistanceToActivateNitro", 15.0f},
                   {"DistanceToFailMission", 100.0f},
                   {"BossNitroSpeed", 120.0f},
                   {"BossSpeedLossIfAheadOfPlayer", 50.0f},
                   {"BossSpeedLossIfAheadOfPlayerDistance", 10.0f}};
    player = track.MakeCar(4, 100.0f, kPlayerDistance);
    player->SetPlayer(true);
    track.level.SetFocusedCar(player.get());
  }

  // The boss a lead ahead of the player (behind when negative), attached: on nitro from the start.
  void MakeBoss(float lead) {
    boss = track.MakeCar(5, 100.0f, kPlayerDistance + lead);
    boss->AddNitro(-1.0f, true);
    controller = std::make_unique<BossInputController>(nullptr, AiInputParams{});
    controller->AttachRacer(boss.get());
    controller->SetEnabled(true);
  }
  // The boss's nitro ended, as after its lead limit.
  void EndNitro() { boss->StopNitro(); }
  // The ladder's first level reached (the drive module climbs it in the car's frame).
  void ClimbLadder() { boss->GetNitroLadder()->Step(20); }

  CarInput Frame(int32_t dtMs = 20) {
    CarInput out;
    controller->GetInput(&track.sequencer, player.get(), dtMs, &out);
    return out;
  }

  RecordingRaceLink race;
  MissionLink mission;
  FakeTrack track{{ChunkKind::kStraight, ChunkKind::kStraight}};
  std::unique_ptr<TestCar> player;
  std::unique_ptr<TestCar> boss;
  std::unique_ptr<BossInputController> controller;
};

TEST_F(BossInputTest, AttachingStartsTheFight) {
  MakeBoss(5.0f);
  EXPECT_TRUE(boss->IsNitroActive());
  EXPECT_EQ(controller->GetNitroLeadLimit(), 30);
  EXPECT_EQ(controller->GetHealth(), 3);
  EXPECT_EQ(BossInputController::GetInstance(), controller.get());
}

TEST_F(BossInputTest, HitsHaveACooldownOf1000Ms) {
  MakeBoss(5.0f);
  EXPECT_TRUE(controller->CanBeHit());
  Frame(980);
  EXPECT_FALSE(controller->CanBeHit()) << "within 1000 ms";
  Frame(20);
  EXPECT_TRUE(controller->CanBeHit()) << "after 1000 ms";
}

TEST_F(BossInputTest, NitroSavesTheBossAndTheThirdHitCompletesTheMission) {
  MakeBoss(5.0f);
  EXPECT_FALSE(controller->OnHitByPlayer()) << "on nitro";
  EXPECT_EQ(controller->GetHealth(), 3);
  EndNitro();
  EXPECT_TRUE(controller->OnHitByPlayer());
  EXPECT_EQ(controller->GetHealth(), 2);
  EXPECT_TRUE(boss->IsNitroActive()) << "a hit sends the boss off on nitro";
  EXPECT_EQ(controller->GetNitroLeadLimit(), 40);
  EXPECT_EQ(controller->GetHitCooldown(), 1000);
  EndNitro();
  EXPECT_TRUE(controller->OnHitByPlayer());
  EndNitro();
  EXPECT_EQ(mission.qtes, 0) << "the duel runs while the boss has health";
  EXPECT_FALSE(controller->OnHitByPlayer()) << "the third hit wrecks";
  EXPECT_TRUE(boss->IsWrecked());
  EXPECT_EQ(mission.completed, 1);
  EXPECT_EQ(mission.qtes, 1) << "the duel's end starts the quick-time event";
  EXPECT_FALSE(controller->OnHitByPlayer()) << "a wreck takes no more hits";
  EXPECT_EQ(mission.completed, 1);
  EXPECT_EQ(mission.qtes, 1);
}

// When the race runs the duel's quick-time event, the last hit leaves the boss racing beside the
// player (the won event wrecks it); the mission's completion is the race's to hold back meanwhile.
TEST_F(BossInputTest, TheLastHitLeavesTheBossToTheDuelsEvent) {
  mission.duelRuns = true;
  MakeBoss(5.0f);
  for (int hit = 0; hit < 3; ++hit) {
    EndNitro();
    controller->OnHitByPlayer();
  }
  EXPECT_EQ(controller->GetHealth(), 0);
  EXPECT_EQ(mission.qtes, 1) << "the last hit starts the event";
  EXPECT_FALSE(boss->IsWrecked()) << "the boss races on through the event";
  EXPECT_EQ(mission.completed, 1);
  EXPECT_FALSE(controller->OnHitByPlayer()) << "a beaten boss takes no more hits";
  EXPECT_EQ(mission.qtes, 1) << "and starts no second event";
}

TEST_F(BossInputTest, TheLeadIsSignedAlongThePlayersHeading) {
  for (float lead : {12.0f, -7.0f, 0.0f}) {
    SCOPED_TRACE(lead);
    MakeBoss(lead);
    Frame();
    EXPECT_NEAR(controller->GetLead(), lead, 1e-3f);
  }
}

TEST_F(BossInputTest, NitroFollowsTheLeadLimits) {
  MakeBoss(35.0f);
  ClimbLadder();
  Frame();
  EXPECT_FALSE(boss->IsNitroActive()) << "a lead above the start limit ends the nitro";

  MakeBoss(-10.0f);
  EndNitro();
  Frame();
  EXPECT_FALSE(boss->IsNitroActive()) << "the player leads by less than the distance";
  MakeBoss(-20.0f);
  EndNitro();
  Frame();
  EXPECT_TRUE(boss->IsNitroActive()) << "the player leads by more";
  EXPECT_EQ(controller->GetNitroLeadLimit(), 20);
}

TEST_F(BossInputTest, TheEscapeFailsTheMissionOnce) {
  PlayerInputController playerController(nullptr, AiInputParams{}, PlayerInputBlock{});
  MakeBoss(150.0f);
  for (int frame = 0; frame < 5; ++frame) Frame();
  EXPECT_EQ(mission.failed, 1);
  EXPECT_EQ(playerController.GetMode(), PlayerInputController::kAutopilot);
}

TEST_F(BossInputTest, TheSpeedLossStartsBeyondTheDistance) {
  struct Case {
    float lead;
    float factor;
  };
  for (const Case& c : std::vector<Case>{{10.0f, 1.0f}, {20.0f, 0.5f}, {5.0f, 1.0f}}) {
    SCOPED_TRACE(c.lead);
    MakeBoss(c.lead);
    EndNitro();
    EXPECT_FLOAT_EQ(Frame().speedFactor, c.factor);
  }
}

TEST_F(BossInputTest, TheNitroSpeedFactorStaysWithinOneAndAHalf) {
  struct Case {
    float nitroSpeed;
    float factor;
  };
  for (const Case& c : std::vector<Case>{{50.0f, 1.0f}, {120.0f, 1.2f}, {400.0f, 1.5f}}) {
    SCOPED_TRACE(c.nitroSpeed);
    race.params["BossNitroSpeed"] = c.nitroSpeed;
    MakeBoss(5.0f);
    ClimbLadder();
    EXPECT_NEAR(Frame().speedFactor, c.factor, 1e-5f);
  }
  // A boss without a top speed keeps the neutral factor.
  MakeBoss(5.0f);
  boss->ApplySpeeds(0.0f, 10000.0f);
  ClimbLadder();
  const float factor = Frame().speedFactor;
  EXPECT_TRUE(std::isfinite(factor));
  EXPECT_GE(factor, 1.0f);
  EXPECT_LE(factor, 1.5f);
}

TEST_F(BossInputTest, NoPlayerGivesNoInput) {
  MakeBoss(5.0f);
  CarInput out;
  controller->GetInput(&track.sequencer, nullptr, 20, &out);
  EXPECT_EQ(out.noInput, 1);
}

TEST(BossInstanceTest, ARestartKeepsTheNewBossReachable) {
  auto first = std::make_unique<BossInputController>(nullptr, AiInputParams{});
  auto second = std::make_unique<BossInputController>(nullptr, AiInputParams{});
  first.reset();
  EXPECT_EQ(BossInputController::GetInstance(), second.get());
  second.reset();
  EXPECT_EQ(BossInputController::GetInstance(), nullptr);
}

}  // namespace
}  // namespace kovo::cars::test

namespace kovo::cars::test {
namespace {

TEST_F(BossInputTest, AttachingAppliesTheBossSettingsToItsCar) {
  race.params["BossLaneChangingSpeed"] = 12.0f;
  race.params["CarStatMinSpeedPercent"] = 0.5f;
  track.services.stats[0] = 150.0f;
  MakeBoss(20.0f);
  // The statistics of the game configuration with minimum = respawn = maximum.
  EXPECT_FLOAT_EQ(boss->GetMaxSpeed(), 150.0f);
  EXPECT_FLOAT_EQ(boss->GetMinSpeed(), 150.0f);
  EXPECT_FLOAT_EQ(boss->GetRespawnSpeed(), 150.0f);
  EXPECT_FLOAT_EQ(boss->GetAccelerationPerMs(), 0.0f);
  EXPECT_FLOAT_EQ(boss->GetLaneChangeSpan(), 12.0f) << "the boss's lane-change span";
}

}  // namespace
}  // namespace kovo::cars::test

namespace kovo::cars::test {
namespace {

TEST_F(BossInputTest, NitroStopsOnlyOnceTheLeadPassesItsLimit) {
  struct Case {
    float lead;  // metres ahead of the player; the fight's start limit is 30
    bool nitro;
  } const cases[] = {{25.0f, true}, {29.0f, true}, {31.0f, false}, {45.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lead);
    MakeBoss(c.lead);
    ClimbLadder();
    ASSERT_TRUE(boss->IsNitroActive());
    Frame();
    EXPECT_EQ(boss->IsNitroActive(), c.nitro);
  }
}

}  // namespace
}  // namespace kovo::cars::test

namespace kovo::cars::test {
namespace {

// The boss follows the chunk's first lane path: on the fake track the boss lane runs beside
// slot 1, so a boss in lane 5 heads one lane towards it each time it is free to change, on the
// first chunk as on later ones.
TEST_F(BossInputTest, TheBossHeadsForTheLaneOfTheBossLanePath) {
  for (int32_t chunk : {0, 1}) {
    SCOPED_TRACE(chunk);
    const float offset = static_cast<float>(chunk) * FakeTrack::kLength;
    player = track.MakeCar(4, 100.0f, offset + kPlayerDistance);
    player->GetTrackPosition().chunk = chunk;
    track.level.SetFocusedCar(player.get());
    boss = track.MakeCar(5, 100.0f, offset + kPlayerDistance + 5.0f);
    boss->SetAge(1000);
    boss->GetTrackPosition().chunk = chunk;
    boss->GetTargetPosition().chunk = chunk;
    controller = std::make_unique<BossInputController>(nullptr, AiInputParams{});
    controller->AttachRacer(boss.get());
    controller->SetEnabled(true);
    Frame();
    EXPECT_EQ(boss->GetTargetPosition().lane, 4) << "one lane towards slot 1";
  }
}

}  // namespace
}  // namespace kovo::cars::test
