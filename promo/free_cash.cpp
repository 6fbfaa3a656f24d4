/*
 * Asks the offer servers which reward items wait for this device, credits their total to the game
 * online layer, and has a provider's server clear what was credited. A reward check runs from
 * CheckProvider through OnAnswer and parseResponse to clearItems. The provider's slots in the
 * three state arrays tell whether it is fetching, clearing or owes one more check. The providers
 * don't wait for each other. A separate checker fetches a single flag for whether offers are
 * active. Both are function-local statics that live until the process exits, so their request
 * callbacks can hold a plain this pointer.
 */
#include "promo/free_cash.h"

#include <json/json.h>

#include <cctype>
#include <cstring>
#include <utility>

#include "libs/zkwebtools/encoding.h"
#include "libs/zkwebtools/json.h"
#include "promo/bridge.h"
#include "promo/game_online_link.h"
#include "promo/language.h"
#include "promo/link_encoding.h"
#include "promo/promo_connection.h"
#include "promo/promo_settings.h"
#include "host/host_log.h"

namespace promo {
namespace {

constexpr int kRequestTimeoutSeconds = 13;
constexpr int kMaxJsonNesting = 16;
constexpr char kProviderTemplate[] = "PROVIDER?action=ACTION&game=GAME_NKI&user=USER&idfa=IDFA&idfv=IDFV";
constexpr char kOthersTemplate[] =
    "/redir/rewards.php?action=retrieveItems&game_code=GAMECODE&game_ver=GAMEVERSION&user=USER&idfa=IDFA&idfv=IDFV"
    "&lang=LANGCODE";
constexpr char kActivityTemplate[] =
    "game_code=GAME_CODE&udid=DEVICE_UDID&d=DEVICE&f=FIRMWARE&lg=LANG&freecash=1&game_ver=GAMEVERSION&decrypted=1"
    "&idfa=IDFA&idfv=IDFV";

struct ProviderInfo {
  const char* creditName;  // the provider name of the credit
  const char* label;       // the name in the log lines
  const char* path;        // PROVIDER, empty for the maker's own offers
};

// Indexed by the Provider enum, so the rows must stay in the enum's order. A row out of place
// would credit one provider's items under another's name.
constexpr ProviderInfo kProviders[FreeCashRewardChecker::kProviderCount] = {
    {"tapjoy", "Tapjoy", "tapjoy.php"},
    {"flurry", "Flurry", "flurry/"},
    {"adcolony", "AdColony", "adcolony/"},
    {"others", "Others", ""},
};

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ProviderUrl(const char* path, const char* action, const std::string& user, const PromoDevice& device) {
  std::string query = FillTemplate(kProviderTemplate, {
                                                          {"ACTION", action},
                                                          {"GAME_NKI", kGameNumericId},
                                                          {"IDFA", device.idfa},
                                                          {"IDFV", device.idfv},
                                                          {"PROVIDER", path},
                                                          {"USER", user},
                                                      });
  return GetPromoSettings().socialServerBase + "/ope/" + query;
}

// The leading decimal integer of a text, 0 when none or negative; saturates at the cap.
int64_t LeadingAmount(const std::string& text, int64_t cap) {
  int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Testing after every digit stops long digit strings before the multiplication can overflow.
    // With a cap of 100, "1234" goes 1, 12, 123 and returns 100; "12abc" gives 12 and "-5" gives
    // 0.
    if (value >= cap) return cap;
  }
  return value;
}

// Turns one JSON amount into a number from 0 to the cap, whatever type the server used. Text is
// read by its leading digits, true counts as 1, and null, arrays and objects count as 0.
int64_t AmountOf(const Json::Value& amount, int64_t cap) {
  if (amount.isString()) return LeadingAmount(amount.asString(), cap);
  if (amount.isBool()) return amount.asBool() ? 1 : 0;
  if (amount.isIntegral()) {
    // The comparison is made unsigned, before asInt64, because JsonCpp rejects that conversion for
    // values above the signed range. The cap must not be negative, or its cast would turn it into
    // a huge limit.
    if (amount.isUInt64()) return amount.asUInt64() >= static_cast<uint64_t>(cap) ? cap : amount.asInt64();
    return 0;  // negative
  }
  if (amount.isDouble()) {
    double value = amount.asDouble();
    // Written as a negated test so that NaN gives 0 as well. Fractions arrive here and are cut, so
    // 2.7 becomes 2. The cap is compared before the cast because converting a double outside the
    // int64_t range is undefined.
    if (!(value >= 0)) return 0;
    return value >= static_cast<double>(cap) ? cap : static_cast<int64_t>(value);
  }
  return 0;
}

}  // namespace

int64_t SumRewardItems(const std::string& response, int64_t cap) {
  Json::Value root;
  if (!zkwebtools::ParseJsonText(response.data(), response.data() + response.size(), &root, kMaxJsonNesting) ||
      !root.isObject()) {
    return -1;
  }
  const Json::Value& items = root["items"];
  if (!items.isArray() || items.empty()) return -1;
  int64_t sum = 0;
  for (const Json::Value& item : items) {
    // JsonCpp does not allow a lookup by key on a number or a string, so such elements are
    // skipped. If all are skipped the result is 0, not -1, and the answer still counts as valid.
    if (!item.isObject()) continue;
    // Both the sum so far and the new amount are at most the cap, so the addition stays within
    // twice the cap. With a cap of 100, amounts of 60 and "70" reach 130 and return 100.
    sum += AmountOf(item["amount"], cap);
    if (sum >= cap) return cap;
  }
  return sum;
}

FreeCashRewardChecker& FreeCashRewardChecker::sharedFreeCashRewardChecker() {
  static FreeCashRewardChecker checker;
  return checker;
}

void FreeCashRewardChecker::check() {
  checkTapjoy();
  checkFlurry();
  checkAdColony();
  checkOthers();
}

// The retrieve and the clear request both take their user text from here, so they name the same
// device. Tapjoy gets "mac:" and the MD5 of the lower-case MAC address as 32 lower-case hex
// digits, AdColony the lower-case address, and the others the address as read.
std::string FreeCashRewardChecker::UserText(Provider provider) {
  std::string mac = ReadPromoDevice().macAddress;
  switch (provider) {
    case kTapjoy: {
      std::string lower = Lower(mac);
      char hex[33] = {};
      zkwebtools::GetMD5Hex(reinterpret_cast<const uint8_t*>(lower.data()), static_cast<uint32_t>(lower.size()), hex);
      return "mac:" + Lower(hex);
    }
    case kAdColony: return Lower(mac);
    default: return mac;
  }
}

void FreeCashRewardChecker::CheckProvider(Provider provider) {
  if (m_running[provider] != 0 || m_clearing[provider] != 0) {
    // The answer in flight is kept (and the clear it led to answered); one more check follows it.
    m_again[provider] = true;
    return;
  }
  // A check against a server no one named is not made: an offline game has nothing to collect,
  // and a request to a bare path would only fail.
  const PromoSettings& settings = GetPromoSettings();
  const std::string& server = provider == kOthers ? settings.secureServerBase : settings.socialServerBase;
  if (server.empty()) {
    kovo::host::LogDebug("FreeCash check: no %s is named (%s); the %s check is not made",
                         provider == kOthers ? "promotion server" : "social-network server",
                         provider == kOthers ? "promo_secure_server" : "promo_social_server", kProviders[provider].label);
    return;
  }
  const PromoDevice device = ReadPromoDevice();
  std::string url;
  if (provider == kOthers) {
    // This provider has its own path and also receives the product code, game version and
    // language. Its empty path in the table is not used here.
    url = settings.secureServerBase +
          FillTemplate(kOthersTemplate, {
                                            {"GAMECODE", device.productCode},
                                            {"GAMEVERSION", kGameVersion},
                                            {"USER", UserText(provider)},
                                            {"IDFA", device.idfa},
                                            {"IDFV", device.idfv},
                                            {"LANGCODE", AdLanguageCode(GetDeviceLanguageIndex())},
                                        });
  } else {
    url = ProviderUrl(kProviders[provider].path, "retrieveItems", UserText(provider), device);
  }
  kovo::host::LogFormat("FreeCash check: URL%s: %s", kProviders[provider].label, url.c_str());
  PromoRequest request;
  request.url = url;
  request.timeoutSeconds = kRequestTimeoutSeconds;
  // The callback zeroes the slot and the assignment fills it, so the callback must run only after
  // Start has returned; otherwise the slot would stay busy for good. An id of 0 leaves the slot
  // free for the next check.
  m_running[provider] = PromoConnection::Start(request, [this, provider](const PromoResponse& response) {
    OnAnswer(provider, response);
  });
}

void FreeCashRewardChecker::OnAnswer(Provider provider, const PromoResponse& response) {
  // Freed before anything else, on failure too, so that the queued check below finds the slot
  // idle.
  m_running[provider] = 0;
  if (response.failed) {
    kovo::host::LogFormat("error : the %s check failed (request error %d)", kProviders[provider].label, response.error);
  } else {
    kovo::host::LogFormat("FreeCash %s check: Succeeded! Received %zu bytes of data", kProviders[provider].label,
                          response.data.size());
    kovo::host::LogFormat("scriptData = %s ", response.data.c_str());
    // The credit comes first, and only an answer with a valid item list leads to a clear request.
    // Items of kOthers are credited, but no clear request is sent for them here.
    if (parseResponse(kProviders[provider].creditName, response.data) && provider != kOthers) {
      m_clearing[provider] = clearItems(kProviders[provider].path, UserText(provider), [this, provider](const PromoResponse&) {
        m_clearing[provider] = 0;
        CheckAgainIfAsked(provider);
      });
    }
  }
  // While a clear request is in flight this does nothing, and the clear's callback starts the
  // queued check instead. After a failed fetch, or when no clear was started, the queued check
  // starts here.
  CheckAgainIfAsked(provider);
}

void FreeCashRewardChecker::CheckAgainIfAsked(Provider provider) {
  if (!m_again[provider] || m_running[provider] != 0 || m_clearing[provider] != 0) return;
  m_again[provider] = false;
  CheckProvider(provider);
}

bool FreeCashRewardChecker::parseResponse(const char* provider, const std::string& response) {
  int64_t sum = SumRewardItems(response, GetPromoSettings().rewardCap);
  if (sum < 0) return false;
  if (sum > 0) {
    // The reward cap is a 64-bit setting and may exceed what the credit call's int can hold, so
    // the sum is limited once more.
    int amount = sum > INT32_MAX ? INT32_MAX : static_cast<int>(sum);
    GetGameOnlineLink().FreeCashRewardCredit(amount, provider);
  }
  return true;
}

// Does not touch m_clearing; OnAnswer stores the returned id there. A clear started by another
// caller therefore does not hold back checks.
int FreeCashRewardChecker::clearItems(const char* providerPath, const std::string& user, PromoCallback done) {
  std::string url = ProviderUrl(providerPath, "clearItems", user, ReadPromoDevice());
  kovo::host::LogFormat("FreeCash clear: URL: %s", url.c_str());
  PromoRequest request;
  request.url = url;
  request.timeoutSeconds = kRequestTimeoutSeconds;
  return PromoConnection::Start(request, std::move(done));
}

// True means that the name is known, not that a request went out: the check may be queued, or
// skipped because no server is named. The null test must precede strcmp, which is undefined for
// null.
bool CheckFreeCashReward(const char* provider) {
  FreeCashRewardChecker& checker = FreeCashRewardChecker::sharedFreeCashRewardChecker();
  if (provider == nullptr) return false;
  if (std::strcmp(provider, "tapjoy") == 0) {
    checker.checkTapjoy();
  } else if (std::strcmp(provider, "flurry") == 0) {
    checker.checkFlurry();
  } else if (std::strcmp(provider, "adcolony") == 0) {
    checker.checkAdColony();
  } else if (std::strcmp(provider, "vexmoor") == 0 || std::strcmp(provider, "others") == 0) {
    checker.checkOthers();
  } else {
    return false;
  }
  return true;
}

FreeCashIsActiveChecker& FreeCashIsActiveChecker::sharedFreeCashIsActiveChecker() {
  static FreeCashIsActiveChecker checker;
  return checker;
}

void FreeCashIsActiveChecker::check() {
  // A call during a running request is dropped, not queued as for rewards, because the answer on
  // its way sets the same flag.
  if (m_running != 0) return;
  if (GetPromoSettings().serverBase.empty()) {
    kovo::host::LogDebug("FreeCash check: no promotion server is named (promo_server); the activity check is not made");
    return;
  }
  const PromoDevice device = ReadPromoDevice();
  std::string query = FillTemplate(kActivityTemplate, {
                                                          {"GAME_CODE", device.productCode},
                                                          {"DEVICE_UDID", device.macAddress},
                                                          {"DEVICE", device.model},
                                                          {"FIRMWARE", device.firmware},
                                                          {"GAMEVERSION", kGameVersion},
                                                          {"LANG", AdLanguageCode(GetDeviceLanguageIndex())},
                                                          {"IDFA", device.idfa},
                                                          {"IDFV", device.idfv},
                                                      });
  std::string url = GetPromoSettings().serverBase + "/redir/appleads.php?" + query;
  kovo::host::LogFormat("FreeCash check: URL: %s", url.c_str());
  PromoRequest request;
  request.url = url;
  request.timeoutSeconds = kRequestTimeoutSeconds;
  m_running = PromoConnection::Start(request, [this](const PromoResponse& response) {
    // Reset before the failure test, so a failed request does not block later checks. A failure
    // leaves the flag at its last value, which is false until a first answer arrives.
    m_running = 0;
    if (response.failed) {
      kovo::host::LogFormat("error : the free-cash activity check failed (request error %d)", response.error);
      return;
    }
    kovo::host::LogFormat("FreeCash check: Succeeded! Received %zu bytes of data", response.data.size());
    bool active = AnswerIsActive(response.data);
    setFreeCashIsActive(active);
    kovo::host::LogFormat("scriptData = %s FreeCashActive = %s", response.data.c_str(), active ? "YES" : "NO");
  });
}

}  // namespace promo
