/*
 * Turns the text attributes of a service event into answers about the player: the display texts in
 * the game's language, whether the client and the player qualify, the present value of the
 * objective, and the payment of a reward bracket. Attributes are parsed again at each call and
 * nothing is cached, so the answers depend on the event, the profile and the installed links
 * alone. Outside data is read leniently: a missing member becomes a shared null value, an
 * unreadable number becomes 0 and unparsable text becomes null, and each reader then falls back to
 * its default.
 */
#include "game/profile/live_events.h"

#include <json/reader.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

#include "game/profile/player_profile.h"
#include "libs/zkwebtools/json.h"
#include "libs/zkwebtools/json_nesting.h"

namespace kovo::profile {

namespace {

// The result refers into the object or to one shared null, so the object must outlive it. The type
// is tested first because JsonCpp's isMember fails on a value that is neither an object nor null.
const Json::Value& MemberOf(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  return object.isObject() && object.isMember(key) ? object[key] : kNull;
}

// Whole numbers and booleans are given as text too, so a rule may write 5 or "5". A fraction,
// null, array or object gives an empty text.
std::string TextOf(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isIntegral() || value.isBool()) return value.asString();
  return std::string();
}

// A rule shorter than its key needs reads null past its end, which becomes an empty text or 0
// further on.
const Json::Value& Element(const Json::Value& rule, Json::ArrayIndex index) {
  static const Json::Value kNull;
  return rule.isArray() && index < rule.size() ? rule[index] : kNull;
}

// Every operator other than ">=" means "less than". The operand is compared as unsigned, so -1
// stands for 4294967295.
bool CompareUnsigned(const std::string& op, uint32_t player, int32_t operand) {
  const uint32_t n = static_cast<uint32_t>(operand);
  return op == ">=" ? player >= n : player < n;
}

// The player's side is 64 bits wide, so a balance and the amount spent can be passed as one sum
// without wrapping.
bool CompareSigned(const std::string& op, int64_t player, int32_t operand) {
  return op == ">=" ? player >= operand : player < operand;
}

}  // namespace

const std::string* LiveEvent::FindAttribute(const std::string& key) const {
  const auto found = attributes.find(key);
  return found != attributes.end() ? &found->second : nullptr;
}

// The answer comes before this call returns. Its result differs from kEventLoaded, and the event
// carries nothing but the id that was asked for.
void OfflineLiveOpsLinks::LoadEvent(const std::string& id, LoadDone done) {
  LiveEvent event;
  event.id = id;
  done(3, event);
}

int64_t OfflineLiveOpsLinks::GetDeviceTime() { return static_cast<int64_t>(std::time(nullptr)); }

// The order of the tests matters: a bool, a signed, an unsigned and a real number are tried in
// turn, so each later branch sees just what the earlier ones refused.
int32_t ReadSaturatedInt(const Json::Value& value) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  if (value.isString()) {
    const std::string text = value.asString();
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t magnitude = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      // The cap at every digit keeps the product within 64 bits however long the text is. It lies
      // one above the largest int32 so that "-2147483648" can still be reached, while
      // "99999999999" ends as 2147483647.
      magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), kMax + 1);
    }
    const int64_t result = negative ? -magnitude : magnitude;
    return static_cast<int32_t>(std::clamp(result, kMin, kMax));
  }
  if (value.isBool()) return value.asBool() ? 1 : 0;
  if (value.isInt64()) return static_cast<int32_t>(std::clamp<int64_t>(value.asInt64(), kMin, kMax));
  // Values that fit a signed 64-bit integer were taken above, so what arrives here is larger than
  // the int32 maximum.
  if (value.isUInt64()) return static_cast<int32_t>(kMax);
  if (value.isDouble()) {
    const double real = value.asDouble();
    // Converting NaN or a number out of range to an integer is undefined in C++, hence this test
    // and the clamp before the cast. 3.9 becomes 3 and -3.9 becomes -3.
    if (std::isnan(real)) return 0;
    return static_cast<int32_t>(
        std::clamp<double>(std::trunc(real), static_cast<double>(kMin), static_cast<double>(kMax)));
  }
  return 0;
}

Json::Value ParseAttribute(const std::string& text) {
  // Deeper nesting than JsonCpp's stack limit would make it throw: refused first.
  if (!zkwebtools::JsonNestingWithin(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                     zkwebtools::JsonReader::kDefaultMaxNesting)) {
    return Json::Value();
  }
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  // A failed parse may leave part of the document in the value, so a new null is returned instead.
  if (!reader->parse(text.data(), text.data() + text.size(), &value, nullptr)) return Json::Value();
  return value;
}

Json::Value EventDefinition::ParsedAttribute(const LiveEvent* event, const char* key) {
  if (event == nullptr) return Json::Value();
  const std::string* text = event->FindAttribute(key);
  return text != nullptr ? ParseAttribute(*text) : Json::Value();
}

// Needs an event that is not null; the callers test it. The player's language comes first, then
// "default", then the fallback. With {"name": {"de": "Rennen", "default": "Race"}}, language 2
// gives "Rennen" and language 1 gives "Race".
std::string EventDefinition::Localised(const LiveEvent* event, const char* member, const std::string& fallback) const {
  if (event->FindAttribute("_localized_fields") == nullptr) return fallback;
  const Json::Value fields = ParsedAttribute(event, "_localized_fields");
  const Json::Value& texts = MemberOf(fields, member);
  const int32_t language = links_->GetLanguageIndex();
  if (language >= 0 && language < 16) {
    const Json::Value& local = MemberOf(texts, kLanguageCodes[language]);
    if (!local.isNull()) return TextOf(local);
  }
  const Json::Value& fallbackText = MemberOf(texts, "default");
  return !fallbackText.isNull() ? TextOf(fallbackText) : fallback;
}

std::string EventDefinition::GetName(const LiveEvent* event) const {
  return event != nullptr ? Localised(event, "name", event->name) : std::string();
}

std::string EventDefinition::GetDescription(const LiveEvent* event) const {
  return event != nullptr ? Localised(event, "description", event->description) : std::string();
}

std::string EventDefinition::GetLongDescription(const LiveEvent* event) const {
  return event != nullptr ? Localised(event, "long_description", std::string()) : std::string();
}

// An event without a pattern is for every client. A negative answer covers both no match and a
// malformed pattern, so a malformed one hides the event.
bool EventDefinition::IsForThisClient(const LiveEvent* event) const {
  if (event == nullptr) return false;
  const std::string* pattern = event->FindAttribute("_clientid_regex");
  if (pattern == nullptr) return true;
  return links_->SearchPattern(*pattern, kClientId) >= 0;
}

// An event without rules, or with rules that are not an array, has no failures. The result starts
// as null and becomes an array with the first append.
Json::Value EventDefinition::GetFailedRestrictions(const LiveEvent* event) const {
  const Json::Value rules = ParsedAttribute(event, "_Restrictions");
  Json::Value failed;
  if (!rules.isArray()) return failed;
  for (Json::ArrayIndex i = 0; i < rules.size(); ++i) {
    if (!IsRestrictionMet(rules[i])) failed.append(rules[i]);
  }
  return failed;
}

// A rule is an array of key, operator and operand, such as ["stars", ">=", 20]. An unknown key is
// not met, so a rule this client can't read keeps the event restricted.
bool EventDefinition::IsRestrictionMet(const Json::Value& rule) const {
  const std::string key = TextOf(Element(rule, 0));
  const std::string op = TextOf(Element(rule, 1));
  const int32_t n = ReadSaturatedInt(Element(rule, 2));
  PlayerInventory& inventory = profile_.GetInventory();
  if (key == "stars") {
    return CompareUnsigned(op, static_cast<uint32_t>(profile_.GetQuestProgress().GetTotalStars()), n);
  }
  // The brand takes the operator's place and moves the rest by one, as in ["cars_of_brand",
  // "ford", ">=", 2]. A car still being delivered counts as owned.
  if (key == "cars_of_brand") {
    const std::string brand = op;
    const std::string brandOp = TextOf(Element(rule, 2));
    const int32_t count = ReadSaturatedInt(Element(rule, 3));
    const Json::Value& cars = profile_.ConfigMember("cars");
    uint32_t owned = 0;
    if (cars.isObject()) {
      for (const std::string& name : cars.getMemberNames()) {
        const Json::Value& car = cars[name];
        const Json::Value& carBrand = MemberOf(car, "brand");
        if (carBrand.isString() && carBrand.asString() == brand && inventory.FindOwnedCar(name) != nullptr) ++owned;
      }
    }
    return CompareUnsigned(brandOp, owned, count);
  }
  if (key == "car") {
    const bool owned = inventory.FindOwnedCar(op) != nullptr;
    // Any word other than "owned" asks that the player does not have the car.
    return TextOf(Element(rule, 2)) == "owned" ? owned : !owned;
  }
  if (key == "league") {
    const int32_t league = inventory.GetLeagueRank();
    // Here an operator other than ">=" means equal, unlike in the shared comparisons.
    return op == ">=" ? league >= n : league == n;
  }
  // Adding what was spent makes this a total that spending does not lower: 300 coins held and 700
  // spent meet ">= 1000".
  if (key == "coins") return CompareSigned(op, inventory.GetCoins() + inventory.GetConsumedCoins(), n);
  if (key == "cash") return CompareSigned(op, inventory.GetCash() + inventory.GetConsumedCash(), n);
  if (key == "cash_spent") return CompareSigned(op, inventory.GetConsumedCash(), n);
  if (key == "tier") {
    QuestCatalogue* catalogue = profile_.GetQuestProgress().GetCatalogue();
    return CompareSigned(op, catalogue != nullptr ? catalogue->GetCurrentTier() : 0, n);
  }
  if (key == "league_points_week") return profile_.GetLeague().GetLastLeaguePoints() >= n;
  // This key knows five operators, and an unknown one fails instead of counting as "less than".
  if (key == "total_transactions") {
    const int32_t p = GetTotalTransactions();
    if (op == "<=") return p <= n;
    if (op == ">") return p > n;
    if (op == "=") return p == n;
    if (op == ">=") return p >= n;
    if (op == "<") return p < n;
    return false;
  }
  return false;
}

// The objective is a list of terms divided by "|" whose values are added. Four completed getaway
// missions and three playground ones give 7 for
// "getaway_missions_completed|playground_missions_completed".
float EventDefinition::GetObjectiveValue(const LiveEvent* event) const {
  const std::string* text = event != nullptr ? event->FindAttribute("_ChallengeObjective") : nullptr;
  if (text == nullptr) return 0.0f;
  float sum = 0.0f;
  size_t begin = 0;
  while (true) {
    const size_t bar = text->find('|', begin);
    sum += GetObjectiveTermValue(text->substr(begin, bar == std::string::npos ? std::string::npos : bar - begin));
    if (bar == std::string::npos) break;
    begin = bar + 1;
  }
  return sum;
}

float EventDefinition::GetObjectiveTermValue(const std::string& term) const {
  static const struct {
    const char* term;
    uint32_t mask;
  } kCounts[] = {
      {"missions_completed", QuestProgress::kAllQuests},
      {"tournament_missions_completed", QuestProgress::kWorldTournament | QuestProgress::kFriendsTournament},
      {"getaway_missions_completed", QuestProgress::kLadderRun},
      {"playground_missions_completed", QuestProgress::kPlaygroundJump},
      {"destruction_missions_completed", QuestProgress::kPlaygroundDestruction},
  };
  for (const auto& count : kCounts) {
    if (term == count.term) {
      return static_cast<float>(static_cast<uint32_t>(profile_.GetQuestProgress().CountCompleted(count.mask, false)));
    }
  }
  // A term that is not in the table is taken as the name of a race statistic.
  return profile_.GetRaceStats().GetFloatByName(term.c_str());
}

std::string EventDefinition::GetObjectiveText(const LiveEvent* event) const {
  const std::string* text = event != nullptr ? event->FindAttribute("_ChallengeObjective") : nullptr;
  return text != nullptr ? *text : std::string();
}

// The lower end is exclusive and the upper one inclusive, so calls whose ranges adjoin pay a
// bracket once: with 100 required, 80 to 120 pays and the following 120 to 150 does not. The
// caller must therefore pass the last scored value as the previous one.
void EventDefinition::GrantRewardBracket(const LiveEvent* event, const Json::Value& bracket, int32_t previous,
                                         int32_t current, const std::string& messageKey, int32_t bracketNumber) const {
  if (event == nullptr || !bracket.isObject()) return;
  const int32_t required = ReadSaturatedInt(MemberOf(bracket, "requiredAmount"));
  if (required == 0 || !(previous < required && required <= current)) return;
  GiftGrantInfo info;
  info.tracking.bracket = bracketNumber;
  // Tracked once before the gift with the score reached, and once after it with 0. The bracket
  // object itself is handed over as the gift.
  links_->TrackTimeLimitedEventAction(kActionRewardGranted, event, &info.tracking, current, 0);
  info.messageKey = messageKey;
  info.eventName = GetName(event);
  info.category = event->category;
  info.objective = GetObjectiveText(event);
  info.requiredAmount = required;
  links_->ApplyGift(bracket, info);
  links_->TrackTimeLimitedEventAction(kActionRewardApplied, event, &info.tracking, 0, 0);
}

}  // namespace kovo::profile
