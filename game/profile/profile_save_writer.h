#pragma once

// Writes the profile's saves on a thread of its own. The game thread hands it a save's content,
// taken whole from the profile, and goes on with its frame; content handed over while an older one
// still waits replaces it, so the newest content is the one written. Each write is the save
// manager's atomic commit (the old file or the whole new one, never a part). From the moment
// content is handed over until it is written or replaced it counts as a write in progress
// (kovo::host::AtomicWritesInProgress), so a SIGTERM waits for it.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/atomic_write.h"

namespace kovo::profile {

class ProfileSaveFiles;

// One save of the document: the three blocks' content and what the log says of it.
struct ProfileSaveContent {
  // The profile's count of changes the content holds.
  uint64_t change = 0;
  bool serverStamp = false;
  std::string stamp;
  std::string text;
  std::string summary;
  // Where it is written; not owned.
  ProfileSaveFiles* files = nullptr;
};

// A finished write: the change count it held, and the files' result (0 or the save manager's error).
struct ProfileSaveOutcome {
  uint64_t change = 0;
  int32_t result = 0;
  std::string summary;
};

class ProfileSaveWriter {
 public:
  ProfileSaveWriter();
  // Writes the content still waiting, then stops the thread.
  ~ProfileSaveWriter();
  ProfileSaveWriter(const ProfileSaveWriter&) = delete;
  ProfileSaveWriter& operator=(const ProfileSaveWriter&) = delete;

  // Queues the content, replacing content that waits and is not yet begun.
  void Hand(ProfileSaveContent content);
  // Returns once everything handed over has been written.
  void Drain();
  // The writes finished since the last call, oldest first.
  std::vector<ProfileSaveOutcome> TakeOutcomes();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::optional<ProfileSaveContent> waiting_;
  bool writing_ = false;
  bool stopping_ = false;
  // Engaged while content waits or is being written.
  std::optional<kovo::host::QueuedAtomicWrite> inProgress_;
  std::vector<ProfileSaveOutcome> outcomes_;
  std::thread thread_;
};

}  // namespace kovo::profile
