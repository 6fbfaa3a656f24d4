// The quest manager as the race and the track reach it: the race's hooks, the race's quest link
// and the track's mission link the manager installs, through the real classes on both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>

#include "game/app/game.h"
#include "game/app/game_state.h"
#include "game/app/standard_game_hooks.h"
#include "game/level/race_links.h"
#include "game/online/achievements.h"
#include "game/online/crm_event_queue.h"
#include "game/online/tests/recording_achievement_services.h"
#include "libs/flinta/tests/recording_movie.h"
#include "game/missions/mission_ui_links.h"
#include "game/missions/profile_race_link.h"
#include "game/missions/tutorial_manager.h"
#include "game/missions/running_quest_world.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "game/race/race_session.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_manager.h"

namespace {

using mission_test::Config;
using mission_test::Missions;

// One quest is driven wholly through the race's hooks, never through the manager's own end calls,
// so a hook that stops forwarding shows up here.
TEST(QuestWiring, TheRacesHooksReachTheManagersRunAndItsEnd) {
  Json::Value root = Config({{"boss", "Stunt", 50, 0, 0, 2, "", "Boss"}, {"other", "Distance"}});
  Missions missions(root);
  QuestManager& m = *missions.manager;
  LevelRaceHooks hooks;
  // Building the manager installed it as the quest link; the hooks object is given no manager and
  // finds it through that link.
  EXPECT_EQ(QuestLink::Get(), &m);
  EXPECT_EQ(hooks.GetMissionState(), RaceHooks::kNoMission);
  Quest* quest = missions.Start("boss");
  EXPECT_EQ(hooks.GetMissionState(), RaceHooks::kMissionStarted);
  // The race passes milliseconds and the manager keeps seconds: 500 becomes 0.5.
  hooks.UpdateMission(500);
  EXPECT_FLOAT_EQ(m.GetElapsedTime(), 0.5f) << "the race's step is the manager's";
  // The boss quest asks for 50. With 40 already scored, 9 more make 49 and fall short, while 10
  // more make exactly 50, so reaching the target counts. The question changes nothing: the mission
  // has still not ended afterwards.
  missions.world.stats.SetFloat(42, 40.0);  // "stuntScoreMission"
  EXPECT_FALSE(hooks.WouldCompleteScoreObjective(9));
  EXPECT_TRUE(hooks.WouldCompleteScoreObjective(10));
  EXPECT_FALSE(hooks.IsMissionEnded());

  // The boss wrecked: the race's end completes the current quest with its HUD call and music.
  hooks.CompleteMission();
  EXPECT_EQ(quest->state, Quest::kStateCompleted);
  EXPECT_EQ(missions.world.Calls("hud onSuccessMission").size(), 1u);
  // The whole list is compared, not just its last entry, so a second debrief tune or a lose tune
  // before the win would fail too.
  EXPECT_EQ(missions.world.Calls("music"), std::vector<std::string>{"music win"})
      << "the boss beaten before the run ended: the completion's debrief is still the win";
  EXPECT_EQ(missions.profile.GetQuestProgress().GetCompletionCount(kovo::String("boss")), 1);
  // A race may still report a failure after the win. The ended quest must ignore it, or a beaten
  // boss would turn into a lost one.
  hooks.FailMission();
  EXPECT_EQ(quest->state, Quest::kStateCompleted) << "the ended quest stays completed";

  // The hooks act on whichever quest is current, so a fresh one has to be started before a failure
  // can take effect.
  Quest* other = missions.Start("other");
  hooks.FailMission();
  EXPECT_EQ(other->state, Quest::kStateFailed);
  // FailMission has been called twice by now, once on the completed boss, yet one HUD call is
  // expected: the earlier call must not have reached the HUD.
  EXPECT_EQ(missions.world.Calls("hud onFailedMission").size(), 1u);
  EXPECT_EQ(missions.world.Calls("music").back(), "music lose");
}

TEST(QuestWiring, TheTrackReadsTheQuestsDesignAndPaysItsPickUpsOnce) {
  // The quest is of tier 3, the value that has to reappear as the track's tier and that picks the
  // design below.
  Json::Value root = Config({{"s", "Speed", 0, 30, 0, 3}});
  Missions missions(root);
  QuestManager& m = *missions.manager;
  // The design is keyed by tier. Its one entry must come back as one step, with the background
  // name "hills" turned into the number 3.
  m.LoadLevelDesignText(R"({"Getaway_Tier_3": [{"bkg": "hills", "intS": 2, "intE": 4, "type": "Normal"}]})");
  TrackMissionLink* track = TrackMissionLink::Get();
  ASSERT_NE(track, nullptr) << "the manager installs the track's mission link";
  EXPECT_TRUE(track->GetSteps().empty()) << "no quest: no design";
  int32_t tier = 0;
  // With no quest running the answer is false, so a caller must test the result before it reads
  // the tier.
  EXPECT_FALSE(MissionTierSource::Get()->GetCurrentTier(&tier));
  missions.Start("s");
  ASSERT_EQ(track->GetSteps().size(), 1u);
  EXPECT_EQ(track->GetSteps()[0].background, 3);
  EXPECT_EQ(track->GetTier(), 3);
  EXPECT_TRUE(MissionTierSource::Get()->GetCurrentTier(&tier));
  EXPECT_EQ(tier, 3);
  // Pick-ups go into the manager's run totals. The profile's coins stay at 0 during the run;
  // crediting them here as well would pay them twice once the run ends.
  track->AddCoins(3.0);
  track->AddCash(2.0);
  EXPECT_FLOAT_EQ(m.GetRunCoins(), 3.0f);
  EXPECT_FLOAT_EQ(m.GetRunCash(), 2.0f);
  EXPECT_EQ(missions.profile.GetInventory().GetCoins(), 0) << "pick-ups are credited at the end of the run only";
  // The reference m dangles from here on. Both links are therefore fetched again instead of being
  // reached through m or the saved track pointer.
  missions.manager.reset();
  EXPECT_EQ(TrackMissionLink::Get(), nullptr);
  EXPECT_EQ(QuestLink::Get(), nullptr);
}

// No Game, race or car is set up. The queries must answer with false, -1, null or 0, and the
// manager built on such a world must get through an update and a finish placement without them.
TEST(QuestWiring, TheRunningWorldAnswersWithoutAGame) {
  kovo::profile::PlayerProfile profile;
  RunningQuestWorld world(profile);
  EXPECT_FALSE(world.IsGameplayOnTop());
  EXPECT_EQ(world.GetGameplaySubState(), -1);
  EXPECT_FALSE(world.HasPlayerCar());
  EXPECT_EQ(world.GetRunStats(), nullptr);
  float length = 0.0f;
  int32_t index = 0;
  EXPECT_FALSE(world.GetNewestChunk(&length, &index));
  QuestManager manager(world, profile);
  manager.Update(20);
  manager.PlaceDistanceFinish();
  EXPECT_EQ(manager.ComputeAverageSpeedCoins(), 0u);
}

// The fees a quest's launch takes are tracked with the quest's level in its chain: the chain's
// first quest is 1, the next 2 and so on; a quest of no chain is 1.
TEST(QuestWiring, TheRunningWorldTracksTheFeesWithTheQuestsLevelInItsChain) {
  constexpr int32_t kCurrencySpentEvent = 51908;
  constexpr size_t kItemLevelValue = 5;
  // The seventh field names the next quest, which gives the chain c1, c2, c3; loose names none and
  // is named by none.
  Json::Value root = Config({{"c1", "Distance", 0, 0, 0, 1, "c2"}, {"c2", "Distance", 0, 0, 0, 1, "c3"},
                             {"c3", "Distance"}, {"loose", "Distance"}});
  Json::Value area;
  area["areaId"] = "idA";
  area["areaName"] = "A";
  area["tierRelated"] = 1;
  root["mapAreas"]["areas"].append(area);
  Json::Value entry;
  // The entry point starts at c1, so the ladder has a defined first quest to count from.
  entry["entryPoint"] = "Ladder Run";
  entry["areaName"] = "A";
  entry["idQuestInit"] = "c1";
  entry["atStart"] = "Yes";
  root["mapAreas"]["entryPoints"].append(entry);
  Missions missions(root);
  kovo::tracking::test::ProcessTracking& tracking = kovo::tracking::test::ProcessTracking::Install();
  RunningQuestWorld world(missions.profile);
  std::vector<std::string> levels;
  for (const char* id : {"c1", "c3", "loose"}) {
    Quest* quest = missions.manager->FindQuest(kovo::String(id));
    ASSERT_NE(quest, nullptr) << id;
    // Gives the quest an entry fee, so there is spending to report.
    quest->energyCost = 2;
    // Emptied before the call, so that the single event found afterwards belongs to this quest and
    // index 0 is the right one.
    tracking.sink.events.clear();
    world.TrackMissionEntryCost(quest);
    ASSERT_EQ(tracking.sink.Of(kCurrencySpentEvent).size(), 1u) << id;
    levels.push_back(tracking.sink.Of(kCurrencySpentEvent)[0].at(kItemLevelValue));
  }
  // c2 is never launched, yet c3 reports 3: the level is the quest's place in the chain, not the
  // number of launches so far.
  EXPECT_EQ(levels, (std::vector<std::string>{"i:1", "i:3", "i:1"}));
  tracking.sink.events.clear();
}

// The running world's online calls reach the game's achievements and the social framework's
// friends leaderboards; without them nothing happens.
TEST(QuestWiring, TheRunningWorldUnlocksAchievementsAndFindsFriendsLeaderboards) {
  kovo::profile::PlayerProfile profile;
  RunningQuestWorld world(profile);
  // Neither achievements nor leaderboards exist yet, and these calls must pass quietly.
  world.UnlockAchievement(5);
  EXPECT_FALSE(world.HasFriendsLeaderboard("q")) << "no leaderboard manager";
  world.ApplyItemGift("nitroBoost");

  kovo::online::RecordingServices services;
  kovo::online::GameAchievements achievements(services, nullptr);
  achievements.Start();
  services.Answer(0, {});
  // This is the same world object as before, built ahead of the achievements. It finds them now,
  // so they are looked up at the time of the call and not kept from construction.
  world.UnlockAchievement(5);
  EXPECT_TRUE(achievements.GetEntry(5).unlocked);
  EXPECT_NE(std::find(services.calls.begin(), services.calls.end(), "track 150393"), services.calls.end())
      << "unlocked with tracking";

  // The manager is not handed to the world, which has to reach it through the social framework.
  socialframework::LeaderboardManager boards;
  boards.GetFriendsLeaderboard("q", socialframework::Leaderboard::SORT_TYPE_DESC);
  // A board of this name exists but in the other order, so a lookup by name alone would wrongly
  // answer true.
  boards.GetFriendsLeaderboard("ascending", socialframework::Leaderboard::SORT_TYPE_ASC);
  EXPECT_TRUE(world.HasFriendsLeaderboard("q"));
  EXPECT_FALSE(world.HasFriendsLeaderboard("ascending")) << "the missions' boards sort descending";
  EXPECT_FALSE(world.HasFriendsLeaderboard("other"));
}

// The pause state the game's hooks make, recording its Enter.
class PausingHooks : public StandardGameHooks {
 public:
  // Counts through a pointer into the hooks object because the state stack shares ownership of the
  // state; the count stays readable after the stack drops it. The hooks must outlive the states
  // they make.
  class Pause : public EmptyGameState {
   public:
    explicit Pause(int* entered) : entered_(entered) {}
    void Enter() override { ++*entered_; }
    const char* GetName() const override { return "GS_Pause"; }

   private:
    int* entered_;
  };
  GameStatePtr CreatePauseState() override { return std::make_shared<Pause>(&entered); }
  int entered = 0;
};

// A state under the pause that records its Exit.
class RaceState : public EmptyGameState {
 public:
  void Exit() override { ++exits; }
  int exits = 0;
};

TEST(QuestWiring, TheMenusLinksReachTheManagersQuestTheTutorialsOverlayAndTheHud) {
  Missions missions(Config({{"a", "Distance"}}));
  MissionUiLinks links;
  EXPECT_EQ(links.GetHudMenu(), nullptr) << "no race HUD";
  EXPECT_EQ(links.GetTutorialMenu(), nullptr) << "no tutorial manager";
  EXPECT_FALSE(links.IsTutorialRunning());
  missions.Start("a");
  ASSERT_NE(missions.manager->GetCurrentQuest(), nullptr);
  links.ClearCurrentQuest();
  EXPECT_EQ(missions.manager->GetCurrentQuest(), nullptr);

  mission_test::QuietTutorialLinks tutorialLinks;
  TutorialManager tutorials(tutorialLinks);
  {
    // The opener stands in just while Init runs and is gone before the checks, so the menu has to
    // remain usable without it.
    flinta_test::RecordingMovieOpener opener;
    tutorials.Init();
  }
  ASSERT_NE(tutorials.GetMenu(), nullptr);
  EXPECT_EQ(links.GetTutorialMenu(), tutorials.GetMenu());
  EXPECT_FALSE(links.IsTutorialRunning()) << "none started";
}

TEST(QuestWiring, TheRunningWorldQueuesTheMissionEventsForTheCrmAndPushesThePause) {
  kovo::profile::PlayerProfile profile;
  profile.SetClock(1700000000);
  // The configuration root is shared by the whole process. It must be set before Load reads the
  // quests, and the end of the test puts an empty one back.
  OnlineGameConfig::SetRoot(Config({{"a", "Distance"}, {"b", "Distance"}}));
  RunningQuestWorld world(profile);
  QuestManager manager(world, profile);
  manager.Load(1);
  kovo::online::CrmEventQueue& crm = kovo::online::CrmEventQueue::Get();
  // The queue is shared by the process and may already hold events, so the test compares from this
  // offset. With 3 old events, rows[1] is checked against events[4].
  const size_t before = crm.GetEvents().size();
  manager.StartQuest(manager.FindQuest(kovo::String("a")));
  manager.FailQuest(kovo::String("a"));
  manager.StartQuest(manager.FindQuest(kovo::String("b")));
  manager.CompleteQuest(kovo::String("b"));
  const std::deque<kovo::online::CrmEventQueue::Event> events = crm.GetEvents();
  ASSERT_EQ(events.size(), before + 4);
  struct Row {
    const char* name;
    const char* mission;
    int success;  // -1: no "success" member
  } rows[] = {{"start_mission", "a", -1}, {"finish_mission", "a", 0}, {"start_mission", "b", -1}, {"finish_mission", "b", 1}};
  for (size_t i = 0; i < 4; ++i) {
    const kovo::online::CrmEventQueue::Event& event = events[before + i];
    EXPECT_EQ(event.name, rows[i].name) << i;
    EXPECT_EQ(event.parameters["mission"].asString(), rows[i].mission) << i;
    // A missing member would read as false through asBool, so a start event is checked for the
    // member's absence instead of its value.
    if (rows[i].success < 0) {
      EXPECT_FALSE(event.parameters.isMember("success")) << i;
    } else {
      EXPECT_EQ(event.parameters["success"].asBool(), rows[i].success == 1) << i;
    }
  }
  EXPECT_FALSE(world.IsInClan()) << "no online manager, no clan";

  PausingHooks hooks;
  Game::SetHooks(&hooks);
  GameStateStack& stack = GameStateStack::Get();
  // States left on the shared stack would sit under the race and take part in the push.
  stack.Clear();
  auto race = std::make_shared<RaceState>();
  stack.Push(race);
  // The world gets the pause state from the installed hooks and pushes it: the race below receives
  // its Exit and the new state its Enter, once each.
  world.PushPauseState();
  EXPECT_EQ(race->exits, 1) << "the race under the pause is left";
  EXPECT_EQ(hooks.entered, 1);
  EXPECT_TRUE(stack.IsTop("GS_Pause"));
  // The pause state points into the local hooks object, so the stack is emptied first; then the
  // game lets go of the hooks before they go out of scope.
  stack.Clear();
  Game::SetHooks(nullptr);
  OnlineGameConfig::SetRoot(Json::Value());
}

}  // namespace

namespace {

TEST(ProfileWiring, TheCarsReachTheProfilesEnergyAndCashThroughTheRacesLink) {
  kovo::profile::PlayerProfile profile;
  {
    // The link installs itself for its lifetime. The inner scope ends it, so that its removal can
    // be checked below.
    ProfileRaceLink link(profile, nullptr);
    ASSERT_EQ(RaceProfileLink::Get(), &link);
    RaceSession session;
    kovo::cars::CarRaceLink& cars = session.GetCarLink();
    profile.GetInventory().AddEnergy(5);
    int32_t energy = 0;
    int32_t maximum = 0;
    EXPECT_TRUE(cars.GetPlayerEnergy(&energy, &maximum));
    EXPECT_EQ(energy, 5);
    // Sets the amount and does not spend it: 5 becomes 2, where a subtraction would leave 3. Cash
    // below is added instead, 0 plus 7.
    cars.SetPlayerEnergy(2);
    EXPECT_EQ(profile.GetInventory().GetEnergy(), 2);
    cars.AddPlayerCash(7);
    EXPECT_EQ(profile.GetInventory().GetCash(), 7);
  }
  EXPECT_EQ(RaceProfileLink::Get(), nullptr);
}

}  // namespace
