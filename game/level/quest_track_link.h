#pragma once

// The track's view of the current mission over the mission code's quest manager: the design the
// sequencer builds the track from, the tier of the chunks' content, the balancing switch, and
// the rewards and speed trap of the pickups. The mission code implements QuestServices and makes
// one QuestTrackLink while a level runs; the link installs itself for the track.

#include <cstdint>
#include <vector>

#include "game/level/race_links.h"
#include "game/level/track_chunk.h"

class RacerEntity;

// What the track reads of the mission being played.
struct QuestInfo {
  // Objective kinds the track tells apart.
  static constexpr int32_t kObjectiveSpeed = 3;
  static constexpr int32_t kObjectiveHighScore = 4;
  // The design intention of tutorials.
  static constexpr uint32_t kTutorialKind = 5;

  int32_t id = 0;
  int32_t state = 0;  // 1 started
  uint32_t kind = 0;  // the design intention the chunks are matched against
  int32_t tier = 1;   // N of "Tier N"
  int32_t firstObjectiveKind = -1;
  float speedThreshold = 0.0f;  // of a Speed objective, km/h
  int32_t firstStep = 0;
  int32_t lastStep = -1;
  bool hasLinkedRecord = false;  // the owning entry's linked record is set
  int32_t countedPickupKind = 0;
};

// The quest manager's services the track calls.
class QuestServices {
 public:
  virtual ~QuestServices() = default;
  // The mission being played, or null.
  virtual const QuestInfo* GetCurrentQuest() = 0;
  // The mission's level design, step by step.
  virtual const std::vector<LevelDesignStep>& GetLevelDesign() = 0;
  // The distance objective's check, run before each chunk pick; it may force chunks.
  virtual void CheckDistanceObjective() = 0;
  // Rewards; the quest manager ignores them once the mission has ended.
  virtual void AddCoins(double amount) = 0;
  virtual void AddCash(double amount) = 0;
  virtual void AddPoints(float points) = 0;
  // One more speed trap beaten.
  virtual void CountSpeedTrap() = 0;
};

class QuestTrackLink : public TrackMissionLink, public MissionTierSource {
 public:
  // Installed as the track's mission link and tier source until destroyed.
  explicit QuestTrackLink(QuestServices& quests);
  ~QuestTrackLink() override;
  QuestTrackLink(const QuestTrackLink&) = delete;
  QuestTrackLink& operator=(const QuestTrackLink&) = delete;

  // TrackMissionLink: the answers of "no mission" while none is played.
  uint32_t GetKind() override;
  int32_t GetTier() override;
  const std::vector<LevelDesignStep>& GetSteps() override;
  int32_t GetFirstStep() override;
  int32_t GetLastStep() override;
  // A high-score mission that is not a tutorial and whose entry has its linked record.
  bool UsesBalancing() override;
  void CheckDistanceObjective() override;
  void AddCoins(double amount) override;
  void AddCash(double amount) override;
  void AddPoints(float points) override;
  // A Speed first objective, the race's player car, faster than the threshold: counted, true.
  bool CheckSpeedTrap(RacerEntity* car) override;
  int32_t GetCountedPickupKind() override;

  // MissionTierSource: false without a mission.
  bool GetCurrentTier(int32_t* tier) override;

 private:
  QuestServices& quests_;
};
