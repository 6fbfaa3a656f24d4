// The quest manager's run: the first objective's rules step by step, the end of the run, the end
// sequence, completion and failure, the tournament end and the pick-ups.
#include <gtest/gtest.h>

#include <functional>

#include "game/missions/tests/mission_test_world.h"
#include "libs/oi/offline_store.h"

namespace {

using mission_test::Config;
using mission_test::Missions;
using mission_test::QuestSpec;

// One scripted run: a quest, the world it meets and the calls it must cause. The steps have to
// cover both the run and the delay after its end, because an ended case is also checked for a
// started end sequence.
struct RunCase {
  const char* name;
  QuestSpec quest;
  // Called after the quest has started, so it can change the world but not what the start has
  // already read.
  std::function<void(Missions&)> setUp;  // before the steps
  int steps;                             // 20 ms each
  // Receives the step's index and runs before that step's update, which therefore sees the change
  // at once.
  std::function<void(Missions&, int)> during;
  bool ended;
  bool won;
  std::vector<std::string> expected;  // calls, in order, of the prefixes below
};

// A plain prefix list: "hud" lets every HUD call through, while calls outside the list, such as
// "car effects off", have to be checked by themselves.
const std::vector<std::string> kWatched = {"substate", "hud",        "crm",     "music",      "tutorial",    "voice",
                                           "stop racer", "end race", "checkpoint", "push", "normal speed"};

// Filters the world's call log down to the watched prefixes and keeps its order, so that a test
// can compare whole sequences without listing unrelated calls.
std::vector<std::string> Watched(const mission_test::ScriptedWorld& world) {
  std::vector<std::string> lines;
  for (const std::string& line : world.calls) {
    for (const std::string& prefix : kWatched) {
      if (line.compare(0, prefix.size(), prefix) == 0) {
        lines.push_back(line);
        // One match is enough; going on could list the same call twice if two prefixes fitted it.
        break;
      }
    }
  }
  return lines;
}

TEST(QuestRun, EachFirstObjectiveEndsTheRunByItsRule) {
  const auto none = [](Missions&) {};
  const auto nothing = [](Missions&, int) {};
  // In a quest the fourth value is the time limit in seconds and the fifth the distance in metres.
  // A limit of 1 s is reached after 50 steps, so 110 steps (2.2 s) leave 60 for the ending delay.
  // The distance case drives 1 m per step and needs 200 steps to pass 100 m and then wait.
  // Sub-state 5 is the win outro, 3 the losing one, and 7 the end without an outro.
  const RunCase cases[] = {
      {"boss beat never ends by itself", {"q", "Boss beat", 0, 0, 100}, none, 200, nothing, false, false, {}},
      {"a boss fight whose time runs out is lost with the outro",
       {"q", "Boss beat", 0, 1},
       none,
       110,
       nothing,
       true,
       false,
       {"hud SeeAnimatedTimer", "normal speed", "substate 3"}},
      {"distance: won once the metres pass, completed at once (no outro)",
       {"q", "Distance", 0, 0, 100},
       none,
       200,
       [](Missions& m, int) { m.world.stats.AddFloat(0, 1.0); },
       true,
       true,
       {"substate 7", "hud onSuccessMission", "end race", "crm finish_mission q true", "music win",
        "tutorial completed q"}},
      {"time runs out on a speed run short of tickets: lost with the outro",
       {"q", "Speed", 2, 1},
       none,
       110,
       nothing,
       true,
       false,
       {"hud SeeAnimatedTimer", "stop racer", "normal speed", "substate 3"}},
      {"speed: enough tickets win",
       {"q", "Speed", 0, 1},
       none,
       110,
       nothing,
       true,
       true,
       {"hud SeeAnimatedTimer", "stop racer", "normal speed", "substate 5"}},
      {"high score without an offer is a win, the checkpoint adds time",
       {"q", "High Score", 0, 1},
       [](Missions& m) {
         // Passing 5 m adds half a second, which moves the limit from 1 to 1.5 s. That is why this
         // case takes 140 steps: 75 for the run and 65 for its end.
         m.world.checkpoints = {5.0f};
         m.world.checkpointSeconds = 0.5f;
       },
       140,
       [](Missions& m, int) { m.world.stats.AddFloat(0, 0.1); },
       true,
       true,
       {"hud SeeAnimatedTimer", "checkpoint", "stop racer", "normal speed", "normal speed", "substate 5"}},
      {"a caught getaway loses with the 0.6 factor and leaves the racer alone",
       {"q", "Getaway", 0, 0, 1000},
       none,
       60,
       [](Missions& m, int step) {
         // The commas make all three assignments depend on the if. They are set once, at step 10,
         // and the world keeps them, so later updates still see the caught chase.
         if (step == 10) m.world.chaseActive = true, m.world.chasePhase = 3, m.world.chaseSubPhase = 3;
       },
       true,
       false,
       {"normal speed", "substate 3"}},
      {"an escaped getaway wins with the voice",
       {"q", "Getaway", 0, 1},
       none,
       110,
       nothing,
       true,
       true,
       {"hud SeeAnimatedTimer", "voice escapes getaway", "stop racer", "normal speed", "substate 5"}},
      {"a broken nitro stays broken; its end has no outro",
       {"q", "Nitro", 0, 0, 1000},
       none,
       60,
       [](Missions& m, int step) { m.world.inGear = step != 5; },
       true,
       false,
       {"substate 7", "crm finish_mission q false", "hud onFailedMission", "music lose", "tutorial failed q"}},
      {"stunts counted over the run, closed combos included",
       {"q", "Stunt", 3, 1},
       none,
       110,
       [](Missions& m, int step) { m.world.aerialTotal = step / 10; },
       true,
       true,
       {"hud SeeAnimatedTimer", "stop racer", "normal speed", "substate 5"}},
      {"a quest without objectives is timed with limit 0 and won at its first step",
       {"q", ""},
       none,
       60,
       nothing,
       true,
       true,
       {"hud SeeAnimatedTimer", "substate 7", "hud onSuccessMission", "end race", "crm finish_mission q true",
        "music win", "tutorial completed q"}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    Missions missions(Config({c.quest}));
    // The log is not cleared after this, so the expected lists also show that starting a quest
    // causes none of the watched calls.
    Quest* quest = missions.Start("q");
    c.setUp(missions);
    for (int i = 0; i < c.steps; ++i) {
      // The world is changed first and the manager updated after it. In the nitro case the gear is
      // out for step 5 alone, and that single update is enough to lose the run.
      c.during(missions, i);
      missions.manager->Update(20);
    }
    QuestManager& m = *missions.manager;
    EXPECT_EQ(m.IsQuestEnded(), c.ended);
    EXPECT_EQ(m.WasQuestWon(), c.won);
    EXPECT_EQ(Watched(missions.world), c.expected);
    if (c.ended) {
      EXPECT_TRUE(m.IsEndSequenceStarted()) << "the end delay has passed";
    }
    // The extra checks here and in the two blocks below are chosen by a word in the case's name.
    // Renaming a case without "caught", "nitro" or "checkpoint" silently drops them.
    if (std::string(c.name).find("caught") != std::string::npos) {
      EXPECT_FLOAT_EQ(m.GetEndingDelayFactor(), 0.6f);
      EXPECT_TRUE(m.IsPlayerStopped());
    }
    if (std::string(c.name).find("nitro") != std::string::npos) {
      EXPECT_FALSE(m.IsNitroHeld());
    }
    if (std::string(c.name).find("checkpoint") != std::string::npos) {
      EXPECT_EQ(m.GetCheckpointsPassed(), 1);
      // 1 second from the quest plus 0.5 from the one checkpoint passed.
      EXPECT_FLOAT_EQ(m.GetTimeLimit(), 1.5f);
    }
    (void)quest;
  }
}

// The script's win (Lua CompleteCurrentMission) ends a run in play as won, and the race's end
// sequence follows as at any won end: the win fade, with the quest completed at the outro's end,
// not at once. Outside play (an ended run, a race standing still) it completes the quest at once.
TEST(QuestRun, TheScriptsWinDuringPlayEndsTheRunThroughTheOutro) {
  Missions missions(Config({{"q", "Boss beat", 0, 50}}));
  Quest* quest = missions.Start("q");
  QuestManager& m = *missions.manager;
  // 10 steps are 0.2 s, far from the limit of 50 s, so the end that follows comes from the
  // script's call.
  missions.Steps(10);
  m.CompleteCurrentMission();
  EXPECT_TRUE(m.IsQuestEnded());
  EXPECT_TRUE(m.WasQuestWon());
  EXPECT_EQ(quest->state, Quest::kStateStarted) << "not completed before its end sequence";
  missions.Steps(60);  // the ending delay
  EXPECT_EQ(Watched(missions.world), (std::vector<std::string>{"normal speed", "substate 5"}));
  EXPECT_TRUE(missions.world.Calls("hud onSuccessMission").empty()) << "no results before the fade";
  // The effects are switched off when the end sequence starts. This call is not among the watched
  // prefixes, so it is counted apart.
  EXPECT_EQ(missions.world.Calls("car effects off").size(), 1u);
  // The win outro's end (the gameplay state) completes it.
  m.CompleteQuest(kovo::String("q"));
  EXPECT_EQ(quest->state, Quest::kStateCompleted);
  EXPECT_EQ(missions.world.Calls("hud onSuccessMission").size(), 1u);

  struct Case {
    const char* why;
    // A run is in play while the gameplay state is on top and its sub-state is 2. Each case below
    // breaks one of the two conditions.
    bool onTop;
    int32_t subState;
  };
  const Case atOnce[] = {{"the race standing still at its end", true, 7},
                         {"the win fade", true, 5},
                         {"another state on top", false, 2}};
  for (const Case& c : atOnce) {
    SCOPED_TRACE(c.why);
    Missions other(Config({{"q", "Boss beat", 0, 50}}));
    Quest* q = other.Start("q");
    // Changed after the start, so the quest is already under way when the script's win arrives.
    other.world.gameplayOnTop = c.onTop;
    other.world.subState = c.subState;
    other.manager->CompleteCurrentMission();
    EXPECT_EQ(q->state, Quest::kStateCompleted);
    EXPECT_EQ(other.world.Calls("hud onSuccessMission").size(), 1u);
    // The quest is completed directly, so no outro or other sub-state may be entered.
    EXPECT_TRUE(other.world.Calls("substate").empty());
  }
}

// The car's extra-time perk lengthens a timed high-score quest only; every other limit is the
// objective's own time.
TEST(QuestRun, TheExtraTimePerkLengthensOnlyTimedHighScoreQuests) {
  struct Case {
    const char* why;
    QuestSpec quest;
    float perk;  // 0: none
    // 10 s plus a perk of 5 gives 15. A limit of 0 stands for an untimed quest, and adding the
    // perk there would turn it into one of 5 s.
    float limit;
  };
  const Case cases[] = {
      {"a timed high score with the perk", {"q", "High Score", 0, 10}, 5.0f, 15.0f},
      {"a timed high score without it", {"q", "High Score", 0, 10}, 0.0f, 10.0f},
      {"an untimed high score", {"q", "High Score", 0, 0}, 5.0f, 0.0f},
      {"a speed quest", {"q", "Speed", 0, 10}, 5.0f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Missions missions(Config({c.quest}));
    // Set between building the world and starting the quest, because the limit is already fixed at
    // the start: it is read below without a single step.
    if (c.perk != 0.0f) OnlineGameConfig::SetCurrentCarPerk(17, c.perk);
    missions.Start("q");
    EXPECT_FLOAT_EQ(missions.manager->GetTimeLimit(), c.limit);
  }
}

// A stunt or jump goal is met by an aerial run total of exactly its amount, not one below it.
TEST(QuestRun, StuntAndJumpGoalsAreMetAtTheirAmount) {
  struct Case {
    const char* objective;
    int32_t combo;
    bool won;
  };
  const Case cases[] = {{"Stunt", 3, true}, {"Stunt", 2, false}, {"Jumps", 3, true}, {"Jumps", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.objective << " at " << c.combo);
    Missions missions(Config({{"q", c.objective, 3, 1}}));
    missions.Start("q");
    // The total stands from the first step on and does not grow, so the result depends on the
    // amount alone.
    missions.world.aerialTotal = c.combo;
    // 2.2 s, well past the limit of 1 s, so that the runs short of the goal end too.
    missions.Steps(110);
    EXPECT_TRUE(missions.manager->IsQuestEnded());
    EXPECT_EQ(missions.manager->WasQuestWon(), c.won);
  }
}

TEST(QuestRun, NothingRunsOutsideAPlayingGameplayState) {
  Missions missions(Config({{"q", "Speed", 0, 1}}));
  missions.Start("q");
  // First half: gameplay is on top but not in the playing sub-state. 100 steps are twice the time
  // limit, so a clock that ran would show.
  missions.world.subState = 1;
  missions.Steps(100);
  missions.world.subState = 2;
  // Second half: the playing sub-state is back, but another state covers gameplay.
  missions.world.gameplayOnTop = false;
  missions.Steps(100);
  EXPECT_FLOAT_EQ(missions.manager->GetElapsedTime(), 0.0f);
  // Not even the timer's warning may have been given in those 4 seconds.
  EXPECT_TRUE(missions.world.calls.empty());
}

TEST(QuestRun, TheEndSequenceWaitsForTheDelayAndTheStoppedCar) {
  // The limit equals one step of 20 ms, so the run ends almost at once and the rest of the test
  // deals with what comes after it.
  Missions missions(Config({{"q", "Speed", 0, 0.02f}}));
  missions.Start("q");
  // A motion state other than 0 means that the car has not come to rest.
  missions.world.motionState = 4;
  missions.Steps(2);
  QuestManager& m = *missions.manager;
  ASSERT_TRUE(m.IsQuestEnded());
  // The delay alone would be over by now, since 60 steps are enough for it in the other tests.
  // What holds the sequence back is the car.
  missions.Steps(60);
  EXPECT_FALSE(m.IsEndSequenceStarted()) << "the car still moves";
  missions.world.motionState = 0;
  // A single step suffices, because the delay went on running while the car was still moving.
  missions.Steps(1);
  EXPECT_TRUE(m.IsEndSequenceStarted());
  EXPECT_EQ(missions.world.Calls("car effects off").size(), 1u);
  // Further updates after the end sequence has started must not start it again.
  missions.Steps(60);
  EXPECT_EQ(missions.world.Calls("substate").size(), 1u) << "FinishRun once";
}

TEST(QuestRun, WithoutOutroTheQuestEndsAtOnceAndTheTimerWarningComesOncePerStart) {
  Missions missions(Config({{"q", "Speed", 0, 1}}));
  missions.Start("q");
  // Set after the start and before the end. A win then goes to sub-state 7 and completes the quest
  // directly, instead of passing through sub-state 5.
  missions.manager->SetNoOutro(true);
  missions.Steps(110);
  EXPECT_EQ(Watched(missions.world),
            (std::vector<std::string>{"hud SeeAnimatedTimer", "stop racer", "substate 7", "hud onSuccessMission",
                                      "end race", "crm finish_mission q true", "music win", "tutorial completed q"}));
  // A restart of the same start keeps the warning given.
  missions.world.calls.clear();
  // Begins the same quest again without a new start. What happens to the run before it depends on
  // its state: a completed one is left as it is, an unfinished one is reported as aborted.
  missions.manager->BeginCurrentQuest();
  // 0.6 s of a 1 s run, so it is still unfinished when the next call begins it again.
  missions.Steps(30);
  EXPECT_TRUE(missions.world.Calls("hud SeeAnimatedTimer").empty());
  EXPECT_EQ(missions.world.Calls("crm").size(), 0u) << "a completed run is not aborted";
  missions.manager->BeginCurrentQuest();
  EXPECT_EQ(missions.world.Calls("crm abort_mission q").size(), 1u) << "a started run left unfinished is";
}

TEST(QuestRun, ASecondEndOfTheSameRunChangesNothing) {
  Missions missions(Config({{"q", "Distance", 0, 0, 100}}));
  Quest* quest = missions.Start("q");
  QuestManager& m = *missions.manager;
  // The capital is deliberate: quest names are matched without regard to case.
  m.CompleteQuest(kovo::String("Q"));
  EXPECT_EQ(quest->state, Quest::kStateCompleted);
  const std::vector<std::string> once = Watched(missions.world);
  m.CompleteQuest(kovo::String("q"));
  // A failure after the completion must not overturn it or add to the losses.
  m.FailQuest(kovo::String("q"));
  EXPECT_EQ(Watched(missions.world), once) << "counted, told and played once";
  EXPECT_EQ(missions.profile.GetQuestProgress().GetCompletionCount(kovo::String("q")), 1);
  EXPECT_EQ(quest->state, Quest::kStateCompleted);

  // A failure counts the getaway losses; a completion resets them.
  m.StartQuest(quest);
  m.FailQuest(kovo::String("q"));
  // The new start has reopened the quest, so this time the failure counts.
  EXPECT_EQ(quest->state, Quest::kStateFailed);
  EXPECT_EQ(missions.profile.GetStat(kovo::profile::PlayerProfile::kGetawayLossesInARow), 1);
  EXPECT_EQ(missions.world.Calls("hud onFailedMission").size(), 1u);
  // Without another start the completion below would be ignored as a second end of the failed run.
  m.StartQuest(quest);
  m.CompleteQuest(kovo::String("q"));
  EXPECT_EQ(missions.profile.GetStat(kovo::profile::PlayerProfile::kGetawayLossesInARow), 0);
}

TEST(QuestRun, TheTournamentOfferHoldsTheRunUntilAnAnswer) {
  // The first and the second continue of a tier 1 run offer the same store item.
  Json::Value root = Config({{"q", "High Score", 0, 1}});
  // Offers are picked by how many continues the run has used, so each count needs its own member.
  // Both name the same item and add 10 seconds.
  Json::Value& offers = root["tournamentBalancing"]["TournamentContinueT1"];
  for (int continues : {0, 1}) {
    Json::Value member;
    member["continues"] = continues;
    member["WTOI"] = "continue_1";
    member["timeIncrease"] = 10;
    offers.append(member);
  }
  // The offer's "continue_1" refers to this item, which costs 50 coins. The store is shared by the
  // whole process and has to be filled before the offer is made.
  oi::OfflineStore::Get().SetItems({oi::StoreOfflineItem("continue_1", {"continue"}, 1,
                                                         {oi::StoreBillingMethod{{{"coins", 50.0f}}}})});
  Missions missions(root);
  // Enough for one continue and not for two: 60 - 50 leaves 10, and the second purchase is
  // refused.
  missions.profile.GetInventory().AddCoins(60);
  QuestManager& m = *missions.manager;
  // Mended: outside an offer the answers pop nothing.
  m.ContinueTournament();
  m.EndTournament();
  EXPECT_TRUE(missions.world.calls.empty());

  missions.Start("q");
  // 1.2 s, just past the limit. Instead of ending, the run waits with the pause state pushed until
  // the player answers.
  missions.Steps(60);
  EXPECT_FALSE(m.IsQuestEnded()) << "the run stays open";
  EXPECT_TRUE(m.IsTournamentOfferPending());
  EXPECT_EQ(missions.world.Calls("hud OnEndTimeTournament").size(), 1u);
  EXPECT_EQ(missions.world.Calls("push pause").size(), 1u);
  m.ContinueTournament();
  EXPECT_EQ(missions.profile.GetInventory().GetCoins(), 10);
  // The 10 seconds bought are added to the original limit of 1.
  EXPECT_FLOAT_EQ(m.GetTimeLimit(), 11.0f);
  EXPECT_EQ(m.GetContinuesUsed(), 1);
  // The answer takes the pushed state off again. It is the only thing that may do so, hence the
  // unchanged count after the second call.
  EXPECT_EQ(missions.world.Calls("pop").size(), 1u);
  m.ContinueTournament();
  EXPECT_EQ(missions.world.Calls("pop").size(), 1u) << "no second answer";

  // The next offer: the inventory refuses the purchase, the run ends as a win and still counts.
  missions.Steps(600);
  ASSERT_TRUE(m.IsTournamentOfferPending());
  m.ContinueTournament();
  EXPECT_TRUE(m.IsQuestEnded());
  EXPECT_TRUE(m.WasQuestWon());
  // The counter goes up with the answer, even though this purchase failed.
  EXPECT_EQ(m.GetContinuesUsed(), 2);
  // Empties the shared store so that the item does not reach the tests that run after this one.
  oi::OfflineStore::Get().ClearItems();
}

TEST(QuestRun, SpeedCamerasAndTheDistanceFinish) {
  Missions missions(Config({{"q", "Speed", 2, 30}}));
  Quest* quest = missions.Start("q");
  // The limit is set on the started quest itself, so the cameras read it from there.
  quest->objectives[0].speedPolice1 = 100.0f;
  // Just a non-null address to tell the player from other racers. No racer stands behind it, so
  // the camera check may compare the pointer but not read through it.
  RacerEntity* player = reinterpret_cast<RacerEntity*>(&missions);
  missions.world.playerEntity = player;
  QuestManager& m = *missions.manager;
  missions.world.carSpeed = 90.0f;
  EXPECT_FALSE(m.OnSpeedCamera(player)) << "below the limit";
  missions.world.carSpeed = 120.0f;
  // The speed is already above the limit here, so the refusal can come only from the racer.
  EXPECT_FALSE(m.OnSpeedCamera(nullptr)) << "not the player";
  EXPECT_TRUE(m.OnSpeedCamera(player));
  // The two refused calls have added nothing.
  EXPECT_EQ(m.GetSpeedTickets(), 1);

  Missions distance(Config({{"d", "Distance", 250, 0, 250}}));
  Quest* run = distance.Start("d");
  QuestManager& d = *distance.manager;
  distance.world.hasChunk = true;
  // The finish is worked out in whole chunks, so the chunk length acts as a divisor and a tiny one
  // is turned down.
  distance.world.chunkLength = 0.5f;
  d.PlaceDistanceFinish();
  EXPECT_TRUE(distance.world.Calls("finish").empty()) << "mended: a chunk under a metre places nothing";
  distance.world.chunkLength = 100.0f;
  distance.world.chunkIndex = 0;
  d.PlaceDistanceFinish();
  EXPECT_TRUE(distance.world.Calls("finish").empty()) << "100 m of chunks do not reach 200 m";
  // Chunk 1 ends at 200 m, the last whole chunk before the goal of 250 m. The remaining 50 m lie
  // in the next one, and the finish spans a metre on either side: 49 to 51.
  distance.world.chunkIndex = 1;
  d.PlaceDistanceFinish();
  EXPECT_EQ(distance.world.Calls("finish"), (std::vector<std::string>{"finish 49 51"}));
  EXPECT_TRUE(run->finishPlaced);
  // The quest's flag is set, so a repeated call places no second finish.
  d.PlaceDistanceFinish();
  EXPECT_EQ(distance.world.Calls("finish").size(), 1u);
}

TEST(QuestRun, PickUpsAddUpUntilTheRunEnds) {
  Missions missions(Config({{"q", "Distance", 0, 0, 100}}));
  missions.Start("q");
  QuestManager& m = *missions.manager;
  m.AddRunCoins(2.5f);
  missions.world.doubleBills = true;
  // The same pick-up as before now counts double: 2.5 + 5 = 7.5 in total.
  m.AddRunCoins(2.5f);
  m.AddRunCash(1.5f);
  m.AddRunEnergy(3.0f);
  // Points come in through the track services but end up in the same run's totals.
  m.GetTrackServices().AddPoints(7.0f);
  EXPECT_FLOAT_EQ(m.GetRunCoins(), 7.5f);
  EXPECT_FLOAT_EQ(m.GetRunCash(), 1.5f);
  EXPECT_FLOAT_EQ(m.GetRunEnergy(), 3.0f);
  EXPECT_FLOAT_EQ(m.GetRunPoints(), 7.0f);
  // The HUD gets each pick-up by itself and cut to a whole number, while the totals keep their
  // fractions. Energy and points cause no HUD call of this kind.
  EXPECT_EQ(missions.world.Calls("hud Add"),
            (std::vector<std::string>{"hud AddCoins 2", "hud AddCoins 5", "hud AddCash 1"}));
  // 200 m pass the goal of 100 m, and one step is enough to end the run.
  missions.world.stats.AddFloat(0, 200.0);
  missions.Steps(1);
  ASSERT_TRUE(m.IsQuestEnded());
  m.AddRunCoins(10.0f);
  m.AddRunCash(10.0f);
  // The second purse is closed in the same way: cash collected after the end goes through the same
  // check as coins.
  EXPECT_FLOAT_EQ(m.GetRunCoins(), 7.5f) << "ignored once ended";
}

// A race without a quest (the first start's tutorial race) has no end that pays its pick-ups: they
// neither count nor show on the HUD.
TEST(QuestRun, PickUpsWithoutAQuestNeitherCountNorShow) {
  Missions missions(Config({{"q", "Distance", 0, 0, 100}}));
  // The quest is configured but not started, which leaves the manager without a current one.
  QuestManager& m = *missions.manager;
  m.AddRunCoins(25.0f);
  m.AddRunCash(1.0f);
  m.AddRunEnergy(1.0f);
  EXPECT_FLOAT_EQ(m.GetRunCoins(), 0.0f);
  EXPECT_FLOAT_EQ(m.GetRunCash(), 0.0f);
  EXPECT_FLOAT_EQ(m.GetRunEnergy(), 0.0f);
  EXPECT_TRUE(missions.world.Calls("hud Add").empty());
}

// The HUD's completion call: an endless run (a High Score first objective) that completes once
// the player has earned stars anywhere is told "onFinishEndless"; every other completion is a
// success. The stars are counted before this completion is recorded.
TEST(QuestRun, ACompletionTellsTheHudOfASuccessOrTheEndOfAnEndlessRun) {
  struct Case {
    const char* why;
    const char* objective;
    const char* starredQuest;  // null: no stars anywhere
    const char* expected;
  };
  const Case cases[] = {
      {"an endless run with stars elsewhere", "High Score", "other", "hud onFinishEndless"},
      {"an endless run with stars of its own", "High Score", "q", "hud onFinishEndless"},
      {"an endless run before any star", "High Score", nullptr, "hud onSuccessMission"},
      {"another first objective with stars", "Distance", "other", "hud onSuccessMission"},
      {"no objective at all", "", "other", "hud onSuccessMission"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The second quest gives the stars a place apart from the quest being completed, because stars
    // on any quest are enough for the endless message.
    Missions missions(Config({{"q", c.objective, 0, 1}, {"other", "Distance"}}));
    if (c.starredQuest != nullptr) missions.profile.GetQuestProgress().SetStars(kovo::String(c.starredQuest), 1);
    Quest* quest = missions.Start("q");
    // Calls the completion step directly, so neither the clock nor the objective's rule has a part
    // in the result.
    missions.manager->OnQuestCompleted(quest);
    // The prefix "hud on" picks out the result messages, and comparing with a list of one also
    // rules out that both are sent.
    EXPECT_EQ(missions.world.Calls("hud on"), std::vector<std::string>{c.expected});
    EXPECT_EQ(quest->state, Quest::kStateCompleted);
    EXPECT_EQ(missions.profile.GetQuestProgress().GetCompletionCount(kovo::String("q")), 1);
  }
}

}  // namespace
