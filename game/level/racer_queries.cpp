/*
 * Answers speed and chassis questions about a car entity by casting it to RacerEntity, and applies
 * what breaking a breakable does to that car. An entity that fails the cast gets 0, null or no
 * effect. RacerOnBreak settles the gains and losses of the break itself, RacerWhileBroken keeps
 * the effect and push going, and both take their amounts from the BreakableDef.
 */
#include "game/level/racer_queries.h"

#include "engine/core/log.h"
#include "engine/ext/physics_object.h"
#include "engine/ps/particle_system.h"
#include "game/level/breakable.h"
#include "game/level/racer_entity.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

float RacerSpeedKmh(GameEntity* car) {
  const RacerEntity* racer = kovo::TypeCast<RacerEntity>(car);
  return racer != nullptr ? racer->GetSpeed() : 0.0f;
}

kovo::physics::PhysicsRigidBody* RacerBody(GameEntity* car) {
  const RacerEntity* racer = kovo::TypeCast<RacerEntity>(car);
  return racer != nullptr ? racer->GetRigidBody() : nullptr;
}

void RacerOnBreak(GameEntity* car, const BreakableDef& definition) {
  RacerEntity* racer = kovo::TypeCast<RacerEntity>(car);
  if (racer == nullptr) return;
  racer->MarkHitByPlayer();
  racer->ApplySpeedLoss(definition.slowSpeed);
  racer->AddNitro(definition.nitroGain, true);
  racer->PlayDestroyVoice();
  // Damage goes in as negative repair points: a damage of 20 adds -20.
  if (definition.overrideDamage) racer->AddRepairPoints(-definition.damage);
  kovo::log::Debug("race: %s breaks a breakable (speed -%.0f %%, nitro +%.0f)",
                   racer->IsPlayer() ? "the player's car" : "a racer", static_cast<double>(definition.slowSpeed * 100.0f),
                   static_cast<double>(definition.nitroGain));
}

void RacerWhileBroken(GameEntity* car, const BreakableDef& definition, ps::ParticleSystem* carEffect) {
  RacerEntity* racer = kovo::TypeCast<RacerEntity>(car);
  kovo::physics::PhysicsRigidBody* body = racer != nullptr ? racer->GetRigidBody() : nullptr;
  if (body == nullptr) return;
  // A running effect is left alone, so it is placed and given the car's velocity only when it
  // starts emitting.
  if (carEffect != nullptr && !carEffect->IsEmitting()) {
    Vec3 position = racer->GetPosition();
    Quaternion rotation = racer->GetRotation();
    if (!definition.playerCarEffectAttachNode.IsEmpty()) {
      racer->GetNodeTransform(definition.playerCarEffectAttachNode, &position, &rotation);
    }
    carEffect->SetPositionRotation(position, rotation);
    carEffect->SetVelocity(body->GetLinearVelocity());
    carEffect->Reset();
    carEffect->SetEmitting(true);
  }
  if (definition.explosion > 0.0f) {
    const Vec3 up = Quaternion::Rotate(body->GetRotation(), Vec3(0.0f, 0.0f, 1.0f));
    // Scaling by mass makes the push independent of the car's weight: an explosion of 3 on a mass
    // of 1200 gives an impulse of 3600, a speed change of 3.
    body->ApplyImpulse(up * (definition.explosion * body->GetMass()), Vec3());
    racer->SetTakedownPartner(racer);
  }
}
