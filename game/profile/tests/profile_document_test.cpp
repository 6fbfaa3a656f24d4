// The profile document's members that come from outside the profile (the friends count, the clan,
// the country, the save's stamp), the old format's deletion, the servers' reset, owned cars by
// name, the quest progress's saves and date, and a restore's live events.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/profile/tests/live_ops_fixture.h"
#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

using savemanager::kBackupName;
using savemanager::kSaveName;

constexpr int64_t kNoon = 1767268800;  // 2026-01-01 12:00:00 UTC

// The server clock: unknown, or known at a time the test sets.
class SetServerClock : public OfflineServerClock {
 public:
  SetServerClock() { ServerClock::Set(this); }
  ~SetServerClock() override { ServerClock::Set(nullptr); }
  bool IsServerTimeKnown() override { return known; }
  int64_t GetServerTimeNow() override { return now; }
  bool known = false;
  int64_t now = 0;
};

// The stored profile's deletions, held until the test answers them, and its replacements.
class HeldStoredProfile : public OfflineOnlineCopy {
 public:
  void DeleteStoredProfile(DeleteDone done) override { deletions.push_back(std::move(done)); }
  void ReplaceStoredProfile(int32_t accountType, const Json::Value& replacement) override {
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    replaced.push_back(std::to_string(accountType) + " " + Json::writeString(compact, replacement));
  }
  void AnswerDeletions(int32_t result) {
    std::vector<DeleteDone> held = std::move(deletions);
    deletions.clear();
    for (DeleteDone& done : held) done(result);
  }
  std::vector<DeleteDone> deletions;
  std::vector<std::string> replaced;
};

class ProfileDocument : public ProfileFiles {
 protected:
  // The three blocks of "save.enc" as written.
  savemanager::testing::Blocks SavedBlocks() {
    savemanager::testing::Blocks blocks;
    EXPECT_EQ(Load(kSaveName, blocks), 0);
    return blocks;
  }
  RecordingLiveOps links;
  SetServerClock clock;
};

// The friends count and the clan are the online layer's once it knows them (as last loaded
// before), the country is its country code, and the stamp is the server's time with flag 1 once
// the clock knows it.
TEST_F(ProfileDocument, TheSocialCountsCountryAndStampAreTheOnlineLayersNow) {
  Json::Value document = Document(0, 0, 0);
  document["_socialData"]["friendCount"] = 12;
  document["_socialData"]["clanMembership"] = 1;
  WriteSave(kSaveName, document);
  struct Case {
    const char* why;
    int32_t friends;
    int32_t clan;
    int savedFriends;
    int savedClan;
  };
  const Case cases[] = {
      {"neither known yet: as last loaded", -1, -1, 12, 1},
      {"three friends, no clan", 3, 0, 3, 0},
      {"no friends, in a clan", 0, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    links.friendCount = c.friends;
    links.clanMembership = c.clan;
    auto profile = MakeProfile();
    profile->SetLiveOpsLinks(&links);
    profile->Load();
    profile->GetInventory().AddCoins(1);
    const Json::Value saved = SavedDocument();
    EXPECT_EQ(saved["_socialData"]["friendCount"].asInt(), c.savedFriends);
    EXPECT_EQ(saved["_socialData"]["clanMembership"].asInt(), c.savedClan);
    EXPECT_EQ(saved["country"].asString(), "de");
    profile->SetLiveOpsLinks(nullptr);
  }

  const auto stampOf = [this](bool known) {
    clock.known = known;
    clock.now = kNoon;
    auto profile = MakeProfile();
    profile->Load();
    profile->GetInventory().AddCoins(1);
    const savemanager::testing::Blocks blocks = SavedBlocks();
    EXPECT_EQ(blocks.size(), 3u);
    if (blocks.size() != 3) return std::string();
    EXPECT_EQ(SavedDocument()["country"].asString(), "") << "offline: no country";
    return std::to_string(blocks[0].at(0)) + " " + std::string(blocks[1].begin(), blocks[1].end() - 1);
  };
  EXPECT_EQ(stampOf(true), "1 2026-01-01 12:00:00");
  const std::string device = stampOf(false);
  EXPECT_EQ(device.substr(0, 2), "0 ");
  EXPECT_NE(device, "0 2026-01-01 12:00:00");
  EXPECT_EQ(device.size(), std::string("0 2026-01-01 12:00:00").size());
}

// An old format is removed from the device and from the storage service; the player is told (and
// offered the restart) only once the stored copy is gone, whatever the deletion answered.
TEST_F(ProfileDocument, AnIncompatibleProfileIsDeletedOnlineBeforeThePlayerIsTold) {
  HeldStoredProfile stored;
  for (const int32_t answer : {0, -19}) {
    SCOPED_TRACE(answer);
    alerts.clear();
    WriteSave(kSaveName, Document(1, 0, 0, 4));
    auto profile = MakeProfile();
    profile->SetOnlineCopy(&stored);
    EXPECT_EQ(profile->Load(), PlayerProfile::LoadResult::kDeletedOldVersion);
    EXPECT_FALSE(Exists(kSaveName));
    ASSERT_EQ(stored.deletions.size(), 1u);
    EXPECT_TRUE(alerts.empty()) << "the stored copy is not gone yet";
    stored.AnswerDeletions(answer);
    EXPECT_EQ(alerts, std::vector<std::string>{PlayerProfile::kIncompatibleAlert});
  }
  // A deletion answered after the profile went tells nobody.
  WriteSave(kSaveName, Document(1, 0, 0, 4));
  alerts.clear();
  {
    auto profile = MakeProfile();
    profile->SetOnlineCopy(&stored);
    profile->Load();
  }
  stored.AnswerDeletions(0);
  EXPECT_TRUE(alerts.empty());
  // A profile of this format deletes nothing.
  WriteSave(kSaveName, Document(1, 0, 0));
  auto profile = MakeProfile();
  profile->SetOnlineCopy(&stored);
  EXPECT_EQ(profile->Load(), PlayerProfile::LoadResult::kLoaded);
  EXPECT_TRUE(stored.deletions.empty());
}

// The servers' reset: the stored profile is replaced by one holding only the next restore count,
// the local saves go and nothing is saved until the next load, which starts from that copy.
TEST_F(ProfileDocument, TheServersResetReplacesTheStoredProfileAndStopsSaving) {
  HeldStoredProfile stored;
  WriteSave(kSaveName, Document(900, 60, 2));
  WriteSave(kSaveName, Document(900, 61, 2));
  auto profile = MakeProfile();
  profile->SetOnlineCopy(&stored);
  profile->Load();
  ASSERT_EQ(profile->GetRestoreCount(), 2);
  profile->ResetProfile(13);
  EXPECT_EQ(stored.replaced, std::vector<std::string>{"13 {\"_restoreCount\":3}"});
  EXPECT_FALSE(Exists(kSaveName));
  EXPECT_FALSE(Exists(kBackupName));
  EXPECT_TRUE(profile->IsSavingDisabled());
  files->writes = 0;
  profile->GetInventory().AddCoins(5);
  EXPECT_EQ(files->writes, 0);
  Json::Value online(Json::objectValue);
  online["_restoreCount"] = 3;
  EXPECT_EQ(profile->Load(&online), PlayerProfile::LoadResult::kLoaded);
  EXPECT_EQ(profile->GetInventory().GetCoins(), 0);
  EXPECT_EQ(profile->GetRestoreCount(), 3);
  EXPECT_FALSE(profile->IsSavingDisabled());
}

// Car names compare ignoring case: one car whatever the spelling, and a save that holds two
// spellings of one car loads as one, keeping the higher levels and both cars' races.
TEST_F(ProfileDocument, OwnedCarsAreOneCarWhateverTheCaseOfTheirNames) {
  auto profile = MakeProfile();
  profile->Load();
  PlayerInventory& inventory = profile->GetInventory();
  inventory.AddCar("Corvane_GT");
  inventory.AddCar("corvane_gt");
  EXPECT_EQ(inventory.GetCarCount(), 1);
  ASSERT_NE(inventory.FindOwnedCar("CORVANE_GT"), nullptr);
  EXPECT_EQ(inventory.FindOwnedCar("CORVANE_GT"), inventory.FindOwnedCar("Corvane_GT"));
  EXPECT_EQ(inventory.FindOwnedCar("corvane_gt")->carName, "Corvane_GT");
  EXPECT_EQ(inventory.FindOwnedCar("corvane_g"), nullptr);

  Json::Value document = Document(0, 0, 0);
  Json::Value& cars = document["_inventoryItemState"]["cars"];
  cars["Corvane_GT"]["engineUpgradeLvl"] = 2;
  cars["Corvane_GT"]["useCounter"] = 3;
  cars["corvane_gt"]["engineUpgradeLvl"] = 1;
  cars["corvane_gt"]["tankerUpgradeLvl"] = 4;
  cars["corvane_gt"]["useCounter"] = 2;
  cars["Other"]["transmissionUpgradeLvl"] = 1;
  WriteSave(kSaveName, document);
  auto loaded = MakeProfile();
  loaded->Load();
  EXPECT_EQ(loaded->GetInventory().GetCarCount(), 2);
  const OwnedCar* car = loaded->GetInventory().FindOwnedCar("CORVANE_gt");
  ASSERT_NE(car, nullptr);
  EXPECT_EQ(car->levels[0], 2);
  EXPECT_EQ(car->levels[1], 4);
  EXPECT_EQ(car->levels[2], 0);
  EXPECT_EQ(car->useCounter, 5);
  loaded->GetInventory().AddCoins(1);
  EXPECT_EQ(SavedDocument()["_inventoryItemState"]["cars"].getMemberNames(),
            (std::vector<std::string>{"Corvane_GT", "Other"}));
}

// The quest played last is saved when it changes; a stored quest record without
// "_completedMissions" keeps the profile's own last progress date, and a record without a date
// takes the time now.
TEST_F(ProfileDocument, TheCurrentQuestSavesAndTheProgressDateIsKeptWithoutMissions) {
  auto profile = MakeProfile();
  profile->Load();
  QuestProgress& progress = profile->GetQuestProgress();
  files->writes = 0;
  progress.SetCurrentQuest(kovo::String("q1"));
  EXPECT_EQ(files->writes, 1);
  progress.SetCurrentQuest(kovo::String("q1"));
  EXPECT_EQ(files->writes, 1) << "the same quest again changes nothing";
  EXPECT_EQ(SavedDocument()["_questData"]["_currentQuest"].asString(), "q1");

  Json::Value record;
  record["_completedMissions"]["q1"] = 1;
  record["lastProgressDate"] = "2026-01-02 03:04:05";
  progress.Load(record);
  ASSERT_EQ(progress.GetLastProgressDate(), "2026-01-02 03:04:05");
  Json::Value withoutMissions;
  withoutMissions["lastProgressDate"] = "2020-05-05 05:05:05";
  withoutMissions["_currentQuest"] = "q9";
  progress.Load(withoutMissions);
  EXPECT_EQ(progress.GetLastProgressDate(), "2026-01-02 03:04:05");
  EXPECT_FALSE(progress.IsCompleted(kovo::String("q1")));
  EXPECT_TRUE(progress.GetCurrentQuest().IsEmpty());
  Json::Value withoutDate;
  withoutDate["_completedMissions"]["q2"] = 1;
  clock.known = true;
  clock.now = kNoon;
  progress.Load(withoutDate);
  EXPECT_EQ(progress.GetLastProgressDate(), "2026-01-01 12:00:00");
}

// A restored document's live events (by name, ignoring case) load into their records; those it
// does not carry keep the profile's own.
TEST_F(ProfileDocument, ARestoreLoadsTheLiveEventsItCarries) {
  links.answerAtOnce = false;  // the restored daily event stays loading
  auto profile = MakeProfile();
  profile->SetLiveOpsLinks(&links);
  profile->Load();
  Json::Value restored = Document(40, 10, 0);
  restored["_weeklyChallenges"]["currentChallengeId"] = "w1";
  restored["_weeklyChallenges"]["currentChallengeInitialScore"] = 3.0;
  restored["_dailyEvents"][0]["currentLeagueEventId"] = "kept";
  restored["_dailyEvents"][0]["currentLeagueChallengeInitialScore"] = 2.0;
  restored["_League"]["currentLeagueEventId"] = "L1";
  restored["_friendsTournaments"]["CUP_harbour_2026_01"]["bestScore"] = 250;
  restored["_friendsTournaments"]["CUP_harbour_2026_01"]["coinsStash"] = 40;
  profile->ApplyJson(restored);
  Json::Value built;
  profile->BuildJson(built);
  EXPECT_EQ(built["inventory"]["coins"].asInt(), 40);
  EXPECT_EQ(built["_weeklyChallenges"]["currentChallengeId"].asString(), "w1");
  ASSERT_EQ(built["_dailyEvents"].size(), 1u);
  EXPECT_EQ(built["_dailyEvents"][0]["currentLeagueEventId"].asString(), "kept");
  EXPECT_EQ(built["_league"]["currentLeagueEventId"].asString(), "L1");
  EXPECT_EQ(built["_friendsTournaments"]["CUP_harbour_2026_01"]["bestScore"].asUInt(), 250u);

  Json::Value coinsOnly = Document(7, 10, 0);
  profile->ApplyJson(coinsOnly);
  profile->BuildJson(built);
  EXPECT_EQ(built["inventory"]["coins"].asInt(), 7);
  EXPECT_EQ(built["_weeklyChallenges"]["currentChallengeId"].asString(), "w1");
  EXPECT_EQ(built["_league"]["currentLeagueEventId"].asString(), "L1");
  EXPECT_EQ(built["_dailyEvents"].size(), 1u);
  EXPECT_TRUE(built["_friendsTournaments"].isMember("CUP_harbour_2026_01"));
  profile->SetLiveOpsLinks(nullptr);
}

}  // namespace
}  // namespace kovo::profile::testing
