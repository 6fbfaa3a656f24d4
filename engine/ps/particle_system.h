#pragma once

// One running particle effect: its emitters, placed in the world by a position and a rotation and
// moving with a velocity. Loaded from an effect file as a template that is never run; the particle
// manager hands out clones of it.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ps/emitter.h"
#include "engine/ps/ps_math.h"
#include "engine/stream/resource.h"

namespace kovo::stream {
class FieldReader;
}

namespace ps {

using StreamReader = kovo::stream::FieldReader;

// Version word of the effect file.
inline constexpr uint32_t kParticleFileVersion = 100;
// Longest step of one update, and of one pre-warm step.
inline constexpr uint32_t kMaxStepMs = 50;
inline constexpr uint32_t kPrewarmStepMs = 33;

// A particle effect instance (or a loaded template), held by shared pointer.
class ParticleSystem : public kovo::Resource, public std::enable_shared_from_this<ParticleSystem> {
 public:
  ParticleSystem();
  // Stops the shapes, drops the particles and deletes the emitters.
  ~ParticleSystem() override;

  // A new system held by a shared pointer; empty when memory runs out.
  static std::shared_ptr<ParticleSystem> CreateShared();
  // A clone of the template: its emitters cloned (definitions shared), its pose, its active flag,
  // name and load state; no stream and no particles.
  static std::shared_ptr<ParticleSystem> Clone(const ParticleSystem& source);

  // Resource operations. Load reads the whole file; a file that is not version 100, cut short or
  // out of range loads nothing and answers false.
  bool SetStream(kovo::stream::IStream* stream) override;
  bool Load() override;
  void Unload() override;
  bool ReadEmitters(StreamReader& reader);
  bool ReadEmitter(Emitter& emitter, StreamReader& reader);

  // Pose; an unchanged value (bit for bit) leaves the change counter alone.
  void SetPositionRotation(const Vec3& position, const Quat& rotation);
  void SetPosition(const Vec3& position);
  void SetRotation(const Quat& rotation);
  void SetVelocity(const Vec3& velocity) { velocity_ = velocity; }
  const Vec3& GetPosition() const { return position_; }
  const Quat& GetRotation() const { return rotation_; }
  const Vec3& GetVelocity() const { return velocity_; }
  const uint32_t& GetChangeCounter() const { return changeCounter_; }
  // The rows of the rotation, rebuilt when the pose changed: rows 0..2, 4 floats each.
  const float* GetRotationMatrix();

  void SetEmitting(bool active) { active_ = active; }
  bool IsEmitting() const { return active_; }
  // Stops every shape; kill == 1 also ends every live particle.
  void Stop(int kill);
  bool HasActiveEmitters() const;
  // Whether an emitter's shape loops (false without emitters).
  bool HasLoopingEmitter() const;
  // Active, unfinished, out of the manager's lists, not pre-warmed, emitters reset.
  void Reset();
  // Adds the system to the manager's render or update list, or removes it; nothing without a
  // manager.
  void SetRendered(bool rendered);
  void SetUpdated(bool updated);
  bool IsRendered() const { return rendered_; }
  bool IsUpdated() const { return updated_; }
  bool IsFinished() const { return finished_; }
  // Advances the system by at most 50 ms (the first call pre-warms).
  void Update(uint32_t milliseconds);

  uint32_t GetEmitterCount() const { return static_cast<uint32_t>(emitters_.size()); }
  Emitter* GetEmitter(uint32_t index) const { return emitters_[index].get(); }
  // Appends an emitter (used by the reader and by tests that build systems by hand).
  Emitter* AddEmitter();

 private:
  void ClearEmitters();

  std::vector<std::unique_ptr<Emitter>> emitters_;
  Vec3 velocity_;
  bool active_ = true;
  bool finished_ = false;
  bool prewarmed_ = false;
  bool rendered_ = false;
  bool updated_ = false;
  Quat rotation_;
  float rotationMatrix_[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  Vec3 position_;
  uint32_t changeCounter_ = 0;
  int32_t matrixStamp_ = -1;
};

using ParticleSystemPtr = std::shared_ptr<ParticleSystem>;

}  // namespace ps
