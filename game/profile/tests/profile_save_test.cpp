// The profile document: which copy a load takes, the version rule, and when saves are written.

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>

#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

using savemanager::kBackupName;
using savemanager::kSaveName;

// What stands on disk and online before the load, and the coins the loaded profile must hold.
struct LoadCase {
  const char* name;
  Json::Value online;     // null: no online copy
  Json::Value local;      // null: no "save.enc"
  Json::Value backup;     // null: no backup
  const char* damage;     // bytes put over "save.enc" after it is written, or null
  // Each copy is staged with a different coin count, so this number tells which copy the load
  // took.
  int coins;
};

// Stages up to two files on disk per case; the online copy is not staged here but handed to Load
// by the test.
class ProfileLoad : public ProfileFiles {
 protected:
  // The backup is what "save.enc" held before its last save.
  void Stage(const LoadCase& c) {
    // The backup goes in under the main name first. The next WriteSave to that name turns it into
    // the backup, so this order matters: written second, it would be the current save instead.
    if (!c.backup.isNull()) WriteSave(kSaveName, c.backup);
    if (!c.local.isNull()) {
      WriteSave(kSaveName, c.local);
    } else if (!c.backup.isNull()) {
      // With no local save wanted, a throwaway document is written just to push the staged one
      // into the backup, then removed. Its 999 coins match no case, so it would show up at once if
      // a load ever took it.
      WriteSave(kSaveName, Document(999, 0, 0));
      std::filesystem::remove(Path(kSaveName));
    }
    // Damage comes last because a later WriteSave would replace the bytes or move them into the
    // backup. When neither file was staged, this creates "save.enc" holding nothing but the bytes.
    if (c.damage != nullptr) PutFile(kSaveName, savemanager::testing::TextBytes(c.damage));
  }
};

// Restores are compared before play: online with 2 restores and 50 play beats local with 1 restore
// and 90 play, so 10 coins load. With equal restores the larger play wins, and a full tie goes to
// the local save. The backup stands in for a missing or unreadable "save.enc", and the online copy
// is used when no local file can be read.
TEST_F(ProfileLoad, TheCopyWithMorePlayAndRestoresWins) {
  const LoadCase cases[] = {
      {"online copy only", Document(10, 5, 0), {}, {}, nullptr, 10},
      {"local only", {}, Document(20, 5, 0), {}, nullptr, 20},
      {"online shows more play", Document(10, 100, 0), Document(20, 50, 0), {}, nullptr, 10},
      {"local shows more play", Document(10, 50, 0), Document(20, 100, 0), {}, nullptr, 20},
      {"equal: the local save", Document(10, 50, 1), Document(20, 50, 1), {}, nullptr, 20},
      {"online shows more restores", Document(10, 50, 2), Document(20, 90, 1), {}, nullptr, 10},
      {"save.enc damaged, good backup", {}, Document(40, 0, 0), Document(30, 0, 0), "not a save file", 30},
      {"save.enc missing, good backup", {}, {}, Document(30, 0, 0), nullptr, 30},
      {"both damaged: the online copy", Document(10, 0, 0), {}, {}, "garbage", 10},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one directory. A file left by the previous case would be a candidate for
    // this load, or would become the backup at the next WriteSave.
    std::filesystem::remove(Path(kSaveName));
    std::filesystem::remove(Path(kBackupName));
    Stage(c);
    auto profile = MakeProfile();
    EXPECT_EQ(profile->Load(c.online.isNull() ? nullptr : &c.online), PlayerProfile::LoadResult::kLoaded);
    EXPECT_EQ(profile->GetInventory().GetCoins(), c.coins);
    // Falling back to another copy is silent. The list is not cleared between cases, so an alert
    // raised by one case also fails those after it.
    EXPECT_TRUE(alerts.empty());
  }
}

// Having no file and no online copy is a normal start, so Load reports kLoaded and the defaults
// stand.
TEST_F(ProfileLoad, AFreshInstallStartsAtLevelOneWithTheDefaultPlate) {
  auto profile = MakeProfile();
  EXPECT_EQ(profile->Load(), PlayerProfile::LoadResult::kLoaded);
  EXPECT_EQ(profile->GetLevel(), 1);
  EXPECT_EQ(profile->GetXp(), 0);
  EXPECT_EQ(profile->GetLicensePlateName(), "CORVANE O");
  EXPECT_EQ(profile->GetInventory().GetEnergy(), PlayerInventory::kStartEnergy);
  EXPECT_EQ(profile->GetInventory().GetCoins(), 0);
  // The load itself leaves nothing to write.
  EXPECT_FALSE(profile->IsDirty());
  // A write here would mean that merely starting the game creates a save before the player has
  // done anything.
  EXPECT_EQ(files->writes, 0);
}

// The format in use is 5, as the offline save test below reads back. Version 4 and a document
// without a version both count as older and lose their files; version 6 is left on disk untouched.
// In each case saving ends up off.
TEST_F(ProfileLoad, AnOlderFormatIsDeletedAndANewerOneKeptWithSavingOff) {
  struct VersionCase {
    const char* name;
    int version;  // -1: no member
    PlayerProfile::LoadResult result;
    bool filesKept;
    const char* alert;
  };
  const VersionCase cases[] = {
      {"version 4", 4, PlayerProfile::LoadResult::kDeletedOldVersion, false, PlayerProfile::kIncompatibleAlert},
      {"no version with an inventory", -1, PlayerProfile::LoadResult::kDeletedOldVersion, false,
       PlayerProfile::kIncompatibleAlert},
      {"version 6", 6, PlayerProfile::LoadResult::kNewerVersion, true, PlayerProfile::kNewerVersionAlert},
  };
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.name);
    alerts.clear();
    // Alerts and the write count belong to the fixture and carry over between cases, so both start
    // again here.
    files->writes = 0;
    // Two saves in a row leave one document in "save.enc" and one in the backup. With a single
    // save there would be no backup, and the check that it is deleted would pass without proving
    // anything.
    WriteSave(kSaveName, Document(1, 0, 0, c.version));
    WriteSave(kSaveName, Document(2, 0, 0, c.version));
    auto profile = MakeProfile();
    EXPECT_EQ(profile->Load(), c.result);
    EXPECT_EQ(Exists(kSaveName), c.filesKept);
    EXPECT_EQ(Exists(kBackupName), c.filesKept);
    EXPECT_EQ(alerts, std::vector<std::string>{c.alert});
    EXPECT_TRUE(profile->IsSavingDisabled());
    // After a normal load this change would be written at once. Here it must not be, or a newer
    // version's kept file would be overwritten with the older format.
    profile->GetInventory().AddCoins(5);
    EXPECT_EQ(files->writes, 0);
  }
}

// One bad member must not cost the player the rest of the save: the load still succeeds and each
// bad member falls back on its own. JsonCpp's own conversions throw for several of these values,
// such as asInt on a word or on 1e300, so the reader has to check before converting.
TEST_F(ProfileLoad, MembersOfTheWrongTypeReadAsTheirDefaults) {
  Json::Value document = Document(0, 0, 0);
  document["inventory"]["coins"] = "many";
  document["inventory"]["cash"] = Json::Value(Json::arrayValue);
  // This is a number, only far out of range, so it is held at the int32 maximum and does not
  // become a default.
  document["inventory"]["energy"] = 1e300;
  document["level"] = Json::Value(Json::objectValue);
  // A negative amount has the right type but is out of range, and reads as 0.
  document["xp"] = -40;
  document["_licensePlate"] = 7;
  document["_questData"] = Json::Value(Json::arrayValue);
  // The key alone makes the car owned. Its unreadable state is dropped but the car is not, hence
  // the count of 2 below.
  document["_inventoryItemState"]["cars"]["car_a"] = "fast";
  // JsonCpp would convert true to 1, which would hand out an upgrade level; the reader must give
  // 0.
  document["_inventoryItemState"]["cars"]["car_b"]["engineUpgradeLvl"] = true;
  document["_socialData"] = "friends";
  document["total_playtime"] = "long";
  WriteSave(kSaveName, document);
  auto profile = MakeProfile();
  ASSERT_EQ(profile->Load(), PlayerProfile::LoadResult::kLoaded);
  EXPECT_EQ(profile->GetInventory().GetCoins(), 0);
  EXPECT_EQ(profile->GetInventory().GetCash(), 0);
  EXPECT_EQ(profile->GetInventory().GetEnergy(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(profile->GetLevel(), 1);
  EXPECT_EQ(profile->GetXp(), 0);
  EXPECT_EQ(profile->GetLicensePlateName(), "CORVANE O");
  EXPECT_EQ(profile->GetInventory().GetCarCount(), 2);
  EXPECT_EQ(profile->GetInventory().FindOwnedCar("car_b")->GetUpgradeLevel(0), 0);
  EXPECT_EQ(profile->GetTotalPlaytime(), 0u);
}

class ProfileSave : public ProfileFiles {};

// Until a load has run, the profile holds only defaults, and saving them would wipe the player's
// 77 coins. Changes are accepted in memory, but Save returns 1, the result for nothing written.
TEST_F(ProfileSave, NothingIsWrittenBeforeTheFirstLoad) {
  WriteSave(kSaveName, Document(77, 0, 0));
  // Comparing the bytes also catches a change to the file that the write counter does not see.
  const auto before = FileBytes(kSaveName);
  auto profile = MakeProfile();
  profile->GetInventory().AddCoins(3);
  profile->SetStat("raceCount", 1);
  EXPECT_EQ(profile->Save(), 1);
  EXPECT_EQ(files->writes, 0);
  EXPECT_EQ(FileBytes(kSaveName), before);
}

// No explicit Save is needed: the change itself triggers the write. The local write clears the
// dirty flag, while the upload stays pending on its own flag.
TEST_F(ProfileSave, EveryChangeAfterTheLoadIsWrittenOffline) {
  auto profile = MakeProfile();
  profile->Load();
  profile->GetInventory().AddCoins(7);
  EXPECT_EQ(files->writes, 1);
  EXPECT_FALSE(profile->IsDirty());
  EXPECT_TRUE(profile->IsUploadPending());
  EXPECT_EQ(SavedDocument()["inventory"]["coins"].asInt(), 7);
  EXPECT_EQ(SavedDocument()["_profileFormatVersion"].asInt(), 5);
}

TEST_F(ProfileSave, AFailedWriteStaysDirtyAndIsRetriedAfterFiveSeconds) {
  auto profile = MakeProfile();
  profile->Load();
  files->failWrites = true;
  profile->GetInventory().AddCash(9);
  // The failed attempt still counts as a write, so the counter shows attempts and not successes.
  EXPECT_EQ(files->writes, 1);
  EXPECT_TRUE(profile->IsDirty());
  EXPECT_FALSE(profile->IsUploadPending());
  EXPECT_FALSE(Exists(kSaveName));
  // Update takes milliseconds and adds them up: 4999 is still too early, and 1 more reaches 5000,
  // where the retry runs.
  profile->Update(4999);
  EXPECT_EQ(files->writes, 1);
  files->failWrites = false;
  profile->Update(1);
  EXPECT_EQ(files->writes, 2);
  EXPECT_FALSE(profile->IsDirty());
  EXPECT_TRUE(profile->IsUploadPending());
  EXPECT_EQ(SavedDocument()["inventory"]["cash"].asInt(), 9);
  // Nothing left: no further writes.
  profile->Update(10000);
  // With nothing dirty, Flush returns 1 and leaves the file alone.
  EXPECT_EQ(profile->Flush(), 1);
  EXPECT_EQ(files->writes, 2);
}

TEST_F(ProfileSave, FlushWritesWhatAFailedSaveLeft) {
  auto profile = MakeProfile();
  profile->Load();
  files->failWrites = true;
  profile->GetInventory().AddCoins(4);
  files->failWrites = false;
  // Flush does not wait for the five-second retry: no Update has run, yet the coins reach the disk
  // and the result is 0.
  EXPECT_EQ(profile->Flush(), 0);
  EXPECT_EQ(SavedDocument()["inventory"]["coins"].asInt(), 4);
}

TEST_F(ProfileSave, DisabledSavingWritesNothing) {
  auto profile = MakeProfile();
  profile->Load();
  profile->DisableSaving();
  profile->GetInventory().AddCoins(4);
  // A minute is far beyond the retry delay, so this also shows that no delayed write is waiting
  // behind the disabled flag.
  profile->Update(60000);
  EXPECT_EQ(files->writes, 0);
  EXPECT_FALSE(Exists(kSaveName));
}

// Batches nest by depth. Three changes are made at depths 1 and 2; the inner EndBatch returns 1
// and writes nothing, and the outer one returns 0 after a single write that holds all three.
TEST_F(ProfileSave, ABatchSavesOnceAtItsOutermostEnd) {
  auto profile = MakeProfile();
  profile->Load();
  profile->BeginBatch();
  profile->GetInventory().AddCoins(1);
  profile->BeginBatch();
  profile->GetInventory().AddCash(2);
  profile->AddXp(3);
  EXPECT_EQ(profile->EndBatch(), 1);
  EXPECT_EQ(files->writes, 0);
  EXPECT_EQ(profile->EndBatch(), 0);
  EXPECT_EQ(files->writes, 1);
  const Json::Value saved = SavedDocument();
  EXPECT_EQ(saved["inventory"]["coins"].asInt(), 1);
  EXPECT_EQ(saved["inventory"]["cash"].asInt(), 2);
  EXPECT_EQ(saved["xp"].asInt(), 3);
}

TEST_F(ProfileSave, TheDocumentRoundTrips) {
  auto profile = MakeProfile();
  profile->Load();
  profile->BeginBatch();
  PlayerInventory& inventory = profile->GetInventory();
  inventory.AddCoins(120);
  inventory.AddCash(15);
  inventory.AddCar("car_a");
  // The level is set directly in the car's record, not through an inventory method. The save at
  // the end of the batch picks it up with the rest.
  inventory.FindOwnedCar("car_a")->levels[1] = 2;
  inventory.SetCurrentCar("car_a");
  QuestProgress& progress = profile->GetQuestProgress();
  progress.IncrementCounter(kovo::String("q1"));
  progress.SetStars(kovo::String("q1"), 3);
  progress.SetBestScore(kovo::String("q1"), 812.5);
  // JSON has no way to write infinity, so this score must be left out; the reloaded profile is
  // checked below for having no "q2".
  progress.SetBestScore(kovo::String("q2"), std::numeric_limits<double>::infinity());
  progress.SetCurrentQuest(kovo::String("q1"));
  profile->SetStat("raceCount", 4);
  profile->SetLicencePlateName("fast 1");
  profile->AddXp(250);
  profile->AddPlaytime(61);
  ASSERT_EQ(profile->EndBatch(), 0);

  Json::Value first;
  profile->BuildJson(first);
  // The file must hold exactly what BuildJson produces, so nothing is lost or altered by writing
  // and reading it.
  EXPECT_EQ(SavedDocument(), first);
  auto second = MakeProfile();
  ASSERT_EQ(second->Load(), PlayerProfile::LoadResult::kLoaded);
  Json::Value again;
  second->BuildJson(again);
  // Comparing whole documents covers members that have no check of their own. The getters below
  // are still needed, because a field missing from both documents would compare equal.
  EXPECT_EQ(again, first);
  // The plate was set as "fast 1"; it is kept in capitals.
  EXPECT_EQ(second->GetLicensePlateName(), "FAST 1");
  EXPECT_EQ(second->GetInventory().GetCurrentCarName(), "car_a");
  EXPECT_EQ(second->GetInventory().FindOwnedCar("car_a")->GetUpgradeLevel(1), 2);
  EXPECT_EQ(second->GetQuestProgress().GetTotalStars(), 3);
  EXPECT_FALSE(second->GetQuestProgress().GetBestScores().isMember("q2"));
  EXPECT_EQ(second->GetStat("raceCount"), 4);
  EXPECT_EQ(second->GetTotalPlaytime(), 61u);
  EXPECT_EQ(first["_questData"]["_completedMissionsCount"].asUInt(), 1u);
}

TEST_F(ProfileSave, TheSocialCountsStayAsLastLoaded) {
  Json::Value document = Document(0, 0, 0);
  document["_socialData"]["friendCount"] = 12;
  document["_socialData"]["clanMembership"] = 1;
  document["_socialData"]["hasConnectedToFacebook"] = true;
  WriteSave(kSaveName, document);
  auto profile = MakeProfile();
  profile->Load();
  // The coin change has nothing to do with the social record, but it rewrites the whole document.
  // Counts that were only loaded must be carried into the new file or they would be lost here.
  profile->GetInventory().AddCoins(1);
  const Json::Value saved = SavedDocument()["_socialData"];
  EXPECT_EQ(saved["friendCount"].asInt(), 12);
  EXPECT_EQ(saved["clanMembership"].asInt(), 1);
  EXPECT_TRUE(saved["hasConnectedToFacebook"].asBool());
}

// What the player did outside races and the social record's counts come back from the file: a
// declined review prompt is not asked again, and the joined invites keep their count.
TEST_F(ProfileSave, TheReviewDeclineAndTheJoinedInvitesSurviveAReload) {
  auto profile = MakeProfile();
  profile->Load();
  ASSERT_TRUE(profile->IsReviewEnabled());
  profile->DisableReview();
  profile->AddInvitedFriend("11");
  profile->AddInvitedFriend("22");
  profile->AddInvitedFriend("33");
  // Ids are stored with the "facebook:" prefix. Of these three, 11 and 33 were invited and 44 was
  // not, so the count is 2 and not 3.
  profile->UpdateFriendInvites({"facebook:11", "facebook:33", "facebook:44"});
  ASSERT_EQ(profile->GetSuccessfulFriendInviteCount(), 2);
  // The first profile is destroyed so that the second can get its values only from the file.
  profile.reset();

  auto reloaded = MakeProfile();
  ASSERT_EQ(reloaded->Load(), PlayerProfile::LoadResult::kLoaded);
  EXPECT_FALSE(reloaded->IsReviewEnabled());
  EXPECT_EQ(reloaded->GetSuccessfulFriendInviteCount(), 2);
  const Json::Value invites = reloaded->GetFriendInvites();
  EXPECT_TRUE(invites["facebook:11"].asBool());
  EXPECT_FALSE(invites["facebook:22"].asBool());
  // A friend who joins later adds to the reloaded count.
  reloaded->UpdateFriendInvites({"facebook:22"});
  // The list names only friend 22, yet the count goes from 2 to 3: joins add up and do not replace
  // the earlier ones.
  EXPECT_EQ(reloaded->GetSuccessfulFriendInviteCount(), 3);
}

// Each field the profile keeps itself comes back from "save.enc" as the reader sees it: a change
// (or a value loaded from the file before) is saved, a second profile loads the file, and the
// field reads as changed. A field whose save was lost reads its default after the reload.
TEST_F(ProfileSave, EachOwnFieldSurvivesASaveAndAReload) {
  struct FieldCase {
    const char* name;
    const char* stored;  // members of the save on disk before the first load, or null
    std::function<void(PlayerProfile&)> change;
    // Reads the field through the public getters and returns true when it holds the expected
    // value.
    std::function<bool(PlayerProfile&)> check;
  };
  // The cases with stored members check a field that the change does not touch. SetXp there only
  // forces a save, which must carry the loaded level 4 or restore count 3 along.
  const FieldCase kCases[] = {
      {"xp", nullptr, [](PlayerProfile& p) { p.SetXp(345); }, [](PlayerProfile& p) { return p.GetXp() == 345; }},
      {"level loaded before", R"({"level": 4})", [](PlayerProfile& p) { p.SetXp(1); },
       [](PlayerProfile& p) { return p.GetLevel() == 4; }},
      {"licence plate", nullptr, [](PlayerProfile& p) { p.SetLicencePlateName("zoom 7"); },
       [](PlayerProfile& p) { return p.GetLicensePlateName() == "ZOOM 7"; }},
      {"week pending rewards", nullptr, [](PlayerProfile& p) { p.SetWeekPendingRewards("01_12_2026"); },
       [](PlayerProfile& p) { return p.GetWeekPendingRewards() == "01_12_2026"; }},
      {"total playtime", nullptr, [](PlayerProfile& p) { p.AddPlaytime(61); },
       [](PlayerProfile& p) { return p.GetTotalPlaytime() == 61u; }},
      {"review declined", nullptr, [](PlayerProfile& p) { p.DisableReview(); },
       [](PlayerProfile& p) { return !p.IsReviewEnabled(); }},
      {"restore count loaded before", R"({"_restoreCount": 3})", [](PlayerProfile& p) { p.SetXp(2); },
       [](PlayerProfile& p) { return p.GetRestoreCount() == 3; }},
      {"invited friend", nullptr, [](PlayerProfile& p) { p.AddInvitedFriend("71"); },
       [](PlayerProfile& p) { return p.GetFriendInvites().isMember("facebook:71"); }},
      {"joined invites",
       nullptr,
       [](PlayerProfile& p) {
         // The invitation has to come first, since a joined friend who was not invited is not
         // counted.
         p.AddInvitedFriend("81");
         p.UpdateFriendInvites({"facebook:81"});
       },
       [](PlayerProfile& p) {
         return p.GetSuccessfulFriendInviteCount() == 1 && p.GetFriendInvites()["facebook:81"].asBool();
       }},
      {"connected to Facebook", nullptr, [](PlayerProfile& p) { p.SetHasConnectedToFacebook(); },
       [](PlayerProfile& p) { return p.GetSocialData()["hasConnectedToFacebook"].asBool(); }},
      // A delivery counted before the reload is retried after it.
      {"award delivery", nullptr, [](PlayerProfile& p) { p.AddPendingAward("ev1"); },
       [](PlayerProfile& p) { return p.GetPendingAward("ev1") == -1; }},
      {"statistic", nullptr, [](PlayerProfile& p) { p.SetStat("raceCount", 9); },
       [](PlayerProfile& p) { return p.GetStat("raceCount") == 9; }},
      {"quest completion", nullptr, [](PlayerProfile& p) { p.GetQuestProgress().IncrementCounter(kovo::String("q7")); },
       [](PlayerProfile& p) { return p.GetQuestProgress().GetCompletionCount(kovo::String("q7")) == 1; }},
      {"credited grant", nullptr,
       [](PlayerProfile& p) { p.RecordGrant(GrantLedger::Kind::kTransaction, "t1"); },
       [](PlayerProfile& p) { return p.GetGrantLedger().Has(GrantLedger::Kind::kTransaction, "t1"); }},
  };
  for (const FieldCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(Path(kSaveName));
    std::filesystem::remove(Path(kBackupName));
    if (c.stored != nullptr) {
      Json::Value document = Document(0, 0, 0);
      const Json::Value members = ParseJson(c.stored);
      // Each stored member replaces the one of the same name in the base document as a whole;
      // nested members are not merged.
      for (const std::string& key : members.getMemberNames()) document[key] = members[key];
      WriteSave(kSaveName, document);
    }
    {
      auto profile = MakeProfile();
      ASSERT_EQ(profile->Load(), PlayerProfile::LoadResult::kLoaded);
      // The case means something: a profile loaded from scratch does not read as changed.
      if (c.stored == nullptr) {
        // Cases with stored members are left out because their field already reads as expected
        // straight after the load.
        EXPECT_FALSE(c.check(*profile));
      }
      c.change(*profile);
      // A clean profile means the change reached the disk. This separates a save that did not
      // happen from a field that was left out of the document, which the check after the reload
      // finds.
      ASSERT_FALSE(profile->IsDirty());
    }
    auto reloaded = MakeProfile();
    ASSERT_EQ(reloaded->Load(), PlayerProfile::LoadResult::kLoaded);
    EXPECT_TRUE(c.check(*reloaded));
  }
}

}  // namespace
}  // namespace kovo::profile::testing
