// Commits that a kill cannot break: a forked child commits save N + 1 over save N and is killed
// before the n-th file step of the commit (n = 1, 2, ... until a run completes) and at seeded
// random times; afterwards every file reads whole as one of the saves it may be. And a full disk.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include "libs/savemanager/tests/save_fixture.h"

namespace savemanager::testing {
namespace {

std::atomic<int> stepsLeft{0};

void KillAtStep(const char*) {
  if (stepsLeft.fetch_sub(1) == 1) ::kill(::getpid(), SIGKILL);
}

Blocks SaveNumber(int number) {
  return {Bytes{1}, TextBytes("2026-12-27 " + std::to_string(number) + '\0'),
          Pattern(static_cast<size_t>(2000 + number), static_cast<uint32_t>(number))};
}

class KilledCommit : public SaveFiles {
 protected:
  // Runs the commit in a child killed before its n-th step (0: not killed by a step; random
  // delay in microseconds when given): true when the child completed the commit.
  template <class Commit>
  bool RunChild(int step, Commit commit, int delayMicroseconds = -1) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      stepsLeft.store(step);
      SetCommitStepHook(step > 0 ? &KillAtStep : nullptr);
      const bool ok = commit();
      _exit(ok ? 0 : 3);
    }
    if (delayMicroseconds >= 0) {
      timespec pause{0, static_cast<long>(delayMicroseconds) * 1000};
      ::nanosleep(&pause, nullptr);
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the commit failed in the child";
      return true;
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return false;
  }

  // Which of the candidates the file reads as whole; -1 for none.
  int ReadsAs(const std::string& name, const std::vector<Blocks>& candidates) {
    SaveManager reader;
    Blocks read;
    if (Load(reader, name, read) != 0) return -1;
    for (size_t i = 0; i < candidates.size(); ++i) {
      if (read == candidates[i]) return static_cast<int>(i);
    }
    return -1;
  }

  // Kills the commit at every step in turn, then at random times; check runs after each kill.
  template <class Prepare, class Commit, class Check>
  void EveryKill(Prepare prepare, Commit commit, Check check) {
    int step = 1;
    for (; step < 64; ++step) {
      prepare();
      const bool completed = RunChild(step, commit);
      check(completed);
      if (completed) break;
    }
    EXPECT_GT(step, 3) << "the commit passed the seam only " << step << " times";
    std::mt19937 random(20261227);
    std::uniform_int_distribution<int> delay(0, 3000);
    for (int round = 0; round < 150; ++round) {
      prepare();
      check(RunChild(0, commit, delay(random)));
    }
  }
};

TEST_F(KilledCommit, SaveEncWithItsBackupIsOldOrNew) {
  const Blocks previous = SaveNumber(1);
  const Blocks old = SaveNumber(2);
  const Blocks next = SaveNumber(3);
  auto prepare = [&] {
    ASSERT_EQ(Save("save.enc", previous), 0);
    ASSERT_EQ(Save("save.enc", old), 0);
  };
  auto commit = [&] { return Save("save.enc", next) == 0; };
  int steps = 0;
  auto check = [&](bool completed) {
    ++steps;
    const int target = ReadsAs("save.enc", {old, next});
    const int backup = ReadsAs("backup_save_file.dat", {previous, old});
    EXPECT_NE(target, -1) << "save.enc after a kill, round " << steps;
    EXPECT_NE(backup, -1) << "the backup after a kill, round " << steps;
    if (completed) {
      EXPECT_EQ(target, 1);
      EXPECT_EQ(backup, 1);
    }
  };
  EveryKill(prepare, commit, check);
}

// What a killed commit leaves beside the files is gone after the next start's clean-up, and the
// files read as they did before it.
TEST_F(KilledCommit, TheNextStartRemovesWhatAKilledCommitLeft) {
  const Blocks old = SaveNumber(2);
  const Blocks next = SaveNumber(3);
  auto prepare = [&] {
    ASSERT_EQ(Save("save.enc", SaveNumber(1)), 0);
    ASSERT_EQ(Save("save.enc", old), 0);
  };
  auto commit = [&] { return Save("save.enc", next) == 0; };
  auto entries = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.insert(entry.path().filename());
    return names;
  };
  const std::set<std::string> whole = {"save.enc", "backup_save_file.dat"};
  int leftBehind = 0;
  auto check = [&](bool) {
    const int target = ReadsAs("save.enc", {old, next});
    const int backup = ReadsAs("backup_save_file.dat", {SaveNumber(1), old});
    if (entries() != whole) ++leftBehind;
    RemoveCommitLeftovers();
    EXPECT_EQ(entries(), whole);
    EXPECT_EQ(ReadsAs("save.enc", {old, next}), target);
    EXPECT_EQ(ReadsAs("backup_save_file.dat", {SaveNumber(1), old}), backup);
  };
  EveryKill(prepare, commit, check);
  EXPECT_GT(leftBehind, 0) << "no kill left anything behind: the case shows nothing";
}

TEST_F(KilledCommit, CloudSlotAndCustomerCareFileAreOldOrNew) {
  for (const char* name : {"_", "tempCCSave.dat"}) {
    const Blocks old = {TextBytes(std::string("old ") + name)};
    const Blocks next = {Pattern(4000, 7)};
    auto prepare = [&] { ASSERT_EQ(Save(name, old), 0); };
    auto commit = [&] { return Save(name, next) == 0; };
    auto check = [&](bool completed) {
      const int read = ReadsAs(name, {old, next});
      EXPECT_NE(read, -1) << name;
      if (completed) {
        EXPECT_EQ(read, 1) << name;
      }
      EXPECT_FALSE(Exists("backup_save_file.dat")) << name << " has no backup";
    };
    EveryKill(prepare, commit, check);
  }
}

TEST_F(KilledCommit, ApplyingACustomerCareSaveIsOldOrRestored) {
  const Blocks old = SaveNumber(10);
  const Blocks restored = SaveNumber(11);
  auto prepare = [&] {
    ASSERT_EQ(Save("save.enc", old), 0);
    ASSERT_EQ(Save("tempCCSave.dat", restored), 0);
  };
  auto commit = [&] { return manager->ApplyCCSave("save.enc") == 0; };
  auto check = [&](bool completed) {
    EXPECT_NE(ReadsAs("save.enc", {old, restored}), -1);
    if (completed) {
      EXPECT_EQ(ReadsAs("save.enc", {old, restored}), 1);
      EXPECT_EQ(ReadsAs("backup_save_file.dat", {old}), 0);
      EXPECT_FALSE(Exists("tempCCSave.dat"));
    }
  };
  EveryKill(prepare, commit, check);
}

TEST_F(KilledCommit, FullDiskLeavesTargetAndBackupAndTheNextSaveSucceeds) {
  const Blocks previous = SaveNumber(20);
  const Blocks old = SaveNumber(21);
  ASSERT_EQ(Save("save.enc", previous), 0);
  ASSERT_EQ(Save("save.enc", old), 0);
  const Bytes targetBefore = FileBytes("save.enc");
  const Bytes backupBefore = FileBytes("backup_save_file.dat");
  std::mt19937 random(5);
  Bytes large(300000);
  for (uint8_t& byte : large) byte = static_cast<uint8_t>(random());
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int32_t result = Save("save.enc", {large});
    _exit(result == kResultCommitFailed ? 0 : 10 + (-result % 100));
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "EndSave did not report the failed write";
  EXPECT_EQ(FileBytes("save.enc"), targetBefore);
  EXPECT_EQ(FileBytes("backup_save_file.dat"), backupBefore);
  ASSERT_EQ(Save("save.enc", {large}), 0);
  Blocks read;
  ASSERT_EQ(Load("save.enc", read), 0);
  EXPECT_EQ(read, Blocks{large});
}

}  // namespace
}  // namespace savemanager::testing
