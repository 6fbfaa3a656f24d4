#pragma once

// The police chase of getaway missions. No police car is simulated: the chase keeps the distance
// by which the police trail the player and moves it every step by the difference of the two
// speeds. From it come the voice lines, the siren behind the player, the police decoration shown
// when they get close, the HUD's danger value and the outcome (escaped, or busted after a last
// call). One instance lives for the whole game (PoliceChase::Get); everything it reads of a level
// (the player's car, the decorations) it reaches through its world, which the level's race code
// installs and removes with the level, so no pointer into a freed level stays behind.

#include <cstdint>
#include <deque>
#include <vector>

#include "engine/core/math.h"
#include "engine/ext/transitions.h"

namespace Json {
class Value;
}

// The player's car as the chase reads it.
class ChaseCar {
 public:
  virtual ~ChaseCar() = default;
  virtual float GetSpeedKmh() const = 0;
  virtual bool IsWrecked() const = 0;
  // 0 while driving normally.
  virtual int32_t GetMotionState() const = 0;
  virtual bool AllWheelsOnGround() const = 0;
  // The flag that keeps the police decoration from appearing (set: no decoration).
  virtual bool IsDecorationBlocked() const = 0;
  virtual float GetNitroAmount() const = 0;
  virtual float GetNitroCapacity() const = 0;
  // The current top speed and the car's base top speed without upgrades, km/h.
  virtual float GetMaxSpeedKmh() const = 0;
  virtual float GetBaseMaxSpeedKmh() const = 0;
  // The acceleration statistic the car screens show.
  virtual float GetAccelerationStat() const = 0;
  // Whether the boost gear of the car's gearbox is engaged.
  virtual bool IsBoostGearEngaged() const = 0;
  virtual float GetLength() const = 0;
  virtual kovo::math::Vec3 GetPosition() const = 0;
  virtual kovo::math::Quaternion GetRotation() const = 0;
  virtual kovo::math::Vec3 GetUpAxis() const = 0;
  // The forward direction along the car's lane.
  virtual kovo::math::Vec3 GetLaneDirection() = 0;
  // Whether the car is of the player-car class (the bump effect plays only on those).
  virtual bool IsPlayerCarClass() const = 0;
  virtual void PlayBumpEffect() = 0;
  // The online configuration's perk of the car (19: a second chance).
  virtual bool HasPerk(int32_t perk) const = 0;
};

// A decoration the chase shows behind the player.
class ChaseDecoration {
 public:
  virtual ~ChaseDecoration() = default;
  // Activates or deactivates the decoration and its attached children, shown or hidden.
  virtual void SetShown(bool shown) = 0;
  virtual void Place(const kovo::math::Vec3& position, const kovo::math::Quaternion& rotation) = 0;
};

// What the chase asks of the game and of the level being played. The level's race code installs
// one (PhysicsChaseWorld).
class ChaseWorld {
 public:
  virtual ~ChaseWorld() = default;
  // The player's car; null before a race.
  virtual ChaseCar* GetPlayerCar() = 0;
  // A placed decoration of the level by name, not owned (the level frees it); null when missing.
  virtual ChaseDecoration* FindDecoration(const char* name) = 0;
  // A decoration built from the boss car's visual, owned by the caller; null when there is none.
  virtual ChaseDecoration* BuildBossDecoration() = 0;
  // The ground under a point by a vertical ray through the physics world; false when it hits nothing.
  virtual bool CastGround(const kovo::math::Vec3& from, kovo::math::Vec3* hit) = 0;
  virtual void PlayVoice(const char* line, bool chase) = 0;
  virtual void PlayVoiceAt(const char* line, const kovo::math::Vec3& position) = 0;
  // A looping sound at a position with a fade-in; its id, or -1.
  virtual int32_t PlaySound(const char* name, const kovo::math::Vec3& position, uint32_t fadeInMs) = 0;
  virtual void StopSound(int32_t id, uint32_t fadeMs) = 0;
  virtual bool IsSoundPlaying(int32_t id) = 0;
  virtual void MoveSound(int32_t id, const kovo::math::Vec3& position) = 0;
  // The game camera's shake, the arguments in the camera manager's order (amplitudes in degrees).
  virtual void StartCameraShake(float amplitudeA, float frequencyA, float amplitudeB, float frequencyB,
                                int32_t ms) = 0;
  // The camera director's default car camera, blended over ms.
  virtual void SetDefaultCarCamera(int32_t ms) = 0;
  // The camera director's police chase car camera, blended over ms.
  virtual void SetPoliceCarCamera(int32_t ms) = 0;
  // The gameplay state's busted flag.
  virtual void SetBusted() = 0;
  // A root function of the race HUD movie, without arguments.
  virtual void CallHud(const char* function) = 0;
};

// The mission as the chase reads it (the current mission's first objective and its state).
struct ChaseMission {
  bool hasObjectives = false;
  int32_t firstObjectiveType = 0;
  float objectiveDistance = 0.0f;       // the first objective's distance, metres
  float qteLoseDistance = 0.0f;         // "policeDistanceQTELose"
  float lostDistance = 0.0f;            // "lostPoliceDistance"
  float speedPolice = 0.0f;             // "speedPolice1", km/h
  float pushbackBonusQteWin = 0.0f;     // "policePushbackBonusQTEWin"
  int32_t tier = 0;                     // "tierLv"
  bool getawayQuest = false;            // a getaway and not a boss fight
  bool bossMission = false;
  bool getawayBossFight = false;
  float remainingDistance = 0.0f;       // metres
  float remainingTimeSeconds = 1.0e9f;
};

// Where the chase reads the current mission; null when none is current.
class ChaseMissionSource {
 public:
  virtual ~ChaseMissionSource() = default;
  virtual const ChaseMission* GetCurrentMission() = 0;
};

class PoliceChase {
 public:
  enum Phase : int32_t { kNoChase = 0, kRunning = 1, kDistanceReached = 2, kBustedPhase = 3 };
  enum Pursuit : int32_t { kPursuing = 0, kLastCall = 1, kShakenOff = 2, kBusted = 3 };
  static constexpr int32_t kDangerSamples = 20;
  static constexpr int32_t kObjectiveTime = 6;
  static constexpr int32_t kObjectiveGetaway = 10;
  static constexpr int32_t kSecondChancePerk = 19;

  // The numbers LoadTuning reads from the global parameters.
  struct Tuning {
    float warnTrigger = 0.0f;
    float warnMax = 0.0f;
    float sirenCloseDistance = 0.0f;
    float sirenFarDistance = 0.0f;
    float sirenFadeTime = 0.0f;  // ms, saturated into sirenFadeMs
    uint32_t lastCallTime = 0;
    float lastCallThreshold = 0.0f;
    uint32_t resumeChaseTime = 0;
    uint32_t gracePeriod = 0;
    float boostEnable = 0.0f;         // fraction of lostDistance
    float boostDisable = 0.0f;        // fraction of lostDistance
    float boostSpeedIncrease = 0.0f;  // fraction
    float decoSpawn = 0.0f;
    float decoDespawn = 0.0f;
    float decoFar = 0.0f;
    float decoClose = 0.0f;
    float nitroGain = 0.0f;
    float nitroGainExtra = 0.0f;
    float nitroConsumption = 0.0f;
    uint32_t endingMessageTime = 0;
    float mondeoLength = 4.8f;
    float mustangLength = 4.81f;
    float countachLength = 4.57f;
    // "PowerForAccelStat" rows: (accel, QTE_Bonus) in order.
    std::vector<std::pair<float, float>> accelBonusRows;
  };

  PoliceChase();
  virtual ~PoliceChase();
  PoliceChase(const PoliceChase&) = delete;
  PoliceChase& operator=(const PoliceChase&) = delete;

  // The game's chase, null when none lives.
  static PoliceChase* Get();

  // The world and the mission source, not owned; null removes them. Removing the world (the level
  // goes) drops every decoration taken from it and destroys the one built for a boss getaway.
  void SetWorld(ChaseWorld* world);
  void SetMissionSource(ChaseMissionSource* missions) { missions_ = missions; }
  ChaseWorld* GetWorld() const { return world_; }

  // Reads the tuning from the global parameters (none: zeros) and clears the chase's state.
  void LoadTuning();
  void LoadTuning(const Tuning& tuning);
  // Nothing while a chase is active and running; otherwise prepares the current mission's chase.
  void Reset(bool force);
  // Only in phase 1: the chase runs; with the start bonus the police fall back by the row of the
  // car's acceleration statistic.
  void Start(bool applyQteBonus);
  void Stop();
  void Update(uint32_t dtMs);
  void SetDistanceAndSpeed(float distance, float speed);
  // 4 just after the last call was escaped, 3 during it, 2 while the police car shows, else 1.
  int32_t GetMapState() const;
  void PushDangerSample(float value);
  float GetDangerMean() const;
  size_t GetDangerSampleCount() const { return dangerRing_.size(); }

  // The player car's events; each does nothing unless the chase is active and running.
  void OnPlayerWrecked();
  void OnNitroStart();
  void OnNitroEnd();
  void OnPlayerStunt();
  void OnPlayerCrash();
  void OnPlayerTeleported();

  // Hides the police decoration; with withCamera the default car camera returns over 2000 ms.
  void RemovePoliceCar(bool withCamera);

  bool IsActive() const { return active_; }
  int32_t GetPhase() const { return phase_; }
  int32_t GetPursuit() const { return pursuit_; }
  bool IsLastCall() const { return pursuit_ == kLastCall; }
  float GetDistance() const { return distance_; }
  float GetPoliceSpeed() const { return policeSpeed_; }
  float GetQteLoseDistance() const { return qteLoseDistance_; }
  float GetLostDistance() const { return lostDistance_; }
  float GetCloseness() const { return closeness_; }
  float GetNitroGain() const { return nitroGain_; }
  uint32_t GetLastCallMs() const { return lastCallMs_; }
  float GetEscapeDistance() const { return escapeDistance_; }
  bool IsBoostingPolice() const { return boostPolice_; }
  bool IsPoliceShown() const { return policeShown_; }
  float GetDisplayDistance() const { return displayDistance_; }
  float GetDropBack() const { return dropBack_.current; }
  int32_t GetSecondChances() const { return secondChances_; }
  uint32_t GetGraceMs() const { return graceMs_; }
  int32_t GetSirenId() const { return sirenId_; }
  uint32_t GetSirenFadeMs() const { return sirenFadeMs_; }
  const kovo::math::Vec3& GetSirenPosition() const { return sirenPosition_; }
  ChaseDecoration* GetPoliceCar() const { return policeCar_; }

  // The danger value of the current state (what Update pushes).
  float ComputeDanger() const;
  // The start bonus factor of an acceleration statistic over the rows (1 with no row).
  static float AccelBonusFactor(const std::vector<std::pair<float, float>>& rows, float accelStat);
  // The rows of "PowerForAccelStat" in the configuration's "globals" object: each row an object
  // with the numbers "accel" and "QTE_Bonus". A missing or non-array table gives no rows (factor
  // 1); rows without both numbers are skipped.
  static std::vector<std::pair<float, float>> ReadAccelBonusRows(const Json::Value& globals);
  void SetAccelBonusRows(std::vector<std::pair<float, float>> rows) { tuning_.accelBonusRows = std::move(rows); }

 private:
  struct Pose {
    uint32_t atMs;
    kovo::math::Quaternion rotation;
    kovo::math::Vec3 position;
  };

  const ChaseMission* CurrentMission() const;
  ChaseCar* PlayerCar() const;
  void ClearState();
  void RunPursuit(ChaseCar* car, uint32_t dtMs);
  void ChangeDistance(ChaseCar* car, uint32_t dtMs);
  float GainSpeed(ChaseCar* car) const;
  void Bust();
  void SayVoices(const ChaseMission& mission);
  void UpdateSiren(const ChaseMission& mission);
  void ShowPoliceCar(ChaseCar* car, const ChaseMission& mission);
  void PlacePoliceCar(ChaseCar* car, uint32_t dtMs);
  void ResetTrail(ChaseCar* car);
  void DropBossDecoration();
  void StopSiren();
  void DropBackTo(float value, int32_t ms);

  ChaseWorld* world_ = nullptr;
  ChaseMissionSource* missions_ = nullptr;
  Tuning tuning_;

  bool active_ = false;
  int32_t phase_ = kNoChase;
  int32_t pursuit_ = kPursuing;
  int32_t previousPursuit_ = kPursuing;
  float distance_ = 0.0f;
  float policeSpeed_ = 150.0f;
  std::vector<float> dangerRing_;
  int32_t dangerWrite_ = 0;
  float closeness_ = 0.0f;
  float qteLoseDistance_ = 0.0f;
  float lostDistance_ = 0.0f;
  uint32_t sirenFadeMs_ = 0;
  int32_t sirenId_ = -1;
  bool sirenPlaying_ = false;
  bool timerShown_ = false;
  bool lostSightSaid_ = false;
  bool closingInSaid_ = false;
  uint32_t lastCallMs_ = 0;
  float escapeDistance_ = 0.0f;
  uint32_t shakenMs_ = 0;
  float nitroGain_ = 0.0f;
  float lastCallDisplayDistance_ = 0.0f;
  uint32_t bustedMs_ = 0;
  bool bustedShaken_ = false;
  uint32_t graceMs_ = 0;
  bool boostPolice_ = false;
  float boostEnableDistance_ = 0.0f;
  float boostDisableDistance_ = 0.0f;
  ChaseDecoration* policeCar_ = nullptr;
  ChaseDecoration* placedPoliceCar_ = nullptr;
  ChaseDecoration* bossDecoration_ = nullptr;  // owned
  bool policeShown_ = false;
  float displayDistance_ = 0.0f;
  uint32_t shownMs_ = 0;
  bool bumpShown_ = false;
  kovo::math::Vec3 sirenPosition_;
  kovo::math::Vec3 trailDirection_;
  std::deque<Pose> poseHistory_;
  float followOffset_ = 0.0f;
  int32_t secondChances_ = 0;
  kovo::SmoothedFloat dropBack_;
};
