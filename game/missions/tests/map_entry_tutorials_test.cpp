// The story sequences the map screen starts on entry, through the real quest manager (its areas,
// entry points and chains from the game configuration) and the real tutorial manager: the four
// steps in order, each only while no tutorial runs, and at most one start.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/missions/tests/mission_test_world.h"
#include "data/writers/sequence_writer.h"
#include "game/missions/tutorial_manager.h"

namespace {

using mission_test::Missions;
using mission_test::QuestSpec;

// Area A (tier 1): a boss fight B1, the modes "Playground Jump" J1 and "Daily Run" D1. Area B
// (tier 2): a boss fight chain B2 -> B3.
Json::Value MapConfig() {
  // The sixth value is the tier, and the seventh of B2 names B3 as the next quest of its chain.
  const std::vector<QuestSpec> quests = {{"B1", "Getaway", 0, 0, 0, 1},       {"J1", "Distance", 0, 0, 0, 1},
                                         {"D1", "Distance", 0, 0, 0, 1},       {"B2", "Getaway", 0, 0, 0, 2, "B3"},
                                         {"B3", "Getaway", 0, 0, 0, 2}};
  Json::Value root = mission_test::Config(quests);
  Json::Value& areas = root["mapAreas"]["areas"];
  const char* names[] = {"A", "B"};
  for (int i = 0; i < 2; ++i) {
    // Ids and names differ on purpose: "idA" is what FindMapArea is given, while the entry points
    // below refer to their area by the name "A".
    areas[i]["areaId"] = std::string("id") + names[i];
    areas[i]["areaName"] = names[i];
    areas[i]["tierRelated"] = i + 1;
  }
  Json::Value& entries = root["mapAreas"]["entryPoints"];
  // Captures the array by reference, so each call appends to root itself. The quest given as first
  // is where the entry point's chain begins, which for area B is B2.
  const auto entry = [&entries](const char* name, const char* area, const char* first) {
    Json::Value e;
    e["entryPoint"] = name;
    e["areaName"] = area;
    e["idQuestInit"] = first;
    e["atStart"] = "Yes";
    entries.append(e);
  };
  entry("Boss Fight", "A", "B1");
  entry("Playground Jump", "A", "J1");
  entry("Daily Run", "A", "D1");
  entry("Boss Fight", "B", "B2");
  return root;
}

// Two tiers with seven kinds give 14 ids, from sequence_Tier_1_Boss_Unlocked to
// sequence_Tier_2_Boss_Success_2. The test uses the same list to define the tutorials and to look
// for active ones, so a sequence outside it would go unnoticed.
std::vector<std::string> TierIds() {
  std::vector<std::string> ids;
  for (int tier = 1; tier <= 2; ++tier) {
    for (const char* kind : {"Boss_Unlocked", "StuntRun_Introduced", "TestDrive_Introduced", "Boss_Introduced",
                             "Boss_Reminder", "Boss_Success", "Boss_Success_2"}) {
      ids.push_back("sequence_Tier_" + std::to_string(tier) + "_" + kind);
    }
  }
  return ids;
}

// What a case may change before the map is entered. It holds references only, so the Missions
// object behind them must outlive it. The cases use the returned pointers without a check, so they
// may name only areas and entry points that MapConfig defines.
struct World {
  QuestManager& quests;
  kovo::profile::PlayerProfile& profile;
  EntryPoint* Entry(const char* area, const char* name) {
    return QuestManager::FindEntryPoint(quests.FindMapArea(kovo::String((std::string("id") + area).c_str())),
                                        kovo::String(name));
  }
  MapArea* Area(const char* area) { return quests.FindMapArea(kovo::String((std::string("id") + area).c_str())); }
  // Beaten quests and seen sequences are counted in the same place, so one call marks either,
  // depending on the id.
  void Complete(const char* id) { profile.GetQuestProgress().IncrementCounter(kovo::String(id)); }
};

TEST(MapEntryTutorials, TheFirstSuccessfulStepStartsOneSequence) {
  struct Case {
    const char* why;
    // Runs after the neutral state has been set, so a case states only what differs from it.
    std::function<void(World&)> set;
    const char* started;  // "" for none
  };
  // The profile starts without stars, so a threshold of 0 is reached and the neutral 100 is not.
  // In the chain of area B, completing B2 alone leads to Boss_Success. Boss_Success_2 needs B3
  // completed as well and the first success already seen; with B2 alone and that sequence seen,
  // nothing starts.
  const std::vector<Case> cases = {
      {"nothing open, no stars, nothing beaten", [](World&) {}, ""},
      {"the open boss fight of the second area", [](World& w) { w.Entry("B", "Boss Fight")->locked = false; },
       "sequence_Tier_2_Boss_Unlocked"},
      {"an open boss fight in a blocked area",
       [](World& w) {
         w.Entry("B", "Boss Fight")->locked = false;
         w.Area("B")->blocked = true;
       },
       ""},
      {"a mode opened in the first area", [](World& w) { w.Entry("A", "Playground Jump")->locked = false; },
       "sequence_Tier_1_StuntRun_Introduced"},
      {"a mode open from the start is no news",
       [](World& w) {
         w.Entry("A", "Playground Jump")->locked = false;
         w.Entry("A", "Playground Jump")->unlockedAtStart = true;
       },
       ""},
      {"two modes: the first in the order",
       [](World& w) {
         w.Entry("A", "Daily Run")->locked = false;
         w.Entry("A", "Playground Jump")->locked = false;
       },
       "sequence_Tier_1_StuntRun_Introduced"},
      {"the daily run alone", [](World& w) { w.Entry("A", "Daily Run")->locked = false; },
       "sequence_Tier_1_TestDrive_Introduced"},
      {"a boss open ends the steps before the modes",
       [](World& w) {
         w.Entry("A", "Boss Fight")->locked = false;
         w.Entry("A", "Playground Jump")->locked = false;
       },
       "sequence_Tier_1_Boss_Unlocked"},
      {"the stars reach the intro", [](World& w) { w.Entry("B", "Boss Fight")->starsForIntro = 0; },
       "sequence_Tier_2_Boss_Introduced"},
      {"the intro seen: the reminder",
       [](World& w) {
         w.Entry("A", "Boss Fight")->starsForIntro = 0;
         w.Entry("A", "Boss Fight")->starsForReminder = 0;
         w.Complete("sequence_Tier_1_Boss_Introduced");
       },
       "sequence_Tier_1_Boss_Reminder"},
      {"the boss beaten once", [](World& w) { w.Complete("B2"); }, "sequence_Tier_2_Boss_Success"},
      {"beaten twice, the first success seen",
       [](World& w) {
         w.Complete("B2");
         w.Complete("B3");
         w.Complete("sequence_Tier_2_Boss_Success");
       },
       "sequence_Tier_2_Boss_Success_2"},
      {"beaten once, the first success seen: no second",
       [](World& w) {
         w.Complete("B2");
         w.Complete("sequence_Tier_2_Boss_Success");
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Everything is rebuilt for each case, since counters, locks and active tutorials would
    // otherwise carry over. The links are declared before the manager that refers to them, so they
    // outlive it.
    Missions missions(MapConfig());
    mission_test::QuietTutorialLinks links;
    TutorialManager tutorials(links);
    std::vector<sequence_test::Tutorial> list;
    // Every possible sequence must be in the list before the map is entered, because the check
    // below dereferences the result of FindTutorial for each id.
    for (const std::string& id : TierIds()) list.push_back({id, "never.xml"});
    tutorials.ReadList(sequence_test::TutorialListXml(list));
    World world{*missions.manager, missions.profile};
    ASSERT_EQ(missions.manager->GetMapAreas().size(), 2u);
    // Every entry point locked, no boss introduced or reminded by the stars.
    for (const auto& area : missions.manager->GetMapAreas()) {
      // Neither area is blocked at first, so an expected empty result comes from the locks, stars
      // and counters unless a case blocks an area itself.
      area->blocked = false;
      for (const char* name : {"Boss Fight", "Playground Jump", "Daily Run"}) {
        // Area B has only its boss fight, so the lookups of the two modes find nothing there and
        // are skipped.
        if (EntryPoint* point = QuestManager::FindEntryPoint(area.get(), kovo::String(name))) {
          point->locked = true;
          // Overrides the start state that came with the configuration. A mode marked as open from
          // the start counts as no news, so leaving the flag set would suppress the introductions.
          point->unlockedAtStart = false;
          point->starsForIntro = point->starsForReminder = 100;
        }
      }
    }
    // The case has to come after the loop, which would otherwise overwrite its changes to locks
    // and thresholds.
    c.set(world);
    tutorials.OnEnterMainMenuMap();
    std::string started;
    for (const std::string& id : TierIds()) {
      // Active ids are joined with a space, so two sequences started by one entry give a text that
      // matches no expected value, and the case fails.
      if (tutorials.FindTutorial(id)->active) started += started.empty() ? id : " " + id;
    }
    EXPECT_EQ(started, c.started);
  }
}

}  // namespace
