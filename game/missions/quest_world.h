#pragma once

// What the quest manager reads and tells of the game around it: the game states, the police
// chase, the score keeper's run, the player's car, the chunk sequencer, the race HUD, the music,
// the level, and the online, tutorial and tracking layers. RunningQuestWorld is the running
// game's; the layers not built yet answer in the stand-ins below it.

#include <cstdint>
#include <string>

#include "engine/core/interned_string.h"

class RaceStats;
class RacerEntity;
struct Quest;

// A tournament continue offer: what it costs and what it gives.
struct TournamentContinueOffer {
  std::string storeItem;  // empty: no offer
  std::string currency;
  int32_t price = 0;
  float timeIncrease = 0.0f;
  int32_t continuesUsed = 0;
  int32_t highestContinueCount = 0;
};

class QuestWorld {
 public:
  virtual ~QuestWorld() = default;

  // --- Game states ---
  // The top state is the gameplay state; its race sub-state (-1 without one).
  virtual bool IsGameplayOnTop() = 0;
  virtual int32_t GetGameplaySubState() = 0;
  virtual void SetGameplaySubState(int32_t subState) = 0;
  virtual void PushLoadingState(const char* library, const char* level, int32_t nextState) = 0;
  virtual void PushPauseState() = 0;
  virtual void RequestPopState() = 0;
  virtual void SetGamePaused(bool paused) = 0;
  // Game::StartSlowMotion(1, 0, -1).
  virtual void SetNormalTimeSpeed() = 0;
  // The level's end of the race: sub-state 7 and the level script's "OnFinish".
  virtual void EndLevelRace() = 0;

  // --- Police chase ---
  virtual bool IsChaseActive() = 0;
  virtual int32_t GetChasePhase() = 0;
  virtual int32_t GetChaseSubPhase() = 0;
  virtual void StopChase() = 0;

  // --- Score keeper (null run statistics: none) ---
  virtual const RaceStats* GetRunStats() = 0;
  // The run's aerial and destruction steps so far (a closed combo keeps its steps).
  virtual int32_t GetAerialRunTotal() = 0;
  virtual int32_t GetDestructionRunTotal() = 0;
  virtual uint32_t ComputeDistanceCoins() = 0;
  virtual void AnnounceCombo() = 0;

  // --- The player's car ---
  virtual bool HasPlayerCar() = 0;
  virtual bool IsPlayerCar(RacerEntity* car) = 0;
  virtual bool IsPlayerInGear() = 0;
  virtual int32_t GetPlayerMotionState() = 0;
  virtual float GetSpeed(RacerEntity* car) = 0;
  virtual bool HasDoubleBills() = 0;
  virtual bool HasPlayerHitSomething() = 0;
  // Race state 1 on the player's racer.
  virtual void StopPlayerRacer() = 0;
  // The car's run effects shut down, in the end-of-run order.
  virtual void ShutDownPlayerCarEffects() = 0;
  virtual void PlayVoice(const char* line, bool getawayQuest) = 0;

  // --- Chunk sequencer ---
  virtual bool HasCheckpoint() = 0;
  virtual float GetNextCheckpointDistance() = 0;
  // Takes the next checkpoint; its seconds.
  virtual float PickCheckpoint() = 0;
  // The newest spawned chunk's length and global index; false without one.
  virtual bool GetNewestChunk(float* length, int32_t* index) = 0;
  virtual void RequestFinishEvent(float fromOffset, float toOffset) = 0;

  // --- Race HUD ---
  virtual void HudCall(const char* function) = 0;
  virtual void HudMissionCall(const char* function) = 0;
  virtual void HudEndTimeTournament(const TournamentContinueOffer& offer) = 0;
  virtual void HudAddCoins(int32_t coins) = 0;
  virtual void HudAddCash(int32_t cash) = 0;

  // --- Music ---
  virtual bool IsMusicYielded() = 0;
  virtual void PlayDebriefMusic(bool won) = 0;

  // --- Garage and configuration ---
  // The inventory's current car as a car definition name, empty when none.
  virtual std::string GetSelectedCarName() = 0;
  virtual float GetCarPerk(int32_t perk, float fallback) = 0;

  // --- Online layer ---
  virtual void PushCrmEvent(const char* event, const kovo::String& mission, int32_t success) = 0;
  virtual bool IsInClan() = 0;
  virtual void PostLeaderboardScore(const std::string& name, float score, int32_t stars) = 0;
  virtual bool HasFriendsLeaderboard(const std::string& name) = 0;
  virtual void ApplyItemGift(const std::string& item) = 0;
  virtual void UnlockAchievement(int32_t index) = 0;

  // --- Tutorials ---
  virtual bool IsTutorialRunning() = 0;
  virtual void OnTutorialQuestCompleted(Quest* quest) = 0;
  virtual void OnTutorialQuestFailed(Quest* quest) = 0;

  // --- Tracking ---
  virtual void TrackMissionEntryCost(Quest* quest) = 0;
  virtual void TrackRaceStart() = 0;
  virtual void TrackLadderProgress() = 0;
};
