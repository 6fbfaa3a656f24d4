#include "promo/links.h"

#include "promo/language.h"
#include "promo/link_encoding.h"
#include "host/host_log.h"

namespace promo {
namespace {

constexpr char kPageTemplate[] =
    "from=FROM&country=COUNTRY&lg=LANG&udid=UDIDPHONE&game_ver=VERSION&d=DEVICE&f=FIRMWARE&width=DVC_PIXEL_WIDTH"
    "&height=DVC_PIXEL_HEIGHT&idfa=D_IDFA&idfv=D_IDFV&xpn_rev=1.0.0";

constexpr char kRedirectGameTemplate[] =
    "from=FROM&op=IPHO&game=GAMETOBUY&country=COUNTRY&lg=LANG&udid=UDIDPHONE&ver=VERSION&d=DEVICE&f=FIRMWARE";
constexpr char kRedirectOwnTemplate[] =
    "from=FROM&op=IPHO&game=FROM&country=COUNTRY&lg=LANG&udid=UDIDPHONE&ver=VERSION&d=DEVICE&f=FIRMWARE";
constexpr char kIdentifiersTail[] = "&idfa=D_IDFA&idfv=D_IDFV";

constexpr char kBrowserTemplate[] =
    "from=FROM&op=IPHO&country=COUNTRY&lg=LANG&udid=UDIDPHONE&game_ver=VERSION&d=DEVICE&f=FIRMWARE"
    "&anonymous=ANONYMOUS_ACCOUNT&fbid=FACEBOOK_ID&qliveusername=QLIVE_USERNAME&gcid=GAMECENTER_UID"
    "&idfa=D_IDFA&idfv=D_IDFV";
constexpr char kForumTemplate[] =
    "from=FROM&op=IPHO&ctg=FORUM&ver=VERSION&lg=LANG&country=COUNTRY&d=DEVICE&f=FIRMWARE&udid=UDIDPHONE"
    "&idfa=D_IDFA&idfv=D_IDFV";
constexpr char kStoreTemplate[] =
    "from=SOURCEGAMECODE&op=IPHO&game=DESTINATIONGAMECODE&ctg=CTG&pp=1&ver=GAMEVERSION&lg=LANGCODE"
    "&country=COUNTRYOFDEVICE&d=DEVICETYPE&f=FIRMWARE&udid=PHONEMACADDRESS&idfa=PHONEIDFA&idfv=IDFV";
constexpr char kReviewTemplate[] =
    "from=SOURCEGAMECODE&op=IPHO&pp=1&t=review&game=DESTINATIONGAMECODE&ver=GAMEVERSION&lg=LANGCODE"
    "&country=COUNTRYOFDEVICE&d=DEVICETYPE&f=FIRMWARE&udid=PHONEMACADDRESS&ctg=GAME_REVIEW&idfa=PHONEIDFA&idfv=IDFV";
constexpr char kLegalTemplate[] =
    "/redir/?from=SOURCEGAMECODE&op=IPHO&pp=1&ctg=CATEGORY&ver=GAMEVERSION&lg=LANGCODE&country=COUNTRYOFDEVICE"
    "&d=DEVICETYPE&f=FIRMWARE&udid=PHONEMACADDRESS&idfa=PHONEIDFA&idfv=IDFV&decrypted=1";

// The values of the device placeholders of the page, redirect, browser and forum templates.
std::vector<Placeholder> PageValues(const PromoDevice& device, int languageIndex, const std::string& version) {
  return {
      {"VERSION", version},
      {"FROM", device.productCode},
      {"LANG", PromotionLanguageCode(languageIndex)},
      {"COUNTRY", device.country},
      {"DEVICE", device.model},
      {"FIRMWARE", device.firmware},
      {"UDIDPHONE", device.macAddress},
      {"D_IDFA", device.idfa},
      {"D_IDFV", device.idfv},
  };
}

// The values of the store, review, legal and hit templates, in the redirector's order.
std::vector<Placeholder> HitValues(const PromoDevice& device, int languageIndex) {
  return {
      {"SOURCEGAMECODE", device.productCode},
      {"GAMEVERSION", kGameVersion},
      {"CTGVER", kPromoLibraryVersion},
      {"LANGCODE", AdLanguageCode(languageIndex)},
      {"COUNTRYOFDEVICE", device.country},
      {"DEVICETYPE", device.model},
      {"FIRMWARE", device.firmware},
      {"PHONEMACADDRESS", device.macAddress},
      {"PHONEIDFA", device.idfa},
      {"IDFV", device.idfv},
  };
}

}  // namespace

std::string BuildPageQuery(const PromoDevice& device, int languageIndex, const std::string& version) {
  std::vector<Placeholder> values = PageValues(device, languageIndex, version);
  values.push_back({"DVC_PIXEL_WIDTH", std::to_string(device.screenWidth)});
  values.push_back({"DVC_PIXEL_HEIGHT", std::to_string(device.screenHeight)});
  return FillTemplate(kPageTemplate, values);
}

bool BuildRedirectQuery(int kind, const PromoDevice& device, int languageIndex, const std::string& version,
                        const std::string& gameToBuy, const std::string& source, std::string* query) {
  std::string text;
  switch (kind) {
    case 0: text = std::string(kRedirectGameTemplate) + kIdentifiersTail; break;
    case 1: text = std::string(kRedirectGameTemplate) + "&ctg=UPDATE" + kIdentifiersTail; break;
    case 2: text = std::string(kRedirectGameTemplate) + "&ctg=PUSH" + kIdentifiersTail; break;
    case 3: text = std::string(kRedirectGameTemplate) + "&ctg=PUSH_R" + kIdentifiersTail; break;
    case 4: text = std::string(kRedirectOwnTemplate) + "&t=facebook" + kIdentifiersTail; break;
    case 5: text = std::string(kRedirectOwnTemplate) + "&t=twitter" + kIdentifiersTail; break;
    case 6: text = std::string(kRedirectOwnTemplate) + "&t=review&ctg=GAME_REVIEW" + kIdentifiersTail; break;
    default:
      kovo::host::LogLine("UNKNOWN redirect type!!!");
      return false;
  }
  std::vector<Placeholder> values = PageValues(device, languageIndex, version);
  values.insert(values.begin() + 2, Placeholder{"GAMETOBUY", gameToBuy});
  if ((kind == 2 || kind == 3) && !source.empty()) {
    text += "&ctg_source=CTG_SOURCE_VALUE";
    values.insert(values.begin(), Placeholder{"CTG_SOURCE_VALUE", source, ValueSource::Outside});
  }
  *query = FillTemplate(text, values);
  return true;
}

std::string BuildBrowserQuery(const PromoDevice& device, int languageIndex, const BrowserAccounts& accounts,
                              int banType) {
  std::string text = kBrowserTemplate;
  std::vector<Placeholder> values;
  // The account values come first so that a device placeholder never matches inside their names.
  const std::pair<const char*, const std::string*> accountValues[] = {
      {"ANONYMOUS_ACCOUNT", &accounts.anonymous},
      {"FACEBOOK_ID", &accounts.facebookId},
      {"QLIVE_USERNAME", &accounts.qliveUserName},
      {"GAMECENTER_UID", &accounts.gameCenterId},
  };
  std::vector<std::string> keptNames;
  for (const auto& [name, value] : accountValues) {
    // An empty account keeps its placeholder: it is replaced by its own name.
    values.push_back({name, value->empty() ? std::string(name) : *value,
                      value->empty() ? ValueSource::Own : ValueSource::Outside});
  }
  for (Placeholder& placeholder : PageValues(device, languageIndex, kGameVersion)) values.push_back(placeholder);
  if (banType >= 0) {
    text += "&extra_14=BAN_TYPE_VALUE";
    values.insert(values.begin(), Placeholder{"BAN_TYPE_VALUE", std::to_string(banType), ValueSource::Outside});
  }
  return FillTemplate(text, values);
}

std::string BuildForumQuery(const PromoDevice& device, int languageIndex) {
  return FillTemplate(kForumTemplate, PageValues(device, languageIndex, kGameVersion));
}

std::string BuildStoreQuery(const PromoDevice& device, int languageIndex, const std::string& destination,
                            const std::string& category, const std::string& source) {
  std::string text = kStoreTemplate;
  std::vector<Placeholder> values = HitValues(device, languageIndex);
  std::string product = destination.empty() ? device.productCode : destination;
  values.insert(values.begin(), Placeholder{"DESTINATIONGAMECODE", product});
  values.insert(values.begin(), Placeholder{"CTG", category, ValueSource::Outside});
  if (!source.empty()) {
    text += "&ctg_source=CTG_SOURCE_VALUE";
    values.insert(values.begin(), Placeholder{"CTG_SOURCE_VALUE", source, ValueSource::Outside});
  } else {
    text += "&t=DESTINATIONGAMECODE";
  }
  return FillTemplate(text, values);
}

std::string BuildReviewQuery(const PromoDevice& device, int languageIndex, const std::string& destination) {
  std::vector<Placeholder> values = HitValues(device, languageIndex);
  values.insert(values.begin(), Placeholder{"DESTINATIONGAMECODE", destination.empty() ? device.productCode : destination});
  return FillTemplate(kReviewTemplate, values);
}

std::string BuildLegalPath(const PromoDevice& device, int languageIndex, bool privacy) {
  std::vector<Placeholder> values = HitValues(device, languageIndex);
  values.insert(values.begin(), Placeholder{"CATEGORY", privacy ? "PRIVACY" : "TERMS"});
  return FillTemplate(kLegalTemplate, values);
}

std::string ReplaceHitsUrlValues(const std::string& hitTemplate, const PromoDevice& device, int languageIndex) {
  return FillTemplate(hitTemplate, HitValues(device, languageIndex));
}

}  // namespace promo
