// A process running a tracking manager is killed at seeded random moments while it adds events;
// afterwards python finds every event it reported as stored exactly once, the tokens and sessions
// counted across the runs and every start after a kill classified as a crash, and the data folder
// holds the library's names only.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libs/zkotv3/src/tests/tracking_test_support.h"

namespace zkotv3 {
namespace {

using testing::RunCommand;
using testing::TestFolder;

// A run of the manager process: its lines, read until `wanted` numbers came after "resumed"
// (then it is killed) or until it ends by itself.
struct ManagerRun {
  std::vector<uint32_t> numbers;
  bool resumed = false;
  int status = 0;
};

ManagerRun RunManager(const std::string& documents, const std::string& argument, int wanted, bool kill) {
  ManagerRun run;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return run;
  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    ::alarm(3);  // each run ends within 3 s even if the test stopped reading
    ::execl(ZKOTV3_KILL_MANAGER, ZKOTV3_KILL_MANAGER, documents.c_str(), argument.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string pending;
  auto takeLines = [&] {
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      const std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      if (line == "resumed") {
        run.resumed = true;
      } else {
        run.numbers.push_back(static_cast<uint32_t>(std::stoul(line)));
      }
    }
  };
  char buffer[256];
  while (!kill || !run.resumed || static_cast<int>(run.numbers.size()) < wanted) {
    const ssize_t got = ::read(pipeFds[0], buffer, sizeof(buffer));
    if (got <= 0) break;
    pending.append(buffer, static_cast<size_t>(got));
    takeLines();
  }
  if (kill) ::kill(child, SIGKILL);
  // Numbers reported after the wanted ones were stored too.
  ssize_t got;
  while ((got = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0) pending.append(buffer, static_cast<size_t>(got));
  ::close(pipeFds[0]);
  takeLines();
  ::waitpid(child, &run.status, 0);
  return run;
}

TEST(TrackingManagerKill, KilledManagersLoseNothingTheyStored) {
  TestFolder folder;
  constexpr int kRuns = 40;
  constexpr uint32_t kRunSpan = 1000000;  // numbers of run r start at r * kRunSpan (kill_check.py)
  std::mt19937 random(97);
  std::uniform_int_distribution<int> numbersBeforeKill(0, 30);
  std::ofstream printed(folder.File("printed.txt"));
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    const ManagerRun result =
        RunManager(folder.Path(), std::to_string(run * kRunSpan), numbersBeforeKill(random), true);
    ASSERT_TRUE(result.resumed);
    // Killed by the test, or by its own bound when the machine was too slow to reach the number.
    ASSERT_TRUE(WIFSIGNALED(result.status) && (WTERMSIG(result.status) == SIGKILL || WTERMSIG(result.status) == SIGALRM))
        << result.status;
    for (const uint32_t number : result.numbers) printed << number << "\n";
    int status = -1;
    const std::string whole = RunCommand(std::string("python3 ") + KOVO_TEST_SOURCE_DIR + "/kill_check.py --whole '" +
                                             folder.File("zv3") + "'",
                                         &status);
    ASSERT_EQ(status, 0) << whole;
  }
  printed.close();
  // One more clean start after the kills.
  const ManagerRun clean = RunManager(folder.Path(), "clean", 0, false);
  ASSERT_TRUE(clean.resumed);
  ASSERT_TRUE(WIFEXITED(clean.status) && WEXITSTATUS(clean.status) == 0) << clean.status;

  int status = -1;
  const std::string check = RunCommand(std::string("python3 ") + KOVO_TEST_SOURCE_DIR + "/kill_check.py '" +
                                           folder.File("zv3") + "' '" + folder.File("printed.txt") + "' " +
                                           std::to_string(kRuns + 1),
                                       &status);
  EXPECT_EQ(status, 0) << check;

  // The data folder as a user lists it: the library's names with their case, no temporary.
  const std::string listing = RunCommand("ls -la '" + folder.File("zv3") + "'", &status);
  ASSERT_EQ(status, 0);
  const std::set<std::string> known = {".",          "..",          "Priority.bin", "Stream.bin", "Batched.bin",
                                       "Sessions.bin", "Token.bin", "Timer.bin",    "Device.bin", "VovOru.bin"};
  std::set<std::string> names;
  std::istringstream lines(listing);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("total", 0) == 0 || line.empty()) continue;
    names.insert(line.substr(line.rfind(' ') + 1));
  }
  for (const std::string& name : names) EXPECT_TRUE(known.count(name)) << name << " in\n" << listing;
  for (const char* name : {"Priority.bin", "Stream.bin", "Sessions.bin", "Token.bin", "Timer.bin", "Device.bin"}) {
    EXPECT_TRUE(names.count(name)) << name << " missing from\n" << listing;
  }
}

}  // namespace
}  // namespace zkotv3
