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
  static std::string Compact(const Json::Value& value) {
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, value);
  }
  std::vector<std::string> sent;
  std::vector<Json::Value> documents;
};

TEST_F(ProfileCloud, AWrittenSaveIsUploadedWholeOnceEveryFiveMinutesAtMost) {
  auto profile = MakeProfile();
  RecordedOnlineCopy copy;
  profile->SetOnlineCopy(&copy);
  profile->Load();
  // Nothing saved since the load: the interval passes without an upload.
  profile->Update(PlayerProfile::kUploadIntervalMs);
  EXPECT_TRUE(copy.sent.empty());
  profile->GetInventory().AddCoins(5);
  ASSERT_TRUE(profile->IsUploadPending());
  profile->Update(PlayerProfile::kUploadIntervalMs - 1);
  EXPECT_TRUE(copy.sent.empty()) << "the interval runs in update time";
  profile->GetInventory().AddCoins(5);
  profile->Update(1);
  ASSERT_EQ(copy.documents.size(), 1u);
  EXPECT_EQ(copy.sent[0].rfind("storage  batch_set {", 0), 0u) << copy.sent[0];
  EXPECT_EQ(copy.documents[0], SavedDocument()) << "the document as the last save wrote it";
  EXPECT_FALSE(profile->IsUploadPending());
  // No change since: the next interval sends nothing; a change uploads at the end of the next.
  profile->Update(PlayerProfile::kUploadIntervalMs);
  EXPECT_EQ(copy.documents.size(), 1u);
  profile->GetInventory().AddCoins(5);
  profile->Update(PlayerProfile::kUploadIntervalMs / 2);
  EXPECT_EQ(copy.documents.size(), 1u);
  profile->Update(PlayerProfile::kUploadIntervalMs / 2);
  EXPECT_EQ(copy.documents.size(), 2u);
  // Saving off: nothing goes out.
  profile->GetInventory().AddCoins(5);
  profile->DisableSaving();
  profile->Update(PlayerProfile::kUploadIntervalMs);
  EXPECT_EQ(copy.documents.size(), 2u);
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
  // Every member of the restored document, applied or not, went to the standard profile alone,
  // then the stored restore count was raised by one.
  std::vector<std::string> expected;
  for (const std::string& name : restored.getMemberNames()) {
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

}  // namespace
}  // namespace kovo::profile::testing
