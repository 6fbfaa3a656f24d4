#pragma once

// The electric pulse a car fires: a charge phase with its particles at the car model's pulse
// node, then a blast with its own particles, a camera shake, a sound and an alert to the traffic
// near the blast point. The car owns one, switches it on and steps it every frame; the drawn car
// hands it the pulse node, the particle systems and draws the charge and blast models.

#include <cstdint>
#include <memory>

#include "engine/core/math.h"

namespace kovo::scene {
class Node;
}  // namespace kovo::scene

namespace ps {
class ParticleSystem;
}  // namespace ps

namespace kovo::cars {

class CarEntity;

class EmpEffect {
 public:
  // The traffic alert's mode and the shake of the blast.
  static constexpr int32_t kAlertMode = 1;

  explicit EmpEffect(CarEntity* car);
  ~EmpEffect();
  EmpEffect(const EmpEffect&) = delete;
  EmpEffect& operator=(const EmpEffect&) = delete;

  // Nothing when the state is already that one.
  void SetActive(bool on);
  void Update(int32_t dtMs);

  // The car model's "electricPulseNode" (null when it has none) and the two particle systems.
  void SetPulseNode(scene::Node* node) { node_ = node; }
  void SetParticles(std::shared_ptr<ps::ParticleSystem> charge, std::shared_ptr<ps::ParticleSystem> blast);
  void SetChargeDurationMs(float ms) { chargeMs_ = ms; }

  bool IsActive() const { return active_; }
  bool HasBlasted() const { return blasted_; }
  float GetElapsedMs() const { return elapsedMs_; }
  // Where the blast is centred: the pulse node, or the car when its model has none.
  math::Vec3 GetBlastPoint() const;

 private:
  void Start(ps::ParticleSystem* system);
  static void Stop(ps::ParticleSystem* system);

  CarEntity* car_;
  scene::Node* node_ = nullptr;
  std::shared_ptr<ps::ParticleSystem> charge_;
  std::shared_ptr<ps::ParticleSystem> blast_;
  float chargeMs_ = 0.0f;
  bool active_ = false;
  float elapsedMs_ = 0.0f;
  bool blasted_ = false;
  int32_t sound_ = -1;
};

}  // namespace kovo::cars
