/*
 * Checks that the device identity survives in its files: private modes, reading back after a
 * restart, a process killed in the middle of a write, and decoding by a separate Python reader.
 * The fixture plays a new process by making new store objects over the same files and dropping the
 * cached record. The kill tests fork a child that writes while the parent waits for its end,
 * reopens the files and reads. What they demand is that one complete identity can be read back,
 * with identifier and password from the same record.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/tests/identity_fixture.h"
#include "libs/ostrum/source/vexmoor_id.h"
#include "host/atomic_write.h"
#include "host/keychain.h"
#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"

namespace ostrum::testing {
namespace {

// The identity stored in files of a fresh temporary folder; each Open makes new store objects over
// the same files, as a new process would.
class IdentityFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ostrum_identity_XXXXXX";
    // Fills in the name within the array and creates the folder, so tests running side by side do
    // not share files.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    Open();
  }
  void TearDown() override {
    // The manager is shared by the whole process and holds plain pointers to the stores, so they
    // are detached before the fixture destroys them. The cached record is dropped so that the next
    // test does not see this identity.
    SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
    VexmoorID::ForgetCachedRecordForTesting();
    std::system(("rm -rf " + root_).c_str());
  }
  void Open() {
    // The old stores are destroyed by these assignments, so Attach has to follow before the
    // manager is used again. Forgetting the cached record makes the next read go to the files.
    keychain_ = std::make_unique<kovo::host::FileKeychain>(KeychainFolder(), "", "shared");
    defaults_ = std::make_unique<kovo::host::FileUserDefaults>(root_ + "/user_defaults.txt");
    SecureStorageManager::GetInstance()->Attach(keychain_.get(), defaults_.get());
    VexmoorID::ForgetCachedRecordForTesting();
  }
  std::string KeychainFolder() const { return root_ + "/documents-keychain"; }
  static int Mode(const std::string& path) {
    struct stat info {};
    // Gives the permission bits alone, or -1 if the path cannot be examined, which equals no
    // expected mode.
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
  }
  static VexmoorID Record(uint8_t first, const char* password) {
    const std::string bytes = Bytes16(first);
    VexmoorID record(reinterpret_cast<const uint8_t*>(bytes.data()));
    record.password = password;
    return record;
  }

  std::string root_;
  std::unique_ptr<kovo::host::FileKeychain> keychain_;
  std::unique_ptr<kovo::host::FileUserDefaults> defaults_;
};

TEST_F(IdentityFiles, StoredPrivatelyAndReadBackByANewProcess) {
  VexmoorID first;
  GetDeviceIdentity(first);
  EXPECT_EQ(Mode(KeychainFolder()), 0700);
  EXPECT_EQ(Mode(keychain_->TablePath("")), 0600);
  EXPECT_EQ(Mode(root_ + "/user_defaults.txt"), 0600);
  // Without reopening, the second read could be answered from the cached record and would prove
  // nothing about the files.
  Open();
  VexmoorID again;
  GetDeviceIdentity(again);
  EXPECT_EQ(IdentifierOf(again), IdentifierOf(first));
  EXPECT_EQ(again.password, first.password);
}

// A global, since the hook gets no pointer to data of its own. The child sets it after the fork,
// in its own copy of the memory.
int stepsBeforeKill = 0;
void KillAtStep(const char*) {
  // With a count of 3, steps 1 and 2 pass and the third kills the process. SIGKILL cannot be
  // caught, so no cleanup runs. If the write has fewer steps than the count, the child finishes
  // normally.
  if (--stepsBeforeKill == 0) ::raise(SIGKILL);
}

// A child stores identity B over A and is killed at the n-th file step, for n = 1, 2, ... until
// it completes; afterwards A or B reads back whole, never neither and never a mix.
TEST_F(IdentityFiles, KilledMidWriteLeavesTheOldOrTheNewIdentity) {
  // The two differ in identifier and in password, so a mix of them matches neither.
  const VexmoorID a = Record(0x10, "password-of-a-01");
  const VexmoorID b = Record(0x80, "password-of-b-01");
  bool completed = false;
  // Ends at the first count that is larger than the number of steps in the write. The bound of 100
  // stops a write that never completes, and the last check reports that case.
  for (int step = 1; step < 100 && !completed; ++step) {
    SCOPED_TRACE(step);
    Open();
    ASSERT_TRUE(VexmoorID::EncryptAndSaveToNewLocations(a));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Open();
      stepsBeforeKill = step;
      // Installed after Open, so that the count begins with the write. The child leaves through
      // _exit, which skips the destructors and exit handlers it inherited from the parent.
      kovo::host::SetAtomicWriteStepHook(KillAtStep);
      VexmoorID::EncryptAndSaveToNewLocations(b);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!completed) {
      // The child must have died by the hook's signal; a crash of another kind would otherwise
      // pass as a planned kill.
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    // The parent still has A cached from its own write, and reading without this would return A
    // whatever the files hold.
    Open();
    VexmoorID read;
    ASSERT_TRUE(VexmoorID::GetZkuidFromNewLocations(read));
    const bool isA = IdentifierOf(read) == IdentifierOf(a) && read.password == a.password;
    const bool isB = IdentifierOf(read) == IdentifierOf(b) && read.password == b.password;
    EXPECT_TRUE(isA || isB);
    if (completed) {
      EXPECT_TRUE(isB);
    }
  }
  EXPECT_TRUE(completed);
}

TEST_F(IdentityFiles, KilledAtRandomTimesLeavesAWholeIdentity) {
  const VexmoorID records[2] = {Record(0x10, "password-of-a-01"), Record(0x80, "password-of-b-01")};
  // The fixed seed repeats the same delays, from 0 to 19999 microseconds; where in a write the
  // kill lands still depends on scheduling.
  std::mt19937 random(88);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    Open();
    ASSERT_TRUE(VexmoorID::EncryptAndSaveToNewLocations(records[0]));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Open();
      // Writes B first, then A and B in turn, and never ends by itself; the parent's kill is its
      // only way out.
      for (int i = 1;; ++i) VexmoorID::EncryptAndSaveToNewLocations(records[i % 2]);
    }
    ::usleep(static_cast<useconds_t>(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    // The child has to be gone before the files are opened, or it could still be writing during
    // the read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    Open();
    VexmoorID read;
    ASSERT_TRUE(VexmoorID::GetZkuidFromNewLocations(read));
    bool whole = false;
    for (const VexmoorID& record : records) {
      whole = whole || (IdentifierOf(read) == IdentifierOf(record) && read.password == record.password);
    }
    EXPECT_TRUE(whole);
  }
}

}  // namespace
}  // namespace ostrum::testing

namespace ostrum::testing {
namespace {

// The stored identity decoded by an independent reader (python's base64 and its own XXTEA).
TEST_F(IdentityFiles, OutsideReaderFindsTheIdentityTheClientReports) {
  VexmoorID record;
  GetDeviceIdentity(record);
  std::string keyHex;
  for (int i = 0; i < 16; ++i) {
    // Two hexadecimal digits and the terminating zero.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", GetIdentityStorageKey()[i]);
    keyHex += digits;
  }
  const std::string command = std::string("python3 '") + KOVO_TEST_SOURCE_DIR + "/decode_identity.py' " + keyHex + " '" +
                              keychain_->TablePath("") + "' '" + defaults_->GetPath() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  // Waits for the reader and gives its exit status, so a failed decoding stops the test here with
  // whatever it printed.
  ASSERT_EQ(::pclose(pipe), 0) << output;
  zkwebtools::JsonReader reader(output);
  std::string zkuidHex;
  for (int i = 0; i < 16; ++i) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", record.Bytes()[i]);
    zkuidHex += digits;
  }
  for (const char* place : {"keychain", "defaults"}) {
    EXPECT_EQ(reader[place]["zkuid"].GetValue().asString(), zkuidHex) << place;
    EXPECT_EQ(reader[place]["password"].GetValue().asString(), record.password) << place;
  }
  // The anonymous account's user name is formed from the same bytes.
  std::string userName;
  const std::string bytes = "iphone_" + IdentifierOf(record);
  // The length is 7 characters of "iphone_" plus 16 identifier bytes, 23 in all. It is passed
  // explicitly because the identifier is raw bytes and may contain a zero.
  zkwebtools::Base64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), 23, userName, 0);
  EXPECT_EQ(reader["anonymous"].GetValue().asString(), userName);
  const Json::Value modes = reader["modes"].GetValue();
  ASSERT_EQ(modes.size(), 3u);
  EXPECT_EQ(modes[0].asString(), "700");
  EXPECT_EQ(modes[1].asString(), "600");
  EXPECT_EQ(modes[2].asString(), "600");
}

}  // namespace
}  // namespace ostrum::testing
