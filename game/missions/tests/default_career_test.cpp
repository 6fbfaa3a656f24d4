// The default data's career read by the quest manager: quests a player must play for, each of its
// own length and goal, and rewards that buy the garage's cars in an evening of races.
#include <gtest/gtest.h>

#include <json/reader.h>

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "data/career.h"
#include "game/missions/tests/mission_test_world.h"

namespace {

namespace career = game_data::career;
using mission_test::Missions;

Json::Value CareerConfig() {
  const std::string text = "{" + career::QuestsConfig() + "}";
  Json::Value root;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
  return root;
}

// Plays the quest's race to its end in steps of 20 ms, the run's takedowns and stunts set from the
// start. The run's end, without the police chase of the real race.
void PlayToTheEnd(Missions& missions, int32_t destruction, int32_t aerial) {
  missions.world.destructionTotal = destruction;
  missions.world.aerialTotal = aerial;
  const int steps = static_cast<int>(missions.manager->GetTimeLimit() * 50.0f) + 10;
  for (int i = 0; i < steps && !missions.manager->IsQuestEnded(); ++i) missions.manager->Update(20);
}

// Each quest is a race of half a minute to a minute, none as long as another, with a goal (an
// objective and its amount) and a second star's score of its own.
TEST(DefaultCareer, EachQuestHasItsOwnGoalLengthAndScore) {
  std::set<int> lengths;
  std::set<std::pair<std::string, float>> goals;
  std::set<int> scores;
  for (const career::CareerQuest& quest : career::Quests()) {
    SCOPED_TRACE(quest.id);
    EXPECT_GE(quest.seconds, 30);
    EXPECT_LE(quest.seconds, 60);
    lengths.insert(quest.seconds);
    goals.insert({quest.objective, quest.amount});
    scores.insert(career::SecondStarScore(quest));
    EXPECT_GT(career::SecondStarScore(quest), career::ScoreSeconds(quest) * career::kCruiseScorePerSecond)
        << "the second star asks for more than the car scores driving alone";
    EXPECT_GT(career::ThirdStarScore(quest), career::SecondStarScore(quest));
  }
  const size_t count = career::Quests().size();
  EXPECT_EQ(lengths.size(), count);
  EXPECT_EQ(goals.size(), count);
  EXPECT_EQ(scores.size(), count);

  // The manager reads each quest's time limit from the configuration.
  Missions missions(CareerConfig());
  for (const career::CareerQuest& quest : career::Quests()) {
    missions.Start(quest.id);
    EXPECT_FLOAT_EQ(missions.manager->GetTimeLimit(), static_cast<float>(quest.seconds)) << quest.id;
  }
}

// A car left to drive itself meets no quest's goal: the time runs out and the run is lost. The
// goal's takedowns or stunts win it. (The getaway's police, which catch the starting car, and the
// boss's duel are the race's own; here neither ends the run.)
TEST(DefaultCareer, NoGoalIsMetByDrivingAloneAndPlayMeetsIt) {
  struct Case {
    const char* quest;
    int32_t destruction, aerial;  // the play that meets the goal
  };
  const Case cases[] = {{career::kLadderQuestId, 1, 0},
                        {career::kLadderTwoQuestId, 0, 2},
                        {career::kTutorialQuestId, 0, 1},
                        {career::kBossQuestId, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quest);
    {
      Missions missions(CareerConfig());
      missions.Start(c.quest);
      PlayToTheEnd(missions, 0, 0);
      EXPECT_TRUE(missions.manager->IsQuestEnded());
      EXPECT_FALSE(missions.manager->WasQuestWon()) << "nothing done, nothing won";
    }
    if (c.destruction + c.aerial == 0) continue;  // the boss is beaten in its duel only
    {
      Missions missions(CareerConfig());
      missions.Start(c.quest);
      PlayToTheEnd(missions, c.destruction, c.aerial);
      EXPECT_TRUE(missions.manager->IsQuestEnded());
      EXPECT_TRUE(missions.manager->WasQuestWon());
    }
    if (c.destruction + c.aerial > 1) {
      Missions missions(CareerConfig());
      missions.Start(c.quest);
      PlayToTheEnd(missions, c.destruction > 0 ? c.destruction - 1 : 0, c.aerial > 0 ? c.aerial - 1 : 0);
      EXPECT_FALSE(missions.manager->WasQuestWon()) << "one short of the goal";
    }
  }
}

// An evening of races buys every car of the garage: a player who wins two races of three (the
// lost ones pay nothing), each won one with a little more than driving alone scores (its second
// star), owns every car within three dozen races, the quests taken in the menu's order. The
// dearest car is not a gift either: a handful of races does not buy it.
TEST(DefaultCareer, AnEveningOfRacesBuysEveryCar) {
  Missions missions(CareerConfig());
  kovo::profile::PlayerInventory& inventory = missions.profile.GetInventory();
  inventory.AddCoins(career::kStartCoins);
  const std::vector<career::CareerQuest> quests = career::Quests();
  size_t bought = 0;
  int races = 0;
  int firstCarAt = 0;
  int lastCarAt = 0;
  for (; races < 60 && bought < std::size(career::kGarageCars); ++races) {
    const career::CareerQuest& quest = quests[static_cast<size_t>(races) % quests.size()];
    Quest* q = missions.Start(quest.id);
    ASSERT_NE(q, nullptr) << quest.id;
    const bool won = races % 3 != 2;
    missions.world.distanceCoins = static_cast<uint32_t>(career::SecondStarScore(quest));
    missions.manager->Update(1000);
    if (won) {
      missions.manager->CompleteQuest(kovo::String(quest.id));
    } else {
      missions.manager->FailQuest(kovo::String(quest.id));
    }
    missions.manager->GrantRunRewards(q);
    while (bought < std::size(career::kGarageCars) && inventory.GetCoins() >= career::kGarageCars[bought].coins) {
      ASSERT_TRUE(inventory.ConsumeCoins(career::kGarageCars[bought].coins));
      ++bought;
      if (bought == 1) firstCarAt = races + 1;
      lastCarAt = races + 1;
    }
  }
  EXPECT_EQ(bought, std::size(career::kGarageCars));
  EXPECT_EQ(firstCarAt, 1) << "the first won race buys the garage's first car";
  EXPECT_LE(lastCarAt, 36) << "every car within an evening's three dozen races";
  EXPECT_GE(lastCarAt, 10) << "the dearest car is the evening's goal, not the first races' gift";
}

}  // namespace
