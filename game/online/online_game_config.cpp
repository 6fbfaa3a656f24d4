/*
 * Keeps the game's configuration as a JSON tree and answers energy and car perk questions from it.
 * Parse loads the fast cache as the base and merges the server's values over it; SetRoot puts a
 * whole tree in its place. The energy and perk getters cache what they read, so a change of the
 * tree has to go with ResetCaches. Perks are stored as English sentences, which ReadPerk turns
 * into a type and a number. Perks set directly for the current car take precedence over the tree
 * as long as there are any.
 */
#include "game/online/online_game_config.h"

#include <chrono>
#include <cstdio>
#include <limits>
#include <utility>

#include "engine/core/memory.h"
#include "engine/ext/data_paths.h"
#include "game/app/date_time.h"
#include "libs/zkwebtools/json.h"

namespace {

constexpr int kRuleLength = 48;

// The phrase selects the row, the pattern tells where the number stands (null for a perk without
// one), and the type is what callers compare. Several rows may share a type, as two wordings of
// the jumps score do with 2.
struct PerkRow {
  const char* phrase;
  const char* pattern;
  uint32_t type;
};

// Searched in this order; the first row whose phrase the sentence contains gives the perk.
constexpr PerkRow kPerkRows[] = {
    {"At random times the  car Burst on Rage", nullptr, 1},
    {"to jumps score", "%d to jumps score", 2},
    {"bonus to distance travelled", "%d bonus to distance travelled", 3},
    {"bonus to the nearmiss score", "%d bonus to the nearmiss score", 4},
    {"bonus to the destruction score", "%d bonus to the destruction score", 5},
    {"chance of no energy consumption", "%d%% chance of no energy consumption", 6},
    {"bonus to the jumps score", "%d bonus to the jumps score", 2},
    {"bonus to the jump reward", "%d bonus to the jump reward", 8},
    {"bonus to the final score", "%d bonus to the final score", 9},
    {"more coins", "%d%% more coins", 10},
    {"starts with rage on", nullptr, 11},
    {"time shield", "%d time shield", 12},
    {"more XP", "%d%% more XP", 13},
    {"more second on rage", "%d more second on rage", 14},
    {"Invincible during", "Invincible during %d seconds", 15},
    {"Starts with rage", nullptr, 11},
    {"s more at the start of a tournament", "%d s more at the start of a tournament", 17},
    {"EMP destruction gives ", "EMP destruction gives x%d bonus score", 18},
    {"Escape from police one time each run", nullptr, 19},
    {"At random times the car Burst a EMP", nullptr, 20},
    {"Mini-games have a bigger green areas", nullptr, 21},
};

// Indexed by type minus one, so the order must follow the type numbers. Types 7 and 16, which no
// row above gives, repeat the texts of 2 and 11.
constexpr const char* kPerkTextIds[OnlineGameConfig::kPerkCount] = {
    "STR_ECP_AT_RANDOM_TIMES_THE_CAR_BURST_ON_RAGE",
    "STR_ECP_BONUS_TO_JUMPS_SCORE",
    "STR_ECP_BONUS_TO_DISTANCE_TRAVELLED",
    "STR_ECP_BONUS_TO_THE_NEARMISS_SCORE",
    "STR_ECP_BONUS_TO_THE_DESTRUCTION_SCORE",
    "STR_ECP_CHANCE_OF_NO_ENERGY_CONSUMPTION",
    "STR_ECP_BONUS_TO_JUMPS_SCORE",
    "STR_ECP_BONUS_TO_THE_JUMP_REWARD",
    "STR_ECP_BONUS_TO_THE_FINAL_SCORE",
    "STR_ECP_MORE_COINS",
    "STR_ECP_STARTS_WITH_RAGE_ON",
    "STR_ECP_TIME_SHIELD",
    "STR_ECP_MORE_XP",
    "STR_ECP_MORE_SECOND_ON_RAGE",
    "STR_ECP_INVINCIBLE_DURING_X_SECONDS",
    "STR_ECP_STARTS_WITH_RAGE_ON",
    "STR_ECP_X_S_MORE_AT_THE_START_OF_A_TOURNAMENT",
    "STR_ECP_EMP_DESTRUCTION_GIVES_X_BONUS_SCORE",
    "STR_ECP_ESCAPE_FROM_POLICE_ONE_TIME_EACH_RUN",
    "STR_ECP_AT_RANDOM_TIMES_THE_CAR_BURST_A_EMP",
    "STR_ECP_MINI_GAMES_HAVE_A_BIGGER_GREEN_AREAS",
};

// Changes ASCII letters only, whatever the locale; bytes of multi-byte characters pass unchanged.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsIgnoringCase(const std::string& text, const char* phrase) {
  const std::string needle(phrase);
  if (needle.size() > text.size()) return false;
  for (size_t at = 0; at + needle.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < needle.size() && LowerAscii(text[at + i]) == LowerAscii(needle[i])) ++i;
    if (i == needle.size()) return true;
  }
  return false;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The number the pattern's "%d" reads, scanf-style from the start of the text: the literal text
// before it must match (a blank matching any run of white space), then white space, a sign and
// digits; with a decimal separator, a fraction after it. 0 when the text does not follow.
double ReadPatternNumber(const std::string& text, const char* pattern, char separator) {
  const std::string format(pattern);
  const size_t marker = format.find("%d");
  if (marker == std::string::npos) return 0.0;
  size_t at = 0;
  // Only the pattern's text before "%d" is compared; what follows merely documents the sentence.
  // "EMP destruction gives x2 bonus score" matches up to the "x" and yields 2.
  for (size_t i = 0; i < marker; ++i) {
    if (IsSpace(format[i])) {
      while (at < text.size() && IsSpace(text[at])) ++at;
      continue;
    }
    if (at >= text.size() || text[at] != format[i]) return 0.0;
    ++at;
  }
  while (at < text.size() && IsSpace(text[at])) ++at;
  double sign = 1.0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    if (text[at] == '-') sign = -1.0;
    ++at;
  }
  double whole = 0.0;
  bool digits = false;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    whole = whole * 10.0 + (text[at] - '0');
    digits = true;
    ++at;
  }
  double fraction = 0.0;
  // With '.' as separator "2.5" reads 2, then 5 * 0.1, so 2.5. Without a separator the number ends
  // at its last whole digit.
  if (separator != '\0' && at < text.size() && text[at] == separator) {
    ++at;
    double scale = 0.1;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      fraction += (text[at] - '0') * scale;
      scale /= 10.0;
      digits = true;
      ++at;
    }
  }
  // A text without digits gives 0, the same as a written 0.
  return digits ? sign * (whole + fraction) : 0.0;
}

// Saturates instead of wrapping: 5,000,000,000 reads as 2,147,483,647. A string, a null or a
// number with a fraction reads as 0.
int32_t ReadInt32(const Json::Value& value) {
  if (value.isInt()) return value.asInt();
  if (value.isInt64()) return value.asInt64() < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
  if (value.isUInt64()) return std::numeric_limits<int32_t>::max();
  return 0;
}

// A missing member gives a shared null value, so lookups can be nested without a test at each
// level. A found member is a reference into the tree and must not be kept across a change of that
// tree.
const Json::Value& Member(const Json::Value& object, const char* name) {
  static const Json::Value none;
  if (!object.isObject()) return none;
  const Json::Value* found = object.find(name, name + std::char_traits<char>::length(name));
  return found != nullptr ? *found : none;
}

// One map for the whole process, apart from the configuration instance; loading a tree or
// resetting the caches does not empty it.
std::map<int32_t, float>& CurrentCarPerks() {
  static std::map<int32_t, float> perks;
  return perks;
}

void MergeValue(const Json::Value& source, Json::Value& target);

void MergeArray(const Json::Value& source, Json::Value& target) {
  // An array does not replace a text, a number or an object already there; only an array or an
  // empty place takes it.
  if (!target.isArray() && !target.isNull()) return;
  if (target.isNull()) target = Json::Value(Json::arrayValue);
  // Merges position by position, so a longer target keeps its tail: [1, 2] over [7, 8, 9] gives
  // [1, 2, 9].
  for (Json::ArrayIndex i = 0; i < source.size(); ++i) {
    Json::Value& element = target[i];
    MergeValue(source[i], element);
  }
}

void MergeValue(const Json::Value& source, Json::Value& target) {
  switch (source.type()) {
    case Json::objectValue:
      // An object takes the place of any other kind of value, while an existing object keeps the
      // members the source does not name.
      if (!target.isObject()) target = Json::Value(Json::objectValue);
      OnlineGameConfig::Merge(source, target);
      return;
    case Json::arrayValue:
      MergeArray(source, target);
      return;
    case Json::intValue:
      // The full value: a price of 5,000,000,000 stays that price.
      target = source.isInt() ? Json::Value(source.asInt()) : Json::Value(source.asInt64());
      return;
    case Json::uintValue:
      target = source.isUInt() ? Json::Value(source.asUInt()) : Json::Value(source.asUInt64());
      return;
    default:
      // Texts, booleans, fractions and also null overwrite: a null in the source wipes the
      // target's value.
      target = source;
      return;
  }
}

}  // namespace

OnlineGameConfig& OnlineGameConfig::GetInstance() {
  // Never deleted, so the configuration stays usable while other static objects are destroyed at
  // exit.
  static OnlineGameConfig* instance = new OnlineGameConfig();
  return *instance;
}

void OnlineGameConfig::Merge(const Json::Value& source, Json::Value& target) {
  if (!source.isObject()) return;
  if (!target.isObject()) target = Json::Value(Json::objectValue);
  for (auto it = source.begin(); it != source.end(); ++it) {
    const std::string name = it.name();
    // A name new to the target is created as null, which MergeValue then fills, arrays included.
    MergeValue(*it, target[name]);
  }
}

void OnlineGameConfig::ResetCaches() {
  // Membership is 0 or 1, so -1 matches neither and makes the next getter read the tree again.
  energyAmountGang_ = -1;
  recoverySecondsGang_ = -1;
  energyAmount_ = Json::Value();
  recoverySeconds_ = Json::Value();
  perkCache_.clear();
}

bool OnlineGameConfig::Parse() {
  const auto start = std::chrono::steady_clock::now();
  const int32_t count = sources_.configCount ? sources_.configCount() : 0;
  const std::string text = count != 0 && sources_.configText ? sources_.configText() : std::string();
  // Without a server text the cache alone decides the result, and the expiry and tags of an
  // earlier parse stay as they are.
  if (text.empty()) return LoadFastCache();
  // A text that does not parse merges nothing: the built-in tree alone is loaded.
  Json::Value document;
  const bool parsed = zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &document, kMaxNesting) &&
                      document.isObject();
  if (!parsed) {
    std::fprintf(stderr, "OnlineGameConfig: the configuration does not parse; the built-in tree is used\n");
    // Drops whatever a failed parse left, and also a valid document that is no object. Every
    // lookup below then finds null and its merge is skipped.
    document = Json::Value();
  }
  const Json::Value& expiry = Member(document, "expiry");
  // A missing or empty expiry is 0, which IsExpired takes as no expiry.
  expiry_ = expiry.isString() && !expiry.asString().empty() ? DateTime::Parse(expiry.asCString()).GetValue() : 0;
  if (expiry_ < 0) expiry_ = 0;
  const Json::Value& game = Member(document, "game");
  const Json::Value& init = Member(game, "init");
  if (init.isObject()) Merge(init, initValues_);
  // Must come before the server's merge: it replaces the whole tree and would wipe values merged
  // earlier.
  LoadFastCache();
  const Json::Value& server = Member(game, "_gameConfig");
  if (server.isObject()) Merge(server, gameConfig_);
  // Starts from an empty array because arrays merge by position: "a" over an earlier "x", "y"
  // would otherwise leave "a", "y".
  tags_ = Json::Value(Json::arrayValue);
  const Json::Value& tags = Member(document, "tags");
  if (tags.isArray()) MergeArray(tags, tags_);
  ResetCaches();
  loaded_ = true;
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("Time spent parsing online config file: %d size: %d\n%s\n", static_cast<int>(spent.count()),
              static_cast<int>(text.size()), std::string(kRuleLength, '-').c_str());
  // Tells whether the server's text was usable, not whether a tree is loaded.
  return parsed;
}

bool OnlineGameConfig::LoadFastCache() {
  // Cleared first, so after a failure the energy getters answer -1, although the previous tree
  // stays in place.
  loaded_ = false;
  std::string text;
  // A text source, once set, replaces the file: if it gives nothing, the file is not tried.
  if (sources_.fastCacheText) {
    text = sources_.fastCacheText();
  } else if (kovo::DataPaths* paths = kovo::DataPaths::Get()) {
    uint32_t size = 0;
    char* bytes = paths->LoadFile(kFastCacheName, &size, kMaxFastCacheBytes);
    if (bytes != nullptr) {
      text.assign(bytes, size);
      // The loaded buffer belongs to this function and is freed once its bytes are copied.
      kovo::Free(bytes);
    }
  }
  ResetCaches();
  if (text.empty()) return false;
  Json::Value tree;
  // The size is tested here as well, since a text from the source did not pass through LoadFile's
  // limit.
  if (text.size() > kMaxFastCacheBytes ||
      !zkwebtools::ParseJsonText(text.data(), text.data() + text.size(), &tree, kMaxNesting)) {
    std::fprintf(stderr, "OnlineGameConfig: %s is damaged (%zu bytes, no JSON within %u); it is not used\n",
                 kFastCacheName, text.size(), static_cast<unsigned>(kMaxFastCacheBytes));
    return false;
  }
  gameConfig_ = std::move(tree);
  loaded_ = true;
  return true;
}

bool OnlineGameConfig::IsExpired() const {
  if (expiry_ == 0) return false;
  const int64_t now = sources_.serverSeconds ? sources_.serverSeconds() : 0;
  // The second of the expiry itself still counts as valid. Without a server clock now is 0, and
  // nothing expires.
  return expiry_ < now;
}

bool OnlineGameConfig::InAGang() const { return sources_.inAGang && sources_.inAGang(); }

const Json::Value& OnlineGameConfig::GetEnergySettings(std::string* name) const {
  const char* key = InAGang() ? "inAGang" : "notInAGang";
  if (name != nullptr) *name = key;
  return Member(Member(gameConfig_, "energy"), key);
}

int32_t OnlineGameConfig::GetEnergyAmount() {
  const int32_t gang = InAGang() ? 1 : 0;
  // The cached value holds for one membership state. Joining a gang turns 0 into 1, and the other
  // branch of the energy settings is read.
  if (gang != energyAmountGang_) {
    // Nothing is cached here, so a later call reads the tree once it is loaded. A loaded tree
    // without the setting gives 0 instead.
    if (!loaded_) return -1;
    energyAmount_ = Member(GetEnergySettings(nullptr), "energyAmount");
    energyAmountGang_ = gang;
  }
  return ReadInt32(energyAmount_);
}

int32_t OnlineGameConfig::GetRecoverySecondsPerUnit() {
  const int32_t gang = InAGang() ? 1 : 0;
  // Has its own mark, because after a change of membership either getter may be called first.
  if (gang != recoverySecondsGang_) {
    if (!loaded_) return -1;
    recoverySeconds_ = Member(GetEnergySettings(nullptr), "recoverySecondsPerUnit");
    recoverySecondsGang_ = gang;
  }
  return ReadInt32(recoverySeconds_);
}

// Both outputs are set in every case; a sentence no row knows gives type 0 and value 0. "10 bonus
// to the jumps score" misses the row "to jumps score" because of its "the", matches the later row
// and gives type 2 with 10.
void OnlineGameConfig::ReadPerk(const std::string& sentence, uint32_t& type, double& value) {
  type = 0;
  value = 0.0;
  for (const PerkRow& row : kPerkRows) {
    if (!ContainsIgnoringCase(sentence, row.phrase)) continue;
    type = row.type;
    if (row.pattern != nullptr) {
      // Looked for in the whole sentence, the point before the comma: "2,5 more second on rage"
      // holds no point, so the comma is the decimal mark and the value is 2.5.
      const char separator = sentence.find('.') != std::string::npos   ? '.'
                             : sentence.find(',') != std::string::npos ? ','
                                                                        : '\0';
      value = ReadPatternNumber(sentence, row.pattern, separator);
    }
    return;
  }
}

std::string OnlineGameConfig::PerkTextId(uint32_t type) {
  return type >= 1 && type <= static_cast<uint32_t>(kPerkCount) ? kPerkTextIds[type - 1] : std::string();
}

void OnlineGameConfig::GetCarPerk(const std::string& carName, uint32_t& type, double& value) {
  const auto found = perkCache_.find(carName);
  if (found != perkCache_.end()) {
    type = found->second.first;
    value = found->second.second;
    return;
  }
  const Json::Value& cars = Member(gameConfig_, "cars");
  const Json::Value* car = cars.isObject() ? cars.find(carName.data(), carName.data() + carName.size()) : nullptr;
  // The lookup in an empty value returns Member's shared null, so the reference does not hang on
  // the temporary.
  const Json::Value& perks = car != nullptr ? Member(*car, "perks") : Member(Json::Value(), "perks");
  ReadPerk(perks.isString() ? perks.asString() : std::string(), type, value);
  // Cars without an entry or a known perk are stored too, as type 0, and are not searched again
  // until the caches are reset.
  perkCache_[carName] = {type, value};
}

void OnlineGameConfig::GetCarPerkText(const std::string& carName, std::string& textId, float& value) {
  uint32_t type = 0;
  double read = 0.0;
  GetCarPerk(carName, type, read);
  textId = PerkTextId(type);
  value = static_cast<float>(read);
}

// Type 0 matches a car without a known perk, so callers looking for a real perk must pass 1 or
// more.
bool OnlineGameConfig::CarPerkMatches(const std::string& carName, uint32_t type) {
  uint32_t perk = 0;
  double value = 0.0;
  GetCarPerk(carName, perk, value);
  return perk == type;
}

float OnlineGameConfig::GetCarPerkValue(const std::string& carName, uint32_t type, float fallback) {
  uint32_t perk = 0;
  double value = 0.0;
  GetCarPerk(carName, perk, value);
  // The fallback is for another perk only; a matching perk that carries no number, such as type
  // 11, gives 0.
  return perk == type ? static_cast<float>(value) : fallback;
}

const Json::Value& OnlineGameConfig::GetRoot() { return GetInstance().gameConfig_; }

void OnlineGameConfig::SetRoot(Json::Value root) {
  OnlineGameConfig& config = GetInstance();
  // Read before the move, after which root no longer holds the tree.
  config.loaded_ = !root.isNull();
  config.gameConfig_ = std::move(root);
  config.ResetCaches();
}

OnlineGameConfig::CarNameSource& OnlineGameConfig::CurrentCarSource() {
  static CarNameSource source;
  return source;
}

void OnlineGameConfig::SetCurrentCarSource(CarNameSource source) { CurrentCarSource() = std::move(source); }

float OnlineGameConfig::GetCurrentCarPerkValue(int32_t perk, float fallback) {
  // A non-empty map answers alone: with only perk 10 set, asking for 13 gives the fallback even if
  // the car's sentence names it.
  if (!CurrentCarPerks().empty()) {
    const auto found = CurrentCarPerks().find(perk);
    return found != CurrentCarPerks().end() ? found->second : fallback;
  }
  const CarNameSource& source = CurrentCarSource();
  const std::string car = source ? source() : std::string();
  // Perks of 0 and below stop here: 0 would match a car without a perk, and a negative number
  // would turn into a huge unsigned type.
  if (car.empty() || perk <= 0) return fallback;
  return GetInstance().GetCarPerkValue(car, static_cast<uint32_t>(perk), fallback);
}

bool OnlineGameConfig::CurrentCarHasPerk(int32_t perk) {
  if (!CurrentCarPerks().empty()) return CurrentCarPerks().count(perk) != 0;
  const CarNameSource& source = CurrentCarSource();
  const std::string car = source ? source() : std::string();
  return !car.empty() && perk > 0 && GetInstance().CarPerkMatches(car, static_cast<uint32_t>(perk));
}

// The first perk set switches both current-car queries from the tree to the map.
void OnlineGameConfig::SetCurrentCarPerk(int32_t perk, float value) { CurrentCarPerks()[perk] = value; }
// Emptying the map hands the queries back to the car's name and the tree.
void OnlineGameConfig::ClearCurrentCarPerks() { CurrentCarPerks().clear(); }
