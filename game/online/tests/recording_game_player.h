#pragma once

// The game online manager's players link as its tests script it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "game/online/game_online_links.h"

namespace kovo::online {

// A player that never logs in unless a test makes it; records what it is asked.
class RecordingGamePlayer : public GamePlayerLink {
 public:
  bool IsFrameworkReady() override { return false; }
  bool IsSocialRequestPending() override { return false; }
  bool IsMainPlayerLoggedIn() override { return false; }
  bool IsMainPlayerLoginIdle() override { return true; }
  bool IsAnonymousUserLoggedIn() override { return false; }
  void LoginAnonymousUser() override { calls.push_back("login anonymous"); }
  void LinkAnonymousUser() override { calls.push_back("link anonymous"); }
  void LinkCurrentNetworkUser() override { calls.push_back("link current"); }
  void SetLoginListener(std::function<void(int32_t)> listener) override { loginListener = std::move(listener); }
  int32_t InitUserProfile(int32_t accountType) override {
    calls.push_back("init user profile " + std::to_string(accountType));
    return -1;
  }
  std::string GetUserProfileField(const std::string& name) override {
    (void)name;
    return std::string();
  }
  void SetUserProfileField(const std::string& name, const std::string& value) override {
    calls.push_back("set " + name + " " + value);
  }
  void SendDeviceInfo(const std::string& country, const std::string& languageCode) override {
    calls.push_back("device info " + country + " " + languageCode);
  }
  void LoadStandardProfile() override { calls.push_back("load standard profile"); }
  void LoadProfile() override { calls.push_back("load profile"); }
  bool IsNicknameReady() override { return nicknameReady; }
  void SelectPreferredCredential() override { calls.push_back("select preferred credential"); }
  std::string GetSocialCredential() override { return socialCredential; }
  std::string GetProfileName() override { return profileName; }
  void RenameProfile(const std::string& name) override {
    calls.push_back("rename profile " + name);
    profileName = name;
  }
  // On a worker of the task pool: recorded apart from the game thread's calls.
  int32_t UpdateStandardProfile(int32_t accountType, const std::string& userName, const std::string& languageCode,
                                const std::string& country) override {
    std::unique_lock<std::mutex> hold(updatesMutex);
    updates.push_back(std::to_string(accountType) + " " + userName + " " + languageCode + " " + country);
    // A generous bound only keeps a broken test from hanging.
    updatesReleased.wait_for(hold, std::chrono::minutes(2), [this] { return !holdUpdates; });
    return updateResult;
  }
  // While held, an update's answer waits on the worker until released.
  void HoldUpdates() {
    const std::lock_guard<std::mutex> hold(updatesMutex);
    holdUpdates = true;
  }
  void ReleaseUpdates() {
    {
      const std::lock_guard<std::mutex> hold(updatesMutex);
      holdUpdates = false;
    }
    updatesReleased.notify_all();
  }
  std::vector<std::string> Updates() {
    const std::lock_guard<std::mutex> hold(updatesMutex);
    return updates;
  }

  std::function<void(int32_t)> loginListener;
  std::vector<std::string> calls;
  bool nicknameReady = false;
  std::string socialCredential;
  std::string profileName;
  // Set before the update is queued.
  int32_t updateResult = 0;
  std::mutex updatesMutex;
  std::condition_variable updatesReleased;
  bool holdUpdates = false;
  std::vector<std::string> updates;
};

}  // namespace kovo::online
