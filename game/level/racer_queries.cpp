#include "game/level/racer_queries.h"

#include "game/level/game_entity.h"

float RacerSpeedKmh(GameEntity* car) {
  (void)car;
  return 0.0f;
}

kovo::physics::PhysicsRigidBody* RacerBody(GameEntity* car) {
  (void)car;
  return nullptr;
}

void RacerOnBreak(GameEntity* car, const BreakableDef& definition) {
  (void)car;
  (void)definition;
}

void RacerWhileBroken(GameEntity* car, const BreakableDef& definition, ps::ParticleSystem* carEffect) {
  (void)car;
  (void)definition;
  (void)carEffect;
}
