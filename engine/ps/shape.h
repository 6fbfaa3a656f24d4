#pragma once

// Emitter shapes: when the particles of an emitter are born (a duration that may loop, an emission
// window inside it, a count per window scaled by the emitter's level of detail, a pre-warm time)
// and where they start (the outline or the area or volume of a box, rectangle, disk or sphere).

#include <cstdint>
#include <memory>

#include "engine/ps/particle.h"
#include "engine/ps/ps_math.h"
#include "engine/ps/ps_type.h"

namespace kovo::stream {
class FieldReader;
}

namespace ps {

class Emitter;
using StreamReader = kovo::stream::FieldReader;

// Limits of the shape fields a file may ask for; a file beyond them is rejected.
inline constexpr uint32_t kMaxPrewarmMs = 60000;
inline constexpr uint32_t kMaxParticlesPerWindow = 16000;

// Shape tags of the effect file.
inline constexpr uint8_t kShapeBox = 'b';
inline constexpr uint8_t kShapeDisk = 'd';
inline constexpr uint8_t kShapeRectangle = 'r';
inline constexpr uint8_t kShapeSphere = 's';

// The emission timing and placement common to every shape.
class Shape {
 public:
  PS_TYPE_ROOT(Shape, "ps::Shape")

  Shape();
  virtual ~Shape() = default;

  // A new shape of the file tag with its defaults, or null for an unknown tag.
  static std::unique_ptr<Shape> CreateForTag(uint8_t tag);

  // elapsed, stopped and accumulator back to 0; the seed and the geometry stay.
  virtual void Reset();
  // A copy with a fresh seed and no carried fraction, attached to nothing.
  virtual std::unique_ptr<Shape> Clone() const { return nullptr; }
  // Spawns the particles due in a step of the given length into the emitter.
  virtual void Emit(float seconds, uint32_t milliseconds);
  // Recomputes the world centre and rotation from the system's pose.
  virtual void UpdateTransform();

  // Attaches to the emitter and its system's change counter; the transform becomes stale.
  void SetEmitter(Emitter* owner);
  // The common fields, then the shape's own; false when cut short or out of range.
  bool Read(StreamReader& reader);
  void SetWindow(uint32_t a, uint32_t b);
  uint32_t GetPrewarmTime() const { return prewarmTime; }
  void SetRotation(const Quat& value) {
    rotation = value;
    seenCounter = -1;
  }
  void SetOffset(const Vec3& value) {
    offset = value;
    seenCounter = -1;
  }
  // True when the system's pose moved since the transform was computed.
  bool IsStale() const { return changeCounter != nullptr && static_cast<int32_t>(*changeCounter) != seenCounter; }
  // Brings the transform up to date when stale.
  void Refresh();

  Emitter* emitter = nullptr;
  uint32_t duration = 0;
  uint32_t prewarmTime = 0;
  uint32_t elapsed = 0;
  uint32_t windowStart = 0;
  uint32_t windowEnd = 0;
  float windowRate = 0.0f;
  Vec3 offset;
  Vec3 worldPosition;
  Vec3 usedPosition;
  float count = 100.0f;
  float speed = 1.0f;
  uint32_t mode = 0;  // 0 outline, other area or volume
  bool stopped = false;
  bool loop = false;
  const uint32_t* changeCounter = nullptr;
  int32_t seenCounter = -1;
  float accumulator = 0.0f;
  uint32_t seed = 0;
  Quat rotation;
  Quat worldRotation;
  Quat usedRotation;

 protected:
  Shape(const Shape&) = default;
  // The clone's own state: no owner, no carried fraction, a fresh seed.
  void PrepareClone();
  virtual bool ReadFields(StreamReader& reader) = 0;
  // Start position and velocity of a new particle.
  virtual void Sample(Particle& particle) = 0;
  bool LocalSpace() const;
};

// Births on the surface or in the volume of a box.
class Box : public Shape {
 public:
  PS_TYPE(Box, Shape, "ps::Box")
  Box() = default;
  std::unique_ptr<Shape> Clone() const override;
  Vec3 size{1.0f, 1.0f, 1.0f};

 protected:
  bool ReadFields(StreamReader& reader) override;
  void Sample(Particle& particle) override;
};

// Births on the edge or in the area of a rectangle in the shape's x-y plane.
class Rectangle : public Shape {
 public:
  PS_TYPE(Rectangle, Shape, "ps::Rectangle")
  Rectangle() = default;
  std::unique_ptr<Shape> Clone() const override;
  float size[2] = {1.0f, 1.0f};  // in the shape's x-y plane

 protected:
  bool ReadFields(StreamReader& reader) override;
  void Sample(Particle& particle) override;
};

// Below this arc or cone angle the direction is limited around the base direction.
inline constexpr float kFullAngle = 3.0915928f;  // pi - 0.05

// Births on the rim or in the area of a disk, optionally limited to an arc.
class Disk : public Shape {
 public:
  PS_TYPE(Disk, Shape, "ps::Disk")
  Disk() = default;
  std::unique_ptr<Shape> Clone() const override;
  float radius = 0.0f;
  float angle = 3.14159265f;  // arc, radians
  static constexpr Vec3 kBaseDirection{0.0f, -1.0f, 0.0f};
  static constexpr Vec3 kAxis{0.0f, 0.0f, 1.0f};

 protected:
  bool ReadFields(StreamReader& reader) override;
  void Sample(Particle& particle) override;
};

// Births on the surface or in the volume of a sphere, optionally limited to a cone.
class Sphere : public Shape {
 public:
  PS_TYPE(Sphere, Shape, "ps::Sphere")
  Sphere() = default;
  std::unique_ptr<Shape> Clone() const override;
  float radius = 0.0f;
  float angle = 3.14159265f;  // cone, radians

 protected:
  bool ReadFields(StreamReader& reader) override;
  void Sample(Particle& particle) override;
};

}  // namespace ps
