#pragma once

// The physics objects placed in a PhysicsWorld: rigid bodies, collision objects (triggers that only
// report overlaps) and hinge joints between two rigid bodies. Each wraps one Bullet object and
// translates the engine's conventions (its quaternion, a model origin apart from the centre of
// mass) into Bullet's. PhysicsFactory creates and destroys them; the world adds and removes them.

#include <cstdint>

#include "engine/core/math.h"

class btCollisionObject;
class btGhostObject;
class btRigidBody;
class btMotionState;
class btHingeConstraint;
class btTypedConstraint;
class btTransform;

namespace kovo::physics {

using math::Matrix4;
using math::Quaternion;
using math::Vec3;

class PhysicsShape;
class PhysicsWorld;

class PhysicsObject {
 public:
  enum Kind : int32_t { kRigidBody = 0, kCollisionObject = 1 };

  PhysicsObject() = default;
  PhysicsObject(const PhysicsObject&) = delete;
  PhysicsObject& operator=(const PhysicsObject&) = delete;
  // Takes the object out of its world first.
  virtual ~PhysicsObject();
  virtual int32_t GetKind() const = 0;
  virtual void SetTransform(const Vec3& position, const Quaternion& rotation) = 0;
  virtual void SetPosition(const Vec3& position) = 0;
  virtual void SetRotation(const Quaternion& rotation) = 0;
  virtual Vec3 GetPosition() const = 0;
  virtual Quaternion GetRotation() const = 0;
  // Stores the filter; an object in a world is registered again under it.
  virtual void SetCollisionFilter(uint16_t group, uint16_t mask);
  virtual uint16_t GetCollisionGroup() const { return group_; }
  virtual uint16_t GetCollisionMask() const { return mask_; }
  virtual PhysicsShape* GetShape() const { return shape_; }

  virtual btCollisionObject* GetBulletObject() const = 0;
  PhysicsWorld* GetWorld() const { return world_; }
  void SetWorld(PhysicsWorld* world) { world_ = world; }
  void* GetUserData() const { return userData_; }
  void SetUserData(void* data) { userData_ = data; }

  // The owner of a Bullet object made by these classes, or null.
  static PhysicsObject* Owner(const btCollisionObject* object);

 protected:
  explicit PhysicsObject(PhysicsShape* shape) : shape_(shape) {}
  // Called after every placement: the world refreshes the broadphase box of an inactive object.
  void Moved();

  void* userData_ = nullptr;
  uint16_t group_ = 0xFFFF;
  uint16_t mask_ = 0xFFFF;
  PhysicsShape* shape_ = nullptr;
  PhysicsWorld* world_ = nullptr;
};

// An overlap-only object (no contact response).
class PhysicsCollisionObject : public PhysicsObject {
 public:
  explicit PhysicsCollisionObject(PhysicsShape* shape);
  ~PhysicsCollisionObject() override;

  int32_t GetKind() const override { return kCollisionObject; }
  void SetTransform(const Vec3& position, const Quaternion& rotation) override;
  void SetPosition(const Vec3& position) override;
  void SetRotation(const Quaternion& rotation) override;
  Vec3 GetPosition() const override;
  Quaternion GetRotation() const override;
  btCollisionObject* GetBulletObject() const override;

 private:
  btGhostObject* ghost_;
};

class PhysicsRigidBody : public PhysicsObject {
 public:
  enum MotionType : int32_t { kStatic = 0, kKinematic = 1, kDynamic = 2 };

  // Static, mass 0, identity transform.
  explicit PhysicsRigidBody(PhysicsShape* shape);
  ~PhysicsRigidBody() override;

  int32_t GetKind() const override { return kRigidBody; }
  void SetTransform(const Vec3& position, const Quaternion& rotation) override;
  void SetPosition(const Vec3& position) override;
  // Turns the body about its centre of mass.
  void SetRotation(const Quaternion& rotation) override;
  Vec3 GetPosition() const override;
  Quaternion GetRotation() const override;
  btCollisionObject* GetBulletObject() const override;
  btRigidBody* GetBulletBody() const { return body_; }

  Vec3 GetCenterOfMassOffset() const { return centerOfMassOffset_; }
  void SetCenterOfMassOffset(const Vec3& offset) { centerOfMassOffset_ = offset; }
  Vec3 GetCenterOfMassPosition() const;
  Quaternion GetInterpolatedRotation() const;
  Vec3 GetInterpolatedPosition() const;
  void SetLinearVelocity(const Vec3& velocity);
  void SetAngularVelocity(const Vec3& velocity);
  Vec3 GetLinearVelocity() const;
  Vec3 GetAngularVelocity() const;
  Vec3 GetInvInertiaDiagLocal() const;
  Vec3 GetVelocityInLocalPoint(const Vec3& relativePosition) const;
  void ApplyImpulse(const Vec3& impulse, const Vec3& relativePosition);
  float ComputeImpulseDenominator(const Vec3& position, const Vec3& normal) const;
  void ApplyCentralForce(const Vec3& force);
  void SetDamping(float linear, float angular);
  float GetLinearDamping() const;
  float GetAngularDamping() const;
  void SetLinearFactor(const Vec3& factor);
  Vec3 GetLinearFactor() const;
  void SetAngularFactor(const Vec3& factor);
  Vec3 GetAngularFactor() const;
  float GetFriction() const;
  void SetFriction(float friction);
  float GetRestitution() const;
  void SetRestitution(float restitution);
  float GetMass() const;
  void SetMass(float mass);
  Vec3 GetGravity() const;
  // The body keeps this gravity when the world's changes.
  void SetGravity(const Vec3& gravity);
  int32_t GetMotionType() const { return motionType_; }
  void SetMotionType(int32_t type);
  void SetAwake(bool awake);
  bool IsAwake() const;
  void SetDeactivationAllowed(bool allowed);
  bool IsDeactivationAllowed() const { return deactivationAllowed_; }

  // Used by the world: the transform at the start of the substep, answered during contact callbacks.
  void SaveTransform();
  void SetReportSavedTransform(bool report) { reportSavedTransform_ = report; }

 private:
  class MotionState;

  void PlaceBody(const btTransform& transform);

  bool reportSavedTransform_ = false;
  Vec3 savedPosition_{0.0f, 0.0f, 0.0f};
  Quaternion savedRotation_{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t motionType_ = kStatic;
  MotionState* motionState_;
  btRigidBody* body_;
  Vec3 centerOfMassOffset_{0.0f, 0.0f, 0.0f};
  bool deactivationAllowed_ = true;
};

class PhysicsJoint {
 public:
  enum Kind : int32_t { kHinge = 0 };

  PhysicsJoint() = default;
  PhysicsJoint(const PhysicsJoint&) = delete;
  PhysicsJoint& operator=(const PhysicsJoint&) = delete;
  // Takes the joint out of its world first.
  virtual ~PhysicsJoint();
  virtual int32_t GetKind() const = 0;
  virtual void SetLimits(float low, float high) = 0;
  virtual btTypedConstraint* GetBulletConstraint() const = 0;
  // Whether the joint links that body.
  virtual bool Uses(const PhysicsRigidBody* body) const = 0;

  PhysicsWorld* GetWorld() const { return world_; }
  void SetWorld(PhysicsWorld* world) { world_ = world; }

 private:
  PhysicsWorld* world_ = nullptr;
};

class PhysicsHingeJoint : public PhysicsJoint {
 public:
  // Frames in each body's space (rotation from the upper 3x3 block, origin from the fourth row).
  PhysicsHingeJoint(PhysicsRigidBody* a, PhysicsRigidBody* b, const Matrix4& frameA, const Matrix4& frameB);
  ~PhysicsHingeJoint() override;

  int32_t GetKind() const override { return kHinge; }
  void SetLimits(float low, float high) override;
  btTypedConstraint* GetBulletConstraint() const override;
  bool Uses(const PhysicsRigidBody* body) const override { return body == bodyA_ || body == bodyB_; }
  btHingeConstraint* GetHinge() const { return hinge_; }
  float GetLowLimit() const { return low_; }
  float GetHighLimit() const { return high_; }

 private:
  PhysicsRigidBody* bodyA_;
  PhysicsRigidBody* bodyB_;
  float low_;
  float high_;
  btHingeConstraint* hinge_;
};

}  // namespace kovo::physics
