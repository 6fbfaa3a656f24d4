#include "promo/promo_frame.h"

#include <chrono>
#include <vector>

#include "promo/ad_view_controller.h"
#include "promo/bridge_ads.h"
#include "promo/freemium_xpn.h"
#include "promo/in_game_browser.h"
#include "promo/promo_connection.h"
#include "promo/welcome_screen.h"
#include "host/web_view.h"

namespace promo {
namespace {
std::function<int64_t()> g_clock;
std::function<std::unique_ptr<kovo::host::WebView>()> g_factory;
std::vector<std::unique_ptr<kovo::host::WebView>> g_retired;
}  // namespace

void SetPromoClock(std::function<int64_t()> clock) { g_clock = std::move(clock); }

int64_t PromoNowMs() {
  if (g_clock) return g_clock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SetWebViewFactory(std::function<std::unique_ptr<kovo::host::WebView>()> factory) {
  g_factory = std::move(factory);
}

std::unique_ptr<kovo::host::WebView> MakeWebView() {
  return g_factory ? g_factory() : kovo::host::CreatePlatformWebView();
}

void RetireWebView(std::unique_ptr<kovo::host::WebView> view) {
  if (view != nullptr) g_retired.push_back(std::move(view));
}

void UpdatePromoFrame() {
  g_retired.clear();
  PromoConnection::PumpPromoConnections();
  AdViewController::sharedAdViewController().Update();
  FreemiumXPN::sharedFreemiumXPN().Update();
  InGameBrowser::sharedInGameBrowser().Update();
  WelcomeScreen::sharedWelcomeScreen().Update();
  UpdateReachability();
}

}  // namespace promo
