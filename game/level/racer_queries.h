#pragma once

// What the world objects ask of a car entity: its speed, its chassis body and whether it is still
// a live car of the race.

namespace kovo::physics {
class PhysicsRigidBody;
}  // namespace kovo::physics

class GameEntity;

// The car's speed in km/h; 0 for an entity that is not a racer.
float RacerSpeedKmh(GameEntity* car);
// The car's chassis body, or null.
kovo::physics::PhysicsRigidBody* RacerBody(GameEntity* car);

class BreakableDef;
namespace ps {
class ParticleSystem;
}  // namespace ps

// The rewards of a car that broke a breakable: hit by the player, speed loss, nitro, the destroy
// voice line and, with "OverrideDamage", the damage.
void RacerOnBreak(GameEntity* car, const BreakableDef& definition);
// Each frame while the breakable stays broken: the car effect particle at the car and the push,
// with which the car's wreck listeners hear of a takedown of the car itself.
void RacerWhileBroken(GameEntity* car, const BreakableDef& definition, ps::ParticleSystem* carEffect);
