#include "game/app/promo_glue.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "libs/XPN_TRACKING/send_info.h"
#include "promo/alerts.h"
#include "promo/bridge.h"
#include "promo/bridge_ads.h"
#include "promo/promo_frame.h"
#include "promo/promo_settings.h"
#include "source/platform/host/host_log.h"

namespace {

void SendLaunchReport(int languageIndex, const char* version, const char* productCode, int resume) {
  if (promo::GetPromoSettings().linkKey.empty()) return;
  xpn::sendInfoInterface::XPNSendGameInfo(languageIndex < 0 ? 0 : languageIndex, version, productCode, resume,
                                          86042);
}

}  // namespace

void PromoGlue::Prepare(kovo::host::Host* host) {
  kovo::Application* application = kovo::GetApplication();
  if (application == nullptr) return;
  promo::SetPromoSettings(promo::ReadPromoSettings(
      [application](const char* name) { return std::string(application->GetSetting(name).c_str()); }));
  promo::SetBridgeHost(host);
  promo::SetLaunchReporter(&SendLaunchReport);
}

void PromoGlue::OnLaunch() { promo::PromoOnLaunch(); }

void PromoGlue::Update() {
  promo::UpdatePromoFrame();
  xpn::sendInfoInterface::Update();
}

// The online layer's resume runs the bridge's resume; the game tells the in-house page.
void PromoGlue::OnResume() { promo::PromoOnBecameActive(); }

void PromoGlue::OnPause() {
  promo::PromoOnWillResignActive();
  promo::PromoOnPause();
}

void PromoGlue::DidRotate(int deviceOrientation) {
  // The status bar's interface orientations carry the numbers of the device's (landscape left of
  // the interface is landscape right of the device, 4, and the other way round).
  if (deviceOrientation >= 1 && deviceOrientation <= 4) promo::SetStatusBarOrientation(deviceOrientation);
  promo::DidRotate();
}

void PromoGlue::OnAlertAnswered(int alertId, int buttonIndex) {
  promo::FunctorAlertDelegate::sharedFunctorAlertDelegate().OnAlertAnswered(alertId, buttonIndex);
}

void PromoGlue::EnterAppStore(const std::string& code, const std::string& category, const std::string& source) {
  promo::EnterAppStore(promo::PendingPushPromotion{code, category, source});
}
