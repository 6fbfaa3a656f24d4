#pragma once

// The quest manager's world in the running game: the game-state stack and the gameplay state, the
// game's police chase and score keeper, the race session's player car and chunk sequencer, the race
// HUD, the game's music, the profile's inventory and the online configuration's car perks.

#include "game/missions/quest_world.h"

namespace kovo::profile {
class PlayerProfile;
}
class QuestManager;

// The online manager's clan manager holds a current clan (false before the online layer starts).
bool IsPlayerInClan();

class RunningQuestWorld : public QuestWorld {
 public:
  explicit RunningQuestWorld(kovo::profile::PlayerProfile& profile) : profile_(profile) {}

  bool IsGameplayOnTop() override;
  int32_t GetGameplaySubState() override;
  void SetGameplaySubState(int32_t subState) override;
  // The game's loading state, pushed over the top state (which is suspended) and entered.
  void PushLoadingState(const char* library, const char* level, int32_t nextState) override;
  void RequestPopState() override;
  // The game's pause state over the top one, once no menu is inside its update.
  void PushPauseState() override;
  void SetGamePaused(bool paused) override;
  void SetNormalTimeSpeed() override;
  // The gameplay race sub-state 7, then the level design's race event runs its script "OnFinish".
  void EndLevelRace() override;

  // The tutorial manager's (none: no tutorial runs or hears of the quest).
  bool IsTutorialRunning() override;
  void OnTutorialQuestCompleted(Quest* quest) override;
  void OnTutorialQuestFailed(Quest* quest) override;

  // The online layer: the CRM queue's mission events; the clan manager holds a current clan.
  void PushCrmEvent(const char* event, const kovo::String& mission, int32_t success) override;
  bool IsInClan() override;

  // The game tracking manager: the fees paid (with the quest's level in its chain), the pre-race
  // snapshot, the ladder's progression.
  void TrackMissionEntryCost(Quest* quest) override;
  // The quest's place in its chain as the tracking counts it: 1 without a quest or a chain.
  static int32_t MissionLevelOf(QuestManager& quests, const Quest* quest);
  void TrackRaceStart() override;
  void TrackLadderProgress() override;

  // The game's online manager posts it; nothing before one is made.
  void PostLeaderboardScore(const std::string& name, float score, int32_t stars) override;
  // The social framework's leaderboard manager holds the friends leaderboard (sort type 2).
  bool HasFriendsLeaderboard(const std::string& name) override;
  // A gift "item" of the id through the account managers' gift granter, with its own reward
  // tracking record; nothing before the online layer starts.
  void ApplyItemGift(const std::string& item) override;
  // The game's achievements, tracked; nothing while none exist.
  void UnlockAchievement(int32_t index) override;

  bool IsChaseActive() override;
  int32_t GetChasePhase() override;
  int32_t GetChaseSubPhase() override;
  void StopChase() override;

  const RaceStats* GetRunStats() override;
  int32_t GetAerialRunTotal() override;
  int32_t GetDestructionRunTotal() override;
  uint32_t ComputeDistanceCoins() override;
  void AnnounceCombo() override;

  bool HasPlayerCar() override;
  bool IsPlayerCar(RacerEntity* car) override;
  bool IsPlayerInGear() override;
  int32_t GetPlayerMotionState() override;
  float GetSpeed(RacerEntity* car) override;
  bool HasDoubleBills() override;
  bool HasPlayerHitSomething() override;
  void StopPlayerRacer() override;
  // The player's car's end-of-run calls, in their order.
  void ShutDownPlayerCarEffects() override;
  void PlayVoice(const char* line, bool getawayQuest) override;

  bool HasCheckpoint() override;
  float GetNextCheckpointDistance() override;
  float PickCheckpoint() override;
  bool GetNewestChunk(float* length, int32_t* index) override;
  // The sequencer's forced pick of kind 8 within the offsets.
  void RequestFinishEvent(float fromOffset, float toOffset) override;

  void HudCall(const char* function) override;
  void HudMissionCall(const char* function) override;
  void HudEndTimeTournament(const TournamentContinueOffer& offer) override;
  void HudAddCoins(int32_t coins) override;
  void HudAddCash(int32_t cash) override;

  // While the user's music player plays.
  bool IsMusicYielded() override;
  // The music group paused, then the debrief music "m_debrief" from its "win" or "lose" segment,
  // looped.
  void PlayDebriefMusic(bool won) override;

  std::string GetSelectedCarName() override;
  float GetCarPerk(int32_t perk, float fallback) override;

 private:
  kovo::profile::PlayerProfile& profile_;
};
