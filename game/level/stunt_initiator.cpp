#include "game/level/stunt_initiator.h"

#include "engine/ext/physics_object.h"
#include "game/level/race_links.h"

using kovo::physics::PhysicsObject;

void StuntInitiator::OnCollision(PhysicsObject* a, PhysicsObject* b) {
  if (!IsLoaded() || a == nullptr || b == nullptr) return;
  RaceManagerLink* race = RaceManagerLink::Get();
  GameEntity* player = race != nullptr ? race->GetPlayerCar() : nullptr;
  if (player == nullptr) return;
  PhysicsObject* other = nullptr;
  if (a == laneBlockBody_) other = b;
  if (b == laneBlockBody_) other = a;
  if (other == nullptr || other->GetKind() != PhysicsObject::kRigidBody) return;
  if (static_cast<GameEntity*>(other->GetUserData()) == player) laneBlockTouched_ = 1;
}
