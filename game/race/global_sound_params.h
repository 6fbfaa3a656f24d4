#pragma once

// The level's car-sound tuning: virtual gears, declutch, the engine in flight, the group volumes
// in play and in cinematics (per cent), the sound event names by position, the boost pop-up
// sounds, random music start positions and the gear-progress curves. One record per level; a
// level without one (the garage, a test level) leaves the instance null.

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/curve.h"
#include "engine/core/interned_string.h"
#include "game/level/game_entity.h"

class GlobalSoundParams : public GameEntity {
 public:
  KOVO_TYPE(GlobalSoundParams, GameEntity)

  struct VirtualGearParams {
    float duration = 0.0f;
    float durationReductionPerNitroLayer = 0.0f;
    float startRpmFraction = 0.0f;
    float shiftUpRpmFraction = 0.0f;
  };
  struct DeclutchParams {
    kovo::math::Curve rpmEffectCurve;
    float rpmEffectDuration = 0.0f;
    float rpmEffectOffLoadDuration = 0.0f;
    float rpmMultiplierMin = 0.0f;
    float rpmMultiplierMax = 0.0f;
  };
  struct FlightParams {
    uint32_t rpmClimbDuration = 0;
    uint32_t rpmDropDuration = 0;
    uint32_t rpmPeakDuration = 0;
    float rpmIncreaseMin = 0.0f;
    float rpmIncreaseMax = 0.0f;
    float rpmDropTargetGainFactor = 0.0f;
    float rpmDropTargetRpmFactor = 0.0f;
  };
  // Per cent, in the order of kVolumeKeys.
  struct Volumes {
    float carBrakes = 50.0f;
    float carBurnout = 50.0f;
    float carDrift = 50.0f;
    float carTyre = 50.0f;
    float carEngine = 50.0f;
    float carNitro = 50.0f;
    float carClutch = 50.0f;
    float collectibleNitro = 50.0f;
    float music = 50.0f;
    float sfx = 50.0f;
  };

  // The sound names by position; the game code addresses them by these indices.
  enum SoundGroup : uint32_t {
    kTrafficGroup, kTires, kMainEngineGroup, kNoTakedownColl, kTakedownCrash, kTrafficHorn,
    kNearMissObstacle, kNearMissCar, kNearMissTruck, kCarTireSkid, kCarTireBurnout, kCarTireScrub,
    kCarCrash, kCarWreck, kCarLanded, kCarTakeRamp, kCarTakeRampSlow, kStuntSuccessLvl1,
    kStuntSuccessLvl2, kStuntSuccessLvl3, kStuntFail, kSlowMotion, kPassByCar, kPassByTruck,
    kNitroStart, kNitroEnd, kLightSpeedStart, kLightSpeedEnd, kRageModeStart, kRageModeEnd,
    kEmpBlast, kDrafting, kDraftingLoop, kDrifting, kGrindImpact, kGrindLoop, kNitroBoost1,
    kNitroBoost2, kNitroBoost3, kNitroReady, kAirSound, kChangeLane, kAmbianceBeach,
    kAmbianceTunnel, kAmbianceGarage, kSoundGroupCount
  };
  using SoundGroups = std::array<kovo::String, kSoundGroupCount>;

  struct BoostSounds {
    kovo::String invincibleActive;
    kovo::String invinciblePopup;
    kovo::String x2Popup;
    kovo::String comboExtendPopup;
    kovo::String nitroFillPopup;
  };

  static constexpr const char* kVolumeKeys[10] = {
      "CarBrakesVolume", "CarBurnoutVolume", "CarDriftVolume", "CarTyreVolume", "CarEngineVolume",
      "CarNitroVolume", "CarClutchVolume", "CollectibleNitroVolume", "MusicVolume", "SfxVolume"};
  static constexpr const char* kCinematicVolumeKeys[10] = {
      "CarBrakesCinematicVolume", "CarBurnoutCinematicVolume", "CarDriftCinematicVolume",
      "CarTyreCinematicVolume", "CarEngineCinematicVolume", "CarNitroCinematicVolume",
      "CarClutchCinematicVolume", "CollectibleNitroCinematicVolume", "MusicCinematicVolume",
      "SfxCinematicVolume"};
  // The record keys of the sound names, by position.
  static const char* const kSoundGroupKeys[kSoundGroupCount];

  explicit GlobalSoundParams(const orlet::RecordClass* recordClass);
  ~GlobalSoundParams() override;

  // The level's record, or null when the level has none.
  static GlobalSoundParams* GetInstance() { return s_instance; }

  // Reads every key; a missing key keeps its field.
  void Init() override;

  const VirtualGearParams& GetVirtualGearParams() const { return virtualGear_; }
  const DeclutchParams& GetDeclutchParams() const { return declutch_; }
  const FlightParams& GetFlightParams() const { return flight_; }
  const Volumes& GetVolumes() const { return volumes_; }
  const Volumes& GetCinematicVolumes() const { return cinematicVolumes_; }
  const SoundGroups& GetSoundGroups() const { return soundGroups_; }
  const BoostSounds& GetBoostSounds() const { return boostSounds_; }
  // Gearbox kinds 0, 1 and 2 have their own curve; any other kind the fourth.
  const kovo::math::Curve& GetGearProgressCurve(int32_t gearboxKind) const;
  // A random start (seconds) from the list of the music's mode; 0 for another music or an empty list.
  float PickMusicStart(const kovo::String& music) const;
  const std::vector<float>* GetMusicStarts(const kovo::String& mode) const;

  // Whether the cops' voice may play: only while the current mission is a chase (its first
  // objective a getaway, or no objectives) and no line of the "voice" group plays.
  static bool CanPlayCopsVoice();

  // The level's car-hit sound value and its flag (a script marks the player's car as hit with 30).
  static constexpr float kScriptedCarHitValue = 30.0f;
  void SetCarHit(float value);
  float GetCarHitValue() const { return carHitValue_; }
  bool IsCarHit() const { return carHit_; }

 private:
  static GlobalSoundParams* s_instance;

  VirtualGearParams virtualGear_;
  DeclutchParams declutch_;
  FlightParams flight_;
  Volumes volumes_;
  Volumes cinematicVolumes_;
  SoundGroups soundGroups_;
  BoostSounds boostSounds_;
  std::map<kovo::String, std::vector<float>> musicStarts_;
  float carHitValue_ = 0.0f;
  bool carHit_ = false;
  std::array<kovo::math::Curve, 4> gearProgressCurves_;
};
