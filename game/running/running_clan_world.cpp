/*
 * Answers the clan layer's questions about the running game by forwarding them to the singletons
 * that own the data, looked up anew at the call and not kept here. A singleton that is missing
 * turns into a neutral answer: 0, false or nothing done. The tracking manager is the exception, as
 * it is taken by reference and needs no such check. Gifts go out through ApplyGifts, which writes
 * the earned amounts back into the caller's tracking record, the same type that TrackEventAction
 * takes.
 */
#include "game/running/running_clan_world.h"

#include "game/missions/mission_map.h"
#include "game/missions/quest_manager.h"
#include "game/online/account_managers.h"
#include "game/profile/player_profile.h"
#include "game/race/score_keeper.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::online {

namespace {

GiftGranter* Granter() {
  AccountManagers* accounts = AccountManagers::Process();
  return accounts != nullptr ? accounts->GetGiftGranter() : nullptr;
}

// Only kBracket gets the clan kind; kNone also lands on kSecureMessage, but ApplyGifts then sends
// an empty id with it.
profile::GrantLedger::Kind LedgerKind(ClanGrantRecord record) {
  return record == ClanGrantRecord::kBracket ? profile::GrantLedger::Kind::kClanBracket
                                             : profile::GrantLedger::Kind::kSecureMessage;
}

}  // namespace

float RunningClanWorld::GetRunStatistic(const std::string& name) {
  const ScoreKeeper* keeper = ScoreKeeper::GetInstance();
  return keeper != nullptr ? keeper->GetRunStats().GetFloatByName(name.c_str()) : 0.0f;
}

uint32_t RunningClanWorld::GetRunCoins() {
  QuestManager* quests = QuestManager::GetInstance();
  return quests != nullptr ? quests->ComputeAverageSpeedCoins() : 0;
}

// The output text is written only on success, so after false the caller still holds its old value.
// A started or failed quest gives false, as does a completed one without an entry point.
bool RunningClanWorld::GetCompletedMissionEntryPoint(std::string& entryPoint) {
  QuestManager* quests = QuestManager::GetInstance();
  const Quest* quest = quests != nullptr ? quests->GetCurrentQuest() : nullptr;
  if (quest == nullptr || quest->state != Quest::kStateCompleted || quest->entryPoint == nullptr) return false;
  entryPoint = quest->entryPoint->name.c_str();
  return true;
}

void RunningClanWorld::TrackEventAction(int32_t action, const std::string& eventId, const ClanRewardTracking* info,
                                        int32_t score) {
  tracking::TimeLimitedEventInfo event;
  event.id = eventId;
  tracking::RewardTrackingInfo reward;
  if (info != nullptr) {
    reward.threshold = info->thresholdCounter;
    // The item name travels in the leaderboard id field; an empty name leaves that field at its
    // default.
    if (!info->itemName.empty()) reward.leaderboardId = info->itemName;
    reward.softCurrencyEarned = info->softCurrencyEarned;
    reward.hardCurrencyEarned = info->hardCurrencyEarned;
    reward.xpEarned = info->xpEarned;
    reward.itemAmount = info->itemAmount;
  }
  // The tracker gets null when there is no info, which keeps "no reward" apart from a reward of
  // zeros. Both structs are locals, so the pointers hold only for this call.
  tracking::GameTrackingManager::GetInstance().TrackTimeLimitedEventAction(
      action, &event, info != nullptr ? &reward : nullptr, score, false);
}

// Asks under the kind that LedgerKind gives kBracket, the one under which ApplyGifts hands over a
// bracket's id. False also covers a missing granter.
bool RunningClanWorld::IsGranted(const std::string& bracketKey) {
  GiftGranter* granter = Granter();
  return granter != nullptr && granter->IsGranted(profile::GrantLedger::Kind::kClanBracket, bracketKey);
}

void RunningClanWorld::ApplyGifts(const std::vector<ClanGiftGrant>& gifts, const ClanGiftContext& context,
                                  ClanGrantRecord record, const std::string& id, ClanRewardTracking* tracking) {
  GiftGranter* granter = Granter();
  // Leaves before the tracking record is touched, so its earned amounts keep whatever the caller
  // had in them.
  if (granter == nullptr || granter->Services().profile == nullptr) return;
  std::vector<Gift> batch;
  batch.reserve(gifts.size());
  for (const ClanGiftGrant& gift : gifts) batch.push_back({gift.name, gift.value});
  // Carries data both ways: threshold and leaderboard id go in, and the earned amounts are read
  // from it after the grant.
  tracking::RewardTrackingInfo reward;
  if (tracking != nullptr) {
    reward.threshold = tracking->thresholdCounter;
    if (!tracking->itemName.empty()) reward.leaderboardId = tracking->itemName;
  }
  GiftContext grant;
  grant.message = context.message;
  grant.reward = &reward;
  grant.eventName = context.eventName;
  grant.eventCategory = context.eventCategory;
  grant.leaderboardID = context.leaderboardId;
  grant.leaderboardRank = context.leaderboardRank;
  grant.leaderboardScore = context.leaderboardScore;
  grant.eventDescription = context.eventDescription;
  // With kBracket and id "b3" the granter gets kClanBracket and "b3"; with kNone the caller's id
  // is dropped and an empty one goes out.
  granter->ApplyGifts(batch, grant, LedgerKind(record), record == ClanGrantRecord::kNone ? std::string() : id);
  // The amounts are assigned, not added: a record reused for a second batch ends with the second
  // batch's amounts alone.
  if (tracking != nullptr) {
    tracking->softCurrencyEarned = reward.softCurrencyEarned;
    tracking->hardCurrencyEarned = reward.hardCurrencyEarned;
    tracking->xpEarned = reward.xpEarned;
    tracking->itemAmount = reward.itemAmount;
  }
}

bool RunningClanWorld::ShowGift(const std::string& message, const std::string& giftName, const std::string& value,
                                const std::string& eventName, int32_t rank, const std::string& category,
                                const std::string& leaderboard, int32_t score) {
  GiftGranter* granter = Granter();
  GiftOutlet* outlet = granter != nullptr ? granter->Services().outlet : nullptr;
  if (outlet == nullptr) return false;
  ShowGiftArgs args;
  args.message = message;
  args.giftName = giftName;
  args.giftValue = value;
  args.eventName = eventName;
  args.leaderboardRank = rank;
  args.eventCategory = category;
  args.leaderboardID = leaderboard;
  args.leaderboardScore = score;
  return outlet->ShowGift(args);
}

void RunningClanWorld::SetCachedClan(const std::string& clanId, const std::string& clanName) {
  // RunningTrackingData's GetGangId and GetGangName fall back to this pair while the clan manager
  // has no clan.
  if (profile::PlayerProfile* profile = profile::PlayerProfile::Get()) profile->SetCachedClan(clanId, clanName);
}

}  // namespace kovo::online
