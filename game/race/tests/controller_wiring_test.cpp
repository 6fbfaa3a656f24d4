// The controllers wired into the race: an opponent's attack AI made with its AI level and the
// tuning record in force at its chunk, the player's actions arriving through the level, and the
// boss duel's end reaching the race manager's quick-time event and the quest manager.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/input_map.h"
#include "game/cars/ai_input_def.h"
#include "game/cars/boss_input.h"
#include "game/cars/car_record_factory.h"
#include "game/cars/player_input.h"
#include "game/level/tests/track_fixture.h"
#include "game/race/quest_link.h"
#include "game/race/tests/scripted_quest_link.h"
#include "game/race/race_session.h"
#include "game/race/racer_spawner.h"
#include "game/race/tests/race_fixture.h"

namespace race_test {
namespace {

using kovo::cars::AiInputDef;
using kovo::cars::BossInputController;
using kovo::cars::PlayerInputController;
namespace element = orlet::test::element;

// A level-design entry as the race track embeds it: its chunk number and its input definition.
std::string DesignEntry(const char* name, int32_t chunkNumber, const char* inputDef) {
  return orlet::test::EntityWriter(name)
      .Param(orlet::test::ParamWriter().Int32(chunkNumber))
      .Param(orlet::test::ParamWriter().Element(element::Path(inputDef)))
      .Bytes();
}

// The quest manager of a test: a mission is current, and its end is kept.
using QuestReset = ScriptedQuestLink;

TEST(ControllerWiringTest, OpponentsTakeTheirAiLevelAndTheTuningInForceAtTheirChunk) {
  track_test::TrackWorld world(track_test::Chunks(6));
  kovo::cars::AddCarRecordKeys(world.world.fixture.factory);
  world.records.push_back(track_test::Record("AiInputDef", "aiNear", {track_test::Float("slowDownSpeedPercent", 50.0f)}));
  world.records.push_back(track_test::Record("AiInputDef", "aiFar", {track_test::Float("slowDownSpeedPercent", 20.0f)}));
  // Outside the track's list; it declares the entries' class.
  world.records.push_back(track_test::Record(
      "LevelDesignAI", "unlisted", {track_test::Int("ChunkNumber", 0), track_test::PathTo("InputDefRef", "aiFar")}));
  orlet::test::ParamWriter entries;
  entries.Element(element::Entity("LevelDesignAI", DesignEntry("near", 2, "aiNear")))
      .Element(element::Entity("LevelDesignAI", DesignEntry("far", 9, "aiFar")));
  world.records.push_back(track_test::Record(
      "RaceTrack", "raceTrack",
      {track_test::Int("NumChunks", 3), track_test::Field{"LevelDesignAI", orlet::test::kTEntity, entries}}));
  world.records.push_back(track_test::Record("RaceEvent", "raceEvent", {track_test::PathTo("RaceTrack", "raceTrack")}));
  world.records.push_back(track_test::Record("leveldef", "leveldef", {track_test::PathTo("DefaultRaceEvent", "raceEvent")}));
  ASSERT_TRUE(world.Load());
  track_test::TestMission mission;
  mission.steps = {{0, 0.0f, 1.0f, 0}};
  const AiInputDef* nearDef = world.Find<AiInputDef>("aiNear");
  const AiInputDef* farDef = world.Find<AiInputDef>("aiFar");
  ASSERT_TRUE(nearDef != nullptr && farDef != nullptr);
  EXPECT_FLOAT_EQ(nearDef->GetParams().slowDownSpeedPercent, 0.5f);

  // What an entry of the track's list may be.
  EXPECT_EQ(AiDefOfEntry(nullptr), nullptr);
  EXPECT_EQ(AiDefOfEntry(world.Find<orlet::DataEntity>("unlisted")), farDef) << "an entry names its definition";
  EXPECT_EQ(AiDefOfEntry(const_cast<AiInputDef*>(nearDef)), nearDef) << "a definition listed directly";
  EXPECT_EQ(AiDefOfEntry(world.Find<orlet::DataEntity>("raceTrack")), nullptr) << "any other record";
  EXPECT_EQ(FirstTrackAiDef(), nullptr) << "no level design before the race";

  RaceSession session;
  GameLevel* level = GameLevel::GetCurrent();
  ASSERT_NE(level, nullptr);
  level->StartRace();
  EXPECT_EQ(FirstTrackAiDef(), nearDef) << "the race track's first entry";
  ASSERT_EQ(TrackChunkSequencer::GetActive(), &session.GetRaceManager().GetChunkSequencer());
  struct Case {
    const char* why;
    int32_t chunk;
    const AiInputDef* expected;
  };
  const std::vector<Case> cases = {
      {"below the first entry's chunk number", 0, nearDef},
      {"still below it", 1, nearDef},
      {"at the first entry's number the next entry is in force", 2, farDef},
      {"below the last entry's number", 8, farDef},
      {"past every entry: the last", 9, farDef},
      {"no chunk: the track's first entry", -1, nearDef},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrackAiDefAt(c.chunk), c.expected) << c.why;
    // The level's sequencer link answers the same for the opponents the race manager spawns.
    EXPECT_EQ(session.GetSequencerLink().FindAIParams(c.chunk), c.expected) << c.why;
  }

  // The level's hooks make the race manager's opponents: the AI level is the controller's kind.
  LevelRaceHooks hooks;
  for (int32_t aiLevel : {0, 1, 2}) {
    SCOPED_TRACE(aiLevel);
    std::unique_ptr<kovo::cars::CarInputController> controller(hooks.CreateAIController(nullptr, aiLevel));
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetKind(), aiLevel);
    EXPECT_EQ(controller->GetDefinition(), nearDef) << "the tuning in force at chunk 0";
    EXPECT_FLOAT_EQ(controller->GetSlowDownSpeedPercent(), 0.5f);
  }
  level->ResetRace();
}

// The level's own race hooks with the opponents' cars made on the test's track; they note the chunk
// a car stands on when its controller is made.
class TrackOpponentHooks : public LevelRaceHooks {
 public:
  explicit TrackOpponentHooks(RaceFixture& f) : f_(f) {}
  kovo::cars::CarEntity* CreateAICar(const kovo::String&, const kovo::String&, const kovo::String& objectName) override {
    kovo::cars::CarEntity* car = f_.track.MakeCar(4).release();
    car->SetName(objectName);
    return car;
  }
  kovo::cars::CarInputController* CreateAIController(kovo::cars::CarEntity* car, int32_t aiLevel) override {
    chunks.push_back(car->GetTrackPosition().chunk);
    return LevelRaceHooks::CreateAIController(car, aiLevel);
  }

  std::vector<int32_t> chunks;

 private:
  RaceFixture& f_;
};

TEST(ControllerWiringTest, AChunksPoliceCarStandsOnThatChunkWhenItsControllerIsTuned) {
  RaceFixture f;
  RaceSession session;
  TrackOpponentHooks hooks(f);
  session.SetRaceHooks(&hooks);
  RacerEntity* police =
      session.SpawnAIRacer("CarDef_PoliceCar", "CarVisual_PoliceCar", "police", 2, Vec3{0.0f, -50.0f, 0.0f}, Vec3{});
  ASSERT_NE(police, nullptr);
  EXPECT_EQ(hooks.chunks, (std::vector<int32_t>{2})) << "tuned by the record in force at its own chunk";
  EXPECT_EQ(police->GetTrackPosition().chunk, 2);
}

class HeardActions : public kovo::cars::PlayerInputListener {
 public:
  void OnPlayerInput(int32_t action, int32_t value) override { heard.push_back(action * 10 + value); }
  std::vector<int32_t> heard;
};

TEST(ControllerWiringTest, ThePlayersActionsReachItsControllerThroughTheLevel) {
  RaceFixture f;
  RaceSession session;
  TrackCarHooks cars(f);
  session.SetSpawnerHooks(&cars);
  FakeRaceTrack sequencer;
  session.SetSequencerLink(&sequencer);
  GameLevel& level = f.track.level;
  level.StartRace();
  auto* controller = dynamic_cast<PlayerInputController*>(RacerSpawner::GetPlayerController());
  ASSERT_NE(controller, nullptr);
  ASSERT_EQ(controller->GetRacer(), session.GetRaceManager().GetPlayerCar());
  HeardActions tutorial;
  controller->AddListener(&tutorial);

  InputActionEvent event;
  event.action = kGameInputChangeLaneRight;
  level.HandleInput(event);
  EXPECT_EQ(tutorial.heard, (std::vector<int32_t>{kGameInputChangeLaneRight * 10}));
  kovo::cars::CarInput input;
  controller->GetInput(nullptr, nullptr, RaceFixture::kStepMs, &input);
  EXPECT_EQ(input.laneChange, 1) << "the lane request waited for the player's frame";

  f.gameplay.SetSubState(GameplayState::kSubStateIntro);
  event.action = kGameInputChangeLaneLeft;
  level.HandleInput(event);
  EXPECT_EQ(tutorial.heard.size(), 1u) << "outside the racing sub-state the action stops at the race manager";
  controller->RemoveListener(&tutorial);
  level.ResetRace();
}

TEST(ControllerWiringTest, TheBossDuelsEndStartsTheQuickTimeEventWhichDecidesTheFightAndTheEscapeFailsTheMission) {
  QuestReset quests;
  RaceFixture f;
  RaceSession session;  // its own level hooks: the mission's end reaches the quest manager
  ASSERT_EQ(kovo::cars::ControllerRaceLink::Get(), &session);
  RaceManager& manager = session.GetRaceManager();

  // Without tuning the boss has no health: its first accepted hit ends the duel.
  std::unique_ptr<TestCar> bossCar = f.track.MakeCar(5, 100.0f, 60.0f);
  auto boss = std::make_unique<BossInputController>(nullptr, kovo::cars::AiInputParams{});
  boss->AttachRacer(bossCar.get());
  bossCar->StopNitro();
  EXPECT_FALSE(manager.IsQteActive());
  EXPECT_FALSE(boss->OnHitByPlayer()) << "the hit beats the boss";
  EXPECT_FALSE(bossCar->IsWrecked()) << "it races on through the event, whose win wrecks it";
  EXPECT_TRUE(manager.IsQteActive()) << "the race manager's quick-time event";
  EXPECT_FALSE(quests.ended) << "the quick-time event decides the fight: the level's script ends it";
  // Once the event has ended, the duel's end completes the mission.
  manager.EndQTE();
  session.CompleteMission();
  EXPECT_TRUE(quests.ended);
  EXPECT_TRUE(quests.won);

  // A boss far ahead of the player escapes: the player's car goes to the autopilot and the
  // mission fails.
  quests.ended = false;
  std::unique_ptr<TestCar> playerCar = f.track.MakeCar(4, 100.0f, 10.0f);
  std::unique_ptr<TestCar> runaway = f.track.MakeCar(5, 100.0f, 80.0f);
  PlayerInputController player(nullptr, kovo::cars::AiInputParams{}, kovo::cars::PlayerInputBlock{});
  boss = std::make_unique<BossInputController>(nullptr, kovo::cars::AiInputParams{});
  boss->AttachRacer(runaway.get());
  boss->SetEnabled(true);
  kovo::cars::CarInput input;
  boss->GetInput(nullptr, playerCar.get(), RaceFixture::kStepMs, &input);
  EXPECT_GT(boss->GetLead(), 0.0f);
  EXPECT_TRUE(quests.ended);
  EXPECT_FALSE(quests.won);
  EXPECT_EQ(player.GetMode(), PlayerInputController::kAutopilot);
}

}  // namespace
}  // namespace race_test
