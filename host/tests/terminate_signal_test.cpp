// SIGTERM ends the game even while a thread of it is stuck in a read that never returns.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/atomic_write.h"
#include "host/host.h"

namespace kovo::host {
namespace {

namespace fs = std::filesystem;

// Forks a child that installs the handler and then opens a FIFO nobody writes, over and over (a
// reader that takes an interrupted open for a reason to try again); the parent sends it SIGTERM,
// once or (repeat) again each tenth of a second. The child's end: its wait status, or -1 when it
// was still there after a minute (it is then killed). printed: when given, the child's standard
// output goes to a pipe (fully buffered, as the game's is when its log is piped), the child prints
// a line before it is stuck, and printed receives what came through the pipe.
int TerminateStuckChild(uint32_t graceMs, bool repeat, std::string* printed = nullptr) {
  const fs::path fifo = fs::temp_directory_path() / ("kovo_term_" + std::to_string(::getpid()));
  fs::remove(fifo);
  if (::mkfifo(fifo.c_str(), 0600) != 0) return -2;
  int ready[2];
  if (::pipe(ready) != 0) return -2;
  int output[2] = {-1, -1};
  if (printed != nullptr && ::pipe(output) != 0) return -2;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    if (printed != nullptr) {
      ::close(output[0]);
      if (::dup2(output[1], STDOUT_FILENO) < 0) ::_exit(3);
      std::setvbuf(stdout, nullptr, _IOFBF, 4096);
      std::printf("the race's last frame\n");
    }
    InstallTerminateSignal(graceMs);
    const char byte = 1;
    if (::write(ready[1], &byte, 1) != 1) ::_exit(3);
    for (;;) {
      const int descriptor = ::open(fifo.c_str(), O_RDONLY);
      if (descriptor >= 0) ::close(descriptor);
    }
  }
  ::close(ready[1]);
  if (printed != nullptr) ::close(output[1]);
  char byte = 0;
  const bool started = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  int status = -1;
  if (started) {
    ::kill(child, SIGTERM);
    // A bound on the wait only so that a child that never ends cannot hold the test run.
    for (int tenth = 0; tenth < 600; ++tenth) {
      const pid_t done = ::waitpid(child, &status, WNOHANG);
      if (done == child) break;
      status = -1;
      ::usleep(100000);
      if (repeat) ::kill(child, SIGTERM);
    }
  }
  if (status == -1) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  if (printed != nullptr) {
    char piece[256];
    ssize_t got = 0;
    while ((got = ::read(output[0], piece, sizeof(piece))) > 0) printed->append(piece, static_cast<size_t>(got));
    ::close(output[0]);
  }
  fs::remove(fifo);
  return status;
}

TEST(TerminateSignal, EndsAGameWhoseReaderIsStuck) {
  struct Case {
    const char* why;
    uint32_t graceMs;
    bool repeat;
  };
  const Case cases[] = {
      {"one SIGTERM: the game ends once its grace time is over", 200, false},
      {"a second SIGTERM ends it at once (the grace time is an hour)", 3600000, true},
      {"one SIGTERM ends a game that saves nothing (the grace time is an hour)", 3600000, false},
  };
  for (const Case& c : cases) {
    const int status = TerminateStuckChild(c.graceMs, c.repeat);
    ASSERT_NE(status, -2) << c.why << ": no FIFO or pipe";
    ASSERT_NE(status, -1) << c.why << ": the child did not end";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << c.why << ": status " << status;
  }
}

// A game ended for not ending keeps its log: the lines it printed before are written out first.
TEST(TerminateSignal, AGameEndedForNotEndingKeepsWhatItPrinted) {
  std::string printed;
  const int status = TerminateStuckChild(200, false, &printed);
  ASSERT_NE(status, -2) << "no FIFO or pipe";
  ASSERT_NE(status, -1) << "the child did not end";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_EQ(printed, "the race's last frame\n");
}

// The saves a SIGTERM waits for: a writer counts from its begin to the end of its commit or abort.
TEST(TerminateSignal, AWriteIsInProgressFromItsBeginToItsCommitOrAbort) {
  const fs::path folder = fs::temp_directory_path() / ("kovo_saving_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const int before = AtomicWritesInProgress();
  {
    AtomicFileWriter committed((folder / "a").string());
    AtomicFileWriter aborted((folder / "b").string());
    AtomicFileWriter dropped((folder / "c").string());
    EXPECT_EQ(AtomicWritesInProgress(), before) << "made, not begun";
    ASSERT_TRUE(committed.Begin(nullptr));
    ASSERT_TRUE(aborted.Begin(nullptr));
    ASSERT_TRUE(dropped.Begin(nullptr));
    EXPECT_EQ(AtomicWritesInProgress(), before + 3);
    ASSERT_TRUE(committed.Append("x", 1, nullptr));
    ASSERT_TRUE(committed.Commit(nullptr));
    EXPECT_EQ(AtomicWritesInProgress(), before + 2);
    aborted.Abort();
    EXPECT_EQ(AtomicWritesInProgress(), before + 1);
  }
  EXPECT_EQ(AtomicWritesInProgress(), before) << "a writer dropped unfinished";
  AtomicFileWriter refused((folder / "missing" / "d").string());
  EXPECT_FALSE(refused.Begin(nullptr));
  EXPECT_EQ(AtomicWritesInProgress(), before) << "a failed begin";
  {
    QueuedAtomicWrite queued;
    EXPECT_EQ(AtomicWritesInProgress(), before + 1) << "a write queued for another thread";
  }
  EXPECT_EQ(AtomicWritesInProgress(), before) << "the queued write done";
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kovo::host
