#pragma once

// The profile's online copy at the online client's storage service in the running game. Game
// thread only.

#include <cstdint>
#include <string>

#include "game/profile/player_profile.h"

namespace kovo::profile {

// The profile's online copy over the online client's storage service, with the main player's
// account (anonymous without one), and the main player's standard profile; the customer-care
// downloads through the save manager. The calls run as tasks of the online layer's pool, a call
// whose transfer is aborted at most three times. Nothing is sent before the client has started or
// without a main player's standard profile.
class StorageOnlineCopy final : public ProfileOnlineCopy {
 public:
  // A failure is logged; nothing else waits for it.
  void SendStorageRequest(const std::string& selector, const std::string& operation,
                          const Json::Value& object) override;
  void SaveToStandardProfile(const Json::Value& object) override;
  void RequestVisibility(VisibilityDone done) override;
  void SendVisibility(const Json::Value& visibility) override;
  void DownloadRestore(const Json::Value& message, RestoreDone done) override;
  void DeleteStoredProfile(DeleteDone done) override;
  void ReplaceStoredProfile(int32_t accountType, const Json::Value& replacement) override;
};

}  // namespace kovo::profile
