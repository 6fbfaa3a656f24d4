#pragma once

// A profile over a save manager of its own in a temporary documents folder, with files that count
// the writes and can be told to fail them, and a writer of profile saves in the game's format.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <json/reader.h>
#include <json/writer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/profile/player_profile.h"
#include "game/profile/profile_save_files.h"
#include "libs/ostrum/source/ostrum.h"
#include "libs/savemanager/tests/save_fixture.h"

namespace kovo::profile::testing {

// The profile's files with a count of writes and a switch that fails them as a full disk would.
class CountingFiles : public ProfileSaveFiles {
 public:
  using ProfileSaveFiles::ProfileSaveFiles;
  int32_t Write(bool serverStamp, const std::string& stamp, const std::string& text) override {
    ++writes;
    if (failWrites) return savemanager::kResultCommitFailed;
    return ProfileSaveFiles::Write(serverStamp, stamp, text);
  }
  int writes = 0;
  bool failWrites = false;
};

inline Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  std::string errors;
  Json::CharReaderBuilder builder;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
  return value;
}

class ProfileFiles : public savemanager::testing::SaveFiles {
 protected:
  void SetUp() override {
    savemanager::testing::SaveFiles::SetUp();
    files = std::make_unique<CountingFiles>(manager.get());
  }
  void TearDown() override {
    files.reset();
    savemanager::testing::SaveFiles::TearDown();
  }

  // A profile over the fixture's files, its alerts collected.
  std::unique_ptr<PlayerProfile> MakeProfile() {
    auto profile = std::make_unique<PlayerProfile>();
    profile->SetSaveFiles(files.get());
    profile->SetAlertHook([this](const std::string& text) { alerts.push_back(text); });
    return profile;
  }

  // The threads of this process, this one included.
  static int ThreadCount() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return 1;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.' ? 1 : 0;
    ::closedir(tasks);
    return count;
  }

  // Runs the work in a child process killed at the step-th file step of its saves; true when the
  // child ran through without being killed.
  static bool RunKilledAtStep(int step, const std::function<void()>& work) {
    static std::atomic<int> stepsLeft{0};
    // A child forked while another thread holds a lock (the allocator's) would wait for it for ever:
    // the online client's shared web-tools thread, the only other thread here, is stopped first (it
    // starts again when next asked for), and a thread still on its way out (a worker whose job just
    // ended, ending its allocations) is waited for, a few seconds at most.
    ostrum::Ostrum::GetZkWebTools().Terminate();
    for (int waits = 0; waits < 600 && ThreadCount() > 1; ++waits) ::usleep(5000);
    const pid_t pid = ::fork();
    EXPECT_GE(pid, 0);
    if (pid < 0) return true;
    if (pid == 0) {
      stepsLeft = step;
      savemanager::SetCommitStepHook([](const char*) {
        if (stepsLeft.fetch_sub(1) == 1) ::kill(::getpid(), SIGKILL);
      });
      work();
      _exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    return WIFEXITED(status);
  }

  // The same for a change to a freshly loaded profile of the fixture's files.
  bool RunKilledAtStep(int step, const std::function<void(PlayerProfile&)>& change) {
    return RunKilledAtStep(step, std::function<void()>([&] {
                             auto profile = MakeProfile();
                             profile->Load();
                             change(*profile);
                           }));
  }

  // A save of the game's three blocks holding the document text.
  void WriteSave(const std::string& name, const std::string& documentText) {
    const std::string stamp = "2026-01-02 03:04:05";
    const auto* stampBytes = reinterpret_cast<const uint8_t*>(stamp.c_str());
    const auto* textBytes = reinterpret_cast<const uint8_t*>(documentText.c_str());
    // The texts with their terminating zero bytes, as the game writes them.
    const savemanager::testing::Blocks blocks{{0},
                                              savemanager::testing::Bytes(stampBytes, stampBytes + stamp.size() + 1),
                                              savemanager::testing::Bytes(textBytes, textBytes + documentText.size() + 1)};
    ASSERT_EQ(Save(name, blocks), 0);
  }
  void WriteSave(const std::string& name, const Json::Value& document) {
    WriteSave(name, Json::writeString(Json::StreamWriterBuilder(), document));
  }

  // The document of "save.enc" as the game reads it back.
  Json::Value SavedDocument() {
    Json::Value document;
    EXPECT_EQ(ProfileSaveFiles(manager.get()).Read(&document), 0);
    return document;
  }

  std::unique_ptr<CountingFiles> files;
  std::vector<std::string> alerts;
};

// A format-5 document with the given coins, play time and restores.
inline Json::Value Document(int coins, int playtime, int restores, int version = PlayerProfile::kFormatVersion) {
  Json::Value document(Json::objectValue);
  document["inventory"]["coins"] = coins;
  document["_inventoryItemState"] = Json::Value(Json::objectValue);
  document["total_playtime"] = playtime;
  document["_restoreCount"] = restores;
  if (version >= 0) document["_profileFormatVersion"] = version;
  return document;
}

}  // namespace kovo::profile::testing
