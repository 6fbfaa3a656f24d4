// The promotion layer's readers of server text on outside bytes: reward answers, news answers, a
// page's validation value, the activity answer, an address handed to the system browser, the ad
// provider lists, the paying-user answer, the partner identifiers' file and a page's game command.
#include <cstddef>
#include <cstdint>
#include <string>

#include "promo/ad_view_controller.h"
#include "promo/free_cash.h"
#include "promo/in_game_browser.h"
#include "promo/welcome_screen.h"
#include "host/host_log.h"
#include "host/system_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    kovo::host::SetLogHook([](const char*) {});
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  promo::SumRewardItems(text, 1000000);
  int64_t value = 0;
  promo::InGameBrowser::ParseNewsAnswer(text, "unread", &value);
  promo::WelcomeScreen::ReceivedValidationValue(text);
  promo::FreeCashIsActiveChecker::AnswerIsActive(text);
  promo::SplitProviderKeys(text);
  bool parsed = false;
  promo::PauValueWithholds(text, "banners", &parsed);
  promo::AdPartnerIds ids;
  promo::ParseAdPartnerIds(text, &ids);
  promo::IsPassableGameCommand(text);
  std::string url;
  const char* reason = nullptr;
  kovo::host::CheckSystemUrl(text, &url, &reason);
  return 0;
}
