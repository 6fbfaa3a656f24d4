// PlayerProfile and FriendProfile of "QF.Profile": the player's statistics from the game's profile,
// and a friend's from a copy of the friend's profile document, answering the same questions so
// that a menu can show both side by side.

#include <cstdint>
#include <string>

#include "game/app/local_store.h"
#include "game/online/achievements.h"
#include "game/online/bindings/native_object.h"
#include "game/online/bindings/friend_profile_record.h"
#include "game/online/bindings/json_classes.h"
#include "game/online/bindings/profile_classes.h"
#include "game/online/bindings/social_class_defs.h"
#include "game/online/online_game_config.h"
#include "game/profile/player_profile.h"
#include "game/profile/race_stats.h"
#include "libs/flinta/as_array.h"
#include "libs/flinta/player.h"
#include "libs/flinta/player_string.h"
#include "libs/zksociallib_development/sns_types.h"
#include "social_framework/user_manager.h"
#include "social_framework/user_sns.h"

namespace kovo::online_bindings {
namespace {

using profile::PlayerProfile;
using profile::QuestProgress;

// The script names and the quest types differ: what the menus call a getaway quest is a ladder run
// in the quest progress, and a playground quest is a playground jump. The player's and the
// friend's methods use the same three constants, so their figures cover the same quests.
constexpr uint32_t kGetawayMode = QuestProgress::kLadderRun;
constexpr uint32_t kPlaygroundMode = QuestProgress::kPlaygroundJump;
constexpr uint32_t kDestructionMode = QuestProgress::kPlaygroundDestruction;

// The networks whose signed-in player is the player's social-network user, in preference order.
constexpr int32_t kSocialNetworks[] = {sociallib::CLIENT_SNS_FACEBOOK, sociallib::CLIENT_SNS_GAME_CENTER};

// The text is passed on as a C string, so it ends at the first NUL character.
void SetText(const flinta::FunctionCall& call, const std::string& text) { call.result->setString(text.c_str()); }

// Reads a member without ever throwing or inserting: the const operator[] gives a null value for a
// missing key, and anything that is not an object answers with the static null. That null is
// static because a reference is returned. Calls can therefore be chained on a document of unknown
// shape. The reference lives only as long as the object it was read from.
const Json::Value& MemberOf(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  return object.isObject() ? object[key] : kNull;
}

// The player's signed-in social-network user, or null.
socialframework::UserSNS* SocialUser() {
  socialframework::UserManager* users = socialframework::UserManager::GetInstance();
  if (users == nullptr) return nullptr;
  for (int32_t network : kSocialNetworks) {
    socialframework::UserSNS* user = users->FindPlayerSNS(network);
    // A user with an empty credential does not count as signed in, and the search goes on. With an
    // empty Facebook credential and a filled Game Center one, the Game Center user is returned;
    // with both filled, Facebook wins because it comes first in kSocialNetworks.
    if (user != nullptr && !user->GetCredential().empty()) return user;
  }
  return nullptr;
}

// --- PlayerProfile ---

template <typename Read>
void WithProfile(const flinta::FunctionCall&, Read read) {
  // The single place where a missing profile is handled: the callback does not run, so call.result
  // stays as it was and the script sees no result instead of a misleading 0. The callback gets a
  // reference that must not be kept after the call.
  if (PlayerProfile* profile = PlayerProfile::Get()) read(*profile);
}
// The statistic's index is a template argument, so a row of the method table picks its counter at
// compile time and no separate function is needed for each one.
template <int32_t index>
void StatInt(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(static_cast<double>(p.GetRaceStats().GetInt(index))); });
}
// For statistics kept as floats, such as the best score and best distance, that the menus show as
// whole numbers. Reading such an index with StatInt would ask the wrong accessor.
template <int32_t index>
void StatTruncated(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(TruncatedStat(p.GetRaceStats().GetFloat(index))); });
}
template <uint32_t mode>
void QuestBestByMode(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) {
    // The lifetime best score from the race statistics is handed over with the mode, as
    // GetBestScore takes both. The quest progress does not hold that figure itself, so it is read
    // here first.
    const float lifetime = p.GetRaceStats().GetFloat(RaceStats::kBestScore);
    call.result->setNumber(TruncatedStat(p.GetQuestProgress().GetBestScore(mode, lifetime)));
  });
}
// Totals need only the mode; no lifetime figure goes in, unlike in QuestBestByMode.
template <uint32_t mode>
void QuestTotalByMode(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(TruncatedStat(p.GetQuestProgress().GetTotalScore(mode))); });
}

void SaveProfile(const flinta::FunctionCall& call) {
  WithProfile(call, [](PlayerProfile& p) {
    // The local store may be missing, in which case only this step is skipped. RequestSave on the
    // profile still follows, so a script's save is never dropped just because there is no store.
    // Without a profile neither step happens.
    if (LocalStore* store = LocalStore::GetInstance()) store->SaveProfile();
    p.RequestSave();
  });
}
void QuestBestScore(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) {
    // The quest's id is the script's first argument; this asks for one quest, where
    // QuestBestByMode covers a whole mode.
    const kovo::String id(ArgString(call, 0).c_str());
    call.result->setNumber(TruncatedStat(p.GetQuestProgress().GetQuestBestScore(id)));
  });
}
void TopSpeed(const flinta::FunctionCall& call) {
  // Handed over without TruncatedStat, so the fraction survives: a stored 61.5 reaches the script
  // as 61.5, and rounding is left to the menu.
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
  // NitroCollectedOf takes the race statistics and not the profile, so FriendNitroCollected can
  // use the very same function and both sides are worked out alike. TotalJumpsOf is shared in the
  // same way.
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(static_cast<double>(NitroCollectedOf(p.GetRaceStats()))); });
}
void TotalJumps(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) {
    call.result->setNumber(static_cast<double>(TotalJumpsOf(p.GetRaceStats())));
  });
}
// The "xp" of the configuration's level entry; 0 outside the table.
void XpForLevel(const flinta::FunctionCall& call) {
  // Depends on the online configuration only, not on a profile, so it can be answered before a
  // profile is loaded.
  const int level = ArgInt(call, 0);
  const Json::Value& levels = MemberOf(::OnlineGameConfig::GetRoot(), "levels");
  double xp = 0;
  // The level is used as the index with no offset: in a table of three entries, levels 0 to 2 are
  // read and level 3 gives 0. The sign is tested before the cast to the unsigned index type, and
  // isArray() comes first because size() and the index make sense only on an array.
  if (levels.isArray() && level >= 0 && static_cast<Json::ArrayIndex>(level) < levels.size()) {
    xp = static_cast<double>(JsonCount(MemberOf(levels[static_cast<Json::ArrayIndex>(level)], "xp")));
  }
  // Set on every path, so this method always answers with a number, unlike the ones that go
  // through WithProfile.
  call.result->setNumber(xp);
}
void TrophiesList(const flinta::FunctionCall& call) {
  online::GameAchievements* achievements = online::GameAchievements::Find();
  flinta::Player* player = CallPlayer(call);
  // No result at all without achievements or a player, which differs from an empty Array, the
  // answer when the list exists but has no entries.
  if (achievements == nullptr || player == nullptr) return;
  flinta::smart_ptr<flinta::ASArray> list = flinta::createArray(player);
  for (const online::AchievementEntry& entry : achievements->GetList()) {
    flinta::smart_ptr<flinta::ASObject> object = new flinta::ASObject(player);
    std::string description = entry.description;
    // An unlocked achievement has its own description, told apart by the suffix: "TROPHY_A"
    // becomes "TROPHY_A_UNLOCKED". The suffix goes on a copy, so the entry itself is unchanged and
    // a second call does not add it twice.
    if (entry.unlocked) description += "_UNLOCKED";
    // The member names, "descrip" included, are what the menu reads; a changed spelling would show
    // up only as an undefined member at run time.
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
// Scripts spell the setter "Licence" and the getter "License"; both spellings are part of the
// method table and have to stay as they are. The setter returns nothing and saves nothing itself,
// since SaveProfile is a separate call.
void SetLicencePlateName(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { p.SetLicencePlateName(ArgString(call, 0).c_str()); });
}
void LicensePlateName(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { SetText(call, p.GetLicensePlateName()); });
}
void QuestsCompleted(const flinta::FunctionCall& call) {
  // The amount scripts receive is the total of stars in the quest progress.
  WithProfile(call, [&](PlayerProfile& p) { call.result->setNumber(p.GetQuestProgress().GetTotalStars()); });
}
void FavoriteCar(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) { SetText(call, p.GetInventory().GetFavoriteCar()); });
}
// The name comes from the social network, not from the profile, so it works without a profile.
// When nobody is signed in the result is an empty string, not undefined.
void CurrentPlayerName(const flinta::FunctionCall& call) {
  const socialframework::UserSNS* user = SocialUser();
  SetText(call, user != nullptr ? user->GetCredentialText() : std::string());
}
void ConnectedToFacebook(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) {
    // The social data holds a count or flag, and any nonzero value is true. MemberOf covers social
    // data that is not an object yet.
    call.result->setBool(JsonCount(MemberOf(p.GetSocialData(), "hasConnectedToFacebook")) != 0);
  });
}
void SuccessfulFriendInvites(const flinta::FunctionCall& call) {
  WithProfile(call, [&](PlayerProfile& p) {
    call.result->setNumber(static_cast<double>(JsonCount(MemberOf(p.GetSocialData(), "successfulFriendInviteCount"))));
  });
}
// An Avatar wrapping the signed-in user's avatar, borrowed; one that wraps nothing without one.
void PlayerAvatar(const flinta::FunctionCall& call) {
  socialframework::UserSNS* user = SocialUser();
  // Without a user a null avatar is still passed on, so the script always gets an Avatar object to
  // call. The ownership argument is left out because the avatar belongs to the user.
  ReturnSocial(call, "Avatar", SocialLoadablePointers("Avatar", user != nullptr ? user->GetAvatar() : nullptr));
}

// --- FriendProfile ---

// A FriendProfile instance: a friend's profile document and the records read from it.
class FriendProfileObject : public flinta::ASObject {
 public:
  static constexpr int kClassId = 0x4650;
  explicit FriendProfileObject(flinta::Player* player) : ASObject(player) {}
  // Answers for its own id and leaves the others to the base, so the object still passes as
  // whatever ASObject accepts. Dropping the base call would make it fail those checks.
  bool is(int classId) const override { return classId == kClassId || ASObject::is(classId); }
  // Held by value, so each instance has a separate friend and the record is destroyed along with
  // the script object. Before the first LoadProfile the methods read a default-constructed record.
  FriendProfileRecord record;
};

// Has to be the factory used for the FriendProfile class: with a plain object the methods would
// find no record behind `this`.
flinta::ASObject* NewFriendProfile(flinta::Player* player) { return new FriendProfileObject(player); }
flinta::ASObject* NewPlainObject(flinta::Player* player) { return new flinta::ASObject(player); }

// The friend's counterpart of WithProfile. It depends on `this` instead of the game's profile, and
// when `this` is not a FriendProfileObject the callback does not run and the result stays unset.
template <typename Read>
void WithFriend(const flinta::FunctionCall& call, Read read) {
  if (FriendProfileObject* self = ThisAs<FriendProfileObject>(call)) read(self->record);
}
// Anything but a Value leaves the record as it was.
void FriendLoad(const flinta::FunctionCall& call) {
  // The count is checked before arg(0) is touched, so a call without arguments ends as quietly as
  // one with the wrong type.
  const Json::Value* document = call.argCount > 0 ? JsonOfArgument(call.arg(0)) : nullptr;
  FriendProfileObject* self = ThisAs<FriendProfileObject>(call);
  if (self == nullptr || document == nullptr) return;
  // The quest types come from the game's own catalogue, as for the player's record.
  PlayerProfile* player = PlayerProfile::Get();
  // A missing player profile does not stop the load; the record then gets a null catalogue. The
  // catalogue is used at load time, so a script that wants quest figures by mode should load the
  // friend once the player's profile is there.
  self->record.Load(*document, player != nullptr ? player->GetQuestProgress().GetCatalogue() : nullptr);
}
// Covers the record's int64_t getters. Script numbers are doubles, so counts are exact up to
// 9007199254740992 (2 to the power of 53); larger ones may be rounded.
template <int64_t (FriendProfileRecord::*read)() const>
void FriendCount(const flinta::FunctionCall& call) {
  WithFriend(call, [&](const FriendProfileRecord& f) { call.result->setNumber(static_cast<double>((f.*read)())); });
}
// Covers the getters that return a std::string by value; the temporary lives until SetText has
// returned.
template <std::string (FriendProfileRecord::*read)() const>
void FriendText(const flinta::FunctionCall& call) {
  WithFriend(call, [&](const FriendProfileRecord& f) { SetText(call, (f.*read)()); });
}
// Takes the same indices as StatInt, so one constant in both method tables compares the same
// statistic of the player and the friend.
template <int32_t index>
void FriendStat(const flinta::FunctionCall& call) {
  WithFriend(call, [&](const FriendProfileRecord& f) { call.result->setNumber(static_cast<double>(f.GetStats().GetInt(index))); });
}
template <uint32_t mode>
void FriendQuestBestByMode(const flinta::FunctionCall& call) {
  // Only the mode goes in, and the score is passed on as it comes; the lifetime score and
  // TruncatedStat of the player's version have no part here.
  WithFriend(call, [&](const FriendProfileRecord& f) { call.result->setNumber(f.GetQuestBestScore(mode)); });
}
template <uint32_t mode>
void FriendQuestTotalByMode(const flinta::FunctionCall& call) {
  WithFriend(call, [&](const FriendProfileRecord& f) { call.result->setNumber(f.GetQuestTotalScore(mode)); });
}
void FriendNitroCollected(const flinta::FunctionCall& call) {
  WithFriend(call, [&](const FriendProfileRecord& f) { call.result->setNumber(static_cast<double>(NitroCollectedOf(f.GetStats()))); });
}
void FriendTotalJumps(const flinta::FunctionCall& call) {
  WithFriend(call, [&](const FriendProfileRecord& f) { call.result->setNumber(static_cast<double>(TotalJumpsOf(f.GetStats()))); });
}
void FriendQuestsCompleted(const flinta::FunctionCall& call) {
  // Asks the record itself, since a friend has no QuestProgress object to total.
  WithFriend(call, [&](const FriendProfileRecord& f) { call.result->setNumber(f.GetQuestsCompleted()); });
}
// The experience the friend gained in the player's current league event.
void FriendLeaguePoints(const flinta::FunctionCall& call) {
  WithFriend(call, [&](const FriendProfileRecord& f) {
    // The friend's points are looked up by event id, and the id comes from the player's own league
    // manager, so both are compared within one event. Index 0 is the current event. Without a
    // manager the id is empty and the record is still asked, so a number is returned either way.
    const profile::LeagueMgr* league = profile::LeagueMgr::Get();
    const std::string current = league != nullptr ? league->GetCurrentEventId(0) : std::string();
    call.result->setNumber(static_cast<double>(f.GetLeaguePoints(current)));
  });
}
void FriendConnectedToFacebook(const flinta::FunctionCall& call) {
  // The record already gives a bool, where the player's version derives it from the raw social
  // data.
  WithFriend(call, [&](const FriendProfileRecord& f) { call.result->setBool(f.HasConnectedToFacebook()); });
}

}  // namespace

std::string RequiredFriendProfileFields() {
  // A member that FriendProfileRecord starts to read has to be listed here too, or a document
  // fetched with this selection will arrive without it. The dotted entries ask for one nested
  // member and not its whole parent: "_inventoryItemState.cars" leaves out the rest of that
  // object.
  const char* const kFields[] = {"_raceStats",       "_questData",
                                 "xp",               "_licensePlate",
                                 "_inventoryItemState._currentCarName", "total_playtime",
                                 "_inventoryItemState.cars",            "_league",
                                 "inventory.leagueRank",                "_socialData"};
  std::string joined;
  for (const char* field : kFields) {
    // The string is empty only before the first field, so the comma goes between fields and never
    // at either end: "_raceStats,_questData,xp" and so on. This relies on no entry in the list
    // being empty.
    if (!joined.empty()) joined += ",";
    joined += field;
  }
  return joined;
}

// Instances are plain objects, since the methods read the game's one profile and never `this`; two
// PlayerProfile objects made by a script give the same answers. Where a friend's figure is to be
// shown beside the player's, the method has the same name in both tables.
flinta::smart_ptr<flinta::ASClass> CreatePlayerProfileClass(flinta::Player* player) {
  return BuildNativeClass(player, "PlayerProfile", nullptr, NewPlainObject, {},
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
                           {"GetTrafficDestroyed", StatInt<stat::kTrafficCleaner>},
                           {"GetDistanceTraveled", StatInt<stat::kMetersCovered>},
                           {"GetDistanceTraveledNitro", StatInt<stat::kMetersNitro>},
                           {"GetDistanceTraveledMaxSpeed", StatInt<stat::kMetersMaxSpeed>},
                           {"GetDistanceTraveledSliding", StatInt<stat::kMetersSliding>},
                           {"GetDistanceTraveledOn2Wheels", StatInt<stat::kMetersOn2Wheels>},
                           {"GetDistanceTraveledDrifting", StatInt<stat::kMetersDrifting>},
                           {"GetDistanceTraveledDrafting", StatInt<stat::kMetersDrafting>},
                           {"GetNitroCollected", NitroCollectedOfPlayer},
                           {"GetXPForLevel", XpForLevel},
                           {"GetTrophiesList", TrophiesList},
                           {"SetLicencePlateName", SetLicencePlateName},
                           {"GetLicensePlateName", LicensePlateName},
                           {"GetQuestsCompletedAmount", QuestsCompleted},
                           {"GetTotalJumps", TotalJumps},
                           {"GetTotalBarrelRoll", StatInt<stat::kBarrelRoll>},
                           {"GetTotal360", StatInt<stat::kThreeSixty>},
                           {"GetTotalTwister", StatInt<stat::kTwister>},
                           {"GetTotalTunnel", StatInt<stat::kTunnel>},
                           {"GetTotalNearMisses", StatInt<stat::kNearMiss>},
                           {"GetFavoriteCar", FavoriteCar},
                           {"GetCurrentPlayerName", CurrentPlayerName},
                           {"HasConnectedToFacebook", ConnectedToFacebook},
                           {"GetSuccessfulFriendInviteCount", SuccessfulFriendInvites},
                           {"GetPlayerAvatar", PlayerAvatar}});
}

// Unlike PlayerProfile, an instance has state, so scripts must call LoadProfile on it before the
// other methods say anything about a friend.
flinta::smart_ptr<flinta::ASClass> CreateFriendProfileClass(flinta::Player* player) {
  flinta::smart_ptr<flinta::ASClass> cls =
      BuildNativeClass(player, "FriendProfile", nullptr, NewFriendProfile, {},
                       {{"LoadProfile", FriendLoad},
                        {"GetBestCombo", FriendStat<RaceStats::kBestCombo>},
                        {"GetDestructionQuestBestScore", FriendQuestBestByMode<kDestructionMode>},
                        {"GetGetawayQuestBestScore", FriendQuestBestByMode<kGetawayMode>},
                        {"GetPlaygroundQuestBestScore", FriendQuestBestByMode<kPlaygroundMode>},
                        {"GetDestructionQuestTotalScore", FriendQuestTotalByMode<kDestructionMode>},
                        {"GetGetawayQuestTotalScore", FriendQuestTotalByMode<kGetawayMode>},
                        {"GetPlaygroundQuestTotalScore", FriendQuestTotalByMode<kPlaygroundMode>},
                        {"GetXP", FriendCount<&FriendProfileRecord::GetXp>},
                        {"GetCurrentCarName", FriendText<&FriendProfileRecord::GetCurrentCarName>},
                        {"GetTotalPlaytime", FriendCount<&FriendProfileRecord::GetTotalPlaytime>},
                        {"GetDistanceTraveled", FriendStat<stat::kMetersCovered>},
                        {"GetDistanceTraveledNitro", FriendStat<stat::kMetersNitro>},
                        {"GetDistanceTraveledMaxSpeed", FriendStat<stat::kMetersMaxSpeed>},
                        {"GetDistanceTraveledSliding", FriendStat<stat::kMetersSliding>},
                        {"GetDistanceTraveledOn2Wheels", FriendStat<stat::kMetersOn2Wheels>},
                        {"GetDistanceTraveledDrifting", FriendStat<stat::kMetersDrifting>},
                        {"GetDistanceTraveledDrafting", FriendStat<stat::kMetersDrafting>},
                        {"GetNitroCollected", FriendNitroCollected},
                        {"GetQuestsCompletedAmount", FriendQuestsCompleted},
                        {"GetTotalJumps", FriendTotalJumps},
                        {"GetTotalBarrelRoll", FriendStat<stat::kBarrelRoll>},
                        {"GetTotal360", FriendStat<stat::kThreeSixty>},
                        {"GetTotalTwister", FriendStat<stat::kTwister>},
                        {"GetTotalTunnel", FriendStat<stat::kTunnel>},
                        {"GetTotalNearMisses", FriendStat<stat::kNearMiss>},
                        {"GetCarCount", FriendCount<&FriendProfileRecord::GetCarCount>},
                        {"GetCarUpgradeCount", FriendCount<&FriendProfileRecord::GetCarUpgradeCount>},
                        {"GetFavoriteCar", FriendText<&FriendProfileRecord::GetFavoriteCar>},
                        {"GetCurrentLeaguePoints", FriendLeaguePoints},
                        {"GetLeagueRank", FriendCount<&FriendProfileRecord::GetLeagueRank>},
                        {"HasConnectedToFacebook", FriendConnectedToFacebook},
                        {"GetSuccessfulFriendInviteCount", FriendCount<&FriendProfileRecord::GetSuccessfulFriendInviteCount>},
                        {"GetLicensePlateName", FriendText<&FriendProfileRecord::GetLicensePlateName>},
                        {"GetTopSpeed", FriendStat<RaceStats::kTopSpeed>}});
  // Setting the member needs a real class; a null one is returned as it is.
  if (cls) {
    const std::string fields = RequiredFriendProfileFields();
    // Set on the class and not on instances, so a script can read the field list before it has any
    // friend's document, which is when it needs the list for the request. The local string keeps
    // the characters alive while the value is made and stored.
    cls->setMember(flinta::StringI(flinta::String("REQUIRED_FRIEND_PROFILE_FIELDS")), flinta::ASValue(fields.c_str()));
  }
  return cls;
}

}  // namespace kovo::online_bindings
