// The gameplay state's services reach the game's quest manager: its quest, its end, its result and
// a perfect start's time bonus, through the real manager.
#include <gtest/gtest.h>

#include "game/missions/tests/mission_test_world.h"
#include "game/race/tests/recording_score_services.h"
#include "game/states/gs_gameplay.h"

namespace {

using mission_test::Config;
using mission_test::Missions;

TEST(GameplayMissions, TheServicesEndTheManagersQuestAndGiveAPerfectStartItsBonus) {
  Missions missions(Config({{"hs", "High Score", 0, 60}, {"jumps", "Jumps", 3, 60}}));
  kovo::states::RunningGameplayServices services;
  EXPECT_FALSE(services.HasQuest());
  services.AwardPerfectStart();
  Quest* quest = missions.Start("hs");
  EXPECT_TRUE(services.HasQuest());
  EXPECT_TRUE(services.HasObjectiveKind(QuestObjective::kHighScore));
  services.AwardPerfectStart();
  EXPECT_FLOAT_EQ(missions.manager->GetTimeLimit(), 63.0f);
  missions.Start("jumps");
  services.AwardPerfectStart();
  EXPECT_FLOAT_EQ(missions.manager->GetTimeLimit(), 60.0f) << "a jumps quest gets a stunt, not time";

  missions.manager->StartQuest(quest);
  services.CompleteQuest();
  EXPECT_EQ(quest->state, Quest::kStateCompleted);
  EXPECT_TRUE(services.WasQuestSuccessful()) << "a completed quest is the run's result, however it was completed";
  missions.manager->StartQuest(quest);
  services.FailQuest();
  EXPECT_EQ(quest->state, Quest::kStateFailed);
  EXPECT_FALSE(services.WasQuestSuccessful()) << "and a failed one";
  services.SetQuestResult(true);
  EXPECT_TRUE(services.WasQuestSuccessful());
  services.ClearCurrentQuest();
  EXPECT_FALSE(services.HasQuest());
  EXPECT_FALSE(services.WasQuestSuccessful());
}

// A perfect start scores its mission kind's stunt on the game's score keeper: a jump for a Jumps
// quest, a takedown for a Destruction one, nothing for a High Score run (it gets time instead).
TEST(GameplayMissions, APerfectStartScoresTheMissionKindsStunt) {
  Missions missions(Config({{"hs", "High Score", 0, 60}, {"jumps", "Jumps", 3, 60}, {"wreck", "Destruction", 3, 60}}));
  RecordingScoreServices scores;
  ScoreKeeper keeper(&scores);
  kovo::states::RunningGameplayServices services;
  const struct {
    const char* quest;
    double jumps;
    double takedowns;
  } rows[] = {{"hs", 0, 0}, {"jumps", 1, 0}, {"wreck", 1, 1}};
  for (const auto& row : rows) {
    missions.Start(row.quest);
    services.AwardPerfectStart();
    EXPECT_EQ(keeper.GetRunStats().Get(ScoreKeeper::kNormalJump), row.jumps) << row.quest;
    EXPECT_EQ(keeper.GetRunStats().Get(ScoreKeeper::kTakedowns), row.takedowns) << row.quest;
  }
}

}  // namespace
