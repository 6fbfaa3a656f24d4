#pragma once

// The level's answer to the physics world for every pair of objects: whether they may collide
// at all (broad), whether a touching pair gets a contact response (narrow), and who hears of
// each contact. Car chassis stay off the track chunks' own geometry (the raycast wheels carry
// the cars), triggers choose by their client mask which objects set them off, and racers,
// breakables, traffic and stunt initiators decide the rest. The level makes one, installs it
// as its world's contact listener and tells it the player's car.

#include <cstdint>

#include "engine/ext/physics_world.h"

class GameEntity;

namespace kovo::cars {

class CarEntity;

// The rules of the objects whose classes live above this library (traffic cars); the race
// installs them. Without them traffic keeps every pair and hears of no contact.
class CollisionFilterHooks {
 public:
  virtual ~CollisionFilterHooks() = default;
  // The traffic car's narrow rule for its object a against b.
  virtual bool TrafficNarrowRule(GameEntity* traffic, physics::PhysicsObject* a, physics::PhysicsObject* b) {
    (void)traffic, (void)a, (void)b;
    return true;
  }
  virtual void OnTrafficContact(GameEntity* traffic, physics::PhysicsContactInfo& contact) {
    (void)traffic, (void)contact;
  }
};

class LevelCollisionFilter : public physics::PhysicsContactListener {
 public:
  // Trigger client mask bits.
  static constexpr uint32_t kClientPlayer = 1;
  static constexpr uint32_t kClientOtherRacers = 2;
  static constexpr uint32_t kClientCameras = 4;
  static constexpr uint32_t kClientTraffic = 8;

  virtual ~LevelCollisionFilter() = default;

  virtual bool EvaluateBroad(physics::PhysicsObject* a, physics::PhysicsObject* b);
  virtual bool EvaluateNarrow(physics::PhysicsObject* a, physics::PhysicsObject* b);
  // Racers first, then traffic, then stunt initiators, each for the first then the second owner.
  virtual void OnCollisionEvent(physics::PhysicsContactInfo& contact);

  bool ShouldPairCollide(physics::PhysicsObject* a, physics::PhysicsObject* b) override { return EvaluateBroad(a, b); }
  bool ShouldCollide(physics::PhysicsObject* a, physics::PhysicsObject* b) override { return EvaluateNarrow(a, b); }
  void OnContactAdded(physics::PhysicsContactInfo& info) override { OnCollisionEvent(info); }

  void SetPlayerCar(GameEntity* car) { playerCar_ = car; }
  GameEntity* GetPlayerCar() const { return playerCar_; }
  void SetHooks(CollisionFilterHooks* hooks) { hooks_ = hooks; }

  // Whether an entity's record class is the track chunk's.
  static bool IsTrackChunkOwner(const GameEntity* entity);
  // The game entity owning a physics object, or null.
  static GameEntity* OwnerOf(const physics::PhysicsObject* object);
  static bool IsTrafficCar(const GameEntity* entity);

 private:
  bool Rule(physics::PhysicsObject* a, physics::PhysicsObject* b);
  bool NarrowRule(physics::PhysicsObject* a, physics::PhysicsObject* b);

  GameEntity* playerCar_ = nullptr;
  CollisionFilterHooks* hooks_ = nullptr;
};

}  // namespace kovo::cars
