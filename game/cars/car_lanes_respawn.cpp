// The drawn car's lane changes, its collisions and sensor contacts, and its respawn.

#include <cmath>

#include "engine/ext/physics_object.h"
#include "game/app/model_utils.h"
#include "game/cars/car_effects.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/car_visual_entity.h"
#include "game/cars/car_visual_filters.h"
#include "game/level/chunk_lane.h"
#include "game/level/chunk_logic.h"
#include "game/level/track_chunk.h"

namespace kovo::cars {

// The base class decides whether the change is accepted. The lane-change sound is raised after
// that, so a refused request stays silent.
bool CarVisualEntity::ChangeLane(int32_t direction, float span, bool force) {
  const bool accepted = CarEntity::ChangeLane(direction, span, force);
  if (accepted && soundSet_ != nullptr) soundSet_->SetLaneChange(true);
  return accepted;
}

// A contact that does not involve this car's own body, or whose other side is null or static, ends
// here: the base handler does not run and hitCar_ keeps its value.
void CarVisualEntity::OnCollision(kovo::physics::PhysicsContactInfo& contact) {
  physics::PhysicsRigidBody* body = GetRigidBody();
  physics::PhysicsObject* other = nullptr;
  if (contact.objectA == body) {
    other = contact.objectB;
  } else if (contact.objectB == body) {
    other = contact.objectA;
  } else {
    return;
  }
  if (other == nullptr || IsStaticBody(other)) return;
  CarEntity::OnCollision(contact);
  hitCar_ = true;
}

// Anything that is not a rigid body counts as static. The kind test has to come before the
// downcast, which is valid for rigid bodies only.
bool CarVisualEntity::IsStaticBody(const physics::PhysicsObject* object) {
  if (object->GetKind() != physics::PhysicsObject::kRigidBody) return true;
  return static_cast<const physics::PhysicsRigidBody*>(object)->GetMotionType() == physics::PhysicsRigidBody::kStatic;
}

void CarVisualEntity::OnSensorContact(GameEntity* entity, kovo::physics::PhysicsObject* a,
                                      kovo::physics::PhysicsObject* b,
                                      const kovo::physics::PhysicsContactManifold* contact) {
  if (!drivingActive_) return;
  CarEntity::OnSensorContact(entity, a, b, contact);
  physics::PhysicsRigidBody* body = GetRigidBody();
  // Only the player's car runs the effects' update, which empties the queue.
  if (options_.carEffects && effects_ != nullptr && IsPlayer() && contact != nullptr && (a == body || b == body)) {
    effects_->OnChassisContact(body, *contact);
  }
}

void CarVisualEntity::Respawn(const kovo::math::Vec3& position, float speed, int32_t invulnerableMs) {
  CarEntity::Respawn(position, speed, invulnerableMs);
  if (soundSet_ != nullptr) soundSet_->RequestReset();
  if (options_.carEffects && effects_ != nullptr) effects_->ResetOnRespawn();
  // Runs when driving was off before the respawn: the old steering input is dropped and the body's
  // rays get the driving mask back.
  if (!drivingActive_) {
    SetSteerInput(0.0f);
    drivingActive_ = true;
    if (CarPhysicsBody* body = GetBody()) body->SetRayCollisionFilter(kRayGroup, kRayMaskDriving);
  }
  RacerEntity::SetOnAir(0.0f);
  qtePromptShown_ = false;
  ModelUtils::SyncEntityToCarNode(this, model_);
}

// More than a query: a granted change also calls BlockLaneAhead on the new lane, except during the
// two twister stunts. Direction 0 means one lane down, any other value one lane up.
bool CarVisualEntity::CanChangeLane(int32_t direction) {
  TrackChunk* chunk = GetCurrentChunk();
  const TrackPosition& position = GetTrackPosition();
  const ChunkLane* lane = chunk != nullptr ? GetChunkLane(chunk, position.lane) : nullptr;
  if (lane == nullptr) return false;
  // A logic segment open to the player says which ways it may be left.
  const auto allows = [direction](const ChunkLane* from, int32_t segment, float t) {
    const ChunkLaneLogicSegment* logic = from->FindLogicSegmentAt(segment, t);
    // No logic segment, or one not open to the player, sets no limit.
    if (logic == nullptr || !logic->availableForPlayer) return true;
    return direction != 0 ? logic->canSwitchToRight : logic->canSwitchToLeft;
  };
  if (!allows(lane, position.segment, position.t)) return false;
  int32_t from = position.lane;
  // With a change already running, the next lane counts from its target. A car in lane 2 moving to
  // lane 3 with direction 1 asks for lane 4, and lane 3's segment must allow leaving too.
  if (std::fabs(GetActiveLaneChangeSpan()) > math::kFloatEpsilon) {
    const TrackPosition& target = GetTargetPosition();
    const ChunkLane* targetLane = GetChunkLane(chunk, target.lane);
    if (targetLane != nullptr && !allows(targetLane, target.segment, target.t)) return false;
    from = target.lane;
  }
  const int32_t next = direction == 0 ? from - 1 : from + 1;
  // The range test comes first, so GetChunkLane is not asked for a lane outside the road.
  if (next < kFirstLane || next > kLastLane) return false;
  const ChunkLane* nextLane = GetChunkLane(chunk, next);
  if (nextLane == nullptr || !nextLane->IsAvailableForPlayer(GetPosition())) return false;
  if (GetMotionState() == kStuntTwisterLeft || GetMotionState() == kStuntTwisterRight) return true;
  BlockLaneAhead(*chunk, next);
  return true;
}

}  // namespace kovo::cars
