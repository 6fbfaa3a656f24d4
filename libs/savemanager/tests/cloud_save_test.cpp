// Cloud saves against the loopback online services: uploads and the table of contents, lists,
// restores, the customer-care restore and the worker threads.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

// The loopback services find their script and the test PKI beside the online client's tests.
#pragma push_macro("KOVO_TEST_SOURCE_DIR")
#undef KOVO_TEST_SOURCE_DIR
// Holds for the fixture header below alone; the pop after it brings back this target's own value
// for the headers that follow.
#define KOVO_TEST_SOURCE_DIR OSTRUM_TEST_SOURCE_DIR
#include "libs/ostrum/source/tests/storage_client_fixture.h"
#pragma pop_macro("KOVO_TEST_SOURCE_DIR")
#include "libs/ostrum/source/tests/watchdog.h"
#include "libs/savemanager/tests/save_fixture.h"
#include "libs/zkwebtools/encoding.h"

namespace savemanager::testing {
namespace {

using ostrum::testing::OnlineService;

// Built apart from CloudSlotKey, sharing just the prefix constant, so a change in how that
// function appends the number shows up as a failing test.
std::string Key(int number) { return std::string(kSaveKeyPrefix) + std::to_string(number); }

std::string Base64(const Bytes& bytes) {
  std::string text;
  zkwebtools::Base64Encode(bytes.data(), static_cast<uint32_t>(bytes.size()), text, 0);
  return text;
}

// A table entry as the manager writes it.
Json::Value Entry(const std::string& key, const std::string& date, const Bytes& zkuid) {
  Json::Value entry(Json::objectValue);
  entry["Description"] = "d";
  entry["PellisFileKey"] = key;
  entry["Date"] = date;
  entry["ZKUID"] = Base64(zkuid);
  entry["Version"] = "1";
  return entry;
}

// Completions of queued cloud operations.
struct Done {
  // Guards the fields below: Record may run on a worker thread while the test thread polls in
  // WaitFor.
  std::mutex mutex;
  std::vector<int32_t> results;
  std::vector<Bytes> images;
  size_t listed = 0;
  // Static so that it fits the callback type; data carries the Done that the test passed along
  // when queueing.
  static void Record(int32_t code, CloudSaveList* list, int32_t result, void* data) {
    auto* self = static_cast<Done*>(data);
    std::lock_guard<std::mutex> lock(self->mutex);
    // The result and the images are added under one lock, so a waiter that sees the result also
    // finds the images complete.
    self->results.push_back(result);
    self->listed = list->size();
    for (CloudSave* save : *list) {
      // Copies the bytes, because the record may be gone once the callback has returned.
      self->images.emplace_back(save->GetImageData(), save->GetImageData() + save->GetImageSize());
      // Listed records belong to the receiver; an upload's record is the request's own.
      if (code == kOpGetCloudSaves) delete save;
    }
  }
  // Returns the n-th result in order of arrival, with n counted from 1. It polls without a time
  // limit, so it fits operations that were accepted for queueing and will report.
  int32_t WaitFor(size_t n) {
    for (;;) {
      {
        // The inner scope releases the lock before the sleep; held across it, the lock would keep
        // Record waiting.
        std::lock_guard<std::mutex> lock(mutex);
        if (results.size() >= n) return results[n - 1];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

// Joins the save-file fixture with the storage client of the online tests, and adds helpers that
// seed the loopback store directly and read back what the manager wrote there.
class CloudSaves : public SaveFilesOf<ostrum::testing::StorageClient> {
 protected:
  void SetUp() override {
    SaveFilesOf::SetUp();
    // The storage service keys its objects by the account's user name, known after one authorize.
    DeviceToken();
    user = DeviceUser();
    ASSERT_FALSE(user.empty());
  }

  void PutData(const std::string& key, const std::string& text) {
    Json::Value item;
    item["user"] = user;
    item["key"] = key;
    item["data"] = text;
    // StorePut gets the object without the line end that CompactJson adds, which is why the last
    // character is cut off. The text under "data" is passed through as given, so PutToc's table
    // keeps its own line end.
    OnlineService::Get().StorePut(zkwebtools::CompactJson(item).substr(0, zkwebtools::CompactJson(item).size() - 1));
  }
  void PutToc(const Json::Value& entries) {
    Json::Value toc;
    toc["TOC"] = entries;
    PutData(kTocKey, zkwebtools::CompactJson(toc));
  }
  // Stores the account's profile item. A null argument leaves the profile without "@quota", the
  // case in which the remaining room is unreported; a Quota value puts the number there.
  void PutQuota(const Json::Value& savegamelib) {
    Json::Value item;
    item["user"] = user;
    item["profile"] = Json::Value(Json::objectValue);
    if (!savegamelib.isNull()) item["profile"]["@quota"]["@savegamelib"] = savegamelib;
    const std::string text = zkwebtools::CompactJson(item);
    OnlineService::Get().StorePut(text.substr(0, text.size() - 1));
  }
  // Just the remaining room varies. It need not agree with the other two numbers: Quota(10)
  // reports more room than its max of 5, which lets a test show that the table's five slots still
  // set the limit.
  static Json::Value Quota(int remaining) {
    Json::Value quota;
    quota["max"] = 5;
    quota["remaining"] = remaining;
    quota["total"] = 5;
    return quota;
  }
  // The stored text of a key ("" when it holds nothing).
  std::string Stored(const std::string& key) {
    char* data = nullptr;
    int32_t size = 0;
    // GetData hands back a buffer that the caller frees, done here on both paths. A missing key
    // and a failed request both end as "", so a test that expects "" cannot tell them apart.
    if (storage->GetData(key, &data, &size, kDeviceAccount, kDeviceAccount, "", 0, nullptr, nullptr) != 0) {
      std::free(data);
      return "";
    }
    std::string text(data, static_cast<size_t>(size));
    std::free(data);
    return text;
  }
  // jq over the stored table of contents.
  std::string Jq(const std::string& filter) {
    const std::string toc = Stored(kTocKey);
    const std::string file = Path("toc.json");
    PutFile("toc.json", TextBytes(toc));
    // The filter stands in single quotes for the shell, so it may hold double quotes, as the key
    // lookups do, but no single quote. With -r strings come out bare, and -c keeps arrays on one
    // line, so results compare as plain text.
    std::string out = RunOutput("jq -rc '" + filter + "' '" + file + "'");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // The blocks of a stored image, decoded by python's base64 and the outside reader.
  std::vector<std::string> StoredBlocks(const std::string& key, const std::string& keyHex, bool* ok) {
    PutFile("stored.b64", TextBytes(Stored(key)));
    // validate=True makes python refuse characters outside the base64 alphabet instead of skipping
    // them. The output file is opened before the decode runs, so a bad text leaves an empty
    // stored.enc and not the image of an earlier row.
    RunOutput("python3 -c \"import base64,sys; open(sys.argv[2],'wb').write(base64.b64decode(open(sys.argv[1]).read(), "
              "validate=True))\" '" + Path("stored.b64") + "' '" + Path("stored.enc") + "'");
    return OutsideRead("stored.enc", keyHex, ok);
  }

  // Saves one block to "_" with the upload queued, and waits for its outcome. A code other than 0
  // from the queueing is returned at once; otherwise the wait also keeps the local Done in place
  // until the callback has used it.
  int32_t Upload(const Bytes& block) {
    Done done;
    const int32_t queued = Save(*manager, "_", {block}, 1, &Done::Record, &done);
    if (queued != 0) return queued;
    return done.WaitFor(1);
  }

  std::string user;
};

// Each row: a table (null: none) and a quota (null: no "@quota") before one upload.
TEST_F(CloudSaves, UploadChoosesItsKey) {
  const Bytes own = DeviceKey();
  // A ZKUID that marks the entries this device did not write.
  const Bytes other(16, 7);
  struct Case {
    const char* why;
    Json::Value toc;
    Json::Value quota;
    int32_t result;
    std::string written;  // "" when nothing is written
    std::string members;  // jq's keys of the table after the upload
  };
  // Builds a table from name and entry pairs. It starts as an object, so that it differs from the
  // null value that stands for no table at all.
  auto toc = [](std::initializer_list<std::pair<std::string, Json::Value>> entries) {
    Json::Value value(Json::objectValue);
    for (const auto& [name, entry] : entries) value[name] = entry;
    return value;
  };
  // The dates decide the rows with no free slot or no room. "100" and "100x" both read as 100, so
  // slot 2 wins the tie over slot 1. Dates 5, 4, 3, 1, 2 make slot 4 the oldest, even with room
  // for 10, because no slot is free. In the hostile rows the foreign names carry date 0, older
  // than the own entry, and still must not be picked.
  const std::vector<Case> cases = {
      {"no table and remaining 3", Json::Value(), Quota(3), 0, Key(1), "[\"" + Key(1) + "\"]"},
      {"no table and no quota", Json::Value(), Json::Value(), -126, "", ""},
      {"remaining 0 with three entries: the oldest",
       toc({{Key(1), Entry(Key(1), "300", own)}, {Key(2), Entry(Key(2), "100", own)}, {Key(3), Entry(Key(3), "200", own)}}),
       Quota(0), 0, Key(2), "[\"" + Key(1) + "\",\"" + Key(2) + "\",\"" + Key(3) + "\"]"},
      {"equal oldest dates: the later",
       toc({{Key(1), Entry(Key(1), "100", own)}, {Key(2), Entry(Key(2), "100x", own)}, {Key(3), Entry(Key(3), "300", own)}}),
       Quota(0), 0, Key(2), "[\"" + Key(1) + "\",\"" + Key(2) + "\",\"" + Key(3) + "\"]"},
      {"five entries and room: the oldest",
       toc({{Key(1), Entry(Key(1), "5", own)}, {Key(2), Entry(Key(2), "4", own)}, {Key(3), Entry(Key(3), "3", own)},
            {Key(4), Entry(Key(4), "1", own)}, {Key(5), Entry(Key(5), "2", own)}}),
       Quota(10), 0, Key(4), ""},
      {"a hostile table: only own keys are written",
       toc({{kTocKey, Entry(kTocKey, "0", other)}, {"playerData", Entry("playerData", "0", other)},
            {Key(2), Entry("playerData", "1", own)}}),
       Quota(0), 0, Key(2), "[\"$savegamelib.objects.TOC\",\"" + Key(2) + "\",\"playerData\"]"},
      {"a hostile table with room: a free own key",
       toc({{kTocKey, Entry(kTocKey, "0", other)}, {Key(1), Entry("playerData", "9", own)}}), Quota(4), 0, Key(2), ""},
  };
  for (const Case& row : cases) {
    // Each row starts from an empty store, so slots written by the row before cannot count as
    // used; the authorize is then repeated as in SetUp.
    OnlineService::Get().ClearStore();
    DeviceToken();
    if (!row.toc.isNull()) PutToc(row.toc);
    PutQuota(row.quota);
    // A sentinel under a key that the hostile tables name. It must survive each row unchanged.
    PutData("playerData", "keep me");
    const Bytes block = TextBytes(std::string("upload for ") + row.why);
    EXPECT_EQ(Upload(block), row.result) << row.why;
    EXPECT_EQ(Stored("playerData"), "keep me") << row.why;
    // For a refused upload the five slots must stay empty, so the refusal has to come before any
    // image is written.
    if (row.written.empty()) {
      for (int n = 1; n <= 5; ++n) EXPECT_EQ(Stored(Key(n)), "") << row.why;
      continue;
    }
    bool ok = false;
    const std::vector<std::string> blocks = StoredBlocks(row.written, DeviceKeyHex(), &ok);
    ASSERT_TRUE(ok) << row.why;
    EXPECT_EQ(blocks, std::vector<std::string>{Hex(block)}) << row.why;
    // The entry must name the slot it was written to. In the hostile row slot 2 pointed at
    // "playerData" beforehand, so a manager that kept the old member would fail here.
    EXPECT_EQ(Jq(".TOC[\"" + row.written + "\"].PellisFileKey"), row.written) << row.why;
    // The ZKUID has to be that of the device that made the image, since a later restore takes its
    // key from this entry.
    EXPECT_EQ(Jq(".TOC[\"" + row.written + "\"].ZKUID"), Base64(DeviceKey())) << row.why;
    EXPECT_EQ(Jq(".TOC[\"" + row.written + "\"].Version"), "1") << row.why;
    // The member check also shows that foreign entries stay in the table and that replacing an
    // entry adds no new one. Rows that leave members empty skip it.
    if (!row.members.empty()) {
      EXPECT_EQ(Jq(".TOC | keys"), row.members) << row.why;
    }
    // The table is compact text with one newline.
    const std::string text = Stored(kTocKey);
    EXPECT_EQ(text.find(' '), std::string::npos) << row.why;
    EXPECT_EQ(text.back(), '\n') << row.why;
  }
}

TEST_F(CloudSaves, SixUploadsFillFiveKeysThenReplaceTheOldest) {
  // The quota stays at 10 throughout, so room is reported for the sixth upload too and the full
  // table alone forces a replacement.
  PutQuota(Quota(10));
  for (int n = 1; n <= 5; ++n) {
    ASSERT_EQ(Upload(TextBytes("save " + std::to_string(n))), 0);
    EXPECT_EQ(Jq(".TOC | length"), std::to_string(n));
    EXPECT_NE(Stored(Key(n)), "");
  }
  // The one to go: the smallest date, the last of equal ones in name order.
  std::string expected;
  // The dates are set during the run, so the slot to go is worked out from the stored table with
  // the same <= rule as ChooseUploadKey. If all five dates are equal, slot 5 is expected; if slot
  // 1 alone is the smallest, slot 1.
  uint32_t oldest = UINT32_MAX;
  for (int n = 1; n <= 5; ++n) {
    const uint32_t date = ParseLeadingNumber(Jq(".TOC[\"" + Key(n) + "\"].Date"));
    EXPECT_GT(date, 1700000000u) << "the server's time";
    if (date <= oldest) {
      oldest = date;
      expected = Key(n);
    }
  }
  ASSERT_EQ(Upload(TextBytes("save 6")), 0);
  EXPECT_EQ(Jq(".TOC | length"), "5");
  bool ok = false;
  // The slot expected to go must now hold the sixth save, while the length of 5 above shows that
  // no entry was added.
  EXPECT_EQ(StoredBlocks(expected, DeviceKeyHex(), &ok), std::vector<std::string>{Hex(TextBytes("save 6"))});
}

TEST_F(CloudSaves, TheUploadedImageIsTheCommittedFile) {
  PutQuota(Quota(3));
  Done done;
  ASSERT_EQ(Save(*manager, "_", {Pattern(500, 1)}, 1, &Done::Record, &done), 0);
  ASSERT_EQ(done.WaitFor(1), 0);
  ASSERT_EQ(done.images.size(), 1u);
  // Byte equality, not just equal blocks: the upload carries the very file that was committed
  // under "_", with no second enciphering.
  EXPECT_EQ(done.images[0], FileBytes("_"));
}

TEST_F(CloudSaves, EndSaveWhileAnUploadRunsCommitsLocallyAndAnswers15) {
  PutQuota(Quota(3));
  // The first upload waits in its first storage request; Shutdown ends it at the end of the case.
  OnlineService::Get().SetStoreAnswers("[{\"path\": \"/data\", \"delay\": 30}]");
  Done done;
  ASSERT_EQ(Save(*manager, "_", {TextBytes("first")}, 1, &Done::Record, &done), 0);
  // The code reports the refused upload alone. The local commit has already taken place, which the
  // load below proves by reading the second block.
  EXPECT_EQ(Save(*manager, "_", {TextBytes("second")}, 1, &Done::Record, &done), kResultSlotBusy);
  Blocks read;
  ASSERT_EQ(Load("_", read), 0);
  EXPECT_EQ(read, Blocks{TextBytes("second")});
  // Must come before done goes out of scope, as the waiting upload still holds its address. It
  // also makes the unlocked read of results below valid.
  manager->Shutdown();
  // One result for two saves: the cancelled upload reports through the callback, the refused one
  // through its return code.
  EXPECT_EQ(done.results.size(), 1u) << "the cancelled upload reported";
}

TEST_F(CloudSaves, ListDropsEntriesWithoutAZkuidButCountsThem) {
  Json::Value entries(Json::objectValue);
  // Three entries for three outcomes: a date with trailing letters that reads as 123, a ZKUID of 4
  // bytes that is accepted and filled up, and one entry whose ZKUID is removed. That gives a count
  // of 3 and two records.
  entries[Key(1)] = Entry(Key(1), "123abc", DeviceKey());
  entries[Key(2)] = Entry(Key(2), "77", Bytes(4, 9));
  entries[Key(3)] = Entry(Key(3), "5", DeviceKey());
  entries[Key(3)].removeMember("ZKUID");
  PutToc(entries);
  // Starts at -1, so a call that leaves the count untouched cannot pass for one that counted.
  int32_t count = -1;
  CloudSaveList saves;
  ASSERT_EQ(manager->GetCloudSaves(&count, &saves, 0, nullptr, nullptr), 0);
  EXPECT_EQ(count, 3);
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(saves[0]->GetDate(), 123u);
  EXPECT_EQ(saves[0]->GetLastFileKey(), Key(1));
  EXPECT_EQ(Bytes(saves[0]->GetZkuid().Bytes(), saves[0]->GetZkuid().Bytes() + 16), DeviceKey());
  Bytes shortZkuid(16, 0);
  std::fill(shortZkuid.begin(), shortZkuid.begin() + 4, 9);
  EXPECT_EQ(Bytes(saves[1]->GetZkuid().Bytes(), saves[1]->GetZkuid().Bytes() + 16), shortZkuid) << "zero-filled";
  // A direct call hands the records to the caller; in the queued call below Done::Record deletes
  // them instead.
  for (CloudSave* save : saves) delete save;
  // Queued: the callback gets the records.
  Done done;
  ASSERT_EQ(manager->GetCloudSaves(nullptr, nullptr, 1, &Done::Record, &done), 0);
  EXPECT_EQ(done.WaitFor(1), 0);
  EXPECT_EQ(done.listed, 2u);
  // No table at all.
  OnlineService::Get().ClearStore();
  DeviceToken();
  // The storage's HTTP status comes through unchanged when the table is missing, unlike a table
  // that arrives but has no "TOC", which gets the manager's own code.
  EXPECT_EQ(manager->GetCloudSaves(&count, &saves, 0, nullptr, nullptr), 404);
  PutData(kTocKey, "{\"NOTOC\":{}}");
  EXPECT_EQ(manager->GetCloudSaves(&count, &saves, 0, nullptr, nullptr), kResultBadTableOfContents);
}

// A cloud image made here (or by the outside writer under another device's key) put into the
// storage under key 1 with its table entry.
class CloudRestores : public CloudSaves {
 protected:
  // The ZKUID in the table is given apart from the image, so a test can let the two disagree.
  void PutImage(const Bytes& image, const Bytes& tableZkuid) {
    PutData(Key(1), Base64(image));
    Json::Value entries(Json::objectValue);
    entries[Key(1)] = Entry(Key(1), "100", tableZkuid);
    PutToc(entries);
  }
};

TEST_F(CloudRestores, RestoresReencipherUnderThisDevice) {
  const Bytes foreign(16, 0x5A);
  const Blocks blocks = {Bytes{1}, TextBytes("date"), Pattern(3000, 4)};
  struct Case {
    const char* why;
    Bytes imageKey;
    Bytes tableZkuid;
  };
  // In the second row the table names the foreign ZKUID, but the image was enciphered under the
  // device's key. The restore has to get past the key from the table and succeed with the device's
  // own.
  const Case cases[] = {
      {"another device's save", foreign, foreign},
      {"a stale table ZKUID: the device's own key", DeviceKey(), foreign},
  };
  for (const Case& row : cases) {
    OutsideWrite("cloud.enc", Hex(row.imageKey), blocks);
    PutImage(FileBytes("cloud.enc"), row.tableZkuid);
    ASSERT_EQ(manager->RestoreCloudSaveByKey("save.enc", kDeviceAccount, Key(1), 0, nullptr, nullptr), 0) << row.why;
    Blocks read;
    // Load reads the target as an ordinary local save, so equal blocks show that the foreign image
    // was enciphered again for this device.
    ASSERT_EQ(Load("save.enc", read), 0) << row.why;
    EXPECT_EQ(read, blocks) << row.why;
    EXPECT_FALSE(Exists("tempSaveFile")) << row.why;
  }
  // A listed save restores the same way (queued here).
  OutsideWrite("cloud.enc", Hex(foreign), {TextBytes("listed")});
  PutImage(FileBytes("cloud.enc"), foreign);
  int32_t count = 0;
  CloudSaveList saves;
  ASSERT_EQ(manager->GetCloudSaves(&count, &saves, 0, nullptr, nullptr), 0);
  ASSERT_EQ(saves.size(), 1u);
  Done done;
  ASSERT_EQ(manager->RestoreCloudSave("_", *saves[0], 1, &Done::Record, &done), 0);
  // Deleted while the restore may still be running: the queued request must not depend on the
  // caller's record after RestoreCloudSave has returned.
  for (CloudSave* save : saves) delete save;
  EXPECT_EQ(done.WaitFor(1), 0);
  Blocks read;
  ASSERT_EQ(Load("_", read), 0);
  EXPECT_EQ(read, Blocks{TextBytes("listed")});
  // The table lists slot 1 alone, so a key without an entry is answered like a bad table.
  EXPECT_EQ(manager->RestoreCloudSaveByKey("_", kDeviceAccount, Key(4), 0, nullptr, nullptr),
            kResultBadTableOfContents);
  // An image above the cap is refused before it is decoded; the target stays.
  manager->SetLimits(kDefaultMaxPlainSize, 8);
  EXPECT_EQ(manager->RestoreCloudSaveByKey("_", kDeviceAccount, Key(1), 0, nullptr, nullptr), kResultDecipherRefused);
  ASSERT_EQ(Load("_", read), 0);
  EXPECT_EQ(read, Blocks{TextBytes("listed")});
}

TEST_F(CloudRestores, TheThirdOfFiveBlocksFailingLeavesTheTarget) {
  ASSERT_EQ(Save("save.enc", {TextBytes("the current save")}), 0);
  const Bytes before = FileBytes("save.enc");
  ASSERT_EQ(Save("cloud.enc", {Pattern(10, 1), Pattern(20, 2), Pattern(30, 3), Pattern(40, 4), Pattern(50, 5)}), 0);
  Bytes image = FileBytes("cloud.enc");
  // The third block's first cipher word.
  size_t offset = 0;
  // Walks over the first two blocks. The word at offset 8 of a block's header gives the length of
  // its cipher data, so header size plus that word leads to the next header; after two rounds
  // offset stands at the third.
  for (int block = 0; block < 2; ++block) offset += kBlockHeaderSize + ReadWord(image.data() + offset + 8);
  // Flips one bit behind the header, so the lengths stay intact and blocks one and two still
  // decode before the failure.
  image[offset + kBlockHeaderSize + 1] ^= 0x08;
  PutImage(image, DeviceKey());
  const int32_t result = manager->RestoreCloudSaveByKey("save.enc", kDeviceAccount, Key(1), 0, nullptr, nullptr);
  // A flipped cipher bit can either break the decompression or yield wrong bytes that the checksum
  // catches, so both codes count.
  EXPECT_TRUE(result == kResultNotDecompressed || result == kResultCrcMismatch) << result;
  // Two good blocks came before the bad one, so equal bytes show that nothing reaches the target
  // until the whole image has been decoded.
  EXPECT_EQ(FileBytes("save.enc"), before);
}

// The customer-care message: its checks, the token refresh and the restore into "tempCCSave.dat".
class CustomerCare : public CloudRestores {
 protected:
  // A message that passes all checks; tests then spoil or replace single members. Its "key"
  // matches the foreign key that RestoreWaitsUntilApplied uses for its image.
  Json::Value Message() {
    Json::Value message;
    message["type"] = "MandatoryRestoreSave";
    message["version"] = "1";
    message["token"] = DeviceToken();
    message["pellisSaveKey"] = Key(1);
    message["key"] = Base64(Bytes(16, 0x5A));
    return message;
  }
};

TEST_F(CustomerCare, MessageChecksComeBeforeAnyRequest) {
  // A row either removes a member or sets one, with null for the action it does not use. The
  // numeric token shows that a member of the wrong type is treated like a missing one.
  struct Case {
    const char* why;
    const char* remove;
    const char* setName;
    Json::Value value;
    int32_t result;
  };
  const Case cases[] = {
      {"no type", "type", nullptr, Json::Value(), kResultBadMessage},
      {"version 2", nullptr, "version", Json::Value("2"), kResultBadVersion},
      {"no version", "version", nullptr, Json::Value(), kResultBadVersion},
      {"no token", "token", nullptr, Json::Value(), kResultBadMessage},
      {"no save key", "pellisSaveKey", nullptr, Json::Value(), kResultBadMessage},
      {"no ZKUID", "key", nullptr, Json::Value(), kResultBadMessage},
      {"a numeric token", nullptr, "token", Json::Value(5), kResultBadMessage},
  };
  for (const Case& row : cases) {
    Json::Value message = Message();
    if (row.remove != nullptr) message.removeMember(row.remove);
    if (row.setName != nullptr) message[row.setName] = row.value;
    // Taken after Message(), which asks for a device token and may itself add to the logs;
    // measured earlier, that request could be blamed on HandleCCMessage.
    const size_t stores = StoreLogSize();
    const size_t auths = AuthLogSize();
    std::string name;
    EXPECT_EQ(manager->HandleCCMessage(message, &name, 0, nullptr, nullptr), row.result) << row.why;
    // The file name is handed out even when the message is refused.
    EXPECT_EQ(name, "tempCCSave.dat") << row.why;
    EXPECT_EQ(StoreLogSize(), stores) << row.why << ": no request arrives";
    EXPECT_EQ(AuthLogSize(), auths) << row.why;
  }
  std::string name;
  // With queueing asked for and no callback given, the refusal still comes as the return value, so
  // the checks run before anything is queued.
  EXPECT_EQ(manager->HandleCCMessage(Json::Value("text"), &name, 1, nullptr, nullptr), kResultBadMessage);
  EXPECT_EQ(name, "tempCCSave.dat");
}

TEST_F(CustomerCare, RefreshFailuresAnswer302) {
  // Three ways for a refresh to fail: an error status, a body that is not JSON, and valid JSON
  // without an "access_token" string. All three must give the same code.
  const char* answers[] = {
      "[{\"path\": \"/authorize\", \"status\": 400, \"body\": \"{}\"}]",
      "[{\"path\": \"/authorize\", \"body\": \"not json\"}]",
      "[{\"path\": \"/authorize\", \"body\": \"{\\\"token\\\": 1}\"}]",
  };
  for (const char* answer : answers) {
    Json::Value message = Message();
    // With this member present HandleCCMessage asks for a fresh token; the name pointer may be
    // null, as the call below shows.
    message["refresh_token"] = "RT-care";
    OnlineService::Get().SetAuthAnswers(answer);
    EXPECT_EQ(manager->HandleCCMessage(message, nullptr, 0, nullptr, nullptr), kResultRefreshFailed) << answer;
    EXPECT_FALSE(Exists("tempCCSave.dat"));
  }
}

TEST_F(CustomerCare, RestoreWaitsUntilApplied) {
  ASSERT_EQ(Save("save.enc", {TextBytes("before care")}), 0);
  const Blocks restored = {Bytes{1}, TextBytes("care"), Pattern(900, 3)};
  OutsideWrite("cloud.enc", Hex(Bytes(16, 0x5A)), restored);
  PutImage(FileBytes("cloud.enc"), Bytes(16, 0x5A));
  Json::Value message = Message();
  // The refreshed token is the one the storage takes.
  message["token"] = "AT-stale";
  message["refresh_token"] = "RT-care-secret";
  // The store is told about the refreshed token, while the one in the message is made up. A
  // restore that kept using the message's token would not get the image.
  OnlineService::Get().StoreToken("AT-care-secret", user);
  OnlineService::Get().SetAuthAnswers(
      "[{\"path\": \"/authorize\", \"body\": \"{\\\"access_token\\\": \\\"AT-care-secret\\\"}\"}]");
  Done done;
  std::string name;
  ASSERT_EQ(manager->HandleCCMessage(message, &name, 1, &Done::Record, &done), 0);
  ASSERT_EQ(done.WaitFor(1), 0);
  EXPECT_TRUE(manager->IsCCSaveWaiting());
  Blocks read;
  ASSERT_EQ(Load(name, read), 0);
  EXPECT_EQ(read, restored);
  // While a customer-care save waits, a new save is refused, so the game cannot write over the
  // file that is about to be replaced; the load below shows it unchanged.
  EXPECT_EQ(manager->BeginSave("save.enc"), kResultCCSaveWaiting);
  ASSERT_EQ(Load("save.enc", read), 0);
  EXPECT_EQ(read, Blocks{TextBytes("before care")});
  // The tokens reach no file.
  EXPECT_EQ(RunOutput("grep -rl care-secret '" + folder_ + "'"), "");
  ASSERT_EQ(manager->ApplyCCSave("save.enc"), 0);
  EXPECT_FALSE(manager->IsCCSaveWaiting());
  ASSERT_EQ(Load("save.enc", read), 0);
  EXPECT_EQ(read, restored);
  // Applying goes through the backup as well: the save that was replaced is still readable there.
  ASSERT_EQ(Load("backup_save_file.dat", read), 0);
  EXPECT_EQ(read, Blocks{TextBytes("before care")});
  EXPECT_FALSE(Exists("tempCCSave.dat"));
  EXPECT_EQ(manager->ApplyCCSave("save.enc"), -1) << "nothing left to apply";
}

// Shutdown while each slot's thread waits in a storage request: it returns, the callback has run,
// and later queueing answers -15.
TEST_F(CloudSaves, ShutdownWhileEachSlotRuns) {
  ostrum::testing::Watchdog watchdog("shutdown while each slot runs");
  PutQuota(Quota(3));
  for (int slot = 0; slot < 3; ++slot) {
    // A new manager for each round, because one that was shut down refuses further queueing, as
    // the end of the round checks.
    auto saves = std::make_unique<SaveManager>();
    OnlineService::Get().SetStoreAnswers("[{\"path\": \"/data\", \"delay\": 30}]");
    Done done;
    int32_t queued = -1;
    // Slot 0 is the list, slot 1 the upload and slot 2 the restore, each queued so that its thread
    // ends up in the delayed request.
    if (slot == 0) queued = saves->GetCloudSaves(nullptr, nullptr, 1, &Done::Record, &done);
    if (slot == 1) queued = Save(*saves, "_", {TextBytes("up")}, 1, &Done::Record, &done);
    if (slot == 2) queued = saves->RestoreCloudSaveByKey("_", kDeviceAccount, Key(1), 1, &Done::Record, &done);
    ASSERT_EQ(queued, 0) << slot;
    // Wait until the request reached the held answer.
    while (StoreLogSize() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    saves->Shutdown();
    EXPECT_EQ(done.results.size(), 1u) << slot;
    // An empty list is mapped to 0 so that the check fails instead of indexing past the end; a
    // cancelled operation must report a code other than 0.
    EXPECT_NE(done.results.empty() ? 0 : done.results[0], 0) << slot;
    EXPECT_EQ(saves->GetCloudSaves(nullptr, nullptr, 1, &Done::Record, &done), kResultSlotBusy) << slot;
    OnlineService::Get().ClearStore();
  }
}

}  // namespace
}  // namespace savemanager::testing

namespace savemanager::testing {
namespace {

// The state lock: the game thread saves and loads in a loop while restores of the same file run
// on another thread; every file reads back whole, as one of the saves.
TEST_F(CloudRestores, SaveThreadsSavesWhileARestoreRuns) {
  const Blocks cloud = {Bytes{1}, TextBytes("cloud"), Pattern(2000, 6)};
  OutsideWrite("cloud.enc", Hex(Bytes(16, 0x5A)), cloud);
  PutImage(FileBytes("cloud.enc"), Bytes(16, 0x5A));
  // Both are shared with the restoring thread: stop ends its loop, and restores lets the main loop
  // see that it has made progress.
  std::atomic<bool> stop{false};
  std::atomic<int> restores{0};
  std::thread restorer([&] {
    while (!stop.load()) {
      EXPECT_EQ(manager->RestoreCloudSaveByKey("save.enc", kDeviceAccount, Key(1), 0, nullptr, nullptr), 0);
      ++restores;
    }
  });
  // Runs at least 40 rounds and goes on until three restores have finished, so a slow restoring
  // thread cannot let the test end without overlap.
  for (int round = 0; round < 40 || restores.load() < 3; ++round) {
    // The round number goes into the text and the pattern, so a stale save from an earlier round
    // would match neither candidate.
    const Blocks local = {Bytes{0}, TextBytes("local " + std::to_string(round)), Pattern(1500, round)};
    ASSERT_EQ(Save("save.enc", local), 0);
    Blocks read;
    ASSERT_EQ(Load("save.enc", read), 0) << round;
    // A restore may land between this round's save and load, so either content is right; a mix of
    // both or a failed load is not.
    EXPECT_TRUE(read == local || read == cloud) << round;
  }
  stop.store(true);
  restorer.join();
}

}  // namespace
}  // namespace savemanager::testing
