#pragma once

// The sounds that follow the player's car: the engine on a virtual gearbox (five gears on a fixed
// schedule, a declutch dip after each shift, a rise and fall in the air, independent of the
// physical transmission), the tyre and drift loops, crash and landing one-shots, the nitro boost
// layers, the grind and two-wheels loops, the scenery's ambiance loop and the tunnel reverb.
// Sounds go through a CarSoundPlayer and the engine through CarEngineSound generators, which the
// race code supplies over the sound manager and the vehicle-sound plug-in.

#include <array>
#include <cstdint>
#include <memory>

#include "engine/core/interned_string.h"
#include "engine/core/math.h"
#include "engine/ext/transitions.h"

namespace kovo::cars {

// One vehicle-sound generator (engine, grind or two-wheels loop).
class CarEngineSound {
 public:
  virtual ~CarEngineSound() = default;
  // False when its package could not be read: the set then drops it.
  virtual bool IsReady() const = 0;
  virtual void Play() = 0;
  virtual void Stop() = 0;
  virtual void SetVolume(float volume) = 0;
  virtual void SetSecondaryLevel(float level) = 0;
  // The state of a frame: engine speed (rpm), gear, listener and source positions.
  virtual void Update(int32_t rpm, int32_t gear, const math::Vec3& listener, const math::Vec3& source) = 0;
  // Routes the generator to the sound manager's engine bus under the sound group; Detach takes it
  // off again (before the generator goes).
  virtual void Attach(const String& group) = 0;
  virtual void Detach() = 0;
};

// A level's car volume set, in per cent.
struct CarVolumePercents {
  float tyre = 50.0f, drift = 50.0f, burnout = 50.0f, brakes = 50.0f;
  float engine = 50.0f, clutch = 50.0f, nitro = 50.0f;
};

// The sound manager as the set uses it: sound ids, -1 for none.
class CarSoundPlayer {
 public:
  virtual ~CarSoundPlayer() = default;
  virtual int32_t Play(const char* event, const math::Vec3& position, int32_t fadeInMs) = 0;
  virtual bool IsPlaying(int32_t id) = 0;
  virtual void Stop(int32_t id, float fadeSeconds) = 0;
  virtual void Pause(int32_t id, float fadeSeconds) = 0;
  virtual void SetGain(int32_t id, float gain) = 0;
  virtual void SetLooping(int32_t id) = 0;
  virtual float GetGroupVolume(const char* group) = 0;
  virtual bool IsInTunnel() = 0;
  virtual void SetInTunnel(bool inTunnel) = 0;
  virtual void LoadReverbBank(const char* name) = 0;
  // One race frame of the reverb's fade between the exterior and the tunnel.
  virtual void UpdateEnvironment(int32_t elapsedMs) = 0;
  // The level's sound name of a key (for example "k_SND_MainEngineGroup"); the key itself when
  // the level names none.
  virtual String GetSoundName(const char* key) = 0;
  // The level's normal or cinematic car volume set; false when the level has none.
  virtual bool GetCarVolumes(bool cinematic, CarVolumePercents* percents) = 0;
  // A generator on a package and configuration; null when none can be made.
  virtual std::unique_ptr<CarEngineSound> MakeGenerator(const String& package, const char* configuration) = 0;
  // The engine model's tuning of the level's sound record (0 without one): the declutch dip's
  // length in ms, its curve, and the progress curve of a virtual gear (0 to 3; a higher gear takes
  // the last), each at a progress.
  virtual float GetDeclutchDurationMs() = 0;
  virtual float EvaluateDeclutchCurve(float progress) = 0;
  virtual float EvaluateGearCurve(int32_t virtualGear, float progress) = 0;

  static CarSoundPlayer* Get();
  static void Set(CarSoundPlayer* player);
  // The group the cars' engines play on (the level's name for "k_SND_MainEngineGroup"); empty
  // without a player.
  static String GetEngineGroupName();
};

// What the drawn car tells its sound set each frame.
struct CarSoundInput {
  bool isFocused = false;
  bool isBraking = false;
  bool isDrifting = false;
  bool skidSuppressed = false;
  bool isScrubbing = false;
  bool isWrecked = false;
  bool isDamped = false;
  bool onGround = true;
  bool isBurningOut = false;
  bool isAirborne = false;
  bool isJumping = false;
  bool hasImpact = false;
  bool onTwoWheels = false;
  bool takedownFrame = false;
  bool stateCSet = false;
  int32_t nitroLayer = 0;
  float speed = 0.0f;
  float maxSpeed = 0.0f;
  float bodyValue = 0.0f;
  float extraValue = 0.0f;
  math::Vec3 position;
  // The mission has started: the virtual gearbox's timer runs only then.
  bool raceRunning = true;
  // The race's end winds the engine down though the mission still runs (the lose fade and
  // outro, and a high-score run's win outro): its target falls instead of climbing.
  bool raceEnding = false;
  // The player's car of the race is the focused car (the engine model runs only then).
  bool playerFocused = true;
  // The focused car's position (the listener stands 2 below it).
  math::Vec3 focusedPosition;
};

class CarSoundSet {
 public:
  static constexpr float kIdleRpm = 2200.0f;
  static constexpr int32_t kGears = 5;
  static constexpr std::array<int32_t, kGears> kGearDurationMs = {2000, 3000, 4500, 6500, 12000};
  static constexpr std::array<int32_t, kGears> kShiftDrop = {2600, 2550, 2500, 2450, 2400};
  static constexpr float kSlewPerMs = 6.0f;
  static constexpr int32_t kLaunchHoldMs = 1000;

  // The volumes every set shares (a volume set divides its values by 100). The engine's volume is
  // also scaled by the game's car-engine factor (0 while the game mutes the engines).
  struct Volumes {
    float tyre = 5.0f, drift = 5.0f, burnout = 5.0f, brakes = 5.0f;
    float engine = 0.5f, clutch = 0.5f, nitro = 0.5f;
    bool changed = true;
  };
  static Volumes& GetVolumes();
  // The shared volumes from the level's normal or cinematic set; unchanged when the level has none
  // (or there is no sound player).
  static void UseNormalVolumes();
  static void UseCinematicVolumes();
  // A speed loss a car took (the fraction of its top speed), posted for the engine model of the
  // focused car, which starts its gear over on the next frame; the post is consumed there.
  static void PostSpeedLoss(float fraction);
  static bool IsSpeedLossPosted();
  static float GetPostedSpeedLoss();

  // The clock of the launch hold (ms); null restores the monotonic clock.
  using Clock = int64_t (*)();
  static void SetClock(Clock clock);

  CarSoundSet();
  ~CarSoundSet();
  CarSoundSet(const CarSoundSet&) = delete;
  CarSoundSet& operator=(const CarSoundSet&) = delete;

  // Makes the engine, grind and two-wheels generators (attached, the engine started; a generator
  // that is not ready is dropped). Generators prepared for enginePackage are taken instead of
  // made again.
  void Init(const String& enginePackage);
  // The generators Init makes for enginePackage, made ahead of the set under the loading screen:
  // each read and parsed from its package but neither attached nor started, kept until a set
  // of that package takes them in Init or until dropped. Replaces any prepared before. Nothing
  // without a sound player.
  static void PrepareGenerators(const String& enginePackage);
  // Releases the prepared generators no set took.
  static void DropPreparedGenerators();
  // The generators prepared and not taken (the ready ones; 0 to 3).
  static int32_t GetPreparedGeneratorCount();
  void LoadReverb();
  void Update(const CarSoundInput& input, float maxRpm, int32_t dtMs);
  void RequestReset() { resetRequested_ = true; }
  // Until the next update.
  bool IsResetRequested() const { return resetRequested_; }
  void SetLaneChange(bool pending) { laneChangePending_ = pending; }
  void StartDrift();
  void StopDrift();
  void SetGrindLevel(float level) { grindLevel_.Snap(level); }
  void EndGrind() { grindLevel_.SetTarget(0.0f); }
  void StartTwoWheels() { twoWheelsLevel_.Snap(1.0f); }
  void EndTwoWheels() { twoWheelsLevel_.SetTarget(0.0f); }
  void PlayAmbiance(int32_t type);
  void StopAmbiance();
  void SetInTunnel(bool inTunnel);
  void StopAll(int32_t fadeMs);
  // The loops under the car stop (the end of a run, an outro): the tyre loops fade out over
  // 0.1 s as when their condition ends, the drift loop over 0.5 s, and the grind and two-wheels
  // loops go silent at once. The engine is left to its model.
  void StopLoops();
  // The level's ambiance loop, shared by every set.
  static int32_t GetAmbianceId();
  static void SetAmbianceId(int32_t id);

  float GetEngineSpeed() const { return current_; }
  float GetTargetSpeed() const { return target_; }
  int32_t GetBaseSpeed() const { return base_; }
  int32_t GetVirtualGear() const { return virtualGear_; }
  float GetGearTimer() const { return gearTimer_; }
  bool IsDeclutching() const { return declutch_; }
  bool IsLaunchHeld() const { return launchHold_; }
  int32_t GetTyreLoop(int32_t which) const { return tyreLoops_[static_cast<size_t>(which)]; }
  bool IsAirborneLatched() const { return airborneLatch_; }
  int32_t GetPlayingLayer() const { return playingLayer_; }
  int32_t GetRequestedLayer() const { return requestedLayer_; }
  bool IsBoostActive() const { return boostActive_; }
  float GetGrindLevel() const { return grindLevel_.current; }
  float GetTwoWheelsLevel() const { return twoWheelsLevel_.current; }
  int32_t GetDriftLoop() const { return driftLoop_; }
  CarEngineSound* GetEngine() const { return engine_.get(); }

 private:
  void RunEngineModel(const CarSoundInput& input, float maxRpm, int32_t dtMs);
  void Loop(bool condition, int32_t& id, const char* event, float volume, const math::Vec3& position);
  void UpdateTyres(const CarSoundInput& input);
  void UpdateBoost(const CarSoundInput& input);
  void UpdateStuntLoops(int32_t dtMs);
  void SendState(const CarSoundInput& input);
  int64_t Now() const;

  // The generator of a package, attached and ready; null when none is ready. With prepared, the
  // prepared one is taken (null: none was ready) instead of making one.
  static std::unique_ptr<CarEngineSound> MakeAttached(CarSoundPlayer& player, const String& package,
                                                      const char* configuration, const String& group,
                                                      std::unique_ptr<CarEngineSound>* prepared);

  std::unique_ptr<CarEngineSound> engine_, grind_, twoWheels_;
  bool airborneLatch_ = false;
  std::array<int32_t, 3> tyreLoops_ = {-1, -1, -1};
  kovo::SmoothedFloat grindLevel_{0.0f, 250};
  kovo::SmoothedFloat twoWheelsLevel_{0.0f, 500};
  std::array<int32_t, 4> boostIds_ = {-1, -1, -1, -1};
  int32_t requestedLayer_ = 0, playingLayer_ = 0;
  bool boostActive_ = false;
  float current_ = kIdleRpm, target_ = kIdleRpm;
  int32_t base_ = 2200;
  int32_t virtualGear_ = 1;
  float gearTimer_ = 0.0f;
  bool declutch_ = false;
  double flightTimer_ = -200.0;
  double flightStart_ = 0.0, flightSpan_ = 0.0;
  uint32_t msSinceStateC_ = 0;
  bool laneChangePending_ = false;
  bool lastWrecked_ = false;
  bool resetRequested_ = false;
  bool wasAirborne_ = false;
  bool launchHold_ = true;
  int64_t launchStartMs_ = 0;
  kovo::SmoothedFloat engineEase_{kIdleRpm, 200};
  kovo::SmoothedFloat clutchEase_{0.0f, 2600};
  int32_t driftLoop_ = -1;
  int32_t stateGear_ = -1;
  int32_t stateRpm_ = 0;
};

}  // namespace kovo::cars
