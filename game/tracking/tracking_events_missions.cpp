// Played missions and their crash-safe snapshots, tutorial steps, progression, achievements and
// league changes.

#include "engine/core/log.h"
#include "game/tracking/event_builder.h"
#include "game/tracking/game_tracking_manager.h"

namespace kovo::tracking {
namespace {

// Builds events for missions, tutorial steps, progression, achievements and league changes from
// the facts that data_ supplies. The mission and tutorial builders work in two ways: without an
// output array they send the event, and with one they append it there so the caller can save it as
// a snapshot document. A snapshot thus holds a ready-made event for a race or tutorial that breaks
// off, and sending the real outcome removes it. Progression, achievements and league changes are
// sent directly and keep no snapshot.
constexpr int32_t kMissionEvent = 51906;
constexpr int32_t kTutorialEvent = 51833;
constexpr int32_t kProgressionEvent = 51835;
constexpr int32_t kAchievementEvent = 51848;
constexpr int32_t kLeagueEvent = 165321;

constexpr int32_t kCompleted = 111513;
constexpr int32_t kFailed = 111514;
constexpr int32_t kOtherResult = 111515;
constexpr int32_t kSnapshotResult = 111518;
// Area numbers are sent as offsets from this code, so area 3 becomes 161179.
constexpr int32_t kAreaBase = 161176;
constexpr int32_t kNitro = 123082;
constexpr int32_t kInvincibility = 158256;
constexpr int32_t kComboExtender = 158257;
constexpr int32_t kCarCategory = 123148;
constexpr int32_t kItemCategory = 123147;

constexpr int32_t kTutorialStart = 52244;
constexpr int32_t kTutorialAbandoned = 52246;
constexpr int32_t kPromotion = 165336;
constexpr int32_t kDemotion = 165334;
constexpr int32_t kLeagueNameBase = 165336;

// States other than completed and failed, a race still running included, share one code.
int32_t ResultCode(MissionState state) {
  switch (state) {
    case MissionState::kCompleted: return kCompleted;
    case MissionState::kFailed: return kFailed;
    default: return kOtherResult;
  }
}

}  // namespace

// With out set, the event is only appended and no document is touched. Without data or a loaded
// level it returns early, leaving out empty and existing snapshots in place.
void GameTrackingManager::TrackMissionPlayed(int32_t resultParam, Json::Value* out) {
  if (data_ == nullptr) return;
  const MissionFacts facts = data_->GetMissionFacts();
  if (!facts.levelLoaded) return;
  const bool completed = facts.state == MissionState::kCompleted;
  const bool failed = facts.state == MissionState::kFailed;
  // Wider than settled: a race that is over but neither completed nor failed reports its final
  // distance and coins, yet 0 for cash, experience and coins earned.
  const bool ended = facts.state != MissionState::kStarted;
  const bool settled = completed || failed;

  int32_t rewardAmount = 0, rewardCategory = 0, rewardName = 0;
  // The car is reported only while its completion count is exactly 1, so repeating the mission
  // does not report it again.
  if (completed && !facts.rewardCarName.empty() && facts.rewardCarCompletions == 1) {
    rewardAmount = 1, rewardCategory = kCarCategory, rewardName = GetCarCode(facts.rewardCarName);
  }
  // The event has room for one reward, so an item replaces a car set just above. Unlike the car,
  // an item also counts on a failed mission.
  if (settled && !facts.rewardItemName.empty()) {
    rewardAmount = 1, rewardCategory = kItemCategory, rewardName = GetItemCode(facts.rewardItemName, "item");
  }
  // A perk of 0 is read as 1 to avoid dividing by zero. A running distance of 1500 with a perk of
  // 1.5 is reported as 1000; an ended race uses its stored distance undivided.
  const float perk = facts.distancePerk != 0 ? facts.distancePerk : 1.0f;
  const int32_t distance = ended ? facts.endedDistance : Truncate(facts.runningDistance / perk);
  const int32_t coinReward = completed ? Truncate(facts.coinReward) : 0;
  // The reward is taken out because it has its own field: 500 earned with a reward of 120 is sent
  // as 380 and 120. The subtraction is done in 64 bits so that it cannot overflow before Saturate
  // narrows it.
  const int32_t coinsEarned = settled ? Saturate(int64_t{facts.coinsEarned} - coinReward) : 0;

  EventBuilder event(kMissionEvent);
  // Fields carry no names, so their order is the format. BuildPreRaceSnapshot writes the same 28
  // positions, and a field added or moved here must be changed there too. The run time drops its
  // fraction: 61999 ms is sent as 61.
  event.Int(Truncate(facts.acceleration))
      .Int(facts.areaNumber + kAreaBase)
      .Int(GetCarCode(facts.carName))
      .Int(facts.chunkCount)
      .Int(facts.nitroActive ? kNitro : 0)
      .Int(facts.invincibilityActive ? kInvincibility : 0)
      .Int(facts.comboExtenderActive ? kComboExtender : 0)
      .Int(distance)
      .Int(settled ? facts.cashEarned : 0)
      .Int(rewardAmount)
      .Int(rewardCategory)
      .Int(rewardName)
      .Int(facts.missionLevel)
      .Int(facts.missionTypeCode)
      .Int(Truncate(facts.nitro))
      .Int(GetProgressIndex())
      .Int(facts.raceCounter)
      .Int(ResultCode(facts.state))
      .Int(settled ? 0 : resultParam)
      .Int(ended ? facts.coinsWithSpeedBonus : facts.distanceCoins)
      .Int(coinsEarned)
      .Int(coinReward)
      .Int(facts.totalStars)
      .Int(GetStarsEarned())
      .Int(facts.runTimeMs / 1000)
      .Text("0")
      .Int(Truncate(facts.displayedTopSpeed))
      .Int(settled ? facts.xpEarned : 0);
  if (out != nullptr) {
    event.AppendTo(*out);
    return;
  }
  Send(event);
  // Both snapshots go once the event has been sent; one left behind would describe a race that is
  // already reported.
  RemoveDocument(kRaceSnapshot);
  RemoveDocument(kPreRaceSnapshot);
}

// Passes 111518 as the result parameter, which reaches the event only while the race is neither
// completed nor failed.
void GameTrackingManager::SaveMissionSnapshot() {
  Json::Value snapshot(Json::arrayValue);
  TrackMissionPlayed(kSnapshotResult, &snapshot);
  // An empty array is how TrackMissionPlayed shows that it had no data or no loaded level.
  if (snapshot.size() == 0) {
    log::Print("GameTrackingManager: the race starts without a level; no mission snapshot\n");
    return;
  }
  const bool saved = SaveJsonData(kRaceSnapshot, snapshot);
  log::Print("GameTrackingManager: mission %d with result %d %s %s\n", kMissionEvent, kSnapshotResult,
             saved ? "saved as" : "could not be saved as", kRaceSnapshot);
}

void GameTrackingManager::SavePreRaceSnapshot() {
  Json::Value snapshot(Json::arrayValue);
  BuildPreRaceSnapshot(kSnapshotResult, &snapshot);
  if (snapshot.size() > 0) SaveJsonData(kPreRaceSnapshot, snapshot);
  // Counting comes last, so the snapshot takes its facts, the race counter among them, before this
  // race is counted.
  if (data_ != nullptr) data_->CountRaceAndSave();
}

// Stands for a race that has not begun: the boosts come from the keeper flags instead of the
// active ones, the result is fixed to 111515, and distance, earnings, rewards and run time are 0.
// It does not ask for a loaded level.
void GameTrackingManager::BuildPreRaceSnapshot(int32_t resultParam, Json::Value* out) {
  if (out == nullptr || data_ == nullptr) return;
  const MissionFacts facts = data_->GetMissionFacts();
  EventBuilder event(kMissionEvent);
  event.Int(Truncate(facts.acceleration))
      .Int(facts.areaNumber + kAreaBase)
      .Int(GetCarCode(facts.carName))
      .Int(0)
      .Int(facts.keeperNitro ? kNitro : 0)
      .Int(facts.keeperInvincibility ? kInvincibility : 0)
      .Int(facts.keeperComboExtender ? kComboExtender : 0)
      .Int(0)
      .Int(0)
      .Int(0)
      .Int(0)
      .Int(0)
      .Int(facts.missionLevel)
      .Int(facts.missionTypeCode)
      .Int(Truncate(facts.nitro))
      .Int(GetProgressIndex())
      .Int(facts.raceCounter)
      .Int(kOtherResult)
      .Int(resultParam)
      .Int(0)
      .Int(0)
      .Int(0)
      .Int(facts.totalStars)
      .Int(0)
      .Int(0)
      .Text("0")
      .Int(Truncate(facts.displayedTopSpeed))
      .Int(0);
  event.AppendTo(*out);
}

void GameTrackingManager::TrackTutorial(int32_t action, Json::Value* out) {
  const int32_t progress = GetTutorialProgressCode();
  // Without a progress code there is no step to report, and a stored snapshot no longer applies.
  if (progress == 0) {
    RemoveDocument(kTutorialSnapshot);
    return;
  }
  EventBuilder event(kTutorialEvent);
  event.Int(GetProgressIndex()).Int(action).Int(progress);
  if (out != nullptr) {
    event.AppendTo(*out);
    return;
  }
  Send(event);
  // A start stores in advance the event for an abandoned tutorial; any other action that is sent
  // removes it. The nested call passes an array, so it returns after appending and neither sends
  // nor recurses further.
  if (action == kTutorialStart) {
    Json::Value snapshot(Json::arrayValue);
    TrackTutorial(kTutorialAbandoned, &snapshot);
    SaveJsonData(kTutorialSnapshot, snapshot);
  } else {
    RemoveDocument(kTutorialSnapshot);
  }
}

// Sends coinsEarned whole, without taking out the coin reward as the mission event does.
void GameTrackingManager::TrackProgression() {
  if (data_ == nullptr) return;
  const MissionFacts facts = data_->GetMissionFacts();
  Send(EventBuilder(kProgressionEvent)
           .Int(data_->GetCash())
           .Int(facts.cashEarned)
           .Text(GetActiveNickname())
           .Int(GetProgressIndex())
           .Int(facts.coinsEarned));
  data_->StampQuestProgress();
}

void GameTrackingManager::TrackAchievement(int32_t achievementId) {
  Send(EventBuilder(kAchievementEvent).Int(achievementId).Int(GetProgressIndex()));
}

// Expects the league index to be already updated, since the old league is worked out as index
// minus delta. With index 3 and delta 1 the event carries 165336, then 165339 for the new league
// and 165338 for the old one. A delta of 0 sends nothing.
void GameTrackingManager::TrackLeagueChange(int32_t delta) {
  if (delta == 0 || data_ == nullptr) return;
  const int64_t league = data_->GetLeagueIndex();
  Send(EventBuilder(kLeagueEvent)
           .Int(delta > 0 ? kPromotion : kDemotion)
           .Int(Saturate(league + kLeagueNameBase))
           .Int(Saturate(league - delta + kLeagueNameBase))
           .Int(GetProgressIndex()));
}

}  // namespace kovo::tracking
