#include "game/app/promo_glue.h"

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "game/app/language.h"
#include "libs/XPN_TRACKING/send_info.h"
#include "promo/bridge.h"
#include "promo/promo_frame.h"
#include "promo/promo_settings.h"
#include "source/platform/host/host_log.h"

void PromoUntilAdsBridge::OnLaunch(kovo::host::Host* host) {
  kovo::Application* application = kovo::GetApplication();
  if (application == nullptr) return;
  promo::SetPromoSettings(promo::ReadPromoSettings(
      [application](const char* name) { return std::string(application->GetSetting(name).c_str()); }));
  promo::SetBridgeHost(host);
  if (promo::GetPromoSettings().linkKey.empty()) return;
  const int language = EarlierIndexFromLanguage(GetGameLanguageIndex());
  kovo::host::LogLine("promotion: the launch report is sent");
  xpn::sendInfoInterface::XPNSendGameInfo(language < 0 ? 0 : language, promo::kGameVersion, promo::GetProductCode(), 0,
                                          86042);
}

void PromoUntilAdsBridge::Update() {
  promo::UpdatePromoFrame();
  xpn::sendInfoInterface::Update();
}
