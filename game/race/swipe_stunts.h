#pragma once

// The car past an armed takeoff point without a swipe: the waiting stunt carries it along a plain
// jump arc while a gesture is still accepted, and once the swipe window has passed hands it over
// to the wrong jump, which tilts the car at random, lets it fall and slows it on landing.

#include "game/race/stunt_base.h"

class StuntWaitingSwipe : public FlyingStunt {
 public:
  KOVO_TYPE(StuntWaitingSwipe, FlyingStunt)
  using FlyingStunt::FlyingStunt;
  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override { return kovo::cars::kStuntWaitingSwipe; }
  bool LandsNormally() const { return landNormally_; }

  // The swipe window's distance by armed kind (0 for kinds that allow no late swipe).
  float WindowDistance(int32_t armedKind) const;

 private:
  bool landNormally_ = true;
};

class StuntWrongJump : public FlyingStunt {
 public:
  KOVO_TYPE(StuntWrongJump, FlyingStunt)
  using FlyingStunt::FlyingStunt;
  void Start(kovo::cars::StuntRecord& record) override;
  void Update(uint32_t dtMs, kovo::cars::StuntRecord& record) override;
  void End(kovo::cars::StuntRecord& record) override;
  int32_t GetType() const override { return kovo::cars::kStuntWrongJump; }

  // The air time from which a wrong jump with no window counts as fallen (ms).
  static constexpr float kFallDelayMs = 20.0f;
};
