#pragma once

// The electric pulse a car fires: a charge phase with its model and particles at the car model's
// pulse node, then a blast with its own model and particles, a camera shake, a sound and an alert
// to the traffic near the blast point. The car owns one, switches it on, steps it every frame and
// draws it with its own drawing; the drawn car hands it the pulse node, the particle systems and
// the two models.

#include <cstdint>
#include <memory>

#include "engine/core/math.h"

namespace kovo::scene {
class Model;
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
  // The level's template entities of the two models, kept out of sight.
  static constexpr const char* kChargeModelEntity = "EMP_Charge";
  static constexpr const char* kBlastModelEntity = "EMP_Blast";

  // Hides the level's two template entities.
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
  // The charge and blast models, owned from here on (released to the model manager with the
  // effect or when replaced); either may be null.
  void SetModels(scene::Model* charge, scene::Model* blast);
  // The model of the phase at the pulse node, while the effect runs and the car is not wrecked:
  // before the blast the charge model, after it the blast model until its animation has played.
  // Its animation advances by dtMs.
  void Draw(int32_t dtMs);
  scene::Model* GetChargeModel() const { return chargeModel_; }
  scene::Model* GetBlastModel() const { return blastModel_; }

  bool IsActive() const { return active_; }
  bool HasBlasted() const { return blasted_; }
  float GetElapsedMs() const { return elapsedMs_; }
  // Where the blast is centred: the pulse node, or the car when its model has none.
  math::Vec3 GetBlastPoint() const;

 private:
  void Start(ps::ParticleSystem* system);
  static void Stop(ps::ParticleSystem* system);
  // From its first frame, playing or not.
  static void Rewind(scene::Model* model, bool playing);
  void ReleaseModels();

  CarEntity* car_;
  scene::Node* node_ = nullptr;
  std::shared_ptr<ps::ParticleSystem> charge_;
  std::shared_ptr<ps::ParticleSystem> blast_;
  scene::Model* chargeModel_ = nullptr;
  scene::Model* blastModel_ = nullptr;
  float chargeMs_ = 0.0f;
  bool active_ = false;
  float elapsedMs_ = 0.0f;
  bool blasted_ = false;
  int32_t sound_ = -1;
};

}  // namespace kovo::cars
