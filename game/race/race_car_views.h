#pragma once

// The player's car as the police chase and the boss duel read and steer it, over the real car
// entity. What the car entity does not offer yet answers neutrally (noted at each operation).

#include "game/cars/car_entity.h"
#include "game/race/boss_qte.h"
#include "game/race/police_chase.h"

class CarEntityChaseCar : public ChaseCar {
 public:
  explicit CarEntityChaseCar(kovo::cars::CarEntity* car) : car_(car) {}
  kovo::cars::CarEntity* GetCar() const { return car_; }

  float GetSpeedKmh() const override { return car_->GetSpeed(); }
  bool IsWrecked() const override { return car_->IsWrecked(); }
  int32_t GetMotionState() const override { return car_->GetMotionState(); }
  bool AllWheelsOnGround() const override { return car_->AllWheelsOnGround(); }
  // The car has no flag that holds the decoration back yet.
  bool IsDecorationBlocked() const override { return false; }
  float GetNitroAmount() const override { return car_->GetNitroAmount(); }
  float GetNitroCapacity() const override { return car_->GetNitroCapacity(); }
  float GetMaxSpeedKmh() const override { return car_->GetMaxSpeed(); }
  float GetBaseMaxSpeedKmh() const override { return car_->GetSpecsMaxSpeed(); }
  // The menus' statistic is not reachable from the car yet.
  float GetAccelerationStat() const override { return 0.0f; }
  // The boost gear runs while the nitro does.
  bool IsBoostGearEngaged() const override { return car_->IsNitroActive(); }
  float GetLength() const override;
  kovo::math::Vec3 GetPosition() const override { return car_->GetPosition(); }
  kovo::math::Quaternion GetRotation() const override { return car_->GetRotation(); }
  kovo::math::Vec3 GetUpAxis() const override;
  // The car's forward axis.
  kovo::math::Vec3 GetLaneDirection() override;
  bool IsPlayerCarClass() const override { return true; }
  // The bump effect lives on the car's visual, not reachable from here yet.
  void PlayBumpEffect() override {}
  bool HasPerk(int32_t perk) const override;

 private:
  kovo::cars::CarEntity* car_;
};

class CarEntityDuelCar : public DuelCar {
 public:
  explicit CarEntityDuelCar(kovo::cars::CarEntity* car) : car_(car) {}
  float GetSpeedKmh() const override { return car_->GetSpeed(); }
  void SetLane(int32_t lane) override { car_->SetLane(lane); }
  void SetLateralOffset(float metres) override { car_->SetLaneOffset(metres); }
  void SetWrecked(bool wrecked) override { car_->SetWrecked(wrecked); }
  // The car has no stop operation yet: its cruise speed goes to 0.
  void SetStopped(bool stopped) override {
    if (stopped) car_->SetCruiseSpeed(0.0f);
  }

 private:
  kovo::cars::CarEntity* car_;
};
