#pragma once

// Influences: what changes the velocities of an emitter's live particles at every step. Uniform
// kinds (force, gravity, wind) give one change for all particles of a step; Brownian kicks and
// magnets act per particle.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ps/particle.h"
#include "engine/ps/ps_math.h"
#include "engine/ps/ps_type.h"

namespace kovo::stream {
class FieldReader;
}

namespace ps {

class Emitter;
using StreamReader = kovo::stream::FieldReader;

// Influence tags of the effect file.
inline constexpr uint8_t kInfluenceBrownian = 'b';
inline constexpr uint8_t kInfluenceForce = 'f';
inline constexpr uint8_t kInfluenceGravity = 'g';
inline constexpr uint8_t kInfluenceMagnet = 'm';
inline constexpr uint8_t kInfluenceWind = 'w';

// The longest Brownian interval: the countdown is a signed 16-bit number of milliseconds.
inline constexpr uint32_t kMaxBrownianIntervalMs = 32767;

// The base of every influence: attachment to an emitter and the lazily refreshed world values.
class Influence {
 public:
  PS_TYPE_ROOT(Influence, "ps::Influence")

  Influence() = default;
  virtual ~Influence() = default;
  Influence(const Influence&) = delete;
  Influence& operator=(const Influence&) = delete;

  // A new influence of the file tag with its defaults, or null for an unknown tag.
  static std::unique_ptr<Influence> CreateForTag(uint8_t tag);

  // Changes the velocities of the particles for a step of the given length.
  virtual void Apply(std::vector<Particle>& particles, float seconds) = 0;
  // A copy of the settings attached to the emitter.
  virtual std::unique_ptr<Influence> Clone(Emitter* owner) const = 0;
  virtual bool IsUniform() const { return false; }
  // The change of every particle's velocity in a step (uniform kinds).
  virtual void GetVelocityChange(Vec3& out, float seconds) {
    (void)seconds;
    out = Vec3();
  }
  virtual void UpdateTransform() {}
  // The fields of the file record with their clamps; false when cut short or out of range.
  virtual bool Read(StreamReader& reader) = 0;

  // Attaches to the emitter and its system's change counter; derived values become stale.
  void SetEmitter(Emitter* owner);
  Emitter* GetEmitter() const { return emitter_; }

 protected:
  // Runs UpdateTransform when the system's pose moved since the last time.
  void Refresh();
  bool LocalSpace() const;

  Emitter* emitter_ = nullptr;
  const uint32_t* changeCounter_ = nullptr;
  int32_t seenCounter_ = -1;
};

// Random kicks at random intervals per particle.
class Brownian : public Influence {
 public:
  PS_TYPE(Brownian, Influence, "ps::Brownian")
  Brownian();
  void Apply(std::vector<Particle>& particles, float seconds) override;
  std::unique_ptr<Influence> Clone(Emitter* owner) const override;
  bool Read(StreamReader& reader) override;

  float minStrength = 0.5f;
  float maxStrength = 1.0f;
  uint32_t minInterval = 500;
  uint32_t maxInterval = 1000;
  uint32_t seed = 0;
};

// A constant acceleration along (0, -1, 0) turned by a rotation.
class Force : public Influence {
 public:
  PS_TYPE(Force, Influence, "ps::Force")
  void Apply(std::vector<Particle>& particles, float seconds) override;
  std::unique_ptr<Influence> Clone(Emitter* owner) const override;
  bool IsUniform() const override { return true; }
  void GetVelocityChange(Vec3& out, float seconds) override;
  void UpdateTransform() override;
  bool Read(StreamReader& reader) override;
  void SetRotation(const Quat& value) {
    rotation = value;
    seenCounter_ = -1;
  }

  float strength = 1.0f;
  Quat rotation;
  Quat worldRotation;
  Quat usedRotation;
  Vec3 acceleration;
};

// A constant acceleration along a fixed direction of the world (or of the system's frame for
// local-space particles): gravity pulls along (0, 0, -1), wind pushes along (0, 1, 0).
class DirectionalInfluence : public Influence {
 public:
  void Apply(std::vector<Particle>& particles, float seconds) override;
  bool IsUniform() const override { return true; }
  void GetVelocityChange(Vec3& out, float seconds) override;
  void UpdateTransform() override;

  float strength;
  float frame[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

 protected:
  DirectionalInfluence(float defaultStrength, const Vec3& direction)
      : strength(defaultStrength), direction_(direction) {}
  void CopyTo(DirectionalInfluence& copy) const;

 private:
  Vec3 direction_;
};

// A constant pull along (0, 0, -1), 9.81 by default.
class Gravity : public DirectionalInfluence {
 public:
  PS_TYPE(Gravity, Influence, "ps::Gravity")
  Gravity() : DirectionalInfluence(9.81f, Vec3(0.0f, 0.0f, -1.0f)) {}
  std::unique_ptr<Influence> Clone(Emitter* owner) const override;
  bool Read(StreamReader& reader) override;
};

// A constant push along (0, 1, 0).
class Wind : public DirectionalInfluence {
 public:
  PS_TYPE(Wind, Influence, "ps::Wind")
  Wind() : DirectionalInfluence(1.0f, Vec3(0.0f, 1.0f, 0.0f)) {}
  std::unique_ptr<Influence> Clone(Emitter* owner) const override;
  bool Read(StreamReader& reader) override;
};

// Attraction towards a point, falling with the square of the distance.
class Magnet : public Influence {
 public:
  PS_TYPE(Magnet, Influence, "ps::Magnet")
  void Apply(std::vector<Particle>& particles, float seconds) override;
  std::unique_ptr<Influence> Clone(Emitter* owner) const override;
  void UpdateTransform() override;
  bool Read(StreamReader& reader) override;
  void SetLocalPosition(const Vec3& value) {
    localPosition = value;
    seenCounter_ = -1;
  }

  float strength = 1.0f;
  float limit = 100.0f;
  Vec3 localPosition;
  Vec3 worldPosition;
  Vec3 usedPosition;
};

}  // namespace ps
