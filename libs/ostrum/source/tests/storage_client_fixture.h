#pragma once

// The initialised client against the loopback services, with the authentication, storage and
// messaging services located there and the secure storage in memory. Each case can forget the
// client's tokens so that the scope it asks for reaches the authentication service.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/tests/auth_fixture.h"
#include "libs/ostrum/source/tests/identity_fixture.h"
#include "libs/ostrum/source/tests/online_service.h"

namespace ostrum::testing {

inline constexpr int32_t kDevice = BaseServiceManager::kAnonymous;
inline constexpr int32_t kStorageSignedOut = 10;

class StorageClient : public IdentityStores {
 public:
  void SetUp() override {
    IdentityStores::SetUp();
    ASSERT_TRUE(OnlineService::Get().IsRunning());
    setenv(kConfigHostVariable, "127.0.0.1", 1);
    setenv(kConfigPortVariable, std::to_string(OnlineService::Get().TlsPort()).c_str(), 1);
    OnlineService& service = OnlineService::Get();
    service.SetConfigHold(0);
    service.SetConfig("{\"tessary\":\"" + service.TlsUrl("") + "\"}");
    for (const char* name : {"auth", "storage", "message"}) service.SetLocate(name, service.Base());
    service.ClearAuth();
    service.ClearStore();
    client = Ostrum::GetInstance();
    std::string response;
    ASSERT_EQ(client->Initialize("client", &response, 0, nullptr, nullptr), 0);
    storage = &client->GetPellisApi();
    messaging = &client->GetKesslinApi();
  }
  void TearDown() override {
    ShutDown();
    unsetenv(kConfigHostVariable);
    unsetenv(kConfigPortVariable);
    IdentityStores::TearDown();
  }
  // Ends the client: every queued call has completed (run or cancelled) afterwards.
  void ShutDown() {
    if (client == nullptr) return;
    client->m_usageCount = 0;
    Ostrum::Shutdown();
    client = nullptr;
  }
  // The next operation authorizes afresh.
  void ForgetTokens() {
    if (std::shared_ptr<Tolvek> tolvek = client->GetTolvekApi().GetTolvek()) {
      tolvek->InvalidateToken(kDevice);
      tolvek->InvalidateToken(kStorageSignedOut);
    }
  }
  // The scope of the last authorize request since `since` entries of the log; "<none>" without one.
  static std::string ScopeAskedSince(size_t since) {
    const Json::Value log = OnlineService::Get().AuthLog();
    std::string scope = "<none>";
    for (Json::ArrayIndex i = static_cast<Json::ArrayIndex>(since); i < log.size(); ++i) {
      if (log[i]["path"].asString() == "/authorize") scope = FormValue(log[i]["body"].asString(), "scope");
    }
    return scope;
  }
  static size_t AuthLogSize() { return OnlineService::Get().AuthLog().size(); }
  static size_t StoreLogSize() { return OnlineService::Get().StoreLog().size(); }
  static Json::Value LastStore() {
    const Json::Value log = OnlineService::Get().StoreLog();
    return log.empty() ? Json::Value() : log[log.size() - 1];
  }
  // The user name the services know the anonymous device account by.
  static std::string DeviceUser() {
    const Json::Value log = OnlineService::Get().AuthLog();
    for (const Json::Value& record : log) {
      if (record["path"].asString() == "/authorize") return FormValue(record["body"].asString(), "username");
    }
    return "";
  }
  // A token the services take for the device account, obtained through the client.
  std::string DeviceToken(const std::string& scope = "storage") {
    EXPECT_EQ(client->Authorize(scope, kDevice, 0, nullptr, nullptr), 0);
    return client->GetTolvekToken(kDevice);
  }

  Ostrum* client = nullptr;
  Ostrum_Pellis* storage = nullptr;
  Ostrum_Kesslin* messaging = nullptr;
};

// Completions of queued calls: (operation code, result) pairs.
struct Completions {
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> calls;
  static void Record(int32_t code, const std::string&, int32_t result, void* data) {
    auto* self = static_cast<Completions*>(data);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->calls.emplace_back(code, result);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
  }
  // Waits for the n-th completion (the watchdog of the test ends a run that never gets it).
  std::pair<int32_t, int32_t> WaitFor(size_t n) {
    while (true) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (calls.size() >= n) return calls[n - 1];
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
};

}  // namespace ostrum::testing
