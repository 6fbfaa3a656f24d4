#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/tests/identity_fixture.h"
#include "host/keychain.h"

namespace ostrum::testing {
namespace {

using kovo::host::ScriptedKeychain;

class SecureStorage : public IdentityStores {
 protected:
  SecureStorageManager& Store() { return *SecureStorageManager::GetInstance(); }
};

// What the key has before an operation.
enum class Items { kNone, kCurrent, kOlder, kBoth, kSharedOnly };

TEST_F(SecureStorage, OperationsOverBothLayouts) {
  enum class Op { kGet, kGetShared, kSet, kDelete };
  struct Row {
    Items items;
    Op op;
    int result;             // for Set and Delete
    std::string read;       // for the reads
    std::string current;    // the current-layout item afterwards ("" none)
    bool olderAfter;        // an older-layout item remains
  };
  const Row rows[] = {
      {Items::kNone, Op::kGet, 0, "", "", false},
      {Items::kCurrent, Op::kGet, 0, "now", "now", false},
      {Items::kOlder, Op::kGet, 0, "old", "old", false},  // read, then converted
      {Items::kBoth, Op::kGet, 0, "old", "now", true},    // the conversion cannot replace the current item
      {Items::kSharedOnly, Op::kGet, 0, "", "", false},
      {Items::kSharedOnly, Op::kGetShared, 0, "shared", "", false},
      {Items::kCurrent, Op::kGetShared, 0, "", "now", false},
      {Items::kNone, Op::kSet, 0, "", "new", false},
      {Items::kCurrent, Op::kSet, 0, "", "new", false},
      {Items::kOlder, Op::kSet, 0, "", "new", false},
      {Items::kBoth, Op::kSet, 0, "", "new", false},
      {Items::kNone, Op::kDelete, 4, "", "", false},
      {Items::kCurrent, Op::kDelete, 0, "", "", false},
      {Items::kOlder, Op::kDelete, 0, "", "", false},
      {Items::kBoth, Op::kDelete, 0, "", "", false},  // both layouts go
      {Items::kSharedOnly, Op::kDelete, 4, "", "", false},
  };
  int index = 0;
  for (const Row& row : rows) {
    keychain.Reset();
    if (row.items == Items::kCurrent || row.items == Items::kBoth) PutApp("key", "now");
    if (row.items == Items::kOlder || row.items == Items::kBoth) keychain.PutOlder(Bundle(), "key", "", "old");
    if (row.items == Items::kSharedOnly) keychain.Put(Bundle(), "key", Shared(), "shared");
    std::string read;
    int result = 0;
    switch (row.op) {
      case Op::kGet: read = Store().GetValue("key"); break;
      case Op::kGetShared: read = Store().GetSharedValue("key"); break;
      case Op::kSet: result = Store().SetValue("key", "new"); break;
      case Op::kDelete: result = Store().DeleteValue("key"); break;
    }
    const std::string where = "row " + std::to_string(index++);
    EXPECT_EQ(result, row.result) << where;
    EXPECT_EQ(read, row.read) << where;
    EXPECT_EQ(App("key"), row.current) << where;
    EXPECT_EQ(keychain.PeekOlder(Bundle(), "").count("key"), row.olderAfter ? 1u : 0u) << where;
    EXPECT_EQ(Store().GetValue("key"), row.olderAfter ? "old" : row.current) << where << ": read back";
  }
}

TEST_F(SecureStorage, FailuresAndMissingArguments) {
  struct Row {
    Items items;
    ScriptedKeychain::Call failing;
    bool set;
    int result;
    std::string afterwards;
  };
  const Row rows[] = {
      {Items::kNone, ScriptedKeychain::kAdd, true, 3, ""},
      {Items::kCurrent, ScriptedKeychain::kUpdate, true, 5, "now"},
      {Items::kOlder, ScriptedKeychain::kUpdate, true, 5, "old"},  // the conversion
      {Items::kCurrent, ScriptedKeychain::kDelete, false, 4, "now"},
      {Items::kOlder, ScriptedKeychain::kDelete, false, 4, "old"},
  };
  for (const Row& row : rows) {
    keychain.Reset();
    if (row.items == Items::kCurrent) PutApp("key", "now");
    if (row.items == Items::kOlder) keychain.PutOlder(Bundle(), "key", "", "old");
    keychain.FailCalls(row.failing, true);
    EXPECT_EQ(row.set ? Store().SetValue("key", "new") : Store().DeleteValue("key"), row.result)
        << static_cast<int>(row.failing);
    keychain.FailCalls(row.failing, false);
    EXPECT_EQ(Store().GetValue("key"), row.afterwards) << "unchanged";
  }
  keychain.Reset();
  EXPECT_EQ(Store().SetValue(nullptr, "v"), 2);
  EXPECT_EQ(Store().SetValue("key", nullptr), 2);
  EXPECT_EQ(Store().DeleteValue(nullptr), 2);
  EXPECT_EQ(keychain.GetTotalCallCount(), 0) << "nothing touched";
  EXPECT_EQ(Store().GetValue(nullptr), "");
  // An empty value is stored and reads back empty.
  EXPECT_EQ(Store().SetValue("empty", ""), 0);
  EXPECT_EQ(Store().GetValue("empty"), "");
}

TEST_F(SecureStorage, UserDefaults) {
  EXPECT_EQ(Store().SetUserDefault("name", "value"), 0);
  EXPECT_EQ(Store().GetUserDefault("name"), "value");
  EXPECT_EQ(Store().RemoveUserDefault("name"), 0);
  EXPECT_EQ(Store().GetUserDefault("name"), "");
  EXPECT_EQ(Store().SetUserDefault(nullptr, "v"), 2);
  EXPECT_EQ(Store().RemoveUserDefault(nullptr), 2);
  defaults.FailSynchronize(true);
  EXPECT_EQ(Store().SetUserDefault("name", "value"), 1);
  defaults.FailSynchronize(false);
}

// Writers of different keys on two threads and in a second process, all through the file
// stand-in of one folder: no write is lost.
TEST(SecureStorageFiles, ConcurrentWritersLoseNothing) {
  char folder[] = "/tmp/ostrum_storage_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string keychainFolder = std::string(folder) + "/keychain";
  kovo::host::FileKeychain keychain(keychainFolder, "", "shared");
  kovo::host::ScriptedUserDefaults defaults;
  SecureStorageManager& store = *SecureStorageManager::GetInstance();
  store.Attach(&keychain, &defaults);
  constexpr int kKeys = 200;
  const pid_t child = fork();
  if (child == 0) {
    // Another process with its own store over the same folder.
    kovo::host::FileKeychain other(keychainFolder, "", "shared");
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = "process" + std::to_string(i);
      if (other.Add(store.GetBundleIdentifier(), key, "", "p" + std::to_string(i)) != 0) _exit(1);
    }
    _exit(0);
  }
  ASSERT_GT(child, 0);
  auto writer = [&](const std::string& prefix) {
    for (int i = 0; i < kKeys; ++i) {
      const std::string key = prefix + std::to_string(i);
      ASSERT_EQ(store.SetValue(key.c_str(), (prefix + "=" + std::to_string(i)).c_str()), 0);
    }
  };
  std::thread a(writer, "a");
  std::thread b(writer, "b");
  a.join();
  b.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int i = 0; i < kKeys; ++i) {
    for (const std::string prefix : {"a", "b"}) {
      const std::string key = prefix + std::to_string(i);
      EXPECT_EQ(store.GetValue(key.c_str()), prefix + "=" + std::to_string(i)) << key;
    }
    const std::string key = "process" + std::to_string(i);
    EXPECT_EQ(store.GetValue(key.c_str()), "p" + std::to_string(i)) << key;
  }
  store.Attach(nullptr, nullptr);
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

// The file stand-in keeps the generic attribute: an older-layout item written by hand converts.
TEST(SecureStorageFiles, OlderLayoutInTheFileConverts) {
  char folder[] = "/tmp/ostrum_storage_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string keychainFolder = std::string(folder) + "/keychain";
  kovo::host::FileKeychain keychain(keychainFolder, "", "shared");
  kovo::host::ScriptedUserDefaults defaults;
  SecureStorageManager& store = *SecureStorageManager::GetInstance();
  store.Attach(&keychain, &defaults);
  ASSERT_EQ(keychain.Add(store.GetBundleIdentifier(), "seed", "", "x"), 0);  // makes the folder
  {
    FILE* table = std::fopen(keychain.TablePath("").c_str(), "w");
    ASSERT_NE(table, nullptr);
    std::fprintf(table, "%s\told value\t\ttoken\n", store.GetBundleIdentifier().c_str());
    std::fclose(table);
  }
  EXPECT_EQ(store.GetValue("token"), "old value");
  std::string value;
  EXPECT_EQ(keychain.Get(store.GetBundleIdentifier(), "token", "", &value), 0) << "converted";
  EXPECT_EQ(value, "old value");
  EXPECT_NE(keychain.FindByGeneric(store.GetBundleIdentifier(), "token", "", nullptr), 0);
  EXPECT_EQ(store.DeleteValue("token"), 0);
  EXPECT_EQ(store.GetValue("token"), "");
  store.Attach(nullptr, nullptr);
  std::system(("rm -rf '" + std::string(folder) + "'").c_str());
}

}  // namespace
}  // namespace ostrum::testing
