/*
 * Holds the state of the vehicle simulation, which the caller sets up and drives by writing to
 * public fields. Set the chassis, choose a ray filter, add wheels and tune each PhysicsWheel, then
 * register the vehicle as an action of a PhysicsWorld so that UpdateAction runs once per substep.
 * Afterwards the wheels' result fields and the impulse getters show the last outcome.
 */
#pragma once

// A raycast vehicle: a chassis rigid body carried by wheels that are suspension rays cast through the
// world every substep, with a spring curve, friction that skids past its grip, and speed and rpm.

#include <cstdint>
#include <vector>

#include "engine/core/curve.h"
#include "engine/ext/physics_world.h"

namespace kovo::physics {

// Inputs and results share this struct: CastRay, UpdateSuspension and UpdateFriction overwrite the
// results on each substep, while the mount, tuning, steering, engine force and brake stay as the
// caller left them.
struct PhysicsWheel {
  virtual ~PhysicsWheel() = default;
  Vec3 contactNormal{0, 0, 0};
  Vec3 contactPoint{0, 0, 0};
  float suspensionLength = 0.0f;
  Vec3 hardPoint{0, 0, 0};
  Vec3 direction{0, 0, 0};
  Vec3 axle{0, 0, 0};
  // True with inContact false when the ray found an object beyond the wheel's reach; groundObject
  // is then null.
  bool rayHit = false;
  bool inContact = false;
  PhysicsObject* groundObject = nullptr;
  int32_t groundMaterial = 0;
  // 0 in contact, the distance past the reach for a farther hit, and the whole extraRayLength_
  // when nothing was found.
  float gap = 0.0f;
  Matrix4 worldTransform = Matrix4::Identity();
  Vec3 connectionPoint{0, 0, 0};
  Vec3 directionChassis{0, 0, 0};
  Vec3 axleChassis{0, 0, 0};
  float restLength = 0.0f;
  float travel = 500.0f;
  float radius = 0.0f;
  float compressionRatio = 0.5f;
  float stiffness = 5.88f;
  float compressionDamping = 0.83f;
  float relaxationDamping = 0.88f;
  float frictionSlip = 0.0f;
  float steering = 0.0f;
  float sideRollInfluence = 1.0f;
  float forwardRollInfluence = 1.0f;
  float maxSuspensionForce = 6000.0f;
  float engineForce = 0.0f;
  float brake = 0.0f;
  float rpm = 0.0f;
  float ownerValues[3] = {0, 0, 0};
  float clippedInvContactDot = 0.0f;
  float suspensionRelativeVelocity = 0.0f;
  float suspensionForce = 0.0f;
  // The share of the wanted impulse that the grip allows; 1 means no skidding.
  float skid = 0.0f;
  // Cleared at the start of Update, before the rays are cast.
  bool ownerFlag = false;
  Vec3 forwardImpulseLine[2] = {{0, 0, 0}, {1, 1, 1}};
  Vec3 sideImpulseLine[2] = {{0, 0, 0}, {1, 1, 1}};
};

class PhysicsWheelRayListener {
 public:
  // May clear hit.object (the hit is then ignored) or change the other fields.
  virtual void OnWheelRayHit(const Vec3 ray[2], PhysicsRayHit& hit) = 0;

 protected:
  // Protected, so a listener cannot be deleted through this interface; the vehicle does not own
  // it.
  ~PhysicsWheelRayListener() = default;
};

class PhysicsVehicle : public PhysicsAction {
 public:
  PhysicsVehicle() = default;
  ~PhysicsVehicle() override;
  PhysicsVehicle(const PhysicsVehicle&) = delete;
  PhysicsVehicle& operator=(const PhysicsVehicle&) = delete;

  // One substep; nothing without a chassis or a world.
  virtual void Update(PhysicsWorld* world, float seconds);
  void UpdateAction(PhysicsWorld* world, float seconds) override { Update(world, seconds); }
  virtual void UpdateSuspension(float seconds);
  virtual void UpdateFriction(float seconds);

  void SetRayCollisionFilter(uint16_t group, uint16_t mask) {
    rayGroup_ = group;
    rayMask_ = mask;
  }
  uint16_t GetRayGroup() const { return rayGroup_; }
  uint16_t GetRayMask() const { return rayMask_; }
  void SetRayListener(PhysicsWheelRayListener* listener) { rayListener_ = listener; }
  PhysicsWheel* AddWheel(const Vec3& connectionPoint, const Vec3& direction, const Vec3& axle, float restLength,
                         float radius);
  uint32_t GetWheelCount() const { return static_cast<uint32_t>(wheels_.size()); }
  // index must be below GetWheelCount.
  PhysicsWheel* GetWheel(uint32_t index) const { return wheels_[index]; }
  float GetSpeedKmh() const { return speed_; }
  uint32_t GetWheelsInContact() const;
  // Replaces the spring curve; an empty list adds the flat keys (0, 1) and (1, 1) instead.
  void SetCurve(const std::vector<math::Curve::Key>& keys);
  PhysicsRigidBody* GetBody() const { return chassis; }
  float GetExtraRayLength() const { return extraRayLength_; }
  float GetForwardImpulse(uint32_t wheel) const { return forwardImpulses_[wheel]; }
  float GetSideImpulse(uint32_t wheel) const { return sideImpulses_[wheel]; }

  // Not owned: the vehicle's destructor deletes only the wheels.
  PhysicsRigidBody* chassis = nullptr;

 protected:
  void UpdateWheelTransform(PhysicsWheel& wheel);
  void CastRay(PhysicsWorld* world, PhysicsWheel& wheel);
  float RollingFriction(const PhysicsWheel& wheel, const Vec3& forward, float maxImpulse) const;

  // With both at 0 Bullet's group and mask test lets nothing through, so the rays find no ground
  // until SetRayCollisionFilter is called.
  uint16_t rayGroup_ = 0;
  uint16_t rayMask_ = 0;
  PhysicsWheelRayListener* rayListener_ = nullptr;
  float speed_ = 0.0f;
  float previousSpeed_ = 0.0f;
  float extraRayLength_ = 3.0f;
  math::Curve springCurve_;
  std::vector<PhysicsWheel*> wheels_;
  std::vector<Vec3> forwardDirections_;
  std::vector<Vec3> axleDirections_;
  std::vector<float> forwardImpulses_;
  std::vector<float> sideImpulses_;
};

}  // namespace kovo::physics
