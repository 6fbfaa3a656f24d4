/*
 * Binds each engine object to its Bullet counterpart and keeps the two in step. Placements are
 * converted, written to Bullet and followed by Moved; a new filter or motion type makes the world
 * register the object again. A rigid body sits in Bullet at its centre of mass, so the code for
 * model positions adds or subtracts the rotated offset. The subclasses own their Bullet objects
 * and leave the world in their own destructors, before deleting them.
 */
#include "engine/ext/physics_object.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <BulletCollision/CollisionShapes/btCollisionShape.h>
#include <LinearMath/btMotionState.h>

#include <algorithm>

#include "engine/ext/bullet_convert.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_world.h"

namespace kovo::physics {

namespace {
// Bodies sleep only when nearly still.
constexpr float kSleepingThreshold = 0.01f;
}  // namespace

PhysicsObject::~PhysicsObject() = default;

// Also null when the user pointer was never set. The cast expects a PhysicsObject*, which is why
// the constructors convert this to that type before storing it.
PhysicsObject* PhysicsObject::Owner(const btCollisionObject* object) {
  return object == nullptr ? nullptr : static_cast<PhysicsObject*>(object->getUserPointer());
}

void PhysicsObject::Moved() {
  // Active objects have their boxes refreshed by the world's own step.
  if (world_ != nullptr && !GetBulletObject()->isActive()) world_->RefreshBounds(this);
}

// Bullet takes group and mask when an object is added, so an object already in a world has to be
// registered again. An unchanged filter returns early and spares that.
void PhysicsObject::SetCollisionFilter(uint16_t group, uint16_t mask) {
  if (group == group_ && mask == mask_) return;
  group_ = group;
  mask_ = mask;
  if (world_ != nullptr) world_->ReregisterObject(this);
}

PhysicsCollisionObject::PhysicsCollisionObject(PhysicsShape* shape) : PhysicsObject(shape), ghost_(new btGhostObject()) {
  ghost_->setCollisionFlags(ghost_->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  ghost_->setUserPointer(static_cast<PhysicsObject*>(this));
  ghost_->setCollisionShape(shape->GetBulletShape());
}

PhysicsCollisionObject::~PhysicsCollisionObject() {
  if (world_ != nullptr) world_->RemoveObject(this);
  delete ghost_;
}

void PhysicsCollisionObject::SetTransform(const Vec3& position, const Quaternion& rotation) {
  ghost_->setWorldTransform(btTransform(ToBullet(rotation), ToBullet(position)));
  Moved();
}
void PhysicsCollisionObject::SetPosition(const Vec3& position) {
  ghost_->getWorldTransform().setOrigin(ToBullet(position));
  Moved();
}
void PhysicsCollisionObject::SetRotation(const Quaternion& rotation) {
  ghost_->getWorldTransform().setBasis(ToBulletBasis(rotation));
  Moved();
}
Vec3 PhysicsCollisionObject::GetPosition() const { return FromBullet(ghost_->getWorldTransform().getOrigin()); }
Quaternion PhysicsCollisionObject::GetRotation() const { return FromBullet(ghost_->getWorldTransform().getRotation()); }
btCollisionObject* PhysicsCollisionObject::GetBulletObject() const { return ghost_; }

// Holds one transform: Bullet reads the start pose from it and writes the interpolated pose into it.
class PhysicsRigidBody::MotionState : public btMotionState {
 public:
  void getWorldTransform(btTransform& transform) const override { transform = transform_; }
  void setWorldTransform(const btTransform& transform) override { transform_ = transform; }
  // Identity from the start, because btRigidBody reads its pose from here while it is being
  // constructed.
  btTransform transform_ = btTransform::getIdentity();
};

PhysicsRigidBody::PhysicsRigidBody(PhysicsShape* shape) : PhysicsObject(shape), motionState_(new MotionState()) {
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, motionState_, shape->GetBulletShape(), btVector3(0, 0, 0));
  body_ = new btRigidBody(info);
  body_->setSleepingThresholds(kSleepingThreshold, kSleepingThreshold);
  body_->setUserPointer(static_cast<PhysicsObject*>(this));
}

PhysicsRigidBody::~PhysicsRigidBody() {
  if (world_ != nullptr) world_->RemoveObject(this);
  // The body points to the motion state without owning it, so the body goes first and the state is
  // deleted separately.
  delete body_;
  delete motionState_;
}

btCollisionObject* PhysicsRigidBody::GetBulletObject() const { return body_; }

// Both copies are needed: Bullet rereads a kinematic body's pose from the motion state while
// stepping, so writing the world transform alone would let the old pose come back.
void PhysicsRigidBody::PlaceBody(const btTransform& transform) {
  body_->setWorldTransform(transform);
  motionState_->transform_ = transform;
  Moved();
}

// position is the model origin. With an offset of (0, 0, 1) and no rotation, (0, 0, 5) puts the
// body at (0, 0, 6), and GetPosition subtracts the offset again. Changing the offset later does
// not move the body but shifts what GetPosition reports.
void PhysicsRigidBody::SetTransform(const Vec3& position, const Quaternion& rotation) {
  const btMatrix3x3 basis = ToBulletBasis(rotation);
  PlaceBody(btTransform(basis, ToBullet(position) + basis * ToBullet(centerOfMassOffset_)));
}

void PhysicsRigidBody::SetPosition(const Vec3& position) {
  const btMatrix3x3& basis = body_->getWorldTransform().getBasis();
  PlaceBody(btTransform(basis, ToBullet(position) + basis * ToBullet(centerOfMassOffset_)));
}

// With an offset the model position changes. Given offset (0, 0, 1) and the model at (0, 0, 0),
// the centre is at (0, 0, 1); after half a turn about x, GetPosition answers (0, 0, 2).
void PhysicsRigidBody::SetRotation(const Quaternion& rotation) {
  PlaceBody(btTransform(ToBulletBasis(rotation), body_->getWorldTransform().getOrigin()));
}

Vec3 PhysicsRigidBody::GetPosition() const {
  if (reportSavedTransform_) return savedPosition_;
  const btTransform& t = motionType_ == kKinematic ? motionState_->transform_ : body_->getWorldTransform();
  return FromBullet(t.getOrigin() - t.getBasis() * ToBullet(centerOfMassOffset_));
}

Quaternion PhysicsRigidBody::GetRotation() const {
  if (reportSavedTransform_) return savedRotation_;
  const btTransform& t = motionType_ == kKinematic ? motionState_->transform_ : body_->getWorldTransform();
  return RotationOf(t.getBasis());
}

// Must run before SetReportSavedTransform(true); until the first call the saved pose is the origin
// without rotation. The offset is already removed, so the getters return the values as they are.
void PhysicsRigidBody::SaveTransform() {
  const btTransform& t = body_->getWorldTransform();
  savedPosition_ = FromBullet(t.getOrigin() - t.getBasis() * ToBullet(centerOfMassOffset_));
  savedRotation_ = RotationOf(t.getBasis());
}

Vec3 PhysicsRigidBody::GetCenterOfMassPosition() const { return FromBullet(body_->getWorldTransform().getOrigin()); }
Quaternion PhysicsRigidBody::GetInterpolatedRotation() const { return RotationOf(motionState_->transform_.getBasis()); }
Vec3 PhysicsRigidBody::GetInterpolatedPosition() const {
  const btTransform& t = motionState_->transform_;
  return FromBullet(t.getOrigin() - t.getBasis() * ToBullet(centerOfMassOffset_));
}
void PhysicsRigidBody::SetLinearVelocity(const Vec3& v) { body_->setLinearVelocity(ToBullet(v)); }
void PhysicsRigidBody::SetAngularVelocity(const Vec3& v) { body_->setAngularVelocity(ToBullet(v)); }
Vec3 PhysicsRigidBody::GetLinearVelocity() const { return FromBullet(body_->getLinearVelocity()); }
Vec3 PhysicsRigidBody::GetAngularVelocity() const { return FromBullet(body_->getAngularVelocity()); }
Vec3 PhysicsRigidBody::GetInvInertiaDiagLocal() const { return FromBullet(body_->getInvInertiaDiagLocal()); }
Vec3 PhysicsRigidBody::GetVelocityInLocalPoint(const Vec3& p) const {
  return FromBullet(body_->getVelocityInLocalPoint(ToBullet(p)));
}
void PhysicsRigidBody::ApplyImpulse(const Vec3& impulse, const Vec3& p) { body_->applyImpulse(ToBullet(impulse), ToBullet(p)); }
// position is a world point, from which Bullet subtracts the centre of mass itself. ApplyImpulse
// and GetVelocityInLocalPoint instead take an offset from the centre of mass, in world axes.
float PhysicsRigidBody::ComputeImpulseDenominator(const Vec3& position, const Vec3& normal) const {
  return body_->computeImpulseDenominator(ToBullet(position), ToBullet(normal));
}
void PhysicsRigidBody::ApplyCentralForce(const Vec3& force) { body_->applyCentralForce(ToBullet(force)); }
void PhysicsRigidBody::SetDamping(float linear, float angular) { body_->setDamping(linear, angular); }
float PhysicsRigidBody::GetLinearDamping() const { return body_->getLinearDamping(); }
float PhysicsRigidBody::GetAngularDamping() const { return body_->getAngularDamping(); }
void PhysicsRigidBody::SetLinearFactor(const Vec3& f) { body_->setLinearFactor(ToBullet(f)); }
Vec3 PhysicsRigidBody::GetLinearFactor() const { return FromBullet(body_->getLinearFactor()); }
void PhysicsRigidBody::SetAngularFactor(const Vec3& f) { body_->setAngularFactor(ToBullet(f)); }
Vec3 PhysicsRigidBody::GetAngularFactor() const { return FromBullet(body_->getAngularFactor()); }
float PhysicsRigidBody::GetFriction() const { return body_->getFriction(); }
void PhysicsRigidBody::SetFriction(float friction) { body_->setFriction(friction); }
float PhysicsRigidBody::GetRestitution() const { return body_->getRestitution(); }
void PhysicsRigidBody::SetRestitution(float restitution) { body_->setRestitution(restitution); }

float PhysicsRigidBody::GetMass() const {
  const float inverse = body_->getInvMass();
  return inverse == 0.0f ? 0.0f : 1.0f / inverse;
}

// The inertia depends on shape and mass, so it is worked out anew each time; for mass 0 it stays
// zero. setMassProps also sets the static flag for mass 0 and clears it otherwise, the same flag
// SetMotionType handles.
void PhysicsRigidBody::SetMass(float mass) {
  btVector3 inertia(0, 0, 0);
  if (mass > 0.0f) body_->getCollisionShape()->calculateLocalInertia(mass, inertia);
  body_->setMassProps(mass, inertia);
  body_->updateInertiaTensor();
}

Vec3 PhysicsRigidBody::GetGravity() const { return FromBullet(body_->getGravity()); }
void PhysicsRigidBody::SetGravity(const Vec3& gravity) {
  body_->setGravity(ToBullet(gravity));
  // Without this flag, joining a world, which registering again also does, would replace the
  // gravity with the world's.
  body_->setFlags(body_->getFlags() | BT_DISABLE_WORLD_GRAVITY);
}

namespace {
// Bullet ignores a requested activation state while the body is out of the simulation, the state a
// static body is given: a body leaving the static type is let back in explicitly, or it would never
// move (dynamic) nor have its bounds follow it (kinematic).
void RequestActivationState(btRigidBody* body, int state) {
  if (body->getActivationState() == DISABLE_SIMULATION) {
    body->forceActivationState(state);
  } else {
    body->setActivationState(state);
  }
}
}  // namespace

// The custom material flag makes Bullet call the contact-added callback for this body's contacts.
// The constructor does not set it, so even kStatic on a new body changes something. Values other
// than kKinematic and kDynamic are handled as static.
void PhysicsRigidBody::SetMotionType(int32_t type) {
  int flags = body_->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (type == kKinematic) {
    body_->setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
    RequestActivationState(body_, DISABLE_DEACTIVATION);
  } else if (type == kDynamic) {
    flags &= ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT);
    body_->setCollisionFlags(flags);
    RequestActivationState(body_, WANTS_DEACTIVATION);
    // activate(false) does nothing for static or kinematic bodies, so the flags have to be cleared
    // first. A body in DISABLE_SIMULATION goes to WANTS_DEACTIVATION above and to ACTIVE_TAG here.
    body_->activate(false);
  } else {
    body_->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT);
    body_->setActivationState(DISABLE_SIMULATION);
  }
  // Compared before the member is overwritten; the world is called after that, so it finds the new
  // type.
  const bool changed = type != motionType_;
  motionType_ = type;
  // Bullet files a body as static or moving (and gives it the world's gravity) when it joins the
  // world, so a body already in one joins it again under its new type.
  if (changed && world_ != nullptr) world_->ReregisterObject(this);
}

// Bullet ignores the request while the state is DISABLE_DEACTIVATION, so a body kept from
// deactivating stays awake.
void PhysicsRigidBody::SetAwake(bool awake) {
  if (motionType_ != kDynamic) return;
  body_->setActivationState(awake ? ACTIVE_TAG : ISLAND_SLEEPING);
}

// A static body held in DISABLE_SIMULATION counts as awake too.
bool PhysicsRigidBody::IsAwake() const { return body_->getActivationState() != ISLAND_SLEEPING; }

void PhysicsRigidBody::SetDeactivationAllowed(bool allowed) {
  if (!allowed) {
    body_->forceActivationState(DISABLE_DEACTIVATION);
  } else {
    const int state = motionType_ == kDynamic     ? ACTIVE_TAG
                      : motionType_ == kKinematic ? DISABLE_DEACTIVATION
                                                  : DISABLE_SIMULATION;
    body_->setActivationState(state);
  }
  deactivationAllowed_ = allowed;
}

PhysicsJoint::~PhysicsJoint() = default;

namespace {
btTransform FrameOf(const Matrix4& m) {
  return btTransform(ToBullet(Quaternion::FromMatrix(m)), btVector3(m.At(3, 0), m.At(3, 1), m.At(3, 2)));
}
}  // namespace

// Both bodies are dereferenced, so neither may be null. The hinge turns about the z axis of the
// two frames, freely until SetLimits; the stored -pi..pi stands for that.
PhysicsHingeJoint::PhysicsHingeJoint(PhysicsRigidBody* a, PhysicsRigidBody* b, const Matrix4& frameA,
                                     const Matrix4& frameB)
    : bodyA_(a),
      bodyB_(b),
      low_(-SIMD_PI),
      high_(SIMD_PI),
      hinge_(new btHingeConstraint(*a->GetBulletBody(), *b->GetBulletBody(), FrameOf(frameA), FrameOf(frameB), false)) {}

// The constraint keeps references to both Bullet bodies, so the joint has to go before either of
// them.
PhysicsHingeJoint::~PhysicsHingeJoint() {
  if (GetWorld() != nullptr) GetWorld()->RemoveJoint(this);
  delete hinge_;
}

// Angles are in radians; low greater than high leaves the hinge free. The last three arguments are
// softness, bias and relaxation, equal to Bullet's defaults.
void PhysicsHingeJoint::SetLimits(float low, float high) {
  low_ = low;
  high_ = high;
  hinge_->setLimit(low, high, 0.9f, 0.3f, 1.0f);
}

btTypedConstraint* PhysicsHingeJoint::GetBulletConstraint() const { return hinge_; }

}  // namespace kovo::physics
