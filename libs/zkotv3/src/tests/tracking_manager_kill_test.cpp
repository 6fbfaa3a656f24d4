// A process running a tracking manager is killed at seeded random moments while it adds events;
// afterwards python finds every event it reported as stored exactly once, the tokens and sessions
// counted across the runs and every start after a kill classified as a crash, and the data folder
// holds the library's names only.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "libs/zkotv3/src/tests/tracking_server_support.h"
#include "libs/zkotv3/src/tests/tracking_test_support.h"

namespace zkotv3 {
namespace {

using testing::RunCommand;
using testing::TestFolder;
using testing::TrackingServer;

// A run of the manager process: its lines, read until `wanted` numbers came after "resumed"
// (then it is killed) or until it ends by itself.
struct ManagerRun {
  std::vector<uint32_t> numbers;
  bool resumed = false;
  int status = 0;
};

ManagerRun RunManager(const std::string& documents, const std::string& argument, int wanted, bool kill,
                      uint16_t trackingPort = 0) {
  ManagerRun run;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return run;
  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    ::dup2(pipeFds[1], STDOUT_FILENO);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // A run must start and resume within 60 s, which a loaded machine (the whole suite beside it
    // under the sanitizers) may take seconds to do; from "resumed" on, the manager bounds a killed
    // run to 3 s itself, even if the test stopped reading (that bound may come first on a slow
    // machine), and a clean run must end by itself.
    ::alarm(60);
    const std::string port = std::to_string(trackingPort);
    if (trackingPort != 0) {
      ::execl(ZKOTV3_KILL_MANAGER, ZKOTV3_KILL_MANAGER, documents.c_str(), argument.c_str(), port.c_str(),
              static_cast<char*>(nullptr));
    }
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

// The same while the manager sends to a live server that delivers some posts, stalls others and
// asks for others again: every number reported stored is afterwards on disk (a queue, sending or
// backup file) or in a package the server logged, at least once.
TEST(TrackingManagerKill, KilledWhileSendingLosesNothingItStored) {
  TestFolder folder;
  constexpr int kRuns = 30;
  constexpr int kRunsPerServer = 15;  // each server ends itself after 60 s
  constexpr uint32_t kRunSpan = 1000000;
  std::string script = "[";
  for (int i = 0; i < 400; ++i) {
    if (i != 0) script += ",";
    script += i % 4 == 2   ? R"({"mode": "none"})"
              : i % 4 == 3 ? R"({"status": "HTTP/1.1 503 Service Unavailable"})"
                           : R"({"body": "200"})";
  }
  script += "]";
  std::mt19937 random(98);
  std::uniform_int_distribution<int> numbersBeforeKill(500, 4000);
  std::ofstream printed(folder.File("printed.txt"));
  std::vector<std::string> logs;
  std::unique_ptr<TrackingServer> server;
  for (int run = 0; run < kRuns; ++run) {
    SCOPED_TRACE(run);
    if (run % kRunsPerServer == 0) {
      const std::string name = "ets" + std::to_string(run / kRunsPerServer);
      server.reset();
      server = std::make_unique<TrackingServer>(folder, name, script);
      ASSERT_NE(server->Port(), 0);
      logs.push_back(folder.File(name + ".log"));
    }
    const ManagerRun result = RunManager(folder.Path(), std::to_string(run * kRunSpan), numbersBeforeKill(random),
                                         true, server->Port());
    ASSERT_TRUE(result.resumed);
    ASSERT_TRUE(WIFSIGNALED(result.status) && (WTERMSIG(result.status) == SIGKILL || WTERMSIG(result.status) == SIGALRM))
        << result.status;
    for (const uint32_t number : result.numbers) printed << number << "\n";
    printed.flush();
    int status = -1;
    const std::string whole = RunCommand(std::string("python3 ") + KOVO_TEST_SOURCE_DIR + "/kill_check.py --whole '" +
                                             folder.File("zv3") + "'",
                                         &status);
    ASSERT_EQ(status, 0) << whole;
  }
  printed.close();
  std::string command = std::string("python3 ") + KOVO_TEST_SOURCE_DIR + "/kill_check.py --sent '" +
                        folder.File("zv3") + "' '" + folder.File("printed.txt") + "'";
  for (const std::string& log : logs) command += " '" + log + "'";
  int status = -1;
  const std::string check = RunCommand(command, &status);
  EXPECT_EQ(status, 0) << check;
  std::cout << check;
  // Some posts went through: the server logged packages.
  size_t delivered = 0;
  for (const std::string& log : logs) delivered += std::ifstream(log).peek() != EOF ? 1 : 0;
  EXPECT_GT(delivered, 0u);
}

}  // namespace
}  // namespace zkotv3
