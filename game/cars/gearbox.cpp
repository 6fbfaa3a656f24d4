/*
 * Turns a template of speed fractions into a table of engine-to-wheel ratios and shift points,
 * then picks gears by comparing engine rpm with the current entry. Setup has to run first; Reset
 * then places the gearbox for a speed, and Step advances it over time through Shift. The caller
 * owns the rpm value, and Shift rewrites it at each change between forward gears so that it still
 * matches the same wheel speed. Gear numbers are table indices, with 0 for reverse.
 */
#include "game/cars/gearbox.h"

#include <algorithm>
#include <cmath>

#include "engine/core/math.h"

namespace kovo::cars {

namespace {
constexpr float kKmhPerMs = 3.6f;
constexpr float kReverseSpeedShare = 0.2f;
constexpr float kTopGearDownShare = 0.9f;
constexpr float kGearDownShare = 0.85f;
// Templates longer than this shift their top gear down by one gear only.
constexpr size_t kLongTemplate = 5;

bool Usable(float v) { return std::isfinite(v) && v > 0.0f; }
float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }
}  // namespace

// Goes from km/h to m/s, to wheel turns per second, to turns per minute: 100 km/h on a 0.3 m
// radius gives about 884 rpm.
float Gearbox::WheelRpm(float speedKmh) const {
  return speedKmh / kKmhPerMs / (2.0f * math::kPi * wheelRadius_) * 60.0f;
}

void Gearbox::Setup(const std::vector<float>& gearTemplate, float maxSpeedKmh, float idleRpm, float maxRpm,
                    float shiftUpRpm, float wheelRadius, int32_t shiftTimeMs) {
  const float a = FiniteOrZero(maxSpeedKmh);
  maxRpm_ = std::max(0.0f, FiniteOrZero(maxRpm));
  halfMaxRpm_ = maxRpm_ * 0.5f;
  idleRpm_ = std::max(0.0f, FiniteOrZero(idleRpm));
  shiftUpRpm_ = std::max(0.0f, FiniteOrZero(shiftUpRpm));
  wheelRadius_ = FiniteOrZero(wheelRadius);
  shiftTimeMs_ = shiftTimeMs;
  // Without a shift time, a ramp still running is finished at once on its target value.
  if (shiftTimeMs_ == 0) {
    clutch_.active = false;
    clutch_.elapsed = 0;
    clutch_.current = clutch_.to;
  }
  clutch_.duration = shiftTimeMs_;
  table_.clear();
  gear_ = 0;
  if (!Usable(a) || !Usable(wheelRadius_)) {
    table_.push_back(GearEntry{});
    return;
  }
  const float circumference = 2.0f * math::kPi * wheelRadius_;
  GearEntry reverse;
  reverse.ratio = halfMaxRpm_ / WheelRpm(kReverseSpeedShare * a);
  reverse.topSpeed = kReverseSpeedShare * a;
  table_.push_back(reverse);

  std::vector<float> values;
  for (float v : gearTemplate) {
    if (Usable(v)) values.push_back(v);
  }
  for (size_t i = 0; i < values.size(); ++i) {
    GearEntry entry;
    entry.ratio = maxRpm_ / WheelRpm(a * values[i]);
    entry.topSpeed = a * values[i];
    // A maximum rpm of 0 makes the ratio 0, which must not be divided by. With 8000 maximum rpm,
    // 7200 shift-up rpm and a top speed of 100 km/h, this gives 90 km/h.
    entry.shiftUpSpeed = entry.ratio > 0.0f ? circumference * (shiftUpRpm_ / 60.0f) / entry.ratio * kKmhPerMs : 0.0f;
    entry.shiftUpRpm = shiftUpRpm_;
    // The new gear will be entry i + 1, so table_[i] is one gear below it and table_[i - 1] two
    // below. The downshift point lies under the target gear's shift-up speed to keep the two from
    // alternating: if gear 1 shifts up at 50 km/h, gear 3 drops to it at 42.5 km/h, before the
    // clamp to idle and maximum rpm.
    float reference = 0.0f;
    if (i == 0) {
      entry.shiftDownGear = 1;
    } else if (i + 1 == values.size() && values.size() > kLongTemplate) {
      reference = kTopGearDownShare * table_[i].shiftUpSpeed / a;
      entry.shiftDownGear = static_cast<int32_t>(i);
    } else if (i == 1) {
      reference = kGearDownShare * table_[1].shiftUpSpeed / a;
      entry.shiftDownGear = 1;
    } else {
      reference = kGearDownShare * table_[i - 1].shiftUpSpeed / a;
      entry.shiftDownGear = static_cast<int32_t>(i) - 1;
    }
    entry.shiftDownRpm = std::min(std::max(WheelRpm(a * reference) * entry.ratio, idleRpm_), maxRpm_);
    table_.push_back(entry);
  }
  gear_ = values.empty() ? 0 : 1;
}

float Gearbox::GetRatio() const {
  if (gear_ < 0 || static_cast<size_t>(gear_) >= table_.size()) return 0.0f;
  return table_[gear_].ratio;
}

float Gearbox::GetGearTopSpeed(int32_t gear) const {
  return gear >= 0 && static_cast<size_t>(gear) < table_.size() ? table_[gear].topSpeed : 0.0f;
}

float Gearbox::GetGearShiftUpSpeed(int32_t gear) const {
  return gear >= 0 && static_cast<size_t>(gear) < table_.size() ? table_[gear].shiftUpSpeed : 0.0f;
}

float Gearbox::Rescale(float rpm, int32_t from, int32_t to) const {
  // A gear of ratio 0 (the neutral table) carries no revolutions to rescale.
  const float ratio = table_[from].ratio;
  // Keeps the wheel speed constant: 7200 rpm at ratio 9 becomes 4800 rpm at ratio 6.
  return ratio > 0.0f ? rpm / ratio * table_[to].ratio : rpm;
}

void Gearbox::StartClutch(float from) {
  clutch_.from = clutch_.current = from;
  clutch_.elapsed = 0;
  clutch_.active = !math::NearlyEqual(clutch_.to, from);
  clutch_.SetTarget(1.0f);
}

void Gearbox::Step(int32_t dtMs, bool boosting, bool reversing, bool braking, float& rpm) {
  braking_ = braking;
  if (braking) return;
  Shift(dtMs, boosting, reversing, rpm);
}

bool Gearbox::Shift(int32_t dtMs, bool boosting, bool reversing, float& rpm) {
  const int32_t gearCount = static_cast<int32_t>(table_.size());
  if (reversing) {
    gear_ = 0;
  } else if (gearCount > 1) {
    if (gear_ <= 0) gear_ = 1;
    // Each target is a lower index, so the loop ends at gear 1 at the latest.
    while (gear_ > 1 && rpm <= table_[gear_].shiftDownRpm) {
      const int32_t lower = table_[gear_].shiftDownGear;
      rpm = Rescale(rpm, gear_, lower);
      gear_ = lower;
      StartClutch(1.0f);
    }
    // Boosting holds the gear up to maximum rpm instead of its shift-up point.
    while (gear_ + 1 < gearCount && rpm >= (boosting ? maxRpm_ : table_[gear_].shiftUpRpm)) {
      rpm = Rescale(rpm, gear_, gear_ + 1);
      ++gear_;
      StartClutch(0.0f);
    }
  }
  clutch_.Step(dtMs);
  return clutch_.active;
}

void Gearbox::Reset(float speedKmh, float& rpm) {
  braking_ = false;
  if (table_.size() < 2) {
    rpm = idleRpm_;
    return;
  }
  gear_ = 1;
  rpm = table_[1].ratio * WheelRpm(speedKmh);
  // First-gear rpm may lie far above the maximum here; the upshift loop climbs until it fits.
  // Those shifts start clutch ramps, which the lines below clear.
  Shift(0, false, false, rpm);
  clutch_.from = clutch_.current = clutch_.to = 0.0f;
  clutch_.elapsed = 0;
  clutch_.active = false;
}

}  // namespace kovo::cars
