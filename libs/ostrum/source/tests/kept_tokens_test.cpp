#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>

#include "libs/ostrum/source/secure_storage_manager.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/ostrum/source/tolvek.h"
#include "libs/zkwebtools/json.h"
#include "host/keychain.h"

// The kept token cache across processes: the test binary runs itself as a child (the child test
// below does its work only when the parent names a mode) over a keychain folder of the parent's.
namespace ostrum::testing {
namespace {

constexpr char kModeVariable[] = "OSTRUM_TOKEN_CHILD";
constexpr char kFolderVariable[] = "OSTRUM_TOKEN_FOLDER";
constexpr char kHostVariable[] = "OSTRUM_TOKEN_HOST";
constexpr char kShiftVariable[] = "OSTRUM_TOKEN_WALL_SHIFT";
constexpr char kReadyVariable[] = "OSTRUM_TOKEN_READY_FD";

int64_t wallShift = 0;
int64_t ShiftedWall() { return static_cast<int64_t>(std::time(nullptr)) + wallShift; }

TEST(KeptTokensChild, Run) {
  const char* mode = std::getenv(kModeVariable);
  if (mode == nullptr) GTEST_SKIP() << "run by KeptTokens";
  kovo::host::FileKeychain keychain(std::getenv(kFolderVariable), "", "shared");
  kovo::host::ScriptedUserDefaults defaults;
  SecureStorageManager::GetInstance()->Attach(&keychain, &defaults);
  if (const char* shift = std::getenv(kShiftVariable)) {
    wallShift = std::atoll(shift);
    SetWallClockForTesting(&ShiftedWall);
  }
  Tolvek tolvek(std::getenv(kHostVariable), "client id");
  UpdatePump pump(tolvek);
  const std::string which = mode;
  if (which == "authorize") {
    EXPECT_EQ(tolvek.Authorize("A", "pw", 19, "storage", "dev", "", 19, "", "", nullptr), 0);
  } else if (which == "logout") {
    tolvek.InvalidateToken(19);
  } else if (which == "loop") {
    // The parent kills the child only once it has written the store, so every run kills a writer
    // however slowly the child starts.
    const char* ready = std::getenv(kReadyVariable);
    for (int n = 0; n < 100000; ++n) {
      tolvek.Authorize("A", "pw", 19, n % 2 ? "storage" : "message", "dev", "", 19, "", "", nullptr);
      if (n == 0 && ready != nullptr) {
        const int fd = std::atoi(ready);
        const char byte = 1;
        if (write(fd, &byte, 1) != 1) _exit(2);
        close(fd);
      }
      tolvek.InvalidateToken(19);
    }
  }
  SecureStorageManager::GetInstance()->Attach(nullptr, nullptr);
  std::fflush(stdout);
  _exit(::testing::Test::HasFailure() ? 1 : 0);
}

class KeptTokens : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OnlineService::Get().IsRunning());
    OnlineService::Get().ClearAuth();
    char folder[] = "/tmp/ostrum-tokens-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
  }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  pid_t Start(const char* mode, int64_t shift = 0, int readyFd = -1) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv(kModeVariable, mode, 1);
      if (readyFd >= 0) setenv(kReadyVariable, std::to_string(readyFd).c_str(), 1);
      setenv(kFolderVariable, folder_.c_str(), 1);
      setenv(kHostVariable, OnlineService::Get().Base().c_str(), 1);
      if (shift != 0) setenv(kShiftVariable, std::to_string(shift).c_str(), 1);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execl("/proc/self/exe", "ostrum_tests", "--gtest_filter=KeptTokensChild.Run", static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  int Finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Kept() {
    kovo::host::FileKeychain keychain(folder_, "", "shared");
    std::string value;
    keychain.Get(SecureStorageManager::GetInstance()->GetBundleIdentifier(), kTokenStoreItem, "", &value);
    return value;
  }

  std::string folder_;
};

TEST_F(KeptTokens, ASecondProcessIsAnsweredFromTheKeptEntry) {
  ASSERT_EQ(Finish(Start("authorize")), 0);
  // An outside reader of the record table finds the token, a digest of the password and no password.
  kovo::host::FileKeychain keychain(folder_, "", "shared");
  const std::string command = std::string("python3 '") + KOVO_TEST_SOURCE_DIR + "/read_token_store.py' '" +
                              keychain.TablePath("") + "' pw";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  ASSERT_EQ(::pclose(pipe), 0) << output;
  Json::Value read;
  ASSERT_TRUE(zkwebtools::ParseJsonText(output.data(), output.data() + output.size(), &read, 16)) << output;
  const Json::Value& entry = read["document"]["entries"][0];
  EXPECT_EQ(entry["accountType"].asInt(), 19);
  EXPECT_EQ(entry["accessToken"].asString().compare(0, 3, "AT-"), 0);
  EXPECT_EQ(entry["refreshToken"].asString().compare(0, 3, "RT-"), 0);
  EXPECT_TRUE(entry["granted"].isMember("storage"));
  EXPECT_TRUE(read["digestsMatch"].asBool());
  EXPECT_FALSE(read["passwordInTable"].asBool());
  EXPECT_EQ(read["mode"].asString(), "600");

  ASSERT_EQ(Finish(Start("authorize")), 0);
  EXPECT_EQ(OnlineService::Get().AuthCount("/authorize"), 1);
  ASSERT_EQ(Finish(Start("authorize", -3 * 3600)), 0);
  EXPECT_EQ(OnlineService::Get().AuthCount("/authorize"), 2) << "a clock set back: the scope counts as expired";
  ASSERT_EQ(Finish(Start("logout")), 0);
  EXPECT_EQ(Kept().find("AT-"), std::string::npos) << "no token after a logout";
}

TEST_F(KeptTokens, AKilledProcessLeavesAReadableStore) {
  std::mt19937 random(7);
  // The kill lands at a random point of the child's write loop, after its first write.
  std::uniform_int_distribution<int> delayUs(0, 50000);
  for (int run = 0; run < 50; ++run) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = Start("loop", 0, ready[1]);
    close(ready[1]);
    char byte = 0;
    const bool wrote = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
    if (wrote) usleep(static_cast<useconds_t>(delayUs(random)));
    kill(pid, SIGKILL);
    Finish(pid);
    ASSERT_TRUE(wrote) << "run " << run << ": the child ended before its first write";
    const std::string kept = Kept();
    if (kept.empty()) continue;  // killed right after a logout removed the item
    std::string salt;
    Tolvek::TokenCache cache;
    EXPECT_TRUE(Tolvek::ReadTokenStore(kept, std::time(nullptr), 1000, salt, cache)) << "run " << run << ": " << kept;
  }
}

}  // namespace
}  // namespace ostrum::testing
