// The friends' records over the wire: the friend tournaments ask the loopback storage service for
// the friends' batch profiles through the online client, and read its answers (fixture profiles,
// and hostile ones) on the game thread.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "game/profile/friend_profiles.h"
#include "game/profile/player_profile.h"
#include "game/profile/tests/tournament_fixture.h"
#include "libs/zkwebtools/json.h"

// The loopback services find their script and the test PKI beside the online client's tests.
#pragma push_macro("KOVO_TEST_SOURCE_DIR")
#undef KOVO_TEST_SOURCE_DIR
#define KOVO_TEST_SOURCE_DIR OSTRUM_TEST_SOURCE_DIR
#include "libs/ostrum/source/tests/storage_client_fixture.h"
#pragma pop_macro("KOVO_TEST_SOURCE_DIR")
#include "libs/ostrum/source/tests/watchdog.h"

namespace kovo::profile::testing {
namespace {

constexpr int64_t kMonday20May2013 = 1369008000;
const char* kPast = "Cup_Harbour_13_05_2013";

// The recorded services with the storage service's batch profiles through the online client.
class WiredTournaments : public RecordingTournaments {
 public:
  int32_t GetBatchProfiles(const std::string& credentials, const std::string& includeFields,
                           ProfilesDone done) override {
    batchRequests.push_back(credentials + "|" + includeFields);
    return batch.Request(credentials, includeFields, std::move(done));
  }
  void RunCompletions() override { batch.RunCompletions(); }
  OstrumBatchProfiles batch{ostrum::testing::kDevice};
};

class FriendProfilesWire : public ostrum::testing::StorageClient {
 protected:
  void SetUp() override {
    StorageClient::SetUp();
    DeviceToken();
    tournaments.entryPoints = {{"Cup", "Harbour", 1, TournamentEntryPoint::kFriends, false}};
    tournaments.friends = {"fb:ann", "fb:bob"};
    config["tournamentBalancing"]["friendTournament"][0]["06_05_2013"].append(TierBlock(1, {{1, 0.5}, {2, 0.25}}));
    profile = std::make_unique<PlayerProfile>();
    profile->SetConfigSource([this] { return &config; });
    profile->SetTournamentLinks(&tournaments);
    profile->SetClock(kMonday20May2013 + 100);
  }
  void TearDown() override {
    profile.reset();
    StorageClient::TearDown();
  }
  static void PutFriend(const std::string& user, const Json::Value& profile) {
    Json::Value item;
    item["user"] = user;
    item["profile"] = profile;
    std::string text = zkwebtools::CompactJson(item);
    ostrum::testing::OnlineService::Get().StorePut(text.substr(0, text.size() - 1));
  }
  // Frames of the game until the key's answers are in.
  void WaitForResults(const std::string& key, std::vector<FriendTournamentManager::ResultPair>* pairs) {
    while (!profile->GetFriendTournaments().GetFriendResults(key, pairs)) {
      profile->GetInventory().Update(16);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  WiredTournaments tournaments;
  Json::Value config;
  std::unique_ptr<PlayerProfile> profile;
};

TEST_F(FriendProfilesWire, TheFriendsRecordsComeFromTheirOnlineProfiles) {
  ostrum::testing::Watchdog watchdog("friend profiles");
  PutFriend("fb:ann", FriendProfile("fb:ann", kPast, 40, 500));
  PutFriend("fb:bob", FriendProfile("fb:bob", kPast, 60, 300));
  FriendTournamentManager& manager = profile->GetFriendTournaments();
  manager.FindOrCreate(kPast).AddRun(100, 301);
  const size_t logged = StoreLogSize();
  manager.RequestFriendResults(kPast);
  std::vector<FriendTournamentManager::ResultPair> pairs;
  WaitForResults(kPast, &pairs);
  const Json::Value request = LastStore();
  ASSERT_EQ(StoreLogSize(), logged + 1);
  EXPECT_EQ(request["method"].asString(), "GET");
  EXPECT_EQ(request["path"].asString(), "/profiles");
  EXPECT_EQ(ostrum::testing::FormValue(request["query"].asString(), "credentials"), "fb:ann,fb:bob");
  EXPECT_EQ(ostrum::testing::FormValue(request["query"].asString(), "include_fields"),
            "credential,_friendsTournaments.Cup_Harbour_13_05_2013");
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].credential, "fb:ann");
  EXPECT_EQ(pairs[1].record->GetCoinsStash(), 60u);
  int32_t position = 0, prize = 0;
  ASSERT_TRUE(manager.ComputeResult(kPast, &position, &prize));
  EXPECT_EQ(position, 2);
  EXPECT_EQ(prize, 50);  // a quarter of 200
}

TEST_F(FriendProfilesWire, HostileAnswersAndARefusedRequest) {
  ostrum::testing::Watchdog watchdog("hostile friend profiles");
  ostrum::testing::OnlineService::Get().SetStoreAnswers(
      R"([{"path":"/profiles","body":"[{\"credential\":\"fb:ann\",\"_friendsTournaments\":{\"Cup_Harbour_13_05_2013\":)"
      R"({\"coinsStash\":4294967295,\"bestScore\":\"high\"}}},{\"_friendsTournaments\":{}},{\"credential\":[1]},)"
      R"({\"credential\":\"fb:bob\",\"_friendsTournaments\":5}]"}])");
  FriendTournamentManager& manager = profile->GetFriendTournaments();
  manager.FindOrCreate(kPast).AddRun(10, 1);
  manager.RequestFriendResults(kPast);
  std::vector<FriendTournamentManager::ResultPair> pairs;
  WaitForResults(kPast, &pairs);
  ASSERT_EQ(pairs.size(), 2u);  // no credential, or not a text: skipped
  EXPECT_EQ(pairs[0].record->GetCoinsStash(), 4294967295u);
  EXPECT_EQ(pairs[0].record->GetBestScore(), 0u);
  EXPECT_EQ(pairs[1].record->GetCoinsStash(), 0u);
  int32_t position = 0, prize = 0;
  ASSERT_TRUE(manager.ComputeResult(kPast, &position, &prize));
  EXPECT_EQ(position, 1);
  EXPECT_EQ(prize, 1073741824);  // half of the saturated pot (as a float)
  // A client that is not initialised refuses at once: ready, with no friend.
  ShutDown();
  manager.RequestFriendResults("Cup_Harbour_06_05_2013");
  EXPECT_TRUE(manager.GetFriendResults("Cup_Harbour_06_05_2013", &pairs));
  EXPECT_TRUE(pairs.empty());
}

}  // namespace
}  // namespace kovo::profile::testing
