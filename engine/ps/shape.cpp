/*
 * Decides how many particles a shape gives birth to in a time step and where each one starts. Read
 * fills a shape from the effect file and SetEmitter ties it to its emitter; Emit then turns
 * elapsed time into a fractional count and, for each whole particle, has the definition initialise
 * it, calls the derived class's Sample for position and velocity, and appends it to the emitter's
 * list. Sample works from usedPosition and usedRotation, which Refresh recomputes once the
 * system's change counter has moved. Random draws advance the shape's own seed, so changing the
 * number or order of draws changes all later births of that shape.
 */
#include "engine/ps/shape.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/ps/emitter.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/particle_system.h"
#include "engine/stream/field_reader.h"

namespace ps {

namespace {

constexpr float kPi = 3.14159265f;
constexpr Vec3 kNormal{0.0f, 0.0f, 1.0f};

// The four reads stand in separate statements because the file order x, y, z, w must hold, and C++
// does not fix the evaluation order of function arguments.
Quat ReadQuat(StreamReader& reader) {
  Quat q;
  q.x = reader.F32();
  q.y = reader.F32();
  q.z = reader.F32();
  q.w = reader.F32();
  return q;
}

// Entry distance of the ray from the box centre along d: the largest near-plane distance of the
// slabs x, y and z. A flat axis (half extent 0 with a zero component) gives NaN there, which the
// comparisons ignore.
float SlabEntry(const Vec3& d, const Vec3& half) {
  float nearest = -std::numeric_limits<float>::infinity();
  float farthest = std::numeric_limits<float>::infinity();
  const float directions[3] = {d.x, d.y, d.z};
  const float extents[3] = {half.x, half.y, half.z};
  for (int axis = 0; axis < 3; ++axis) {
    const float inverse = 1.0f / directions[axis];
    // The ray starts at the centre, so near distances are zero or negative. With half extents of
    // 0.5 and d = (0.6, 0.8, 0), x gives -0.83, y gives -0.625 and z gives minus infinity; the
    // largest, -0.625, leads to (-0.375, -0.5, 0) on the y face.
    const float t1 = -extents[axis] * inverse;
    const float t2 = extents[axis] * inverse;
    const float tNear = inverse >= 0.0f ? t1 : t2;
    const float tFar = inverse >= 0.0f ? t2 : t1;
    if (tNear > nearest) nearest = tNear;
    if (tFar < farthest) farthest = tFar;
  }
  // A zero direction (the centre itself was drawn) has no entry: start at the centre.
  return std::isfinite(nearest) ? nearest : 0.0f;
}

}  // namespace

Shape::Shape() : seed(ParticleRandom::Next31()) {}

std::unique_ptr<Shape> Shape::CreateForTag(uint8_t tag) {
  switch (tag) {
    case kShapeBox:
      return std::make_unique<Box>();
    case kShapeDisk:
      return std::make_unique<Disk>();
    case kShapeRectangle:
      return std::make_unique<Rectangle>();
    case kShapeSphere:
      return std::make_unique<Sphere>();
    default:
      return nullptr;
  }
}

void Shape::Reset() {
  elapsed = 0;
  stopped = false;
  accumulator = 0.0f;
}

// The copy constructor has just copied the source's emitter and a pointer into the source's
// system, so both must go before the clone is used. With changeCounter null, IsStale is false and
// Refresh does nothing until SetEmitter attaches the clone. The elapsed time and the stopped flag
// are carried over.
void Shape::PrepareClone() {
  emitter = nullptr;
  changeCounter = nullptr;
  accumulator = 0.0f;
  seed = ParticleRandom::Next31();
}

void Shape::SetEmitter(Emitter* owner) {
  emitter = owner;
  // This points at the system's own counter rather than a copy of it, so the system must outlive
  // the attachment, and a change of owner needs another SetEmitter call.
  changeCounter = owner != nullptr && owner->GetOwner() != nullptr ? &owner->GetOwner()->GetChangeCounter() : nullptr;
  seenCounter = -1;
}

bool Shape::LocalSpace() const {
  return emitter != nullptr && emitter->GetDef() != nullptr && emitter->GetDef()->localSpace;
}

// Accepts the two ends in either order and clamps them to duration, which must therefore be set
// first. With duration 1000, the ends 1500 and 200 give a window of 200 to 1000 ms and a
// windowRate of 1000 / 800 = 1.25 windows per second.
void Shape::SetWindow(uint32_t a, uint32_t b) {
  windowStart = std::min({a, b, duration});
  windowEnd = std::min(std::max(a, b), duration);
  windowRate = windowEnd > windowStart ? 1000.0f / static_cast<float>(windowEnd - windowStart)
                                       : std::numeric_limits<float>::infinity();
}

bool Shape::Read(StreamReader& reader) {
  duration = reader.U32();
  prewarmTime = reader.U32();
  elapsed = 0;
  const uint32_t a = reader.U32();
  const uint32_t b = reader.U32();
  SetWindow(a, b);
  loop = reader.U8() != 0;
  Vec3 position;
  position.x = reader.F32();
  position.y = reader.F32();
  position.z = reader.F32();
  SetOffset(position);
  const uint32_t perWindow = reader.U32();
  count = perWindow == 0 ? 1.0f : static_cast<float>(perWindow);
  speed = reader.F32();
  mode = reader.U32();
  // Together with the cap in Emit, the particle limit bounds one call to 16000 births for a shape
  // read from a file, since less than one particle is ever carried over.
  if (!reader.Ok() || prewarmTime > kMaxPrewarmMs || perWindow > kMaxParticlesPerWindow) return false;
  return ReadFields(reader) && reader.Ok();
}

void Shape::UpdateTransform() {
  const ParticleSystem* system = emitter != nullptr ? emitter->GetOwner() : nullptr;
  const bool local = LocalSpace();
  if (system != nullptr) {
    worldPosition = system->GetPosition() + Quat::Rotate(system->GetRotation(), offset);
    worldRotation = Quat::Multiply(system->GetRotation(), rotation);
  } else {
    worldPosition = offset;
    worldRotation = rotation;
  }
  // Sample reads only the used pair. In local space that is the shape's own offset and rotation,
  // so births ignore the system's pose, while the world pair is still kept up to date.
  usedPosition = local ? offset : worldPosition;
  usedRotation = local ? rotation : worldRotation;
}

void Shape::Refresh() {
  if (!IsStale()) return;
  seenCounter = static_cast<int32_t>(*changeCounter);
  UpdateTransform();
}

void Shape::Emit(float seconds, uint32_t milliseconds) {
  if (stopped || emitter == nullptr) return;
  float add = 0.0f;
  if (windowStart <= elapsed && elapsed < windowEnd) {
    // The cap keeps a step longer than the window from giving more than one window's count: a
    // count of 100 in a 10 ms window would reach 500 in a 50 ms step at full detail.
    add = std::min(count * seconds * windowRate * emitter->GetLodFactor(), count);
  }
  // Fractions carry over between steps. At 0.33 particles a step, the fourth step reaches 1.32, so
  // one particle is born and 0.32 stays.
  accumulator += add;
  elapsed += milliseconds;
  // The window was tested with the time at the start of the step, and particles already due are
  // still born below even when this step stops the shape. A loop restarts at 0 without carrying
  // the overshoot.
  if (elapsed >= duration) {
    if (loop) {
      elapsed = 0;
    } else {
      stopped = true;
    }
  }
  if (accumulator < 1.0f) return;
  const uint32_t n = static_cast<uint32_t>(accumulator);
  accumulator -= static_cast<float>(n);

  const ParticleDef* def = emitter->GetDef();
  const ParticleSystem* system = emitter->GetOwner();
  if (def == nullptr) return;
  const Vec3 drift = system != nullptr ? system->GetVelocity() * def->driftFactor : Vec3();
  Refresh();
  std::vector<Particle>& particles = emitter->GetParticles();
  for (uint32_t i = 0; i < n; ++i) {
    Particle particle;
    def->InitParticle(particle);
    Refresh();
    Sample(particle);
    particle.drift = drift;
    // The result is dropped; the call only advances seed, so the particle gets a value that Sample
    // has not just used.
    DrawSigned(seed);
    particle.seed = seed;
    particles.push_back(particle);
  }
}

std::unique_ptr<Shape> Box::Clone() const {
  auto copy = std::make_unique<Box>(*this);
  copy->PrepareClone();
  return copy;
}

bool Box::ReadFields(StreamReader& reader) {
  size.x = reader.F32();
  size.y = reader.F32();
  size.z = reader.F32();
  SetRotation(ReadQuat(reader));
  return reader.Ok();
}

void Box::Sample(Particle& particle) {
  const float ux = DrawUnit(seed);
  const float uy = DrawUnit(seed);
  const float uz = DrawUnit(seed);
  const Vec3 p(ux * size.x - size.x * 0.5f, uy * size.y - size.y * 0.5f, uz * size.z - size.z * 0.5f);
  // FastInverseSqrt returns a finite number for 0, so a point drawn exactly at the centre gives a
  // zero d instead of NaN. The estimate's small length error cancels in mode 0, where t grows as d
  // shrinks.
  const Vec3 d = p * FastInverseSqrt(LengthSquared(p));
  const Vec3 direction = Quat::Rotate(usedRotation, d);
  if (mode == 0) {
    const float t = SlabEntry(d, size * 0.5f);
    particle.position = usedPosition + direction * t;
    // As t is negative, the start lies on the side opposite to direction, and the negated speed
    // makes the particle fly outward.
    particle.velocity = direction * -speed;
  } else {
    particle.position = usedPosition + Quat::Rotate(usedRotation, p);
    particle.velocity = direction * speed;
  }
}

std::unique_ptr<Shape> Rectangle::Clone() const {
  auto copy = std::make_unique<Rectangle>(*this);
  copy->PrepareClone();
  return copy;
}

bool Rectangle::ReadFields(StreamReader& reader) {
  size[0] = reader.F32();
  size[1] = reader.F32();
  SetRotation(ReadQuat(reader));
  return reader.Ok();
}

void Rectangle::Sample(Particle& particle) {
  const float px = DrawUnit(seed) * size[0] - size[0] * 0.5f;
  const float py = DrawUnit(seed) * size[1] - size[1] * 0.5f;
  const Vec3 p(px, py, 0.0f);
  if (mode == 0) {
    const Vec3 d = p.Normalized();
    // The zero z extent meets a zero z component, giving the NaN that SlabEntry ignores, so only
    // the x and y edges decide. A 4 by 2 rectangle with d = (0.6, 0.8, 0) gives t = -1.25 and the
    // edge point (-0.75, -1).
    const float t = SlabEntry(d, Vec3(size[0] * 0.5f, size[1] * 0.5f, 0.0f));
    const Vec3 direction = Quat::Rotate(usedRotation, d);
    particle.position = usedPosition + direction * t;
    particle.velocity = direction * -speed;
  } else {
    particle.position = usedPosition + Quat::Rotate(usedRotation, p);
    particle.velocity = Quat::Rotate(usedRotation, kNormal) * speed;
  }
}

std::unique_ptr<Shape> Disk::Clone() const {
  auto copy = std::make_unique<Disk>(*this);
  copy->PrepareClone();
  return copy;
}

bool Disk::ReadFields(StreamReader& reader) {
  radius = reader.F32();
  angle = reader.F32();
  SetRotation(ReadQuat(reader));
  return reader.Ok();
}

void Disk::Sample(Particle& particle) {
  Vec3 direction;
  if (angle < kFullAngle) {
    const float u = DrawSigned(seed);
    // The signed draw turns the base direction either way, so angle is half of the arc: with an
    // angle of 0.5, draws of -0.5 and 0.5 turn it by -0.25 and 0.25 radians.
    direction = Quat::Rotate(usedRotation, Quat::Rotate(Quat::FromAxisAngle(kAxis, u * angle), kBaseDirection));
  } else {
    const float u1 = DrawSigned(seed);
    const float u2 = DrawSigned(seed);
    direction = Quat::Rotate(usedRotation, Vec3(u1, u2, 0.0f).Normalized());
  }
  if (mode == 0) {
    particle.position = usedPosition + direction * radius;
    particle.velocity = direction * speed;
  } else {
    const float r = radius * DrawUnit(seed);
    particle.position = usedPosition + direction * r;
    particle.velocity = Quat::Rotate(usedRotation, kNormal) * speed;
  }
}

std::unique_ptr<Shape> Sphere::Clone() const {
  auto copy = std::make_unique<Sphere>(*this);
  copy->PrepareClone();
  return copy;
}

bool Sphere::ReadFields(StreamReader& reader) {
  radius = reader.F32();
  angle = reader.F32();
  SetRotation(ReadQuat(reader));
  return reader.Ok();
}

void Sphere::Sample(Particle& particle) {
  Vec3 direction;
  if (angle < kFullAngle) {
    const float spin = DrawSigned(seed);
    const float tilt = DrawSigned(seed);
    // The tilt must come before the spin. Tilting leans the base direction away from itself by up
    // to angle, and spinning about the base direction then carries it around the cone; a spin
    // applied first would leave the base direction where it was.
    const Vec3 tilted = Quat::Rotate(Quat::FromAxisAngle(Disk::kAxis, tilt * angle), Disk::kBaseDirection);
    direction = Quat::Rotate(usedRotation, Quat::Rotate(Quat::FromAxisAngle(Disk::kBaseDirection, spin * kPi), tilted));
  } else {
    const float u1 = DrawSigned(seed);
    const float u2 = DrawSigned(seed);
    const float u3 = DrawSigned(seed);
    direction = Vec3(u1, u2, u3).Normalized();
  }
  float r = radius;
  if (mode != 0) r *= DrawUnit(seed);
  particle.position = usedPosition + direction * r;
  particle.velocity = direction * speed;
}

}  // namespace ps
