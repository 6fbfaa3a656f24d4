/*
 * Runs a StorageManager over files in a temporary folder and compares return values, listed
 * records and the exact bytes on disk with fixed expectations. A test registers a NoteFactory
 * under a name, commits records through the manager and then saves, loads or destroys them.
 * Records and factories count themselves in two globals as they are built and deleted, so
 * ownership is tested along with content. The fixture expects both counts back at zero after the
 * test body, when the managers declared there have been destroyed.
 */
#include "game/online/storage_manager.h"

#include <gtest/gtest.h>

#include "game/online/online_settings.h"
#include "game/online/tests/online_test_files.h"

namespace kovo::online {
namespace {

using testing::ExpectKilledWritesLeaveOldOrNew;
using testing::FileExists;
using testing::ReadWholeFile;
using testing::RunCommand;
using testing::TempFolder;
using testing::WriteWholeFile;

// Raised by the constructor and lowered by the destructor of NoteRecord, so it shows leaks and
// early deletes alike. A record on the stack counts too.
int liveRecords = 0;

// A record {"id": n, "name": text}; ids below 0 refuse to be written, a missing id refuses to load.
class NoteRecord : public StorageSerializer {
 public:
  NoteRecord() { ++liveRecords; }
  ~NoteRecord() override { --liveRecords; }
  void Clear() override {
    id = 0;
    name.clear();
  }
  bool FromJson(const Json::Value& value) override {
    // isObject comes first because looking up a name is valid only on an object or null value. On
    // a const value a missing id reads as null, which isInt refuses, and nothing is inserted.
    if (!value.isObject() || !value["id"].isInt()) return false;
    id = value["id"].asInt();
    // A missing name is no error: {"id":7} loads as id 7 with an empty name. Both fields are
    // assigned, so a reused record keeps nothing of its former content.
    name = value["name"].isString() ? value["name"].asString() : std::string();
    return true;
  }
  bool ToJson(Json::Value& value) override {
    if (id < 0) return false;
    // The order of these two assignments does not reach the file: Json::Value keeps object members
    // sorted by key, so id is written before name.
    value["name"] = name;
    value["id"] = id;
    return true;
  }
  int id = 0;
  std::string name;
};

int liveFactories = 0;

class NoteFactory : public StorageFactory {
 public:
  // The base takes the folder last, after the two flags. The flags are adjacent bools, so swapping
  // them compiles and turns auto load into auto save.
  NoteFactory(const std::string& name, const std::string& folder, bool autoLoad = false, bool autoSave = false)
      : StorageFactory(name, autoLoad, autoSave, folder) {
    ++liveFactories;
  }
  ~NoteFactory() override { --liveFactories; }
  StorageSerializer* MakeSerializer() override { return new NoteRecord(); }
};

// Creates a record, fills it and has it list itself through Save. The name must already be
// registered with a NoteFactory, since an unknown name yields nullptr and the cast checks nothing.
// The returned pointer is for looking only: the manager deletes the record.
NoteRecord* Commit(StorageManager& manager, const std::string& name, int id, const std::string& text = "") {
  auto* record = static_cast<NoteRecord*>(manager.CreateSerializer(name));
  record->id = id;
  record->name = text;
  record->Save();
  return record;
}

class StorageManagerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_EQ(liveRecords, 0);
    EXPECT_EQ(liveFactories, 0);
  }
  TempFolder folder;
};

TEST_F(StorageManagerTest, SavedFileIsCompactJsonWithKeysInOrderAndLoadsBack) {
  {
    // The inner block destroys this manager before the file is read. No Save is called on it; with
    // auto save on, deleting the factory writes the file.
    StorageManager manager;
    ASSERT_TRUE(manager.AddFactory("notes", new NoteFactory("notes", folder.Path(), false, true)));
    Commit(manager, "notes", 1, "a b");
    Commit(manager, "notes", 2, "caf\xc3\xa9");
  }
  const std::string text = ReadWholeFile(folder.File("notes"));
  // The JSON writer escapes bytes beyond ASCII.
  EXPECT_EQ(text, "{\"items\":[{\"id\":1,\"name\":\"a b\"},{\"id\":2,\"name\":\"caf\\u00e9\"}]}\n");
  // Starts at a value that is not success, so a command that never sets it cannot pass. Reading
  // the file with jq checks it with a parser other than the one under test; index 1 is the second
  // record, id 2.
  int status = -1;
  EXPECT_EQ(RunCommand("jq -c '.items[1].id' '" + folder.File("notes") + "'", &status), "2\n");
  EXPECT_EQ(status, 0);

  StorageManager manager;
  // Auto load is on here, so AddFactory itself reads the file and no Load call follows.
  ASSERT_TRUE(manager.AddFactory("notes", new NoteFactory("notes", folder.Path(), true, false)));
  EXPECT_TRUE(manager.IsLoaded("notes"));
  ASSERT_EQ(manager.GetItemsCount("notes"), 2);
  EXPECT_EQ(static_cast<NoteRecord*>(manager.GetItems("notes")[1])->name, "caf\xc3\xa9");
}

TEST_F(StorageManagerTest, FileContentsDecideWhatALoadKeeps) {
  struct Case {
    const char* why;
    std::string content;
    int expectedCount;  // the two records already listed stay when the file is refused
    bool expectedLoaded;
  };
  // Well-formed JSON of storageFileLimit + 12 bytes: 10 before the padding and 2 after it. Size is
  // thus the sole ground for refusal; were it accepted, the count would be 0 instead of 2.
  const std::string big = "{\"items\":[" + std::string(GetOnlineSettings().storageFileLimit, ' ') + "]}";
  // A file that parses replaces the list, even when it holds no usable items; a refused file
  // leaves the two committed records. In the unreadable case id 7 is kept, the record without an
  // id stops the load, and id 8 is never reached: count 1, not loaded.
  const Case cases[] = {
      {"records nobody writes", "null\n", 0, true},
      {"an empty items array", "{\"items\":[]}\n", 0, true},
      {"no items member", "{\"other\":1}\n", 0, true},
      {"items of the wrong type", "{\"items\":\"x\"}\n", 0, true},
      {"the second record unreadable", "{\"items\":[{\"id\":7},{\"name\":\"no id\"},{\"id\":8}]}", 1, false},
      {"an empty file", "", 2, false},
      {"not JSON", "{\"items\":[", 2, false},
      {"larger than the limit", big, 2, false},
      {"nested deeper than the bound", std::string(500, '[') + std::string(500, ']'), 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    StorageManager manager;
    ASSERT_TRUE(manager.AddFactory("notes", new NoteFactory("notes", folder.Path())));
    Commit(manager, "notes", 1);
    Commit(manager, "notes", 2);
    // Written after the commits and just before the load, so Load reads this case's bytes whatever
    // the case before it left in the shared folder.
    WriteWholeFile(folder.File("notes"), c.content);
    manager.Load("notes");
    EXPECT_EQ(manager.GetItemsCount("notes"), c.expectedCount);
    EXPECT_EQ(manager.IsLoaded("notes"), c.expectedLoaded);
    // Dropped records are deleted: the live count matches the list.
    EXPECT_EQ(liveRecords, c.expectedCount);
  }
}

// A factory that can make only so many records: a load it cannot give a record to stops there.
class RationedFactory : public NoteFactory {
 public:
  // The ration counts records handed out, not calls: with 2, the first two calls take it to 1 and
  // 0, and later calls return nullptr without going below zero.
  RationedFactory(const std::string& folder, int records) : NoteFactory("notes", folder), left_(records) {}
  StorageSerializer* MakeSerializer() override {
    if (left_ == 0) return nullptr;
    --left_;
    return NoteFactory::MakeSerializer();
  }

 private:
  int left_;
};

TEST_F(StorageManagerTest, ALoadTheFactoryGivesNoRecordForStopsPartWay) {
  WriteWholeFile(folder.File("notes"), "{\"items\":[{\"id\":1},{\"id\":2},{\"id\":3}]}\n");
  StorageManager manager;
  ASSERT_TRUE(manager.AddFactory("notes", new RationedFactory(folder.Path(), 2)));
  manager.Load("notes");
  EXPECT_EQ(manager.GetItemsCount("notes"), 2) << "the records read before it stay";
  EXPECT_FALSE(manager.IsLoaded("notes")) << "the file was not read whole";
}

TEST_F(StorageManagerTest, RecordsThatAllRefuseWriteNull) {
  StorageManager manager;
  ASSERT_TRUE(manager.AddFactory("notes", new NoteFactory("notes", folder.Path())));
  Commit(manager, "notes", -1);
  Commit(manager, "notes", -2);
  // A record that refuses to be written is left out and does not fail the save. With both left out
  // there are no items, so the file is null, and the load that follows empties the list of two.
  ASSERT_TRUE(manager.Save("notes"));
  EXPECT_EQ(ReadWholeFile(folder.File("notes")), "null\n");
  manager.Load("notes");
  EXPECT_EQ(manager.GetItemsCount("notes"), 0);
  EXPECT_TRUE(manager.IsLoaded("notes"));
}

TEST_F(StorageManagerTest, UnregisteredNamesAndSecondFactories) {
  StorageManager manager;
  // -1 sets an unknown name apart from a registered one with an empty list, which answers 0.
  EXPECT_EQ(manager.GetItemsCount("missing"), -1);
  EXPECT_FALSE(manager.IsLoaded("missing"));
  EXPECT_EQ(manager.CreateSerializer("missing"), nullptr);
  EXPECT_TRUE(manager.GetItems("missing").empty());
  EXPECT_FALSE(manager.Save("missing"));
  EXPECT_FALSE(manager.DestroySerializer("missing", nullptr));

  ASSERT_TRUE(manager.AddFactory("notes", new NoteFactory("notes", folder.Path())));
  Commit(manager, "notes", 1);
  // AddFactory takes ownership even when it returns false, so the caller must not delete the
  // factory afterwards. The live count goes from 1 to 2 and back to 1.
  EXPECT_FALSE(manager.AddFactory("notes", new NoteFactory("notes", folder.Path())));
  EXPECT_EQ(liveFactories, 1) << "the second factory is deleted";
  EXPECT_EQ(manager.GetItemsCount("notes"), 1) << "the first one stays";
}

TEST_F(StorageManagerTest, ACommittedRecordIsListedOnceAndDestroyedOnce) {
  StorageManager manager;
  ASSERT_TRUE(manager.AddFactory("notes", new NoteFactory("notes", folder.Path(), false, true)));
  NoteRecord* record = Commit(manager, "notes", 3);
  record->Save();
  EXPECT_EQ(manager.GetItemsCount("notes"), 1);
  // The record is deleted here, and the pointer must not be used again.
  EXPECT_TRUE(manager.DestroySerializer("notes", record));
  EXPECT_EQ(manager.GetItemsCount("notes"), 0);
  EXPECT_EQ(ReadWholeFile(folder.File("notes")), "null\n") << "auto save after the destroy";
  // Lives on the stack and was never listed, so the manager must refuse it without deleting it.
  NoteRecord stranger;
  EXPECT_FALSE(manager.DestroySerializer("notes", &stranger));
}

TEST_F(StorageManagerTest, HostileNamesAreRefusedAndWriteNothingOutside) {
  TempFolder outside;
  const std::string sentinel = outside.File("sentinel");
  WriteWholeFile(sentinel, "keep");
  // substr(5) cuts the leading "/tmp/", so the temporary folders must lie directly in /tmp:
  // "/tmp/ab/" gives "../ab/sentinel".
  const std::string relativeEscape = "../" + outside.Path().substr(5) + "sentinel";  // from /tmp/<folder>/
  // The explicit length 3 keeps the zero byte in the name; without it the string would end at "a",
  // an acceptable name. "a..b" is refused although it is no parent step, while the single dot of
  // "pending.dialogs" passes below. 256 characters is one more than the longest accepted name.
  const std::string names[] = {"",         "/x",          sentinel,     relativeEscape, "a/b", "a\\b", "..",
                               "a..b",     std::string("a\0b", 3), "tab\tname", std::string(256, 'n')};
  StorageManager manager;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // Auto save is on for the refused factories, so deleting them would be a chance to write; the
    // sentinel is compared afterwards to show that its content survived.
    EXPECT_FALSE(manager.AddFactory(name, new NoteFactory(name, folder.Path(), false, true)));
    EXPECT_EQ(manager.GetItemsCount(name), -1);
  }
  EXPECT_EQ(liveFactories, 0);
  EXPECT_EQ(ReadWholeFile(sentinel), "keep");
  EXPECT_TRUE(manager.AddFactory(std::string(255, 'n'), new NoteFactory(std::string(255, 'n'), folder.Path())));
  EXPECT_TRUE(manager.AddFactory("pending.dialogs", new NoteFactory("pending.dialogs", folder.Path())));
}

TEST_F(StorageManagerTest, ASaveKilledMidwayLeavesTheOldFileOrTheNew) {
  const std::string oldBytes = "{\"items\":[{\"id\":1,\"name\":\"old\"}]}\n";
  const std::string newBytes = "{\"items\":[{\"id\":1,\"name\":\"old\"},{\"id\":2,\"name\":\"new\"}]}\n";
  // The callback derives the new bytes from the file on disk: auto load brings in record 1, the
  // commit adds record 2, and Save writes both. Auto save stays off, so the explicit Save is the
  // write being tested.
  ExpectKilledWritesLeaveOldOrNew(folder.File("notes"), oldBytes, newBytes, [&] {
    StorageManager manager;
    manager.AddFactory("notes", new NoteFactory("notes", folder.Path(), true, false));
    Commit(manager, "notes", 2, "new");
    manager.Save("notes");
  });
}

TEST_F(StorageManagerTest, FactoriesSaveWhenDeletedWithAutoSave) {
  StorageManager manager;
  ASSERT_TRUE(manager.AddFactory("kept", new NoteFactory("kept", folder.Path(), false, true)));
  ASSERT_TRUE(manager.AddFactory("plain", new NoteFactory("plain", folder.Path(), false, false)));
  // The record goes to the factory without auto save and "kept" stays empty. The flag alone
  // therefore decides which file appears, not whether there is anything to store.
  Commit(manager, "plain", 5);
  manager.DelFactory("plain");
  manager.DelFactory("kept");
  EXPECT_FALSE(FileExists(folder.File("plain")));
  EXPECT_EQ(ReadWholeFile(folder.File("kept")), "null\n");
}

}  // namespace
}  // namespace kovo::online
