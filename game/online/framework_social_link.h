#pragma once

// The online manager's link to the social framework: its start with the game's identity, its
// frame update (which also hands the online client's queued answers to the game thread), its end,
// the network sign-ins after the client's start, the main player and the server clock. The
// manager's own answers wait in a queue of this link, pumped by the same update.

#include <deque>
#include <functional>
#include <mutex>

#include "game/online/framework_user_listener.h"
#include "game/online/online_links.h"
#include "social_framework/inbox_stream.h"

namespace kovo::online {

class FrameworkSocialLink : public SocialFrameworkLink {
 public:
  FrameworkSocialLink();

  void Initialize(const FrameworkStart& start) override;
  void Update(uint32_t dtMs) override;
  // Ends the framework (its users, caches and bridge) and lets go of the online client.
  void Shutdown() override;
  void QueueCallback(std::function<void()> call) override;
  void PumpCallbacks() override;
  void InitializeNetworks() override;
  bool IsMainProfileLoaded() override;
  // A member of the main player's standard profile once loaded (null before, or when missing).
  Json::Value GetProfileMember(const std::string& name) override;
  bool IsBannedFromGame(Json::Value* ban) override;
  // Through the main player's standard profile, which reports a save while not loaded as failed;
  // nothing without a main player.
  void SaveProfileMembers(const Json::Value& object) override;
  int32_t GetMainAccountType() override;
  // The framework's server clock once it has loaded, else the device clock.
  int32_t GetServerTimeSeconds() override;
  // Starts the framework's inbox stream when it is not connected, its attempts reset.
  void ReconnectInboxStream() override;
  // The stream's connection events 0, 1 and 2 reach the listener, on the stream of the framework
  // that runs now and again on the stream of a framework started later.
  void SetInboxStreamListener(std::function<void(int32_t event)> listener) override;

 private:
  bool initialized_ = false;
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
  using StreamRecord = FrameworkEventRecord<socialframework::InboxStreamResult>;
  static int32_t OnStreamEvent(void* record, int32_t event);
  static int32_t OnStreamOpened(void* record, int32_t success, const socialframework::InboxStreamResult* data);
  static int32_t OnStreamOpenFailed(void* record, int32_t success, const socialframework::InboxStreamResult* data);
  static int32_t OnStreamClosed(void* record, int32_t success, const socialframework::InboxStreamResult* data);
  // The stream of the running framework, the records attached; null without one.
  socialframework::InboxStream* Stream();

  std::function<void(int32_t)> inboxListener_;
  StreamRecord streamOpened_;
  StreamRecord streamOpenFailed_;
  StreamRecord streamClosed_;
};

}  // namespace kovo::online
