#pragma once

// The player's car as the race's pieces read and steer it: the score keeper, the police chase and
// the boss duel, one view over the real car entity. What the car entity does not offer yet
// answers neutrally (noted at each operation).

#include "game/cars/car_entity.h"
#include "game/race/boss_qte.h"
#include "game/race/police_chase.h"
#include "game/race/score_keeper.h"

class RaceCarView : public ScorePlayer, public ChaseCar, public DuelCar {
 public:
  explicit RaceCarView(kovo::cars::CarEntity* car) : car_(car) {}
  kovo::cars::CarEntity* GetCar() const { return car_; }

  // --- Shared ---
  int32_t GetMotionState() const override { return car_->GetMotionState(); }
  float GetSpeedKmh() const override { return car_->GetSpeed(); }

  // --- The score keeper's player ---
  float GetDistanceTravelled() const override { return car_->GetTrackProgress(); }
  bool IsNitroActive() const override { return car_->IsNitroActive(); }
  float GetSpeed() const override { return car_->GetSpeed(); }
  float GetTopSpeed() const override { return car_->GetMaxSpeed(); }
  bool IsDrifting() const override { return car_->IsDrifting(); }
  bool IsDrafting() const override { return car_->IsDrafting(); }
  // The combo extender boost gives the car its fifth boost flag.
  bool IsComboExtenderActive() const override { return car_->HasBoostFlagE(); }
  void AddNitro(float amount, bool force) override { car_->AddNitro(amount, force); }
  void ChangeHealth(float amount) override { car_->AddRepairPoints(static_cast<int32_t>(amount)); }
  void CollectNitroPickup() override { car_->CollectNitroPickup(); }
  void CollectPulsePickup() override { car_->CollectPulsePickup(); }
  void CollectRagePickup() override { car_->CollectRagePickup(); }

  // --- The police chase's car ---
  bool IsWrecked() const override { return car_->IsWrecked(); }
  bool AllWheelsOnGround() const override { return car_->AllWheelsOnGround(); }
  // The car has no flag that holds the decoration back yet.
  bool IsDecorationBlocked() const override { return false; }
  float GetNitroAmount() const override { return car_->GetNitroAmount(); }
  float GetNitroCapacity() const override { return car_->GetNitroCapacity(); }
  float GetMaxSpeedKmh() const override { return car_->GetMaxSpeed(); }
  float GetBaseMaxSpeedKmh() const override { return car_->GetSpecsMaxSpeed(); }
  // The menus' acceleration statistic of the car as the player owns it.
  float GetAccelerationStat() const override;
  // The boost gear runs while the nitro does.
  bool IsBoostGearEngaged() const override { return car_->IsNitroActive(); }
  float GetLength() const override;
  kovo::math::Vec3 GetPosition() const override { return car_->GetPosition(); }
  kovo::math::Quaternion GetRotation() const override { return car_->GetRotation(); }
  kovo::math::Vec3 GetUpAxis() const override;
  // The car's forward axis.
  kovo::math::Vec3 GetLaneDirection() override;
  bool IsPlayerCarClass() const override { return true; }
  // The drawn car's contact effect.
  void PlayBumpEffect() override;
  bool HasPerk(int32_t perk) const override;

  // --- The boss duel's car ---
  void SetLane(int32_t lane) override { car_->SetLane(lane); }
  void SetLateralOffset(float metres) override { car_->SetLaneOffset(metres); }
  float GetOffsetReach() const override { return car_->GetPositiveOffsetReach(); }
  void SetWrecked(bool wrecked) override { car_->SetWrecked(wrecked); }
  void SetStopped(bool stopped) override { car_->SetStopped(stopped); }

 private:
  kovo::cars::CarEntity* car_;
};

// The names the race's pieces know the view by.
class CarEntityChaseCar final : public RaceCarView {
 public:
  using RaceCarView::RaceCarView;
};
class CarEntityDuelCar final : public RaceCarView {
 public:
  using RaceCarView::RaceCarView;
};
