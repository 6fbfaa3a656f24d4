#pragma once

// The boss car's controller: it follows the track's lanes, does stunts, keeps ahead of the player
// with nitro, slows down when too far ahead, takes the player's hits until its health runs out
// (which completes the mission) and fails the mission when it escapes. Its tuning comes from the
// global parameters through the car's race link.

#include <cstdint>

#include "game/cars/car_input.h"

namespace kovo::cars {

class BossInputController : public CarInputController {
 public:
  static constexpr int32_t kHitCooldownMs = 1000;
  static constexpr int32_t kStuntPauseMs = 1000;
  static constexpr float kStuntLookAhead = 50.0f;

  BossInputController(const GameEntity* definition, const AiInputParams& params);
  ~BossInputController() override;

  // The living boss controller, or null.
  static BossInputController* GetInstance();

  // Stores the racer; a boss car starts its nitro and takes its health.
  void AttachRacer(RacerEntity* racer) override;
  // player: the player's racer; without one the car gets no input.
  void GetInput(TrackChunkSequencer* sequencer, RacerEntity* player, int32_t dtMs, CarInput* out) override;
  void GetAway() override {}
  void Retire() override {}
  bool IsRetired() const override { return false; }
  bool AllPositionsSettled() const override { return false; }

  // False during the cooldown of the last accepted hit; otherwise starts it.
  bool CanBeHit();
  // A hit by the player: false without effect on nitro or when wrecked, false when it wrecks the
  // boss (the mission completes), true otherwise.
  bool OnHitByPlayer();

  float GetLead() const { return lead_; }
  int32_t GetHealth() const { return health_; }
  int32_t GetNitroLeadLimit() const { return nitroLeadLimit_; }
  int32_t GetHitCooldown() const { return hitCooldownMs_; }

 private:
  void Step(CarEntity* boss, CarEntity* player, int32_t dtMs);
  void StartBossNitro(CarEntity* boss);
  bool HasNitroLevel(const CarEntity* boss) const;
  // The nitro ladder holds levels still to climb (a nitro was started and not reset).
  bool HasNitroLoaded(const CarEntity* boss) const;
  // The lane nearest to the point a distance along the chunk's first lane path from where the
  // car is beside it; -1 without a path.
  static int32_t LaneAtDistance(const CarEntity* car, float distance);
  // The top speed with the nitro bonus of the moment.
  static float NitroTopSpeed(const CarEntity* car);

  int32_t nitroLeadLimit_ = 0;
  float lead_ = 0.0f;
  int32_t health_ = 0;
  int32_t hitCooldownMs_ = 0;
  int32_t laneStuntTimerMs_ = 0;
  bool escaped_ = false;
  bool inDuelEvent_ = false;  // the last hit started the race's quick-time event, which settles the boss
};

}  // namespace kovo::cars
