/*
 * Decides for a pair of physics objects whether they may meet and whether a touch gets a response,
 * and passes contacts on to the entities that own them. An object leads to its entity through its
 * user data. The broad and narrow rules are written from the first object's side and run a second
 * time with the objects swapped, so either side can refuse the pair. The player's car and the
 * traffic hooks are pointers set from outside, and both start out null.
 */
#include "game/cars/level_collision_filter.h"

#include "engine/ext/physics_object.h"
#include "game/cars/car_entity.h"
#include "game/level/breakable.h"
#include "game/level/camera_entity.h"
#include "game/level/game_entity.h"
#include "game/level/racer_entity.h"
#include "game/level/stunt_initiator.h"
#include "game/level/trigger_base.h"
#include "libs/orlet/record_class.h"

namespace kovo::cars {

namespace {

const kovo::String kTrackChunkKey("TrackChunk");
const kovo::String kTrafficCarKey("TrafficCar");

}  // namespace

// The cast is unchecked, so an object's user data must hold a GameEntity pointer or null; a
// pointer of another type stored there would be misread by every rule below.
GameEntity* LevelCollisionFilter::OwnerOf(const physics::PhysicsObject* object) {
  return object != nullptr ? static_cast<GameEntity*>(object->GetUserData()) : nullptr;
}

bool LevelCollisionFilter::IsTrackChunkOwner(const GameEntity* entity) {
  return entity != nullptr && entity->GetRecordClass() != nullptr && entity->GetRecordClass()->GetName() == kTrackChunkKey;
}

bool LevelCollisionFilter::IsTrafficCar(const GameEntity* entity) {
  return entity != nullptr && entity->GetRecordClass() != nullptr && entity->GetRecordClass()->GetName() == kTrafficCarKey;
}

bool LevelCollisionFilter::EvaluateBroad(physics::PhysicsObject* a, physics::PhysicsObject* b) {
  // Each object's group must appear in the other's mask. With group 1 and mask 6 against group 2
  // and mask 4, 6 & 2 gives 2 but 1 & 4 gives 0, so the pair is dropped.
  if ((a->GetCollisionGroup() & b->GetCollisionMask()) == 0 || (a->GetCollisionMask() & b->GetCollisionGroup()) == 0) {
    return false;
  }
  return Rule(a, b) && Rule(b, a);
}

bool LevelCollisionFilter::Rule(physics::PhysicsObject* a, physics::PhysicsObject* b) {
  GameEntity* owner = OwnerOf(a);
  GameEntity* other = OwnerOf(b);
  if (TriggerBase* trigger = kovo::TypeCast<TriggerBase>(owner)) {
    if (other == nullptr) return false;
    const uint32_t clients = trigger->GetClientMask();
    if (kovo::TypeCast<RacerEntity>(other) != nullptr) {
      // A client mask of 5 gives 5 & 1 = 1 for the player's car and 5 & 2 = 0 for another racer.
      // Until a player's car is set, racers all count as the others.
      return (clients & (other == playerCar_ ? kClientPlayer : kClientOtherRacers)) != 0;
    }
    if (kovo::TypeCast<CameraEntity>(other) != nullptr) return (clients & kClientCameras) != 0;
    return (clients & kClientTraffic) != 0 && IsTrafficCar(other);
  }
  // A car's chassis never meets the track chunks' own geometry, whatever kind of object the
  // chunk's geometry is: the raycast wheels carry the car.
  CarEntity* car = kovo::TypeCast<CarEntity>(owner);
  if (car != nullptr && a == car->GetRigidBody() && IsTrackChunkOwner(other)) return false;
  // Racers and breakables are asked only when neither object is a plain collision object; other
  // pairs pass here.
  if (a->GetKind() != physics::PhysicsObject::kCollisionObject && b->GetKind() != physics::PhysicsObject::kCollisionObject) {
    if (owner == nullptr) return true;
    if (RacerEntity* racer = kovo::TypeCast<RacerEntity>(owner)) return racer->EvaluatePairBroad(a, b);
    if (Breakable* breakable = kovo::TypeCast<Breakable>(owner)) return breakable->ShouldCollide(a);
  }
  return true;
}

bool LevelCollisionFilter::EvaluateNarrow(physics::PhysicsObject* a, physics::PhysicsObject* b) {
  // A refusal from a's side ends the test, so a breakable owning b then gets no OnContact call.
  return NarrowRule(a, b) && NarrowRule(b, a);
}

bool LevelCollisionFilter::NarrowRule(physics::PhysicsObject* a, physics::PhysicsObject* b) {
  GameEntity* owner = OwnerOf(a);
  const bool bothBodies = a->GetKind() != physics::PhysicsObject::kCollisionObject &&
                          b->GetKind() != physics::PhysicsObject::kCollisionObject;
  if (bothBodies) {
    // This call both tells the breakable of the contact and takes its answer on the response.
    if (Breakable* breakable = kovo::TypeCast<Breakable>(owner)) return breakable->OnContact(a, b);
  }
  if (owner == nullptr) return true;
  // Traffic is tested before racers, so an entity that is both follows the hook.
  if (IsTrafficCar(owner)) return hooks_ == nullptr || hooks_->TrafficNarrowRule(owner, a, b);
  if (RacerEntity* racer = kovo::TypeCast<RacerEntity>(owner)) return racer->EvaluatePairNarrow(a, b);
  return true;
}

void LevelCollisionFilter::OnCollisionEvent(physics::PhysicsContactInfo& contact) {
  // If both objects belong to one entity, it stands here twice and hears of the contact twice.
  GameEntity* owners[2] = {OwnerOf(contact.objectA), OwnerOf(contact.objectB)};
  for (GameEntity* owner : owners) {
    if (RacerEntity* racer = kovo::TypeCast<RacerEntity>(owner)) racer->OnCollision(contact);
  }
  for (GameEntity* owner : owners) {
    if (IsTrafficCar(owner) && hooks_ != nullptr) hooks_->OnTrafficContact(owner, contact);
  }
  for (GameEntity* owner : owners) {
    if (StuntInitiator* initiator = kovo::TypeCast<StuntInitiator>(owner)) {
      initiator->OnCollision(contact.objectA, contact.objectB);
    }
  }
}

}  // namespace kovo::cars
