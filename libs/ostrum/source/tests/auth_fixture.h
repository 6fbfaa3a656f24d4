#pragma once

// The authentication layer against the loopback service, with both clocks in the test's hand and
// the secure storage in memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "libs/ostrum/source/tests/identity_fixture.h"
#include "libs/ostrum/source/tests/online_service.h"
#include "libs/ostrum/source/tolvek.h"

namespace ostrum::testing {

struct TestClocks {
  static constexpr int64_t kWallStart = 1700000000;
  static constexpr uint64_t kMonotonicStart = 100000;
  static inline int64_t wall = kWallStart;
  static inline uint64_t monotonic = kMonotonicStart;
  static int64_t Wall() { return wall; }
  static uint64_t Monotonic() { return monotonic; }
  // Both clocks at `seconds` after the start.
  static void At(int64_t seconds) {
    wall = kWallStart + seconds;
    monotonic = kMonotonicStart + static_cast<uint64_t>(seconds);
  }
};

class TolvekLayer : public IdentityStores {
 protected:
  void SetUp() override {
    IdentityStores::SetUp();
    ASSERT_TRUE(OnlineService::Get().IsRunning());
    OnlineService::Get().ClearAuth();
    TestClocks::At(0);
    SetWallClockForTesting(&TestClocks::Wall);
    SetMonotonicClockForTesting(&TestClocks::Monotonic);
    Restart();
  }
  void TearDown() override {
    pump.reset();
    tolvek.reset();
    SetWallClockForTesting(nullptr);
    SetMonotonicClockForTesting(nullptr);
    IdentityStores::TearDown();
  }
  // A new service object over the same secure storage, as after a restart of the process.
  void Restart() {
    pump.reset();
    tolvek.reset();
    tolvek = std::make_unique<Tolvek>(OnlineService::Get().Base(), "client id");
    pump = std::make_unique<UpdatePump>(*tolvek);
  }
  // The anonymous account's sign-in as the client passes it.
  int32_t AuthorizeAs(const std::string& user, const std::string& scopes, const std::string& password = "pw") {
    return tolvek->Authorize(user, password, BaseServiceManager::kAnonymous, scopes, "dev", "", 19, "", "", nullptr);
  }
  static Json::Value LastAuth() {
    const Json::Value log = OnlineService::Get().AuthLog();
    return log.empty() ? Json::Value() : log[log.size() - 1];
  }

  std::unique_ptr<Tolvek> tolvek;
  std::unique_ptr<UpdatePump> pump;
};

// The decoded value of a parameter in a form text; "<absent>" without it.
inline std::string FormValue(const std::string& form, const std::string& name) {
  size_t start = 0;
  while (start <= form.size()) {
    size_t end = form.find('&', start);
    if (end == std::string::npos) end = form.size();
    const std::string pair = form.substr(start, end - start);
    if (pair.compare(0, name.size() + 1, name + "=") == 0) {
      std::string value;
      for (size_t i = name.size() + 1; i < pair.size(); ++i) {
        if (pair[i] == '%' && i + 2 < pair.size()) {
          value.push_back(static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16)));
          i += 2;
        } else {
          value.push_back(pair[i]);
        }
      }
      return value;
    }
    start = end + 1;
  }
  return "<absent>";
}

}  // namespace ostrum::testing
