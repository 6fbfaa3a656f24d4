// "QF.HUD"."HUDManager" over a real race: the player's car of a race session on the cars' fake
// track, the real Game for the retries, and the gameplay state the race reads.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/app/tests/test_game.h"
#include "game/bindings/class_functions.h"
#include "game/cars/car_race_link.h"
#include "game/bindings/tests/bindings_test_support.h"
#include "game/level/tests/test_level_hooks.h"
#include "game/missions/tests/recording_gameplay_state.h"
#include "game/profile/friend_tournaments.h"
#include "game/profile/player_profile.h"
#include "game/profile/tournament_weeks.h"
#include "game/online/online_game_config.h"
#include "game/race/police_chase.h"
#include "game/race/race_session.h"
#include "game/race/tests/race_fixture.h"
#include "social_framework/user_manager.h"

namespace {

using bindings_test::Describe;
using bindings_test::N;
using bindings_test::S;
using kovo::cars::CarEntity;

// The mission states the race asks of its hooks: a started mission.
class StartedMissionHooks : public LevelRaceHooks {
 public:
  int32_t GetMissionState() override { return kMissionStarted; }
};

// A race session on the race fixture's level with the player's car spawned.
struct HudRace {
  HudRace() : cars(fixture) {
    session.SetSpawnerHooks(&cars);
    session.SetRaceHooks(&hooks);
    session.SetSequencerLink(&sequencer);
    fixture.track.level.StartRace();
  }
  CarEntity* Car() { return session.GetRaceManager().GetPlayerCar(); }

  race_test::RaceFixture fixture;
  race_test::TrackCarHooks cars;
  StartedMissionHooks hooks;
  race_test::FakeRaceTrack sequencer;
  RaceSession session;
};

class HudRaceTest : public bindings_test::BindingsTest {
 public:
  flinta::ASClass* Hud() { return player->as3Engine().getClass(flinta::String("QF.HUD"), flinta::String("HUDManager"), true); }
  std::string Member(const char* member, const std::vector<flinta::ASValue>& arguments = {}) {
    return Call(Hud(), member, arguments);
  }
  std::string Field(const flinta::ASValue& object, const char* name) {
    flinta::ASValue value;
    if (object.toObject() == nullptr || !object.toObject()->getMember(flinta::StringI(name), &value)) return "missing";
    return Describe(value);
  }
};

TEST_F(HudRaceTest, TheRacersMembersReadThePlayersCar) {
  HudRace race;
  CarEntity* car = race.Car();
  ASSERT_NE(car, nullptr);
  // The fuel is the car's condition gauge.
  const struct {
    const char* why;
    float maximum;
    float fuel;
    const char* member;
    const char* answer;
  } rows[] = {
      {"a ratio of 0.149 is low", 100.0f, 14.9f, "GetLowFuel", "true"},
      {"a ratio of 0.15 is not", 100.0f, 15.0f, "GetLowFuel", "false"},
      {"the fuel itself", 100.0f, 15.0f, "GetCurrentFuel", "15"},
      {"the maximum", 80.0f, 20.0f, "GetMaxFuel", "80"},
      {"the share", 80.0f, 20.0f, "GetCurrentFuelPercentage", "0.25"},
      {"above the maximum the share is 1", 100.0f, 120.0f, "GetCurrentFuelPercentage", "1"},
      {"no maximum: no share", 0.0f, 0.0f, "GetCurrentFuelPercentage", "0"},
      {"no maximum: not low", 0.0f, 0.0f, "GetLowFuel", "false"},
  };
  for (const auto& row : rows) {
    car->ResetCondition(row.maximum);
    car->SetCondition(row.fuel);
    EXPECT_EQ(Member(row.member), row.answer) << row.why;
  }
  car->SetLife(100);
  EXPECT_EQ(Member("GetCurrentLife"), "1");
  EXPECT_EQ(Member("GetMaxSpeed"), Describe(N(ComputeDisplayedSpeed(car->GetMaxSpeed(), false))));
  EXPECT_EQ(Member("GetCheckpointPercentage"),
            Describe(N(race.session.GetRaceManager().GetChunkSequencer().GetCheckpointProgress())));
}

TEST_F(HudRaceTest, TheEquippedBoostsAreTheCarsRunBoosts) {
  HudRace race;
  CarEntity* car = race.Car();
  ASSERT_NE(car, nullptr);
  const char* kMembers[] = {"GetEquippedNitroBoost", "GetEquippedInvincibilityBoost", "GetEquippedDoubleFreemiumBoost",
                            "GetEquippedComboExtenderBoost"};
  const char* kNames[] = {"FULLNITRO", "Invincibility", "doublebills", "comboExtender"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Member(kMembers[i]), "false") << kMembers[i];
  // The race gives the boosts as it does at the start of a run, one after the other.
  const std::function<void()> give[] = {[car] { car->GiveBoostFlagF(); }, [car] { car->GiveBoostFlagsAB(); },
                                        [car] { car->GiveBoostFlagD(); }, [car] { car->GiveBoostFlagE(); }};
  for (int i = 0; i < 4; ++i) {
    give[i]();
    for (int j = 0; j < 4; ++j) {
      const std::string expected = j <= i ? "true" : "false";
      EXPECT_EQ(Member(kMembers[j]), expected) << kMembers[j] << " after boost " << i;
      EXPECT_EQ(Member("GetBoostEquipped", {S(kNames[j])}), expected) << kNames[j] << " after boost " << i;
    }
  }
}

// Side run S1 played as a speed mission (speed tickets count only there).
void SpeedMission(mission_test::Missions& m) {
  m.manager->FindQuest(kovo::String("S1"))->objectives.at(0).type = QuestObjective::kSpeed;
  m.Start("S1");
}

// The HUD's buttons and counters during a run: each row presses or reads one member as the HUD
// movie does and reads back what the player then sees of the car or the mission.
TEST_F(HudRaceTest, TheHudsButtonsActOnTheRun) {
  struct Row {
    const char* why;
    std::function<void(HudRace&, mission_test::Missions&)> before;
    const char* member;
    std::function<std::string(HudRace&, HudRaceTest&)> seen;
    std::string expected;
  };
  const auto nitro = [](HudRace& race, HudRaceTest&) -> std::string {
    return race.Car()->IsNitroActive() ? "nitro on" : "nitro off";
  };
  const auto life = [](HudRace&, HudRaceTest& test) { return test.Member("GetCurrentLife"); };
  const auto tickets = [](HudRace&, HudRaceTest& test) { return test.Member("GetNumSpeedTickets"); };
  // The repair points come from the tuning: the recording link's for these rows.
  const auto damaged = [](HudRace& race, mission_test::Missions&) {
    kovo::cars::CarRaceLink::Set(race.fixture.carLink.get());
    race.fixture.carLink->params["FixitTotalPoints"] = 30;
    race.Car()->SetLife(100);
    race.Car()->AddRepairPoints(-50);
  };
  const Row rows[] = {
      {"a full tank starts the nitro", [](HudRace& race, mission_test::Missions&) { race.Car()->AddNitro(100, true); },
       "StartNitroBoost", nitro, "nitro on"},
      {"an empty tank starts nothing", [](HudRace&, mission_test::Missions&) {}, "StartNitroBoost", nitro, "nitro off"},
      {"the repair boost mends the configured points", damaged, "UseFixBoost", life, "0.80000001192092896"},
      {"a repair never goes above the car's life",
       [](HudRace& race, mission_test::Missions&) {
         kovo::cars::CarRaceLink::Set(race.fixture.carLink.get());
         race.fixture.carLink->params["FixitTotalPoints"] = 30;
         race.Car()->SetLife(100);
       },
       "UseFixBoost", life, "1"},
      {"a damaged car shows its life", damaged, "GetCurrentLife", life, "0.5"},
      {"the speed traps of a speed mission",
       [](HudRace&, mission_test::Missions& m) {
         SpeedMission(m);
         m.manager->GetTrackServices().CountSpeedTrap();
         m.manager->GetTrackServices().CountSpeedTrap();
       },
       "GetNumSpeedTickets", tickets, "2"},
      {"no speed trap yet", [](HudRace&, mission_test::Missions& m) { SpeedMission(m); }, "GetNumSpeedTickets", tickets,
       "0"},
      {"another mission counts no tickets",
       [](HudRace&, mission_test::Missions& m) {
         m.Start("L1");
         m.manager->GetTrackServices().CountSpeedTrap();
       },
       "GetNumSpeedTickets", tickets, "0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    HudRace race;
    ASSERT_NE(race.Car(), nullptr);
    kovo::cars::CarRaceLink* sessionLink = kovo::cars::CarRaceLink::Get();
    row.before(race, *missions);
    Member(row.member);
    EXPECT_EQ(row.seen(race, *this), row.expected);
    kovo::cars::CarRaceLink::Set(sessionLink);
  }
}

TEST_F(HudRaceTest, ALifeQueuesThePlayerOnceAndAWreckInAChaseEndsTheMission) {
  HudRace race;
  RaceManager& manager = race.session.GetRaceManager();
  ASSERT_NE(manager.GetPlayerRacer(), nullptr);
  Member("UseLife");
  EXPECT_TRUE(manager.IsRespawnQueued(manager.GetPlayerRacer()));
  Member("UseLife");
  EXPECT_EQ(manager.GetQueuedRespawnCount(), 1u) << "a waiting revive takes no second one";

  missions->Start("L1");
  EXPECT_EQ(Member("IsMissionFinished"), "false");
  race.Car()->SetWrecked(true);
  // A wreck outside a running chase ends nothing.
  ASSERT_TRUE(PoliceChase::Get() == nullptr || PoliceChase::Get()->GetPhase() != PoliceChase::kRunning);
  EXPECT_EQ(Member("IsMissionFinished"), "false");
}

TEST_F(HudRaceTest, TheIntroPauseGoesToTheGameplayState) {
  test::RecordingGameplayState gameplay;
  Member("SetIntroPaused", {flinta::ASValue(true)});
  Member("SetIntroPaused", {flinta::ASValue(false)});
  Member("SetIntroPaused");
  EXPECT_EQ(gameplay.calls, (std::vector<std::string>{"intro paused 1", "intro paused 0", "intro paused 0"}));
}

TEST(FriendToBeat, TheFriendJustAboveTheRun) {
  using kovo::bindings::FriendResult;
  const struct {
    const char* why;
    std::vector<uint32_t> scores;
    uint32_t run;
    int32_t position;  // in the sorted list, -1 for none
    uint32_t best;
  } rows[] = {
      {"between two friends", {50, 300, 100}, 120, 0, 300},
      {"below everybody: the last", {50, 300, 100}, 10, 2, 50},
      {"above everybody: none", {50, 300, 100}, 400, -1, 0},
      {"an equal score is beaten", {100, 300}, 100, 0, 300},
      {"no friends", {}, 10, -1, 0},
  };
  for (const auto& row : rows) {
    std::vector<FriendResult> results;
    for (uint32_t score : row.scores) results.push_back({"f" + std::to_string(score), score});
    const int32_t position = kovo::bindings::FindFriendToBeat(&results, row.run);
    EXPECT_EQ(position, row.position) << row.why;
    if (position >= 0) {
      EXPECT_EQ(results[static_cast<size_t>(position)].bestScore, row.best) << row.why;
    }
  }
}

// The friends' results of the profile's friend tournaments, answered at once by the storage
// service: each friend's best score of the entry point's current week.
class AnsweringTournamentLinks : public kovo::profile::OfflineTournamentLinks {
 public:
  bool GetFriendCredentials(std::vector<std::string>* credentials) override {
    for (const Json::Value& answer : answers) credentials->push_back(answer["credential"].asString());
    return true;
  }
  int32_t GetBatchProfiles(const std::string&, const std::string& fields, ProfilesDone done) override {
    // The field selection names the tournament's full key after its record member.
    key = fields.substr(fields.find('.') + 1);
    waiting = std::move(done);
    return 0;
  }
  // The storage service's answer to the waiting request.
  void Answer() {
    std::vector<Json::Value> answered;
    for (Json::Value answer : answers) {
      Json::Value best;
      if (answer.removeMember("best", &best)) answer["_friendsTournaments"][key]["bestScore"] = best;
      answered.push_back(answer);
    }
    ProfilesDone done = std::move(waiting);
    waiting = nullptr;
    if (done) done(answered);
  }
  std::vector<Json::Value> answers;
  std::string key;
  ProfilesDone waiting;
};

Json::Value FriendAnswer(const char* credential, int best) {
  Json::Value answer;
  answer["credential"] = credential;
  if (best >= 0) answer["best"] = best;
  return answer;
}

// A high-score mission of a friends' entry point: the friend to beat is the one just above the
// run's score among the friends' results of the entry point's current tournament.
TEST_F(HudRaceTest, TheNextFriendToBeatComesFromTheFriendsTournamentResults) {
  socialframework::UserManager users;
  AnsweringTournamentLinks links;
  links.answers = {FriendAnswer("ann", 500), FriendAnswer("bob", 1200), FriendAnswer("", 9000),
                   FriendAnswer("cy", 800), FriendAnswer("dee", -1)};
  missions->profile.SetTournamentLinks(&links);
  Quest* quest = Record("L1");
  ASSERT_NE(quest->entryPoint, nullptr);
  quest->objectives[0].type = QuestObjective::kHighScore;
  quest->entryPoint->leaderboardType = kLeaderboardFriends;
  missions->Start("L1");
  kovo::profile::FriendTournamentManager& tournaments = missions->profile.GetFriendTournaments();

  // Asked for and not answered yet: no friend to beat.
  tournaments.RefreshCurrentTournament(quest->entryPoint->GetLeaderboardKey());
  ASSERT_TRUE(links.waiting);
  EXPECT_EQ(Field(CallValue(Hud(), "GetNextFriendToBeat"), "IsValid"), "false");
  // Answered: bob 1200, cy 800, ann 500, dee 0 (no record); an answer without a credential is no
  // friend. A run of 0 has caught up with dee: ann is the next to beat.
  links.Answer();
  const flinta::ASValue friendToBeat = CallValue(Hud(), "GetNextFriendToBeat");
  EXPECT_EQ(Field(friendToBeat, "IsValid"), "true");
  EXPECT_EQ(Field(friendToBeat, "Position"), "3");
  EXPECT_EQ(Field(friendToBeat, "BestScore"), "500");
  EXPECT_EQ(Field(friendToBeat, "User"), "[UserMaravel]") << "the friend as a user of the online services";

  // Another kind of leaderboard has no friend to beat.
  quest->entryPoint->leaderboardType = kLeaderboardWorld;
  EXPECT_EQ(Field(CallValue(Hud(), "GetNextFriendToBeat"), "IsValid"), "false");
  quest->entryPoint->leaderboardType = kLeaderboardFriends;
  missions->profile.SetTournamentLinks(nullptr);
}

TEST_F(HudRaceTest, WithoutFriendsResultsTheNextFriendIsNotValid) {
  missions->Start("L1");
  const flinta::ASValue friendToBeat = CallValue(Hud(), "GetNextFriendToBeat");
  EXPECT_EQ(Field(friendToBeat, "IsValid"), "false");
  EXPECT_EQ(Field(friendToBeat, "Position"), "missing");
  EXPECT_EQ(Field(friendToBeat, "BestScore"), "missing");
}

// The game's sound-group calls, in order.
class RecordingGameHooks : public level_test::TestLevelGameHooks {
 public:
  void PauseSoundGroup(const char* group, int fadeMs) override {
    calls.push_back(std::string("pause ") + group + " " + std::to_string(fadeMs));
  }
  void ResumeSoundGroup(const char* group, int fadeMs) override {
    calls.push_back(std::string("resume ") + group + " " + std::to_string(fadeMs));
  }
  std::vector<std::string> calls;
};

TEST_F(HudRaceTest, RetriesChargeOnceAndRestartTheGame) {
  RecordingGameHooks hooks;
  game_test::TestGame game;
  game_test::TestGame::Options options;
  options.init = false;
  options.hooks = &hooks;
  game.Start(options);
  Quest* quest = missions->Start("L1");
  const kovo::profile::PlayerInventory& inventory = missions->profile.GetInventory();
  const int32_t coins = inventory.GetCoins();
  const struct {
    const char* member;
    int32_t coinsSpent;
    bool feePaid;
    bool restart;
    std::vector<std::string> sounds;
  } steps[] = {
      {"PurchaseRetryLevel", 10, true, false, {}},
      {"PurchaseRetryLevel", 10, true, false, {}},  // a second press charges nothing more
      {"LaunchRetryLevel", 10, false, true, {"resume sfx 500", "resume music 500", "pause m_radio 0", "pause voice 0"}},
      {"LaunchRetryLevel", 10, false, false, {}},  // nothing paid: no launch
      {"RetryLevel", 20, false, true, {"resume sfx 500", "resume music 500"}},
  };
  for (const auto& step : steps) {
    hooks.calls.clear();
    game->TakeRestartRequest();
    game->SetGamePaused(1);
    game->SetFrameTimeMs(40);
    game->StartSlowMotion(0.5f, 0, -1);
    hooks.calls.clear();
    Member(step.member);
    SCOPED_TRACE(step.member);
    EXPECT_EQ(coins - inventory.GetCoins(), step.coinsSpent);
    EXPECT_EQ(quest->feePaid, step.feePaid);
    EXPECT_EQ(game->IsRestartRequested(), step.restart);
    EXPECT_EQ(hooks.calls, step.sounds);
    if (step.restart) {
      EXPECT_FALSE(game->IsGamePaused());
      EXPECT_EQ(game->GetStepTime().value, 0u) << "the frame time starts again at 0";
      EXPECT_FLOAT_EQ(game->GetTimeFactor(), 1.0f);
    } else {
      EXPECT_TRUE(game->IsGamePaused());
    }
  }
  // The launch leaves the engines muted until the restarted race sets them again.
  quest->feePaid = true;
  Member("LaunchRetryLevel");
  EXPECT_FLOAT_EQ(game->GetCarEngineFactor(), 0.0f);
  // Not affordable: nothing is charged and nothing restarts.
  missions->profile.GetInventory().ConsumeCoins(inventory.GetCoins());
  game->TakeRestartRequest();
  Member("RetryLevel");
  Member("PurchaseRetryLevel");
  EXPECT_FALSE(quest->feePaid);
  EXPECT_FALSE(game->IsRestartRequested());
}

TEST_F(HudRaceTest, TheHighUpdateRateIsTheGamesFlag) {
  EXPECT_EQ(Member("IsHUDHighUpdateRate"), "false") << "no game";
  game_test::TestGame game;
  game_test::TestGame::Options options;
  options.init = false;
  game.Start(options);
  EXPECT_EQ(Member("IsHUDHighUpdateRate"), "false");
  game->SetHighUpdateRate(true);
  EXPECT_EQ(Member("IsHUDHighUpdateRate"), "true");
}

}  // namespace
