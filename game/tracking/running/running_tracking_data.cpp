/*
 * Gathers live game state into plain integers, strings and flags that event tracking can send. The
 * getters read the shell, the state stack, the profile or the quest manager afresh on every call
 * and cache nothing, so two calls may differ if the game moves on between them. Missing sources
 * are answered with false, 0 or an empty string, which lets the manager ask before a profile or
 * quest exists. GetMissionFacts is the one composite answer: it reuses the simpler getters and
 * then lays the current quest's values over them. CountRaceAndSave writes to the profile, and the
 * counter it raises comes back through GetMissionFacts.
 */
#include "game/tracking/running/running_tracking_data.h"

#include <algorithm>

#include "game/app/game_state.h"
#include "game/dlc/game_dlc_manager.h"
#include "game/level/game_level.h"
#include "game/missions/mission_map.h"
#include "game/missions/quest_manager.h"
#include "game/profile/player_profile.h"
#include "game/race/quest_link.h"
#include "game/tracking/game_tracking_manager.h"
#include "promo/bridge_ads.h"
#include "promo/language.h"
#include "source/platform/ios/app_controller.h"

namespace kovo::tracking {
namespace {

// The result points into the controller's own state and is not owned. It is null while there is no
// controller, so callers test it before reading a flag.
const ShellState* Shell() {
  AppController* controller = AppController::sharedInstance();
  return controller != nullptr ? &controller->GetState() : nullptr;
}

// Narrows by saturating: 3000000000 becomes 2147483647, where a bare cast would turn it negative.
// The explicit int64_t argument keeps the comparison in 64 bits.
int32_t Clamp(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// Keeps "no quest" (kNone) apart from a quest in a state not listed here (kOther).
MissionState StateOf(const Quest* quest) {
  if (quest == nullptr) return MissionState::kNone;
  switch (quest->state) {
    case Quest::kStateStarted: return MissionState::kStarted;
    case Quest::kStateCompleted: return MissionState::kCompleted;
    case Quest::kStateFailed: return MissionState::kFailed;
    default: return MissionState::kOther;
  }
}

}  // namespace

bool RunningTrackingData::IsStartedFromRemote() { return Shell() != nullptr && Shell()->startedFromRemote; }
bool RunningTrackingData::IsResumedFromRemote() { return Shell() != nullptr && Shell()->resumedFromRemote; }
bool RunningTrackingData::IsStartedFromLocal() { return Shell() != nullptr && Shell()->startedFromLocal; }
bool RunningTrackingData::IsResumedFromLocal() { return Shell() != nullptr && Shell()->resumedFromLocal; }
// Tells whether a code is waiting; the code itself is not handed out or consumed.
bool RunningTrackingData::HasPromotionCode() { return Shell() != nullptr && !Shell()->pendingPromotionCode.empty(); }
bool RunningTrackingData::IsExternalScreenConnected() { return Shell() != nullptr && Shell()->externalScreenConnected; }

std::string RunningTrackingData::GetTopStateName() {
  const GameState* top = GameStateStack::Get().Top();
  return top != nullptr ? top->GetName() : "";
}

bool RunningTrackingData::IsTopStateActive() {
  const GameState* top = GameStateStack::Get().Top();
  return top != nullptr && top->IsActive() != 0;
}

int32_t RunningTrackingData::CountCompletedGetaways() {
  // The quest progress counts no mission kinds yet: the completed quests stand in for them.
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  // GetUnlockedMissionCount evaluates the same expression, so both report the same number for the
  // same profile.
  return profile != nullptr ? static_cast<int32_t>(profile->GetQuestProgress().GetKeys().size()) : 0;
}

int32_t RunningTrackingData::GetCash() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetCash() : 0;
}

int32_t RunningTrackingData::GetCoins() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetCoins() : 0;
}

int32_t RunningTrackingData::GetEnergy() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetEnergy() : 0;
}

int32_t RunningTrackingData::GetEnergyCapacity() {
  // The profile keeps no energy capacity yet: every refill counts as filling it.
  return 0;
}

// Goes through Clamp, so a total above the 32-bit range is reported as 2147483647 instead of
// wrapping.
int32_t RunningTrackingData::GetXp() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? Clamp(profile->GetXp()) : 0;
}

int32_t RunningTrackingData::GetTotalStars() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetQuestProgress().GetTotalStars() : 0;
}

int32_t RunningTrackingData::GetOwnedCarCount() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetCarCount() : 0;
}

int32_t RunningTrackingData::GetUnlockedMissionCount() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? static_cast<int32_t>(profile->GetQuestProgress().GetKeys().size()) : 0;
}

// Tutorial steps are looked up as quest ids in the quest progress: a step counts as recorded once
// the progress holds it as completed.
bool RunningTrackingData::IsTutorialStepRecorded(const std::string& step) {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr && profile->GetQuestProgress().IsCompleted(String(step.c_str()));
}

std::string RunningTrackingData::GetSelectedCarName() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetCurrentCarName() : std::string();
}

void RunningTrackingData::CountRaceAndSave() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  if (profile == nullptr) return;
  // The stat is raised before Save so that the saved profile includes this race. GetMissionFacts
  // reads the same "raceCount" key, so the two names must stay equal.
  profile->AddStat("raceCount", 1);
  profile->Save();
}

void RunningTrackingData::StampQuestProgress() {}

// Fills the facts in layers: first what holds without a quest, then what the current quest adds or
// replaces.
MissionFacts RunningTrackingData::GetMissionFacts() {
  MissionFacts facts;
  facts.levelLoaded = GameLevel::GetCurrent() != nullptr;
  QuestManager* quests = QuestManager::GetInstance();
  // A null quest covers both a missing manager and a manager with no current quest. Past the null
  // check on quest below, quests is therefore known to be non-null.
  Quest* quest = quests != nullptr ? quests->GetCurrentQuest() : nullptr;
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  facts.state = StateOf(quest);
  facts.carName = GetSelectedCarName();
  facts.totalStars = GetTotalStars();
  if (profile != nullptr) facts.raceCounter = Clamp(profile->GetStat("raceCount"));
  // Rewards come from the manager, not from the quest, so they are filled in even when no quest is
  // current.
  if (quests != nullptr) {
    facts.cashEarned = Clamp(quests->GetRewardCash());
    facts.coinsEarned = Clamp(quests->GetRewardCoins());
    facts.xpEarned = Clamp(quests->GetRewardXp());
    facts.coinsWithSpeedBonus = facts.coinsEarned;
    facts.rewardItemName = quests->GetRewardItem().c_str();
  }
  if (quest == nullptr) return facts;
  facts.missionId = quest->questId.c_str();
  // Must follow the GetSelectedCarName assignment above: a quest with a carTry replaces the
  // profile's car, and an empty carTry leaves it.
  if (!quest->carTry.IsEmpty()) facts.carName = quest->carTry.c_str();
  facts.rewardCarName = quest->carUnlock.c_str();
  if (profile != nullptr) facts.rewardCarCompletions = profile->GetQuestProgress().GetCompletionCount(quest->questId);
  const EntryPoint* chain = quest->entryPoint;
  // The 0 leaves the choice to the chain's name, as a 1 there would select the daily code. Without
  // a chain the name is empty and the result is 123154.
  facts.missionTypeCode =
      GameTrackingManager::GetMissionTypeCode(chain != nullptr, 0, chain != nullptr ? chain->name.c_str() : "");
  if (chain != nullptr) {
    facts.chainName = chain->name.c_str();
    const std::string first = chain->initialQuest != nullptr ? chain->initialQuest->questId.c_str() : "";
    // Walks from the chain's first quest along questUnlocked until it meets missionId: for m0 ->
    // m1 -> m2, the mission m2 has level 3. An unknown quest yields an empty id, which ends the
    // walk. The lambda uses quests unchecked because a current quest implies a manager.
    facts.missionLevel = GameTrackingManager::GetMissionLevel(facts.missionId, first, [&](const std::string& id) {
      const Quest* link = quests->FindQuest(String(id.c_str()));
      return link != nullptr ? std::string(link->questUnlocked.c_str()) : std::string();
    });
  }
  return facts;
}

int32_t RunningTrackingData::GetLoadedLevelArea() { return 0; }

void RunningTrackingData::SetContentPacksPaused(bool paused) { dlc::GameDLCManager::GetInstance().SetPaused(paused); }

int32_t RunningTrackingData::GetLeagueIndex() {
  profile::PlayerProfile* profile = profile::PlayerProfile::Get();
  return profile != nullptr ? profile->GetInventory().GetLeagueRank() : 0;
}

bool RunningTrackingData::IsWelcomeScreenOnScreen() { return promo::IsWelcomeScreenOnScreen(); }

void RunningTrackingData::SetPAU(bool paying) { promo::SetPAU(paying); }

int32_t RunningTrackingData::GetLanguageIndex() { return promo::GetDeviceLanguageIndex(); }

}  // namespace kovo::tracking
