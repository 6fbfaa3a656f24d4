#pragma once

// The car's stepped gears: a gear table built from a gear-ratio template and the engine figures,
// shifting up and down on engine revolutions, with a short clutch ramp after each upshift during
// which the body cuts the drive. Units: rpm, km/h, metres, milliseconds.

#include <cstdint>
#include <vector>

#include "engine/ext/transitions.h"

namespace kovo::cars {

struct GearEntry {
  float ratio = 0.0f;         // engine rpm per wheel rpm
  float shiftUpRpm = 0.0f;    // at or above it the gearbox shifts up
  float shiftDownRpm = 0.0f;  // at or below it the gearbox shifts down
  float topSpeed = 0.0f;      // km/h at max rpm in this gear
  float shiftUpSpeed = 0.0f;  // km/h at the shift-up rpm in this gear
  int32_t shiftDownGear = 0;  // where a downshift goes
};

class Gearbox {
 public:
  Gearbox() = default;

  // Builds the table: entry 0 is reverse, then one gear per usable template value (each a gear's
  // top speed as a fraction of maxSpeedKmh). Template values that are not positive and finite are
  // skipped; without a positive maximum speed or wheel radius the table is one neutral entry of
  // ratio 0, so the car gets no drive instead of infinite ratios.
  void Setup(const std::vector<float>& gearTemplate, float maxSpeedKmh, float idleRpm, float maxRpm,
             float shiftUpRpm, float wheelRadius, int32_t shiftTimeMs);
  // While braking nothing changes but the stored braking flag; otherwise Shift.
  void Step(int32_t dtMs, bool boosting, bool reversing, bool braking, float& rpm);
  // Shifts down, then up, rescaling rpm by each ratio change; steps the clutch ramp. True while
  // the ramp still runs.
  bool Shift(int32_t dtMs, bool boosting, bool reversing, float& rpm);
  // Puts the gearbox in the gear of a speed, with rpm set to match (idle without gears).
  void Reset(float speedKmh, float& rpm);

  // 0 on an empty table.
  float GetRatio() const;
  int32_t GetGear() const { return gear_; }
  bool IsShifting() const { return clutch_.active; }
  float GetClutch() const { return clutch_.current; }
  // 0 for a gear outside the table.
  float GetGearTopSpeed(int32_t gear) const;
  float GetGearShiftUpSpeed(int32_t gear) const;
  float GetMaxRpm() const { return maxRpm_; }
  float GetHalfMaxRpm() const { return halfMaxRpm_; }
  bool IsBraking() const { return braking_; }
  const std::vector<GearEntry>& GetTable() const { return table_; }

 private:
  float WheelRpm(float speedKmh) const;
  float Rescale(float rpm, int32_t from, int32_t to) const;
  void StartClutch(float from);

  int32_t gear_ = 0;
  float maxRpm_ = 0.0f;
  float halfMaxRpm_ = 0.0f;
  float idleRpm_ = 0.0f;
  float shiftUpRpm_ = 0.0f;
  float wheelRadius_ = 1.0f;
  int32_t shiftTimeMs_ = 0;
  bool braking_ = false;
  std::vector<GearEntry> table_;
  SmoothedFloat clutch_;
};

}  // namespace kovo::cars
