/*
 * Sets up an online manager whose collaborators are doubles the test controls, and drives it frame
 * by frame until work done on the pool's workers shows its effect. The doubles answer at once from
 * values set beforehand and log what they were asked as plain text, so a test can compare both
 * calls and arguments. The scripted client is called from workers, so its log sits behind a mutex.
 * The dialog bridge and the online settings are process-wide: set-up replaces them and tear-down
 * takes the replacements out again. A test makes its manager with Make or Started before it calls
 * UpdateUntil.
 */
#pragma once

// The online manager under a test subclass, its other neighbours as recording doubles, a scripted
// online client, a recording dialog bridge and the loopback services for the data-center lookup.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/app/flash_ui_bridge.h"
#include "game/online/online_manager.h"
#include "game/online/online_settings.h"
#include "game/online/tests/online_layer_service.h"
#include "game/online/tests/online_test_doubles.h"
#include "game/online/tests/online_test_files.h"
#include "libs/ostrum/source/ostrum.h"
#include "game/online/tests/recording_online_managers.h"
#include "social_framework/standard_profile.h"

namespace kovo::online::testing {

// The online client as the scenario needs it; blocking calls run on task workers.
class ScriptedClient : public OnlineClientLink {
 private:
  // Returns by value, so a list or string is copied while the lock is held and the caller's copy
  // is unaffected by later changes.
  template <class F>
  auto Locked(F f) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return f();
  }
  void Record(const std::string& call) {
    Locked([&] {
      calls.push_back(call);
      return 0;
    });
  }
  // The caller holds the lock and has checked that a result is left, since front() on an empty
  // vector is undefined.
  int32_t PopSend() {
    const int32_t result = sendResults.front();
    sendResults.erase(sendResults.begin());
    return result;
  }
  std::recursive_mutex mutex_;
  std::vector<std::string> calls;

 public:
  std::string GetDeviceCountry() override { return Locked([&] { return deviceCountry; }); }
  std::string GetDeviceModel() override { return deviceModel; }
  void Initialize(const std::string& clientId, const std::string& dataCenter, const std::string& country,
                  Answer answer) override {
    // Logged before the answer runs, so code triggered by the answer already finds this call in
    // the log. The answer arrives inside the call, before Initialize returns.
    Record("initialize " + clientId + " " + dataCenter + " " + country);
    answer(initializeResult);
  }
  int32_t AuthorizeAnonymous(const std::string& scope, const std::string& language, const std::string& country,
                             Answer answer) override {
    Record("authorize anonymous [" + scope + "] " + language + " " + country);
    // A call that fails outright gets no answer: with authorizeCallResult at 5 the caller sees 5
    // returned and its callback never runs. With 0 the callback gets 0 before the return.
    if (authorizeCallResult == 0) answer(0);
    return authorizeCallResult;
  }
  std::string GetVersionStatus() override { return versionStatus; }
  std::string GetAccessToken(int32_t accountType) override {
    (void)accountType;
    return Locked([&] { return accessToken; });
  }
  int32_t GetServiceUrl(const std::string& name, std::string& out) override {
    Record("service url " + name);
    // The address is built from the name alone. For "tessary" it is the one Started looks for in
    // the recorded enable calls.
    out = "https://locator.test/" + name;
    return 0;
  }
  int32_t GetRefreshToken(int32_t accountType, std::string& out) override {
    // The hook comes before the log entry, so while a test holds the worker here the read does not
    // yet show in Calls().
    if (beforeRefresh) beforeRefresh();
    Record("get refresh token " + std::to_string(accountType));
    // Filled in even when refreshTokenResult is an error, so a caller has to go by the result and
    // not by the text.
    out = "refresh-1";
    return refreshTokenResult;
  }
  // Success leaves accessToken as it was; a test that wants the refresh to bring a new token calls
  // SetAccessToken itself.
  int32_t RefreshToken(const std::string& refreshToken, const std::string& scope) override {
    (void)scope;
    Record("refresh " + refreshToken);
    return refreshResult;
  }
  int32_t Authorize(const std::string& scope, int32_t accountType) override {
    (void)scope;
    Record("authorize " + std::to_string(accountType));
    return 0;
  }
  void ForgetToken(int32_t accountType) override { Record("forget token " + std::to_string(accountType)); }
  int32_t AuthorizeWithLanguage(const std::string& scope, int32_t accountType, const std::string& language) override {
    (void)scope;
    Record("authorize " + std::to_string(accountType) + " language " + language);
    return languageAuthorizeResult;
  }
  int32_t GetAsset(const std::string& name, std::string& out) override {
    Record("asset " + name);
    const auto found = assets.find(name);
    // A name the test did not add answers 404 and leaves the output untouched.
    if (found == assets.end()) return 404;
    out = found->second;
    return 0;
  }
  int32_t SendMessage(int32_t accountType, int32_t transport, const std::string& userName, int32_t credentialType,
                      const std::string& payload) override {
    Record("send " + std::to_string(accountType) + " " + std::to_string(transport) + " " + userName + " " +
           std::to_string(credentialType) + " " + payload);
    // Results are used up in order, then every send succeeds: with sendResults {500, 0} the first
    // send returns 500, the second 0, and later ones 0 because the list is empty.
    return Locked([&] { return sendResults.empty() ? 0 : PopSend(); });
  }
  void SetSecureValue(const char* name, const std::string& value) override {
    Record(std::string("secure ") + name + "=" + value);
  }
  void RegisterPushEndpoint(int32_t accountType, const std::string& pushToken) override {
    Record("register endpoint " + std::to_string(accountType) + " " + pushToken);
  }
  // Not scripted: this hands out the client library's own web tools.
  zkwebtools::ZkWebTools& GetWebTools() override { return ostrum::Ostrum::GetZkWebTools(); }
  // Independent of Initialize, which does not set the flag; the test sets it.
  bool IsClientInitialized() override { return clientInitialized; }
  int32_t GetFeeds(int32_t accountType, const std::string& year, const std::string& month, const std::string& day,
                   std::string& out) override {
    Record("feeds " + std::to_string(accountType) + " " + year + "-" + month + "-" + day);
    out = feed;
    return feedResult;
  }

  std::vector<std::string> Calls() {
    return Locked([&] { return calls; });
  }
  // Compares whole entries, so counting "authorize 19" leaves out "authorize 19 language de".
  int Count(const std::string& call) {
    return Locked([&] { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); });
  }
  void ClearCalls() {
    Locked([&] {
      calls.clear();
      return 0;
    });
  }
  void SetAccessToken(const std::string& token) {
    Locked([&] {
      accessToken = token;
      return 0;
    });
  }

  // The scripted answers. Apart from the access token, which has a locked setter, they are written
  // directly, so set them before starting work that reads them.
  std::string deviceCountry = "DE";
  std::string deviceModel = "iPhone5,2";
  int32_t initializeResult = 0;
  int32_t authorizeCallResult = 0;
  std::string versionStatus = "Info Unavailable";
  std::string accessToken = "token-19";
  int32_t refreshTokenResult = 0;
  int32_t refreshResult = 0;
  int32_t languageAuthorizeResult = 0;
  std::map<std::string, std::string> assets;
  std::vector<int32_t> sendResults;
  bool clientInitialized = false;
  // Runs on the worker before the refresh-token read (a test holds the check there).
  std::function<void()> beforeRefresh;
  std::string feed;
  int32_t feedResult = 0;

};

// The dialogs the manager shows; Press runs a button as the player would.
class RecordingDialogs : public NativeUIBridge {
 public:
  void ShowAlert(const std::string& message, const std::string& button, AlertFunctor* functor) override {
    shown.push_back("alert [" + message + "] " + button);
    first = functor;
    // Clears the second button of an earlier dialog, so it cannot be taken for one of this
    // alert's.
    second = nullptr;
  }
  void ShowDialog(const std::string& message, const std::string& button1, const std::string& button2,
                  AlertFunctor* functor1, AlertFunctor* functor2) override {
    shown.push_back("dialog [" + message + "] " + button1 + " " + button2);
    first = functor1;
    second = functor2;
  }
  void PressFirst() {
    // The functor is neither deleted nor forgotten here: it must still exist when pressed, and a
    // second press invokes it again.
    if (first != nullptr) first->Invoke();
  }
  std::vector<std::string> shown;
  AlertFunctor* first = nullptr;
  AlertFunctor* second = nullptr;
};

// A framework stand-in whose profile the test loads and fills.
class TestFramework : public QueueOnlySocialFramework {
 public:
  void Update(uint32_t dtMs) override {
    calls.push_back("framework update " + std::to_string(dtMs));
    // Handed on after logging, so the base class still does its own work; InitializeNetworks, by
    // contrast, is only logged.
    QueueOnlySocialFramework::Update(dtMs);
  }
  void PumpCallbacks() override {
    calls.push_back("pump callbacks");
    QueueOnlySocialFramework::PumpCallbacks();
  }
  void InitializeNetworks() override { calls.push_back("initialize networks"); }
  bool IsMainProfileLoaded() override { return profileLoaded; }
  // Indexing a non-const Json value adds a missing member as null, so reading an absent name
  // leaves that key in the profile.
  Json::Value GetProfileMember(const std::string& name) override { return profile[name]; }
  // The standard profile's own rule, on the test's profile.
  bool IsBannedFromGame(Json::Value* ban) override { return socialframework::ReadGameBan(profile, ban); }
  void SaveProfileMembers(const Json::Value& object) override {
    // Replaces whole top-level members without merging: saving {"inventory":{"cash":5}} over an
    // inventory with cash and coins drops the coins.
    for (const std::string& key : object.getMemberNames()) profile[key] = object[key];
  }
  int32_t GetServerTimeSeconds() override { return serverTime.load(); }
  void ReconnectInboxStream() override { calls.push_back("reconnect inbox"); }

  bool profileLoaded = false;
  Json::Value profile{Json::objectValue};
  // Atomic, so a test can move the time while another thread reads it.
  std::atomic<int32_t> serverTime{1000};
  std::vector<std::string> calls;
};

// Turns the manager's overridable hooks into records. The ban and post-init overrides do not call
// the base class, so its handling of them does not run in these tests.
class TestOnlineManager : public OnlineManager {
 public:
  using OnlineManager::OnlineManager;
  void OnBanStatus(int32_t kind, bool banned) override {
    bans.push_back(std::to_string(kind) + (banned ? " banned" : " not banned"));
  }
  void PostInit() override { postInits++; }
  // The layer's own tests run without clans.
  ClanFactory* CreateClanFactory() override { return nullptr; }
  std::vector<std::string> bans;
  int postInits = 0;
};

// Updates the manager a frame at a time until the condition holds. The bound is generous (the
// start-up runs on the pool's workers, and a loaded machine is slow), so only a fault reaches it.
template <class Manager, class Condition>
bool UpdateManagerUntil(Manager& online, Condition condition) {
  // 30000 frames with 2 ms of sleep each give at least 60 seconds. The condition is tested before
  // the update, so one that already holds leaves the manager untouched.
  for (int frame = 0; frame < 30000; ++frame) {
    if (condition()) return true;
    online.Update(33);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Catches a condition that the last update made true.
  return condition();
}

class OnlineManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FlashUIBridge::Set(&dialogs);
    neighbours.client = &client;
    neighbours.framework = &framework;
    neighbours.managers = &managers;
    neighbours.promotion = &promotion;
    neighbours.pool = &pool;
    neighbours.documentsFolder = folder.Path();
    OnlineSettings& settings = GetOnlineSettings();
    // Copied before the lines below overwrite the process-wide settings, so that TearDown can put
    // them back.
    saved = settings;
    OnlineLayerService& service = OnlineLayerService::Get();
    settings.locatorHost = "127.0.0.1";
    settings.locatorPort = service.PlainPort();
    settings.portalHostPattern = "127.0.0.1";
    settings.portalPort = service.TlsPort();
    // The service lives as long as the test binary, so answers scripted by an earlier case would
    // otherwise remain.
    service.Clear();
  }
  void TearDown() override {
    // The manager goes first, while the doubles it points to still exist. The pool is then shut
    // down before the doubles are destroyed, as its tasks may call them.
    manager.reset();
    pool.Shutdown();
    FlashUIBridge::Set(nullptr);
    GetOnlineSettings() = saved;
  }

  OnlineManager::InitParams Params() {
    OnlineManager::InitParams params;
    params.scope = "config storage";
    params.withClanManager = true;
    params.identityFields = {"", "level,inventory.cash,inventory.coins"};
    params.friendsFields = {"randomFriends", "credential,level"};
    return params;
  }
  TestOnlineManager& Make() {
    // The new manager is built before the old one is destroyed, and references from an earlier
    // Make are then invalid. Change neighbours before this call, since they are passed at
    // construction.
    manager = std::make_unique<TestOnlineManager>(neighbours);
    return *manager;
  }
  void CacheDataCenter(const std::string& name) { WriteWholeFile(folder.File("datacenter"), name); }
  // Updates until the condition holds, bounded by frames: at least a minute of real time, which the
  // loopback services' answers take on a loaded machine.
  template <class Condition>
  bool UpdateUntil(Condition condition, uint32_t dtMs = 33, int frames = 30000) {
    for (int frame = 0; frame < frames; ++frame) {
      // Unlike UpdateManagerUntil, this updates before testing, so at least one frame runs. By
      // default each 2 ms sleep counts as 33 ms for the manager, so its timers run far ahead of
      // real time.
      manager->Update(dtMs);
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
  }
  // A started client: a cached data center, Init and the start result delivered.
  TestOnlineManager& Started() {
    // Written before Init, so the start finds the cached name in the documents folder.
    CacheDataCenter("eu-west");
    TestOnlineManager& online = Make();
    online.Init(Params());
    // The asset manager is enabled through the managers link, or through the asset link of the
    // account managers a test installs as its managers.
    EXPECT_TRUE(UpdateUntil([&] {
      // Waits for the enable call as well as the start, so it is already logged when the test body
      // begins. On a timeout the expectation fails but the test carries on with the manager as it
      // is.
      return online.IsOnlineStarted() &&
             (std::count(managers.calls.begin(), managers.calls.end(), "enable asset manager https://locator.test/tessary") > 0 ||
              std::count(contentAssets.calls.begin(), contentAssets.calls.end(), "enable https://locator.test/tessary") > 0);
    }));
    return online;
  }

  TempFolder folder;
  // Declared before the doubles and so destroyed after them, which is why TearDown shuts it down
  // explicitly.
  TaskThread pool;
  ScriptedClient client;
  TestFramework framework;
  RecordingOnlineManagers managers;
  RecordingContentAssets contentAssets;
  RecordingPromotion promotion;
  RecordingDialogs dialogs;
  OnlineNeighbours neighbours;
  OnlineSettings saved;
  // Null until Make or Started; UpdateUntil uses it unchecked.
  std::unique_ptr<TestOnlineManager> manager;
};

}  // namespace kovo::online::testing
