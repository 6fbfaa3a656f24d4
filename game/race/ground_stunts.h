#pragma once

// The stunts that leave the plain parabola: the tunnel's wall run from one side lane over the
// roof to the other, and the scripted skate jump with its smoothed turn.

#include "engine/ext/transitions.h"
#include "game/race/stunt_base.h"

class StuntTunnel : public FlyingStunt {
 public:
  KOVO_TYPE(StuntTunnel, FlyingStunt)
  using FlyingStunt::FlyingStunt;
  static constexpr float kRunLength = 100.0f;  // metres of the wall run
  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override { return kovo::cars::kStuntTunnel; }
  float GetCurrentAngle() const { return currentAngle_; }

 private:
  float startAngle_ = 0.0f, endAngle_ = 0.0f, currentAngle_ = 0.0f;  // degrees
  float mirror_ = 0.0f;  // +1 from lane 3, -1 from lane 5, 0 along the floor
  bool cameraSwitched_ = false;
};

class StuntSkateJump : public FlyingStunt {
 public:
  KOVO_TYPE(StuntSkateJump, FlyingStunt)
  using FlyingStunt::FlyingStunt;
  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override { return kovo::cars::kStuntSkateJump; }

 private:
  float Distance(const kovo::cars::StuntRecord& record) const;
  kovo::SmoothedFloat arc_{0.0f, 1000};
  float flightTime_ = 0.0f;
};
