// The inventory's purchases, emptied balances, start values, loads and level-ups reach the CRM
// event queue and the tracking manager through the events the game installs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/missions/quest_manager.h"
#include "game/missions/tests/mission_test_world.h"
#include "game/missions/tutorial_manager.h"
#include "data/writers/sequence_writer.h"
#include "game/online/crm_event_queue.h"
#include "game/running/inventory_events.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/tracking/tests/tracking_fixture.h"
#include "libs/zkwebtools/json.h"

namespace kovo::profile {
namespace {

using tracking::test::ProcessTracking;

constexpr int32_t kCurrencySpent = 51908;
constexpr int32_t kInventoryStatus = 51904;
constexpr int32_t kDefaultResources = 51827;
constexpr int32_t kOutOfResources = 123180;

class InventoryEventsTest : public testing::ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    tracking = &ProcessTracking::Install();
    mark = online::CrmEventQueue::Get().GetEvents().size();
    profile = MakeProfile();
    events.Install(*profile);
  }
  void TearDown() override {
    profile.reset();
    ProcessTracking::Install();
    ProfileFiles::TearDown();
  }
  // The queue's events recorded since the mark: name and parameters.
  std::vector<std::string> Campaigns() {
    std::vector<std::string> recorded;
    const auto queued = online::CrmEventQueue::Get().GetEvents();
    for (size_t i = mark; i < queued.size(); ++i) {
      std::string parameters = zkwebtools::CompactJson(queued[i].parameters);
      if (!parameters.empty() && parameters.back() == '\n') parameters.pop_back();
      recorded.push_back(queued[i].name + " " + parameters);
    }
    mark = queued.size();
    return recorded;
  }

  ProcessTracking* tracking = nullptr;
  size_t mark = 0;
  OnlineInventoryEvents events;
  std::unique_ptr<PlayerProfile> profile;
};

// A fresh profile's load reports its start values and its inventory; a later load only the
// inventory.
TEST_F(InventoryEventsTest, ALoadReportsTheInventoryAndAFreshOneItsStartValues) {
  profile->Load();
  EXPECT_EQ(tracking->sink.Of(kDefaultResources).size(), 1u);
  EXPECT_EQ(tracking->sink.Of(kInventoryStatus).size(), 1u);
  profile->GetInventory().AddCoins(10);
  ASSERT_FALSE(profile->IsDirty()) << "the coins are saved";
  auto again = MakeProfile();
  events.Install(*again);
  again->Load();
  EXPECT_EQ(tracking->sink.Of(kDefaultResources).size(), 1u) << "the saved inventory is no fresh install";
  EXPECT_EQ(tracking->sink.Of(kInventoryStatus).size(), 2u);
}

// A loaded profile builds the quests again from its progress: at once outside a race, at the next
// load during one.
TEST_F(InventoryEventsTest, ALoadedProfileReloadsTheQuests) {
  for (bool inRace : {false, true}) {
    SCOPED_TRACE(inRace ? "during a race" : "outside a race");
    OnlineGameConfig::SetRoot(mission_test::Config({{"q", "Distance"}}));
    mission_test::ScriptedWorld world;
    world.gameplayOnTop = inRace;
    ::QuestManager quests(world, *profile);
    ASSERT_TRUE(quests.Load(1));
    const uint32_t generation = quests.GetLoadGeneration();
    profile->Load();
    EXPECT_EQ(quests.GetLoadGeneration() != generation, !inRace);
    EXPECT_EQ(quests.IsReloadPending(), inRace);
  }
  OnlineGameConfig::SetRoot(Json::Value());
}

// A new profile (the files gone, as after a reset) starts the launch tutorials again once the
// tutorials are set up; before that the loading state's first Init starts them.
TEST_F(InventoryEventsTest, ANewProfileStartsTheLaunchTutorialsAgain) {
  mission_test::QuietTutorialLinks links;
  ::TutorialManager tutorials(links);
  profile->Load();
  EXPECT_FALSE(tutorials.WasStartAttempted()) << "not set up yet: nothing starts";
  tutorials.Init();
  tutorials.ReadList(sequence_test::TutorialListXml({{"Welcome", "welcome.xml", "", true}}));
  ASSERT_EQ(tutorials.GetLaunchIds(), std::vector<std::string>{"Welcome"});
  ASSERT_FALSE(tutorials.WasStartAttempted());
  profile->DeleteSaveFiles();
  auto fresh = MakeProfile();
  events.Install(*fresh);
  fresh->Load();
  EXPECT_TRUE(tutorials.WasStartAttempted());
  ASSERT_NE(tutorials.FindTutorial("Welcome"), nullptr);
  EXPECT_TRUE(tutorials.FindTutorial("Welcome")->active);
}

// Every load of a saved profile, not only a new one, refreshes the tutorials: a launch tutorial
// the loaded progress has not completed starts again.
TEST_F(InventoryEventsTest, ALoadOfASavedProfileStartsTheLaunchTutorialsToo) {
  mission_test::QuietTutorialLinks links;
  ::TutorialManager tutorials(links);
  profile->Load();
  tutorials.Init();
  tutorials.ReadList(sequence_test::TutorialListXml({{"Welcome", "welcome.xml", "", true}}));
  profile->GetInventory().AddCoins(10);
  ASSERT_FALSE(profile->IsDirty()) << "the coins are saved";
  ASSERT_FALSE(tutorials.WasStartAttempted());
  auto again = MakeProfile();
  events.Install(*again);
  again->Load();
  EXPECT_EQ(tracking->sink.Of(kDefaultResources).size(), 1u) << "the saved profile is no new one";
  EXPECT_TRUE(tutorials.WasStartAttempted());
  ASSERT_NE(tutorials.FindTutorial("Welcome"), nullptr);
  EXPECT_TRUE(tutorials.FindTutorial("Welcome")->active);
}

// A store item bought records the offline purchase and its acquisition, and reports the spending;
// one the balance does not cover records nothing.
TEST_F(InventoryEventsTest, AStoreItemBoughtIsAPurchaseAndASpending) {
  profile->Load();
  Campaigns();
  PlayerInventory& inventory = profile->GetInventory();
  inventory.AddCoins(100);
  StoreItem nitro{"fullNitro", "item", "coins", 30, 3};
  ASSERT_TRUE(inventory.BuyItem(nitro));
  EXPECT_EQ(Campaigns(), (std::vector<std::string>{
                             R"(purchase {"item":"fullNitro","quantity":3,"store":"offline"})",
                             R"(acquire {"item":"fullNitro"})"}));
  ASSERT_EQ(tracking->sink.Of(kCurrencySpent).size(), 1u);
  EXPECT_EQ(tracking->sink.Of(kCurrencySpent)[0].at(1), "i:121384") << "paid in coins";
  StoreItem dear{"fullNitro", "item", "coins", 500, 1};
  EXPECT_FALSE(inventory.BuyItem(dear));
  EXPECT_TRUE(Campaigns().empty());
  EXPECT_EQ(tracking->sink.Of(kCurrencySpent).size(), 1u);
}

// A balance or count that reaches 0 tells the campaigns which; the energy's also reports that the
// player is out of resources. A spend that leaves some, or fails, tells nothing.
TEST_F(InventoryEventsTest, ABalanceRunningOutIsAnEmptyResource) {
  profile->Load();
  PlayerInventory& inventory = profile->GetInventory();
  inventory.AddCoins(50);
  inventory.AddCash(5);
  inventory.AddBoost(Boost::kFullNitro, 1);
  Campaigns();
  ASSERT_TRUE(inventory.ConsumeCoins(20));
  EXPECT_TRUE(Campaigns().empty()) << "30 coins are left";
  ASSERT_TRUE(inventory.ConsumeCoins(30));
  ASSERT_FALSE(inventory.ConsumeCash(6));
  ASSERT_TRUE(inventory.ConsumeCash(5));
  ASSERT_TRUE(inventory.ConsumeBoost(Boost::kFullNitro));
  EXPECT_EQ(Campaigns(), (std::vector<std::string>{R"(resource_empty {"item":"coins"})",
                                                   R"(resource_empty {"item":"cash"})",
                                                   R"(resource_empty {"item":"fullNitro"})"}));
  EXPECT_TRUE(tracking->sink.Of(kOutOfResources).empty());
  const int32_t energy = inventory.GetEnergy();
  ASSERT_GT(energy, 1);
  ASSERT_TRUE(inventory.ConsumeEnergy(energy - 1));
  EXPECT_TRUE(Campaigns().empty());
  ASSERT_TRUE(inventory.ConsumeEnergy(1));
  EXPECT_EQ(Campaigns(), std::vector<std::string>{R"(resource_empty {"item":"energy"})"});
  EXPECT_EQ(tracking->sink.Of(kOutOfResources).size(), 1u);
}

// A change of league is reported with its direction; no change reports nothing.
TEST_F(InventoryEventsTest, ALeagueChangeIsReported) {
  constexpr int32_t kLeagueChange = 165321;
  profile->Load();
  profile->GetInventory().AddLeagueRank(0);
  EXPECT_TRUE(tracking->sink.Of(kLeagueChange).empty());
  profile->GetInventory().AddLeagueRank(1);
  profile->GetInventory().AddLeagueRank(-1);
  ASSERT_EQ(tracking->sink.Of(kLeagueChange).size(), 2u);
  EXPECT_EQ(tracking->sink.Of(kLeagueChange)[0].at(0), "i:165336") << "up";
  EXPECT_EQ(tracking->sink.Of(kLeagueChange)[1].at(0), "i:165334") << "down";
}

// Each level the experience passes is a level-up of the campaigns.
TEST_F(InventoryEventsTest, EachLevelGainedIsALevelUp) {
  Json::Value config;
  for (int xp : {0, 100, 250}) {
    Json::Value level;
    level["xp"] = xp;
    config["levels"].append(level);
  }
  profile->SetConfigSource([&config] { return &config; });
  profile->Load();
  Campaigns();
  profile->AddXp(260);
  EXPECT_EQ(Campaigns(), (std::vector<std::string>{R"(level_up {"level":2})", R"(level_up {"level":3})"}));
}

}  // namespace
}  // namespace kovo::profile
