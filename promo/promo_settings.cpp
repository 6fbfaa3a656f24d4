#include "promo/promo_settings.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "libs/ostrum/source/device_identifiers.h"
#include "promo/bridge.h"
#include "host/host.h"
#include "host/network_info.h"
#include "host/system_info.h"

namespace promo {
namespace {

PromoSettings& Settings() {
  static PromoSettings settings;
  return settings;
}

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(start, end - start);
    if (!item.empty()) items.push_back(item);
    start = end + 1;
  }
  return items;
}

}  // namespace

PromoSettings ReadPromoSettings(const std::function<std::string(const char* name)>& lookup) {
  PromoSettings settings;
  settings.linkKey = lookup("promo_link_key");
  settings.serverBase = lookup("promo_server");
  settings.secureServerBase = lookup("promo_secure_server");
  settings.socialServerBase = lookup("promo_social_server");
  settings.storePrefixes = SplitList(lookup("promo_store_prefixes"));
  settings.caFile = lookup("promo_ca_file");
  settings.preRollAdServer = lookup("promo_preroll_server");
  settings.imageServerBase = lookup("promo_image_server");
  settings.makerSiteBase = lookup("promo_maker_site");
  settings.adPartnersFile = lookup("promo_ad_partners");
  std::string cap = lookup("promo_reward_cap");
  if (!cap.empty()) {
    char* end = nullptr;
    long long value = std::strtoll(cap.c_str(), &end, 10);
    if (end != cap.c_str() && *end == '\0' && value >= 0) settings.rewardCap = value;
  }
  return settings;
}

const PromoSettings& GetPromoSettings() { return Settings(); }
void SetPromoSettings(const PromoSettings& settings) { Settings() = settings; }

std::string SanitizeCountry(const std::string& country) {
  if (country.size() != 2) return "XX";
  std::string out;
  for (char c : country) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return "XX";
    out.push_back(c);
  }
  return out;
}

bool ParseAdPartnerIds(const std::string& text, AdPartnerIds* ids) {
  AdPartnerIds parsed;
  const std::pair<const char*, std::string AdPartnerIds::*> fields[] = {
      {"offer_wall_app_id", &AdPartnerIds::offerWallAppId},
      {"offer_wall_secret", &AdPartnerIds::offerWallSecret},
      {"analytics_key", &AdPartnerIds::analyticsKey},
      {"rewarded_app_id", &AdPartnerIds::rewardedAppId},
      {"rewarded_zone_id", &AdPartnerIds::rewardedZoneId},
      {"interstitial_app_id", &AdPartnerIds::interstitialAppId},
      {"interstitial_signature", &AdPartnerIds::interstitialSignature},
      {"pre_roll_domain_id", &AdPartnerIds::preRollDomainId},
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    for (char c : line) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        *ids = AdPartnerIds();
        return false;
      }
    }
    size_t equals = line.find('=');
    bool known = false;
    if (equals != std::string::npos) {
      const std::string name = line.substr(0, equals);
      for (const auto& [fieldName, field] : fields) {
        if (name == fieldName) {
          parsed.*field = line.substr(equals + 1);
          known = true;
        }
      }
    }
    if (!known) {
      *ids = AdPartnerIds();
      return false;
    }
  }
  *ids = parsed;
  return true;
}

AdPartnerIds ReadAdPartnerIds(const std::string& path) {
  AdPartnerIds ids;
  if (path.empty()) return ids;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ids;
  std::ostringstream text;
  text << in.rdbuf();
  ParseAdPartnerIds(text.str(), &ids);
  return ids;
}

PromoDevice ReadPromoDevice() {
  PromoDevice device;
  device.productCode = GetProductCode();
  device.country = SanitizeCountry(kovo::platform::GetLocaleCountry());
  device.model = kovo::platform::GetDeviceModel();
  device.firmware = ostrum::GetSystemVersion();
  device.macAddress = ostrum::GetMacAddress();
  if (device.macAddress.empty()) device.macAddress = "00:00:00:00:00:00";
  device.advertisingTracking = ostrum::IsAdvertisingTrackingEnabled() != 0;
  device.idfa = device.advertisingTracking ? ostrum::GetAdvertisingIdentifier() : std::string();
  if (device.idfa.empty()) device.idfa = kZeroIdentifier;
  device.idfv = ostrum::GetVendorIdentifier();
  if (device.idfv.empty()) device.idfv = kZeroIdentifier;
  if (kovo::host::Host* host = GetBridgeHost()) {
    host->GetScreenSize(&device.screenWidth, &device.screenHeight);
  }
  return device;
}

}  // namespace promo
