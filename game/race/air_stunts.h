#pragma once

// The stunts a swiped ramp produces: the plain jump, the barrel roll, the flip, the 360 and the
// twister. Each launches from the takeoff point, flies an arc of its car definition's distance
// and height while it turns the car, lands it and reports itself to the score keeper.

#include "game/race/stunt_base.h"

class StuntJump : public FlyingStunt {
 public:
  KOVO_TYPE(StuntJump, FlyingStunt)
  using FlyingStunt::FlyingStunt;
  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override { return kovo::cars::kStuntJump; }
};

class StuntBarrelRoll : public FlyingStunt {
 public:
  KOVO_TYPE(StuntBarrelRoll, FlyingStunt)
  // direction +1 rolls left (type 2), otherwise right (type 3).
  StuntBarrelRoll(kovo::cars::StuntCar* car, float direction) : FlyingStunt(car), direction_(direction) {}
  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override {
    return direction_ > 0.0f ? kovo::cars::kStuntBarrelRollLeft : kovo::cars::kStuntBarrelRollRight;
  }
  bool IsLowArc() const { return lowArc_; }
  float GetFlightTime() const { return flightTime_; }

 private:
  float flightTime_ = 0.0f;
  float direction_;
  bool lowArc_ = false;
};

class StuntFlip : public FlyingStunt {
 public:
  KOVO_TYPE(StuntFlip, FlyingStunt)
  using FlyingStunt::FlyingStunt;
  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override { return kovo::cars::kStuntFlip; }

 private:
  float flightTime_ = 0.0f;
  float direction_ = -1.0f;
};

class StuntThreeSixty : public FlyingStunt {
 public:
  KOVO_TYPE(StuntThreeSixty, FlyingStunt)
  // side 0 turns left (type 7), 1 right (type 8).
  StuntThreeSixty(kovo::cars::StuntCar* car, int32_t side) : FlyingStunt(car), side_(side) {}
  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override {
    return side_ == 1 ? kovo::cars::kStuntThreeSixtyRight : kovo::cars::kStuntThreeSixtyLeft;
  }

 private:
  int32_t side_;
  float flightTime_ = 0.0f;
  float direction_ = -1.0f;
};

class StuntTwister : public FlyingStunt {
 public:
  KOVO_TYPE(StuntTwister, FlyingStunt)
  // side 0 twists left (type 5), 1 right (type 6), one lane over.
  StuntTwister(kovo::cars::StuntCar* car, int32_t side) : FlyingStunt(car), side_(side) {}
  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override {
    return side_ == 1 ? kovo::cars::kStuntTwisterRight : kovo::cars::kStuntTwisterLeft;
  }
  bool IsLowArc() const { return lowArc_; }

 private:
  int32_t side_;
  float direction_ = -1.0f;
  bool lowArc_ = false;
};
