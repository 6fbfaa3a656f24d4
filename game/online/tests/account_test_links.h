#pragma once

// The account managers' neighbours as the tests script and record them: friends lists and
// inboxes whose loads end when the test says so, a gift outlet that records what it is asked, a
// league that counts its refreshes, an event loader whose loads fail, and a main player that never
// logs in.

#include <json/value.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/online/friends_manager.h"
#include "game/online/gifts.h"
#include "game/online/identity_manager.h"
#include "game/online/inbox_watcher.h"
#include "game/online/tournament_reward.h"

namespace kovo::online::testing {

// A friends list whose ids and load outcome are scripted; a load ends when Finish is called.
class ScriptedFriendsList : public FriendsListLink {
 public:
  int32_t GetLoadStatus() override { return status; }
  void Load() override {
    status = kLoading;
    ++loads;
  }
  void Unload() override { status = kUnloaded; }
  std::vector<std::string> GetIds() override { return ids; }
  void SetLoadListener(std::function<void(bool)> listener) override { this->listener = std::move(listener); }
  void Finish(bool success) {
    status = success ? kLoaded : kLoadError;
    if (listener) listener(success);
  }

  int32_t status = kUnloaded;
  int32_t loads = 0;
  std::vector<std::string> ids;
  std::function<void(bool)> listener;
};

// Inboxes whose messages and load outcomes are scripted; a load ends when Finish is called.
class ScriptedInbox : public InboxLink {
 public:
  struct Box {
    bool loaded = false;
    bool loading = false;
    int32_t loads = 0;
    std::vector<InboxMessage> messages;
    // What the service holds: a load copies it; a successful save writes the box back.
    std::vector<InboxMessage> server;
    std::function<void(bool)> listener;
  };

  bool IsLoaded(bool secure) override { return box(secure).loaded; }
  void Load(bool secure) override {
    Box& target = box(secure);
    target.loading = true;
    ++target.loads;
  }
  void Unload(bool secure) override { box(secure).loaded = false; }
  std::vector<InboxMessage> GetMessages(bool secure) override { return box(secure).messages; }
  void RemoveMessage(bool secure, const std::string& id) override {
    std::vector<InboxMessage>& messages = box(secure).messages;
    messages.erase(std::remove_if(messages.begin(), messages.end(), [&](const InboxMessage& m) { return m.id == id; }),
                   messages.end());
  }
  int32_t SaveSecureInbox() override {
    ++saves;
    if (saveResult == 0) secure_.server = secure_.messages;
    return saveResult;
  }
  void SetLoadListener(bool secure, std::function<void(bool)> listener) override { box(secure).listener = std::move(listener); }
  void SetStreamMessageListener(std::function<void(int32_t, int32_t)> listener) override {
    ++streamRegistrations;
    streamListener = std::move(listener);
  }

  // Ends a running load of the box.
  void Finish(bool secure, bool success) {
    Box& target = box(secure);
    if (!target.loading) return;
    target.loading = false;
    if (success) {
      target.messages = target.server;
      target.loaded = true;
    }
    if (target.listener) target.listener(success);
  }
  // The server side: a new message, and what a load brings back.
  void AddServerMessage(bool secure, const InboxMessage& message) { box(secure).server.push_back(message); }
  Box& box(bool secure) { return secure ? secure_ : inbox_; }

  int32_t saveResult = 0;
  int32_t saves = 0;
  int32_t streamRegistrations = 0;
  std::function<void(int32_t, int32_t)> streamListener;

 private:
  Box inbox_;
  Box secure_;
};

// Records the tracking events and the gifts shown; without a main menu movie unless told.
class RecordingGiftOutlet : public GiftOutlet {
 public:
  void TrackGift(const GiftTrackingEvent& event) override { tracked.push_back(event); }
  void TrackPlayerStatus() override { ++playerStatusEvents; }
  bool ShowGift(const ShowGiftArgs& args) override {
    if (!hasMainMenu) return false;
    shown.push_back(args);
    return true;
  }
  void ShowAlert(const std::string& message, const std::string& button) override {
    alerts.push_back(message + "/" + button);
  }

  bool hasMainMenu = false;
  std::vector<GiftTrackingEvent> tracked;
  int32_t playerStatusEvents = 0;
  std::vector<ShowGiftArgs> shown;
  std::vector<std::string> alerts;
};

// No league event, no points; counts the checks and refreshes.
class CountingLeague : public LeagueLink {
 public:
  std::string GetEventId(int32_t index) override {
    (void)index;
    return std::string();
  }
  int32_t GetCurrentLeaguePoints() override { return 0; }
  void CheckCurrentEvent() override { ++checks; }
  void Refresh() override { ++refreshes; }
  int32_t checks = 0;
  int32_t refreshes = 0;
};

// Every load fails at once, so a claim goes on with the event's fields empty.
class FailingEventLoader : public EventLoaderLink {
 public:
  void LoadEvent(const std::string& eventId, std::function<void(bool, const TournamentEventInfo&)> done) override {
    (void)eventId;
    done(false, TournamentEventInfo());
  }
};

// The main player never logs in, so no check runs; every account call fails.
class LoggedOutIdentity : public IdentityLink {
 public:
  void Register(IdentityManager* manager) override { registered = manager; }
  bool IsMainProfileLoaded() override { return false; }
  int32_t GetMainLoginStatus() override { return kLoggedOut; }
  void StartMainLogin() override {}
  void LogoutMain() override {}
  std::vector<std::string> GetMainCredentials() override { return {}; }
  void AddMainCredential(const std::string&) override {}
  int32_t GetMainAccountType() override { return 19; }
  bool IsDeviceUserLoggedIn() override { return false; }
  void LinkDeviceUserToMain() override {}
  void LinkNetworkUserToMain(int32_t) override {}
  std::string GetNetworkUserId(int32_t) override { return std::string(); }
  std::string GetNetworkSecret(int32_t) override { return std::string(); }
  int32_t GetNetworkLoginStatus(int32_t) override { return kLoggedOut; }
  void StartNetworkLogin(int32_t) override {}
  void LogoutNetwork(int32_t) override {}
  bool IsNetworkProfileLoaded(int32_t) override { return false; }
  bool IsNetworkProfileUnloaded(int32_t) override { return false; }
  void LoadNetworkProfile(int32_t) override {}
  std::string GetNetworkProfileName(int32_t) override { return std::string(); }
  socialframework::User* GetMainUser() override { return nullptr; }
  socialframework::User* GetNetworkUser(int32_t) override { return nullptr; }
  void SetMainProfileFromNetwork(int32_t) override {}
  void ReloadMainFriends() override {}
  bool IsNetworkLoggedIn(int32_t) override { return false; }
  void SaveSocialTokenToGameCenterCloud() override {}
  std::string GetFrameworkScope() override { return std::string(); }
  void GetProfile(int32_t, const std::string&, std::function<void(int32_t, const Json::Value&)> done) override {
    done(-1, Json::Value(Json::arrayValue));
  }
  void GetDeviceCredential(std::string& userName, std::string& password) override {
    userName.clear();
    password.clear();
  }
  int32_t LinkCredential(const std::string&, const std::string&, int32_t, int32_t, const std::string&) override {
    return -1;
  }
  void ForgetToken(int32_t) override {}
  int32_t Authorize(const std::string&, int32_t) override { return -1; }
  int32_t Login(int32_t, const std::string&, const std::string&, const std::string&) override { return -1; }
  int32_t AuthorizeWithCredentials(const std::string&, int32_t, const std::string&, const std::string&) override {
    return -1;
  }
  int32_t ImportAccount(int32_t, const std::string&, const std::string&) override { return -1; }
  int32_t UpdateAccount(int32_t, const std::string&, const std::string&, const std::string&) override { return -1; }

  IdentityManager* registered = nullptr;
};

}  // namespace kovo::online::testing
