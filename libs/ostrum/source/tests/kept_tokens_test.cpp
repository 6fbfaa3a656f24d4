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
#include "source/platform/host/keychain.h"

// The kept token cache across processes: the test binary runs itself as a child (the child test
// below does its work only when the parent names a mode) over a keychain folder of the parent's.
namespace ostrum::testing {
namespace {

constexpr char kModeVariable[] = "OSTRUM_TOKEN_CHILD";
constexpr char kFolderVariable[] = "OSTRUM_TOKEN_FOLDER";
constexpr char kHostVariable[] = "OSTRUM_TOKEN_HOST";
constexpr char kShiftVariable[] = "OSTRUM_TOKEN_WALL_SHIFT";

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
    for (int n = 0; n < 100000; ++n) {
      tolvek.Authorize("A", "pw", 19, n % 2 ? "storage" : "message", "dev", "", 19, "", "", nullptr);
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

  pid_t Start(const char* mode, int64_t shift = 0) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv(kModeVariable, mode, 1);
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
  std::uniform_int_distribution<int> delayMs(20, 400);
  int written = 0;
  for (int run = 0; run < 50; ++run) {
    const pid_t pid = Start("loop");
    usleep(static_cast<useconds_t>(delayMs(random)) * 1000);
    kill(pid, SIGKILL);
    Finish(pid);
    const std::string kept = Kept();
    if (kept.empty()) continue;
    ++written;
    std::string salt;
    Tolvek::TokenCache cache;
    EXPECT_TRUE(Tolvek::ReadTokenStore(kept, std::time(nullptr), 1000, salt, cache)) << "run " << run << ": " << kept;
  }
  EXPECT_GT(written, 0) << "the children wrote the store";
}

}  // namespace
}  // namespace ostrum::testing
