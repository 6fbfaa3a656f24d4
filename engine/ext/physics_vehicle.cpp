/*
 * Simulates a car body held up by one sprung ray per wheel. Each Update places the wheels from the
 * chassis pose, casts their rays, turns compression into spring impulses on the chassis, then
 * works out and applies drive, brake and sideways impulses. The order matters: friction takes its
 * grip from the suspension force and reads the chassis velocity after the spring impulses. The
 * stages pass results through the fields of PhysicsWheel and through four vectors parallel to the
 * wheel list, where one index means one wheel.
 */
#include "engine/ext/physics_vehicle.h"

#include <algorithm>
#include <cmath>

namespace kovo::physics {

namespace {
const Vec3 kRight(-1.0f, 0.0f, 0.0f);
const Vec3 kUp(0.0f, 0.0f, 1.0f);
constexpr float kMinImpulse = 0.001f;
constexpr float kKmhPerMs = 3.6f;
}  // namespace

PhysicsVehicle::~PhysicsVehicle() {
  for (PhysicsWheel* wheel : wheels_) delete wheel;
}

// The vehicle owns the wheel. Each is a separate allocation, so the returned pointer survives
// later growth of the vectors.
PhysicsWheel* PhysicsVehicle::AddWheel(const Vec3& connectionPoint, const Vec3& direction, const Vec3& axle,
                                       float restLength, float radius) {
  auto* wheel = new PhysicsWheel();
  wheel->connectionPoint = connectionPoint;
  wheel->directionChassis = direction;
  wheel->axleChassis = axle;
  wheel->restLength = restLength;
  wheel->radius = radius;
  wheels_.push_back(wheel);
  forwardDirections_.emplace_back(0, 0, 0);
  axleDirections_.emplace_back(0, 0, 0);
  forwardImpulses_.push_back(0.0f);
  sideImpulses_.push_back(0.0f);
  if (chassis != nullptr) UpdateWheelTransform(*wheel);
  return wheel;
}

uint32_t PhysicsVehicle::GetWheelsInContact() const {
  return static_cast<uint32_t>(
      std::count_if(wheels_.begin(), wheels_.end(), [](const PhysicsWheel* w) { return w->groundObject != nullptr; }));
}

void PhysicsVehicle::SetCurve(const std::vector<math::Curve::Key>& keys) {
  if (keys.empty()) {
    springCurve_.AddKey(0.0f, 1.0f);
    springCurve_.AddKey(1.0f, 1.0f);
    return;
  }
  springCurve_.Clear();
  for (const math::Curve::Key& key : keys) springCurve_.AddKey(key);
}

// Needs a chassis. Steering turns only the world matrix, from which UpdateFriction takes the axle.
// Update runs this before CastRay, so the translation uses the suspension length of the substep
// before.
void PhysicsVehicle::UpdateWheelTransform(PhysicsWheel& wheel) {
  const Quaternion rotation = chassis->GetRotation();
  wheel.hardPoint = chassis->GetCenterOfMassPosition() + Quaternion::Rotate(rotation, wheel.connectionPoint);
  wheel.direction = Quaternion::Rotate(rotation, wheel.directionChassis);
  wheel.axle = Quaternion::Rotate(rotation, wheel.axleChassis);
  const Quaternion steer = Quaternion::FromAxisAngle(kUp, -wheel.steering);
  wheel.worldTransform = Matrix4::FromQuaternion(Quaternion::Multiply(rotation, steer));
  wheel.worldTransform.SetTranslation(wheel.hardPoint + wheel.direction * wheel.suspensionLength);
}

void PhysicsVehicle::Update(PhysicsWorld* world, float seconds) {
  if (chassis == nullptr || world == nullptr) return;
  for (PhysicsWheel* wheel : wheels_) wheel->ownerFlag = false;
  for (PhysicsWheel* wheel : wheels_) UpdateWheelTransform(*wheel);
  previousSpeed_ = speed_;
  speed_ = chassis->GetLinearVelocity().Length() * kKmhPerMs;
  for (PhysicsWheel* wheel : wheels_) {
    wheel->inContact = false;
    CastRay(world, *wheel);
  }
  UpdateSuspension(seconds);
  const Vec3 centre = chassis->GetCenterOfMassPosition();
  for (PhysicsWheel* wheel : wheels_) {
    // The cap limits only the impulse applied here; the grip limit in UpdateFriction uses the
    // uncapped suspensionForce.
    const float force = std::min(wheel->maxSuspensionForce, wheel->suspensionForce);
    if (force != 0.0f) chassis->ApplyImpulse(wheel->contactNormal * (force * seconds), wheel->contactPoint - centre);
  }
  UpdateFriction(seconds);
  const Vec3 up = Quaternion::Rotate(chassis->GetRotation(), kUp);
  for (size_t i = 0; i < wheels_.size(); ++i) {
    PhysicsWheel& wheel = *wheels_[i];
    const Vec3 p = wheel.contactPoint - centre;
    // Roll influence moves the point of attack along the chassis up axis: 1 keeps the contact
    // point, 0 brings it level with the centre of mass. A contact 0.5 below the centre with
    // influence 0.2 is pushed at 0.1 below. A skipped impulse leaves its old line in place.
    auto apply = [&](float impulse, float roll, const Vec3& direction, Vec3* line) {
      if (std::fabs(impulse) <= kMinImpulse) return;
      const Vec3 at = p - up * ((1.0f - roll) * math::Dot(p, up));
      chassis->ApplyImpulse(direction * impulse, at);
      line[0] = at + centre;
      line[1] = line[0] + direction * impulse * 0.01f;
    };
    apply(forwardImpulses_[i], wheel.forwardRollInfluence, forwardDirections_[i], wheel.forwardImpulseLine);
    apply(sideImpulses_[i], wheel.sideRollInfluence, axleDirections_[i], wheel.sideImpulseLine);
  }
  // 36 km/h is 10 m/s, and a radius of 0.5 turns that into 20 rad/s or about 191 rpm for a
  // straight wheel. A wheel in the air keeps its last rpm.
  for (PhysicsWheel* wheel : wheels_) {
    // A wheel of radius 0 has no meaningful rate of turn.
    if (wheel->inContact)
      wheel->rpm = wheel->radius > 0.0f
                       ? std::fabs(speed_ * 0.2777778f * std::cos(wheel->steering) * 9.549298f / wheel->radius)
                       : 0.0f;
  }
}

// The wheel touches while the hit lies within rest length + travel + 2 radii. With 0.3, 0.2 and a
// radius of 0.4 that reach is 1.3; a hit at 1.2 gives a suspension length of 0.8, within its range
// of 0.7 to 0.9. The extra ray length measures the gap under a hanging wheel.
void PhysicsVehicle::CastRay(PhysicsWorld* world, PhysicsWheel& wheel) {
  const float r = wheel.radius, s = wheel.restLength, u = wheel.travel;
  const float reach = s + u + 2.0f * r;
  const Vec3 end = wheel.hardPoint + wheel.direction * (reach + extraRayLength_);
  wheel.contactPoint = end;
  PhysicsRayHit hit;
  const Vec3 zero(0, 0, 0);
  const bool found = world->RayTest(wheel.hardPoint, end, rayGroup_, rayMask_, hit, zero, zero);
  wheel.groundObject = nullptr;
  wheel.groundMaterial = 0;
  wheel.rayHit = false;
  wheel.inContact = false;
  wheel.gap = extraRayLength_;
  if (found && rayListener_ != nullptr) {
    const Vec3 ray[2] = {wheel.hardPoint, end};
    rayListener_->OnWheelRayHit(ray, hit);
  }
  if (found && hit.object != nullptr && hit.object != chassis) {
    wheel.rayHit = true;
    const float d = hit.distance;
    wheel.contactNormal = hit.normal;
    wheel.contactPoint = hit.point;
    if (d > reach) {
      wheel.gap = d - reach;
      wheel.suspensionLength = s + r + u;
      return;
    }
    wheel.gap = 0.0f;
    wheel.inContact = true;
    wheel.groundObject = hit.object;
    wheel.groundMaterial = hit.material;
    const float shortest = s + r > 0.0f ? s + r : 0.0f;
    wheel.suspensionLength = std::clamp(d - r, shortest, std::max(shortest, s + r + u));
    const Vec3 v = chassis->GetVelocityInLocalPoint(wheel.contactPoint - chassis->GetCenterOfMassPosition());
    const float denominator = math::Dot(wheel.contactNormal, wheel.direction);
    // The factor converts between the contact normal and the ray direction. It is 1 for ground
    // square to the ray and 2 at a dot product of -0.5; from -0.1 upward it is held at 10, since
    // it would otherwise grow without bound.
    if (denominator >= -0.1f) {
      wheel.clippedInvContactDot = 10.0f;
      wheel.suspensionRelativeVelocity = 0.0f;
    } else {
      wheel.clippedInvContactDot = -1.0f / denominator;
      wheel.suspensionRelativeVelocity = math::Dot(wheel.contactNormal, v) * wheel.clippedInvContactDot;
    }
    return;
  }
  wheel.suspensionLength = s + r + u;
  wheel.suspensionRelativeVelocity = 0.0f;
  wheel.contactNormal = -wheel.direction;
  wheel.clippedInvContactDot = 1.0f;
}

// Compression is how far the length falls short of full extension: 0.9 - 0.8 = 0.1 in the example
// of CastRay, half of a travel of 0.2. A contact closing in has a negative relative velocity, so
// damping adds to the spring force. A negative force becomes 0: the spring never pulls the chassis
// down.
void PhysicsVehicle::UpdateSuspension(float) {
  for (PhysicsWheel* wheel : wheels_) {
    if (!wheel->inContact) {
      wheel->suspensionForce = 0.0f;
      wheel->compressionRatio = 0.0f;
      continue;
    }
    const float compression = (wheel->restLength + wheel->radius + wheel->travel) - wheel->suspensionLength;
    // No travel: the wheel cannot compress (and 0 / 0 would poison the chassis with NaN).
    wheel->compressionRatio = wheel->travel > 0.0f ? std::clamp(compression / wheel->travel, 0.0f, 1.0f) : 0.0f;
    const float factor = springCurve_.IsEmpty() ? 1.0f : springCurve_.Evaluate(wheel->compressionRatio);
    const float damping =
        wheel->suspensionRelativeVelocity < 0.0f ? wheel->compressionDamping : wheel->relaxationDamping;
    const float force = wheel->clippedInvContactDot * compression * wheel->stiffness * factor -
                        wheel->suspensionRelativeVelocity * damping;
    wheel->suspensionForce = force < 0.0f ? 0.0f : force;
  }
}

// Finds the impulse that would stop the contact point along forward, relative to a ground body
// that may move itself. At 2 m/s with a denominator of 0.001 that is -2000, cut to -50 by a
// maxImpulse of 50. maxImpulse must not be negative, or the clamp bounds are reversed.
float PhysicsVehicle::RollingFriction(const PhysicsWheel& wheel, const Vec3& forward, float maxImpulse) const {
  const Vec3 centre = chassis->GetCenterOfMassPosition();
  Vec3 velocity = chassis->GetVelocityInLocalPoint(wheel.contactPoint - centre);
  float denominator = chassis->ComputeImpulseDenominator(wheel.contactPoint, forward);
  // A ground that is not a rigid body counts as static ground.
  if (wheel.groundObject != nullptr && wheel.groundObject->GetKind() == PhysicsObject::kRigidBody) {
    auto* ground = static_cast<PhysicsRigidBody*>(wheel.groundObject);
    velocity -= ground->GetVelocityInLocalPoint(wheel.contactPoint - ground->GetCenterOfMassPosition());
    denominator += ground->ComputeImpulseDenominator(wheel.contactPoint, forward);
  }
  // Catches 0 as well as NaN, which a plain comparison with <= would let through.
  if (!(denominator > 0.0f)) return 0.0f;
  const float impulse = -math::Dot(forward, velocity) / denominator;
  return std::clamp(impulse, -maxImpulse, maxImpulse);
}

void PhysicsVehicle::UpdateFriction(float seconds) {
  const Vec3 centre = chassis->GetCenterOfMassPosition();
  for (size_t i = 0; i < wheels_.size(); ++i) {
    PhysicsWheel& wheel = *wheels_[i];
    forwardImpulses_[i] = sideImpulses_[i] = 0.0f;
    const Quaternion wheelRotation = Quaternion::FromMatrix(wheel.worldTransform);
    Vec3 axle = Quaternion::Rotate(wheelRotation, kRight);
    axle -= wheel.contactNormal * math::Dot(axle, wheel.contactNormal);
    if (!std::isnan(axle.x) && !std::isnan(axle.y) && !std::isnan(axle.z)) {
      axle.Normalize();
      Vec3 forward = math::Cross(wheel.contactNormal, axle);
      forward.Normalize();
      axleDirections_[i] = axle;
      forwardDirections_[i] = forward;
    }
    if (wheel.groundObject != nullptr) {
      const Vec3 v = chassis->GetVelocityInLocalPoint(wheel.contactPoint - centre);
      // Each grounded wheel takes away a fifth of the chassis's sideways momentum: a mass of 1000
      // slipping at 0.5 gives -100.
      sideImpulses_[i] = chassis->GetMass() * math::Dot(v, axleDirections_[i]) * -0.2f;
    }
  }
  bool sliding = false;
  for (size_t i = 0; i < wheels_.size(); ++i) {
    PhysicsWheel& wheel = *wheels_[i];
    wheel.skid = 1.0f;
    if (wheel.groundObject == nullptr) {
      forwardImpulses_[i] = 0.0f;
      continue;
    }
    // Engine force wins over the brake. The brake is an impulse cap for one substep, not scaled by
    // seconds; at 0 it clamps the result to 0 and the wheel rolls freely.
    forwardImpulses_[i] = wheel.engineForce != 0.0f
                              ? wheel.engineForce * seconds
                              : RollingFriction(wheel, forwardDirections_[i], wheel.brake != 0.0f ? wheel.brake : 0.0f);
    // Both impulses together may not exceed the grip. With a limit of 300, forward 300 and side
    // 400 make 500, so skid is 0.6 and the last loop cuts them to 180 and 240.
    const float limit = wheel.suspensionForce * seconds * wheel.frictionSlip;
    const float squared = forwardImpulses_[i] * forwardImpulses_[i] + sideImpulses_[i] * sideImpulses_[i];
    if (squared > limit * limit) {
      wheel.skid = limit / std::sqrt(squared);
      sliding = true;
    }
  }
  if (!sliding) return;
  for (size_t i = 0; i < wheels_.size(); ++i) {
    PhysicsWheel& wheel = *wheels_[i];
    // A braked wheel has only its forward impulse cut, and a wheel without side impulse keeps its
    // forward impulse whole.
    if (sideImpulses_[i] == 0.0f || wheel.skid >= 1.0f) continue;
    forwardImpulses_[i] *= wheel.skid;
    if (wheel.brake == 0.0f) sideImpulses_[i] *= wheel.skid;
  }
}

}  // namespace kovo::physics
