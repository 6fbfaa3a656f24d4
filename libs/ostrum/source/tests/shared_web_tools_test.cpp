#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "libs/ostrum/source/base_service_manager.h"
#include "libs/zkwebtools/zkwebtools.h"

// The shared web tools at the end of a process: the test binary runs itself as a child, which starts
// them and leaves through exit().
namespace ostrum::testing {
namespace {

constexpr char kChildVariable[] = "OSTRUM_SHARED_TOOLS_CHILD";

int CountThreads() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
  closedir(tasks);
  return count;
}

bool inForkedCopy = false;

// Registered before the tools start, so it runs after their own exit handler: by then the child has
// only this thread left, while a forked copy has left the tools as it found them (it shares their
// connections with the child).
void ExitWithWhatIsLeft() {
  if (inForkedCopy) _exit(zkwebtools::GetTransferLibraryCounts().users > 0 ? 0 : 5);
  _exit(CountThreads() == 1 ? 0 : 3);
}

// Waits for a process, killing it when it takes longer than the bound; its exit code, or -1.
int Finish(pid_t pid, int boundSeconds) {
  int status = 0;
  for (int step = 0; step < boundSeconds * 20; ++step) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    usleep(50000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(SharedWebToolsChild, Run) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "run by SharedWebTools";
  std::atexit(&ExitWithWhatIsLeft);
  ASSERT_EQ(GetSharedWebTools().IsInitialized(), 1);
  // A forked copy that exits has none of the tools' threads and leaves them alone.
  const pid_t copy = fork();
  if (copy == 0) {
    inForkedCopy = true;
    std::exit(0);
  }
  const int copyExit = Finish(copy, 30);
  if (copyExit != 0) _exit(copyExit == 5 ? 5 : 4);
  std::exit(0);
}

TEST(SharedWebTools, EndWithTheProcessThatStartedThem) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv(kChildVariable, "1", 1);
    // The forked copy inside the child leaves through exit() without its parent's threads, where a
    // leak check cannot run.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execl("/proc/self/exe", "ostrum_tests", "--gtest_filter=SharedWebToolsChild.Run", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  EXPECT_EQ(Finish(pid, 60), 0) << "3: the tools' threads outlived the exit handlers; 4: a forked copy hung at "
                                  "exit; 5: a forked copy ended the tools";
}

}  // namespace
}  // namespace ostrum::testing
