// The drawn car's stunt step, its stunt triggers, the rail ride and what the stunts ask of it.

#include <cmath>

#include <algorithm>
#include <cfloat>
#include <climits>

#include "engine/core/log.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/spline_path.h"
#include "engine/anim/animation_mgr.h"
#include "engine/scene/model.h"
#include "game/app/game.h"
#include "game/app/model_utils.h"
#include "game/cars/car_def_entity.h"
#include "game/cars/car_effects.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_race_link.h"
#include "game/cars/car_sound_set.h"
#include "game/cars/car_stunt_link.h"
#include "game/cars/car_visual_entity.h"

#include "engine/core/log.h"
#include "game/cars/drive_modules.h"
#include "game/cars/score_sink.h"
#include "game/level/camera_rig.h"
#include "game/level/chunk_lane.h"
#include "game/level/stunt_initiator.h"
#include "game/level/track_chunk.h"
#include "game/level/track_chunk_sequencer.h"

namespace kovo::cars {
namespace {

// Initiators trigger within this height of the car, and this close to its line sideways.
constexpr float kTriggerHeight = 3.0f;
constexpr float kTriggerSideways = 1.0f;
// A lane change blocks an initiator's lane only when its start lies this far to the side.
constexpr float kLaneBlockSideways = 3.5f;
// Sound-group entries of the jumps: the start by the stunt list's length (0, 1, 2), the end.
constexpr int32_t kJumpStartSounds[3] = {17, 18, 19};
constexpr int32_t kJumpEndSound = 20;
// The rail ride's and the skate jump's camera shake of the player's car.
constexpr float kQteShake[4] = {0.5f, 10.0f, 1.0f, 25.0f};
constexpr int32_t kQteShakeMs = 2000;

// Undoes the chunk's placement: the offset from the chunk's position is turned back by the
// conjugate, which is the inverse rotation for a unit quaternion. Lane paths take points in this
// space, so a world position has to pass through here before a projection.
math::Vec3 ToChunkSpace(const TrackChunk& chunk, const math::Vec3& world) {
  return math::Quaternion::Rotate(math::Quaternion::Conjugate(chunk.GetRotation()), world - chunk.GetPosition());
}

// A zero, infinite or NaN length gives the zero vector instead of a division. Its dot product with
// any finite direction is 0, so the "ahead" tests below, which want more than 0, treat a point
// exactly at the car as not ahead.
math::Vec3 SafeNormalized(const math::Vec3& v) {
  const float length = v.Length();
  return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : math::Vec3();
}

// The vertical quarter turn that takes the lane's direction to its side.
math::Vec3 SideOf(const math::Vec3& direction) {
  // The quaternion is 90 degrees about z (sine and cosine of 45 degrees), so (0, -1, 0) becomes
  // (1, 0, 0). The caller takes the absolute value of the projection, so which side it points to
  // does not matter.
  return math::Quaternion::Rotate(math::Quaternion(0.0f, 0.0f, 0.70710677f, 0.70710677f), direction);
}

bool IsEnabled(const StuntInitiator& initiator) { return initiator.HasFlag(orlet::Entity::FlagEnabled); }

}  // namespace

namespace {
// Null until Set is called; the users in this namespace test the result of Get before each call on
// it.
CarStuntLink* stuntLink = nullptr;
}  // namespace

CarStuntLink* CarStuntLink::Get() { return stuntLink; }
void CarStuntLink::Set(CarStuntLink* link) { stuntLink = link; }

// The stunt step (update step 4).

void CarVisualEntity::StepStunt(uint32_t dtMs) {
  const NitroLadder* ladder = GetNitroLadder();
  if (ladder == nullptr || ladder->IsWaiting() || IsWrecked() || GetCarDef() == nullptr) return;
  // A model that holds an animation pauses the stunt step. Like the guards above, this returns
  // before reportedStuntKind_ is cleared, so the last reported kind stays as it was.
  if (model_ != nullptr && model_->GetAnimation() != nullptr) return;
  reportedStuntKind_ = 0;
  if (stuntSlot_.Get() == nullptr) return;
  reportedStuntKind_ = stuntSlot_.GetType();
  // A negative result leaves the motion state alone. Otherwise it is the state to enter next:
  // kStuntNone ends the stunt, another value chains straight into the stunt that follows.
  const int32_t next = stuntSlot_.Step(dtMs);
  if (next >= 0) {
    if (IsPlayer()) {
      // The end of the player's stunt, as the start is reported: landed, failed (the wrong jump's
      // fall) or handed to the stunt that follows.
      const int32_t was = reportedStuntKind_;
      if (next != kStuntNone) {
        kovo::log::Print("race: stunt %s ended (%s follows)", GetStuntTypeName(was), GetStuntTypeName(next));
      } else {
        kovo::log::Print("race: stunt %s ended (%s)", GetStuntTypeName(was), was == kStuntWrongJump ? "failed" : "landed");
      }
    }
    SetMotionState(next);
    // Read again because the slot may hold another stunt after the state change.
    reportedStuntKind_ = stuntSlot_.GetType();
  }
  // The state is read after a possible change above. The place reached on the rail is copied out
  // of the record because GetVisualOrientation looks up the path's tangent from the car's own rail
  // fields.
  if (GetMotionState() == kStuntSpline) {
    const StuntRecord& record = stuntSlot_.GetRecord();
    SetRailPlace(record.splineSegment, record.splineFraction);
  }
}

// Stunt triggers (update step 14).

void CarVisualEntity::ResetStuntTrigger() {
  // Puts the car back to unarmed: state C at 0 lets CheckRails arm a new initiator, and a zero
  // target is what CheckRails reads as no target.
  SetMotionState(kStuntNone);
  SetStateC(0);
  stuntSlot_.GetRecord().target = {};
}

// Position and target get the same place and the lane change span goes to 0, which ends a lane
// change in progress. The chunk index is not touched, so the chunk passed in must be the one the
// car is on. With no lane found nothing changes.
void CarVisualEntity::PutOnNearestLane(const TrackChunk& chunk) {
  int32_t segment = 0;
  float t = 0.0f;
  const int32_t lane = chunk.FindNearestLane(GetPosition(), &segment, &t);
  if (lane < 0) return;
  position_.lane = target_.lane = lane;
  position_.segment = target_.segment = segment;
  position_.t = target_.t = t;
  laneChangeSpan_ = 0.0f;
}

// Works in two halves. First it settles a stunt that is already armed (state C not 0) once its
// start point has been passed: drop it, or wait for the swipe. Then it looks for an initiator
// ahead on the car's lanes and arms at most one, filling the record's target and the trigger
// fields. A stunt dropped in the first half leaves the car free to arm another in the same step.
void CarVisualEntity::CheckRails() {
  const NitroLadder* ladder = GetNitroLadder();
  if (IsWrecked() || (ladder != nullptr && ladder->IsWaiting())) return;
  const math::Vec3 laneDir = GetLaneForward();
  const math::Vec3 position = GetPosition();
  // This is a reference into the record, which both a reset and a new arming overwrite, so passed
  // is worked out here before either can happen.
  const math::Vec3& point = stuntSlot_.GetRecord().target;
  // Passed means level with the car or behind it along the lane. With laneDir (0, -1, 0), the car
  // at y = 10 and the point at y = 12, the product is -2, so the point is passed; at y = 8 it is
  // +2 and still ahead.
  const bool passed = !(point == math::Vec3()) && math::Dot(point - position, laneDir) <= 0.0f;
  if (GetStateC() != 0 && passed) {
    const int32_t armed = GetStateC();
    if (GetMotionState() != kStuntNone) {
      // The rail ride starts at the car's own place, so it is passed at once: a script's ride
      // is not an armed stunt the car failed to take off for.
      const bool railRide = GetMotionState() == kStuntSpline;
      // While a motion state runs, the armed stunt is kept for the values 5, 7 and 8, for a car
      // that met a ramp since the last arming (onTrigger_), and for the rail ride.
      if (armed != 5 && armed != 7 && armed != 8 && !onTrigger_ && !railRide) ResetStuntTrigger();
    } else if (armed == 5) {
      // With no stunt running, the value 5 is dropped without a wait for the swipe, and the return
      // keeps this step from arming anything else.
      ResetStuntTrigger();
      return;
    } else {
      // Nothing on the car entity lets it skip the swipe: every armed car waits for one.
      SetMotionState(kStuntWaitingSwipe);
    }
  }

  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (sequencer == nullptr) return;
  TrackChunk* chunk = sequencer->GetChunk(GetTrackPosition().chunk);
  TrackChunk* next = sequencer->GetChunk(GetTrackPosition().chunk + 1);
  // Both chunks are needed, because the search below runs on from the car's chunk into the next
  // one. At the end of the loaded track nothing is armed.
  if (chunk == nullptr || next == nullptr) return;

  const CarPhysicsBody* body = GetBody();
  const bool ramp = body != nullptr && body->HasWheelOnRamp();
  // A wheel on a ramp counts as being on the stunt's line: it lifts the sideways limit further
  // down. onTrigger_ stays set after the wheel leaves the ramp, until an initiator is armed.
  if (ramp) {
    if (GetMotionState() == kStuntNone) PutOnNearestLane(*chunk);
    onTrigger_ = true;
  }

  const float speed = GetSpeed();
  // During a lane change the lanes between the two ends are searched as well: going from lane 3 to
  // lane 1 checks 1, 2 and 3 in that order. Without a change it is a single lane.
  const int32_t low = std::min(GetTrackPosition().lane, GetTargetPosition().lane);
  const int32_t high = std::max(GetTrackPosition().lane, GetTargetPosition().lane);
  for (int32_t lane = low; lane <= high; ++lane) {
    StuntInitiator* ahead = nullptr;
    for (const TrackChunk* source : {static_cast<const TrackChunk*>(chunk), static_cast<const TrackChunk*>(next)}) {
      for (StuntInitiator* initiator : source->GetLaneStunts(lane)) {
        if (initiator == nullptr || !IsEnabled(*initiator)) continue;
        // The first enabled initiator whose start lies ahead is taken, not the nearest one, so the
        // order of the chunk's list decides, with the current chunk before the next.
        if (math::Dot(SafeNormalized(initiator->GetStuntStart() - GetPosition()), laneDir) <= 0.0f) continue;
        ahead = initiator;
        break;
      }
      if (ahead != nullptr) break;
    }
    if (ahead == nullptr) continue;
    const StuntInitiatorDef* def = ahead->GetDefinition();
    // The activation distance depends on the car's speed. An initiator without a definition gets a
    // radius of 0 and so cannot arm, since a start at the car itself was skipped above.
    const float radius = def != nullptr ? def->GetActivationDist().Evaluate(speed) : 0.0f;
    const math::Vec3 toStart = ahead->GetStuntStart() - GetPosition();
    const bool near = math::Dot(toStart, toStart) <= radius * radius;
    const bool level = std::fabs(ahead->GetPosition().z - GetPosition().z) < kTriggerHeight;
    if (!near || !level || GetStateC() != 0) continue;
    const float sideways = std::fabs(math::Dot(toStart, SideOf(laneDir)));
    // The initiator itself is already level or behind while its start point is still ahead, and
    // the car is on its line: the car is snapped to the lane before the stunt is armed.
    if (math::Dot(SafeNormalized(ahead->GetPosition() - GetPosition()), laneDir) <= 0.0f &&
        sideways < kTriggerSideways) {
      PutOnNearestLane(*chunk);
    }
    // This ends the whole search and not just this lane: once a close initiator is found too far
    // to the side, lanes with a higher number are not tried in this step. The negated form also
    // returns when sideways is NaN.
    if (!ramp && !(sideways < kTriggerSideways)) return;

    // The conditional yields a temporary String, whose life the reference extends to the end of
    // the loop body, so c_str() below stays valid.
    const String& name = def != nullptr ? def->GetName() : String();
    const int32_t stunt = StuntForInitiator(static_cast<int32_t>(ahead->GetType()), name.c_str());
    stuntSlot_.GetRecord().target = ahead->GetStuntStart();
    onTrigger_ = false;
    stuntValue_ = ahead->GetStuntValue();
    squaredTriggerDistance_ = radius * radius;
    // The pointer is kept with the car's chunk index because the chunk may be gone later;
    // PlayStuntParticle uses the index to check that the initiator still exists.
    triggerInitiator_ = ahead;
    triggerChunk_ = GetTrackPosition().chunk;
    if (physics::PhysicsRigidBody* rigid = GetRigidBody()) {
      // Turns the whole velocity onto the lane and keeps its size: (3, 4, 0) has length 5, so the
      // body leaves at 5 along laneDir. Sideways and vertical motion go into the forward speed.
      rigid->SetLinearVelocity(laneDir * rigid->GetLinearVelocity().Length());
    }
    SetStateC(stunt);
    if (stunt != kStuntTwisterLeft) {
      const bool changing = GetActiveLaneChangeSpan() > 0.0f;
      // The car is moved to the initiator's lane unless it is already settled there or on its way
      // to it from there. Changing from lane 1 to 2, an initiator on 2 puts the car on 2 at once,
      // and one on 1 calls it back to 1. If the projection fails, the car keeps its lane but the
      // stunt stays armed.
      if (lane != GetTrackPosition().lane || (changing && lane != GetTargetPosition().lane)) {
        const ChunkLane* path = GetChunkLane(chunk, lane);
        int32_t segment = 0;
        float t = 0.0f;
        float distance = FLT_MAX;
        if (path != nullptr && path->Project(ToChunkSpace(*chunk, GetPosition()), &segment, &t, &distance)) {
          position_.lane = target_.lane = lane;
          position_.segment = target_.segment = segment;
          position_.t = target_.t = t;
          laneChangeSpan_ = 0.0f;
        }
      }
    }
    return;
  }
}

// Lane blocks.

void CarVisualEntity::ClearLaneBlocks() {
  // Lifts the blocks that BlockLaneAhead may have set, on the player's current lane in this chunk
  // and the next. It needs both chunks, and it does not look at the target lane.
  if (!IsPlayer()) return;
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (sequencer == nullptr) return;
  TrackChunk* chunk = sequencer->GetChunk(GetTrackPosition().chunk);
  TrackChunk* next = sequencer->GetChunk(GetTrackPosition().chunk + 1);
  if (chunk == nullptr || next == nullptr) return;
  for (const TrackChunk* source : {static_cast<const TrackChunk*>(chunk), static_cast<const TrackChunk*>(next)}) {
    for (StuntInitiator* initiator : source->GetLaneStunts(GetTrackPosition().lane)) {
      if (initiator != nullptr) initiator->SetLaneBlockInWorld(false);
    }
  }
}

// The first initiator on the given lane whose start lies ahead decides alone: its block is set if
// it is close enough and far enough to the side, and the search returns either way. Initiators
// further on are therefore not looked at, and disabled ones count too.
void CarVisualEntity::BlockLaneAhead(const TrackChunk& chunk, int32_t lane) {
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  const TrackChunk* next = sequencer != nullptr ? sequencer->GetChunk(GetTrackPosition().chunk + 1) : nullptr;
  const ChunkLane* newLane = GetChunkLane(&chunk, lane);
  ext::SplinePath* path = newLane != nullptr ? newLane->GetPath() : nullptr;
  // The new lane's direction at the car.
  math::Vec3 direction = GetLaneForward();
  if (path != nullptr) {
    int32_t segment = 0;
    float t = 0.0f;
    path->FindClosestPoint(ToChunkSpace(chunk, GetPosition()), &segment, &t);
    math::Quaternion local;
    path->GetRotation(&local, segment, t);
    // The path's rotation is local to the chunk, so the chunk's rotation is applied on top of it.
    // Without a path the current lane's direction stands in.
    direction = math::Quaternion::Rotate(math::Quaternion::Multiply(chunk.GetRotation(), local), math::Vec3::Forward);
  }
  const math::Vec3 side = SafeNormalized(math::Cross(math::Vec3::Up, GetLaneForward()));
  const float speed = GetSpeed();
  for (const TrackChunk* source : {&chunk, next}) {
    if (source == nullptr) continue;
    for (StuntInitiator* initiator : source->GetLaneStunts(lane)) {
      if (initiator == nullptr) continue;
      const math::Vec3 toStart = initiator->GetStuntStart() - GetPosition();
      if (!(math::Dot(SafeNormalized(toStart), direction) > 0.0f)) continue;
      const StuntInitiatorDef* def = initiator->GetDefinition();
      const float reach = def != nullptr ? def->GetBlockLaneDist().Evaluate(speed) : 0.0f;
      // The reach is measured in a straight line, not along the lane. A start 20 ahead and 4 to
      // the side is about 20.4 away, so a reach of 20 leaves the lane open and 21 blocks it; at 3
      // to the side it stays open in both cases.
      if (toStart.Length() <= reach && std::fabs(math::Dot(toStart, side)) > kLaneBlockSideways) {
        initiator->SetLaneBlockInWorld(true);
      }
      return;
    }
  }
}

// The stunts' calls on the cameras, the model and the game.

void CarVisualEntity::SwitchCarCamera(int32_t mode, int32_t blendMs) {
  // Cars other than the player's get a null level and fall through, as does a level whose rig is
  // not a CameraRig.
  GameLevel* level = IsPlayer() ? GameLevel::GetCurrent() : nullptr;
  auto* rig = level != nullptr ? dynamic_cast<CameraRig*>(level->GetCameraRig()) : nullptr;
  if (rig != nullptr) rig->GetDirector().SetCarCameraMode(mode, blendMs);
}

namespace {

const String& GrindInName() {
  // Built on the first call and kept for the rest of the program, so the returned reference stays
  // valid. Starting the clip and testing for it share this one name.
  static const String kName("grinding_in.anim");
  return kName;
}

}  // namespace

bool CarVisualEntity::StartGrindIn() {
  // Checks that the clip is available before touching the model; on false nothing has changed and
  // the caller has to go on without the animation.
  if (model_ == nullptr || anim::AnimationMgr::GetInstance().Get(GrindInName()) == nullptr) return false;
  orlet::AnimationPlayback playback;
  playback.loop = 1;
  SetAnimation(GrindInName(), playback);
  model_->GetPlayer()->SetFrame(0);
  model_->GetPlayer()->playing = 1;
  return true;
}

bool CarVisualEntity::IsGrindInPlaying() const {
  const anim::Animation* animation = model_ != nullptr ? model_->GetAnimation() : nullptr;
  return animation != nullptr && animation->GetName() == GrindInName() && model_->GetPlayer()->playing != 0;
}

// Moves the physics body to the animated "Car" node, the opposite direction to
// SyncWithCollisionBox, which moves the entity to the body. Velocities are left alone.
void CarVisualEntity::PlaceBodyAtGrindNode() {
  scene::Node* node = model_ != nullptr ? model_->FindNode(String("Car")) : nullptr;
  physics::PhysicsRigidBody* rigid = GetRigidBody();
  if (node == nullptr || rigid == nullptr) return;
  rigid->SetPosition(node->GetWorldPosition());
  rigid->SetRotation(node->GetWorldRotation());
}

void CarVisualEntity::FinishGrindIn() {
  if (model_ == nullptr || model_->GetAnimation() == nullptr) return;
  // The entity is synced while the animation is still set on the model; only then is the player
  // stopped and the name emptied.
  ModelUtils::SyncEntityToCarNode(this, model_);
  model_->GetPlayer()->playing = 0;
  SetAnimationName(String());
}

void CarVisualEntity::ShowGrindZone(bool perfect) {
  if (options_.carEffects && effects_ != nullptr) effects_->SetSlideQuality(perfect);
}

void CarVisualEntity::EaseTimeBack(int32_t ms) {
  // A negative time is raised to 0 before the cast, since -1 as an unsigned value would be
  // 4294967295 milliseconds.
  if (Game* game = Game::Get()) game->StartSlowMotion(1.0f, static_cast<uint32_t>(std::max(ms, 0)), 0);
}

// The stunt particle of the initiator that armed the stunt, while its chunk still holds it.

void CarVisualEntity::PlayStuntParticle() {
  // Until a list is found to hold it, the pointer is compared but not followed, because its chunk
  // may have been removed. The two chunks searched are the ones CheckRails could have armed from.
  if (triggerInitiator_ == nullptr) return;
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  const TrackChunk* chunk = sequencer != nullptr ? sequencer->GetChunk(triggerChunk_) : nullptr;
  const TrackChunk* next = sequencer != nullptr ? sequencer->GetChunk(triggerChunk_ + 1) : nullptr;
  for (const TrackChunk* source : {chunk, next}) {
    if (source == nullptr) continue;
    for (int32_t lane = kFirstLane; lane <= kLastLane; ++lane) {
      const std::vector<StuntInitiator*>& list = source->GetLaneStunts(lane);
      if (std::find(list.begin(), list.end(), triggerInitiator_) != list.end()) {
        triggerInitiator_->StartParticle();
        return;
      }
    }
  }
  // The chunk went with its initiators: the pointer is no longer ours to use.
  triggerInitiator_ = nullptr;
}

// The rail ride.

void CarVisualEntity::EnterRailState(ChunkLane* path, ChunkLane* alternatePath, const math::Vec3& target, float value) {
  if (GetMotionState() == kStuntSpline) return;
  // The alternate path is taken when the prompt was shown and not completed; a completed prompt,
  // or none at all, gives the main path. This must be read before qtePromptShown_ is cleared
  // below. The chosen path may be null.
  railPath_ = qtePromptShown_ && !qtePromptDone_ ? alternatePath : path;
  if (CarStuntLink* link = CarStuntLink::Get()) link->HideQtePrompt();
  qtePromptShown_ = false;
  if (railPath_ != nullptr) {
    if (const TrackChunk* chunk = GetCurrentChunk()) railPath_->Rebase(target, chunk->GetPosition());
  }
  ClearStuntPath();
  ClearStuntMotion();
  GetLinearVelocity(&stuntStartVelocity_);
  stuntStartRotation_ = GetRotation();
  stuntStartPosition_ = GetPosition();
  StuntRecord& record = stuntSlot_.GetRecord();
  // The target is the car's own place, so CheckRails gets a dot product of about 0 and can see it
  // as passed at once; its rail ride exception keeps the ride from being reset.
  record.target = GetPosition();
  railValue_ = value;
  record.splinePath = railPath_;
  // The script's duration in whole milliseconds; anything outside that range blends at once.
  record.splineBlendTime = std::isfinite(value) && value > 0.0f && value < static_cast<float>(INT_MAX)
                               ? static_cast<int32_t>(value)
                               : 0;
  railSegment_ = 0;
  railT_ = 0.0f;
  stuntBlend_ = kovo::SmoothedFloat(0.0f, 300);
  stuntBlend_.SetTarget(1.0f);
  SetMotionState(kStuntSpline);
  // A state C other than 0 keeps CheckRails from arming an initiator during the ride.
  SetStateC(1);
  if (IsPlayer()) StartStuntShake(kQteShake[0], kQteShake[1], kQteShake[2], kQteShake[3], kQteShakeMs);
}

void CarVisualEntity::SetRailPlace(int32_t segment, float t) {
  railSegment_ = segment;
  railT_ = t;
}

math::Quaternion CarVisualEntity::GetVisualOrientation() const {
  ext::SplinePath* path = railPath_ != nullptr ? railPath_->GetPath() : nullptr;
  if (GetMotionState() != kStuntSpline || path == nullptr) return CarEntity::GetAuxRotation();
  math::Vec3 direction;
  path->GetTangent(&direction, railSegment_, railT_);
  // The previous result goes in as well as the tangent, so the answer depends on the calls before
  // it, and this const method writes railOrientation_ each time it gets this far.
  railOrientation_ = RailOrientation(direction, railOrientation_);
  return railOrientation_;
}

// Jumps.

int32_t CarVisualEntity::OnJump(bool start) {
  // Other cars get neither HUD calls, sounds nor the aerial effect from here, and 0 as the result.
  if (!IsPlayer()) return 0;
  CarStuntLink* link = CarStuntLink::Get();
  if (link != nullptr) link->OnHudJump(start);
  if (start) {
    const int32_t state = GetMotionState();
    if (state == kStuntTwisterLeft || state == kStuntTwisterRight || state == kStuntBarrelRollLeft ||
        state == kStuntBarrelRollRight) {
      if (CarRaceLink* race = CarRaceLink::Get()) race->PlaySound("ev_corkscrew_jump_short", GetPosition());
    }
    if (link != nullptr) {
      const int32_t count = link->GetStuntListCount();
      // The count is the index into the start sounds, with negative counts raised to 0. A list of
      // 3 or more plays no start sound, which also keeps the index inside the table.
      if (count <= 2) link->PlaySoundGroupEntry(kJumpStartSounds[std::max(count, 0)], GetPosition());
    }
  } else if (link != nullptr) {
    link->PlaySoundGroupEntry(kJumpEndSound, GetPosition());
    link->OnJumpEnded();
  }
  return options_.carEffects && effects_ != nullptr ? effects_->PlayAerial(start) : 0;
}

// What the stunts ask of the car.

void CarVisualEntity::SetStuntPosition(const math::Vec3& position) { SetPosition(position); }

void CarVisualEntity::SetStuntRotation(const math::Quaternion& rotation) { SetRotation(rotation); }

void CarVisualEntity::SyncWithCollisionBox() {
  const physics::PhysicsRigidBody* rigid = GetRigidBody();
  if (rigid != nullptr) SetPositionRotation(rigid->GetPosition(), rigid->GetRotation());
}

math::Vec3 CarVisualEntity::GetStuntVelocity() const { return GetVelocity(); }

math::Vec3 CarVisualEntity::GetLaneForward() {
  math::Quaternion rotation;
  GetLaneRotation(&rotation);
  return SafeNormalized(math::Quaternion::Rotate(rotation, math::Vec3::Forward));
}

math::Quaternion CarVisualEntity::GetLaneRotationNow() {
  math::Quaternion rotation;
  GetLaneRotation(&rotation);
  return rotation;
}

void CarVisualEntity::SetStuntSpeed(float kmh) {
  physics::PhysicsRigidBody* rigid = GetRigidBody();
  if (rigid == nullptr || !std::isfinite(kmh)) return;
  const math::Vec3 velocity = rigid->GetLinearVelocity();
  // A car standing still is sent along its lane.
  math::Vec3 direction = SafeNormalized(velocity);
  // SafeNormalized gives exactly the zero vector for a body at rest, so this comparison is
  // reliable.
  if (direction == math::Vec3()) direction = GetLaneForward();
  // 3.6 turns km/h into metres per second: 90 km/h is 25 m/s.
  rigid->SetLinearVelocity(direction * (kmh / 3.6f));
}

void CarVisualEntity::SetBodyVelocities(const math::Vec3& linear, const math::Vec3& angular) {
  physics::PhysicsRigidBody* rigid = GetRigidBody();
  if (rigid == nullptr) return;
  rigid->SetLinearVelocity(linear);
  rigid->SetAngularVelocity(angular);
}

bool CarVisualEntity::IsOnGround() const {
  for (const CarWheelRecord& wheel : GetWheelRecords()) {
    if (wheel.contact) return true;
  }
  return false;
}

// One wheel in contact is enough whatever the distance. Without contact the body's smallest ground
// distance decides, and without a body the answer is false.
bool CarVisualEntity::IsWheelNearGround(float metres) const {
  const CarPhysicsBody* body = GetBody();
  return IsOnGround() || (body != nullptr && body->GetMinGroundDistance() <= metres);
}

math::Vec3 CarVisualEntity::GetBodyExtents() const {
  math::Vec3 size;
  GetCarDimensions(&size);
  return size;
}

void CarVisualEntity::OnStuntResult(bool success) {
  // The jump's own reaction: the HUD, the stunt sounds and the aerial or failed-aerial effect.
  OnJump(success);
  if (success || !IsPlayer()) return;
  // Reached for the player's failed stunts alone. OnJump(false) above has by then run the same end
  // sound and OnJumpEnded call as the normal end of a jump.
  if (ScoreSink* sink = ScoreSink::Get()) sink->OnWrongJump();
}

void CarVisualEntity::OnStuntLanded(int32_t rating) {
  (void)rating;
  StartLandingEffects();
}

float CarVisualEntity::GetDefValue(const char* key, float fallback) const {
  return GetCarDefStuntValue(GetCarDef(), key, fallback);
}

bool CarVisualEntity::GetChunkPoint(float advance, math::Vec3* point) {
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  // AdvanceRacer is called only when the car's chunk is still held; on false the point is left
  // unwritten.
  if (sequencer == nullptr || sequencer->GetChunk(GetTrackPosition().chunk) == nullptr) return false;
  sequencer->AdvanceRacer(point, this, advance);
  return true;
}

int32_t CarVisualEntity::GetFirstChunkIndex() const {
  const TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  return sequencer != nullptr ? sequencer->GetFirstIndex() : -1;
}

void CarVisualEntity::StartStuntShake(float amplitudeB, float frequencyB, float amplitudeA, float frequencyA,
                                      int32_t ms) {
  if (!IsPlayer()) return;
  if (CarRaceLink* link = CarRaceLink::Get()) link->StartCameraShake(amplitudeB, frequencyB, amplitudeA, frequencyA, ms);
}

void CarVisualEntity::PlayStuntSound(const char* event) {
  if (CarRaceLink* link = CarRaceLink::Get()) link->PlaySound(event, {});
}

void CarVisualEntity::SetGrindSound(bool on) {
  if (soundSet_ == nullptr) return;
  if (on) {
    soundSet_->SetGrindLevel(1.0f);
  } else {
    soundSet_->EndGrind();
  }
}

void CarVisualEntity::SetSoundNeedle(float needle) {
  // Kept even without a sound set. The level it sends is the same one that SetGrindSound(true)
  // puts at 1, so the later call of the two wins.
  soundNeedle_ = needle;
  if (soundSet_ != nullptr) soundSet_->SetGrindLevel(needle);
}

void CarVisualEntity::SetTwoWheelsSound(bool on) {
  if (soundSet_ == nullptr) return;
  if (on) {
    soundSet_->StartTwoWheels();
  } else {
    soundSet_->EndTwoWheels();
  }
}

void CarVisualEntity::AddBodySpin(const math::Vec3& spin) {
  if (physics::PhysicsRigidBody* rigid = GetRigidBody()) rigid->SetAngularVelocity(rigid->GetAngularVelocity() + spin);
}

void CarVisualEntity::WreckFromStunt() {
  // A car that is already wrecked has the wrecked state applied again directly; otherwise the
  // wreck is requested as a crash.
  if (IsWrecked()) {
    SetWrecked(true);
  } else {
    RequestWreck(kWreckCrash);
  }
}

}  // namespace kovo::cars
