#pragma once

// The bones of a car model's four wheels: each steer bone takes its wheel's position and steering
// rotation, each spin bone the rolling rotation, and the four brake-caliper bones can be shown or
// hidden. A wrecked car's wheels come loose (one chance in three each) and wobble.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.h"

namespace kovo::scene {
class Model;
class Node;
}  // namespace kovo::scene

namespace kovo::cars {

struct CarWheelRecord;

class CarWheelBones {
 public:
  static constexpr int32_t kWheelCount = 4;
  // 12 degrees about the forward axis (0, -1, 0): what a loose wheel leans by.
  static constexpr math::Quaternion kLooseTilt{0.0f, -0.104528464f, 0.0f, 0.9945219f};

  // The wheel's position, rolling and steering rotations, front left, front right, back left,
  // back right.
  struct WheelState {
    math::Vec3 position;
    math::Quaternion spin;
    math::Quaternion steer;
  };

  explicit CarWheelBones(scene::Model* model) : model_(model) {}

  // Finds the bones; true when all four steer bones exist (false without a model).
  bool Init();
  // Shows or hides the calipers (the flag is kept even without caliper bones).
  void SetCalipersVisible(bool visible);
  bool AreCalipersVisible() const { return calipersVisible_; }
  // A change of the wrecked state: wrecked draws which wheels come loose, firm makes every wheel
  // firm. draw gives the shared random generator's numbers.
  void SetLoose(bool wrecked, const std::function<uint32_t()>& draw);
  bool IsLoose(int32_t wheel) const { return wheels_[static_cast<size_t>(wheel)].loose; }
  void Update(const std::array<WheelState, kWheelCount>& states);
  // The states of a car's wheel records.
  static std::array<WheelState, kWheelCount> StatesOf(const std::array<CarWheelRecord, kWheelCount>& records);

  scene::Node* GetSteerBone(int32_t wheel) const { return wheels_[static_cast<size_t>(wheel)].steer; }
  scene::Node* GetSpinBone(int32_t wheel) const { return wheels_[static_cast<size_t>(wheel)].spin; }
  const std::vector<scene::Node*>& GetCalipers() const { return calipers_; }

 private:
  struct Wheel {
    scene::Node* steer = nullptr;
    scene::Node* spin = nullptr;
    bool loose = false;
  };

  scene::Model* model_;
  std::array<Wheel, kWheelCount> wheels_{};
  bool looseState_ = false;
  bool calipersVisible_ = true;
  std::vector<scene::Node*> calipers_;
};

}  // namespace kovo::cars
