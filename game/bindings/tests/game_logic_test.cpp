// GameLogic called as the map screens call it: the launch check and the launch with its fee, the
// map's areas and default entry point, missions by id, tutorials and the conversions.

#include <cstdint>
#include <functional>

#include "game/bindings/tests/bindings_test_support.h"
#include "data/writers/sequence_writer.h"
#include "game/missions/tutorial_manager.h"

namespace {

using bindings_test::BindingsTest;
using bindings_test::N;
using bindings_test::S;

// Exercises a script-facing package by calling its members by name and comparing a text form of
// each answer: strings come back in quotes, numbers bare, objects as a bracketed class name, and
// no value as "undefined". Tests prepare state beneath the script layer, by editing quest records,
// the profile or the configuration, then call through the package and read the effects back from
// that same state. Wrappers returned by one call are passed as arguments to the next, so the tests
// also cover what a wrapper does once its record is missing or rebuilt.
TEST_F(BindingsTest, ThePackageHoldsTheSixClassesWithTheirConstants) {
  for (const char* name : {"GameLogic", "Mission", "Objective", "NPC", "MapArea", "EntryPoint"}) {
    EXPECT_NE(Class(name), nullptr) << name;
  }
  EXPECT_EQ(Logic("RACE_LAUNCH_OK"), "undefined") << "constants are members, not methods";
  flinta::ASValue value;
  ASSERT_TRUE(Class("GameLogic")->getMember(flinta::StringI(flinta::String("LAUNCH_ERROR_MAX_DAILY_COUNT")), &value));
  EXPECT_EQ(bindings_test::Describe(value), "9");
  ASSERT_TRUE(Class("EntryPoint")->getMember(flinta::StringI(flinta::String("BOSS_FIGHT")), &value));
  EXPECT_EQ(bindings_test::Describe(value), "\"Boss Fight\"");
  ASSERT_TRUE(Class("Objective")->getMember(flinta::StringI(flinta::String("OBJECTIVE_NITRO")), &value));
  EXPECT_EQ(bindings_test::Describe(value), "11");
}

// One case of the launch check: the mission to ask about, an edit that breaks or relaxes a rule,
// and the answer expected. The code is text because answers are compared in their printed form.
struct LaunchRow {
  const char* why;
  const char* mission;
  std::function<void(Quest&, kovo::profile::PlayerInventory&)> change;
  const char* code;
};

// Several rows break more than one rule at once, which pins the order of the tests. Energy, coins
// and cash all short gives 1, coins and cash short gives 3, and cash alone gives 2, so the order
// is energy, coins, cash and does not follow the numbers.
TEST_F(BindingsTest, TheLaunchCheckGivesTheFirstFailingRule) {
  const LaunchRow rows[] = {
      {"everything in order", "L1", [](Quest&, kovo::profile::PlayerInventory&) {}, "0"},
      {"a try car ignores the car, brand and tier rules",
       "L1",
       [](Quest& q, kovo::profile::PlayerInventory&) {
         // The car and the brand set here each refuse the launch on their own, with 4 and 5 in
         // rows below, so the 0 shows that the lent car lifts both.
         q.hasCarTry = true, q.carTry = "lentCar", q.hasCarRes = true, q.carRes = "otherCar", q.brandRes = "Nope";
       },
       "0"},
      {"but not the upgrades",
       "L1",
       [](Quest& q, kovo::profile::PlayerInventory&) { q.hasCarTry = true, q.carTry = "lentCar", q.engine = 1; },
       "6"},
      {"nor the boss rule", "B1", [](Quest& q, kovo::profile::PlayerInventory&) { q.hasCarTry = true, q.carTry = "lentCar"; },
       "7"},
      {"a boss fight at the car's tier", "B1", [](Quest&, kovo::profile::PlayerInventory&) {}, "0"},
      {"another car required", "L1", [](Quest& q, kovo::profile::PlayerInventory&) { q.hasCarRes = true, q.carRes = "other"; },
       "4"},
      {"another brand required", "L1", [](Quest& q, kovo::profile::PlayerInventory&) { q.brandRes = "Wolf"; }, "5"},
      {"electric system 1 is never met", "L1", [](Quest& q, kovo::profile::PlayerInventory&) { q.electricSystem = 1; }, "6"},
      {"energy, coins and cash short",
       "L1",
       [](Quest& q, kovo::profile::PlayerInventory&) { q.energyCost = 101, q.freemiumCost = 1001, q.premiumCost = 51; },
       "1"},
      {"coins and cash short", "L1",
       [](Quest& q, kovo::profile::PlayerInventory&) { q.freemiumCost = 1001, q.premiumCost = 51; }, "3"},
      {"cash short", "L1", [](Quest& q, kovo::profile::PlayerInventory&) { q.premiumCost = 51; }, "2"},
      {"a paid fee skips the costs", "L1",
       [](Quest& q, kovo::profile::PlayerInventory&) { q.premiumCost = 51, q.feePaid = true; }, "0"},
      {"the car above the area's tier", "L1",
       [](Quest&, kovo::profile::PlayerInventory&) {
         // The root is copied, changed and set back; an edit to the copy alone would not reach the
         // check. The edit lasts until the next row rebuilds the configuration.
         Json::Value root = OnlineGameConfig::GetRoot();
         root["cars"]["redFox"]["tier"] = "tier 3";
         OnlineGameConfig::SetRoot(root);
       },
       "8"},
      {"a tier beyond the nine tier names is tier 0, under the area's", "L1",
       [](Quest&, kovo::profile::PlayerInventory&) {
         Json::Value root = OnlineGameConfig::GetRoot();
         // Tier 3 is already too high for this area, so if 12 were taken as a number the answer
         // would be 8. The 7 shows that it fell to the low side.
         root["cars"]["redFox"]["tier"] = "Tier 12";
         OnlineGameConfig::SetRoot(root);
       },
       "7"},
      {"a tier text that names no tier is tier 0", "L1",
       [](Quest&, kovo::profile::PlayerInventory&) {
         Json::Value root = OnlineGameConfig::GetRoot();
         // A digit alone does not make a tier: reading the 5 would put the car above the area and
         // give 8, not 7.
         root["cars"]["redFox"]["tier"] = "Class 5";
         OnlineGameConfig::SetRoot(root);
       },
       "7"},
  };
  // Each row starts from a newly built world and profile, so no edit to a record, a balance or the
  // configuration leaks into the next row.
  for (const LaunchRow& row : rows) {
    SCOPED_TRACE(row.why);
    missions.reset();  // its end clears the configuration
    // Assigning without the reset above would build the new object first and destroy the old one
    // afterwards, and that would clear the configuration just loaded.
    missions = std::make_unique<mission_test::Missions>(bindings_test::MapConfig());
    missions->world.selectedCar = "redFox";
    // Adding the difference sets an exact balance whatever the profile starts with: from 30
    // energy, 70 is added to reach 100. The costs of 101, 1001 and 51 in the rows are each one
    // more than these balances.
    missions->profile.GetInventory().AddEnergy(100 - missions->profile.GetInventory().GetEnergy());
    missions->profile.GetInventory().AddCoins(1000 - missions->profile.GetInventory().GetCoins());
    missions->profile.GetInventory().AddCash(50 - missions->profile.GetInventory().GetCash());
    // The edit must come after the rebuild and the balances, or they would overwrite it.
    row.change(*Record(row.mission), missions->profile.GetInventory());
    const int32_t coins = missions->profile.GetInventory().GetCoins();
    EXPECT_EQ(Logic("CanStartRace", {Mission(row.mission)}), row.code);
    EXPECT_EQ(missions->profile.GetInventory().GetCoins(), coins) << "the check changes nothing";
  }
}

TEST_F(BindingsTest, ALaunchTakesTheFeeAndStartsTheRaceAndTheDailyLimitCounts) {
  EXPECT_EQ(Logic("LaunchRace", {Mission("L1")}), "0");
  // A reference to the live inventory, so every later read sees the current balances. It holds
  // only while the missions object is not rebuilt.
  const kovo::profile::PlayerInventory& inventory = missions->profile.GetInventory();
  EXPECT_EQ(inventory.GetEnergy(), 99);
  EXPECT_EQ(inventory.GetCoins(), 990);
  EXPECT_EQ(missions->world.Calls("push loading"),
            std::vector<std::string>{"push loading libraries.bliborlet qf_track.borlet 2"});
  EXPECT_EQ(missions->manager->GetCurrentQuest(), Record("L1"));

  // "lockAfterPlay" 3: three launches a day, the fourth check gives 9.
  for (int play = 0; play < 3; ++play) EXPECT_EQ(Logic("LaunchRace", {Mission("D1")}), "0") << play;
  EXPECT_EQ(Logic("CanStartRace", {Mission("D1")}), "9");
  // Taken after the three paid launches, so that only the refused one lies between the two
  // readings.
  const int32_t coins = inventory.GetCoins();
  EXPECT_EQ(Logic("LaunchRace", {Mission("D1")}), "9");
  EXPECT_EQ(inventory.GetCoins(), coins) << "a refused launch takes nothing";
}

// Paying ahead sets a flag on the quest record. While it is set, a further payment answers true
// without charging, the check skips the costs and the launch takes nothing; the launch then clears
// it, so the next race has to be paid for again.
TEST_F(BindingsTest, AFeePaidAheadIsTakenOnceAndTheLaunchTakesNoSecond) {
  EXPECT_EQ(Logic("PayRaceFee", {Mission("L1")}), "true");
  EXPECT_EQ(Logic("PayRaceFee", {Mission("L1")}), "true") << "a second call before the launch";
  const kovo::profile::PlayerInventory& inventory = missions->profile.GetInventory();
  EXPECT_EQ(inventory.GetCoins(), 990);
  // Two payments were asked for but only one cost was tracked, so the repeat is not reported as
  // spending either.
  EXPECT_EQ(missions->world.Calls("track cost").size(), 1u);
  Record("L1")->premiumCost = 51;
  EXPECT_EQ(Logic("CanStartRace", {Mission("L1")}), "0") << "the paid fee skips the cost test";
  Record("L1")->premiumCost = 0;
  EXPECT_EQ(Logic("LaunchRace", {Mission("L1")}), "0");
  EXPECT_EQ(inventory.GetCoins(), 990);
  EXPECT_FALSE(Record("L1")->feePaid);

  // A refused payment must leave the flag unset, otherwise the check would let the race start
  // unpaid.
  Record("L2")->freemiumCost = 5000;
  EXPECT_EQ(Logic("PayRaceFee", {Mission("L2")}), "false");
  EXPECT_FALSE(Record("L2")->feePaid);
  EXPECT_EQ(Logic("PayRaceFee"), "false");
}

TEST_F(BindingsTest, OnlyAMissionObjectCountsAsAMission) {
  // L1 is made to fail first, so that a 0 below cannot come from L1 itself. If the plain string
  // "L1" were looked up as a mission, the check would give 1.
  Record("L1")->energyCost = 500;
  EXPECT_EQ(Logic("CanStartRace", {Mission("L1")}), "1");
  const std::vector<flinta::ASValue> others[] = {
      {Entry("A", "Ladder Run")}, {Area("A")}, {S("L1")}, {N(3)}, {}};
  for (const std::vector<flinta::ASValue>& arguments : others) {
    SCOPED_TRACE(arguments.empty() ? "none" : bindings_test::Describe(arguments[0]));
    // Without a mission the answer is the same 0 as for a permitted launch, so the code alone does
    // not prove that a race began. The test after the loop looks for the loading screen instead.
    EXPECT_EQ(Logic("CanStartRace", arguments), "0");
    EXPECT_EQ(Logic("LaunchRace", arguments), "0");
    EXPECT_EQ(Logic("PayRaceFee", arguments), "false");
  }
  EXPECT_TRUE(missions->world.Calls("push loading").empty());
  // An unknown id still gives a Mission object, not null, so a caller has to ask IsValid to learn
  // whether a record stands behind it.
  EXPECT_EQ(Logic("GetQuestByID", {S("nope")}), "[Mission]");
  EXPECT_EQ(Call(Mission("nope").toObject(), "IsValid"), "false");
  EXPECT_EQ(Call(Area("").toObject(), "IsValid"), "false");
}

// The three wrappers have to be made before the reload, since the test is about objects that a
// script kept across it. They then answer with empty text or false and do not reach for the old
// records.
TEST_F(BindingsTest, AWrapperOfRecordsThatWereRebuiltAnswersAsWithoutRecord) {
  const flinta::ASValue mission = Mission("L1");
  const flinta::ASValue entry = Entry("A", "Ladder Run");
  const flinta::ASValue area = Area("A");
  EXPECT_EQ(Call(mission.toObject(), "GetQuestID"), "\"L1\"");
  EXPECT_EQ(Call(entry.toObject(), "IsValid"), "true");
  missions->manager->Load(1);
  EXPECT_EQ(Call(mission.toObject(), "IsValid"), "false");
  EXPECT_EQ(Call(mission.toObject(), "GetQuestID"), "\"\"");
  EXPECT_EQ(Call(entry.toObject(), "GetType"), "\"\"");
  EXPECT_EQ(Call(area.toObject(), "GetName"), "\"\"");
  EXPECT_EQ(Logic("CanStartRace", {mission}), "0");
  EXPECT_EQ(Call(Mission("L1").toObject(), "IsValid"), "true") << "a new wrapper holds the new record";
}

TEST_F(BindingsTest, TheDefaultEntryPointIsTheLastMissionsOrTheLastOpenAreasLadder) {
  const flinta::ASValue first = CallValue(Class("GameLogic"), "GetDefaultEntryPoint");
  EXPECT_EQ(Call(first.toObject(), "GetType"), "\"Ladder Run\"");
  EXPECT_EQ(Call(CallValue(first.toObject(), "GetMapArea").toObject(), "GetName"), "\"A\"");
  missions->profile.GetQuestProgress().SetCurrentQuest(kovo::String("D1"));
  EXPECT_EQ(Call(CallValue(Class("GameLogic"), "GetDefaultEntryPoint").toObject(), "GetType"), "\"Daily Run\"");
  EXPECT_EQ(Call(CallValue(Class("GameLogic"), "GetLastQuestPlayed").toObject(), "GetQuestID"), "\"D1\"");
  // D1 stays the current quest and only its entry point is renamed, so the return to the ladder is
  // due to that name.
  Record("D1")->entryPoint->name = "tutorial";
  EXPECT_EQ(Call(CallValue(Class("GameLogic"), "GetDefaultEntryPoint").toObject(), "GetType"), "\"Ladder Run\"");
}

// The first half runs with no manager, the second with one. The manager is never handed to the
// package: building it is enough for the calls to find it, so its place in the test matters.
TEST_F(BindingsTest, TutorialMembersAskTheTutorialManagerWhenThereIsOne) {
  EXPECT_EQ(Logic("IsRunningTutorial"), "false");
  EXPECT_EQ(Logic("IsFinishedTutorialID", {S("tut_map")}), "true") << "no manager: no tutorial to wait for";
  EXPECT_EQ(Logic("StartTutorialID", {S("tut_map")}), "false");
  Logic("EnterMainMenuMap");
  Logic("OnEnterBuyBoostScreen", {S("L1")});

  mission_test::QuietTutorialLinks links;
  TutorialManager tutorials(links);
  // The two entries differ in the final true, which only tut_launch has. Starting tut_map leaves
  // IsRunningTutorial false, and starting tut_launch turns it true.
  tutorials.ReadList(sequence_test::TutorialListXml({{"tut_map", "map.xml"}, {"tut_launch", "launch.xml", "", true}}));
  EXPECT_EQ(Logic("IsRunningTutorial"), "false");
  EXPECT_EQ(Logic("IsFinishedTutorialID", {S("tut_map")}), "false");
  EXPECT_EQ(Logic("ExistTutorialID", {S("tut_map")}), "true");
  EXPECT_EQ(Logic("ExistTutorialID", {S("tut_other")}), "false");
  EXPECT_EQ(Logic("ExistTutorialID", {N(1)}), "false");
  EXPECT_EQ(Logic("StartTutorialID", {S("tut_map")}), "true");
  EXPECT_TRUE(tutorials.FindTutorial("tut_map")->active);
  EXPECT_EQ(Logic("StartTutorialID", {S("tut_map")}), "false") << "it runs already";
  EXPECT_EQ(Logic("IsRunningTutorial"), "false") << "a tutorial outside the launch chain";
  EXPECT_EQ(Logic("StartTutorialID", {S("tut_launch")}), "true");
  EXPECT_EQ(Logic("IsRunningTutorial"), "true");
  // Finished is read from the profile's counter under the tutorial's id, not from the manager's
  // active state: nothing here ends tut_map, yet it now counts as finished.
  missions->profile.GetQuestProgress().IncrementCounter(kovo::String("tut_map"));
  EXPECT_EQ(Logic("IsFinishedTutorialID", {S("tut_map")}), "true");

  // With no tutorial active the boost shop counts a visit without a pop-up.
  tutorials.Shutdown();
  // The count is compared with a reading taken just before, so earlier visits in this test do not
  // matter.
  const int64_t visits = missions->profile.GetStat(TutorialManager::kStatMissionsWithoutPopup);
  Logic("OnEnterBuyBoostScreen", {S("L1")});
  EXPECT_EQ(missions->profile.GetStat(TutorialManager::kStatMissionsWithoutPopup), visits + 1);
  Logic("EnterMainMenuMap");
}

TEST_F(BindingsTest, ConversionsAreasAndTheConnectRewards) {
  // A missing argument converts as 0. 100 metres is 100 / 0.9144 = 109.36133 yards, and the text
  // expected is the nearest single-precision value, so a change to double arithmetic would alter
  // it.
  const struct {
    const char* member;
    std::vector<flinta::ASValue> arguments;
    const char* result;
  } rows[] = {
      {"ConvertMetersToYards", {N(100)}, "109.361328125"},
      {"ConvertMetersToYards", {}, "0"},
      {"ConvertToFakeSpeed", {N(88.5)}, "88.5"},
      {"ConvertToFakeSpeed", {}, "0"},
      {"GetMapAreas", {}, "array 2"},
      {"GetMapArea", {S("a")}, "[MapArea]"},
      {"CallUpperBarFunction", {S("refresh")}, "undefined"},
  };
  for (const auto& row : rows) EXPECT_EQ(Logic(row.member, row.arguments), row.result) << row.member;
  EXPECT_EQ(Call(Area("a").toObject(), "GetName"), "\"A\"") << "names ignore letter case";
  const flinta::ASValue rewards = CallValue(Class("GameLogic"), "GetFacebookConnectRewards");
  ASSERT_NE(rewards.toObject(), nullptr);
  const struct {
    const char* key;
    const char* value;
  } members[] = {{"cash", "5"}, {"coins", "250"}, {"xp", "0"}};
  for (const auto& member : members) {
    flinta::ASValue value;
    // The member has to exist before its value is compared, so the "0" for xp means a reward that
    // is present and zero, not one left out.
    ASSERT_TRUE(rewards.toObject()->getMember(flinta::StringI(flinta::String(member.key)), &value)) << member.key;
    EXPECT_EQ(bindings_test::Describe(value), member.value) << member.key;
  }
}

TEST_F(BindingsTest, TheGameHandsOutMissionObjectsOfThePackage) {
  flinta::ASObject* mission = kovo::bindings::MakeMissionObject(player.get(), Record("L2"));
  ASSERT_NE(mission, nullptr);
  EXPECT_EQ(Call(mission, "GetQuestID"), "\"L2\"");
  EXPECT_EQ(Call(mission, "GetTierLvl"), "1");
  // The caller owns a reference to the object it was handed and gives it back here, after the last
  // use.
  mission->dropRef();
}

}  // namespace
