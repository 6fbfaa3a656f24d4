#pragma once

// The running game's answers to the tracking manager: the shell's launch flags and external
// screen, the game-state stack, the profile's inventory and quest progress, the quest manager's
// current quest and the loaded level, and the content packs' pause. The program installs one
// before the game starts.

#include "game/tracking/game_tracking_setup.h"

namespace kovo::tracking {

class RunningTrackingData : public TrackingDataUntilPromotion {
 public:
  bool IsStartedFromRemote() override;
  bool IsResumedFromRemote() override;
  bool IsStartedFromLocal() override;
  bool IsResumedFromLocal() override;
  bool HasPromotionCode() override;
  bool IsExternalScreenConnected() override;
  std::string GetTopStateName() override;
  bool IsTopStateActive() override;

  // The profile's inventory and progress (0 and nothing without a profile).
  int32_t CountCompletedGetaways() override;
  int32_t GetCash() override;
  int32_t GetCoins() override;
  int32_t GetEnergy() override;
  int32_t GetEnergyCapacity() override;
  int32_t GetXp() override;
  int32_t GetTotalStars() override;
  int32_t GetOwnedCarCount() override;
  int32_t GetUnlockedMissionCount() override;
  bool IsTutorialStepRecorded(const std::string& step) override;
  std::string GetSelectedCarName() override;
  void CountRaceAndSave() override;
  void StampQuestProgress() override;

  // The quest manager's current quest over the loaded level.
  MissionFacts GetMissionFacts() override;
  int32_t GetLoadedLevelArea() override;

  void SetContentPacksPaused(bool paused) override;
};

}  // namespace kovo::tracking
