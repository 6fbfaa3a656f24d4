#pragma once

// The game online manager's players link as its tests script it.

#include <functional>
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

  std::function<void(int32_t)> loginListener;
  std::vector<std::string> calls;
};

}  // namespace kovo::online
