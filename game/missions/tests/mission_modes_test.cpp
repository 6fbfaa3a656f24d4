// The mission modes: the getaway difficulty, the restriction and daily cars, the race and menu
// libraries, and the store's continue and skip offers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "game/missions/mission_modes.h"
#include "game/missions/tests/mission_test_world.h"
#include "libs/oi/offline_store.h"
#include "libs/orlet/random.h"

namespace {

using mission_test::Missions;
using mission_test::QuestSpec;

constexpr int64_t kDaySeconds = 86400;

// A car entry: display name (its id is the camel-case form), tier, ordering index and metascore
// (with a metascore multiplier of 0 the car's metascores are its initial one).
void AddCar(Json::Value* root, const std::string& name, const char* tier, int index, double metascore,
            double speed = 100.0) {
  // This gives the camel-case id for one-word names that begin with a capital, T1 to t1. Spaces
  // would stay in the id, so the tests pass single words.
  std::string id = name;
  id[0] = static_cast<char>(id[0] - 'A' + 'a');
  Json::Value& car = (*root)["cars"][id];
  car["carName"] = name;
  car["tier"] = tier;
  car["index"] = index;
  car["initialMetascore"] = metascore;
  car["topSpeedKmh"] = speed;
}

// One area of tier 1 with a chain of two quests at the named entry point; the second names its car
// in the data when key is given.
Json::Value OneAreaConfig(const char* entryPoint, const char* key = nullptr) {
  Json::Value root = mission_test::Config({{"R1", "Distance", 0, 0, 0, 1, "R2"}, {"R2", "Distance", 0, 0, 0, 1}});
  // R2 carries the preset and R1 none, so one configuration has a quest to draw a car for and a
  // quest to leave alone.
  if (key != nullptr) root["quests"][1][key] = "Preset Car";
  root["mapAreas"]["areas"][0]["areaId"] = "idA";
  root["mapAreas"]["areas"][0]["areaName"] = "A";
  Json::Value entry;
  entry["entryPoint"] = entryPoint;
  entry["areaName"] = "A";
  entry["idQuestInit"] = "R1";
  entry["atStart"] = "Yes";
  root["mapAreas"]["entryPoints"].append(entry);
  root["modifier"]["metascoreMultiplier"]["value"] = 0;
  return root;
}

// The quest must be in the configuration, as FindQuest's result is used without a check.
std::string CarOf(Missions& missions, const char* quest, bool restriction) {
  const Quest* q = missions.manager->FindQuest(kovo::String(quest));
  return (restriction ? q->carRes : q->carTry).ToStdString();
}

// The margin is the car's power less policePower, and an offset counts as reached when the margin
// equals it or is smaller. Against 150 the margin is 200 - 150 = 50, already difficulty 2; against
// 149 it is 51 and the difficulty stays 1. Against 300 it is -100, below the smallest offset,
// which gives 4.
TEST(MissionModes, GetawayDifficultyFromTheMarginOverThePolice) {
  struct Case {
    const char* why;
    double policePower;
    int32_t expected;
  };
  // The car's power is its speed, 200 (no power tables); offsets 50, 20 and 5.
  const Case cases[] = {
      {"far stronger than the police", 100.0, 1}, {"at the medium offset", 150.0, 2}, {"at the hard offset", 180.0, 3},
      {"at the extreme offset", 195.0, 4},        {"weaker than the police", 300.0, 4}, {"just above medium", 149.0, 1},
  };
  for (const Case& c : cases) {
    Json::Value root = mission_test::Config({{"g", "Getaway"}, {"d", "Distance"}});
    root["quests"][1]["difficulty"] = 7;
    root["questReward"]["g"]["objectives"]["policePower"] = c.policePower;
    root["globals"]["difficulty_medium_offset"] = 50;
    root["globals"]["difficulty_hard_offset"] = 20;
    root["globals"]["difficulty_extreme_offset"] = 5;
    AddCar(&root, "Alpha", "Tier 1", 1, 0.0, 200.0);
    Missions missions(root);
    missions.profile.GetInventory().SetCurrentCar("Alpha");
    EXPECT_EQ(GetQuestDifficulty(missions.manager->FindQuest(kovo::String("g"))), c.expected) << c.why;
    EXPECT_EQ(GetQuestDifficulty(missions.manager->FindQuest(kovo::String("d"))), 7) << "not a getaway";
  }
  EXPECT_EQ(GetQuestDifficulty(nullptr), 0);
}

// Cars rank by index here; their metascores are all 0. T1 to T4 fill the list from the tier alone
// and T1 is left out. T1 to T3 are too few, so the highest indices of all five cars count: O101,
// O100 and T3. Two cars and one make three, under the four needed.
TEST(MissionModes, RestrictionCarsComeFromTheStrongestCandidates) {
  struct Case {
    const char* why;
    int tierCars;   // tier 1 cars, indices 1 ...
    int otherCars;  // tier 2 cars, indices 100 ...
    std::set<std::string> candidates;
  };
  const Case cases[] = {
      {"four tier cars: the three highest of the tier", 4, 2, {"t2", "t3", "t4"}},
      {"three tier cars: the three highest of all cars", 3, 2, {"t3", "o100", "o101"}},
      {"fewer than four cars in all: no restriction", 2, 1, {}},
  };
  for (const Case& c : cases) {
    Json::Value root = OneAreaConfig("Restriction Run", "carRes");
    for (int i = 1; i <= c.tierCars; ++i) AddCar(&root, "T" + std::to_string(i), "Tier 1", i, 0.0);
    for (int i = 0; i < c.otherCars; ++i) AddCar(&root, "O" + std::to_string(100 + i), "Tier 2", 100 + i, 0.0);
    Missions missions(root);
    std::set<std::string> drawn;
    // Thirty fixed days have to bring up each candidate at least once, since the sets are compared
    // for equality below.
    for (int day = 0; day < 30; ++day) {
      missions.profile.SetClock(1700000000 + day * kDaySeconds);
      missions.manager->AssignRestrictionRunCars();
      const std::string car = CarOf(missions, "R1", true);
      missions.manager->AssignRestrictionRunCars();
      EXPECT_EQ(CarOf(missions, "R1", true), car) << c.why << ": the same day gives the same car";
      // An empty name means no restriction; leaving it out keeps the set empty for the third case.
      if (!car.empty()) drawn.insert(car);
      EXPECT_EQ(CarOf(missions, "R2", true), "presetCar") << c.why << ": a car from the data is kept";
    }
    EXPECT_EQ(drawn, c.candidates) << c.why;
    EXPECT_EQ(missions.manager->FindQuest(kovo::String("R1"))->hasCarRes, !c.candidates.empty()) << c.why;
  }
}

// With O at 50, all six of S1 to S6 are stronger, so the list is the weakest four of them, 60 to
// 90. With O at 105 just S6 at 110 is stronger, so the list falls back to the top of all cars, the
// owned one included: S4 90, S5 100, O 105, S6 110. W at 10 is in neither.
TEST(MissionModes, DailyCarsChangeWithTheCompletionCountOnly) {
  struct Case {
    const char* why;
    double ownedMetascore;
    std::set<std::string> candidates;
    std::vector<std::string> byMetascore;  // the candidates before the shuffle
  };
  // Cars S1..S6 of metascores 60 ... 110 and W of 10; the player owns O.
  const Case cases[] = {
      {"five or more stronger cars: the four weakest of them", 50.0, {"s1", "s2", "s3", "s4"}, {"s1", "s2", "s3", "s4"}},
      {"fewer stronger cars: the four strongest of all", 105.0, {"s4", "s5", "o", "s6"}, {"s4", "s5", "o", "s6"}},
  };
  for (const Case& c : cases) {
    Json::Value root = OneAreaConfig("Daily Run", "carTry");
    for (int i = 1; i <= 6; ++i) AddCar(&root, "S" + std::to_string(i), "Tier 1", i, 50.0 + 10.0 * i);
    AddCar(&root, "W", "Tier 1", 0, 10.0);
    AddCar(&root, "O", "Tier 1", 0, c.ownedMetascore);
    std::vector<std::string> byCount;
    {
      // The inner block ends this world before the second player's is built. Its destructor
      // empties the process-wide configuration, which would otherwise be taken from a world still
      // in use.
      Missions missions(root);
      missions.profile.GetInventory().AddCar("o");
      std::set<std::string> drawn;
      for (int count = 0; count < 40; ++count) {
        missions.profile.GetQuestProgress().SetCompletionCount(kovo::String("R1"), count);
        missions.manager->AssignDailyRunCars();
        byCount.push_back(CarOf(missions, "R1", false));
        // The date moves between the two assignments while the count stays, so a draw that
        // depended on the day would show up as a different car.
        missions.profile.SetClock(1700000000 + (count + 3) * kDaySeconds);
        missions.manager->AssignDailyRunCars();
        EXPECT_EQ(CarOf(missions, "R1", false), byCount.back()) << c.why << ": another day, the same count";
        drawn.insert(byCount.back());
        EXPECT_EQ(CarOf(missions, "R2", false), "presetCar") << c.why << ": a car from the data is kept";
      }
      EXPECT_EQ(drawn, c.candidates) << c.why;
    }
    // Count n takes the car at n mod 4 of the candidates shuffled with the seed n / 4 + 328.
    for (int count = 0; count < 40; ++count) {
      std::vector<CarChoice> shuffled;
      for (const std::string& car : c.byMetascore) shuffled.push_back({0, kovo::String(car.c_str())});
      // Integer division gives four counts in a row the same seed: counts 4 to 7 use 1 + 328 = 329
      // and take positions 0 to 3, so all four cars come once before the next shuffle.
      orlet::Random random(static_cast<uint32_t>(count / 4 + 328));
      ShuffleCarChoices(&shuffled, random);
      EXPECT_EQ(byCount[count], shuffled[count % 4].car.ToStdString()) << c.why << " count " << count;
    }
    // Another player with the same counts and car list gets the same cars.
    Missions other(root);
    other.profile.GetInventory().AddCar("o");
    for (int count = 0; count < 40; ++count) {
      other.profile.GetQuestProgress().SetCompletionCount(kovo::String("R1"), count);
      other.manager->AssignDailyRunCars();
      EXPECT_EQ(CarOf(other, "R1", false), byCount[count]) << c.why << " count " << count;
    }
  }
  // Fewer than five cars in all: no car is lent.
  Json::Value root = OneAreaConfig("Daily Run");
  for (int i = 1; i <= 4; ++i) AddCar(&root, "S" + std::to_string(i), "Tier 1", i, 50.0 + 10.0 * i);
  Missions missions(root);
  missions.manager->AssignDailyRunCars();
  EXPECT_EQ(CarOf(missions, "R1", false), "");
  EXPECT_FALSE(missions.manager->FindQuest(kovo::String("R1"))->hasCarTry);
}

TEST(MissionModes, ShuffleSwapsEachPositionWithADraw) {
  std::vector<CarChoice> choices = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}};
  // Both generators have one seed: the shuffle draws from the first, and the second replays the
  // same draws for the swaps by hand.
  orlet::Random random(328), again(328);
  ShuffleCarChoices(&choices, random);
  // The same swaps by hand from the same draws.
  std::vector<std::string> expected = {"a", "b", "c", "d"};
  // Position 0 takes no draw, so four cars use three. The remainder keeps the partner within 0 to
  // k: a draw of 7 at k = 2 gives 7 mod 3 = 1 and swaps the third car with the second, while a
  // remainder of k leaves the car in place.
  for (size_t k = 1; k < expected.size(); ++k) std::swap(expected[k], expected[again.Next() % (k + 1)]);
  for (size_t k = 0; k < choices.size(); ++k) EXPECT_EQ(choices[k].car.ToStdString(), expected[k]);
  std::vector<CarChoice> none;
  ShuffleCarChoices(&none, random);
  EXPECT_TRUE(none.empty());
}

std::vector<std::string> Names(const std::vector<kovo::String>& list) {
  std::vector<std::string> names;
  for (const kovo::String& name : list) names.push_back(name.ToStdString());
  return names;
}

// The slot range includes both ends. Slot 0 of the text below gives its library and chunks 1 to 3;
// slot 1, with the empty range 5 to 4, its library alone; slot 2, whose range is too long, no
// chunks; slot 3 chunk 2. The backgrounds of slots 2 and 3 are not in Data, which leaves an empty
// name in the library's place.
TEST(MissionModes, RaceLibrariesWalkTheSlotsInsideTheList) {
  struct Case {
    const char* why;
    int startingChunk, endingChunk;
    std::vector<std::string> slotLibraries;  // between the menu car and the boss car
  };
  const Case cases[] = {
      {"every slot; one ending below its start, one too long, one without a library", 0, 3,
       {"lib_beach", "chunk1_", "chunk2_", "chunk3_", "lib_tunnel", "", "", "chunk2_"}},
      {"a start of -1 walks from the first slot", -1, 1, {"lib_beach", "chunk1_", "chunk2_", "chunk3_", "lib_tunnel"}},
      {"an end past the list stops at its last slot", 3, 1000, {"", "chunk2_"}},
      {"a range outside the list gives no slots", 5, 9, {}},
  };
  for (const Case& c : cases) {
    Json::Value root = mission_test::Config({{"q", "Distance"}});
    root["quests"][0]["startingChunk"] = c.startingChunk;
    root["quests"][0]["endingChunk"] = c.endingChunk;
    root["quests"][0]["bossCar"] = "Boss Car";
    Missions missions(root);
    QuestManager& m = *missions.manager;
    Quest* quest = m.FindQuest(kovo::String("q"));
    // Asking the manager for the key puts the slots under the name it looks them up by.
    const std::string key = QuestManager::GetLevelDesignKey(*quest).ToStdString();
    // Data spells Beach where the slot has beach, so the library lookup must ignore case.
    m.LoadLevelDesignText("{\"" + key +
                          R"(": [{"bkg": "beach", "intS": 1, "intE": 3}, {"bkg": "tunnel", "intS": 5, "intE": 4},)"
                          R"( {"bkg": "forest", "intS": 1, "intE": 5000}, {"bkg": "hills", "intS": 2, "intE": 2}],)"
                          R"( "Data": [{"bkg": "Beach", "lib": "lib_beach"}, {"bkg": "tunnel", "lib": "lib_tunnel"}]})");
    missions.profile.GetInventory().SetCurrentCar("My Car");
    m.MakeQuestCurrent(quest);
    // The leftover entry shows that the call replaces the list instead of adding to it.
    std::vector<kovo::String> libraries = {"stale"};
    m.GetRaceLibraries(&libraries);
    std::vector<std::string> expected = {"fordMustangGTFastback"};
    expected.insert(expected.end(), c.slotLibraries.begin(), c.slotLibraries.end());
    expected.insert(expected.end(), {"bossCar", "myCar", "gameplay"});
    EXPECT_EQ(Names(libraries), expected) << c.why;
    // A lent car replaces the player's.
    quest->carTry = "lentCar";
    m.GetRaceLibraries(&libraries);
    EXPECT_EQ(Names(libraries)[libraries.size() - 2], "lentCar") << c.why;
  }
}

// Without a quest there are no slots and no boss car, and without a current car its entry is left
// out, not empty. One vector serves all the calls, so a call that appended would fail.
TEST(MissionModes, LibrariesWithoutAQuestAndOfTheMenus) {
  Missions missions;
  std::vector<kovo::String> libraries;
  missions.manager->GetRaceLibraries(&libraries);
  EXPECT_EQ(Names(libraries), (std::vector<std::string>{"fordMustangGTFastback", "gameplay"}));
  missions.manager->GetMenuLibraries(&libraries);
  EXPECT_EQ(Names(libraries), (std::vector<std::string>{"fordMustangGTFastback"}));
  // The space and the hyphen drop out of the library name, the first letter becomes small and the
  // other capitals stay.
  missions.profile.GetInventory().SetCurrentCar("Red Fox GT-2");
  missions.manager->GetMenuLibraries(&libraries);
  EXPECT_EQ(Names(libraries), (std::vector<std::string>{"fordMustangGTFastback", "redFoxGT2"}));
  missions.manager->GetRaceLibraries(&libraries);
  EXPECT_EQ(Names(libraries), (std::vector<std::string>{"fordMustangGTFastback", "redFoxGT2", "gameplay"}));
}

oi::StoreOfflineItem StoreItem(const char* name, const char* category, int32_t quantity, const char* currency,
                               float price) {
  return oi::StoreOfflineItem(name, {category}, quantity, {oi::StoreBillingMethod{{{currency, price}}}});
}

TEST(MissionModes, TournamentContinueOffersByContinuesUsed) {
  Json::Value root = mission_test::Config({{"q", "High Score", 0, 1, 0, 2}});
  // The key ends in the running quest's tier, 2 for q. An entry applies when its continues value
  // equals the number already used.
  Json::Value& offers = root["tournamentBalancing"]["TournamentContinueT2"];
  offers["a"]["continues"] = 0;
  offers["a"]["WTOI"] = "wt_first";
  offers["a"]["timeIncrease"] = 10;
  offers["b"]["continues"] = 1;
  offers["b"]["WTOI"] = "wt_second";
  offers["b"]["timeIncrease"] = 20;
  root["tournamentBalancing"]["TournamentContinue"]["a"]["WTOI"] = "wt_none";
  // The store list is shared by the whole process, so the test clears it again at its end.
  oi::OfflineStore::Get().SetItems({StoreItem("wt_first", "continue", 1, "coins", 100.0f),
                                    StoreItem("wt_second", "continue", 1, "cash", 5.5f),
                                    StoreItem("wt_none", "continue", 1, "coins", 7.0f)});
  Missions missions(root);
  QuestManager& m = *missions.manager;
  const oi::StoreOfflineItem* item = nullptr;
  TournamentContinueOffer offer = m.GetTournamentContinueOffer(&item);
  EXPECT_EQ(offer.storeItem, "wt_none") << "without a quest the key has no tier";
  missions.Start("q");
  missions.profile.GetInventory().AddCoins(1000);
  struct Step {
    const char* item;
    const char* currency;
    int32_t price;
    float timeIncrease;
  };
  // The cash price 5.5 is cut to 5. The empty third step is for two continues used, which has no
  // entry.
  const Step steps[] = {{"wt_first", "coins", 100, 10.0f}, {"wt_second", "cash", 5, 20.0f}, {"", "", 0, 0.0f}};
  // A pass reads the offer for the continues used so far, then lets the time run out: 5000 steps
  // of 20 ms are 100 s, more than the quest's time of 1 or the 10 and 20 that the continues add.
  // Buying then moves the next pass to the next entry.
  for (int used = 0; used < 3; ++used) {
    offer = m.GetTournamentContinueOffer(&item);
    EXPECT_EQ(offer.storeItem, steps[used].item) << used;
    // On the third pass the pointer still holds the second item, so the manager has to set it back
    // to null.
    EXPECT_EQ(item != nullptr, used < 2) << used;
    if (used < 2) {
      EXPECT_EQ(offer.currency, steps[used].currency) << used;
      EXPECT_EQ(offer.price, steps[used].price) << used;
      EXPECT_EQ(offer.timeIncrease, steps[used].timeIncrease) << used;
    }
    EXPECT_EQ(offer.continuesUsed, used);
    EXPECT_EQ(offer.highestContinueCount, 1);
    // The run's time ends: the offer holds it; the answer buys the continue.
    missions.Steps(5000);
    if (used < 2) {
      ASSERT_TRUE(m.IsTournamentOfferPending()) << used;
      m.ContinueTournament();
    }
  }
  EXPECT_TRUE(m.IsQuestEnded()) << "no third continue: the run ends";
  oi::OfflineStore::Get().ClearItems();
}

// Seconds are rounded up to minutes and compared with the quantities: 50 s is 1 and 61 s is 2,
// both covered by 5; 1800 s is 30, which of the skip items 60 alone covers; 10000 s is 167, beyond
// them all. Prices are cut to whole numbers, 4.9 to 4.
TEST(MissionModes, SkipOffersByQuantityAndPrice) {
  struct Case {
    const char* why;
    int32_t seconds;
    int32_t price;
    const char* item;
  };
  const Case cases[] = {
      {"one minute: the smallest item that covers it", 50, 2, "skip_5"},
      {"61 s are two minutes, still five", 61, 2, "skip_5"},
      {"thirty minutes: the one covering item", 1800, 9, "skip_60"},
      {"nothing covers it: the first item stays", 10000, 4, "skip_10"},
  };
  // The quantities are out of order, so taking the first item that fits would give skip_10 for one
  // minute. The boost item, with quantity 1 and the lowest price, would win there if categories
  // were not checked.
  oi::OfflineStore::Get().SetItems({StoreItem("skip_10", "skip", 10, "cash", 4.9f),
                                    StoreItem("not_a_skip", "boost", 1, "cash", 1.0f),
                                    StoreItem("skip_60", "skip", 60, "cash", 9.0f),
                                    StoreItem("skip_5", "skip", 5, "cash", 2.0f)});
  Missions missions;
  for (const Case& c : cases) {
    const oi::StoreOfflineItem* item = nullptr;
    EXPECT_EQ(missions.manager->FindSkipOffer(c.seconds, &item), c.price) << c.why;
    ASSERT_NE(item, nullptr) << c.why;
    EXPECT_EQ(item->GetName(), c.item) << c.why;
  }
  oi::OfflineStore::Get().ClearItems();
  // The item pointer may be null when the caller wants just the price.
  EXPECT_EQ(missions.manager->FindSkipOffer(60, nullptr), 0) << "no store list";
}

}  // namespace
