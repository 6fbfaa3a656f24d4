// Social connections, invites, shares, friends, gangs, bans, nicknames, saved-game restores,
// rating, Vexmoor connect, time-limited events and content downloads.

#include "game/tracking/event_builder.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::tracking {
namespace {

// Reports social, account, ban, time-limited and download activity, with each tracker collecting
// its fields and passing one or more events to Send. Trackers that must tell a first time from a
// repeat keep per-user, per-ban or per-event entries in state_ and call SaveState when they change
// them. Some trackers lead on to others: a gang action also reports group activity, a successful
// restore also reports the inventory, and a posted score can lead to a score check.
constexpr int32_t kSocialConnectEvent = 51820;
constexpr int32_t kFederationEvent = 106282;
constexpr int32_t kInviteEvent = 51814;
constexpr int32_t kShareEvent = 51816;
constexpr int32_t kFriendInteractionEvent = 51811;
constexpr int32_t kFriendListEvent = 51812;
constexpr int32_t kGangEvent = 159921;
constexpr int32_t kGroupEvent = 51930;
constexpr int32_t kBanEvent = 51916;
constexpr int32_t kNicknameEvent = 51937;
constexpr int32_t kSaveRestoreEvent = 51915;
constexpr int32_t kProgressionChangedEvent = 35076;
constexpr int32_t kRateEvent = 51911;
constexpr int32_t kVexmoorEvent = 51887;
constexpr int32_t kTimeLimitedEvent = 51928;
constexpr int32_t kContentEvent = 51828;
constexpr int32_t kDownloadDetailEvent = 51918;

constexpr int32_t kGameCenterCode = 52010;
constexpr int32_t kConnected = 52014;
constexpr int32_t kDisconnected = 52015;
constexpr int32_t kSuccess = 121025;
constexpr int32_t kFailure = 121026;
constexpr int32_t kRestoreSuccess = 121282;
constexpr int32_t kRestoreFailure = 121283;
constexpr int32_t kGameCenterScoreShare = 116142;
constexpr int32_t kFirstGameCenterScoreShare = 116141;
constexpr int32_t kGameCenterShareType = 104712;
constexpr int32_t kFriendType = 52184;
constexpr int32_t kBanLifted = 123832;
constexpr int32_t kScorePosted = 155016;
constexpr int32_t kScoreCheck = 159420;
constexpr int32_t kDailyReward = 159753;
constexpr int32_t kScoredReward = 163543;
constexpr int32_t kAreaBase = 161176;
constexpr int32_t kNoArea = 161177;
constexpr int32_t kDeviceAccount = 19;

// Each key names an object in state_ whose members are keyed by event id, so scores of different
// events do not mix.
const char* kScoreUploaded = "TIME_LIMITED_EVENTS_ACTIONS_CLIENT_score_uploaded";
const char* kLastScore = "TIME_LIMITED_EVENTS_ACTIONS_CLIENT_lastPostedScore";
const char* kLastScoreDate = "TIME_LIMITED_EVENTS_ACTIONS_CLIENT_lastPostedScore_date";

// The member of an object of the state, made an object when it is not one.
Json::Value& ObjectMember(Json::Value& state, const char* key) {
  // Looking up a member by name needs a JSON object, so a state of another type is replaced whole,
  // losing what it held.
  if (!state.isObject()) state = Json::Value(Json::objectValue);
  Json::Value& member = state[key];
  if (!member.isObject()) member = Json::Value(Json::objectValue);
  return member;
}

}  // namespace

// The user id and name stay "0" on a disconnect or without data, so those events do not identify
// the network user.
void GameTrackingManager::TrackSocialConnect(bool connected, int32_t networkCode) {
  std::string userId = "0", userName = "0";
  if (connected && data_ != nullptr) {
    // Game Center is looked up as network 5; every other network code falls to 4.
    const NetworkUser user = data_->GetNetworkUser(networkCode == kGameCenterCode ? 5 : 4);
    userId = user.id;
    userName = user.name;
  }
  Send(EventBuilder(kSocialConnectEvent)
           .Int(connected ? kConnected : kDisconnected)
           .Text(GetActiveNickname())
           .Int(GetProgressIndex())
           .Int(networkCode)
           .Text(userId)
           .Text(userName));
}

// Sends nothing until the online services are initialised, whichever result is passed.
void GameTrackingManager::TrackFederationConnect(bool ok) {
  if (data_ == nullptr || !data_->AreOnlineServicesInitialised()) return;
  Send(EventBuilder(kFederationEvent)
           .Text(data_->GetAccountUserName(kDeviceAccount))
           .Int(GetCredentialTypeCodeOf(kDeviceAccount))
           .Int(ok ? kSuccess : kFailure)
           .Int(GetProgressIndex()));
}

// One event goes out per id, so an id listed twice is reported twice and an empty list sends
// nothing.
void GameTrackingManager::TrackInvites(const std::vector<std::string>& ids, int32_t networkCode) {
  for (const std::string& id : ids) {
    Send(EventBuilder(kInviteEvent).Text(id).Int(GetProgressIndex()).Int(networkCode));
    if (data_ != nullptr) data_->AddInvitedFriend(id);
  }
}

void GameTrackingManager::TrackShare(int32_t location, int32_t type, int32_t networkCode) {
  if (location == kGameCenterScoreShare && type == kGameCenterShareType && data_ != nullptr) {
    const NetworkUser user = data_->GetNetworkUser(5);
    Json::Value& shared = ObjectMember(state_, "SHARE_GC_SCORE");
    // The first Game Center score share of each user id is sent as 116141 and remembered; later
    // shares by that user keep 116142. If no user exists, nothing is stored and the location stays
    // as passed.
    if (user.exists && !shared.isMember(user.id)) {
      location = kFirstGameCenterScoreShare;
      shared[user.id] = true;
      SaveState();
    }
  }
  Send(EventBuilder(kShareEvent).Int(GetProgressIndex()).Int(location).Int(type).Int(networkCode));
}

void GameTrackingManager::TrackFriendInteraction(int32_t action) {
  Send(EventBuilder(kFriendInteractionEvent).Int(action).Int(kFriendType).Int(GetProgressIndex()).Int(0));
}

void GameTrackingManager::TrackFriendListChange() {
  if (friendListSent_) return;
  // Set before sending, so later calls return at once even if the friend count has changed since.
  friendListSent_ = true;
  Send(EventBuilder(kFriendListEvent)
           .Text(GetPreferredCredentialName())
           .Int(GetPreferredCredentialTypeCode())
           .Int(data_ != nullptr ? data_->GetMainPlayer().friendCount : 0)
           .Int(GetProgressIndex()));
}

// Sends two events for one action: the full gang event, then the shorter group event with the same
// action and gang id. The amounts are not neighbours in the event, as the progress index sits
// between them.
void GameTrackingManager::TrackGangInteraction(int32_t action, const GangInfo& gang, int32_t hardEarned,
                                               int32_t softEarned) {
  Send(EventBuilder(kGangEvent)
           .Int(action)
           .Text(gang.id)
           .Int(gang.memberCount)
           .Text(gang.name)
           .Int(hardEarned)
           .Int(GetProgressIndex())
           .Int(softEarned));
  TrackGroupActivity(action, gang.id);
}

void GameTrackingManager::TrackGroupActivity(int32_t action, const std::string& groupId) {
  Send(EventBuilder(kGroupEvent)
           .Text(data_ != nullptr ? data_->GetSocialCredential() : std::string())
           .Int(action)
           .Text(groupId));
}

// Keeps one flag per ban type. A ban sets it and is sent, the same ban again is sent without
// another save, a lift clears it and is sent, and a second lift sends nothing.
void GameTrackingManager::TrackBan(int32_t action, int32_t banType) {
  Json::Value& bans = ObjectMember(state_, "ban_status");
  // The type is turned into text because members of a JSON object are looked up by name; an
  // integer index would address an array.
  const std::string key = std::to_string(banType);
  // A ban type not seen before yields a null member, which is not a boolean and so counts as not
  // banned.
  const bool banned = bans[key].isBool() && bans[key].asBool();
  if (action == kBanLifted) {
    if (!banned) return;
    bans[key] = false;
    SaveState();
  } else if (!banned) {
    bans[key] = true;
    SaveState();
  }
  Send(EventBuilder(kBanEvent).Int(action).Int(banType).Text(GetActiveNickname()).Int(GetProgressIndex()));
}

void GameTrackingManager::TrackNicknameChange() {
  const std::string nickname = GetActiveNickname();
  if (!state_.isObject()) state_ = Json::Value(Json::objectValue);
  const Json::Value& stored = state_["INGAME_NICKNAME_ACTIVE"];
  // With no usable stored nickname the old one is reported as "0", so the first nickname goes out
  // as a change from "0".
  const std::string old = stored.isString() && !stored.asString().empty() ? stored.asString() : "0";
  if (nickname == old) return;
  Send(EventBuilder(kNicknameEvent).Text(nickname).Text(old));
  // Stored so that the next call compares against this nickname; without it the same change would
  // be sent on each call.
  state_["INGAME_NICKNAME_ACTIVE"] = nickname;
  SaveState();
}

// An empty credential means the active one, whose name and type are read first and then kept.
void GameTrackingManager::TrackSaveRestore(bool ok, const std::string& credential) {
  std::string name = GetCredentialName();
  int32_t type = GetCredentialTypeCode();
  // Only the first colon separates type from name: "facebook:12:3" gives type "facebook" and name
  // "12:3". Text without a colon leaves both parts empty and ends up as type 19.
  const size_t colon = credential.find(':');
  if (!credential.empty()) {
    const std::string typeName = colon == std::string::npos ? std::string() : credential.substr(0, colon);
    name = colon == std::string::npos ? std::string() : credential.substr(colon + 1);
    type = GetCredentialTypeCodeOf(EqualsIgnoringAsciiCase(typeName, "facebook")     ? 0
                                   : EqualsIgnoringAsciiCase(typeName, "gamecenter") ? 13
                                                                                     : 19);
  }
  Send(EventBuilder(kSaveRestoreEvent)
           .Text(name)
           .Int(type)
           .Int(ok ? kRestoreSuccess : kRestoreFailure)
           .Int(GetProgressIndex()));
  // Follows the restore event, and is skipped after a failed restore.
  if (ok) TrackInventoryStatus();
}

// Sends the kept credential beside the active one, names first and then type codes. Unlike
// TrackSaveRestore, an empty credential does not fall back to the active one: it gives an empty
// name and type 19.
void GameTrackingManager::TrackProgressionChanged(const std::string& keptCredential) {
  const size_t colon = keptCredential.find(':');
  const std::string keptName = colon == std::string::npos ? std::string() : keptCredential.substr(colon + 1);
  const std::string keptType = colon == std::string::npos ? std::string() : keptCredential.substr(0, colon);
  const int32_t keptCode = GetCredentialTypeCodeOf(EqualsIgnoringAsciiCase(keptType, "facebook")     ? 0
                                                   : EqualsIgnoringAsciiCase(keptType, "gamecenter") ? 13
                                                                                                     : 19);
  Send(EventBuilder(kProgressionChangedEvent)
           .Text(keptName)
           .Text(GetCredentialName())
           .Int(keptCode)
           .Int(GetCredentialTypeCode())
           .Text(GetActiveNickname())
           .Int(GetProgressIndex()));
}

void GameTrackingManager::TrackRateGame(int32_t option) {
  Send(EventBuilder(kRateEvent).Int(GetProgressIndex()).Int(option));
}

void GameTrackingManager::TrackVexmoorConnect(int32_t section) {
  Send(EventBuilder(kVexmoorEvent).Int(section).Int(GetProgressIndex()));
}

// An unforced posted score goes through a filter that decides what to send and then calls this
// method again; other actions and forced calls go straight to the event. For one event id, a first
// score of 0 is stored without an event, 50 then sends 155016 and 159420, 80 on the same day is
// only stored, and 90 on the next day sends 159420 alone.
void GameTrackingManager::TrackTimeLimitedEventAction(int32_t action, const TimeLimitedEventInfo* event,
                                                      const RewardTrackingInfo* info, int32_t score, bool force) {
  if (event == nullptr) return;
  if (action == kScorePosted && !force) {
    // The three references stay valid together because jsoncpp keeps object members in a map,
    // where adding one does not move the others.
    Json::Value& uploaded = ObjectMember(state_, kScoreUploaded);
    Json::Value& lastScore = ObjectMember(state_, kLastScore);
    Json::Value& lastDate = ObjectMember(state_, kLastScoreDate);
    const std::string today = clock_ != nullptr ? clock_->Today() : std::string();
    const std::string& id = event->id;
    if (uploaded[id].isBool() && uploaded[id].asBool()) {
      const int32_t old = lastScore[id].isInt() ? lastScore[id].asInt() : 0;
      // A score that is not higher than the stored one changes nothing, not even the date.
      if (old >= score) return;
      // Must be worked out before the date is overwritten below, or every score would seem to fall
      // on the same day.
      const bool otherDay = !lastDate[id].isString() || lastDate[id].asString() != today;
      lastScore[id] = score;
      lastDate[id] = today;
      SaveState();
      // A stored 0 means that no positive score has been sent yet, so the code goes on to send
      // both events as for a first post.
      if (old != 0) {
        if (otherDay) TrackTimeLimitedEventAction(kScoreCheck, event, info, score, false);
        return;
      }
    } else {
      lastScore[id] = score;
      lastDate[id] = today;
      uploaded[id] = true;
      SaveState();
      // The id is already marked as uploaded here, so the next higher score takes the branch above
      // with an old score of 0.
      if (score <= 0) return;
    }
    // The force flag makes this call skip the filter; without it the score just stored would be
    // found not lower and the call would return without sending.
    TrackTimeLimitedEventAction(kScorePosted, event, info, score, true);
    TrackTimeLimitedEventAction(kScoreCheck, event, info, score, false);
    return;
  }
  // A loaded area is sent as an offset, so 3 becomes 161179; with area 0 or no data the code is
  // 161177.
  const int32_t area = data_ != nullptr ? data_->GetLoadedLevelArea() : 0;
  const std::string gangId = data_ != nullptr ? data_->GetGangId() : std::string();
  // Stands in when no reward info is passed, so the event has the same fields either way. It is a
  // local because reward may refer to it until the event is built.
  const RewardTrackingInfo none;
  const RewardTrackingInfo& reward = info != nullptr ? *info : none;
  // For these four actions the leaderboard field is "0" even when the reward info names a
  // leaderboard.
  const bool plainLeaderboard =
      action == kScorePosted || action == kScoreCheck || action == kDailyReward || action == kScoredReward;
  Send(EventBuilder(kTimeLimitedEvent)
           .Int(area != 0 ? area + kAreaBase : kNoArea)
           .Text(gangId.empty() ? "0" : gangId)
           .Int(reward.hardCurrencyEarned)
           .Int(reward.itemAmount)
           .Int(reward.itemCategoryCode)
           .Int(reward.itemNameCode)
           .Text(info == nullptr || plainLeaderboard ? "0" : reward.leaderboardId)
           .Int(score)
           .Int(GetProgressIndex())
           .Int(reward.softCurrencyEarned)
           .Int(action)
           .Text(event->id)
           .Int(reward.rank)
           .Int(reward.threshold)
           .Int(GetTimeLimitedEventTypeCode(event))
           .Int(reward.xpEarned));
}

// The progress parameter belongs to the download and is separate from the progress index, which is
// sent fifth, between the type code and the time spent.
void GameTrackingManager::TrackContentDownloaded(int32_t err, int32_t progress, int32_t state, int32_t timeSpent,
                                                 bool typeFlag) {
  Send(EventBuilder(kContentEvent)
           .Int(err)
           .Int(progress)
           .Int(state)
           .Int(typeFlag ? 116498 : 116499)
           .Int(GetProgressIndex())
           .Int(timeSpent));
}

// Differs from the content event in carrying the name as its second field and no type code.
void GameTrackingManager::TrackDownloadDetail(int32_t err, const std::string& name, int32_t progress, int32_t state,
                                              int32_t timeSpent) {
  Send(EventBuilder(kDownloadDetailEvent)
           .Int(err)
           .Text(name)
           .Int(progress)
           .Int(state)
           .Int(GetProgressIndex())
           .Int(timeSpent));
}

}  // namespace kovo::tracking
