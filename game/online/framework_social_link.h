#pragma once

// The online manager's link to the social framework: its start with the game's identity, its
// frame update (which also hands the online client's queued answers to the game thread), its end,
// the network sign-ins after the client's start, the main player and the server clock. The
// manager's own answers wait in a queue of this link, pumped by the same update.

#include <deque>
#include <functional>
#include <mutex>

#include "game/online/online_links.h"

namespace kovo::online {

class FrameworkSocialLink : public SocialFrameworkLink {
 public:
  void Initialize(const FrameworkStart& start) override;
  void Update(uint32_t dtMs) override;
  // Ends the framework (its users, caches and bridge) and lets go of the online client.
  void Shutdown() override;
  void QueueCallback(std::function<void()> call) override;
  void PumpCallbacks() override;
  void InitializeNetworks() override;
  bool IsMainProfileLoaded() override;
  // The standard profile's members are not read yet (the framework's profiles are not built).
  Json::Value GetProfileMember(const std::string& name) override;
  int32_t GetMainAccountType() override;
  // The framework's server clock once it has loaded, else the device clock.
  int32_t GetServerTimeSeconds() override;
  // The framework's inbox stream is not built: nothing to reconnect, no events.
  void ReconnectInboxStream() override {}
  void SetInboxStreamListener(std::function<void(int32_t event)> listener) override { inboxListener_ = std::move(listener); }

 private:
  bool initialized_ = false;
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
  std::function<void(int32_t)> inboxListener_;
};

}  // namespace kovo::online
