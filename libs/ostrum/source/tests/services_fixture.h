#pragma once

// The initialised client against the loopback services, with the authentication service and the
// REST services (assets, leaderboards, feeds, alerts, transactions, social) located there, each below its
// own path prefix; the secure storage in memory.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "libs/ostrum/source/ostrum.h"
#include "libs/ostrum/source/tests/identity_fixture.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/ostrum/source/tests/watchdog.h"

namespace ostrum::testing {

inline constexpr int32_t kAnonymous = BaseServiceManager::kAnonymous;
inline constexpr int32_t kSignedOut = 6;  // "zklive", never signed in here

inline OnlineService& Service() { return OnlineService::Get(); }

class Services : public IdentityStores {
 protected:
  void SetUp() override {
    IdentityStores::SetUp();
    ASSERT_TRUE(Service().IsRunning());
    setenv(kConfigHostVariable, "127.0.0.1", 1);
    setenv(kConfigPortVariable, std::to_string(Service().TlsPort()).c_str(), 1);
    Service().SetConfigHold(0);
    Service().SetConfig("{\"tessary\":\"" + Service().TlsUrl("") + "\"}");
    Service().SetLocate("auth", Service().Base());
    for (const auto& [name, prefix] : Located()) Service().SetLocate(name, Service().Base() + prefix);
    Service().ClearAuth();
    Service().ClearServices();
    client = Ostrum::GetInstance();
    std::string response;
    ASSERT_EQ(client->Initialize("client", &response, 0, nullptr, nullptr), 0);
  }
  void TearDown() override {
    Ostrum::GetInstance()->m_usageCount = 0;
    Ostrum::Shutdown();
    unsetenv(kConfigHostVariable);
    unsetenv(kConfigPortVariable);
    IdentityStores::TearDown();
  }

  static std::vector<std::pair<std::string, std::string>> Located() {
    return {{"asset", "/lyrra"}, {"leaderboard", "/dunmere"}, {"feeds", "/sendra"}, {"alert", "/vantis"},
            {"transaction", "/calvet"}, {"social", "/maravel"}};
  }
  // The last request of the REST services (null when none came).
  static Json::Value Last() {
    const Json::Value log = Service().ServiceLog();
    return log.empty() ? Json::Value() : log[log.size() - 1];
  }
  static size_t Sent() { return Service().ServiceLog().size(); }
  // A stream's caller is released once the transfer runs, which may be before the service has
  // read the request.
  static void WaitUntilSent(size_t count) {
    while (Sent() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The parameter text of a record: the query, or the form body of a POST.
  static std::string Params(const Json::Value& record) {
    return record["method"].asString() == "POST" ? record["body"].asString() : record["query"].asString();
  }
  // What follows "access_token=" and the token; the whole text when it does not start so.
  static std::string AfterToken(const std::string& params) {
    static const std::string kStart = "access_token=";
    if (params.compare(0, kStart.size(), kStart) != 0) return params;
    const size_t next = params.find('&');
    return next == std::string::npos ? std::string() : params.substr(next);
  }
  static std::string Header(const Json::Value& record, const std::string& name) {
    for (const Json::Value& pair : record["headers"]) {
      if (pair[0].asString() == name) return pair[1].asString();
    }
    return "<absent>";
  }

  Ostrum* client = nullptr;
};

// The completions of queued calls.
struct Completion {
  std::mutex mutex;
  std::vector<std::pair<int32_t, int32_t>> calls;  // operation code, result
  static void Record(int32_t code, const std::string&, int32_t result, void* data) {
    auto* self = static_cast<Completion*>(data);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->calls.emplace_back(code, result);
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.size();
  }
  void WaitFor(size_t count) {
    while (Count() < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::pair<int32_t, int32_t> At(size_t index) {
    std::lock_guard<std::mutex> lock(mutex);
    return calls.at(index);
  }
};

// What an alert callback heard: kind and text, in order.
struct AlertLog {
  std::mutex mutex;
  std::vector<std::pair<int32_t, std::string>> reports;
  static void Record(int32_t kind, std::string* text, void* data) {
    auto* self = static_cast<AlertLog*>(data);
    std::lock_guard<std::mutex> lock(self->mutex);
    self->reports.emplace_back(kind, *text);
  }
  size_t Count(int32_t kind) {
    std::lock_guard<std::mutex> lock(mutex);
    size_t count = 0;
    for (const auto& report : reports) count += report.first == kind ? 1 : 0;
    return count;
  }
  void WaitFor(int32_t kind, size_t count) {
    while (Count(kind) < count) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<std::pair<int32_t, std::string>> All() {
    std::lock_guard<std::mutex> lock(mutex);
    return reports;
  }
};

}  // namespace ostrum::testing
