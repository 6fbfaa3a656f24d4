// The quest manager's records from the game configuration, its level-design tables, and the
// launch check and launch.
#include <gtest/gtest.h>
#include <json/reader.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/stream/stream_mgr.h"
#include "game/missions/tests/mission_test_world.h"

namespace {

using mission_test::Config;
using mission_test::Missions;
using mission_test::QuestSpec;

// A parse error is reported as a test failure with the parser's message, but the function still
// returns, so the case goes on with whatever value was left. The text "null" is valid and gives a
// null value.
Json::Value Parse(const char* text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  // newCharReader hands over a reader that the caller must delete, which the unique_ptr does.
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  EXPECT_TRUE(reader->parse(text, text + std::strlen(text), &value, &errors)) << errors;
  return value;
}

// One configuration as JSON text and the checks to run on the manager built from it.
struct LoadCase {
  const char* name;
  const char* config;
  std::function<void(QuestManager&)> check;
};

TEST(QuestLoad, ConfigurationFragmentsGiveTheirRecords) {
  const LoadCase cases[] = {
      {"conversation NO is off, other texts on, missing off",
       R"({"quests": [{"questId": "a", "tierLv": 1, "conversation": "NO"},
                      {"questId": "b", "tierLv": 1, "conversation": "maybe"}, {"questId": "c", "tierLv": 1}]})",
       [](QuestManager& m) {
         // Only the exact refusal is shown to switch the conversation off: "NO" gives false, any
         // other text such as "maybe" gives true, and a missing key gives false.
         EXPECT_FALSE(m.FindQuest(kovo::String("a"))->hasConversation);
         EXPECT_TRUE(m.FindQuest(kovo::String("b"))->hasConversation);
         EXPECT_FALSE(m.FindQuest(kovo::String("c"))->hasConversation);
       }},
      {"tier 0 and a missing tier are not kept",
       R"({"quests": {"x": {"questId": "zero", "tierLv": 0}, "y": {"questId": "none"}, "z": {"questId": "two", "tierLv": 2.9}}})",
       [](QuestManager& m) {
         // Here the quests are an object instead of an array. The member names x, y and z play no
         // part: a quest is found by its questId.
         EXPECT_EQ(m.FindQuest(kovo::String("zero")), nullptr);
         EXPECT_EQ(m.FindQuest(kovo::String("none")), nullptr);
         ASSERT_NE(m.FindQuest(kovo::String("TWO")), nullptr) << "ids compare ignoring case";
         // The fraction is cut off, not rounded: 2.9 becomes tier 2.
         EXPECT_EQ(m.FindQuest(kovo::String("two"))->tierLv, 2u);
         EXPECT_EQ(m.GetQuests().size(), 1u);
       }},
      {"objective1 missing: no objectives; present: three with the star thresholds",
       R"({"quests": [{"questId": "bare", "tierLv": 1},
                      {"questId": "full", "tierLv": 1, "objective1": "Getaway", "speedPolice1": 90,
                       "lostPoliceDistance": 240, "objectiveText1": "STR_OBJ"}],
           "questReward": {"full": {"objectives": {"objAmount1": 5, "time": 60, "distance": 900,
                                                   "objAmount2": 1000, "objAmount3": 2000}}}})",
       [](QuestManager& m) {
         EXPECT_TRUE(m.FindQuest(kovo::String("bare"))->objectives.empty());
         const Quest& q = *m.FindQuest(kovo::String("full"));
         // One named objective is enough to create all three. The kind comes from the quest's own
         // record, while amounts, time and distance come from the questReward entry with the same
         // quest id.
         ASSERT_EQ(q.objectives.size(), 3u);
         EXPECT_EQ(q.objectives[0].type, QuestObjective::kGetaway);
         EXPECT_FLOAT_EQ(q.objectives[0].amount, 5.0f);
         EXPECT_FLOAT_EQ(q.objectives[0].time, 60.0f);
         EXPECT_FLOAT_EQ(q.objectives[0].distance, 900.0f);
         EXPECT_FLOAT_EQ(q.objectives[0].speedPolice1, 90.0f);
         EXPECT_FLOAT_EQ(q.objectives[0].lostPoliceDistance, 240.0f);
         EXPECT_STREQ(q.objectives[0].text.c_str(), "STR_OBJ");
         // The configuration names no second objective; its kind is high score all the same, and
         // its amount comes from objAmount2.
         EXPECT_EQ(q.objectives[1].type, QuestObjective::kHighScore);
         EXPECT_FLOAT_EQ(q.objectives[1].amount, 1000.0f);
         EXPECT_FLOAT_EQ(q.objectives[2].amount, 2000.0f);
       }},
      {"an unknown objective name is kind 0; NPC lines in order, a missing text empty",
       R"({"quests": [{"questId": "n", "tierLv": 1, "objective1": "Flying", "nPC1": "Boss", "nPC1Text": "L1",
                       "nPC3": "Cop", "nPC2Text": "unused"}]})",
       [](QuestManager& m) {
         const Quest& q = *m.FindQuest(kovo::String("n"));
         EXPECT_EQ(q.objectives[0].type, 0);
         // A line needs a name: nPC2 has only a text and is dropped, so nPC3 moves up to index 1.
         // Its own text is missing and stays empty, and it does not take over nPC2's.
         ASSERT_EQ(q.npcs.size(), 2u);
         EXPECT_STREQ(q.npcs[0].name.c_str(), "Boss");
         EXPECT_STREQ(q.npcs[0].text.c_str(), "L1");
         EXPECT_STREQ(q.npcs[1].name.c_str(), "Cop");
         EXPECT_TRUE(q.npcs[1].text.IsEmpty());
       }},
      {"camel-case car ids, the intention table, a missing endingChunk is 0",
       R"({"quests": [{"questId": "c", "tierLv": 1, "carTry": "Red Fox GT-2", "bossCar": "Big Rig",
                       "designIntention": "Boss", "startingChunk": 3, "type": "Skill"}]})",
       [](QuestManager& m) {
         const Quest& q = *m.FindQuest(kovo::String("c"));
         // Spaces and hyphens are dropped, the first letter becomes lower case and the rest keeps
         // its case: "Red Fox GT-2" gives redFoxGT2. The result has the same form as the car keys
         // in the configuration.
         EXPECT_STREQ(q.carTry.c_str(), "redFoxGT2");
         EXPECT_TRUE(q.hasCarTry);
         EXPECT_STREQ(q.bossCar.c_str(), "bigRig");
         EXPECT_EQ(q.designIntention, Quest::kBossIntention);
         EXPECT_EQ(q.startingChunk, 3);
         EXPECT_EQ(q.endingChunk, 0);
         EXPECT_EQ(q.type, 2);
       }},
      {"entry points: by areaName (not areaId), atStart exact, settings by camel-case id",
       R"({"quests": [{"questId": "q", "tierLv": 1}],
           "mapAreas": {"areas": [{"areaId": "a1", "areaName": "Downtown", "tierRelated": 1}],
                        "entryPoints": [{"entryPoint": "Ladder Run", "areaName": "Downtown", "atStart": "Yes",
                                         "idQuestInit": "q", "starsRequired": 4},
                                        {"entryPoint": "World Tour", "areaName": "Downtown", "atStart": "yes"},
                                        {"entryPoint": "Friends Cup", "areaName": "Downtown"},
                                        {"entryPoint": "Lost", "areaName": "a1"}]},
           "entryPoints": {"ladderRun": {"lockAfterPlay": 3, "day1": 1.5},
                           "worldTour": {"typeOfLeaderBoard": "World"},
                           "friendsCup": {"typeOfLeaderBoard": "Friends", "unlockTime": 7}}})",
       [](QuestManager& m) {
         // The area is looked up by its areaId, but entry points attach to it by areaName. That is
         // why the fourth one, which names "a1", finds no area.
         MapArea* area = m.FindMapArea(kovo::String("a1"));
         ASSERT_NE(area, nullptr);
         ASSERT_EQ(area->entryPoints.size(), 3u) << "the entry point naming the areaId is dropped";
         EntryPoint* ladder = QuestManager::FindEntryPoint(area, kovo::String("Ladder Run"));
         EXPECT_FALSE(ladder->locked);
         EXPECT_TRUE(ladder->unlockedAtStart);
         // The settings come from the ladderRun member. A setting left out reads -1, as unlockTime
         // does here, which keeps it apart from a configured 0.
         EXPECT_EQ(ladder->lockAfterPlay, 3);
         EXPECT_EQ(ladder->unlockTime, -1);
         // The configuration counts days from 1 and the array from 0, so day1 lands in day[0].
         EXPECT_FLOAT_EQ(ladder->day[0], 1.5f);
         EXPECT_EQ(ladder->leaderboardType, kLeaderboardNone);
         // Pointers are compared: the entry point refers to the manager's own quest record and
         // holds no copy of it.
         EXPECT_EQ(ladder->initialQuest, m.FindQuest(kovo::String("q")));
         EXPECT_EQ(ladder->currentQuest, ladder->initialQuest);
         EXPECT_EQ(ladder->starsRequired, 4);
         EntryPoint* world = QuestManager::FindEntryPoint(area, kovo::String("World Tour"));
         EXPECT_TRUE(world->locked) << "\"yes\" is not \"Yes\"";
         EXPECT_EQ(world->leaderboardType, kLeaderboardWorld);
         // A world board exists for this entry point only through its typeOfLeaderBoard. Its name
         // carries the week, so it changes from week to week, while the friends key further down
         // has no date in it.
         ASSERT_NE(world->worldLeaderboard, nullptr);
         EXPECT_EQ(world->worldLeaderboard->GetName(), "World Tour_Downtown_13_11_2023");  // the week of Monday 13 November
         EntryPoint* friends = QuestManager::FindEntryPoint(area, kovo::String("Friends Cup"));
         EXPECT_FALSE(friends->locked) << "no atStart: unlocked";
         EXPECT_EQ(friends->leaderboardType, kLeaderboardFriends);
         EXPECT_EQ(friends->unlockTime, 7);
         EXPECT_EQ(friends->lockAfterPlay, -1);
         EXPECT_EQ(friends->GetLeaderboardKey(), "Friends Cup_Downtown");
         // A null area is answered with null, so a failed area lookup can be passed straight in.
         EXPECT_EQ(QuestManager::FindEntryPoint(nullptr, kovo::String("x")), nullptr);
       }},
      {"no configuration: an empty map, loaded", "null",
       [](QuestManager& m) {
         // Loading nothing still counts as loaded, which is why later loads in these tests have to
         // be forced to read a new configuration.
         EXPECT_TRUE(m.IsLoaded());
         EXPECT_TRUE(m.GetQuests().empty());
         EXPECT_TRUE(m.GetMapAreas().empty());
       }},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Building Missions sets the configuration and loads it, so the checks can run right away.
    Missions missions(Parse(c.config));
    c.check(*missions.manager);
  }
}

TEST(QuestLoad, AnUnforcedLoadKeepsTheRecordsAndAForcedOneForgetsTheQuestUntilReselected) {
  Missions missions(Config({{"q1", "Distance", 0, 0, 500}}));
  QuestManager& m = *missions.manager;
  Quest* quest = m.FindQuest(kovo::String("q1"));
  // The generation is a number that grows when the records are rebuilt. Code that keeps quest
  // pointers can compare it to learn that they are out of date.
  const uint32_t generation = m.GetLoadGeneration();
  // Returns true although there is nothing to do; the unchanged pointer and generation show that
  // no record was touched.
  EXPECT_TRUE(m.Load(0));
  EXPECT_EQ(m.FindQuest(kovo::String("q1")), quest) << "Load(0) twice keeps the records";
  EXPECT_EQ(m.GetLoadGeneration(), generation);

  m.StartQuest(quest);
  ASSERT_EQ(m.GetCurrentQuest(), quest);
  missions.world.calls.clear();
  EXPECT_TRUE(m.Load(1));
  EXPECT_GT(m.GetLoadGeneration(), generation) << "holders of the old records can tell";
  // The old pointer must not be used after a forced load, so the quest is looked up again by its
  // id.
  Quest* reloaded = m.FindQuest(kovo::String("q1"));
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(m.GetCurrentQuest(), reloaded) << "the forced load reselects the quest by its id";
  EXPECT_EQ(reloaded->state, Quest::kStateStarted);
  // The calls were cleared after StartQuest, so this one comes from the load: reselecting the
  // quest starts it again, with its loading screen.
  EXPECT_EQ(missions.world.Calls("push loading").size(), 1u);

  // A configuration without that quest any more: nothing is current.
  OnlineGameConfig::SetRoot(Config({{"other", "Distance"}}));
  // The profile still remembers q1, but the new records have no such id, so no quest becomes
  // current and no pointer to an old record remains.
  m.Load(1);
  EXPECT_EQ(m.GetCurrentQuest(), nullptr);
}

// A loaded or reset profile asks for the quests again: outside a race they are built at once;
// during one the run keeps its records until the next loading's load.
TEST(QuestLoad, AReloadAskedDuringARaceWaitsForTheNextLoad) {
  // The same request is made in and out of a race; inRace is copied to the world's gameplayOnTop,
  // which decides between building now and waiting.
  struct Case {
    const char* why;
    bool inRace;
  } cases[] = {{"in the menus: at once", false}, {"in a race: at the next load", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Missions missions(Config({{"q1", "Distance", 0, 0, 500}}));
    QuestManager& m = *missions.manager;
    Quest* quest = m.FindQuest(kovo::String("q1"));
    m.StartQuest(quest);
    missions.world.gameplayOnTop = c.inRace;
    const uint32_t generation = m.GetLoadGeneration();
    m.RequestReload();
    if (!c.inRace) {
      EXPECT_GT(m.GetLoadGeneration(), generation);
      EXPECT_FALSE(m.IsReloadPending());
      continue;
    }
    EXPECT_EQ(m.GetLoadGeneration(), generation) << "the run's records stay";
    // The pointer can still be compared and used here because the records were not rebuilt.
    EXPECT_EQ(m.GetCurrentQuest(), quest);
    EXPECT_TRUE(m.IsReloadPending());
    missions.world.gameplayOnTop = false;
    // An unforced load would normally keep the records. The pending request makes this one rebuild
    // them, and is used up by it.
    EXPECT_TRUE(m.Load(0));
    EXPECT_GT(m.GetLoadGeneration(), generation) << "the loading's load builds them again";
    EXPECT_FALSE(m.IsReloadPending());
  }
  // Before the first load there is nothing to build again.
  OnlineGameConfig::SetRoot(Config({{"q1", "Distance", 0, 0, 500}}));
  // Built by hand because Missions loads during construction, and this part needs a manager that
  // has not loaded yet.
  mission_test::ScriptedWorld world;
  kovo::profile::PlayerProfile profile;
  QuestManager fresh(world, profile);
  fresh.RequestReload();
  EXPECT_FALSE(fresh.IsLoaded());
  EXPECT_FALSE(fresh.IsReloadPending());
  // The configuration root is shared by the whole process, so it is emptied again for the tests
  // that follow.
  OnlineGameConfig::SetRoot(Json::Value());
}

// --- Level design ---

struct DesignCase {
  const char* name;
  const char* text;
  QuestSpec quest;
  int32_t count;
  // The expected background numbers in slot order. When the list is empty, only the count and the
  // out-of-range lookups are checked.
  std::vector<int32_t> backgrounds;
};

// A level design file beyond its bound is refused before it is read: no slots; one of the bound is
// read.
TEST(LevelDesign, AFileBeyondItsBoundIsNotRead) {
  namespace fs = std::filesystem;
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folder.
  const fs::path folder = fs::path(::testing::TempDir()) / ("kovo_level_design_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  ASSERT_TRUE(fs::create_directories(folder));
  // Padded with spaces to the wanted size below. JSON allows trailing white space, so both files
  // hold the same valid design and differ in length alone.
  const std::string design = R"({"Boss_Tier_2": [{"bkg": "moon"}]})";
  struct Case {
    const char* why;
    size_t size;
    int32_t count;
  };
  // The limit is inclusive: a file of exactly kMaxLevelDesignBytes still gives its one slot, and a
  // single byte more gives none.
  const Case cases[] = {{"the bound", QuestManager::kMaxLevelDesignBytes, 1},
                        {"one byte over", QuestManager::kMaxLevelDesignBytes + 1u, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Under the name the default data ships it with.
    std::ofstream(folder / "missionleveldesign.json", std::ios::binary) << design + std::string(c.size - design.size(), ' ');
    // The file is complete by now: the output stream above is a temporary, so it is flushed and
    // closed at the end of its statement.
    kovo::stream::StreamMgr& streams = kovo::stream::StreamMgr::GetInstance();
    const auto mount = streams.Mount(kovo::String(folder.string().c_str()), kovo::String());
    // The last two values that matter here are tier 2 and the intention "Boss", which together
    // select the key Boss_Tier_2.
    Missions missions(Config({{"b", "Distance", 0, 0, 0, 2, "", "Boss"}}));
    QuestManager& m = *missions.manager;
    m.LoadLevelDesign();
    m.MakeQuestCurrent(m.FindQuest(kovo::String("b")));
    EXPECT_EQ(m.GetLevelDesignCount(), c.count);
    // Ends this case's mount before the next case writes the file anew and mounts the folder
    // again.
    streams.Unmount(mount);
  }
  fs::remove_all(folder);
}

TEST(LevelDesign, TheQuestsKeySelectsItsSlots) {
  // The same names appear in different letter case to separate two rules: design keys that differ
  // only in case are merged, while the library table is read from "Data" and not from "data".
  const char* file = R"({
    "Test_Mode": [{"bkg": "tunnel", "intS": 1, "intE": 2, "type": "GP Event"}],
    "Boss_Tier_2": [{"bkg": "HIGHWAY", "intS": 0.5, "intE": 9, "type": "vs event"}, {"bkg": "moon", "intS": 1, "intE": 1}],
    "getaway_tier_1": [{"bkg": "forest"}],
    "Getaway_Tier_1": [{"bkg": "tunnel_7_lanes"}],
    "data": [{"bkg": "cliff"}],
    "Data": [{"bkg": "beach", "lib": "lib_a"}, {"bkg": "Beach", "lib": "lib_b"}, {"bkg": "hills", "lib": "lib_h"}]
  })";
  // The brackets match, so it is the depth and not a syntax error that gets this text refused.
  const std::string deep = "{\"Boss_Tier_2\": " + std::string(2000, '[') + std::string(2000, ']') + "}";
  // Two results are easy to misread. The intention "General" selects the Getaway key. Its two
  // spellings are merged in the order of the parsed members, where capitals sort first, so 22 from
  // "Getaway_Tier_1" comes before 4 from "getaway_tier_1", the reverse of the text.
  const DesignCase cases[] = {
      {"Test_Mode at any tier", file, {"t", "Distance", 0, 0, 0, 7, "", "Test"}, 1, {1}},
      {"Boss of tier 2", file, {"b", "Distance", 0, 0, 0, 2, "", "Boss"}, 2, {2, 0}},
      {"members differing in case merged in member order", file, {"g", "Distance", 0, 0, 0, 1, "", "General"}, 2,
       {22, 4}},
      {"\"data\" is a design key, not the library table", file, {"d", "Distance", 0, 0, 0, 1, "", "Endless"}, 0, {}},
      {"a missing key: no slots", file, {"s", "Distance", 0, 0, 0, 3, "", "Stunts"}, 0, {}},
      {"a malformed file: no tables", "{\"Boss_Tier_2\": [", {"b", "Distance", 0, 0, 0, 2, "", "Boss"}, 0, {}},
      // Deeper than the parser's own stack limit, which would end the process: refused before it.
      {"nested 2,000 deep: no tables", deep.c_str(), {"b", "Distance", 0, 0, 0, 2, "", "Boss"}, 0, {}},
  };
  for (const DesignCase& c : cases) {
    SCOPED_TRACE(c.name);
    Missions missions(Config({c.quest}));
    QuestManager& m = *missions.manager;
    // The tables are loaded first and the quest is made current after, since the current quest's
    // key picks the slots.
    m.LoadLevelDesignText(c.text);
    m.MakeQuestCurrent(m.FindQuest(kovo::String(c.quest.id.c_str())));
    EXPECT_EQ(m.GetLevelDesignCount(), c.count);
    for (size_t i = 0; i < c.backgrounds.size(); ++i) {
      // Stops the test on a missing slot before the next line dereferences it.
      ASSERT_NE(m.GetLevelDesignEntry(static_cast<int32_t>(i)), nullptr);
      // Names match in any letter case, so "HIGHWAY" gives 2. An unknown name such as "moon" gives
      // 0 but still takes up a slot.
      EXPECT_EQ(m.GetLevelDesignEntry(static_cast<int32_t>(i))->bkg, c.backgrounds[i]) << i;
    }
    // The count is the first index past the end, so this covers the upper bound for empty lists as
    // well, and -1 covers the lower one.
    EXPECT_EQ(m.GetLevelDesignEntry(c.count), nullptr) << "past the list";
    EXPECT_EQ(m.GetLevelDesignEntry(-1), nullptr);
  }
  Missions missions(Config({{"b", "Distance", 0, 0, 0, 2, "", "Boss"}}));
  QuestManager& m = *missions.manager;
  m.LoadLevelDesignText(file);
  m.MakeQuestCurrent(m.FindQuest(kovo::String("b")));
  EXPECT_STREQ(m.GetLevelDesignKey().c_str(), "Boss_Tier_2");
  const LevelDesignEntry* slot = m.GetLevelDesignEntry(0);
  EXPECT_EQ(slot->type, 3);
  EXPECT_FLOAT_EQ(slot->intS, 0.5f);
  EXPECT_FLOAT_EQ(slot->intE, 9.0f);
  // Three library rows give two entries, because "beach" and "Beach" become the same key.
  ASSERT_EQ(m.GetBackgroundLibraries().size(), 2u);
  EXPECT_STREQ(m.GetBackgroundLibraries().at(kovo::String("beach")).c_str(), "lib_b") << "the later one replaces";
  // The track reads the same slots as its design steps.
  const std::vector<LevelDesignStep>& steps = m.GetTrackServices().GetLevelDesign();
  // The track gets the slots through the manager's services in its own step type: background
  // stands for bkg and intensityEnd for intE.
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].background, 2);
  EXPECT_FLOAT_EQ(steps[0].intensityEnd, 9.0f);
  EXPECT_EQ(m.GetTrackServices().GetCurrentQuest()->tier, 2);
}

TEST(LevelDesign, TheNameTablesAndTheirFallbacks) {
  EXPECT_EQ(missions::BackgroundFromName("T_Tunnel-Forest"), 10);
  // An unknown name gives 0, so a misspelled background cannot be told apart from the one numbered
  // 0.
  EXPECT_EQ(missions::BackgroundFromName("nowhere"), 0);
  EXPECT_STREQ(missions::BackgroundName(22), "tunnel_7_lanes");
  // In the other direction a number outside the table gives a placeholder text, not null, so the
  // result can be printed. The intention names below do the same with 9.
  EXPECT_STREQ(missions::BackgroundName(23), "BGTYPE NOT FOUND");
  EXPECT_EQ(missions::LevelDesignTypeFromName("na"), 4);
  EXPECT_STREQ(missions::DesignIntentionDisplayName(3), "Tournament");
  EXPECT_STREQ(missions::DesignIntentionDisplayName(9), "no intention");
  EXPECT_EQ(missions::ObjectiveTypeFromName("high score"), 0) << "objective names are exact";
  EXPECT_EQ(missions::ObjectiveTypeFromName("High Score"), 4);
}

// --- Launch ---

struct LaunchCase {
  const char* name;
  // Changes the configuration before the manager is built and loads it.
  std::function<void(Json::Value&)> config;
  // Changes the profile and the loaded quest record afterwards, just before the check.
  std::function<void(Missions&, Quest&)> setUp;
  int32_t code;
};

// The answer is 0 when the quest may start and otherwise the code of the first check that fails.
// The order of the checks is not the order of the codes: energy (1) comes before coins (3), and
// coins before cash (2). Cases with two faults pin that order down.
TEST(QuestLaunch, TheCheckAnswersTheFirstFailure) {
  const auto car = [](Json::Value& root) {
    root["cars"]["redFox"]["tier"] = "Tier 2";
    root["cars"]["redFox"]["brand"] = "Vulpes";
  };
  // Puts the quest on an entry point in an area of the given tier, against a car of tier 2: tier 3
  // makes the car too low (7), tier 1 too high (8), and tier 2 passes. The returned lambda holds
  // its own copy of the tier, because it runs after this call has ended.
  const auto area = [](int32_t tier) {
    return [tier](Json::Value& root) {
      root["cars"]["redFox"]["tier"] = "Tier 2";
      root["mapAreas"]["areas"][0]["areaName"] = "A";
      root["mapAreas"]["areas"][0]["tierRelated"] = tier;
      root["mapAreas"]["entryPoints"][0]["entryPoint"] = "Ladder Run";
      root["mapAreas"]["entryPoints"][0]["areaName"] = "A";
      root["mapAreas"]["entryPoints"][0]["idQuestInit"] = "q";
      root["entryPoints"]["ladderRun"]["lockAfterPlay"] = 2;
    };
  };
  // Leaves cars and areas out of the configuration, so that the fee cases meet no car or tier
  // failure first.
  const auto none = [](Json::Value&) {};
  const LaunchCase cases[] = {
      {"all in order", car, [](Missions&, Quest&) {}, 0},
      {"wrong car", car, [](Missions&, Quest& q) { q.carRes = "blueJay", q.hasCarRes = true; }, 4},
      {"wrong brand before upgrades", car, [](Missions&, Quest& q) { q.brandRes = "Canis", q.engine = 3; }, 5},
      {"upgrades: engine above the owned level", car, [](Missions&, Quest& q) { q.engine = 1; }, 6},
      {"upgrades: any turbo", car, [](Missions&, Quest& q) { q.turbo = 1; }, 6},
      {"a trial car skips car and brand", car,
       [](Missions&, Quest& q) { q.carTry = "blueJay", q.hasCarTry = true, q.brandRes = "Canis"; }, 0},
      {"tier too low", area(3), [](Missions&, Quest&) {}, 7},
      {"tier too high", area(1), [](Missions&, Quest&) {}, 8},
      {"boss beat of another tier, with a trial car", area(3),
       [](Missions&, Quest& q) { q.carTry = "x", q.hasCarTry = true, q.objectives[0].type = QuestObjective::kBossBeat; }, 7},
      {"energy before coins and cash", none, [](Missions&, Quest& q) { q.energyCost = 1, q.freemiumCost = 1; }, 1},
      {"coins before cash", none,
       [](Missions& m, Quest& q) { m.profile.GetInventory().AddEnergy(5), q.freemiumCost = 1, q.premiumCost = 1; }, 3},
      {"cash", none, [](Missions&, Quest& q) { q.premiumCost = 1; }, 2},
      {"a paid fee skips the balances", none, [](Missions&, Quest& q) { q.premiumCost = 1, q.feePaid = true; }, 0},
      {"daily limit reached", area(2),
       [](Missions& m, Quest&) {
         // Two plays today reach the lockAfterPlay of 2, so the limit already holds at the number
         // itself and not one above it.
         m.profile.GetOrCreateDailyRecord("A_Ladder Run").RegisterPlay(m.profile.Now());
         m.profile.GetOrCreateDailyRecord("A_Ladder Run").RegisterPlay(m.profile.Now());
       },
       9},
      {"daily plays of another day do not count", area(2),
       [](Missions& m, Quest&) {
         // Three plays would be over the limit, but they are stamped 86,400 seconds back, one day,
         // so today's count is 0.
         for (int i = 0; i < 3; ++i) m.profile.GetOrCreateDailyRecord("A_Ladder Run").RegisterPlay(m.profile.Now() - 86400);
       },
       0},
  };
  for (const LaunchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Json::Value root = Config({{"q", "Distance"}});
    // Has to come before Missions is built, because building it loads the configuration.
    c.config(root);
    Missions missions(root);
    missions.world.selectedCar = "redFox";
    // A newly added car has no upgrades, so requiring engine level 1 is enough to fail the check.
    missions.profile.GetInventory().AddCar("redFox");
    Quest* quest = missions.manager->FindQuest(kovo::String("q"));
    c.setUp(missions, *quest);
    EXPECT_EQ(missions.manager->CanLaunchQuest(quest), c.code);
  }
  Missions missions;
  // With no quest there is nothing to refuse, so the answer is the same 0 as for a quest that may
  // start.
  EXPECT_EQ(missions.manager->CanLaunchQuest(nullptr), 0);
}

// A balance equal to the fee pays it (down to nothing), and a free quest needs nothing at all.
TEST(QuestLaunch, ABalanceEqualToTheFeePaysItAndAFreeQuestNeedsNothing) {
  // Coins and energy fees are given as shares of the balance, so a case can say "all of it"
  // without knowing the amount; cash is given in plain numbers.
  struct Case {
    const char* why;
    int32_t cash;   // the player's cash
    float premium;  // the quest's cash fee
    float freemium; // its coins fee, as a share of the player's coins (1: all of them)
    float energy;   // its energy fee, as a share of the player's energy
    bool affordable;
  } cases[] = {
      {"cash equal to the fee", 5, 5.0f, 0.0f, 0.0f, true},
      {"coins equal to the fee", 0, 0.0f, 1.0f, 0.0f, true},
      {"energy equal to the fee", 0, 0.0f, 0.0f, 1.0f, true},
      {"no cash for a free quest", 0, 0.0f, 0.0f, 0.0f, true},
      {"one cash short", 4, 5.0f, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Missions missions(Config({{"q", "Distance"}}));
    kovo::profile::PlayerInventory& inventory = missions.profile.GetInventory();
    inventory.SetCash(c.cash);
    inventory.SetCoins(40);
    Quest* quest = missions.manager->FindQuest(kovo::String("q"));
    ASSERT_NE(quest, nullptr);
    const int32_t energyBefore = inventory.GetEnergy();
    const int32_t coinsBefore = inventory.GetCoins();
    quest->energyCost = c.energy * static_cast<float>(energyBefore);
    quest->premiumCost = c.premium;
    // The share becomes an amount here: 1 of the 40 coins set above makes a fee of 40, which
    // leaves 0.
    quest->freemiumCost = c.freemium * static_cast<float>(inventory.GetCoins());
    // The check and the payment must agree. The check runs first because a successful payment
    // lowers the balance it looks at.
    EXPECT_EQ(missions.manager->CanAffordQuestFee(quest), c.affordable);
    EXPECT_EQ(missions.manager->PayQuestFee(quest), c.affordable);
    if (c.affordable) {
      // The balances are whole numbers and the fees are floats, so the expected amount is the fee
      // with its fraction cut off.
      EXPECT_EQ(inventory.GetEnergy(), energyBefore - static_cast<int32_t>(quest->energyCost));
      EXPECT_EQ(inventory.GetCoins(), coinsBefore - static_cast<int32_t>(quest->freemiumCost));
      EXPECT_EQ(inventory.GetCash(), c.cash - static_cast<int32_t>(c.premium));
    }
  }
}

TEST(QuestLaunch, LaunchingPaysTheFeeOnceFillsTheFriendPotAndPushesTheRace) {
  Json::Value root = Config({{"q", "Distance"}});
  root["mapAreas"]["areas"][0]["areaName"] = "A";
  root["mapAreas"]["areas"][0]["tierRelated"] = 1;
  root["mapAreas"]["entryPoints"][0]["entryPoint"] = "Friends Cup";
  root["mapAreas"]["entryPoints"][0]["areaName"] = "A";
  root["mapAreas"]["entryPoints"][0]["idQuestInit"] = "q";
  // The Friends type is what links this entry point to a friend tournament, where the coins part
  // of the fee ends up.
  root["entryPoints"]["friendsCup"]["typeOfLeaderBoard"] = "Friends";
  Missions missions(root);
  QuestManager& m = *missions.manager;
  kovo::profile::PlayerInventory& inventory = missions.profile.GetInventory();
  inventory.AddEnergy(10), inventory.AddCoins(100), inventory.AddCash(5);
  Quest* quest = m.FindQuest(kovo::String("q"));
  quest->energyCost = 2, quest->freemiumCost = 30, quest->premiumCost = 1;

  // The second argument asks for the fee to be checked and charged. 10 energy, 100 coins and 5
  // cash less 2, 30 and 1 leave 8, 70 and 4, so the new profile started with none of them.
  EXPECT_EQ(m.LaunchQuest(quest, 1), 0);
  EXPECT_EQ(inventory.GetEnergy(), 8);
  EXPECT_EQ(inventory.GetCoins(), 70);
  EXPECT_EQ(inventory.GetCash(), 4);
  // The tournament is found under entry point and area name, "Friends Cup_A". The stash receives
  // the 30 coins; energy and cash do not go into it.
  EXPECT_EQ(missions.profile.GetFriendTournaments().GetCurrentTournament("Friends Cup_A").GetCoinsStash(), 30u);
  // The whole list is compared, so both the order and the absence of other calls are checked: the
  // cost is tracked first, then the loading is pushed, and the race start is tracked last.
  EXPECT_EQ(missions.world.calls,
            (std::vector<std::string>{"track cost q", "crm start_mission q",
                                      "push loading libraries.bliborlet qf_track.borlet 2", "track race start"}));
  EXPECT_EQ(m.GetCurrentQuest(), quest);
  EXPECT_EQ(quest->state, Quest::kStateStarted);
  EXPECT_STREQ(missions.profile.GetQuestProgress().GetCurrentQuest().c_str(), "q");
  // Launching also registers a play for today, which is what the daily limit counts.
  EXPECT_EQ(missions.profile.FindDailyRecord("A_Friends Cup")->GetTodayCount(missions.profile.Now()), 1);

  // A paid retry charges nothing and clears the flag; pay 0 checks nothing.
  quest->feePaid = true;
  EXPECT_EQ(m.LaunchQuest(quest, 1), 0);
  // The paid flag is good for one launch: it is cleared here, so the next launch has to pay again.
  EXPECT_FALSE(quest->feePaid);
  EXPECT_EQ(inventory.GetCoins(), 70);
  // Takes the remaining 4 cash. Energy (8) and coins (70) still cover their fees, so cash is the
  // first check to fail.
  inventory.ConsumeCash(4);
  EXPECT_EQ(m.LaunchQuest(quest, 1), QuestManager::kLaunchCash);
  EXPECT_EQ(m.LaunchQuest(quest, 0), 0);
  // Still 70: the refused launch took no coins before it found the cash missing, and the launch
  // with 0 charged none.
  EXPECT_EQ(inventory.GetCoins(), 70);

  // Mended: a null quest (an unknown id) launches nothing.
  missions.world.calls.clear();
  // The returned 0 looks like a success, so a caller cannot learn from it whether a race was
  // started. The empty call list and the unchanged current quest show that nothing happened.
  EXPECT_EQ(m.LaunchQuest(nullptr, 1), 0);
  m.StartQuest(nullptr);
  EXPECT_TRUE(missions.world.calls.empty());
  EXPECT_EQ(m.GetCurrentQuest(), quest);
}

}  // namespace
