/*
 * Runs one emitter's particles: each update lets the shape emit, gathers the influences' velocity
 * changes, then moves, ages and removes particles. Influences that act alike on every particle are
 * kept in a second list as well, so their changes are summed once per step instead of once per
 * particle. The definition, shape and influences are attached beforehand; without a definition an
 * update does nothing, not even emit.
 */
#include "engine/ps/emitter.h"

#include <algorithm>
#include <cstdlib>

#include "engine/ps/influence.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/particle_system.h"
#include "engine/ps/shape.h"

namespace ps {

namespace {
constexpr size_t kInitialParticleRoom = 8;
}

Emitter::Emitter(ParticleSystem* owner) : owner_(owner) { particles_.reserve(kInitialParticleRoom); }

Emitter::~Emitter() {
  uniformInfluences_.clear();
  influences_.clear();
}

void Emitter::SetShape(std::unique_ptr<Shape> shape) {
  shape_ = std::move(shape);
  if (shape_ != nullptr) shape_->SetEmitter(this);
}

void Emitter::AddInfluence(InfluencePtr influence) {
  if (influence == nullptr) return;
  influence->SetEmitter(this);
  // Copies the pointer before the move below empties it.
  if (influence->IsUniform()) uniformInfluences_.push_back(influence);
  influences_.push_back(std::move(influence));
}

void Emitter::SetLodDistance(float distance) {
  // At least 1, which keeps the inverse finite.
  lodDistance_ = std::max(1.0f, distance);
  inverseLodDistance_ = 1.0f / lodDistance_;
}

// Full emission up to the LOD distance, then falling with distance: 200 against a LOD distance of
// 100 gives 0.5. A later SetLodDistance takes effect here only at the next call.
void Emitter::SetCameraDistance(float distance) {
  cameraDistance_ = distance;
  lodFactor_ = distance > lodDistance_ ? 1.0f / (distance * inverseLodDistance_) : 1.0f;
}

void Emitter::StopEmitting() {
  if (shape_ != nullptr) shape_->stopped = true;
}

bool Emitter::IsStopped() const { return shape_ == nullptr || shape_->stopped; }

void Emitter::Reset() {
  if (shape_ != nullptr) shape_->Reset();
  particles_.clear();
}

// Ages each particle to one millisecond before its end: with a life of 500 it becomes 499, and the
// next update of at least 1 ms removes it.
void Emitter::Kill() {
  for (Particle& particle : particles_) particle.age = std::max(particle.life - 1, 0);
}

std::unique_ptr<Emitter> Emitter::Clone(ParticleSystem* newOwner) const {
  auto copy = std::make_unique<Emitter>(newOwner);
  copy->SetLodDistance(lodDistance_);
  copy->def_ = def_;
  if (shape_ != nullptr) copy->SetShape(shape_->Clone());
  copy->influences_.reserve(influences_.size());
  // AddInfluence rebuilds the uniform list with the clones, so the copy shares no influence with
  // this emitter.
  for (const InfluencePtr& influence : influences_) copy->AddInfluence(influence->Clone(copy.get()));
  copy->enabled_ = enabled_;
  return copy;
}

// Needs a definition, which Update checks first. The keyframe is taken at the age before the step,
// and the position moves with the velocity before its factor is applied.
void Emitter::UpdateParticle(Particle& particle, float seconds, uint32_t milliseconds) const {
  const ParticleDef& def = *def_;
  const ParticleKeyframe& key = def.KeyframeAt(particle.age);
  particle.position += (particle.velocity * key.speedFactor + particle.drift) * seconds;
  particle.velocity *= key.velocityFactor;

  int32_t spin = key.spinSpeed;
  if (def.hasSpinVariation) {
    // The same draw at every step: the particle's seed is not advanced.
    const float r = SeedValue(particle.seed * 16807u);
    const float perSecond = static_cast<float>(spin >> 16) / kAngleScale + def.spinVariation * r;
    spin = static_cast<int32_t>(static_cast<uint32_t>(TruncateToInt32(perSecond * kAngleScale)) << 16);
  }
  const uint32_t magnitude = spin < 0 ? 0u - static_cast<uint32_t>(spin) : static_cast<uint32_t>(spin);
  // The shift divides by 1024, not 1000, to turn milliseconds into seconds: a speed of 65536 over
  // 16 ms gives 1024 angle units.
  const uint32_t step = (magnitude * milliseconds) >> 10;
  // A negative spinSign reverses the direction; for a speed of 0 the step is 0 and the sign has no
  // effect.
  const bool negative = (spin <= 0) != (particle.spinSign < 0);
  // Wrapping 32-bit angle arithmetic.
  particle.angle = static_cast<int32_t>(static_cast<uint32_t>(particle.angle) + (negative ? 0u - step : step));
  particle.age += static_cast<int32_t>(milliseconds);
}

void Emitter::Update(float seconds, uint32_t milliseconds) {
  if (def_ == nullptr) return;
  if (shape_ != nullptr) shape_->Emit(seconds, milliseconds);
  Vec3 sum;
  for (const InfluencePtr& influence : uniformInfluences_) {
    Vec3 change;
    influence->GetVelocityChange(change, seconds);
    sum += change;
  }
  for (const InfluencePtr& influence : influences_) {
    if (!influence->IsUniform()) influence->Apply(particles_, seconds);
  }
  size_t i = 0;
  while (i < particles_.size()) {
    Particle& particle = particles_[i];
    particle.velocity += sum;
    UpdateParticle(particle, seconds, milliseconds);
    if (particle.age < particle.life) {
      ++i;
    } else {
      // The last particle fills the gap, so i stays put to update it too; particle order is not
      // kept.
      particle = particles_.back();
      particles_.pop_back();
    }
  }
}

}  // namespace ps
