// The cloud slot "_" written when it is a day old, missing or dated ahead, with its description;
// restores of a downloaded save, refused unless they hold a profile of this format.

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "game/profile/tests/profile_fixture.h"

namespace kovo::profile::testing {
namespace {

class ProfileCloud : public ProfileFiles {
 protected:
  void DateCloudSlot(int64_t seconds) {
    struct utimbuf times {};
    times.actime = static_cast<time_t>(seconds);
    times.modtime = static_cast<time_t>(seconds);
    ASSERT_EQ(::utime(Path("_").c_str(), &times), 0);
  }
  // The document of the cloud slot, read back as its one block.
  Json::Value CloudDocument() {
    savemanager::testing::Blocks blocks;
    EXPECT_EQ(Load("_", blocks), 0);
    if (blocks.size() != 1) return Json::Value();
    Json::Value document;
    EXPECT_TRUE(ParseProfileDocument(std::string(blocks[0].begin(), blocks[0].end()), &document));
    return document;
  }
};

// A document nested past JsonCpp's stack limit (which makes it throw) is refused, as is one just
// past the profile's own limit; one within it reads.
TEST(ProfileDocumentText, DeepNestingIsRefusedBeforeTheReader) {
  const auto nested = [](int depth) {
    return "{\"a\":" + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + "}";
  };
  Json::Value document;
  EXPECT_FALSE(ParseProfileDocument(nested(5000), &document));
  EXPECT_FALSE(ParseProfileDocument(nested(200), &document));
  EXPECT_TRUE(ParseProfileDocument(nested(150), &document));
  // At the bound exactly, behind a comment: read (the parser does not give up) and refused as no
  // object.
  EXPECT_FALSE(ParseProfileDocument("/*/*/" + std::string(200, '[') + std::string(200, ']'), &document));
}

TEST_F(ProfileCloud, TheSlotIsWrittenWhenMissingOldOrAhead) {
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  auto profile = MakeProfile();
  profile->SetDeviceClock(now);
  profile->Load();
  profile->GetInventory().AddCoins(12);
  // Missing: written at the first update.
  profile->Update(16);
  ASSERT_TRUE(Exists("_"));
  EXPECT_EQ(CloudDocument()["inventory"]["coins"].asInt(), 12);
  struct Case {
    const char* name;
    int64_t slotTime;
    bool written;
  };
  const Case cases[] = {
      {"an hour old", now - 3600, false},
      {"a day old to the second", now - 86400, false},
      {"a day and a second old", now - 86401, true},
      {"dated ahead", now + 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    profile->GetInventory().AddCoins(1);
    DateCloudSlot(c.slotTime);
    struct stat status {};
    // Checked once a minute: the frame after the countdown runs out.
    profile->Update(60000);
    EXPECT_EQ(::stat(Path("_").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, c.slotTime);
    profile->Update(1);
    ASSERT_EQ(::stat(Path("_").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime != c.slotTime, c.written);
    EXPECT_EQ(CloudDocument()["inventory"]["coins"].asInt() == profile->GetInventory().GetCoins(), c.written);
  }
}

TEST_F(ProfileCloud, TheDescriptionTellsTheSaveAndTheProfile) {
  auto profile = MakeProfile();
  profile->Load();
  EXPECT_EQ(profile->CloudDescription(false), "FileSize: 0 bytes Level 1 XP 0 Cash 0 Coins 0 Cars 0 type auto-save");
  profile->BeginBatch();
  profile->GetInventory().AddCash(3);
  profile->GetInventory().AddCoins(40);
  profile->GetInventory().AddCar("car_a");
  profile->AddXp(7);
  profile->EndBatch();
  const std::string size = std::to_string(FileBytes(savemanager::kSaveName).size());
  EXPECT_EQ(profile->CloudDescription(true), "FileSize: " + size + " bytes Level 1 XP 7 Cash 3 Coins 40 Cars 1 type IAP");
}

TEST_F(ProfileCloud, NoSlotBeforeALoadOrWithSavingOff) {
  auto profile = MakeProfile();
  EXPECT_EQ(profile->SaveToCloud(false), 1);
  profile->Load();
  profile->DisableSaving();
  profile->Update(60000);
  EXPECT_FALSE(Exists("_"));
}

// What the profile sent to its online copy, one line each: "storage <selector> <operation> <object>"
// or "standard <object>", the objects written compactly.
class RecordedOnlineCopy : public ProfileOnlineCopy {
 public:
  void SendStorageRequest(const std::string& selector, const std::string& operation,
                          const Json::Value& object) override {
    sent.push_back("storage " + selector + " " + operation + " " + Compact(object));
    documents.push_back(object);
  }
  void SaveToStandardProfile(const Json::Value& object) override { sent.push_back("standard " + Compact(object)); }
  // The visibility answers wait until the test gives them.
  void RequestVisibility(VisibilityDone done) override {
    sent.push_back("visibility request");
    visibilityAnswers.push_back(std::move(done));
  }
  void SendVisibility(const Json::Value& visibility) override { sent.push_back("visibility " + Compact(visibility)); }
  // A download answers at once: the download stands for the network's.
  void DownloadRestore(const Json::Value& message, RestoreDone done) override {
    sent.push_back("download " + Compact(message));
    if (download) {
      done(download(), savemanager::kCCSaveName);
    } else {
      done(-1, savemanager::kCCSaveName);
    }
  }
  void DeleteStoredProfile(DeleteDone done) override {
    sent.push_back("delete stored");
    done(0);
  }
  void ReplaceStoredProfile(int32_t accountType, const Json::Value& replacement) override {
    sent.push_back("replace stored " + std::to_string(accountType) + " " + Compact(replacement));
  }
  static std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
  }
  std::vector<std::string> sent;
  std::vector<Json::Value> documents;
  std::vector<VisibilityDone> visibilityAnswers;
  // Writes the restored file and answers the save manager's result; none: every download fails.
  std::function<int32_t()> download;
};

TEST_F(ProfileCloud, AfterTheFirstSaveTheProfileIsUploadedAtOnceThenEveryFiveMinutes) {
  auto profile = MakeProfile();
  RecordedOnlineCopy copy;
  profile->SetOnlineCopy(&copy);
  profile->Load();
  // Nothing saved since the load: no upload, and the interval does not run.
  profile->Update(PlayerProfile::kUploadIntervalMs);
  EXPECT_TRUE(copy.sent.empty());
  profile->GetInventory().AddCoins(5);
  ASSERT_TRUE(profile->IsUploadPending());
  profile->Update(16);
  ASSERT_EQ(copy.documents.size(), 1u) << "the first frame after the first save uploads";
  EXPECT_EQ(copy.sent[0].rfind("storage  batch_set {", 0), 0u) << copy.sent[0];
  EXPECT_EQ(copy.documents[0], SavedDocument()) << "the document as the last save wrote it";
  EXPECT_TRUE(profile->IsUploadPending()) << "pending until the next load";
  // Then every 300000 ms of update time, with or without a change.
  profile->Update(PlayerProfile::kUploadIntervalMs);
  EXPECT_EQ(copy.documents.size(), 1u) << "the interval runs in update time";
  profile->Update(1);
  EXPECT_EQ(copy.documents.size(), 2u);
  profile->GetInventory().AddCoins(5);
  profile->Update(PlayerProfile::kUploadIntervalMs / 2);
  EXPECT_EQ(copy.documents.size(), 2u);
  profile->Update(PlayerProfile::kUploadIntervalMs / 2 + 1);
  ASSERT_EQ(copy.documents.size(), 3u);
  EXPECT_EQ(copy.documents[2], SavedDocument());
  // A load ends the uploads until the next save.
  profile->Load();
  EXPECT_FALSE(profile->IsUploadPending());
  profile->Update(2 * PlayerProfile::kUploadIntervalMs);
  EXPECT_EQ(copy.documents.size(), 3u);
  // Saving off (the save files were deleted): nothing goes out.
  profile->GetInventory().AddCoins(5);
  profile->DisableSaving();
  profile->Update(2 * PlayerProfile::kUploadIntervalMs);
  EXPECT_EQ(copy.documents.size(), 3u);
}

// A restored save is one block of the document text, as the customer-care download writes it.
class ProfileRestore : public ProfileFiles {
 protected:
  void WriteRestored(const std::string& text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.c_str());
    ASSERT_EQ(Save(savemanager::kCCSaveName, {savemanager::testing::Bytes(bytes, bytes + text.size() + 1)}), 0);
  }
};

TEST_F(ProfileRestore, ARestoreAppliesTheDocumentCountsItAndSaves) {
  auto profile = MakeProfile();
  RecordedOnlineCopy copy;
  profile->SetOnlineCopy(&copy);
  profile->Load();
  profile->GetInventory().AddCoins(5);
  Json::Value restored = Document(900, 4000, 0);
  restored["inventory"]["cash"] = 30;
  restored["xp"] = 1200;
  restored["LEVEL"] = 4;
  restored["_licensePlate"] = "BACK 1";
  restored["credential"] = "facebook:1";
  restored["_inventoryItemState"]["cars"]["car_b"]["engineUpgradeLvl"] = 2;
  WriteRestored(Json::writeString(Json::StreamWriterBuilder(), restored));
  ASSERT_EQ(profile->RestoreFromFile(savemanager::kCCSaveName), 0);
  EXPECT_EQ(profile->GetInventory().GetCoins(), 900);
  EXPECT_EQ(profile->GetInventory().GetCash(), 30);
  EXPECT_EQ(profile->GetXp(), 1200);
  EXPECT_EQ(profile->GetLevel(), 4);
  EXPECT_EQ(profile->GetLicensePlateName(), "BACK 1");
  EXPECT_EQ(profile->GetInventory().FindOwnedCar("car_b")->GetUpgradeLevel(0), 2);
  EXPECT_EQ(profile->GetTotalPlaytime(), 4000u);
  EXPECT_EQ(profile->GetRestoreCount(), 1);
  const Json::Value saved = SavedDocument();
  EXPECT_EQ(saved["inventory"]["coins"].asInt(), 900);
  EXPECT_EQ(saved["_restoreCount"].asInt(), 1);
  EXPECT_FALSE(saved.isMember("credential"));
  // Every member of the restored document the profile writes, applied or not, went to the
  // standard profile alone (the server's own "credential" not), then the stored restore count was
  // raised by one.
  std::vector<std::string> expected;
  for (const std::string& name : restored.getMemberNames()) {
    if (name == "credential") continue;
    Json::Value object;
    object[name] = restored[name];
    expected.push_back("standard " + RecordedOnlineCopy::Compact(object));
  }
  expected.push_back("storage _restoreCount add 1");
  std::vector<std::string> sent = copy.sent;
  EXPECT_EQ(sent, expected);
}

TEST_F(ProfileRestore, ADocumentThatIsNoProfileOfThisFormatChangesNothing) {
  const char* const refused[] = {
      "[1, 2]",
      "{\"_profileFormatVersion\": 5}",
      "{\"inventory\": 3, \"_profileFormatVersion\": 5}",
      "{\"inventory\": {\"coins\": 1}, \"_profileFormatVersion\": 4}",
      "{\"inventory\": {\"coins\": 1}}",
      "{\"inventory\": {\"coins\": 1}, \"_profileFormatVersion\": 6}",
      "{\"inventory\": ",
  };
  auto profile = MakeProfile();
  RecordedOnlineCopy copy;
  profile->SetOnlineCopy(&copy);
  profile->Load();
  profile->GetInventory().AddCoins(5);
  const auto before = FileBytes(savemanager::kSaveName);
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    WriteRestored(text);
    EXPECT_NE(profile->RestoreFromFile(savemanager::kCCSaveName), 0);
    EXPECT_EQ(profile->GetInventory().GetCoins(), 5);
    EXPECT_EQ(profile->GetRestoreCount(), 0);
    EXPECT_EQ(FileBytes(savemanager::kSaveName), before);
    EXPECT_TRUE(copy.sent.empty()) << "nothing sent online";
  }
  EXPECT_NE(profile->RestoreFromFile("missing.dat"), 0);
}

// The stored profile's visibility after a load of the online copy: the members friends read are
// set to the table's values and sent back only when something differed; a failed request or a
// load without the online copy sends nothing.
TEST_F(ProfileCloud, TheOnlineCopysVisibilityIsSentOnlyWhenItDiffers) {
  Json::Value matching(Json::objectValue);
  PlayerProfile::ApplyRequiredVisibility(&matching);
  EXPECT_EQ(RecordedOnlineCopy::Compact(matching),
            R"({"_clan":"public","_friendsTournaments":{"*":"public"},"_inventoryItemState":{"*":"public"},)"
            R"("_league":{"*":"public"},"_licensePlate":"public","_questData":{"*":"public"},)"
            R"("_raceStats":{"*":"public"},"_socialData":{"*":"public"},"credential":"public",)"
            R"("inventory":{"*":"public"},"level":"public","total_playtime":"public","xp":"public"})");
  Json::Value oneDiffers = matching;
  oneDiffers["_league"] = "public";
  oneDiffers["other"] = "private";
  Json::Value oneDiffersFixed = matching;
  oneDiffersFixed["other"] = "private";
  const struct {
    const char* why;
    bool ok;
    Json::Value answer;
    std::vector<std::string> sent;  // after the request
  } kCases[] = {
      {"already as required", true, matching, {}},
      {"an empty answer", true, Json::Value(), {"visibility " + RecordedOnlineCopy::Compact(matching)}},
      {"one member differs, another is kept", true, oneDiffers,
       {"visibility " + RecordedOnlineCopy::Compact(oneDiffersFixed)}},
      {"the request failed", false, Json::Value(), {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    files->Delete();
    auto profile = MakeProfile();
    RecordedOnlineCopy copy;
    profile->SetOnlineCopy(&copy);
    const Json::Value online = Document(10, 5, 0);
    ASSERT_EQ(profile->Load(&online), PlayerProfile::LoadResult::kLoaded);
    ASSERT_EQ(copy.visibilityAnswers.size(), 1u);
    EXPECT_EQ(copy.sent, std::vector<std::string>{"visibility request"});
    copy.sent.clear();
    copy.visibilityAnswers[0](c.ok, c.answer);
    EXPECT_EQ(copy.sent, c.sent);
  }
  // The local save alone: nothing is asked. An answer after the profile has gone finds nothing.
  RecordedOnlineCopy copy;
  {
    auto profile = MakeProfile();
    profile->SetOnlineCopy(&copy);
    profile->Load();
    EXPECT_TRUE(copy.visibilityAnswers.empty());
    const Json::Value online = Document(10, 5, 0);
    profile->Load(&online);
  }
  ASSERT_EQ(copy.visibilityAnswers.size(), 1u);
  copy.sent.clear();
  copy.visibilityAnswers[0](true, Json::Value());
  EXPECT_TRUE(copy.sent.empty());
}

// The customer-care restores around their download: the optional one asks the player with the
// restored values and applies on "OK" only, the mandatory one applies and alerts; each reports
// the answer with the message's id. A failed download or a document that is no profile shows
// nothing and changes nothing.
class RecordedRestoreServices : public RestoreServices {
 public:
  std::string GetText(const std::string& id) override {
    if (id == "STR_OPTIONAL_CC_SAVE_RESTORE") return "Coins <value1> cash <value2> rank <value3> car <value4>; <value1>";
    if (id == "STR_MANDATORY_SAVE") return "Restored";
    return "text of " + id;
  }
  std::string GetEscapedText(const std::string& id) override { return "escaped " + id; }
  void AskRestore(const std::string& text, std::function<void(bool)> answer) override {
    shown.push_back("ask " + text);
    if (answer) answer(accept);
  }
  void ShowAlert(const std::string& text) override { shown.push_back("alert " + text); }
  void TrackRestore(bool accepted, const std::string& messageId) override {
    shown.push_back(std::string(accepted ? "accepted " : "refused ") + messageId);
  }
  void OnRestored() override { shown.push_back("restored"); }
  bool accept = true;
  std::vector<std::string> shown;
};

TEST_F(ProfileRestore, CloudRestoresAskOrAlertAndReportTheAnswer) {
  Json::Value withCar = Document(900, 4000, 0);
  withCar["inventory"]["cash"] = 30;
  withCar["inventory"]["leagueRank"] = 2;
  withCar["_inventoryItemState"]["_currentCarName"] = "car_b";
  Json::Value withoutState = Document(900, 4000, 0);
  withoutState.removeMember("_inventoryItemState");
  const std::string notAProfile = "{\"inventory\": 3}";
  struct Case {
    const char* why;
    bool mandatory;
    std::string file;  // empty: the download fails
    bool accept;
    std::vector<std::string> shown;
    int32_t coins;
  };
  const Case kCases[] = {
      {"optional, OK", false, Json::writeString(Json::StreamWriterBuilder(), withCar), true,
       {"ask Coins 900 cash 30 rank 3 car escaped STR_CAR_B; <value1>", "accepted msg-7", "restored"}, 900},
      {"optional, Ignore", false, Json::writeString(Json::StreamWriterBuilder(), withCar), false,
       {"ask Coins 900 cash 30 rank 3 car escaped STR_CAR_B; <value1>", "refused msg-7"}, 5},
      {"optional without the item state: no car", false, Json::writeString(Json::StreamWriterBuilder(), withoutState),
       false, {"ask Coins 900 cash 0 rank 1 car ; <value1>", "refused msg-7"}, 5},
      {"optional, the download failed", false, "", true, {}, 5},
      {"optional, no profile in the file", false, notAProfile, true, {"ask Coins 0 cash 0 rank 1 car ; <value1>"}, 5},
      {"mandatory", true, Json::writeString(Json::StreamWriterBuilder(), withCar), false,
       {"accepted msg-7", "restored", "alert Restored"}, 900},
      {"mandatory, the download failed", true, "", false, {}, 5},
      {"mandatory, no profile in the file", true, notAProfile, false, {}, 5},
  };
  Json::Value config;
  config["cars"]["car_b"]["textNameID"] = "STR_CAR_B";
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    files->Delete();  // each case starts from a new profile
    auto profile = MakeProfile();
    profile->SetConfigSource([&config] { return &config; });
    RecordedOnlineCopy copy;
    RecordedRestoreServices services;
    services.accept = c.accept;
    profile->SetOnlineCopy(&copy);
    profile->SetRestoreServices(&services);
    profile->Load();
    profile->GetInventory().AddCoins(5);
    if (!c.file.empty()) {
      copy.download = [this, &c] {
        WriteRestored(c.file);
        return 0;
      };
    }
    Json::Value message;
    message["token"] = "t";
    if (c.mandatory) {
      profile->RestoreFromCloud("msg-7", message);
    } else {
      profile->CheckCloudRestore("msg-7", message);
    }
    EXPECT_EQ(services.shown, c.shown);
    EXPECT_EQ(profile->GetInventory().GetCoins(), c.coins);
    EXPECT_EQ(profile->GetRestoreCount(), c.coins == 900 ? 1 : 0);
    EXPECT_EQ(SavedDocument()["inventory"]["coins"].asInt(), c.coins) << "saved as applied";
    EXPECT_EQ(copy.sent.front(), "download {\"token\":\"t\"}");
  }
}

}  // namespace
}  // namespace kovo::profile::testing
