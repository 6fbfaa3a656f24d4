#pragma once

// One emitter of a particle system: its shared definition, its shape, its influences and its
// live particles, with the per-step update that emits, moves and removes them.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ps/particle.h"
#include "engine/ps/particle_def.h"

namespace ps {

class Influence;
class ParticleSystem;
class Shape;

using InfluencePtr = std::shared_ptr<Influence>;

// An emitter of a particle system, owned by it.
class Emitter {
 public:
  explicit Emitter(ParticleSystem* owner);
  ~Emitter();
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  // Emits, applies the influences, integrates and removes the particles whose life is over.
  void Update(float seconds, uint32_t milliseconds);
  // Resets the shape and drops every particle.
  void Reset();
  // Every particle moves once more and is removed at its next update.
  void Kill();
  // A copy owned by newOwner: same definition, cloned shape and influences, no particles.
  std::unique_ptr<Emitter> Clone(ParticleSystem* newOwner) const;

  void SetDef(const ParticleDefPtr& definition) { def_ = definition; }
  // Frees a previous shape and attaches the new one.
  void SetShape(std::unique_ptr<Shape> shape);
  // Attaches the influence and files it among the uniform ones when it is uniform.
  void AddInfluence(InfluencePtr influence);
  void SetLodDistance(float distance);
  // Stores the camera distance and derives the emission scale from it.
  void SetCameraDistance(float distance);
  void StopEmitting();
  void ClearParticles() { particles_.clear(); }
  void SetEnabled(bool enabled) { enabled_ = enabled; }

  // Moves one particle by a step: position, velocity factor, spin and age.
  void UpdateParticle(Particle& particle, float seconds, uint32_t milliseconds) const;

  ParticleSystem* GetOwner() const { return owner_; }
  const ParticleDefPtr& GetDefPtr() const { return def_; }
  ParticleDef* GetDef() const { return def_.get(); }
  Shape* GetShape() const { return shape_.get(); }
  std::vector<Particle>& GetParticles() { return particles_; }
  const std::vector<Particle>& GetParticles() const { return particles_; }
  const std::vector<InfluencePtr>& GetInfluences() const { return influences_; }
  const std::vector<InfluencePtr>& GetUniformInfluences() const { return uniformInfluences_; }
  bool IsEnabled() const { return enabled_; }
  float GetCameraDistance() const { return cameraDistance_; }
  float GetLodDistance() const { return lodDistance_; }
  float GetLodFactor() const { return lodFactor_; }
  // True when the shape has stopped (or there is none).
  bool IsStopped() const;

 private:
  ParticleSystem* owner_;
  ParticleDefPtr def_;
  std::unique_ptr<Shape> shape_;
  std::vector<InfluencePtr> uniformInfluences_;
  std::vector<InfluencePtr> influences_;
  bool enabled_ = true;
  std::vector<Particle> particles_;
  float cameraDistance_ = 0.0f;
  float lodDistance_ = 100.0f;
  float inverseLodDistance_ = 0.01f;
  float lodFactor_ = 1.0f;
};

}  // namespace ps
