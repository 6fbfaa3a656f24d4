#pragma once

// Files for the online layer's tests: a temporary folder, whole-file reads and writes, and a
// write killed at each of its atomic steps in a forked child.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "host/atomic_write.h"

namespace kovo::online::testing {

class TempFolder {
 public:
  TempFolder() {
    char pattern[] = "/tmp/kovo-online-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = std::string(pattern) + "/";
  }
  ~TempFolder() {
    if (!path_.empty()) std::system(("rm -rf '" + path_ + "'").c_str());
  }
  // With the trailing "/".
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

inline bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

inline std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char chunk[4096];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, count);
  std::fclose(file);
  return bytes;
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

inline int stepsBeforeKill = 0;
inline void KillAtStep(const char*) {
  if (--stepsBeforeKill == 0) ::raise(SIGKILL);
}

// Runs write in a child killed at its n-th atomic-write step, for n = 1, 2, ... until a child
// completes; after each, the file must hold the old bytes or the new ones.
inline void ExpectKilledWritesLeaveOldOrNew(const std::string& path, const std::string& oldBytes,
                                            const std::string& newBytes, const std::function<void()>& write) {
  bool completed = false;
  for (int step = 1; step < 50 && !completed; ++step) {
    SCOPED_TRACE(step);
    WriteWholeFile(path, oldBytes);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      stepsBeforeKill = step;
      host::SetAtomicWriteStepHook(KillAtStep);
      write();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!completed) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    const std::string now = ReadWholeFile(path);
    EXPECT_TRUE(now == oldBytes || now == newBytes) << now;
    if (completed) {
      EXPECT_EQ(now, newBytes);
    }
  }
  EXPECT_TRUE(completed);
}

// The output of a shell command (its exit status in status when given).
inline std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char chunk[4096];
  size_t count;
  while ((count = std::fread(chunk, 1, sizeof(chunk), pipe)) > 0) output.append(chunk, count);
  const int result = ::pclose(pipe);
  if (status != nullptr) *status = result;
  return output;
}

}  // namespace kovo::online::testing
