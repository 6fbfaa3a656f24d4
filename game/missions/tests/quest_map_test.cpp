// Map progression: the quest each chain offers, open areas, locks, stars, the progress index and
// the achievements of a completion, all recomputed from the saved progress.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "game/missions/tests/mission_test_world.h"

namespace {

using mission_test::Missions;
using mission_test::QuestSpec;

// Area A (tier 1): a looping ladder L1 -> L2 -> L3 -> L1, a boss fight B1, a daily run D1 played
// once a day, and an entry point S opened by 4 stars. Area B (tier 2): a ladder M1 -> M2 that ends,
// a side chain P1. Area C (tier 3): only a side chain O1. Area D (tier 4): a ladder Q1.
Json::Value MapConfig() {
  // The sixth value of a spec is the quest's tier and the seventh its next quest. L3 names L1,
  // which closes the ladder's loop; M2 names nothing, so its chain ends. The order counts: L3 has
  // to stay third, because the entryPointUnlocked setting below finds it by index 2.
  std::vector<QuestSpec> quests = {
      {"L1", "Distance", 0, 0, 0, 1, "L2"}, {"L2", "Distance", 0, 0, 0, 1, "L3"}, {"L3", "Distance", 0, 0, 0, 1, "L1"},
      {"B1", "Getaway", 0, 0, 0, 1},         {"D1", "Distance", 0, 0, 0, 1},       {"S1", "Distance", 0, 0, 0, 1},
      {"M1", "Getaway", 0, 0, 0, 2, "M2"},  {"M2", "Getaway", 0, 0, 0, 2},        {"P1", "Distance", 0, 0, 0, 2},
      {"O1", "Distance", 0, 0, 0, 3},        {"Q1", "Distance", 0, 0, 0, 4}};
  Json::Value root = mission_test::Config(quests);
  // Completing L3 is meant to open an entry point given by name alone. Area A has no Side Run
  // while B and C do, so the name matches only outside L3's own area, and a case below can show
  // that B's stays locked.
  root["quests"][2]["entryPointUnlocked"] = "Side Run";
  Json::Value& areas = root["mapAreas"]["areas"];
  const char* names[] = {"A", "B", "C", "D"};
  // Ids and names differ ("idA" against "A"): the tests find an area by its id, while entry points
  // and daily records refer to it by name. The tiers 1 to 4 match those in the quest specs.
  for (int i = 0; i < 4; ++i) {
    areas[i]["areaId"] = std::string("id") + names[i];
    areas[i]["areaName"] = names[i];
    areas[i]["tierRelated"] = i + 1;
  }
  Json::Value& entries = root["mapAreas"]["entryPoints"];
  // Appends one record and returns its index, so that a caller can add a field the other entries
  // lack. It writes through a reference into root, so nothing has to be copied back.
  const auto entry = [&entries](const char* name, const char* area, const char* first, const char* atStart) {
    Json::Value e;
    e["entryPoint"] = name;
    e["areaName"] = area;
    e["idQuestInit"] = first;
    e["atStart"] = atStart;
    entries.append(e);
    return entries.size() - 1;
  };
  entry("Ladder Run", "A", "L1", "Yes");
  entry("Boss Fight", "A", "B1", "Yes");
  entry("Daily Run", "A", "D1", "Yes");
  // The gate starts locked and waits for stars earned in area A; the returned index puts the
  // threshold on this record alone.
  entries[entry("Stars Gate", "A", "S1", "No")]["starsRequired"] = 4;
  entry("Ladder Run", "B", "M1", "Yes");
  entry("Side Run", "B", "P1", "No");
  entry("Side Run", "C", "O1", "Yes");
  entry("Ladder Run", "D", "Q1", "Yes");
  // Settings are found by the camel-case form of the entry point's name, so "Daily Run" reads
  // dailyRun. With a limit of 1, a single play today locks it.
  root["entryPoints"]["dailyRun"]["lockAfterPlay"] = 1;
  return root;
}

// Progress that a case writes into the profile before the map is loaded. Both maps are keyed by
// quest id; a daily record is keyed by area name and entry point name, as in "A_Daily Run".
struct Progress {
  std::map<std::string, int32_t> completions;
  std::map<std::string, int32_t> stars;
  std::vector<std::string> playedToday;  // daily records played once today
};

struct MapCase {
  const char* name;
  Progress progress;
  std::function<void(QuestManager&, Missions&)> check;
};

// Turns "A" into the id "idA" and looks the entry point up by name in that area. Most callers
// dereference the result at once, so the names must exist in the loaded configuration.
EntryPoint* Entry(QuestManager& m, const char* area, const char* name) {
  return QuestManager::FindEntryPoint(m.FindMapArea(kovo::String((std::string("id") + area).c_str())),
                                      kovo::String(name));
}
MapArea* Area(QuestManager& m, const char* area) {
  return m.FindMapArea(kovo::String((std::string("id") + area).c_str()));
}
// The text belongs to the quest record, so use it before a forced load rebuilds the records. A
// chain with nothing to offer gives "none", which lets the checks compare strings without a null
// pointer.
const char* Current(QuestManager& m, const char* area, const char* name) {
  const Quest* quest = Entry(m, area, name)->currentQuest;
  return quest != nullptr ? quest->questId.c_str() : "none";
}

// A case tests one load: its progress goes into an empty profile first, then the map is loaded, so
// locks, open areas and current quests all follow from that progress.
TEST(MapProgress, ProgressRecordsGiveChainsAreasLocksAndStars) {
  const MapCase cases[] = {
      {"nothing played", {},
       [](QuestManager& m, Missions&) {
         EXPECT_STREQ(Current(m, "A", "Ladder Run"), "L1");
         EXPECT_FALSE(Area(m, "A")->blocked);
         EXPECT_TRUE(Area(m, "A")->firstArea);
         EXPECT_TRUE(Area(m, "B")->blocked);
         EXPECT_TRUE(Entry(m, "A", "Stars Gate")->locked);
         // Tiers count from 1 and area indices from 0, so area A alone being open gives 1 here and
         // 0 below.
         EXPECT_EQ(m.GetLastOpenAreaTier(), 1);
         EXPECT_EQ(m.GetLastOpenArea(), 0);
         EXPECT_FALSE(Area(m, "A")->newlyUnlocked) << "the first refresh flags nothing";
         EXPECT_TRUE(Area(m, "A")->neverPlayed);
         // The entry point is set on quests further down the chain too: L3 is reached through L1
         // and L2.
         EXPECT_EQ(m.FindQuest(kovo::String("L3"))->entryPoint, Entry(m, "A", "Ladder Run"));
       }},
      {"a looping chain all completed offers the fewest completions, the earliest on a tie",
       {{{"L1", 2}, {"L2", 1}, {"L3", 1}}, {}, {}},
       [](QuestManager& m, Missions&) {
         // L1 has 2 completions, L2 and L3 have 1. The lowest count is shared, and L2 comes first
         // in the chain.
         EXPECT_STREQ(Current(m, "A", "Ladder Run"), "L2");
         EXPECT_EQ(m.FindQuest(kovo::String("L1"))->state, Quest::kStateCompleted);
         EXPECT_TRUE(Area(m, "B")->blocked) << "with a boss fight the ladder does not open the next area";
         EXPECT_TRUE(Entry(m, "B", "Side Run")->locked) << "other areas' entry points are not L3's to open";
         // An area's completions are summed over its quests: 2 + 1 + 1.
         EXPECT_EQ(Area(m, "A")->completions, 4);
       }},
      {"an area opens with the first boss quest; a chain that ends has no current quest",
       {{{"B1", 1}, {"M1", 1}, {"M2", 3}, {"O1", 1}}, {}, {}},
       [](QuestManager& m, Missions&) {
         EXPECT_FALSE(Area(m, "B")->blocked);
         // M1 and M2 are both done and M2 has no next quest, so unlike the looping ladder this
         // chain does not start over.
         EXPECT_STREQ(Current(m, "B", "Ladder Run"), "none");
         EXPECT_FALSE(Area(m, "C")->blocked) << "B's ladder is done";
         EXPECT_TRUE(Area(m, "D")->blocked) << "mended: C has no ladder, so D stays blocked";
         EXPECT_EQ(m.GetLastOpenAreaTier(), 3);
         EXPECT_EQ(Area(m, "B")->completions, 4);
       }},
      {"stars of excluded chains never open an entry point; clamped stars count 3",
       {{{"B1", 1}}, {{"B1", 3}, {"D1", 3}, {"L1", 1}, {"L2", 2}}, {}},
       [](QuestManager& m, Missions&) {
         // L1 gives 1 star and L2 gives 2. The 6 stars of B1 and D1 would pass the threshold if
         // they counted.
         EXPECT_TRUE(Entry(m, "A", "Stars Gate")->locked) << "3 stars of the ladder are not 4";
         EXPECT_EQ(m.GetAreaStars(Area(m, "A")), 3) << "the boss fight and the daily run add nothing";
         EXPECT_EQ(m.GetEntryPointStars(Entry(m, "A", "Daily Run")), 0);
         // Three quests of the ladder at 3 stars each, whatever has been earned so far.
         EXPECT_EQ(m.GetEntryPointMaxStars(Entry(m, "A", "Ladder Run")), 9);
       }},
      {"exactly the required stars open the entry point", {{}, {{"L1", 1}, {"L3", 3}}, {}},
       [](QuestManager& m, Missions&) {
         EXPECT_FALSE(Entry(m, "A", "Stars Gate")->locked) << "1 + 3 stars of 4 required";
         EXPECT_EQ(m.GetAreaStars(Area(m, "A")), 4);
       }},
      {"one star short keeps it locked", {{}, {{"L1", 1}, {"L3", 2}}, {}},
       [](QuestManager& m, Missions&) { EXPECT_TRUE(Entry(m, "A", "Stars Gate")->locked) << "3 of 4"; }},
      {"stars unlock, a daily play re-locks",
       {{}, {{"L1", 2}, {"L2", 9}}, {"A_Daily Run", "A_Stars Gate"}},
       [](QuestManager& m, Missions&) {
         // L2's saved 9 counts as 3, so the sum is 5 of the 4 required. The gate was played today
         // as well, but it has no lockAfterPlay setting, so that play does not lock it.
         EXPECT_FALSE(Entry(m, "A", "Stars Gate")->locked) << "2 + 3 stars";
         EXPECT_TRUE(Entry(m, "A", "Daily Run")->locked) << "played once today";
         EXPECT_FALSE(Area(m, "A")->neverPlayed);
       }},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built on a null configuration, so the manager has no quests yet while the progress is
    // written.
    Missions missions(Json::Value{});
    kovo::profile::QuestProgress& progress = missions.profile.GetQuestProgress();
    for (const auto& [id, count] : c.progress.completions) progress.SetCompletionCount(kovo::String(id.c_str()), count);
    for (const auto& [id, stars] : c.progress.stars) progress.SetStars(kovo::String(id.c_str()), stars);
    for (const std::string& record : c.progress.playedToday) {
      missions.profile.GetOrCreateDailyRecord(record).RegisterPlay(missions.profile.Now());
    }
    OnlineGameConfig::SetRoot(MapConfig());
    // The load has to be forced: the manager already counts as loaded from its construction, and
    // an unforced load would keep its empty records.
    missions.manager->Load(1);
    c.check(*missions.manager, missions);
  }
}

TEST(MapProgress, ANewlyOpenedAreaIsFlaggedOnceAndTheLastQuestCleared) {
  Missions missions(MapConfig());
  QuestManager& m = *missions.manager;
  kovo::profile::QuestProgress& progress = missions.profile.GetQuestProgress();
  EXPECT_EQ(m.GetClearLastQuestPending(), 0) << "the first refresh sets it to 0";
  Quest* boss = m.FindQuest(kovo::String("B1"));
  m.StartQuest(boss);
  ASSERT_STREQ(progress.GetCurrentQuest().c_str(), "B1");
  // Drops the calls made by starting the quest, so that the comparison below sees those of the
  // completion alone.
  missions.world.calls.clear();
  m.CompleteQuest(kovo::String("B1"));
  EXPECT_TRUE(Area(m, "B")->newlyUnlocked);
  EXPECT_EQ(m.GetLastOpenArea(), 1);
  // Opening a new area clears the last quest from the saved progress; B1 was stored there by
  // StartQuest.
  EXPECT_TRUE(progress.GetCurrentQuest().IsEmpty());
  EXPECT_EQ(missions.world.Calls("achievement"), (std::vector<std::string>{"achievement 24", "achievement 6"}));

  // Opened once: the next refresh does not clear again, unless asked.
  progress.SetCurrentQuest(kovo::String("L1"));
  // B is open already, so this refresh finds no new area and L1 stays. With the pending flag at 1,
  // the refresh after it clears the quest although no area opens.
  m.RefreshMapProgress();
  EXPECT_STREQ(progress.GetCurrentQuest().c_str(), "L1");
  m.SetClearLastQuestPending(1);
  m.RefreshMapProgress();
  EXPECT_TRUE(progress.GetCurrentQuest().IsEmpty());
}

TEST(MapProgress, TheProgressIndexAndTheGetawayAchievements) {
  Missions missions(MapConfig());
  QuestManager& m = *missions.manager;
  // Open area A: ladder L1 (1, the current quest), boss B1 (1), daily D1 (1); the stars gate is
  // locked and not unlocked at start.
  EXPECT_EQ(m.GetProgressIndex(), 3);
  // The same map gives 0 while the tutorial runs; the flag is put back so that the rest of the
  // test sees the normal state.
  missions.world.tutorialRunning = true;
  EXPECT_EQ(m.GetProgressIndex(), 0);
  missions.world.tutorialRunning = false;

  // A getaway at the end of its chain unlocks its area's tier; M1 has a next quest not done.
  missions.profile.GetQuestProgress().SetCompletionCount(kovo::String("B1"), 1);
  // The completion was written straight into the profile, past the manager, so a forced load is
  // needed to work out the map from it.
  OnlineGameConfig::SetRoot(MapConfig());
  m.Load(1);
  missions.world.hitSomething = true;
  Quest* m1 = m.FindQuest(kovo::String("M1"));
  Quest* m2 = m.FindQuest(kovo::String("M2"));
  missions.world.calls.clear();
  // M1's next quest M2 has no completions, so nothing is unlocked. M2 has none itself but ends its
  // chain, and that is enough when the method is called directly.
  m.UnlockCompletionAchievements(m1);
  EXPECT_TRUE(missions.world.Calls("achievement").empty());
  m.UnlockCompletionAchievements(m2);
  EXPECT_EQ(missions.world.Calls("achievement"), (std::vector<std::string>{"achievement 2"}));
}

TEST(MapProgress, AnEntryPointWithoutQuestsKeepsNoDailyRecordAndItsFlag) {
  Json::Value root = MapConfig();
  Json::Value empty;
  empty["entryPoint"] = "Empty Run";
  empty["areaName"] = "C";
  // No quest has this id, so the chain stays empty: the entry point exists in its area but has no
  // current quest.
  empty["idQuestInit"] = "no such quest";
  empty["atStart"] = "Yes";
  root["mapAreas"]["entryPoints"].append(empty);
  Missions missions(Json::Value{});
  // A record of that name already played: the chainless entry point does not take it over.
  missions.profile.GetOrCreateDailyRecord("C_Side Run").RegisterPlay(missions.profile.Now());
  OnlineGameConfig::SetRoot(root);
  missions.manager->Load(1);
  QuestManager& m = *missions.manager;
  // The lookup does not create a record, unlike GetOrCreateDailyRecord, so it can prove that the
  // load made none.
  EXPECT_EQ(missions.profile.FindDailyRecord("C_Empty Run"), nullptr) << "no record is made for it";
  EntryPoint* entry = Entry(m, "C", "Empty Run");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->currentQuest, nullptr);
  EXPECT_TRUE(entry->neverPlayed);
  EXPECT_FALSE(Entry(m, "C", "Side Run")->neverPlayed) << "the entry point with a chain reads its record";
}

TEST(MapProgress, ChainCollectorsIgnoreNullsAndLoops) {
  Missions missions(MapConfig());
  QuestManager& m = *missions.manager;
  std::vector<Quest*> quests;
  // A null entry point leaves the list as it was. The looping ladder ends after three quests
  // because a quest already in the list is not added again, which also makes the second call add
  // nothing.
  m.CollectChainQuests(nullptr, &quests);
  EXPECT_TRUE(quests.empty());
  m.CollectChainQuests(Entry(m, "A", "Ladder Run"), &quests);
  EXPECT_EQ(quests.size(), 3u);
  m.CollectChainQuests(Entry(m, "A", "Ladder Run"), &quests);
  EXPECT_EQ(quests.size(), 3u) << "distinct quests";
  // Three ladder quests and the gate's one, at 3 stars each, make 12; the boss fight and the daily
  // run are left out.
  EXPECT_EQ(m.GetAreaMaxStars(Area(m, "A")), 3 * 4) << "the ladder and the stars gate";
  // Has no result to check: the call only has to return on a null entry point.
  m.UpdateEntryPointChain(nullptr);
}

}  // namespace

namespace {

TEST(MapProgress, TheQuestManagerIsTheProfilesQuestCatalogue) {
  Missions missions(Json::Value{});
  kovo::profile::QuestProgress& progress = missions.profile.GetQuestProgress();
  // The link is there as soon as the manager is built, before these quests are loaded. Saving the
  // progress below depends on it.
  EXPECT_EQ(progress.GetCatalogue(), missions.manager.get());
  progress.SetCompletionCount(kovo::String("B1"), 1);
  progress.SetCompletionCount(kovo::String("M1"), 1);
  progress.SetCompletionCount(kovo::String("L1"), 2);
  OnlineGameConfig::SetRoot(MapConfig());
  missions.manager->Load(1);
  QuestManager& m = *missions.manager;
  std::string type;
  // The type of a quest is the name of the entry point whose chain holds it, not its objective.
  ASSERT_TRUE(m.FindQuestType("L2", &type));
  EXPECT_EQ(type, "Ladder Run");
  EXPECT_FALSE(m.FindQuestType("nope", &type));
  EXPECT_EQ(m.GetNextQuest("M1"), "M2");
  EXPECT_EQ(m.GetNextQuest("M2"), "");
  // B1's completion opened area B, whose tier is 2; area C stays closed because B's ladder is not
  // finished.
  EXPECT_EQ(m.GetCurrentTier(), 2);
  // The saved quest data computes its tier and getaway quest from the manager.
  Json::Value questData;
  progress.Save(questData);
  EXPECT_EQ(questData["currentTier"].asInt(), 2);
  // M1 is completed, so B's ladder has moved on to M2, which is a getaway.
  EXPECT_EQ(questData["currentGetAwayQuest"].asString(), "M2");
  // Ladder runs (mask 4) are L1 and M1 here: 2 + 1 completions.
  EXPECT_EQ(progress.CountCompleted(kovo::profile::QuestProgress::kLadderRun, false), 3);
}

}  // namespace
