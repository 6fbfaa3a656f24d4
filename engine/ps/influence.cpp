/*
 * Implements the forces that change particle velocities: a random jitter, a directed force,
 * gravity, wind and a magnet. An influence is created from its tag, filled by Read, which raises
 * weak values to minimums, and attached to an emitter with SetEmitter. Those that depend on the
 * particle system's placement cache transformed values and recompute them through Refresh when the
 * system's change counter has moved. Velocity changes are scaled by the step's seconds, and
 * whether the cached values are in local or world space follows the emitter's definition.
 */
#include "engine/ps/influence.h"

#include <algorithm>
#include <cmath>

#include "engine/ps/emitter.h"
#include "engine/ps/particle_random.h"
#include "engine/ps/particle_system.h"
#include "engine/stream/field_reader.h"

namespace ps {

namespace {

constexpr float kMinStrength = 0.01f;
constexpr float kMinMagnetLimit = 1.0f;
// Particles closer than 0.1 to a magnet are not pulled.
constexpr float kMagnetDeadZoneSquared = 0.01f;

// sign(value) x max(0.01, |value|); 0 stays 0.
float SignedStrength(float value) {
  if (value == 0.0f) return 0.0f;
  // Keeps the direction while enforcing the minimum: -0.001 becomes -0.01.
  const float magnitude = std::max(kMinStrength, std::fabs(value));
  return value < 0.0f ? -magnitude : magnitude;
}

}  // namespace

// The result holds default values until Read is called; an unknown tag gives null, which the
// caller has to check.
std::unique_ptr<Influence> Influence::CreateForTag(uint8_t tag) {
  switch (tag) {
    case kInfluenceBrownian:
      return std::make_unique<Brownian>();
    case kInfluenceForce:
      return std::make_unique<Force>();
    case kInfluenceGravity:
      return std::make_unique<Gravity>();
    case kInfluenceMagnet:
      return std::make_unique<Magnet>();
    case kInfluenceWind:
      return std::make_unique<Wind>();
    default:
      return nullptr;
  }
}

void Influence::SetEmitter(Emitter* owner) {
  emitter_ = owner;
  // Points into the particle system, so the system must outlive this influence or the influence
  // must be attached elsewhere first.
  changeCounter_ =
      owner != nullptr && owner->GetOwner() != nullptr ? &owner->GetOwner()->GetChangeCounter() : nullptr;
  // Makes the next Refresh recompute, as the cached values belong to the previous owner.
  seenCounter_ = -1;
}

// Recomputes at most once per counter value, so calling it for every particle costs one
// comparison. Without a system there is no counter, and the cached values stay as they are.
void Influence::Refresh() {
  if (changeCounter_ == nullptr || static_cast<int32_t>(*changeCounter_) == seenCounter_) return;
  seenCounter_ = static_cast<int32_t>(*changeCounter_);
  UpdateTransform();
}

bool Influence::LocalSpace() const {
  return emitter_ != nullptr && emitter_->GetDef() != nullptr && emitter_->GetDef()->localSpace;
}

// Brownian.

Brownian::Brownian() : seed(ParticleRandom::Next31()) {}

bool Brownian::Read(StreamReader& reader) {
  const float a = reader.F32();
  const float b = reader.F32();
  const uint32_t c = reader.U32();
  const uint32_t d = reader.U32();
  // Each maximum is raised to its minimum, so the ranges drawn from in Apply are never negative:
  // strengths 0.5 and 0.25 become 0.5 and 0.5, intervals 0 and 0 become 1 and 1.
  minStrength = std::max(kMinStrength, a);
  maxStrength = std::max(minStrength, b);
  minInterval = c == 0 ? 1 : c;
  maxInterval = std::max(minInterval, d);
  // Long intervals are refused because Apply stores them in a signed 16-bit countdown. The fields
  // are already changed when this answers false.
  return reader.Ok() && maxInterval <= kMaxBrownianIntervalMs;
}

std::unique_ptr<Influence> Brownian::Clone(Emitter* owner) const {
  // The seed is not copied; the constructor draws a new one, so the clone jitters on its own
  // sequence.
  auto copy = std::make_unique<Brownian>();
  copy->minStrength = minStrength;
  copy->maxStrength = maxStrength;
  copy->minInterval = minInterval;
  copy->maxInterval = maxInterval;
  copy->SetEmitter(owner);
  return copy;
}

// Each particle counts down its own interval and gets one random kick when it runs out; in the
// steps between, its velocity is left alone.
void Brownian::Apply(std::vector<Particle>& particles, float seconds) {
  const int32_t ms = TruncateToInt32(seconds * 1000.0f);
  const float a = seconds * minStrength;
  const float b = seconds * maxStrength;
  for (Particle& particle : particles) {
    const int32_t countdown = particle.brownianCountdown - ms;
    if (countdown > 0) {
      particle.brownianCountdown = static_cast<int16_t>(countdown);
      continue;
    }
    const uint32_t r = ParticleRandom::Step();
    // Scales 16 random bits to the interval range in integers. With 100 to 200 ms, the bits 0x8000
    // give 100 + 50 = 150 and the largest, 0xFFFF, gives 199, so the upper end is not reached.
    const uint32_t next = minInterval + ((((r >> 2) & 0xFFFFu) * (maxInterval - minInterval)) >> 16);
    particle.brownianCountdown = static_cast<int16_t>(next);
    // Drawn in separate statements because the evaluation order of function arguments is
    // unspecified, which would make the sequence depend on the compiler.
    const float u1 = DrawSigned(seed);
    const float u2 = DrawSigned(seed);
    const float u3 = DrawSigned(seed);
    const float k = a + (b - a) * DrawUnit(seed);
    particle.velocity += Vec3(u1, u2, u3) * k;
  }
}

// Force.

bool Force::Read(StreamReader& reader) {
  Quat q;
  q.x = reader.F32();
  q.y = reader.F32();
  q.z = reader.F32();
  q.w = reader.F32();
  SetRotation(q);
  // A negative strength becomes 0.01, as the direction comes from the rotation alone.
  strength = std::max(kMinStrength, reader.F32());
  return reader.Ok();
}

std::unique_ptr<Influence> Force::Clone(Emitter* owner) const {
  auto copy = std::make_unique<Force>();
  copy->strength = strength;
  copy->rotation = rotation;
  // The derived values are copied too, since a clone without a system is not refreshed and would
  // otherwise keep its defaults.
  copy->worldRotation = worldRotation;
  copy->usedRotation = usedRotation;
  copy->acceleration = acceleration;
  copy->SetEmitter(owner);
  return copy;
}

// The base direction is -y, turned by the influence's own rotation and, outside local space, by
// the system's as well. Strength is folded into the acceleration here, so a later change to it
// shows only after the next recomputation.
void Force::UpdateTransform() {
  const ParticleSystem* system = emitter_ != nullptr ? emitter_->GetOwner() : nullptr;
  worldRotation = system != nullptr ? Quat::Multiply(system->GetRotation(), rotation) : rotation;
  usedRotation = LocalSpace() ? rotation : worldRotation;
  acceleration = Quat::Rotate(usedRotation, Vec3(0.0f, -1.0f, 0.0f)) * strength;
}

void Force::GetVelocityChange(Vec3& out, float seconds) {
  Refresh();
  out = acceleration * seconds;
}

void Force::Apply(std::vector<Particle>& particles, float seconds) {
  Vec3 change;
  GetVelocityChange(change, seconds);
  for (Particle& particle : particles) particle.velocity += change;
}

// Gravity and wind.

void DirectionalInfluence::CopyTo(DirectionalInfluence& copy) const {
  copy.strength = strength;
  std::copy(frame, frame + 16, copy.frame);
}

void DirectionalInfluence::UpdateTransform() {
  static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Starts from the identity because only the first three rows are replaced below; the last row
  // keeps its zero translation.
  std::copy(kIdentity, kIdentity + 16, frame);
  const ParticleSystem* system = emitter_ != nullptr ? emitter_->GetOwner() : nullptr;
  if (!LocalSpace() || system == nullptr) return;
  const Quat& q = system->GetRotation();
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  // The rotation matrix of a unit quaternion, laid out for a row vector multiplied from the left,
  // as GetVelocityChange does; a quaternion of another length would also scale or skew.
  const float rows[12] = {1 - 2 * y * y - 2 * z * z, 2 * x * y + 2 * z * w, 2 * x * z - 2 * y * w, 0,
                          2 * x * y - 2 * z * w, 1 - 2 * x * x - 2 * z * z, 2 * y * z + 2 * x * w, 0,
                          2 * x * z + 2 * y * w, 2 * y * z - 2 * x * w, 1 - 2 * x * x - 2 * y * y, 0};
  std::copy(rows, rows + 12, frame);
}

void DirectionalInfluence::GetVelocityChange(Vec3& out, float seconds) {
  const float scale = seconds * strength;
  // In world space the fixed direction is used as it is, so neither the frame nor a refresh is
  // needed. Strength is applied at each call and is not part of the cache.
  if (!LocalSpace()) {
    out = direction_ * scale;
    return;
  }
  Refresh();
  const Vec3& d = direction_;
  const Vec3 turned(d.x * frame[0] + d.y * frame[4] + d.z * frame[8] + frame[12],
                    d.x * frame[1] + d.y * frame[5] + d.z * frame[9] + frame[13],
                    d.x * frame[2] + d.y * frame[6] + d.z * frame[10] + frame[14]);
  out = turned * scale;
}

void DirectionalInfluence::Apply(std::vector<Particle>& particles, float seconds) {
  Vec3 change;
  GetVelocityChange(change, seconds);
  for (Particle& particle : particles) particle.velocity += change;
}

bool Gravity::Read(StreamReader& reader) {
  // Keeps the sign, so gravity may pull the opposite way, and a strength of 0 switches it off.
  strength = SignedStrength(reader.F32());
  return reader.Ok();
}

std::unique_ptr<Influence> Gravity::Clone(Emitter* owner) const {
  auto copy = std::make_unique<Gravity>();
  CopyTo(*copy);
  copy->SetEmitter(owner);
  return copy;
}

bool Wind::Read(StreamReader& reader) {
  // Wind has no reverse or off value: both 0 and -3 become 0.01.
  strength = std::max(kMinStrength, reader.F32());
  return reader.Ok();
}

std::unique_ptr<Influence> Wind::Clone(Emitter* owner) const {
  auto copy = std::make_unique<Wind>();
  CopyTo(*copy);
  copy->SetEmitter(owner);
  return copy;
}

// Magnet.

bool Magnet::Read(StreamReader& reader) {
  Vec3 position;
  position.x = reader.F32();
  position.y = reader.F32();
  position.z = reader.F32();
  SetLocalPosition(position);
  strength = SignedStrength(reader.F32());
  // A limit of at least 1 keeps the cap in Apply positive.
  limit = std::max(kMinMagnetLimit, reader.F32());
  return reader.Ok();
}

std::unique_ptr<Influence> Magnet::Clone(Emitter* owner) const {
  auto copy = std::make_unique<Magnet>();
  copy->strength = strength;
  copy->limit = limit;
  copy->localPosition = localPosition;
  // Copied for the same reason as in Force::Clone: without a system nothing recomputes them.
  copy->worldPosition = worldPosition;
  copy->usedPosition = usedPosition;
  copy->SetEmitter(owner);
  return copy;
}

// The local position is rotated before the system's position is added, so the magnet travels and
// turns with the system. In local space the particles are compared with the untransformed
// position.
void Magnet::UpdateTransform() {
  const ParticleSystem* system = emitter_ != nullptr ? emitter_->GetOwner() : nullptr;
  worldPosition = system != nullptr ? system->GetPosition() + Quat::Rotate(system->GetRotation(), localPosition)
                                    : localPosition;
  usedPosition = LocalSpace() ? localPosition : worldPosition;
}

void Magnet::Apply(std::vector<Particle>& particles, float seconds) {
  for (Particle& particle : particles) {
    Refresh();
    const Vec3 diff = usedPosition - particle.position;
    const float lengthSquared = LengthSquared(diff);
    // Also keeps the division below away from a zero distance.
    if (lengthSquared <= kMagnetDeadZoneSquared) continue;
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    // The pull falls with the square of the distance, up to a cap. With strength 8, limit 5 and a
    // step of 0.1 s, a distance of 2 gives 0.1 * 8 / 4 = 0.2, while 0.5 would give 3.2 and is cut
    // to 0.5.
    const float pull = std::min(seconds * strength * inverse * inverse, seconds * limit);
    // The inverse turns diff into a unit vector; a negative strength makes pull negative and
    // pushes the particle away.
    particle.velocity += diff * (inverse * pull);
  }
}

}  // namespace ps
