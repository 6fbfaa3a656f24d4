#pragma once

// The online layer's link to the promotion layer: each operation is the promotion bridge's
// function of the same meaning (start at the online start-up, resume, the ad partners after
// sign-in, the paying-user flag, the browser's news, the reward checks, the store link).
#include "game/online/online_links.h"

namespace kovo::online {

class PromotionBridgeLink : public PromotionLink {
 public:
  int32_t GetDeviceLanguageIndex() override;
  std::string GetPushToken() override;
  void StartPromotionLayer() override;
  void ResumePromotionLayer() override;
  void StartAdPartners() override;
  void SetPayingUser(bool paying) override;
  void RefreshBrowserNews() override;
  void CheckFreeCashReward(const char* source) override;
  void SetWelcomeScreenLanguage(int32_t languageIndex) override;
  // With the shell's pending promotion when it holds one.
  void EnterAppStore() override;
  void OpenReviewPage() override;
  void ReportConnectionStatus(const char* type, const char* status) override;
  void ShowNativeAlertNoButton(const std::string& text) override;
};

// The process's link.
PromotionBridgeLink& GetPromotionBridgeLink();

}  // namespace kovo::online
