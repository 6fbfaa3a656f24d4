#include "game/level/breakable.h"

#include "engine/ext/physics_object.h"
#include "game/level/game_level.h"
#include "game/level/script_host.h"

using kovo::physics::PhysicsObject;
using kovo::physics::PhysicsRigidBody;

bool Breakable::ShouldCollide(const PhysicsObject* own) const {
  (void)own;
  if (!broken_) return true;
  const uint32_t fragmentsMs = definition_ != nullptr ? definition_->fragmentsDurationMs : 0;
  return TimeSinceBreak() <= static_cast<int64_t>(fragmentsMs);
}

bool Breakable::OnContact(PhysicsObject* own, PhysicsObject* other) {
  if (broken_) return true;
  if (breakRequested_) return false;
  if (other == nullptr || other->GetKind() != PhysicsObject::kRigidBody) return true;
  (void)own;
  kovo::math::Vec3 difference = static_cast<PhysicsRigidBody*>(other)->GetLinearVelocity();
  if (wholeBody_ != nullptr) difference = difference - wholeBody_->GetLinearVelocity();
  if (kovo::math::Dot(difference, difference) > threshold_) {
    breakRequested_ = true;
    impactVelocity_ = difference;
    breaker_ = static_cast<GameEntity*>(other->GetUserData());
  }
  return true;
}

int64_t Breakable::TimeSinceBreak() const { return GameEntity::GetGameTimeMs() - breakTimeMs_; }
