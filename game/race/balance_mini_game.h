#pragma once

// The balance mini-game of the slide and two-wheels stunts, run in slow motion: a needle drifts
// under a random force that turns at random intervals and the player keeps it in the middle by
// tilting the device. The needle's zone decides the stunt's outcome and leans the car. The race
// manager embeds one controller and offers the stunts its operations.

#include <cstdint>
#include <vector>

#include "engine/ext/transitions.h"

class MainHud;

// What the mini-game asks of the game: the time speed, the pause flag, device motion and the
// player's car. The default reaches the running Game and the device-motion filter.
class MiniGameHost {
 public:
  virtual ~MiniGameHost() = default;
  // Game::StartSlowMotion (ratio, transition ms, duration ms, -1 for no end).
  virtual void StartSlowMotion(float ratio, uint32_t transitionMs, int32_t durationMs);
  virtual bool IsGamePaused();
  virtual void EnableDeviceMotion(bool enabled);
  // The player car's tilt input; false without a player car.
  virtual bool GetPlayerTilt(float* tilt) {
    (void)tilt;
    return false;
  }
  virtual bool IsPlayerWrecked() { return false; }
};

// The tuning of the balance keys.
struct MiniGameTuning {
  float slomoRatio = 0.0f;
  float maxTilting = 0.0f;
  uint32_t minPeriod = 0;  // ms
  uint32_t maxPeriod = 0;  // ms
  float minAttraction = 0.0f;
  float maxAttraction = 0.0f;
  int32_t carLeaningDelay = 0;  // ms
  float carLeaningRandomNoise = 0.0f;
  float redZone = 0.0f;
  float startPerfectSpot = 0.0f;
  float grindDuration = 0.0f;      // ms, before the slow-motion ratio
  float twoWheelsDistance = 0.0f;  // "Balance_2Wheels_Duration": metres to cover
  // The balance keys of the global parameters (none: zeros).
  static MiniGameTuning FromGlobalParams();
};

class MiniGameController {
 public:
  enum State : int32_t { kNeverStarted = 0, kRunning = 1, kEnded = 2 };
  enum Zone : int32_t { kRed = 0, kMiddle = 1, kPerfect = 2 };
  static constexpr int32_t kIdleTiltSamples = 30;
  static constexpr int32_t kRunningTiltSamples = 15;

  // host and hud are not owned; null host: the default, null hud: no HUD calls.
  MiniGameController(MiniGameHost* host = nullptr, MainHud* hud = nullptr);
  void SetHost(MiniGameHost* host) { host_ = host != nullptr ? host : &defaultHost_; }
  void SetHud(MainHud* hud) { hud_ = hud; }
  void SetTuning(const MiniGameTuning& tuning) { tuning_ = tuning; }

  void Start();
  void StartGrind();
  // speed in m/s.
  void StartTwoWheels(float speed);
  void Stop();
  void Update(uint32_t dtMs);
  void Reset() {
    state_ = kNeverStarted;
    outcomePending_ = false;
  }
  // True once per started run, for the stunt that scores it (also after the run's own timer
  // stopped it); false again until the next start.
  bool TakeOutcome() {
    const bool pending = outcomePending_;
    outcomePending_ = false;
    return pending;
  }

  int32_t GetState() const { return state_; }
  bool IsRunning() const { return state_ == kRunning; }
  int32_t GetZone() const { return zone_; }
  float GetNeedle() const { return needle_; }
  void SetNeedle(float needle) { needle_ = needle; }
  float GetZoneDepth() const { return zoneDepth_; }
  float GetForce() const { return force_; }
  float GetEchoForce() const { return echoForce_; }
  float GetDirection() const { return direction_; }
  uint32_t GetPeriodMs() const { return periodMs_; }
  uint32_t GetMinPeriodMs() const { return minPeriodMs_; }
  uint32_t GetDurationMs() const { return durationMs_; }
  uint32_t GetElapsedMs() const { return elapsedMs_; }
  float GetSlowMotionRatio() const { return slowMotionRatio_; }
  float GetLean() const { return lean_.current; }
  float GetLeanNoise() const { return leanNoise_; }
  const kovo::SmoothedFloat& GetLeanTransition() const { return lean_; }

 private:
  void Begin();
  uint32_t DrawPeriod() const;
  float DrawForce() const;
  void SendLean(float target, int32_t durationMs);
  void PushTilt(float value);
  float TiltMean() const;

  MiniGameHost defaultHost_;
  MiniGameHost* host_;
  MainHud* hud_;
  MiniGameTuning tuning_;

  uint32_t durationMs_ = 0;
  float minForce_ = 1.0f;
  float maxForce_ = 1.0f;
  uint32_t minPeriodMs_ = 1000;
  uint32_t maxPeriodMs_ = 1000;
  int32_t state_ = kNeverStarted;
  bool outcomePending_ = false;
  uint32_t elapsedMs_ = 0;
  std::vector<float> tiltRing_;
  size_t tiltCapacity_ = kIdleTiltSamples;
  size_t tiltWrite_ = 0;
  float perfectZone_ = 0.0f;
  float redZone_ = 0.0f;
  float force_ = 0.0f;
  float echoForce_ = 0.0f;
  float direction_ = 1.0f;
  float needle_ = 0.0f;
  uint32_t periodMs_ = 0;
  uint32_t periodElapsedMs_ = 0;
  int32_t zone_ = kPerfect;
  int32_t previousZone_ = kPerfect;
  float slowMotionRatio_ = 1.0f;
  float maxTilt_ = 0.0f;
  kovo::SmoothedFloat lean_{0.0f, 1000};
  int32_t leanDelayMs_ = 0;
  float leanNoise_ = 0.0f;
  float zoneDepth_ = 0.0f;
};

// What the end of a balance stunt reports: the score keeper's announcements, and the player car's
// failed-stunt reaction (its failure sound and one wrong jump counted by the score keeper).
class BalanceScoring {
 public:
  enum Rating : int32_t { kPerfect = 1, kLate = 3 };
  virtual ~BalanceScoring() = default;
  virtual void OnSlide(int32_t rating, int32_t coins) = 0;
  virtual void OnTwoWheels(int32_t rating, int32_t coins) = 0;
  virtual void OnStuntFailed() = 0;
};

// The race manager's operations for the stunts over its controller.
enum class BalanceStunt { kGrind, kTwoWheels };
// Only while running: stops the controller and scores the stunt by its zone. In the red zone the
// player's car (when there is one) runs its failed-stunt reaction, which counts the wrong jump.
void EndBalanceStunt(MiniGameController& game, BalanceStunt stunt, int32_t coins, BalanceScoring* scoring,
                     bool hasPlayerCar);
// The lean plus a uniform noise in [-|noise|, +|noise|) from one draw of the game's generator.
float GetMiniGameLean(const MiniGameController& game);
