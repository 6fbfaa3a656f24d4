#pragma once

// Test doubles of the online manager's neighbours that the running game installs for real (the
// promotion layer and the social framework): a promotion link that records what it is asked and
// a social framework that is only its callback queue.

#include <json/value.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "game/online/online_links.h"

namespace kovo::online::testing {

// Records each call of the promotion layer as a line in `calls`; the device language and the push
// token are the ones the test sets.
class RecordingPromotion : public PromotionLink {
 public:
  int32_t GetDeviceLanguageIndex() override { return languageIndex; }
  std::string GetPushToken() override { return pushToken; }
  void StartPromotionLayer() override { calls.push_back("start promotion"); }
  void ResumePromotionLayer() override { calls.push_back("resume promotion"); }
  void StartAdPartners() override { calls.push_back("start ad partners"); }
  void SetPayingUser(bool paying) override { calls.push_back(paying ? "paying user" : "not paying user"); }
  void RefreshBrowserNews() override { calls.push_back("refresh browser news"); }
  void CheckFreeCashReward(const char* source) override { calls.push_back(std::string("free cash ") + source); }
  void SetWelcomeScreenLanguage(int32_t index) override { calls.push_back("welcome language " + std::to_string(index)); }
  void EnterAppStore() override { calls.push_back("app store"); }
  void OpenReviewPage() override { calls.push_back("review page"); }
  void ReportConnectionStatus(const char* type, const char* status) override {
    calls.push_back(std::string("status ") + type + " " + status);
  }
  void ShowNativeAlertNoButton(const std::string& text) override { calls.push_back("server message " + text); }

  int32_t languageIndex = 0;
  std::string pushToken;
  std::vector<std::string> calls;
};

// A social framework that is only its callback queue (pumped at each update): it records the start
// it was handed and the inbox stream's listener, its profile never loads (so the login steps never
// run), the server time is the device clock and there is no inbox stream.
class QueueOnlySocialFramework : public SocialFrameworkLink {
 public:
  void Initialize(const FrameworkStart& start) override { started = start; }
  void Update(uint32_t dtMs) override {
    (void)dtMs;
    PumpCallbacks();
  }
  void Shutdown() override {}
  void QueueCallback(std::function<void()> call) override {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  void PumpCallbacks() override {
    std::deque<std::function<void()>> calls;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      calls.swap(calls_);
    }
    for (auto& call : calls) call();
  }
  void InitializeNetworks() override {}
  bool IsMainProfileLoaded() override { return false; }
  Json::Value GetProfileMember(const std::string& name) override {
    (void)name;
    return Json::Value();
  }
  bool IsBannedFromGame(Json::Value* ban) override {
    if (ban != nullptr) *ban = Json::Value();
    return false;
  }
  void SaveProfileMembers(const Json::Value& object) override { (void)object; }
  int32_t GetMainAccountType() override { return kAnonymousAccount; }
  int32_t GetServerTimeSeconds() override { return static_cast<int32_t>(std::time(nullptr)); }
  void ReconnectInboxStream() override {}
  void SetInboxStreamListener(std::function<void(int32_t event)> listener) override { inboxListener = std::move(listener); }

  FrameworkStart started;
  std::function<void(int32_t)> inboxListener;

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
};

}  // namespace kovo::online::testing
