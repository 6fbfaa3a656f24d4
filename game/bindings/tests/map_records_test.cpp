// EntryPoint, MapArea, Mission, NPC and Objective called as the map screens call them: the chain
// walks (a looping ladder), stars, police figures, daily values, texts, and every member's answer
// without a record.

#include <unistd.h>

#include <filesystem>

#include "data/writers/text_table_writer.h"
#include "engine/ext/text_mgr.h"
#include "engine/stream/background_file_writer.h"
#include "engine/stream/stream_mgr.h"
#include "game/app/local_store.h"
#include "game/app/tests/test_game.h"
#include "game/bindings/tests/bindings_test_support.h"
#include "game/profile/tests/tournament_fixture.h"
#include "libs/flinta/as_array.h"
#include "libs/orlet/record_db.h"
#include "social_framework/leaderboard.h"
#include "social_framework/leaderboard_manager.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_maravel.h"

namespace {

using bindings_test::BindingsTest;
using bindings_test::N;
using bindings_test::S;

// One call and its expected answer in the text form of Call: strings keep their quotes, an array
// shows its length as "array 3", an object its class as "[Mission]". The result is a bare pointer,
// so a text built on the spot must live until the check is over.
struct Row {
  const char* member;
  std::vector<flinta::ASValue> arguments;
  const char* result;
};

// Rows run in order on one object, and some of them change state, such as SetVisited between two
// NeverVisited rows, so they can't be sorted freely. A null object ends this function alone: the
// assertion returns from here and the calling test goes on. The caller passes Call as a pointer to
// member, so this free function needs no access of its own to it.
void Check(BindingsTest* test, flinta::ASObject* object, const std::vector<Row>& rows,
           std::string (BindingsTest::*call)(flinta::ASObject*, const char*, const std::vector<flinta::ASValue>&)) {
  ASSERT_NE(object, nullptr);
  for (const Row& row : rows) EXPECT_EQ((test->*call)(object, row.member, row.arguments), row.result) << row.member;
}

class MapRecordsTest : public BindingsTest {
 protected:
  void Expect(const flinta::ASValue& object, const std::vector<Row>& rows) {
    Check(this, object.toObject(), rows, &MapRecordsTest::Call);
  }
  // An object a script made with `new`: no record.
  flinta::ASValue Bare(const char* className) {
    // The object is made by the script engine from its class name, as a script's own `new` would
    // do, and nothing attaches a mission, area or entry point to it.
    flinta::smart_ptr<flinta::ASObject> object =
        player->as3Engine().createObject(flinta::String("QF.Game"), flinta::String(className));
    return flinta::ASValue(object.get());
  }
};

// L3 leads back to L1, so a walk that did not stop at a mission it has seen would never end. The
// count of 3 and the 9 stars, three per mission, show that L1 is counted once.
TEST_F(MapRecordsTest, TheLadderChainLoopsBackAndEveryWalkEndsAtTheRepeatedMission) {
  const flinta::ASValue ladder = Entry("A", "Ladder Run");
  Expect(ladder, {
                     {"GetType", {}, "\"Ladder Run\""},
                     {"IsValid", {}, "true"},
                     {"IsBlocked", {}, "false"},
                     {"GetInitMission", {}, "[Mission]"},
                     {"GetPlayableMissionList", {}, "array 1"},
                     {"GetNumberOfMissions", {}, "3"},
                     {"GetNumberOfMissions", {N(0)}, "3"},
                     {"GetMaxObjectiveAmount", {}, "1000"},
                     {"GetMinObjectiveAmount", {}, "3"},
                     {"GetMaxStarCount", {}, "9"},
                     {"GetStarCount", {}, "0"},
                     // L2: 120 x 2000 / (2000 + 1000); L1 has no police; L3 has neither distance nor QTE distance.
                     {"GetMaxSpeedPolice", {}, "80"},
                     {"GetMinSpeedPolice", {}, "0"},
                     {"GetNumberOfMissionsCompleted", {}, "0"},
                     // L2, a getaway, is harder than L1 (0) by its police power.
                     {"GetNumberOfMissionsNextDifficulty", {}, "2"},
                 });
  // The bare "[Mission]" above does not tell which mission came back, so its id is asked for as
  // well.
  EXPECT_EQ(Call(CallValue(ladder.toObject(), "GetInitMission").toObject(), "GetQuestID"), "\"L1\"");
  // Completing the ladder opens the playable list from 1 to 3 missions, while the number of
  // missions, which does not depend on progress, stays 3.
  for (const char* id : {"L1", "L2", "L3"}) Complete(id);
  Expect(ladder, {{"GetPlayableMissionList", {}, "array 3"}, {"GetNumberOfMissions", {}, "3"}});
}

// Two kinds of count are compared: the missions still to be completed before something opens,
// which falls with progress, and the total, which does not.
TEST_F(MapRecordsTest, GetawayAndBossUnlockCountsWalkTheLadder) {
  // L3 opens the side run, so L1, L2 and L3 are counted: 3 left of 3.
  Expect(Entry("A", "Side Run"), {{"GetNumberGetawayMissionsToUnlock", {}, "3"},
                                  {"GetTotalGetawayMissionsToUnlock", {}, "3"},
                                  {"IsBlockedByDefault", {}, "true"}});
  // Here -1 means that there is no count to show, which differs from 0 missions left.
  Expect(Entry("A", "Daily Run"), {{"GetNumberGetawayMissionsToUnlock", {}, "-1"},
                                   {"GetTotalGetawayMissionsToUnlock", {}, "-1"}});
  // Area A's walk ends at the second mission of the ladder, so the answer is 2 although the chain
  // has 3 missions.
  Expect(Area("A"), {{"GetNumberOfMissionsToUnlockBoss", {}, "2"}, {"GetTotalNumberOfMissionsToUnlockBoss", {}, "2"}});
  // Area Z's ladder never unlocks "Boss Fight": the total is the chain's length.
  Expect(Area("Z"), {{"GetTotalNumberOfMissionsToUnlockBoss", {}, "1"}, {"GetTier", {}, "5"}});
  // One completed mission takes one off both remaining counts, 3 to 2 for the side run and 2 to 1
  // for the boss, and leaves the totals at 3 and 2.
  Complete("L1");
  Expect(Entry("A", "Side Run"), {{"GetNumberGetawayMissionsToUnlock", {}, "2"},
                                  {"GetTotalGetawayMissionsToUnlock", {}, "3"}});
  Expect(Area("A"), {{"GetNumberOfMissionsToUnlockBoss", {}, "1"}, {"GetTotalNumberOfMissionsToUnlockBoss", {}, "2"}});
}

// "Boss Fight" shows once its area has the stars its intro asks for while it is locked, and hides
// for good once its whole chain is completed.
TEST_F(MapRecordsTest, TheBossFightShowsAtItsIntroStarsAndHidesWhenBeaten) {
  // The test needs the record itself and not its script object, since it sets the lock and the
  // intro's stars directly; both are found by walking the manager's areas.
  EntryPoint* boss = nullptr;
  for (const std::unique_ptr<MapArea>& area : missions->manager->GetMapAreas()) {
    for (const std::unique_ptr<EntryPoint>& entry : area->entryPoints) {
      if (entry->name == "Boss Fight") boss = entry.get();
    }
  }
  ASSERT_NE(boss, nullptr);
  // One script object serves all the rows below. It must read the record at each call, or it would
  // miss the changes made to it in between.
  const flinta::ASValue shown = Entry("A", "Boss Fight");
  // With 4 stars asked for, the rows test both sides of the limit: 3 + 0 is one short, 3 + 1 just
  // reaches it and 3 + 3 passes it.
  boss->starsForIntro = 4;
  // The area's stars are those of its ladder and side run (L1 ... L3, S1).
  const struct {
    const char* why;
    bool locked;
    int l1Stars, l2Stars;
    const char* visible;
  } rows[] = {
      {"locked, one star short of the intro", true, 3, 0, "false"},
      {"locked, exactly the intro's stars", true, 3, 1, "true"},
      {"locked, more than the intro's stars", true, 3, 3, "true"},
      {"locked without a star", true, 0, 0, "false"},
      {"open shows whatever the stars", false, 0, 0, "true"},
  };
  // Each row sets the lock and both star counts, so no row leans on the one before. SetStars has
  // to lower a count too: the fourth row goes from 3 and 3 stars back to none and must hide the
  // boss again.
  for (const auto& row : rows) {
    boss->locked = row.locked;
    missions->profile.GetQuestProgress().SetStars(kovo::String("L1"), row.l1Stars);
    missions->profile.GetQuestProgress().SetStars(kovo::String("L2"), row.l2Stars);
    EXPECT_EQ(Call(shown.toObject(), "IsVisible"), row.visible) << row.why;
  }
  // B1 is the boss's whole chain. The lock is cleared after completing it, so the hiding can't
  // come from the lock: an open boss showed with no stars in the last row.
  Complete("B1");
  boss->locked = false;
  EXPECT_EQ(Call(shown.toObject(), "IsVisible"), "false") << "a beaten boss hides even when open";
}

// The clock gives the two times. From 22:13:20 to midnight are 1 h 46 min 40 s, or 6400 seconds,
// and that is when the daily run unlocks. The tournament lasts until the end of Sunday, five full
// days more: 6400 + 5 x 86400 = 438400.
TEST_F(MapRecordsTest, DailyValuesOfAnEntryPoint) {
  const flinta::ASValue daily = Entry("A", "Daily Run");
  // A negative day gives the same 10 as a call without a day, so it does not reach in front of the
  // table. A daily run has no stars to win, which is why its maximum is 0 as well.
  Expect(daily, {{"GetDailyBonus", {N(7)}, "52"},
                 {"GetDailyBonus", {N(-2)}, "10"},
                 {"GetDailyBonus", {}, "10"},
                 {"GetDailyBonus", {N(2)}, "31"},
                 {"GetMaxTodaysMissions", {}, "3"},
                 {"GetNumberOfTodaysMissions", {}, "0"},
                 {"GetStarCount", {}, "0"},
                 {"GetMaxStarCount", {}, "0"}});
  // The launch answers 0, the code for a race that may start, and is what raises today's count
  // from 0 to 1 in the rows below.
  EXPECT_EQ(Logic("LaunchRace", {Mission("D1")}), "0");
  // The first day of a chain counts 0 consecutive days.
  Expect(daily, {{"GetNumberOfTodaysMissions", {}, "1"}, {"GetConsecutiveDays", {}, "0"}});
  // 1700000000 is 22:13:20 UTC on a Tuesday.
  Expect(daily, {{"GetTimeToUnlockDaily", {}, "6400"}, {"GetTournamentTimeLeft", {}, "438400"}});
  // The same question is asked before and after SetVisited, so the rows must keep this order.
  Expect(daily, {{"NeverVisited", {}, "true"}, {"SetVisited", {}, "undefined"}, {"NeverVisited", {}, "false"}});
}

// The tournaments of an entry point: the friend share of a position in its area's tier for the
// current week from "tournamentBalancing", the week's time left, and the friends' results asked
// for (none without friends: ready at once).
// A visit is kept with the profile: saved at once, and still known after a reload.
TEST_F(MapRecordsTest, AVisitIsSavedWithTheProfile) {
  // The files are local to the test while the profile belongs to the fixture, so the profile has
  // to let go of them before the test ends.
  bindings_test::MemorySaveFiles files;
  kovo::profile::PlayerProfile& profile = missions->profile;
  profile.SetSaveFiles(&files);
  profile.Load();
  const flinta::ASValue ladder = Entry("A", "Ladder Run");
  Expect(ladder, {{"NeverVisited", {}, "true"}, {"SetVisited", {}, "undefined"}});
  ASSERT_FALSE(files.written.empty()) << "the visit saves the profile";
  // A visit is kept as a completion count under the entry point's name with "_visited" added.
  // Setting it to 0 in memory makes sure that the answer after the reload comes from the saved
  // file and not from what was left in memory.
  profile.GetQuestProgress().SetCompletionCount(kovo::String("Ladder Run_visited"), 0);  // not saved
  profile.Load();
  Expect(ladder, {{"NeverVisited", {}, "false"}});
  // Unlinked while the files still exist, since the profile outlives them.
  profile.SetSaveFiles(nullptr);
}

// The prizes are shares of the pot, answered as percent: 0.75 comes back as 75. A call without a
// position answers for the first one, and a position that is not in the table, such as 3, gets 0.
TEST_F(MapRecordsTest, TournamentValuesOfAnEntryPoint) {
  Json::Value root = bindings_test::MapConfig();
  Json::Value block;
  block["nTier"] = 2;  // area A
  block["prizes"][0]["nPos"] = 1;
  block["prizes"][0]["prize"] = 0.5;
  block["prizes"][1]["nPos"] = 2;
  block["prizes"][1]["prize"] = 7.0;  // more than the pot: none
  // This table is a decoy under another day's key. Assigning a Json::Value copies it, so the 0.5
  // here stays as it is when the prize of the other table is changed below; an answer of 50
  // instead of 75 would mean that the wrong table was read.
  root["tournamentBalancing"]["friendTournament"][0]["06_11_2023"][0] = block;
  // Prizes are looked up by today's day key: the table dated this Monday is today's.
  root["tournamentBalancing"]["friendTournament"][0]["13_11_2023"][0] = block;
  root["tournamentBalancing"]["friendTournament"][0]["13_11_2023"][0]["prizes"][0]["prize"] = 0.75;
  // The configuration is replaced as a whole, so all edits to the local root have to be made
  // before this call.
  OnlineGameConfig::SetRoot(root);
  const flinta::ASValue ladder = Entry("A", "Ladder Run");
  // The readiness rows depend on their order: false before the refresh is asked for, true right
  // after it.
  Expect(ladder, {{"GetFriendTournamentPrizeForPos", {}, "75"},
                  {"GetFriendTournamentPrizeForPos", {N(2)}, "0"},
                  {"GetFriendTournamentPrizeForPos", {N(3)}, "0"},
                  {"IsFriendsTournamentDataReady", {}, "false"},
                  {"RefreshFriendsTournamentData", {}, "undefined"},
                  {"IsFriendsTournamentDataReady", {}, "true"},
                  {"GetCurrentFriendsTournamentPot", {}, "0"}});
  // The table has a block for tier 2 alone, so the ladder of area Z finds no prize.
  Expect(Entry("Z", "Ladder Run"), {{"GetFriendTournamentPrizeForPos", {}, "0"}});  // tier 5
}

// The friends' list of the current tournament as the menus read it: the friends that took part by
// their best scores with the signed-in player placed among them, one position each.
TEST_F(MapRecordsTest, TheFriendsTournamentRowsPlaceThePlayerAmongTheFriends) {
  socialframework::UserManager users;
  kovo::profile::testing::RecordingTournaments tournaments;
  kovo::profile::PlayerProfile& profile = missions->profile;
  // The link points to a local object, and is taken back at the end of the test because the
  // profile lives longer.
  profile.SetTournamentLinks(&tournaments);
  const std::string key = "Ladder Run_A";  // the entry point's name and its area's
  // The player's own run scores 50, the same as one friend's, to bring about a tie. The full key
  // is read from this tournament so that the friends' results below belong to the same one.
  kovo::profile::FriendTournament& own = profile.GetFriendTournaments().GetCurrentTournament(key);
  own.AddRun(0, 50);
  const std::string fullKey = own.GetFullKey();
  tournaments.friends = {"facebook:ann", "facebook:bob", "facebook:cat"};
  // The results come in neither the order of the friends' list nor that of the scores, so the
  // ranking has to match them by credential and sort them itself.
  tournaments.friendProfiles = {kovo::profile::testing::FriendProfile("facebook:bob", fullKey, 0, 20),
                                kovo::profile::testing::FriendProfile("facebook:ann", fullKey, 0, 80),
                                kovo::profile::testing::FriendProfile("facebook:cat", fullKey, 0, 50)};
  const flinta::ASValue ladder = Entry("A", "Ladder Run");
  // Nothing is listed until the refresh has fetched the friends' results, even when the whole list
  // is asked for with -1.
  Expect(ladder, {{"GetFriendsTournamentData", {N(-1)}, "array 0"}, {"RefreshFriendsTournamentData", {}, "undefined"}});
  // A row as "position score who": the player, or the friend's credential.
  const auto rowText = [&](flinta::ASObject* row) {
    flinta::ASEnvironment env(player.get());
    flinta::ASValue position, score, isPlayer, user;
    row->getMember(flinta::StringI(flinta::String("Position")), &position);
    row->getMember(flinta::StringI(flinta::String("BestScore")), &score);
    row->getMember(flinta::StringI(flinta::String("IsPlayer")), &isPlayer);
    row->getMember(flinta::StringI(flinta::String("User")), &user);
    const std::string who = isPlayer.toBool() ? "player" : "friend";
    return Describe(position) + " " + Describe(score) + " " + who + " " + Describe(user);
  };
  // The count limits the rows: -1 asks for the whole list, 2 for the first two and 0 for none. A
  // null answer yields an empty list here instead of a crash in the test.
  const auto rows = [&](double count) {
    std::vector<std::string> texts;
    flinta::ASValue list = CallValue(ladder.toObject(), "GetFriendsTournamentData", {N(count)});
    auto* array = static_cast<flinta::ASArray*>(list.toObject());
    for (int64_t i = 0; array != nullptr && i < static_cast<int64_t>(array->size()); ++i) {
      flinta::ASValue row;
      array->getAt(i, &row);
      texts.push_back(rowText(row.toObject()));
    }
    return texts;
  };
  // The scores are 80, 50, 50 and 20. Tied rows still get positions of their own, so the friend
  // with 50 is second, the player third and the last friend fourth.
  EXPECT_EQ(rows(-1), (std::vector<std::string>{"1 80 friend [UserMaravel]", "2 50 friend [UserMaravel]",
                                                "3 50 player [UserMaravel]", "4 20 friend [UserMaravel]"}))
      << "the player after the friends with a score not below its own";
  EXPECT_EQ(rows(2).size(), 2u);
  EXPECT_EQ(rows(0).size(), 0u);
  flinta::ASValue mine = CallValue(ladder.toObject(), "GetFriendsTournamentPlayerData", {});
  ASSERT_NE(mine.toObject(), nullptr);
  // The player's own row counts better scores alone, here the 80, which makes 1 + 1 = 2. The list
  // above gives 3 for the same score, because there the tied friend goes first.
  EXPECT_EQ(rowText(mine.toObject()), "2 50 player [UserMaravel]") << "behind the one better score";
  profile.SetTournamentLinks(nullptr);
}

// The answers without a record differ in kind, and the menus see the difference: a missing area is
// undefined, a missing board is null, and GetInitMission still hands out a Mission object, one
// whose IsValid can be asked. The least objective amount is the largest 32-bit integer, since no
// mission lowers it.
TEST_F(MapRecordsTest, ObjectsWithoutRecordAnswerTheNeutralValues) {
  Expect(Bare("EntryPoint"), {{"IsValid", {}, "false"},
                              {"IsBlocked", {}, "true"},
                              {"IsVisible", {}, "false"},
                              {"NeverPlayed", {}, "true"},
                              {"NeverVisited", {}, "true"},
                              {"GetType", {}, "\"\""},
                              {"GetDailyBonus", {N(3)}, "0"},
                              {"GetMaxObjectiveAmount", {}, "-1"},
                              {"GetMinObjectiveAmount", {}, "2147483647"},
                              {"GetPlayableMissionList", {}, "array 0"},
                              {"GetMapArea", {}, "undefined"},
                              {"GetInitMission", {}, "[Mission]"},
                              {"GetNumberGetawayMissionsToUnlock", {}, "-1"},
                              {"IsFriendsTournamentDataReady", {}, "true"},
                              {"GetWorldTournamentLeaderboardName", {}, "\"\""},
                              {"GetWorldTournamentLeaderboard", {}, "null"}});
  Expect(Bare("MapArea"), {{"IsValid", {}, "false"},
                           {"IsBlocked", {}, "true"},
                           {"IsBlockedByDefault", {}, "false"},
                           {"NeverPlayed", {}, "true"},
                           {"GetEntryPoints", {}, "array 0"},
                           {"GetNumberOfMissionsToUnlockBoss", {}, "-1"},
                           {"GetStarCount", {}, "0"},
                           {"GetName", {}, "\"\""}});
  // Two answers are easy to get wrong: a score of 5 still gives 1 star, and the boosts reward is
  // the number 0, while a mission with a record answers a string, empty when there is no boost.
  Expect(Bare("Mission"), {{"IsValid", {}, "false"},
                           {"GetCoinsReward", {}, "0"},
                           {"GetBoostsReward", {}, "0"},
                           {"GetStarsFromScore", {N(5)}, "1"},
                           {"GetEntryPoint", {}, "undefined"},
                           {"GetDifficulty", {}, "undefined"},
                           {"GetUnlockedCarThumnailPath", {}, "undefined"},
                           {"GetObjectives", {}, "array 0"},
                           {"GetFriendsLeaderboard", {}, "null"},
                           {"GetWorldLeaderboard", {}, "null"},
                           {"GetQuestTitle", {}, "\"\""}});
  Expect(Bare("NPC"), {{"GetName", {}, "\"\""}, {"GetImagePath", {}, "\"\""}});
  Expect(Bare("Objective"), {{"GetType", {}, "0"}, {"GetText", {}, "\"\""}, {"GetAveragePoliceSpeed", {}, "0"}});
}

TEST_F(MapRecordsTest, MissionRewardsStarsCarsAndCharacters) {
  // Rewards go by star, 1 to 3. Without an argument the first star's is meant, 100 coins; 0 and 4
  // are out of range and give 0 coins, not the nearest star's reward.
  const flinta::ASValue l1 = Mission("L1");
  Expect(l1, {{"GetCoinsReward", {N(4)}, "0"},
              {"GetCoinsReward", {N(0)}, "0"},
              {"GetCoinsReward", {}, "100"},
              {"GetCoinsReward", {N(2)}, "200"},
              {"GetBoostsReward", {}, "\"nitroBoost\""},
              {"GetBoostsReward", {N(3)}, "\"\""},
              {"GetCostCoins", {}, "10"},
              {"GetCostEnergy", {}, "1"},
              {"GetNPCs", {}, "array 1"},
              {"GetEntryPoint", {}, "[EntryPoint]"},
              {"IsCompleted", {}, "false"}});
  const flinta::ASValue npcs = CallValue(l1.toObject(), "GetNPCs");
  flinta::ASValue joe;
  ASSERT_TRUE(npcs.toObject()->getMemberByKey(N(0), &joe));
  // No text table is loaded in this fixture, so the character's text comes back as its id.
  Expect(joe, {{"GetImagePath", {}, "\"Big__Joe.png\""}, {"GetText", {}, "\"STR_JOE_1\""}});

  const flinta::ASValue l3 = Mission("L3");
  // The mission has not been completed yet, so even a score of 8, enough for three stars, gives 0.
  Expect(l3, {{"GetStarsFromScore", {N(8)}, "0"}, {"GetScoreFor2Stars", {}, "5"}, {"GetScoreFor3Stars", {}, "8"}});
  // Once completed, both limits are inclusive: 8 gives 3 stars and 5 gives 2. Without a score the
  // completion itself is worth 1.
  Complete("L3");
  Expect(l3, {{"GetStarsFromScore", {N(8)}, "3"}, {"GetStarsFromScore", {N(5)}, "2"}, {"GetStarsFromScore", {}, "1"}});

  // Spaces in the car's name become underscores in the picture names. "red fox" is not the name of
  // an owned car, so the car counts as not unlocked.
  Record("L2")->carUnlock = "red fox";
  Expect(Mission("L2"), {{"GetUnlockedCarThumnailPath", {}, "\"thumb_red_fox.png\""},
                         {"GetUnlockedCarLogoPath", {}, "\"logo_red_fox.png\""},
                         {"HasUnlockedCar", {}, "false"}});
  // Ownership goes by the exact name: "redFox" is in the inventory where "red fox" was not.
  Record("L2")->carUnlock = "redFox";
  Expect(Mission("L2"), {{"HasUnlockedCar", {}, "true"}});
}

// A mission's leaderboards are the leaderboard manager's shared friends boards: its own by the
// mission id, held by its wrapper, and today's by the mission's daily key, wrapped only when the
// board exists already and borrowed.
TEST_F(MapRecordsTest, AMissionsLeaderboardsAreTheSharedFriendsBoards) {
  using socialframework::Leaderboard;
  const flinta::ASValue l1 = Mission("L1");
  Expect(l1, {{"GetFriendsLeaderboard", {}, "null"}, {"GetWorldLeaderboard", {}, "null"}});  // no manager

  // Once this manager exists the mission finds it without being handed it, so the same call that
  // gave null above now gives a board.
  socialframework::LeaderboardManager boards;
  {
    const flinta::ASValue friends = CallValue(l1.toObject(), "GetFriendsLeaderboard");
    Expect(friends, {{"IsValid", {}, "true"}, {"GetName", {}, "\"L1\""}, {"IsGlobal", {}, "false"},
                     {"IsAscendent", {}, "false"}});
    // The board is filed under the mission id and then the sort order. A count of 1 means that the
    // wrapper holds the one reference to it.
    const auto& slot = boards.GetFriendsBoards().at("L1").at(Leaderboard::SORT_TYPE_DESC);
    EXPECT_EQ(slot.refCount, 1);
    EXPECT_FALSE(slot.leaderboard->IsGlobal());
  }
  Expect(l1, {{"GetWorldLeaderboard", {}, "null"}});
  // The one board is L1's own; asking for today's board must not add a second.
  EXPECT_EQ(boards.GetFriendsBoards().size(), 1u) << "looking for today's board makes none";

  const std::string daily = missions->manager->GetQuestDailyKey(*Record("L1"));
  // This call makes today's board and holds its one reference. The count is still 1 after the
  // wrapper is made, which shows that the wrapper adds none.
  Leaderboard* today = boards.GetFriendsLeaderboard(daily, Leaderboard::SORT_TYPE_DESC);
  const flinta::ASValue world = CallValue(l1.toObject(), "GetWorldLeaderboard");
  // The temporary string with the quoted key lives until the end of this statement, so its c_str()
  // stays valid throughout the call.
  Expect(world, {{"IsValid", {}, "true"}, {"GetName", {}, ("\"" + daily + "\"").c_str()}});
  EXPECT_EQ(boards.GetFriendsBoards().at(daily).at(Leaderboard::SORT_TYPE_DESC).refCount, 1) << "borrowed";
  EXPECT_EQ(boards.FindFriendsLeaderboard(daily, Leaderboard::SORT_TYPE_DESC), today);
  // A board in the other sort order is a different one, and looking for it creates nothing.
  EXPECT_EQ(boards.FindFriendsLeaderboard(daily, Leaderboard::SORT_TYPE_ASC), nullptr);
}

// A world tournament entry point hands out its own week's board, borrowed: the menus' object
// answers as empty once the entry point's board is gone.
TEST_F(MapRecordsTest, AWorldTournamentEntryPointHandsOutItsOwnBoard) {
  using socialframework::Leaderboard;
  EntryPoint* side = nullptr;
  for (const std::unique_ptr<MapArea>& area : missions->manager->GetMapAreas()) {
    for (const std::unique_ptr<EntryPoint>& entry : area->entryPoints) {
      if (entry->name == kovo::String("Side Run")) side = entry.get();
    }
  }
  ASSERT_NE(side, nullptr);
  const flinta::ASValue entry = Entry("A", "Side Run");
  Expect(entry, {{"GetWorldTournamentLeaderboard", {}, "null"}});  // not a world tournament

  // The entry point owns its board, and the test puts one there directly instead of running a
  // tournament.
  side->worldLeaderboard = std::make_unique<Leaderboard>("Side Run_A_13_11_2023", Leaderboard::SORT_TYPE_DESC);
  const flinta::ASValue board = CallValue(entry.toObject(), "GetWorldTournamentLeaderboard");
  Expect(board, {{"IsValid", {}, "true"},
                 {"GetName", {}, "\"Side Run_A_13_11_2023\""},
                 {"IsGlobal", {}, "true"},
                 {"IsAscendent", {}, "false"}});
  // Destroying the board leaves the script object alive. It has to notice this and answer false,
  // not reach into freed memory.
  side->worldLeaderboard.reset();
  Expect(board, {{"IsValid", {}, "false"}});
}

// What the mission card shows: the saved bests, the costs and the rewards of the configuration
// (the star entries, the fixed reward, the police power), the boss distance and the cars.
TEST_F(MapRecordsTest, TheMissionCardShowsTheSavedBestsCostsAndRewards) {
  // Starting from a copy of the current configuration keeps its other values. `reward` refers into
  // that copy, so its edits count only once SetRoot installs them.
  Json::Value root = OnlineGameConfig::GetRoot();
  Json::Value& reward = root["questReward"]["L2"];
  reward["star1"]["hardCurrency"] = 3.9;
  reward["star2"]["hardCurrency"] = 6;
  reward["star1"]["leaguePoints"] = 12.5;
  reward["fixedReward"]["softCurrency"] = 44.7;
  reward["fixedReward"]["leaguePoints"] = 5;
  reward["objectives"]["policePower"] = 120.5;
  OnlineGameConfig::SetRoot(root);
  // The fractions are there to show that numbers are cut and not rounded: 2.8 becomes 2, 1500.6
  // becomes 1500, and in the configuration 3.9 becomes 3 and 44.7 becomes 44. The police power
  // keeps its fraction, 120.5. The third star has no cash entry and gives 0.
  Record("L2")->premiumCost = 2.8f;
  Record("L2")->metersForBoss = 1500.6f;
  Record("L2")->carTry = "blueJay";
  Record("L2")->carUnlock = "redFox";
  kovo::profile::QuestProgress& progress = missions->profile.GetQuestProgress();
  progress.SetStars(kovo::String("L2"), 2);
  progress.SetBestScore(kovo::String("L2"), 4321.9);
  Expect(Mission("L2"), {{"GetBestStars", {}, "2"},
                         {"GetBestScore", {}, "4321"},
                         {"GetCostCash", {}, "2"},
                         {"GetCashReward", {}, "3"},
                         {"GetCashReward", {N(2)}, "6"},
                         {"GetCashReward", {N(3)}, "0"},
                         {"GetExperienceReward", {}, "12"},
                         {"GetCoinsFixedReward", {}, "44"},
                         {"GetExperienceFixedReward", {}, "5"},
                         {"GetPolicePower", {}, "120.5"},
                         {"GetMetersForBoss", {}, "1500"},
                         {"GetCarTryName", {}, "\"blueJay\""},
                         {"GetUnlockedCar", {}, "\"redFox\""}});
  // L1 has neither saved bests nor a cash reward, so L2's values must not show up on its card.
  Expect(Mission("L1"), {{"GetBestStars", {}, "0"}, {"GetBestScore", {}, "0"}, {"GetCashReward", {}, "0"}});
  Expect(Bare("Mission"), {{"GetBestStars", {}, "0"}, {"GetBestScore", {}, "0"}});
}

// The map's entry point: the mission it offers next, the stars it asks for, and the flag of the
// race that opened it.
TEST_F(MapRecordsTest, AnEntryPointOffersItsNextMissionAndTellsTheRaceThatOpenedIt) {
  // The next mission moves on with progress, from L1 to L2 after the first completion.
  const flinta::ASValue ladder = Entry("A", "Ladder Run");
  EXPECT_EQ(Call(CallValue(ladder.toObject(), "GetNextMission").toObject(), "GetQuestID"), "\"L1\"");
  Expect(ladder, {{"GetStarsToUnlock", {}, "0"}, {"UnlockedInLastRace", {}, "false"}});
  Complete("L1");
  EXPECT_EQ(Call(CallValue(ladder.toObject(), "GetNextMission").toObject(), "GetQuestID"), "\"L2\"");
  Complete("L2");
  // L3 opens the side run; it was the race just played.
  missions->profile.GetQuestProgress().SetCurrentQuest(kovo::String("L3"));
  // The current quest is set before the completion, because the side run records which race opened
  // it at the moment it opens.
  Complete("L3");
  Expect(Entry("A", "Side Run"), {{"IsBlocked", {}, "false"}, {"UnlockedInLastRace", {}, "true"}});
  // The area is looked up by its id, "idA", while the Entry helper takes its name, "A". The record
  // is changed in place and a newly fetched object shows the 4 stars.
  QuestManager::FindEntryPoint(missions->manager->FindMapArea(kovo::String("idA")), kovo::String("Side Run"))
      ->starsRequired = 4;
  Expect(Entry("A", "Side Run"), {{"GetStarsToUnlock", {}, "4"}});
  Expect(Bare("EntryPoint"), {{"GetStarsToUnlock", {}, "0"}, {"UnlockedInLastRace", {}, "false"}});
  EXPECT_EQ(Call(CallValue(Bare("EntryPoint").toObject(), "GetNextMission").toObject(), "IsValid"), "false");
}

TEST_F(MapRecordsTest, TheObjectivesPoliceSpeedAndItsMissingChaseKeys) {
  const flinta::ASValue objectives = CallValue(Mission("L2").toObject(), "GetObjectives");
  flinta::ASValue first;
  ASSERT_TRUE(objectives.toObject()->getMemberByKey(N(0), &first));
  Expect(first, {{"GetType", {}, "10"}, {"GetAmount", {}, "500"}, {"GetDistance", {}, "2000"},
                 {"GetAveragePoliceSpeed", {}, "80"}});
  // With both distances at 0 the average would divide by 0, and the answer is 0 instead. The
  // script object fetched earlier sees the change, so it reads the live record.
  Record("L2")->objectives[0].distance = 0;
  Record("L2")->objectives[0].policeDistanceQTELose = 0;
  Expect(first, {{"GetAveragePoliceSpeed", {}, "0"}});
}

// The objective texts with a text table: the tokens, the grouping, saturated numbers.
class ObjectiveTextTest : public MapRecordsTest {
 protected:
  void SetUp() override {
    MapRecordsTest::SetUp();
    // mkdtemp writes the folder's real name over the X's, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/kovo_bindings_texts_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    // Each language gets a table with the same texts, named after its code, so the source is
    // complete whichever language is loaded.
    for (int32_t language = 0; language < kovo::TextMgr::kLanguageCount; ++language) {
      kovo::testing::WriteTextTable(folder_ / (std::string("texts_") + kovo::TextMgr::CodeOf(language)),
                                    kovo::testing::TextTableBytes({{"STR_OBJ_DIST", "Drive <distance> m in <time> s (<amount_1>)"},
                                                                   {"STR_OBJ_DIST_MPH", "Drive <distance> yd in <time> s"},
                                                                   {"STR_TITLE", "Run <distance> m"},
                                                                   {"STR_JOE_1", "Hi"}}));
    }
    ASSERT_NE(texts_.SetTextSource(kovo::String(folder_.c_str()), kovo::String("*")), nullptr);
    ASSERT_TRUE(texts_.SetLanguage(kovo::TextMgr::kEnglish));
  }
  void TearDown() override {
    // The stream manager is shut down before the folder with the text tables is deleted, and the
    // base fixture is torn down last.
    kovo::stream::StreamMgr::DestroyInstance();
    // The settings and tracking files are written behind the test: they land before the folder goes.
    kovo::stream::BackgroundFileWriter::Get().Drain();
    std::filesystem::remove_all(folder_);
    MapRecordsTest::TearDown();
  }
  kovo::TextMgr texts_;
  std::filesystem::path folder_;
};

TEST_F(ObjectiveTextTest, TokensAreReplacedWithGroupedAndSaturatedNumbers) {
  // L1's first objective fills all three tokens: distance 1000, time 60 and first amount 1000. The
  // two larger numbers are grouped by thousands.
  const flinta::ASValue objectives = CallValue(Mission("L1").toObject(), "GetObjectives");
  flinta::ASValue first;
  ASSERT_TRUE(objectives.toObject()->getMemberByKey(N(0), &first));
  Expect(first, {{"GetText", {}, "\"Drive 1,000 m in 60 s (1,000)\""},
                 {"GetDescription", {}, "\"Drive 1,000 m in 60 s (1,000)\""}});
  // Values outside the unsigned 32-bit range stop at its ends: a time of -5 shows as 0, and a
  // distance of 1e30 as 4294967295.
  Record("L1")->objectives[0].time = -5;
  Record("L1")->objectives[0].distance = 1e30f;
  Expect(first, {{"GetText", {}, "\"Drive 4,294,967,295 m in 0 s (1,000)\""}});
  Record("L1")->questTitleText = "STR_TITLE";
  // The title takes its distance from the mission's first objective, so the huge value from the
  // step before has to be replaced first.
  Record("L1")->objectives[0].distance = 1000;
  Expect(Mission("L1"), {{"GetQuestTitle", {}, "\"Run 1,000 m\""}});
  const flinta::ASValue npcs = CallValue(Mission("L1").toObject(), "GetNPCs");
  flinta::ASValue joe;
  ASSERT_TRUE(npcs.toObject()->getMemberByKey(N(0), &joe));
  Expect(joe, {{"GetText", {}, "\"Hi\""}});
}

// The unit is a setting in the local store, which is why this test starts a game. Unit 1 picks the
// text whose id ends in "_MPH" and converts the distance: 1000 m are about 1093.6 yards, cut to
// 1,093.
TEST_F(ObjectiveTextTest, MilesPerHourShowTheYardsText) {
  game_test::TestGame game;
  game_test::TestGame::Options options;
  options.init = false;
  game.Start(options);
  const flinta::ASValue objectives = CallValue(Mission("L1").toObject(), "GetObjectives");
  flinta::ASValue first;
  ASSERT_TRUE(objectives.toObject()->getMemberByKey(N(0), &first));
  const struct {
    int32_t unit;
    const char* text;
  } rows[] = {{0, "\"Drive 1,000 m in 60 s (1,000)\""}, {1, "\"Drive 1,093 yd in 60 s\""}};
  for (const auto& row : rows) {
    // The setting changes between two calls on the same objective, so the text must be built anew
    // at each call and not kept.
    game->GetLocalStore()->GetSettings().Set(kovo::String("SpeedCounterType"), orlet::RecordDB::Value::MakeInt(row.unit));
    Expect(first, {{"GetText", {}, row.text}});
  }
}

}  // namespace
