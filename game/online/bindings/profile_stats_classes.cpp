// PlayerProfile and FriendProfile of "QF.Profile": the player's statistics from the game's profile,
// and a friend's from a copy of the friend's profile document, answering the same questions so
// that a menu can show both side by side.

#include <strings.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/app/local_store.h"
#include "game/online/achievements.h"
#include "game/online/bindings/binding_helpers.h"
#include "game/online/bindings/json_classes.h"
#include "game/online/bindings/profile_classes.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/profile/race_stats.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_sns.h"

namespace kovo::online_bindings {
namespace {

using profile::PlayerProfile;
using profile::QuestProgress;

// The statistics the classes read, by index of the race-statistic key table.
constexpr int32_t kMetersCovered = 0;
constexpr int32_t kFirstJump = 13;    // "normalJump"
constexpr int32_t kLastJump = 18;     // "highflyer"
constexpr int32_t kBarrelRoll = 15;
constexpr int32_t kThreeSixty = 16;
constexpr int32_t kTwister = 17;
constexpr int32_t kTunnel = 19;
constexpr int32_t kTrafficCleaner = 31;
constexpr int32_t kNearMiss = 35;
constexpr int32_t kNitroCollected[] = {36, 40, 41};
constexpr int32_t kMetersNitro = 59;
constexpr int32_t kMetersMaxSpeed = 60;
constexpr int32_t kMetersSliding = 61;
constexpr int32_t kMetersOn2Wheels = 62;
constexpr int32_t kMetersDrifting = 63;
constexpr int32_t kMetersDrafting = 64;

constexpr uint32_t kGetawayMode = QuestProgress::kLadderRun;
constexpr uint32_t kPlaygroundMode = QuestProgress::kPlaygroundJump;
constexpr uint32_t kDestructionMode = QuestProgress::kPlaygroundDestruction;

// The networks whose signed-in player is the player's social-network user, in preference order
// (Facebook, then Game Center).
constexpr int32_t kSocialNetworks[] = {0, 13};

// A float statistic as an unsigned 32-bit whole number: the fraction dropped, negative (and NaN)
// values 0, large ones the maximum.
double Truncated(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295.0;
  return std::floor(value);
}

void SetText(const flinta::FunctionCall& call, const std::string& text) { call.result->setString(text.c_str()); }

int64_t SumOf(const RaceStats& stats, int32_t first, int32_t last) {
  int64_t sum = 0;
  for (int32_t index = first; index <= last; ++index) sum += stats.GetInt(index);
  return sum;
}
int64_t NitroCollected(const RaceStats& stats) {
  int64_t sum = 0;
  for (int32_t index : kNitroCollected) sum += stats.GetInt(index);
  return sum;
}

const Json::Value& MemberOf(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  return object.isObject() ? object[key] : kNull;
}
// JSON read as an integer the way the classes report counts: numbers truncated into 32 bits,
// anything else 0.
int64_t IntegerOf(const Json::Value& value) {
  if (value.isBool()) return value.asBool() ? 1 : 0;
  if (!value.isNumeric()) return 0;
  const double number = value.asDouble();
  if (!std::isfinite(number)) return 0;
  return static_cast<int64_t>(std::clamp(std::trunc(number), -2147483648.0, 2147483647.0));
}
std::string TextOf(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isNumeric() || value.isBool()) return value.asString();
  return std::string();
}

// Cars by name, the first with a strictly greater "useCounter" than every one before it (counters
// of 0 never win).
std::string FavoriteCarOf(const Json::Value& cars) {
  std::string favourite;
  int64_t most = 0;
  if (!cars.isObject()) return favourite;
  for (const std::string& name : cars.getMemberNames()) {
    const int64_t uses = IntegerOf(MemberOf(cars[name], "useCounter"));
    if (uses > most) {
      most = uses;
      favourite = name;
    }
  }
  return favourite;
}

// The player's signed-in social-network user, or null.
socialframework::UserSNS* SocialUser() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  if (users == nullptr) return nullptr;
  for (int32_t network : kSocialNetworks) {
    socialframework::UserSNS* user = users->FindPlayerSNS(network);
    if (user != nullptr && !user->GetCredential().empty()) return user;
  }
  return nullptr;
}

// --- PlayerProfile ---

template <typename Read>
void WithProfile(const flinta::FunctionCall&, Read read) {
  if (PlayerProfile* profile = PlayerProfile::Get()) read(*profile);
}
template <int32_t index>
void StatInt(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(static_cast<double>(p.GetRaceStats().GetInt(index))); });
}
template <int32_t index>
void StatTruncated(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(Truncated(p.GetRaceStats().GetFloat(index))); });
}
template <uint32_t mode>
void QuestBestByMode(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) {
    const float lifetime = p.GetRaceStats().GetFloat(RaceStats::kBestScore);
    call.result->setNumber(Truncated(p.GetQuestProgress().GetBestScore(mode, lifetime)));
  });
}
template <uint32_t mode>
void QuestTotalByMode(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(Truncated(p.GetQuestProgress().GetTotalScore(mode))); });
}

void SaveProfile(const flinta::FunctionCall& call) {
  WithProfile(call, [](PlayerProfile& p) {
    if (LocalStore* store = LocalStore::GetInstance()) store->SaveProfile();
    p.Save();
  });
}
void QuestBestScore(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) {
    const kovo::String id(ArgString(call, 0).c_str());
    call.result->setNumber(Truncated(p.GetQuestProgress().GetQuestBestScore(id)));
  });
}
void TopSpeed(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(p.GetRaceStats().GetFloat(RaceStats::kTopSpeed)); });
}
void Xp(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(static_cast<double>(p.GetXp())); });
}
void Level(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(p.GetLevel()); });
}
void CurrentCarName(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { SetText(call, p.GetInventory().GetCurrentCarName()); });
}
void TotalPlaytime(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(p.GetTotalPlaytime()); });
}
void NitroCollectedOfPlayer(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(static_cast<double>(NitroCollected(p.GetRaceStats()))); });
}
void TotalJumps(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) {
    call.result->setNumber(static_cast<double>(SumOf(p.GetRaceStats(), kFirstJump, kLastJump)));
  });
}
// The "xp" of the configuration's level entry; 0 outside the table.
void XpForLevel(const flinta::FunctionCall& call) {
  const int level = ArgInt(call, 0);
  const Json::Value& levels = MemberOf(::OnlineGameConfig::GetRoot(), "levels");
  double xp = 0;
  if (levels.isArray() && level >= 0 && static_cast<Json::ArrayIndex>(level) < levels.size()) {
    xp = static_cast<double>(IntegerOf(MemberOf(levels[static_cast<Json::ArrayIndex>(level)], "xp")));
  }
  call.result->setNumber(xp);
}
void TrophiesList(const flinta::FunctionCall& call) {
  online::GameAchievements* achievements = online::GameAchievements::Find();
  flinta::Player* player = PlayerOf(call);
  if (achievements == nullptr || player == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  for (const online::AchievementEntry& entry : achievements->GetList()) {
    flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
    std::string description = entry.description;
    if (entry.unlocked) description += "_UNLOCKED";
    object->setMember(flinta::StringI(flinta::String("title")), flinta::ASValue(entry.title));
    object->setMember(flinta::StringI(flinta::String("descrip")), flinta::ASValue(description.c_str()));
    object->setMember(flinta::StringI(flinta::String("imagePath")), flinta::ASValue(entry.icon));
    flinta::ASValue owned;
    owned.setBool(entry.unlocked);
    object->setMember(flinta::StringI(flinta::String("owned")), owned);
    list->push(flinta::ASValue(object.get()));
  }
  call.result->setObject(list.get());
}
void SetLicencePlateName(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { p.SetLicencePlateName(ArgString(call, 0).c_str()); });
}
void LicensePlateName(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { SetText(call, p.GetLicensePlateName()); });
}
void QuestsCompleted(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(p.GetQuestProgress().GetTotalStars()); });
}
void FavoriteCar(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { SetText(call, p.GetInventory().GetFavoriteCar()); });
}
void CurrentPlayerName(const flinta::FunctionCall& call) {
  const socialframework::UserSNS* user = SocialUser();
  SetText(call, user != nullptr ? user->GetCredentialText() : std::string());
}
void ConnectedToFacebook(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) {
    call.result->setBool(IntegerOf(MemberOf(p.GetSocialData(), "hasConnectedToFacebook")) != 0);
  });
}
void SuccessfulFriendInvites(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) {
    call.result->setNumber(static_cast<double>(IntegerOf(MemberOf(p.GetSocialData(), "successfulFriendInviteCount"))));
  });
}
// An Avatar wrapping the signed-in user's avatar, borrowed; one that wraps nothing without one.
void PlayerAvatar(const flinta::FunctionCall& call) {
  socialframework::UserSNS* user = SocialUser();
  ReturnSocial(call, "Avatar", SocialLoadablePointers("Avatar", user != nullptr ? user->GetAvatar() : nullptr));
}

// --- FriendProfile ---

// A FriendProfile instance: a friend's profile document and the records read from it.
class FriendProfileObject : public flinta::ASObject {
 public:
  static constexpr int kClassId = 0x4650;
  explicit FriendProfileObject(flinta::Player* player) : ASObject(player) {}
  bool is(int classId) const override { return classId == kClassId || ASObject::is(classId); }

  void Load(const Json::Value& document) {
    document_ = document;
    stats_ = RaceStats();
    stats_.Load(MemberOf(document_, "_raceStats"));
    socialData_ = MemberOf(document_, "_socialData");
    progress_.Load(MemberOf(document_, "_questData"));
    // The quest types come from the game's own catalogue, as for the player's record.
    if (PlayerProfile* player = PlayerProfile::Get()) progress_.SetCatalogue(player->GetQuestProgress().GetCatalogue());
  }
  const Json::Value& Document() const { return document_; }
  const RaceStats& Stats() const { return stats_; }
  const Json::Value& SocialData() const { return socialData_; }
  const QuestProgress& Progress() const { return progress_; }
  const Json::Value& Cars() const { return MemberOf(MemberOf(document_, "_inventoryItemState"), "cars"); }

 private:
  Json::Value document_;
  RaceStats stats_;
  Json::Value socialData_;
  QuestProgress progress_;
};

flinta::ASObject* NewFriendProfile(flinta::Player* player) { return new FriendProfileObject(player); }
flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

template <typename Read>
void WithFriend(const flinta::FunctionCall& call, Read read) {
  if (FriendProfileObject* self = ThisAs<FriendProfileObject>(call)) read(*self);
}
void FriendLoad(const flinta::FunctionCall& call) {
  const Json::Value* document = call.argCount > 0 ? JsonOfArgument(call.arg(0)) : nullptr;
  FriendProfileObject* self = ThisAs<FriendProfileObject>(call);
  if (self != nullptr && document != nullptr) self->Load(*document);
}
template <int32_t index>
void FriendStat(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) { call.result->setNumber(static_cast<double>(f.Stats().GetInt(index))); });
}
template <uint32_t mode>
void FriendQuestBestByMode(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) {
    call.result->setNumber(Truncated(f.Progress().GetBestScore(mode, f.Stats().GetFloat(RaceStats::kBestScore))));
  });
}
template <uint32_t mode>
void FriendQuestTotalByMode(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) { call.result->setNumber(Truncated(f.Progress().GetTotalScore(mode))); });
}
template <const char* key>
void FriendInteger(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) {
    call.result->setNumber(static_cast<double>(IntegerOf(MemberOf(f.Document(), key))));
  });
}
constexpr char kXpKey[] = "xp";
constexpr char kPlaytimeKey[] = "total_playtime";
void FriendCurrentCar(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) {
    SetText(call, TextOf(MemberOf(MemberOf(f.Document(), "_inventoryItemState"), "_currentCarName")));
  });
}
void FriendNitroCollected(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) { call.result->setNumber(static_cast<double>(NitroCollected(f.Stats()))); });
}
void FriendQuestsCompleted(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) { call.result->setNumber(f.Progress().GetTotalStars()); });
}
void FriendTotalJumps(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) {
    call.result->setNumber(static_cast<double>(SumOf(f.Stats(), kFirstJump, kLastJump)));
  });
}
void FriendCarCount(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) { call.result->setNumber(f.Cars().isObject() ? f.Cars().size() : 0); });
}
// The three upgrade levels of every car, as the inventory reads an owned car's record.
void FriendCarUpgradeCount(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) {
    static constexpr const char* kUpgradeKeys[] = {"engineUpgradeLvl", "tankerUpgradeLvl", "transmissionUpgradeLvl"};
    int64_t total = 0;
    if (f.Cars().isObject()) {
      for (const std::string& name : f.Cars().getMemberNames()) {
        for (const char* key : kUpgradeKeys) total += std::max<int64_t>(IntegerOf(MemberOf(f.Cars()[name], key)), 0);
      }
    }
    call.result->setNumber(static_cast<double>(total));
  });
}
void FriendFavoriteCar(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) { SetText(call, FavoriteCarOf(f.Cars())); });
}
// The experience the friend gained in the player's current league event; 0 in another event, and
// 0 while the player has none (a friend without a league record would otherwise match it).
void FriendLeaguePoints(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) {
    const profile::LeagueMgr* league = profile::LeagueMgr::Get();
    const std::string current = league != nullptr ? league->GetCurrentEventId(0) : std::string();
    const Json::Value& saved = MemberOf(f.Document(), "_league");
    double points = 0;
    if (!current.empty() && TextOf(MemberOf(saved, "currentLeagueEventId")) == current) {
      const int64_t gained =
          IntegerOf(MemberOf(f.Document(), "xp")) - IntegerOf(MemberOf(saved, "currentLeagueEventInitialScore"));
      points = gained > 0 ? static_cast<double>(gained) : 0;
    }
    call.result->setNumber(points);
  });
}
void FriendLeagueRank(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) {
    call.result->setNumber(static_cast<double>(IntegerOf(MemberOf(MemberOf(f.Document(), "inventory"), "leagueRank")) + 1));
  });
}
void FriendConnectedToFacebook(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) {
    call.result->setBool(IntegerOf(MemberOf(f.SocialData(), "hasConnectedToFacebook")) != 0);
  });
}
void FriendSuccessfulInvites(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) {
    call.result->setNumber(static_cast<double>(IntegerOf(MemberOf(f.SocialData(), "successfulFriendInviteCount"))));
  });
}
void FriendLicensePlate(const flinta::FunctionCall& call) {
  WithFriend(call, [&](FriendProfileObject& f) { SetText(call, TextOf(MemberOf(f.Document(), "_licensePlate"))); });
}

}  // namespace

std::string RequiredFriendProfileFields() {
  const char* const kFields[] = {"_raceStats",       "_questData",
                                 "xp",               "_licensePlate",
                                 "_inventoryItemState._currentCarName", "total_playtime",
                                 "_inventoryItemState.cars",            "_league",
                                 "inventory.leagueRank",                "_socialData"};
  std::string joined;
  for (const char* field : kFields) {
    if (!joined.empty()) joined += ",";
    joined += field;
  }
  return joined;
}

flinta::smart_ptr<flinta::ASClass> CreatePlayerProfileClass(flinta::Player* player) {
  return BuildClass(player, "PlayerProfile", nullptr, NewPlainObject,
                    {{"SaveProfile", SaveProfile},
                     {"GetBestScore", StatTruncated<RaceStats::kBestScore>},
                     {"GetBestCombo", StatInt<RaceStats::kBestCombo>},
                     {"GetQuestBestScore", QuestBestScore},
                     {"GetDestructionQuestBestScore", QuestBestByMode<kDestructionMode>},
                     {"GetGetawayQuestBestScore", QuestBestByMode<kGetawayMode>},
                     {"GetPlaygroundQuestBestScore", QuestBestByMode<kPlaygroundMode>},
                     {"GetDestructionQuestTotalScore", QuestTotalByMode<kDestructionMode>},
                     {"GetGetawayQuestTotalScore", QuestTotalByMode<kGetawayMode>},
                     {"GetPlaygroundQuestTotalScore", QuestTotalByMode<kPlaygroundMode>},
                     {"GetBestDistance", StatTruncated<RaceStats::kBestDistance>},
                     {"GetTopSpeed", TopSpeed},
                     {"GetXP", Xp},
                     {"GetLevel", Level},
                     {"GetCurrentCarName", CurrentCarName},
                     {"GetTotalPlaytime", TotalPlaytime},
                     {"GetTrafficDestroyed", StatInt<kTrafficCleaner>},
                     {"GetDistanceTraveled", StatInt<kMetersCovered>},
                     {"GetDistanceTraveledNitro", StatInt<kMetersNitro>},
                     {"GetDistanceTraveledMaxSpeed", StatInt<kMetersMaxSpeed>},
                     {"GetDistanceTraveledSliding", StatInt<kMetersSliding>},
                     {"GetDistanceTraveledOn2Wheels", StatInt<kMetersOn2Wheels>},
                     {"GetDistanceTraveledDrifting", StatInt<kMetersDrifting>},
                     {"GetDistanceTraveledDrafting", StatInt<kMetersDrafting>},
                     {"GetNitroCollected", NitroCollectedOfPlayer},
                     {"GetXPForLevel", XpForLevel},
                     {"GetTrophiesList", TrophiesList},
                     {"SetLicencePlateName", SetLicencePlateName},
                     {"GetLicensePlateName", LicensePlateName},
                     {"GetQuestsCompletedAmount", QuestsCompleted},
                     {"GetTotalJumps", TotalJumps},
                     {"GetTotalBarrelRoll", StatInt<kBarrelRoll>},
                     {"GetTotal360", StatInt<kThreeSixty>},
                     {"GetTotalTwister", StatInt<kTwister>},
                     {"GetTotalTunnel", StatInt<kTunnel>},
                     {"GetTotalNearMisses", StatInt<kNearMiss>},
                     {"GetFavoriteCar", FavoriteCar},
                     {"GetCurrentPlayerName", CurrentPlayerName},
                     {"HasConnectedToFacebook", ConnectedToFacebook},
                     {"GetSuccessfulFriendInviteCount", SuccessfulFriendInvites},
                     {"GetPlayerAvatar", PlayerAvatar}});
}

flinta::smart_ptr<flinta::ASClass> CreateFriendProfileClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls =
      BuildClass(player, "FriendProfile", nullptr, NewFriendProfile,
                 {{"LoadProfile", FriendLoad},
                  {"GetBestCombo", FriendStat<RaceStats::kBestCombo>},
                  {"GetDestructionQuestBestScore", FriendQuestBestByMode<kDestructionMode>},
                  {"GetGetawayQuestBestScore", FriendQuestBestByMode<kGetawayMode>},
                  {"GetPlaygroundQuestBestScore", FriendQuestBestByMode<kPlaygroundMode>},
                  {"GetDestructionQuestTotalScore", FriendQuestTotalByMode<kDestructionMode>},
                  {"GetGetawayQuestTotalScore", FriendQuestTotalByMode<kGetawayMode>},
                  {"GetPlaygroundQuestTotalScore", FriendQuestTotalByMode<kPlaygroundMode>},
                  {"GetXP", FriendInteger<kXpKey>},
                  {"GetCurrentCarName", FriendCurrentCar},
                  {"GetTotalPlaytime", FriendInteger<kPlaytimeKey>},
                  {"GetDistanceTraveled", FriendStat<kMetersCovered>},
                  {"GetDistanceTraveledNitro", FriendStat<kMetersNitro>},
                  {"GetDistanceTraveledMaxSpeed", FriendStat<kMetersMaxSpeed>},
                  {"GetDistanceTraveledSliding", FriendStat<kMetersSliding>},
                  {"GetDistanceTraveledOn2Wheels", FriendStat<kMetersOn2Wheels>},
                  {"GetDistanceTraveledDrifting", FriendStat<kMetersDrifting>},
                  {"GetDistanceTraveledDrafting", FriendStat<kMetersDrafting>},
                  {"GetNitroCollected", FriendNitroCollected},
                  {"GetQuestsCompletedAmount", FriendQuestsCompleted},
                  {"GetTotalJumps", FriendTotalJumps},
                  {"GetTotalBarrelRoll", FriendStat<kBarrelRoll>},
                  {"GetTotal360", FriendStat<kThreeSixty>},
                  {"GetTotalTwister", FriendStat<kTwister>},
                  {"GetTotalTunnel", FriendStat<kTunnel>},
                  {"GetTotalNearMisses", FriendStat<kNearMiss>},
                  {"GetCarCount", FriendCarCount},
                  {"GetCarUpgradeCount", FriendCarUpgradeCount},
                  {"GetFavoriteCar", FriendFavoriteCar},
                  {"GetCurrentLeaguePoints", FriendLeaguePoints},
                  {"GetLeagueRank", FriendLeagueRank},
                  {"HasConnectedToFacebook", FriendConnectedToFacebook},
                  {"GetSuccessfulFriendInviteCount", FriendSuccessfulInvites},
                  {"GetLicensePlateName", FriendLicensePlate},
                  {"GetTopSpeed", FriendStat<RaceStats::kTopSpeed>}});
  if (cls) {
    const std::string fields = RequiredFriendProfileFields();
    cls->setMember(flinta::StringI(flinta::String("REQUIRED_FRIEND_PROFILE_FIELDS")), flinta::ASValue(fields.c_str()));
  }
  return cls;
}

}  // namespace kovo::online_bindings
