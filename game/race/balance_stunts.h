#pragma once

// The two stunts in which the player keeps the car balanced through the race's mini-game: the
// slide grinds the car sideways along a rail, two wheels drives it tilted. The mini-game scores
// them when they end.

#include "engine/ext/transitions.h"
#include "game/race/stunt_base.h"

class StuntSlide : public FlyingStunt {
 public:
  KOVO_TYPE(StuntSlide, FlyingStunt)
  using FlyingStunt::FlyingStunt;
  static constexpr float kLength = 200.0f;       // metres of rail progress of the whole slide
  static constexpr float kHopDistance = 50.0f;
  static constexpr float kRailHeight = 1.3f;
  static constexpr float kMaxSpeedLoss = 30.0f;  // percent
  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override { return kovo::cars::kStuntSlide; }
  float GetCoins() const { return coins_; }
  float GetLandingPoint() const { return landingPoint_; }

 private:
  void Turn(float progress, kovo::cars::StuntRecord& record);
  float hopTime_ = 0.0f;
  float coins_ = 0.0f;
  float landingPoint_ = 0.0f;  // the progress where the grind-in animation let go
  bool grindIn_ = false;
  kovo::SmoothedFloat leanEase_{0.0f, 200};
};

class StuntTwoWheels : public FlyingStunt {
 public:
  KOVO_TYPE(StuntTwoWheels, FlyingStunt)
  using FlyingStunt::FlyingStunt;
  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override { return kovo::cars::kStuntTwoWheels; }

 private:
  int32_t coins_ = 0;  // two wheels earns no coins of its own
};

class RaceSetPieces;
class BalanceScoring;

// The race's mini-game, its scoring and the HUD for the balance stunts (null pieces: none).
void InstallStuntMiniGame(RaceSetPieces* pieces, BalanceScoring* scoring, MainHud* hud);

// The lane advance of the balance stunts: the launch speed along the lane less the speed lost by
// the balance (percent of the top speed); false when the car's chunk is gone.
bool AdvanceBalanceStunt(kovo::cars::StuntCar& car, uint32_t dtMs, const kovo::cars::StuntRecord& record,
                         kovo::math::Vec3* point);
