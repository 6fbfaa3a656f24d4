#pragma once

// The career of the default data: the quests a player picks on the main menu, each on an entry
// point of its own in the one map area, with the stars and coins a won race brings; the cars of
// the garage with their prices; and the texts the menu shows for them.
//
// The quests, in the menu's order, each a goal of its own that a car left to drive itself does
// not meet, each of its own length:
// - the ladder run ("quest_fixture"): take a traffic car down (a swipe into its side) within the
//   quest's seconds, the first quest of the ladder, whose win unlocks the next rung;
// - its second rung ("quest_ladder_2"): two stunts off the ramps (a swipe up on a ramp);
// - the getaway ("quest_getaway"): the police chase, won by staying ahead of the police through
//   their last calls, lost when they catch the car (slowed or wrecked in a call);
// - the boss fight ("quest_boss"): a boss car races the player, with its quick-time event;
// - the tutorial ("quest_tutorial"): one jump off a ramp, the quest that teaches the swipe up.

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace game_data::career {

inline constexpr const char* kAreaName = "Corvane";
inline constexpr const char* kLadderQuestId = "quest_fixture";
inline constexpr const char* kGetawayQuestId = "quest_getaway";
inline constexpr const char* kBossQuestId = "quest_boss";
inline constexpr const char* kTutorialQuestId = "quest_tutorial";
// The ladder's second rung, which a won ladder run unlocks.
inline constexpr const char* kLadderTwoQuestId = "quest_ladder_2";

// The run's score a car earns in a second by driving on its own (10 points a metre at about
// 90 km/h and the near misses of the traffic it passes: 24451 in the ladder run's 30 s): the
// second and third stars ask for more than that, a score only the run's takedowns, stunts and
// nitro add (the first star comes with the won objective).
inline constexpr int kCruiseScorePerSecond = 800;
inline constexpr int kSecondStarPercent = 110;
inline constexpr int kThirdStarPercent = 140;
// Coins of a won race: the fixed reward and the first, second and third star's (each star pays
// once, the first time it is won).
inline constexpr int kFixedCoins = 100;
inline constexpr int kStarCoins[3] = {150, 100, 150};
// What a player holds at the first start: too little for the garage's second car.
inline constexpr int kStartCoins = 0;

// The garage's cars besides the starting one: their names (their ids are the camel-case forms,
// which are also their definitions' entity names), their prices in coins, their top speeds, and
// the paint and body boxes (metres, the car's frame: x right, y back, z up) that tell them apart
// on the road. The first one is bought with one won race's coins, the last with an evening's
// (about twenty won races).
struct BodyBox {
  float lo[3];
  float hi[3];
};
struct GarageCar {
  const char* carName;
  const char* id;
  int coins;
  float topSpeedKmh;
  int colour[3];
  BodyBox body;
  BodyBox top;  // a second box on the body: the racer's rear wing, the phantom's cabin
};
inline constexpr GarageCar kGarageCars[] = {
    // Low, long and wide, with a wing over its tail.
    {"Racer", "racer", 150, 110.0f, {240, 220, 30}, {{-1.0f, -2.3f, 0.2f}, {1.0f, 2.3f, 0.8f}},
     {{-1.0f, 1.6f, 0.8f}, {1.0f, 2.2f, 1.1f}}},
    // Narrow, with a tall cabin.
    {"Phantom", "phantom", 3000, 140.0f, {60, 230, 110}, {{-0.8f, -2.0f, 0.2f}, {0.8f, 2.0f, 0.9f}},
     {{-0.7f, -0.6f, 0.9f}, {0.7f, 1.2f, 1.7f}}},
};

// The boss fight's boss: the player's chassis and physics under a paint of its own, kept out of
// the garage; its car name is the quest's "bossCar" (as the configuration reads it, camel-case).
// Car names compare without regard to case, so it is none of the garage's.
inline constexpr const char* kBossCarName = "shadow";
// Its definition is named as the car: the car's statistics and its nitro tank are both read from
// the configuration's entry of that name.
inline constexpr const char* kBossCarDefinition = kBossCarName;
inline constexpr int kBossColour[3] = {15, 15, 15};
// The boss's top speed: above the player's car's, so it pulls away while the player leads; at the
// half it drives at while it leads, below the player's, so the player catches it.
inline constexpr float kBossTopSpeedKmh = 120.0f;
// The boss's tuning: one hit of the player ends the duel and starts the quick-time event; the
// boss, slowed to half its speed while it leads by more than 4 m (about a car's length, centre to
// centre), lets the player catch it and stays at the player's front bumper through the event; it
// escapes only beyond 400 m.
inline constexpr float kBossMaxHealth = 1.0f;
inline constexpr int kBossSlowLeadMetres = 4;
inline constexpr int kBossSlowSpeedPercent = 50;
inline constexpr int kBossEscapeMetres = 400;

// The boss fight's length (s), and when in it the race script gives the duel up as lost: a few
// seconds before the time runs out, so that the player sees the car pushed aside and stopped.
inline constexpr int kBossQuestSeconds = 50;
inline constexpr int kBossDuelGiveUpMs = (kBossQuestSeconds - 6) * 1000;

// The race script's part of the boss fight: once the player has won the duel's quick-time event
// (tapped the boss off the road), the event ends, the boss steers off to the roadside, is wrecked
// there, and once the player has seen it go the mission is won. A duel not won by the give-up
// time ends lost: the player's car is the one steered aside, and it stops until the time runs out.
inline std::string BossFightScript() {
  return std::string("\n  if GetCurrentMissionID() == \"") + kBossQuestId +
         "\" then\n    local waited = 0\n"
         "    while not IsQteSuccess() and waited < " + std::to_string(kBossDuelGiveUpMs) +
         " do Wait(100) waited = waited + 100 end\n"
         "    if IsQteSuccess() then\n"
         "      print(\"race script: the boss duel's quick-time event is won\")\n"
         "      EndQte()\n      Wait(1500)\n      KillBossEnemy()\n      Wait(900)\n      CompleteCurrentMission()\n"
         "    else\n"
         "      print(\"race script: the boss duel's quick-time event is lost\")\n"
         "      EndQte()\n      Wait(1500)\n      KillBossEnemy()\n"
         "    end\n  end";
}

struct CareerQuest {
  const char* id;
  const char* titleId;
  const char* title;
  const char* entryPoint;
  const char* designIntention;
  const char* objective;
  int seconds;
  float amount;  // the objective's amount: takedowns, stunts or jumps (none for the chase and the boss)
  std::string extra;  // further members of the quest's record
};

// quick: the quests of the tests' variants of the data, which check other things than the career
// on a short race: the ladder run a speed test met at once, each quest a few seconds long.
inline std::vector<CareerQuest> Quests(bool quick = false) {
  if (quick) {
    return {
        {kLadderQuestId, "STR_CAREER_LADDER", "Ladder run", "Ladder Run", "General", "Speed", 6, 0.0f,
         R"(, "questUnlocked": ")" + std::string(kLadderTwoQuestId) + "\""},
        {kLadderTwoQuestId, "STR_CAREER_LADDER_2", "Ladder run 2", "", "General", "Speed", 8, 0.0f, ""},
        {kGetawayQuestId, "STR_CAREER_GETAWAY", "Getaway", "Getaway", "General", "Getaway", 6, 0.0f,
         R"(, "policeDistanceQTELose": 60, "lostPoliceDistance": 200, "speedPolice1": 50)"},
        {kBossQuestId, "STR_CAREER_BOSS", "Boss fight", "Boss", "Boss", "Boss beat", 12, 1.0f,
         R"(, "bossCar": ")" + std::string(kBossCarName) + R"(", "metersForBoss": 40)"},
        {kTutorialQuestId, "STR_CAREER_TUTORIAL", "Tutorial", "Tutorial", "Tutorial", "Distance", 6, 60.0f, ""},
    };
  }
  return {
      {kLadderQuestId, "STR_CAREER_LADDER", "Ladder run", "Ladder Run", "General", "Destruction", 30, 1.0f,
       R"(, "questUnlocked": ")" + std::string(kLadderTwoQuestId) + "\""},
      {kLadderTwoQuestId, "STR_CAREER_LADDER_2", "Ladder run 2", "", "General", "Stunt", 45, 2.0f, ""},
      {kGetawayQuestId, "STR_CAREER_GETAWAY", "Getaway", "Getaway", "General", "Getaway", 40, 0.0f,
       R"(, "policeDistanceQTELose": 60, "lostPoliceDistance": 200, "speedPolice1": 70)"},
      {kBossQuestId, "STR_CAREER_BOSS", "Boss fight", "Boss", "Boss", "Boss beat", kBossQuestSeconds, 1.0f,
       R"(, "bossCar": ")" + std::string(kBossCarName) + R"(", "metersForBoss": 40)"},
      {kTutorialQuestId, "STR_CAREER_TUTORIAL", "Tutorial", "Tutorial", "Tutorial", "Jumps", 35, 1.0f, ""},
  };
}

// The seconds of driving a quest's stars are scored over: the quest's own, but the boss fight's
// race ends with the won duel, a few seconds in (its won race scores about 3,900, 4,400 as a second race).
inline constexpr int kBossScoreSeconds = 6;
inline int ScoreSeconds(const CareerQuest& quest) {
  return std::string(quest.objective) == "Boss beat" ? kBossScoreSeconds : quest.seconds;
}
// The score of a quest's second and third star.
inline int SecondStarScore(const CareerQuest& quest) {
  return ScoreSeconds(quest) * kCruiseScorePerSecond * kSecondStarPercent / 100;
}
inline int ThirdStarScore(const CareerQuest& quest) {
  return ScoreSeconds(quest) * kCruiseScorePerSecond * kThirdStarPercent / 100;
}

// The game's texts with the quests' titles added.
inline std::vector<std::pair<std::string, std::string>> WithTexts(std::vector<std::pair<std::string, std::string>> texts) {
  for (const CareerQuest& quest : Quests()) texts.emplace_back(quest.titleId, quest.title);
  return texts;
}

// The game configuration's members "quests", "questReward", "mapAreas" and "entryPoints", and the
// garage's cars to append to "cars" (each a ", " and a member); quick: the tests' short quests.
inline std::string QuestsConfig(bool quick = false) {
  std::string quests;
  std::string rewards;
  std::string entries;
  int index = 0;
  for (const CareerQuest& quest : Quests(quick)) {
    const std::string sep = index++ == 0 ? "" : ", ";
    quests += sep + "\"q" + std::to_string(index) + "\": {\"questId\": \"" + quest.id + "\", \"designIntention\": \"" +
              quest.designIntention + "\", \"tierLv\": 1, \"objective1\": \"" + quest.objective +
              "\", \"questName\": \"" + quest.title + "\", \"questTitleText\": \"" + quest.titleId + "\"" + quest.extra +
              "}";
    std::string stars;
    for (int star = 0; star < 3; ++star) {
      stars += ", \"star" + std::to_string(star + 1) + "\": {\"softCurrency\": " + std::to_string(kStarCoins[star]) + "}";
    }
    char amount[32];
    std::snprintf(amount, sizeof(amount), "%.1f", quest.amount);
    rewards += sep + "\"" + quest.id + "\": {\"objectives\": {\"objAmount1\": " + amount + ", \"time\": " +
               std::to_string(quest.seconds) + ", \"distance\": " + amount + ", \"objAmount2\": " +
               std::to_string(SecondStarScore(quest)) + ", \"objAmount3\": " + std::to_string(ThirdStarScore(quest)) +
               "}, \"fixedReward\": {\"softCurrency\": " + std::to_string(kFixedCoins) + "}" + stars + "}";
    if (quest.entryPoint[0] == '\0') continue;
    if (!entries.empty()) entries += ", ";
    entries += std::string("{\"entryPoint\": \"") + quest.entryPoint + "\", \"areaName\": \"" + kAreaName +
               "\", \"atStart\": \"Yes\", \"idQuestInit\": \"" + quest.id + "\"}";
  }
  return "\"quests\": {" + quests + "}, \"questReward\": {" + rewards + "}, \"mapAreas\": {\"areas\": [{\"areaId\": \"" +
         kAreaName + "\", \"areaName\": \"" + kAreaName + "\", \"tierRelated\": 1}], \"entryPoints\": [" + entries + "]}";
}

// The garage's further cars as members of "cars": each priced in coins by the store's item
// "<id>_fm".
inline std::string GarageCarsConfig(int accelerationMs) {
  std::string members;
  int index = 2;
  for (const GarageCar& car : kGarageCars) {
    char speed[32];
    std::snprintf(speed, sizeof(speed), "%.1f", car.topSpeedKmh);
    members += std::string(", \"") + car.id + "\": {\"carName\": \"" + car.carName + "\", \"tier\": \"Tier 1\", \"index\": " +
               std::to_string(index++) + ", \"topSpeedKmh\": " + speed + ", \"accelerationMilliseconds\": " +
               std::to_string(accelerationMs) + ", \"nitroTankGameUnit\": 300, \"initialMetascore\": 120}";
  }
  return members;
}

// The boss car's statistics as a member of "cars", keyed by its name; the offline store sells no
// item of it, so the garage never lists it.
inline std::string BossCarConfig(int accelerationMs) {
  char speed[32];
  std::snprintf(speed, sizeof(speed), "%.1f", kBossTopSpeedKmh);
  return std::string(", \"") + kBossCarDefinition + "\": {\"carName\": \"" + kBossCarName +
         "\", \"tier\": \"Tier 1\", \"index\": 99, \"topSpeedKmh\": " + speed + ", \"accelerationMilliseconds\": " +
         std::to_string(accelerationMs) + ", \"nitroTankGameUnit\": 300, \"initialMetascore\": 100}";
}

// The level design of the career's quests besides the getaway's ("Getaway_Tier_1"): the boss's
// and the tutorial's tracks, one slot each over the same road chunks; members of the file's object.
inline std::string LevelDesignMembers() {
  return R"("Boss_Tier_1": [{"bkg": "beach", "intS": 1, "intE": 1, "type": "Normal"}],)"
         R"( "Tutorial": [{"bkg": "beach", "intS": 1, "intE": 1, "type": "Normal"}])";
}

// The offline store's catalogue the game reads when it starts offline, beside the game
// configuration: the garage's cars for coins.
inline constexpr const char* kStoreCatalogueFile = "offline_store.json";
// The offline store's catalogue of the default data: the garage's cars for coins.
inline std::string StoreCatalogue() {
  std::string items;
  for (const GarageCar& car : kGarageCars) {
    if (!items.empty()) items += ",";
    items += std::string(R"({"item":")") + car.id + R"(_fm","quantity":1,"replaced_quantity":0,"category":["car"],)"
             R"("billing_methods":[{"name":"coins","type":"soft","price":[{"currency":"coins","price":)" +
             std::to_string(car.coins) + R"(}],"replaced_price":[]}]})";
  }
  return R"({"promotion":null,"items":[)" + items + "]}";
}

}  // namespace game_data::career
