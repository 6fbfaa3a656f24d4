#pragma once

// The race's side of the stunts: the tuning they share, the factory of the stunt classes and the
// launch, flight frame and landing every flying stunt builds on.

#include <cstdint>
#include <memory>

#include "engine/core/math.h"
#include "game/cars/stunt_interface.h"

class BalanceScoring;
class MainHud;
class MiniGameController;
class ScoreKeeper;

// The race's balance mini-game as the slide and two wheels drive it (none: the mini-game is not
// running and nothing is scored). Not owned.
struct StuntMiniGame {
  MiniGameController* game = nullptr;
  BalanceScoring* scoring = nullptr;
  MainHud* hud = nullptr;
  static StuntMiniGame& Get();
};

// The global tuning numbers the stunts read (neutral until the level's parameters are read).
struct StuntTuning {
  uint32_t barrelRollRotations = 1;  // "StuntBarrelRollRotations"
  uint32_t flipRotations = 1;        // "StuntFlipRotations"
  uint32_t twisterRotations = 2;     // "StungTwisterRotations"
  kovo::math::Vec3 wrongJumpOffset;     // degrees, "WrongJumpOffset"
  kovo::math::Vec3 minWrongJumpOffset;  // degrees, "MinWrongJumpOffset"
  float wrongJumpSlowSpeedPercent = 0;  // fraction, "WrongJumpSlowSpeedPercent"
  float balanceNitroGain = 0;           // per second, "Balance_NitroGainInGame"
  float balanceSpeedLoss = 0;           // percent per second, "Balance_SpeedLossInGame"
  float slideCoins = 0;                 // per second, "stuntsIncomes"."slide"."coinsReward"

  static const StuntTuning& Get();
  static void Set(const StuntTuning& tuning);
  // From the level's global parameters; neutral values without them.
  static void ReadFromGlobalParams();
};

// Every stunt type 1 to 15; null for any other number.
std::unique_ptr<kovo::cars::StuntBase> CreateStunt(int32_t type, kovo::cars::StuntCar* car);
// Installs CreateStunt as the car code's stunt maker, and the race's stunt link of the drawn car.
void InstallStunts();

// Euler angles of a rotation as (pitch about x, roll about y, heading about z), split with the
// engine's heading split, and the rotation rebuilt from them (its exact inverse).
kovo::math::Vec3 StuntEulerOf(const kovo::math::Quaternion& rotation);
kovo::math::Quaternion StuntRotationOf(const kovo::math::Vec3& angles);

// The base of the stunts that launch from a takeoff point and fly.
class FlyingStunt : public kovo::cars::StuntBase {
 public:
  KOVO_TYPE(FlyingStunt, StuntBase)
  using StuntBase::StuntBase;

  static constexpr float kMinimumLaunchKmh = 150.0f;
  static constexpr float kMinimumLaunchSpeed = 41.666668f;  // m/s

 protected:
  struct Launch {
    bool minimumSpeed = true;  // raise a slower car to 150 km/h
    bool project = true;       // keep only the velocity along the lane
    bool flatten = false;      // drop the vertical component first
    bool waitForTakeoff = true;  // false: scripted stunts start where the car is
  };
  // The common launch; false (state 1 kept) while the takeoff point is ahead.
  bool LaunchCar(kovo::cars::StuntRecord& record, const Launch& launch);
  // Distance × 500 ÷ launch speed (0 without a launch speed).
  static float FlightTime(float distance, const kovo::cars::StuntRecord& record);

  struct Flight {
    kovo::math::Vec3 point;  // P with the arc's height
    float progress = 0.0f;   // 0..1.5
    float laneHeight = 0.0f;
  };
  // Moves the flight on by dt: false when nothing is to be done this frame (a 0 ms frame), or when
  // the car's chunk is gone (the stunt is then ending). The car's position is not set.
  bool FlyFrame(uint32_t dtMs, kovo::cars::StuntRecord& record, float distance, float height, Flight* flight,
                bool syncWithBody = true);
  // Advances the lane point by the launch speed (the second step of the flight frame).
  bool AdvanceOnLane(uint32_t dtMs, const kovo::cars::StuntRecord& record, kovo::math::Vec3* point);
  // The common landing with a vertical tilt of the landing direction.
  void Land(kovo::cars::StuntRecord& record, float tilt);
  // Puts the car on its wheels for the landing: the lane's attitude with the rating's offsets and
  // the given roll (radians).
  void SettleOnWheels(const kovo::cars::StuntRecord& record, float roll);
  // The score keeper for the player's car, null otherwise.
  ScoreKeeper* Scores() const;
  float DefValue(const char* key) const { return car_->GetDefValue(key, 0.0f); }
  // Whether the oldest live chunk is one of the early chunks that fly a low arc.
  bool IsLowArcChunk() const;
};
