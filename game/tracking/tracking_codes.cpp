// The tracking server's dictionary codes of game names: cars, store items, currencies, missions,
// languages and the other dimensions the builders send.

#include <array>

#include "game/tracking/game_tracking_manager.h"

namespace kovo::tracking {
namespace {

// Translates game names and indexes into numeric codes through fixed tables, with no state, so a
// result depends on the arguments alone. Store lookups first choose by category and then search
// that category's table, partly with the name cut at its first underscore. Store names and
// categories match in either letter case, while currencies, chain names and ad providers must
// match exactly. A miss is no error: it gives 0 or the fallback code of that lookup.
struct NamedCode {
  const char* name;
  int32_t code;
};

// A car's code is kFirstCarCode plus its position here, so the third name gets 123087 and the
// thirtieth and last 123114. Inserting, removing or reordering names changes the code of each car
// that moves; new names belong at the end.
constexpr const char* kCarNames[] = {
    "fiatAbarthRally",     "fordMustangGTFastback", "ferrari308GTS",          "fordShelbyGT500",
    "chevroletCamaroSS",   "dodgeViperSRT",         "dMCDeloreanMC12",        "fordExplorer",
    "rUFRT12S",            "plymouthHemicuda",      "citroenDS3Racing",       "fordMustangBoss302",
    "gMCK2500",            "gMCVandura",            "pontiacTransAM",         "dodgeRam1500",
    "volkswagenCamperBus", "hummerH4",              "ferrariTestarossa",      "ferrariF12Berlinetta",
    "bentleyContinentalGTV8", "alfaRomeo8CCompetizione", "ferrari458Italia",  "rUFCTR3",
    "chevroletCorvetteC7", "ferrariFXX",            "paganiZondaR",           "hennesseyVenomGT2",
    "lamborghiniCountach", "lamborghiniVeneno"};
constexpr int32_t kFirstCarCode = 123085;

// The codes do not run on without gaps, so each colour carries its own instead of deriving it from
// its position.
constexpr NamedCode kColorCodes[] = {
    {"blue", 123061},     {"black", 123062},      {"red", 123063},      {"grey", 123064},
    {"darkBlue", 123065}, {"yellow", 123066},     {"silver", 123067},   {"green", 123068},
    {"metalBlue", 123069}, {"orange", 123070},    {"white", 123071},    {"darkGrey", 167621},
    {"darkOrange", 167622}, {"darkRed", 167662},  {"gold", 167663},     {"brown", 168503}};

constexpr NamedCode kCoinPackCodes[] = {{"coinPack_1", 156820}, {"coinPack_2", 156821}, {"coinPack_3", 156822},
                                        {"coinPack_4", 156823}, {"coinPack_5", 156824}, {"coinPack_6", 156825}};

// The two nitro names share one code and cannot be told apart by it.
constexpr NamedCode kItemCodes[] = {{"halfNitro", 123082},     {"fullNitro", 123082},     {"invincibility", 158256},
                                    {"comboExtender", 158257}, {"gangChangeToken", 169941}};

constexpr NamedCode kCategoryCodes[] = {{"car", 123148},           {"item", 123147},
                                        {"energyRecovery", 123173}, {"carUpgrade", 158470},
                                        {"skip", 123150},          {"coinPack", 123151},
                                        {"color", 150851},         {"licensePlateChange", 152163},
                                        {"licensePlate", 152163},  {"tournamentContinue", 167451}};

// Searched with FindExact, so capitals and spaces must match the chain's name.
constexpr NamedCode kChainTypeCodes[] = {{"Playground Destruction", 159509}, {"Ladder Run", 123152},
                                         {"Playground Jump", 123153},        {"Boss Fight", 123156},
                                         {"World Tournament", 123157}};

constexpr NamedCode kAdNetworkCodes[] = {
    {"tapjoy", 106797}, {"flurry", 106798}, {"adcolony", 106799}, {"burstly", 106800}};

// By language index 0 to 15; Vietnamese shares the English code.
constexpr std::array<int32_t, 16> kLanguageCodes = {125380, 125368, 125370, 125372, 125369, 125371,
                                                    125377, 125373, 125375, 125376, 125385, 125382,
                                                    125391, 125394, 125380, 125379};

constexpr int32_t kDailyChainCode = 123155;
constexpr int32_t kOtherChainCode = 123154;
constexpr int32_t kMaxMissionLinks = 49;
// One above the highest level a walk of kMaxMissionLinks links can give, which is 50, so it cannot
// be mistaken for a real level.
constexpr int32_t kMissionNotInChain = 51;

// Changes only A to Z and ignores the locale; other bytes, such as those of UTF-8 letters, compare
// as they are.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Taking the array by reference keeps its length known, so no table needs an end marker. The first
// match wins and 0 means not found.
template <size_t N>
int32_t FindIgnoringCase(const NamedCode (&table)[N], std::string_view name) {
  for (const NamedCode& entry : table) {
    if (GameTrackingManager::EqualsIgnoringAsciiCase(entry.name, name)) return entry.code;
  }
  return 0;
}

// Here letter case counts, and the caller picks the answer for an unknown name.
template <size_t N>
int32_t FindExact(const NamedCode (&table)[N], std::string_view name, int32_t otherwise) {
  for (const NamedCode& entry : table) {
    if (name == entry.name) return entry.code;
  }
  return otherwise;
}

// Without an underscore find gives npos, and substr then returns the whole name. "halfNitro_2"
// becomes "halfNitro".
std::string_view BeforeUnderscore(std::string_view name) { return name.substr(0, name.find('_')); }

// The decimal digits at the start of a text, like atoi but bounded: 0 when there are none.
int32_t LeadingNumber(std::string_view text) {
  // Held in 64 bits so that one digit too many still fits before the range check below sees it.
  int64_t value = 0;
  size_t index = 0;
  while (index < text.size() && (text[index] == ' ' || text[index] == '\t')) ++index;
  bool negative = false;
  // Reads the sign and steps past it at once. A sign with no digits after it still gives 0.
  if (index < text.size() && (text[index] == '-' || text[index] == '+')) negative = text[index++] == '-';
  for (; index < text.size() && text[index] >= '0' && text[index] <= '9'; ++index) {
    value = value * 10 + (text[index] - '0');
    // Stops at the first digit that leaves the range, so the value cannot overflow however long
    // the text is. "2147483648" gives 2147483647, and with a minus sign the result is exactly
    // INT32_MIN.
    if (value > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

}  // namespace

bool GameTrackingManager::EqualsIgnoringAsciiCase(std::string_view left, std::string_view right) {
  // The loop indexes both texts by the left one's length, so unequal lengths must be ruled out
  // first.
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i) {
    if (AsciiLower(left[i]) != AsciiLower(right[i])) return false;
  }
  return true;
}

// Types other than 0 and 13 share one code; TrackMessageReward relies on that when it passes 19.
int32_t GameTrackingManager::GetCredentialTypeCodeOf(int32_t accountType) {
  switch (accountType) {
    case 0: return 126309;
    case 13: return 126311;
    default: return 126307;
  }
}

int32_t GameTrackingManager::GetCurrencyCode(std::string_view currency) {
  static constexpr NamedCode kCurrencies[] = {{"cash", 121383}, {"coins", 121384}, {"energy", 121385}};
  return FindExact(kCurrencies, currency, 0);
}

int32_t GameTrackingManager::GetCarCode(std::string_view carName) {
  for (size_t i = 0; i < std::size(kCarNames); ++i) {
    if (EqualsIgnoringAsciiCase(kCarNames[i], carName)) return kFirstCarCode + static_cast<int32_t>(i);
  }
  return 0;
}

int32_t GameTrackingManager::GetItemCode(std::string_view name, std::string_view category) {
  if (EqualsIgnoringAsciiCase(category, "car") || EqualsIgnoringAsciiCase(category, "carUpgrade")) {
    // Store names may carry more text after the car's name, so only the part before the first
    // underscore is looked up.
    return GetCarCode(BeforeUnderscore(name));
  }
  // These three categories have one code each, so the item's name is not looked at.
  if (EqualsIgnoringAsciiCase(category, "energyRecovery")) return 158472;
  if (EqualsIgnoringAsciiCase(category, "licensePlate")) return 158473;
  if (EqualsIgnoringAsciiCase(category, "tournamentContinue")) return 167450;
  // Coin pack names contain an underscore themselves: "coinPack_1" cut like the names below would
  // be "coinPack" and match nothing.
  if (EqualsIgnoringAsciiCase(category, "coinPack")) return FindIgnoringCase(kCoinPackCodes, name);
  if (EqualsIgnoringAsciiCase(category, "color")) return FindIgnoringCase(kColorCodes, name);
  if (EqualsIgnoringAsciiCase(category, "item")) return FindIgnoringCase(kItemCodes, BeforeUnderscore(name));
  return 0;
}

int32_t GameTrackingManager::GetItemCategoryCode(std::string_view name, std::string_view category) {
  // This item has a category code of its own and must be tested before the table, which would
  // answer 123147 for any "item".
  if (EqualsIgnoringAsciiCase(category, "item") && EqualsIgnoringAsciiCase(name, "gangChangeToken")) return 169942;
  return FindIgnoringCase(kCategoryCodes, category);
}

int32_t GameTrackingManager::GetItemLevel(std::string_view name, std::string_view category) {
  constexpr size_t kSkipLevelOffset = 9;  // the tenth character
  if (EqualsIgnoringAsciiCase(category, "skip")) {
    // The level starts at a fixed position, so "skip_car_7" gives 7. Names of nine characters or
    // fewer hold no level and give 0.
    return name.size() > kSkipLevelOffset ? LeadingNumber(name.substr(kSkipLevelOffset)) : 0;
  }
  if (EqualsIgnoringAsciiCase(category, "carUpgrade")) {
    // The level stands between "_up" and the next underscore: "car_up3_engine_x" leaves
    // "3_engine_x" and then "3". If either mark is missing the level is 0.
    const size_t up = name.find("_up");
    if (up == std::string_view::npos) return 0;
    const std::string_view rest = name.substr(up + 3);
    const size_t end = rest.find('_');
    if (end == std::string_view::npos) return 0;
    return LeadingNumber(rest.substr(0, end));
  }
  return 0;
}

int32_t GameTrackingManager::GetItemSubCategoryCode(std::string_view name, std::string_view category) {
  if (EqualsIgnoringAsciiCase(category, "carUpgrade")) {
    // The underscores on both sides are part of the match, so a name that ends in "_engine" gives
    // 0.
    if (name.find("_engine_") != std::string_view::npos) return 123174;
    if (name.find("_transmission_") != std::string_view::npos) return 123176;
    if (name.find("_tanker_") != std::string_view::npos) return 123178;
    return 0;
  }
  if (EqualsIgnoringAsciiCase(category, "licensePlate")) return 151033;
  return 0;
}

int32_t GameTrackingManager::GetSpendActionCode(std::string_view category) {
  return EqualsIgnoringAsciiCase(category, "skip") ? 117677 : 111547;
}

int32_t GameTrackingManager::GetMissionTypeCode(bool hasChain, int32_t dailyMarker, std::string_view chainName) {
  // A positive daily marker outranks the chain's name, but it counts only when there is a chain.
  if (hasChain && dailyMarker > 0) return kDailyChainCode;
  if (!hasChain) return kOtherChainCode;
  return FindExact(kChainTypeCodes, chainName, kOtherChainCode);
}

int32_t GameTrackingManager::GetMissionLevel(const std::string& mission, const std::string& first,
                                             const std::function<std::string(const std::string&)>& next) {
  // A missing mission, a missing chain start and the first mission all count as level 1.
  if (mission.empty() || first.empty() || mission == first) return 1;
  std::string link = first;
  // Each step moves one link on, so in a chain A, B, C the mission C is found at step 2 and gets
  // level 3. The bound also ends a chain that loops back on itself.
  for (int32_t step = 1; step <= kMaxMissionLinks; ++step) {
    // With no function to call, the link becomes empty and the walk ends as if the chain had
    // ended.
    link = next ? next(link) : std::string();
    if (link.empty()) return kMissionNotInChain;
    if (link == mission) return step + 1;
  }
  return kMissionNotInChain;
}

int32_t GameTrackingManager::GetTimeLimitedEventTypeCode(const TimeLimitedEventInfo* event) {
  if (event == nullptr) return 161183;
  // Looks for the word anywhere in the name, in lower case only. A name holding both words counts
  // as daily because this test comes first.
  if (event->name.find("daily") != std::string::npos) return 161182;
  if (event->name.find("league") != std::string::npos) return 161184;
  return 161183;
}

int32_t GameTrackingManager::GetAdNetworkCode(std::string_view provider) {
  return FindExact(kAdNetworkCodes, provider, 119222);
}

int32_t GameTrackingManager::GetLanguageCode(int32_t languageIndex) {
  // An index outside the table gets the code of index 0. The check runs on the signed value, since
  // a negative one would turn huge in the cast below.
  if (languageIndex < 0 || languageIndex >= static_cast<int32_t>(kLanguageCodes.size())) return kLanguageCodes[0];
  return kLanguageCodes[static_cast<size_t>(languageIndex)];
}

}  // namespace kovo::tracking
