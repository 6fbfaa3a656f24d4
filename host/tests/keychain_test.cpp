/*
 * Exercises the file-backed keychain, the file-backed user defaults, their scripted counterparts
 * and the escaping of record fields. The file tests share a temporary folder and open a second
 * object on the same path to tell what reached the disk from what one object merely holds. Log
 * lines are caught by swapping the log hook for the length of the look-ups and then putting the
 * previous one back. The scripted stores need no folder: chosen calls are made to fail, and the
 * stored value is then looked at directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/host_log.h"
#include "host/keychain.h"
#include "host/scripted_host.h"

namespace kovo::host {
namespace {

// Gives each test a fresh folder and removes it afterwards, so tables and permissions from one
// test can't be seen by the next.
class KeychainFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kovo_keychain_XXXXXX";
    // mkdtemp writes the final name into its argument, so the pattern has to be a writable array
    // and is copied to root_ only afterwards.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }
  // Returns just the permission bits, or -1 when the path can't be examined, which no expected
  // mode equals.
  static int Mode(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
  }
  std::string root_;
};

TEST_F(KeychainFiles, ItemsLiveInPrivateAtomicallyWrittenTables) {
  FileKeychain keychain(root_ + "/docs-keychain", root_ + "/shared.keychain", "shared");
  std::string value;
  EXPECT_EQ(keychain.Get("svc", "acct", "", &value), kKeychainItemNotFound);
  EXPECT_EQ(keychain.Update("svc", "acct", "", "x"), kKeychainItemNotFound);
  // The value holds a tab, a newline and a percent sign: the field separator, the record separator
  // and the escape character of a table. Stored raw, it would split its own record.
  ASSERT_EQ(keychain.Add("svc", "acct", "", "line\tand\nbreak %41"), kKeychainSuccess);
  EXPECT_EQ(keychain.Add("svc", "acct", "", "again"), kKeychainDuplicateItem);
  EXPECT_EQ(Mode(root_ + "/docs-keychain"), 0700);
  EXPECT_EQ(Mode(keychain.TablePath("")), 0600);

  // Both objects stay open on the same folder. The update made through this one must be seen by
  // the first, so a look-up can't rely on what an object read earlier.
  FileKeychain reopened(root_ + "/docs-keychain", root_ + "/shared.keychain", "shared");
  ASSERT_EQ(reopened.Get("svc", "acct", "", &value), kKeychainSuccess);
  EXPECT_EQ(value, "line\tand\nbreak %41");
  ASSERT_EQ(reopened.Update("svc", "acct", "", "second"), kKeychainSuccess);
  ASSERT_EQ(keychain.Get("svc", "acct", "", &value), kKeychainSuccess);
  EXPECT_EQ(value, "second");
  EXPECT_EQ(keychain.Delete("svc", "acct", ""), kKeychainSuccess);
  EXPECT_EQ(keychain.Delete("svc", "acct", ""), kKeychainItemNotFound);
}

// A keychain table that is a FIFO is refused at each look-up without blocking, said once however
// often the game asks, and left as it is.
TEST_F(KeychainFiles, ATableThatIsNoFileIsSaidOnce) {
  FileKeychain keychain(root_ + "/docs-keychain", root_ + "/shared.keychain", "shared");
  ASSERT_EQ(keychain.Add("svc", "acct", "", "x"), kKeychainSuccess);
  // The Add above made the table's folder, which mkfifo needs in order to put the FIFO at the
  // table's own path.
  const std::string table = keychain.TablePath("");
  ASSERT_EQ(std::remove(table.c_str()), 0);
  ASSERT_EQ(::mkfifo(table.c_str(), 0600), 0);
  int said = 0;
  // The hook refers to locals of this test, so the previous hook must be back in place before they
  // go out of scope.
  const LogHook previous = SetLogHook([&said, &table](const char* line) {
    if (std::string(line).find(table + " is a FIFO, not a file") != std::string::npos) ++said;
  });
  std::string value;
  for (int i = 0; i < 5; ++i) EXPECT_NE(keychain.Get("svc", "acct", "", &value), kKeychainSuccess);
  SetLogHook(previous);
  EXPECT_EQ(said, 1);
  struct stat info {};
  ASSERT_EQ(::lstat(table.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// A table that is not there yet is an empty keychain, not a refusal: nothing is said.
TEST_F(KeychainFiles, AMissingTableIsEmptyAndSaysNothing) {
  FileKeychain keychain(root_ + "/docs-keychain", root_ + "/shared.keychain", "shared");
  std::vector<std::string> said;
  const LogHook previous = SetLogHook([&said, this](const char* line) {
    // Counts only lines that name this test's folder; unrelated log output doesn't fail the test.
    if (std::string(line).find(root_) != std::string::npos) said.push_back(line);
  });
  std::string value;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(keychain.Get("svc", "acct", "", &value), kKeychainItemNotFound);
    EXPECT_EQ(keychain.Get("svc", "acct", "shared", &value), kKeychainItemNotFound);
  }
  SetLogHook(previous);
  // The message is evaluated only when the expectation fails, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(said.empty()) << said.front();
}

TEST_F(KeychainFiles, SharedGroupIsOnlyRead) {
  {
    // The inner block closes the stream, which flushes the rows before the keychain reads them.
    std::ofstream table(root_ + "/shared.keychain");
    // Of these three rows only the first parses: its %09 decodes to a tab. The second has no
    // separators, and %zz in the third isn't a hexadecimal escape.
    table << "svc\tZK_ZKUN\tshared%09text\nbroken line\nsvc\tbad%zz\tx\n";
  }
  FileKeychain keychain(root_ + "/k", root_ + "/shared.keychain", "shared");
  std::string value;
  ASSERT_EQ(keychain.Get("svc", "ZK_ZKUN", "shared", &value), kKeychainSuccess);
  EXPECT_EQ(value, "shared\ttext");
  EXPECT_EQ(keychain.Get("svc", "bad%zz", "shared", &value), kKeychainItemNotFound) << "lines that do not parse are skipped";
  EXPECT_NE(keychain.Add("svc", "new", "shared", "v"), kKeychainSuccess);
  // An empty shared path means no shared items: the look-up reports not found.
  FileKeychain none(root_ + "/k", "", "shared");
  EXPECT_EQ(none.Get("svc", "ZK_ZKUN", "shared", &value), kKeychainItemNotFound);
}

TEST_F(KeychainFiles, UserDefaultsAreWrittenOnSynchronize) {
  FileUserDefaults defaults(root_ + "/defaults.txt");
  defaults.Set("a", "1\t2");
  // A new object reads the file itself, so it still finds nothing while the value waits in the
  // first object for Synchronize.
  EXPECT_EQ(FileUserDefaults(root_ + "/defaults.txt").Get("a"), "");
  ASSERT_TRUE(defaults.Synchronize());
  EXPECT_EQ(Mode(root_ + "/defaults.txt"), 0600);
  EXPECT_EQ(FileUserDefaults(root_ + "/defaults.txt").Get("a"), "1\t2");
  defaults.Remove("a");
  ASSERT_TRUE(defaults.Synchronize());
  EXPECT_EQ(FileUserDefaults(root_ + "/defaults.txt").Get("a"), "");
}

TEST(ScriptedStores, FailChosenCalls) {
  HostSettings settings;
  ScriptedHost host(settings);
  ScriptedKeychain& keychain = host.GetScriptedKeychain();
  EXPECT_EQ(&host.GetKeychain(), static_cast<Keychain*>(&keychain));
  ASSERT_EQ(keychain.Add("s", "a", "", "v"), kKeychainSuccess);
  keychain.FailCalls(ScriptedKeychain::kGet, true);
  std::string value;
  EXPECT_EQ(keychain.Get("s", "a", "", &value), kKeychainIoError);
  keychain.FailCalls(ScriptedKeychain::kGet, false);
  keychain.FailCalls(ScriptedKeychain::kUpdate, true);
  EXPECT_EQ(keychain.Update("s", "a", "", "w"), kKeychainIoError);
  EXPECT_EQ(keychain.Peek("s", "a", ""), "v");
  // The one counted call is the Get that was made to fail, so failed calls count and Peek does
  // not.
  EXPECT_EQ(keychain.GetCallCount(ScriptedKeychain::kGet), 1);
  host.GetUserDefaults().Set("k", "v");
  EXPECT_EQ(host.GetScriptedUserDefaults().Get("k"), "v");
}

TEST(RecordFields, EscapingRoundTrips) {
  // The last text needs its explicit length of 3; without it the string would end at the embedded
  // zero byte.
  for (const std::string& text : {std::string(""), std::string("plain"), std::string("%\t\n\r%"), std::string("a\0b", 3)}) {
    std::string back;
    ASSERT_TRUE(UnescapeRecordField(EscapeRecordField(text), back));
    EXPECT_EQ(back, text);
  }
  std::string out;
  // An escape needs two hexadecimal digits: "%4" ends too early, and "g" isn't one.
  EXPECT_FALSE(UnescapeRecordField("%4", out));
  EXPECT_FALSE(UnescapeRecordField("%g0", out));
}

}  // namespace
}  // namespace kovo::host
