#pragma once

// Free currency from offers: FreeCashRewardChecker asks each provider which reward items wait for
// this device, credits their total through the game online layer and tells the server to clear
// them; FreeCashIsActiveChecker asks whether free-cash offers are active.
#include <atomic>
#include <cstdint>
#include <string>

#include "promo/promo_connection.h"

namespace promo {

class FreeCashRewardChecker {
 public:
  enum Provider { kTapjoy, kFlurry, kAdColony, kOthers, kProviderCount };

  static FreeCashRewardChecker& sharedFreeCashRewardChecker();

  // All four providers, in order. A provider whose server the settings do not name (the networks'
  // social-network server, the maker's promotion TLS server) is not asked: no request goes out and
  // no error is logged. A named server that fails logs its error.
  void check();
  void checkTapjoy() { CheckProvider(kTapjoy); }
  void checkFlurry() { CheckProvider(kFlurry); }
  void checkAdColony() { CheckProvider(kAdColony); }
  void checkOthers() { CheckProvider(kOthers); }

  // Credits the answer's items: true when the answer held a non-empty "items" array (also when
  // the sum is 0), so the provider's items are cleared. Only non-negative integer amounts count,
  // the sum saturates and one answer credits at most the reward cap.
  bool parseResponse(const char* provider, const std::string& response);
  // The clear request of a provider path and user text; its id, 0 when it could not start. Its
  // answer only ends the wait of a check of the provider that arrived meanwhile.
  int clearItems(const char* providerPath, const std::string& user, PromoCallback done = nullptr);

  // The user text the provider knows the device by.
  static std::string UserText(Provider provider);
  bool IsChecking(Provider provider) const { return m_running[provider] != 0 || m_clearing[provider] != 0; }
  bool HasCheckQueued(Provider provider) const { return m_again[provider]; }

 private:
  FreeCashRewardChecker() = default;
  void CheckProvider(Provider provider);
  void OnAnswer(Provider provider, const PromoResponse& response);
  void CheckAgainIfAsked(Provider provider);

  int m_running[kProviderCount] = {};
  // The provider's clear request in flight: a check waits for its answer, or the server could hand
  // out the items being cleared once more and they would be credited twice.
  int m_clearing[kProviderCount] = {};
  bool m_again[kProviderCount] = {};
};

// Starts a check by the provider's name ("tapjoy", "flurry", "adcolony", "vexmoor" or "others");
// false for any other name.
bool CheckFreeCashReward(const char* provider);

// Sums "amount" values of the answer's items under the rules above; -1 when the answer is not a
// JSON object with a non-empty "items" array.
int64_t SumRewardItems(const std::string& response, int64_t cap);

class FreeCashIsActiveChecker {
 public:
  static FreeCashIsActiveChecker& sharedFreeCashIsActiveChecker();
  // Asks the promotion server; nothing without one named.
  void check();
  bool freeCashIsActive() const { return m_active.load(); }
  void setFreeCashIsActive(bool active) { m_active.store(active); }
  // The flag an answer gives: false only when it begins with "0".
  static bool AnswerIsActive(const std::string& answer) { return answer.empty() || answer[0] != '0'; }

 private:
  FreeCashIsActiveChecker() = default;
  std::atomic<bool> m_active{false};
  int m_running = 0;
};

}  // namespace promo
