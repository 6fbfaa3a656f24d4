/*
 * Runs the friend tournaments of a real PlayerProfile against recorded services and checks the
 * whole life of a weekly record. A run's coins and score go into the record of an entry point and
 * week, and the profile saves that record. The friends' records are then asked for in one batch,
 * and the answers with the player's own record give a position and a share of the pooled coins.
 * Past weeks without an award become pending at the next start and are paid by entry name. The
 * config, the recorded services and the saved files outlive each profile, so a test can restart
 * the game in the middle.
 */
#include <gtest/gtest.h>

#include "game/profile/friend_tournaments.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/profile_fixture.h"
#include "game/profile/tests/tournament_fixture.h"

namespace kovo::profile::testing {
namespace {

// Midnight UTC. The fixture sets the clock 100 seconds later, so 20_05_2013 is the running week
// and 13_05_2013 has just ended.
constexpr int64_t kMonday20May2013 = 1369008000;
const char* kPast = "Cup_Harbour_13_05_2013";
const char* kCurrent = "Cup_Harbour_20_05_2013";

// The week holds two underscores itself, so the cut has to be counted from the end: an entry name
// may contain underscores of its own, as Point_A_Harbour does. With fewer than three underscores
// there is no cut, and both outputs receive the whole key.
TEST(FriendTournamentKeys, TheCutIsAtTheThirdUnderscoreFromTheEnd) {
  const struct {
    const char* full;
    const char* entry;
    const char* week;
  } kCases[] = {
      {"Point_A_Harbour_13_05_2013", "Point_A_Harbour", "13_05_2013"},
      {"PointA_Harbour_13_05_2013", "PointA_Harbour", "13_05_2013"},
      {"_13_05_2013", "", "13_05_2013"},
      {"13_05_2013", "13_05_2013", "13_05_2013"},  // fewer than three
      {"", "", ""},
  };
  for (const auto& c : kCases) {
    std::string entry, week;
    FriendTournament::SplitKey(c.full, &entry, &week);
    EXPECT_EQ(entry, c.entry) << c.full;
    EXPECT_EQ(week, c.week) << c.full;
  }
}

// The profile holds pointers into this fixture (the config through a lambda, the services by
// address), so it has to go before they do. It is the last member and TearDown resets it
// explicitly.
class FriendTournaments : public ProfileFiles {
 protected:
  void SetUp() override {
    ProfileFiles::SetUp();
    Json::Value friendTable(Json::arrayValue);
    Json::Value group(Json::objectValue);
    // The table is filed under 06_05_2013, yet the tests use it for the weeks of 13 and 20 May as
    // well. It pays 0.5, 0.3 and 0.2 of the pot to the first three positions and nothing below
    // them.
    group["06_05_2013"].append(TierBlock(2, {{1, 0.5}, {2, 0.3}, {3, 0.2}}));
    friendTable.append(group);
    config["tournamentBalancing"]["friendTournament"] = friendTable;
    profile = Start();
    tournaments.entryPoints = {{"Cup", "Harbour", 2, TournamentEntryPoint::kFriends, false}};
    tournaments.friends = {"fb:ann", "fb:bob"};
  }
  void TearDown() override {
    // The profile goes first, while the files of the base fixture still exist.
    profile.reset();
    ProfileFiles::TearDown();
  }
  // Builds a profile on whatever the fixture's files hold at that moment. The config is handed out
  // by address at each call, so a test can edit the table after the start and the next result uses
  // it.
  std::unique_ptr<PlayerProfile> Start() {
    auto next = MakeProfile();
    next->SetConfigSource([this] { return &config; });
    next->SetTournamentLinks(&tournaments);
    next->Load();
    next->SetClock(kMonday20May2013 + 100);
    return next;
  }
  std::unique_ptr<PlayerProfile> Restart() {
    // The old profile is destroyed before the new one is built, so the two never overlap and the
    // new one loads what the old one saved. References to records of the old profile are dangling
    // from here on.
    profile.reset();
    return Start();
  }
  // Looked up at each use because Restart replaces the profile and its manager with it.
  FriendTournamentManager& Mgr() { return profile->GetFriendTournaments(); }
  Json::Value config;
  RecordingTournaments tournaments;
  std::unique_ptr<PlayerProfile> profile;
};

TEST_F(FriendTournaments, PositionAndPotAmongTheFriends) {
  tournaments.friendProfiles = {FriendProfile("fb:ann", kPast, 40, 500), FriendProfile("fb:bob", kPast, 60, 300)};
  // The two runs add up to 100 coins and a best score of 300. With ann's 40 and bob's 60 the pot
  // is 200.
  FriendTournament& own = Mgr().FindOrCreate(kPast);
  own.AddRun(100, 0);
  own.AddRun(0, 300);
  int32_t position = -1, prize = -1;
  EXPECT_FALSE(Mgr().ComputeResult(kPast, &position, &prize));  // nothing asked yet
  Mgr().RequestFriendResults(kPast);
  // Both friends go into a single request, and the field list limits the answer to the credential
  // and this one week's record.
  EXPECT_EQ(tournaments.batchRequests,
            (std::vector<std::string>{"fb:ann,fb:bob|credential,_friendsTournaments.Cup_Harbour_13_05_2013"}));
  ASSERT_TRUE(Mgr().ComputeResult(kPast, &position, &prize));
  EXPECT_EQ(position, 3);  // the tie puts the friend ahead
  EXPECT_EQ(prize, 40);    // 0.2 of 200
  // One point breaks the tie with bob, while ann's 500 stays ahead: position 2, 0.3 of 200. The
  // friends' answers are kept, so no new request is needed.
  own.AddRun(0, 301);
  ASSERT_TRUE(Mgr().ComputeResult(kPast, &position, &prize));
  EXPECT_EQ(position, 2);
  EXPECT_EQ(prize, 60);
  // A week of the catalogue's past every "nPos", and an entry key no entry point has.
  tournaments.friends.push_back("fb:cat");
  // The answers decide who is counted, not the friends list: dan is not a listed friend but still
  // ranks. Ann, cat and dan are ahead of 301, which gives position 4, past the last prize.
  tournaments.friendProfiles.push_back(FriendProfile("fb:cat", kPast, 0, 900));
  tournaments.friendProfiles.push_back(FriendProfile("fb:dan", kPast, 0, 901));
  Mgr().RequestFriendResults(kPast);
  ASSERT_TRUE(Mgr().ComputeResult(kPast, &position, &prize));
  EXPECT_EQ(position, 4);
  EXPECT_EQ(prize, 0);
  Mgr().RequestFriendResults("Gone_Area_13_05_2013");
  // The answers are in, so the result is true, but without an entry point both values come out as
  // 0.
  ASSERT_TRUE(Mgr().ComputeResult("Gone_Area_13_05_2013", &position, &prize));
  EXPECT_EQ(position, 0);
  EXPECT_EQ(prize, 0);
}

TEST_F(FriendTournaments, HostileAnswersAreSaturatedOrSkipped) {
  Json::Value noCredential = FriendProfile("", kPast, 10, 10);
  noCredential.removeMember("credential");
  Json::Value wrongTypes(Json::objectValue);
  wrongTypes["credential"] = "fb:bob";
  wrongTypes["_friendsTournaments"][kPast]["coinsStash"] = "lots";
  wrongTypes["_friendsTournaments"][kPast]["bestScore"] = -5;
  Json::Value notObject(Json::objectValue);
  notObject["credential"] = 7;
  // Six answers give three pairs: ann, bob and cat, in answer order. The ones with no credential,
  // a numeric credential or no object at all are dropped, while bob's unusable fields only read as
  // 0.
  tournaments.friendProfiles = {FriendProfile("fb:ann", kPast, 4294967295u, 5), noCredential, wrongTypes,
                                FriendProfile("fb:cat", kPast, 4294967295u, 1.0e30), notObject,
                                Json::Value("text")};
  Mgr().FindOrCreate(kPast).AddRun(10, 7);
  Mgr().RequestFriendResults(kPast);
  std::vector<FriendTournamentManager::ResultPair> pairs;
  ASSERT_TRUE(Mgr().GetFriendResults(kPast, &pairs));
  ASSERT_EQ(pairs.size(), 3u);
  EXPECT_EQ(pairs[0].credential, "fb:ann");
  EXPECT_EQ(pairs[1].record->GetCoinsStash(), 0u);
  EXPECT_EQ(pairs[1].record->GetBestScore(), 0u);
  EXPECT_EQ(pairs[2].record->GetBestScore(), 4294967295u);
  // The player is ahead of ann (5) and bob (0): position 2 of 4, a share of a saturated pot.
  config["tournamentBalancing"]["friendTournament"][0]["06_05_2013"][0]["prizes"][1]["prize"] = 1.0;
  int32_t position = 0, prize = 0;
  // Only cat's saturated score beats the player's 7. Two stashes of 4294967295 plus 10 exceed the
  // range, and a share of 1.0 has to end at INT32_MAX and not wrap to a negative prize.
  ASSERT_TRUE(Mgr().ComputeResult(kPast, &position, &prize));
  EXPECT_EQ(position, 2);
  EXPECT_EQ(prize, INT32_MAX);
}

TEST_F(FriendTournaments, NoFriendsOrARefusedRequestAreReadyWithNoPair) {
  // Starts with one stale pair, to show that reading the results empties the output.
  std::vector<FriendTournamentManager::ResultPair> pairs(1);
  tournaments.friends.clear();
  Mgr().RequestFriendResults(kPast);
  EXPECT_TRUE(tournaments.batchRequests.empty());
  ASSERT_TRUE(Mgr().GetFriendResults(kPast, &pairs));
  EXPECT_TRUE(pairs.empty());
  tournaments.friends = {"fb:ann"};
  tournaments.refuseBatch = true;
  pairs.resize(1);
  Mgr().RequestFriendResults(kCurrent);
  ASSERT_TRUE(Mgr().GetFriendResults(kCurrent, &pairs));
  EXPECT_TRUE(pairs.empty());
  int32_t position = 0, prize = 0;
  // The run is added after the request: the own record is read when the result is computed.
  Mgr().FindOrCreate(kCurrent).AddRun(50, 1);
  ASSERT_TRUE(Mgr().ComputeResult(kCurrent, &position, &prize));
  EXPECT_EQ(position, 1);
  EXPECT_EQ(prize, 25);  // half of the own stash
  // A request while one runs is ignored; the answer readies the key.
  tournaments.refuseBatch = false;
  tournaments.holdBatch = true;
  Mgr().RequestFriendResults(kPast);
  Mgr().RequestFriendResults(kPast);
  // One is the refused request for the current week, the other the first of these two.
  EXPECT_EQ(tournaments.batchRequests.size(), 2u);
  // The key was ready from the first request of this test; asking again makes it wait until the
  // new answer arrives.
  EXPECT_FALSE(Mgr().GetFriendResults(kPast, &pairs));
  tournaments.AnswerHeldBatch();
  EXPECT_TRUE(Mgr().GetFriendResults(kPast, &pairs));
}

TEST_F(FriendTournaments, AddRunKeepsTheBestAndSavesOnlyChanges) {
  // Only the entry name is given; the week comes from the profile's clock.
  FriendTournament& record = Mgr().GetCurrentTournament("Cup_Harbour");
  EXPECT_EQ(record.GetFullKey(), kCurrent);
  EXPECT_TRUE(record.IsNew());
  int writes = files->writes;
  record.AddRun(30, 0);  // the mission's launch
  // The expected count moves up with the check, so exactly one save per changing run passes.
  EXPECT_EQ(files->writes, ++writes);
  EXPECT_FALSE(record.IsNew());
  record.AddRun(0, 250);  // its end
  EXPECT_EQ(files->writes, ++writes);
  record.AddRun(0, 100);  // no better score, no coins: no save
  EXPECT_EQ(files->writes, writes);
  record.AddRun(20, 0);  // the next launch keeps the score
  EXPECT_EQ(record.GetBestScore(), 250u);
  EXPECT_EQ(record.GetCoinsStash(), 50u);
  // 50 coins are already there, so the sum is past 32 bits and stays at the maximum.
  record.AddRun(4294967295u, 0);
  EXPECT_EQ(record.GetCoinsStash(), 4294967295u);

  // Saved under the full key and read back after a restart, in the uploaded document too.
  profile = Restart();
  const Json::Value saved = SavedDocument()["_friendsTournaments"][kCurrent];
  EXPECT_EQ(saved["coinsStash"].asUInt(), 4294967295u);
  EXPECT_EQ(saved["bestScore"].asUInt(), 250u);
  EXPECT_FALSE(saved["awardsCompleted"].asBool());
  FriendTournament& again = Mgr().GetCurrentTournament("CUP_harbour");  // keys ignore case
  EXPECT_FALSE(again.IsNew());
  EXPECT_EQ(again.GetBestScore(), 250u);
  writes = files->writes;
  // 100 is below the 250 read back from the file, so nothing is written.
  again.AddRun(0, 100);
  EXPECT_EQ(files->writes, writes);
  Json::Value document;
  profile->BuildJson(document);
  EXPECT_EQ(document["_friendsTournaments"][kCurrent]["bestScore"].asUInt(), 250u);
}

// The pending reward the menus show: a week whose prize is nothing is marked and dropped on the
// way to the first one that pays.
TEST_F(FriendTournaments, APendingRewardOfNothingIsMarkedOnTheWayToOneThatPays) {
  const char* kEarlier = "Cup_Harbour_06_05_2013";
  // This week has no coins from anyone, so its pot is 0 and first place pays nothing.
  Mgr().FindOrCreate(kEarlier).AddRun(0, 5);
  Mgr().FindOrCreate(kPast).AddRun(10, 5);
  profile = Restart();
  tournaments.friendProfiles = {FriendProfile("fb:ann", kPast, 30, 1)};
  profile->GetInventory().Update(16);
  profile->GetInventory().Update(16);
  ASSERT_EQ(Mgr().GetPendingAwards(), (std::vector<std::string>{kEarlier, kPast}));
  std::string key;
  int32_t position = 0, prize = 0;
  EXPECT_FALSE(Mgr().FindPendingReward("Nowhere", &key, &position, &prize));
  ASSERT_TRUE(Mgr().FindPendingReward("cup_harbour", &key, &position, &prize));
  EXPECT_EQ(key, kPast);
  EXPECT_EQ(position, 1);
  // The player's 5 beats ann's 1, and half of 10 + 30 coins is 20.
  EXPECT_EQ(prize, 20);
  EXPECT_EQ(Mgr().GetPendingAwards(), (std::vector<std::string>{kPast}));
  profile = Restart();
  profile->GetInventory().Update(16);
  profile->GetInventory().Update(16);
  EXPECT_EQ(Mgr().GetPendingAwards(), (std::vector<std::string>{kPast})) << "the week of nothing stays marked";
}

// Of the three saved weeks only 13 May qualifies: 6 May is already awarded and 20 May is still
// running.
TEST_F(FriendTournaments, TheStartUpScanListsPastWeeksWithoutAwardsOnce) {
  Mgr().FindOrCreate(kPast).AddRun(10, 5);
  Mgr().FindOrCreate("Cup_Harbour_06_05_2013").AddRun(10, 5);
  Mgr().FindOrCreate("Cup_Harbour_06_05_2013").MarkAwarded();
  Mgr().FindOrCreate(kCurrent).AddRun(10, 5);
  profile = Restart();
  tournaments.friendsLoaded = false;
  profile->GetInventory().Update(16);
  EXPECT_TRUE(Mgr().GetPendingAwards().empty());  // waits for the friends
  tournaments.friendsLoaded = true;
  tournaments.friendProfiles = {FriendProfile("fb:ann", kPast, 30, 1)};
  profile->GetInventory().Update(16);
  profile->GetInventory().Update(16);
  EXPECT_EQ(Mgr().GetPendingAwards(), (std::vector<std::string>{kPast}));
  // The three updates make one request between them, for the one week that qualifies.
  EXPECT_EQ(tournaments.batchRequests.size(), 1u);
  // The award: 0.5 of 40 coins, marked and off the list in one save.
  const int32_t coins = profile->GetInventory().GetCoins();
  const int writes = files->writes;
  EXPECT_FALSE(Mgr().ApplyPendingAward("Nowhere"));
  ASSERT_TRUE(Mgr().ApplyPendingAward("cup_harbour"));
  EXPECT_EQ(files->writes, writes + 1);
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 20);
  EXPECT_TRUE(Mgr().GetPendingAwards().empty());
  // The list is empty by now, so a second call cannot pay the same week again.
  EXPECT_FALSE(Mgr().ApplyPendingAward("Cup_Harbour"));
  // The next start lists nothing more.
  profile = Restart();
  profile->GetInventory().Update(16);
  EXPECT_TRUE(Mgr().GetPendingAwards().empty());
  EXPECT_EQ(profile->GetInventory().GetCoins(), coins + 20);
}

}  // namespace
}  // namespace kovo::profile::testing
