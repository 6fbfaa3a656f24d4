#pragma once

// The promotion layer's settings (application settings of the game) and the device values its
// links carry.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace promo {

struct PromoSettings {
  std::string linkKey;           // "promo_link_key": 8 characters; empty makes no encrypted link
  std::string serverBase;        // "promo_server": plain base of the promotion server
  std::string secureServerBase;  // "promo_secure_server": its TLS base
  std::string socialServerBase;  // "promo_social_server": the social-network server
  std::vector<std::string> storePrefixes;  // "promo_store_prefixes": comma-separated web prefixes
  std::string caFile;            // "promo_ca_file": certificates for the TLS base
  int64_t rewardCap = 1000000;   // "promo_reward_cap": the most cash one reward answer credits
  std::string preRollAdServer;   // "promo_preroll_server": the pre-roll network's ad server
  std::string imageServerBase;   // "promo_image_server": the static images of the video ad page
  std::string makerSiteBase;     // "promo_maker_site": the maker's web site
  std::string adPartnersFile;    // "promo_ad_partners": the partner identifiers' file (outside the repository)
};

// The ad partners' identifiers: settings of the build, never logged.
struct AdPartnerIds {
  std::string offerWallAppId;
  std::string offerWallSecret;
  std::string analyticsKey;
  std::string rewardedAppId;
  std::string rewardedZoneId;
  std::string interstitialAppId;
  std::string interstitialSignature;
  std::string preRollDomainId;
};

// Reads "name=value" lines (names as the struct's fields: offer_wall_app_id, offer_wall_secret,
// analytics_key, rewarded_app_id, rewarded_zone_id, interstitial_app_id, interstitial_signature,
// pre_roll_domain_id); blank lines and lines starting with '#' are skipped. False, with the ids
// left empty, when a line has no '=', names an unknown field or holds a control character.
bool ParseAdPartnerIds(const std::string& text, AdPartnerIds* ids);
// The file of the setting; empty ids when there is none or it cannot be read.
AdPartnerIds ReadAdPartnerIds(const std::string& path);

// Reads the settings through a lookup of application settings (empty text when unset).
PromoSettings ReadPromoSettings(const std::function<std::string(const char* name)>& lookup);

// The settings every promotion class reads.
const PromoSettings& GetPromoSettings();
void SetPromoSettings(const PromoSettings& settings);

// The device as the promotion links describe it.
struct PromoDevice {
  std::string productCode;  // "QXNI" tablet, "QXNP" phone
  std::string country;      // two ASCII letters of the locale, "XX" otherwise
  std::string model;
  std::string firmware;
  std::string macAddress;
  std::string idfa;
  std::string idfv;
  bool advertisingTracking = false;
  int screenWidth = 0;   // points, portrait
  int screenHeight = 0;
};

// The values of this machine (the host's screen size when the bridge has a host).
PromoDevice ReadPromoDevice();

// A locale country of two ASCII letters, upper-cased; "XX" for anything else.
std::string SanitizeCountry(const std::string& country);

// The game's version text, numeric id and the promotion library's version.
inline constexpr char kGameVersion[] = "1.0.2a";
inline constexpr char kGameNumericId[] = "86042";
inline constexpr char kPromoLibraryVersion[] = "1.7.0";
inline constexpr char kZeroIdentifier[] = "00000000-0000-0000-0000-000000000000";

}  // namespace promo
