/*
 * Answers questions about a friend's stored JSON profile. Load copies the document and fills the
 * statistics, social data and quest progress from its members, and the getters then read those
 * copies, so they describe the last document loaded. The getters compute on demand and cache
 * nothing. Lookups go through MemberOf, while TextOf and JsonCount check a value's type before
 * converting it, since the data may have any shape.
 */
#include "game/online/bindings/friend_profile_record.h"

#include <algorithm>
#include <cmath>

namespace kovo::online_bindings {
namespace {

constexpr int32_t kNitroKinds[] = {36, 40, 41};
constexpr const char* kUpgradeKeys[] = {"engineUpgradeLvl", "tankerUpgradeLvl", "transmissionUpgradeLvl"};

// Gives a shared static null instead of a temporary, so lookups can be nested and the reference
// stays valid. A found member lives only as long as the object it was found in.
const Json::Value& MemberOf(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  if (!object.isObject()) return kNull;
  const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
  return member != nullptr ? *member : kNull;
}
std::string TextOf(const Json::Value& value) {
  // JsonCpp's asString raises an error for arrays and objects, so only scalars reach it.
  return value.isString() || value.isNumeric() || value.isBool() ? value.asString() : std::string();
}

}  // namespace

double TruncatedStat(double value) {
  // Negated so that NaN, for which every comparison is false, also takes this branch.
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295.0;
  return std::floor(value);
}

int64_t NitroCollectedOf(const RaceStats& stats) {
  int64_t sum = 0;
  for (int32_t index : kNitroKinds) sum += stats.GetInt(index);
  return sum;
}

int64_t TotalJumpsOf(const RaceStats& stats) {
  int64_t sum = 0;
  for (int32_t index = stat::kFirstJump; index <= stat::kLastJump; ++index) sum += stats.GetInt(index);
  return sum;
}

int64_t JsonCount(const Json::Value& value) {
  if (value.isBool()) return value.asBool() ? 1 : 0;
  if (!value.isNumeric()) return 0;
  const double number = value.asDouble();
  if (!std::isfinite(number)) return 0;
  // Clamped before the cast, because converting a double beyond the integer's range is undefined:
  // 3e9 gives 2147483647, -2.9 gives -2.
  return static_cast<int64_t>(std::clamp(std::trunc(number), -2147483648.0, 2147483647.0));
}

void FriendProfileRecord::Load(const Json::Value& document, profile::QuestCatalogue* catalogue) {
  document_ = document;
  stats_ = RaceStats();
  stats_.Load(MemberOf(document_, "_raceStats"));
  socialData_ = MemberOf(document_, "_socialData");
  progress_.Load(MemberOf(document_, "_questData"));
  progress_.SetCatalogue(catalogue);
}

double FriendProfileRecord::GetQuestBestScore(uint32_t modeMask) const {
  return TruncatedStat(progress_.GetBestScore(modeMask, stats_.GetFloat(RaceStats::kBestScore)));
}

double FriendProfileRecord::GetQuestTotalScore(uint32_t modeMask) const {
  return TruncatedStat(progress_.GetTotalScore(modeMask));
}

int64_t FriendProfileRecord::GetXp() const { return JsonCount(MemberOf(document_, "xp")); }

int64_t FriendProfileRecord::GetTotalPlaytime() const { return JsonCount(MemberOf(document_, "total_playtime")); }

std::string FriendProfileRecord::GetCurrentCarName() const {
  return TextOf(MemberOf(MemberOf(document_, "_inventoryItemState"), "_currentCarName"));
}

std::string FriendProfileRecord::GetLicensePlateName() const { return TextOf(MemberOf(document_, "_licensePlate")); }

const Json::Value& FriendProfileRecord::Cars() const {
  return MemberOf(MemberOf(document_, "_inventoryItemState"), "cars");
}

int64_t FriendProfileRecord::GetCarCount() const { return Cars().isObject() ? Cars().size() : 0; }

int64_t FriendProfileRecord::GetCarUpgradeCount() const {
  int64_t total = 0;
  if (!Cars().isObject()) return total;
  for (auto car = Cars().begin(); car != Cars().end(); ++car) {
    // A negative level counts as 0 and cannot lower the sum: levels 3, -2 and 1 add 4.
    for (const char* key : kUpgradeKeys) total += std::max<int64_t>(JsonCount(MemberOf(*car, key)), 0);
  }
  return total;
}

std::string FriendProfileRecord::GetFavoriteCar() const {
  std::string favourite;
  int64_t most = 0;
  if (!Cars().isObject()) return favourite;
  // JsonCpp keeps members in name order.
  for (auto car = Cars().begin(); car != Cars().end(); ++car) {
    const int64_t uses = JsonCount(MemberOf(*car, "useCounter"));
    // Strictly greater, so a tie keeps the earlier name: counters 2, 7, 7 choose the second car.
    if (uses > most) {
      most = uses;
      favourite = car.name();
    }
  }
  return favourite;
}

int64_t FriendProfileRecord::GetLeaguePoints(const std::string& currentEventId) const {
  const Json::Value& league = MemberOf(document_, "_league");
  // The initial score belongs to one event, so the ids must match before it is used. Experience
  // 1500 with an initial score of 1200 gives 300 points.
  if (currentEventId.empty() || TextOf(MemberOf(league, "currentLeagueEventId")) != currentEventId) return 0;
  const int64_t gained = GetXp() - JsonCount(MemberOf(league, "currentLeagueEventInitialScore"));
  return std::max<int64_t>(gained, 0);
}

int64_t FriendProfileRecord::GetLeagueRank() const {
  // A missing rank reads as 0 and so is reported as 1.
  return JsonCount(MemberOf(MemberOf(document_, "inventory"), "leagueRank")) + 1;
}

bool FriendProfileRecord::HasConnectedToFacebook() const {
  return JsonCount(MemberOf(socialData_, "hasConnectedToFacebook")) != 0;
}

int64_t FriendProfileRecord::GetSuccessfulFriendInviteCount() const {
  return JsonCount(MemberOf(socialData_, "successfulFriendInviteCount"));
}

}  // namespace kovo::online_bindings
