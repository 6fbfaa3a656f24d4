// The car's contacts: the pair rules the level collision filter asks, the classification and
// outcome of a contact, wrecks and their listeners, invulnerability and respawning.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/log.h"
#include "engine/ext/physics_object.h"
#include "engine/ext/physics_shape.h"
#include "engine/ext/physics_world.h"
#include "game/app/debug_settings.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_physics_body.h"
#include "game/cars/car_race_link.h"
#include "game/cars/level_collision_filter.h"
#include "game/level/physics_material.h"
#include "game/level/track_chunk.h"
#include "game/level/unbreakable.h"

namespace kovo::cars {

using math::Quaternion;
using math::Vec3;

namespace {

constexpr int32_t kWallFirst = 20;
constexpr int32_t kWallLast = 30;
constexpr int32_t kLaneBarrier = 17;
constexpr int32_t kNeverFlipBits = 0x3400;
constexpr int32_t kRacerKindA = 31;
constexpr int32_t kRacerKindB = 32;
// How far ahead (lane frame) a car hit by a racer from behind stands.
constexpr float kRacerBehind = 3.85f;
// A knocked racer is knocked again only after this pause.
constexpr int64_t kKnockPauseMs = 3000;
// The race's state of a racer that was taken down.
constexpr int32_t kRacerTakenDown = 3;
// The owned car's item that counts its acceleration upgrades.
constexpr int32_t kAccelerationUpgradeItem = 2;

// The low byte of the flags is the surface kind; the bits above it carry further properties.
int32_t SurfaceKind(int32_t flags) { return flags & 0xFF; }
bool IsWall(int32_t flags) { return SurfaceKind(flags) >= kWallFirst && SurfaceKind(flags) <= kWallLast; }
// Masking off the two lowest bits leaves kinds 0 to 19 below the limit: 19 becomes 16 and passes,
// 20 stays 20 and fails. The lane barrier, 17, therefore counts as ground-like.
bool IsGroundLike(int32_t flags) { return (flags & 0xFC) < 20; }

// The surface flags of a body: its shape's material.
int32_t SurfaceOf(const physics::PhysicsObject* object) {
  const physics::PhysicsShape* shape = object != nullptr ? object->GetShape() : nullptr;
  // The fallback of -1 has a low byte of 255, so a body without a shape is neither wall nor
  // ground-like.
  return shape != nullptr ? shape->GetDefaultMaterial() : -1;
}

bool HasClassKey(const GameEntity* entity, const char* key) {
  return entity != nullptr && entity->GetClassName() == key;
}

}  // namespace

// Yields null for anything that is not an Unbreakable, so callers test the result before using it.
PlayerDamager* CarEntity::DamagerOf(GameEntity* entity) {
  Unbreakable* obstacle = kovo::TypeCast<Unbreakable>(entity);
  return obstacle != nullptr ? obstacle->GetPlayerDamager() : nullptr;
}

std::vector<CarEntity*>& CarEntity::LiveCars() {
  // A static inside the function is built on first use, so the list exists however early the first
  // car registers.
  static std::vector<CarEntity*> cars;
  return cars;
}

void CarEntity::RegisterLive() {
  LiveCars().push_back(this);
  GameEntity::SetDestroyedHook(&CarEntity::ForgetEntity);
}

void CarEntity::UnregisterLive() {
  std::vector<CarEntity*>& cars = LiveCars();
  cars.erase(std::remove(cars.begin(), cars.end(), this), cars.end());
  for (CarEntity* car : cars) {
    // Other cars may still hold this car as a victim waiting to be reported; without this,
    // NotifyListeners would hand a dangling pointer to its listeners.
    if (car->takedownVictim_ == this) car->takedownVictim_ = nullptr;
  }
}

namespace {
int64_t EngineTickMs() { return static_cast<int64_t>(kovo::GetLogicTickMs()); }
int64_t (*engineClock)() = EngineTickMs;
}  // namespace

// Passing null restores the engine tick; the clock is shared by all cars whose engineClock_ is
// set, while the others use game time.
void CarEntity::SetEngineClock(int64_t (*clock)()) { engineClock = clock != nullptr ? clock : EngineTickMs; }

int64_t CarEntity::Now() const { return engineClock_ ? engineClock() : GetGameTimeMs(); }

int64_t CarEntity::InvulnerabilityElapsed() const {
  if (invulnerablePaused_) return pausedElapsedMs_;
  // Held at 0 so that a clock that jumps back does not produce a negative elapsed time.
  return std::max<int64_t>(0, Now() - invulnerableStartMs_);
}

// While paused only the frozen time is cleared, so the full period begins when the pause ends.
void CarEntity::RestartInvulnerabilityClock() {
  if (invulnerablePaused_) {
    pausedElapsedMs_ = 0;
  } else {
    invulnerableStartMs_ = Now();
  }
}

void CarEntity::SetInvulnerabilityPaused(bool paused) {
  if (paused == invulnerablePaused_) return;
  if (paused) {
    // Must be read before invulnerablePaused_ changes, because InvulnerabilityElapsed chooses its
    // source by that flag.
    pausedElapsedMs_ = InvulnerabilityElapsed();
  } else {
    // Shifts the start so the time used so far is kept: started at 1000 and paused at 1400, the
    // car has used 400 ms; resumed at 5000, its start becomes 4600.
    invulnerableStartMs_ = Now() - pausedElapsedMs_;
  }
  invulnerablePaused_ = paused;
}

bool CarEntity::IsInvulnerable() const {
  // A wrecked car is never protected, whatever its clock says.
  if (wrecked_) return false;
  return InvulnerabilityElapsed() < invulnerableMs_;
}

void CarEntity::StartInvulnerability(float ms) {
  // Limits the value before the cast, since converting an out-of-range float to an integer is
  // undefined. Negative and non-finite times become 0, which is no protection.
  invulnerableMs_ = std::isfinite(ms) ? static_cast<int64_t>(std::max(0.0f, std::min(ms, 1e12f))) : 0;
  RestartInvulnerabilityClock();
}

void CarEntity::AddWreckListener(RacerWreckListener* listener) {
  if (listener == nullptr) return;
  // A listener is stored once however often it is added, so it hears each event once.
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void CarEntity::RemoveWreckListener(RacerWreckListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

template <typename Call>
void CarEntity::ForEachListener(Call call) {
  // A listener may remove itself or another from inside its call: walk a copy and skip those
  // removed meanwhile.
  const std::vector<RacerWreckListener*> copy = listeners_;
  // A listener added during the walk is not in the copy and first hears the next event.
  for (RacerWreckListener* listener : copy) {
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) call(listener);
  }
}

// Handles both directions: wrecking and restoring share the clean-up below, while sounds, score
// and motion resets belong to wrecking alone. Listeners are told last, when the car's state is
// complete.
void CarEntity::SetWrecked(bool wrecked) {
  // Invulnerability can refuse a wreck but never a restore, and setting the state the car already
  // has does nothing, so listeners hear only real changes.
  if ((wrecked && invulnerableNow_) || (wrecked && IsInvulnerable()) || wrecked == wrecked_) return;
  if (wrecked) {
    // Every wrecked car is heard, not only the player's.
    if (CarRaceLink* sounds = CarRaceLink::Get()) sounds->PlaySound("k_SND_Evt_Car_Wreck", GetPosition());
    ClearNearMisses();
    if (CarRaceLink* link = CarRaceLink::Get(); link != nullptr && IsPlayer()) link->OnScoreEvent(this, "combo", 2);
    SetMotionState(0);
    SetStateB(0);
    SetStateC(0);
    if (CarRaceLink* link = CarRaceLink::Get()) {
      link->OnCarNotice(this, "wrecked");
      if (IsPlayer()) link->TellPoliceChase(CarRaceLink::ChaseEvent::kWrecked);
    }
  }
  // Rage is cleared directly rather than through StopRage, so its end sound does not play here.
  rageEndChunk_ = 0;
  rageActive_ = false;
  StopNitro();
  if (drafting_) ResetDrafting();
  // wreckRequest_ follows the state, so a request still pending is settled by either change. After
  // a wreck it stays set until ProcessWreckRequest drops it.
  wrecked_ = wreckRequest_ = wrecked;
  if (body_ != nullptr) body_->SetWreckedMode(wrecked);
  // IsInvulnerable ignores the clock while the car is wrecked, so it is this restart on restoring
  // that gives the car its full invulnerableMs_.
  RestartInvulnerabilityClock();
  laneSwapped_ = false;
  if (drive_ != nullptr) drive_->ResetDrift();
  if (IsPlayer()) {
    kovo::log::Print(wrecked ? "race: the player's car is wrecked (reason %d)" : "race: the player's car is restored (reason %d)",
                     wreckReason_);
  }
  // Cleared after the log line, which still prints the old reason, and before the listeners, who
  // receive 0 for a restore.
  if (!wrecked) wreckReason_ = 0;
  const int32_t reason = wreckReason_;
  ForEachListener([this, reason](RacerWreckListener* l) { l->OnWrecked(this, reason); });
}

void CarEntity::SetDamped(bool damped) {
  if (damped == damped_) return;
  damped_ = damped;
  // The body stays heavily damped while either cause holds: clearing damped_ on a stopped car
  // changes nothing for the body.
  if (body_ != nullptr) body_->SetHeavyDamping(damped_ || stopped_);
}

void CarEntity::SetStopped(bool stopped) {
  if (stopped == stopped_) return;
  stopped_ = stopped;
  if (body_ != nullptr) body_->SetHeavyDamping(damped_ || stopped_);
}

// Only records the wish, so contact code can call it in mid-step; ProcessWreckRequest carries it
// out. A later request replaces the reason of an earlier one.
void CarEntity::RequestWreck(int32_t reason) {
  wreckRequest_ = true;
  wreckReason_ = reason;
}

void CarEntity::ProcessWreckRequest() {
  if (!wreckRequest_) return;
  if (invulnerableNow_ || IsInvulnerable() || wrecked_) {
    wreckRequest_ = false;
    // A car already wrecked keeps the reason of that wreck; for a protected car the refused reason
    // is forgotten.
    if (!wrecked_) wreckReason_ = 0;
    return;
  }
  bool value = true;
  if (::DebugSettings::IsEnabled()) {
    const DebugFlags* flags = ::DebugSettings::GetFlags();
    // With debug settings enabled the flag decides. A false value asks SetWrecked for the state
    // the car already has, so the request ends without a wreck.
    value = flags == nullptr || (*flags)[kDebugWreck];
  }
  wreckRequest_ = false;
  SetWrecked(value);
}

void CarEntity::SetTakedownVictim(CarEntity* victim) { takedownVictim_ = victim; }

void CarEntity::SetTakedownPartner(RacerEntity* partner) {
  // A partner that is not a CarEntity leaves the recorded victim as it was.
  if (CarEntity* car = TypeCast<CarEntity>(static_cast<GameEntity*>(partner))) takedownVictim_ = car;
}

// Reports what was gathered since the last call. Each flag is cleared before its listeners run, so
// an event raised from inside a listener is kept for a later report instead of being wiped.
void CarEntity::NotifyListeners() {
  if (output_.driftingChanged) {
    const bool drifting = output_.drifting;
    output_.driftingChanged = false;
    ForEachListener([this, drifting](RacerWreckListener* l) { l->OnDriftChanged(this, drifting); });
  }
  // Compared with the last reported state, so listeners hear only changes; a car without a body
  // counts as not held.
  const bool held = body_ != nullptr && body_->IsGearboxHeld();
  if (held != bodyHeld_) {
    bodyHeld_ = held;
    ForEachListener([this, held](RacerWreckListener* l) { l->OnBodyHoldChanged(this, held); });
  }
  if (takedownVictim_ != nullptr) {
    CarEntity* victim = takedownVictim_;
    takedownVictim_ = nullptr;
    ForEachListener([this, victim](RacerWreckListener* l) { l->OnTakedown(this, victim); });
  }
  if (collided_) {
    collided_ = false;
    ForEachListener([this](RacerWreckListener* l) { l->OnCollision(this); });
  }
  if (hitTraffic_) {
    hitTraffic_ = false;
    ForEachListener([this](RacerWreckListener* l) { l->OnHitTraffic(this); });
  }
  if (hitByPlayer_) {
    hitByPlayer_ = false;
    ForEachListener([this](RacerWreckListener* l) { l->OnHitByPlayer(this); });
  }
}

void CarEntity::Bounce(bool force) {
  // Sends the car the other way: direction 0 turns into 1, and any other direction into 0.
  ChangeLane(laneChangeDirection_ == 0 ? 1 : 0, GetLaneChangeSpan(), force);
  ResetDrafting();
}

// Puts the car back at a point along its lane direction and clears motion, boost and lane change.
// It leaves wrecked_ alone, so lifting a wreck remains the task of SetWrecked(false).
void CarEntity::Respawn(const Vec3& position, float speed, int32_t invulnerableMs) {
  // A chunk with several respawn points does not fail the mission: the race chose the nearest.
  ClearNearMisses();
  SetPosition(position);
  SetRotation(laneRotation_);
  nitroDriftExit_ = false;
  if (physics::PhysicsRigidBody* rigid = GetRigidBody()) {
    rigid->SetTransform(position, laneRotation_);
    // The speed comes in km/h and the body wants metres per second: 108 becomes 30.
    rigid->SetLinearVelocity(Quaternion::Rotate(laneRotation_, Vec3::Forward) * (speed / 3.6f));
    rigid->SetAngularVelocity({});
  }
  if (body_ != nullptr) {
    body_->Reset();
    body_->ResetGearbox(speed);
  }
  if (impact_ != nullptr) impact_->Reset();
  SetMotionState(0);
  SetStateB(0);
  SetStateC(0);
  invulnerableMs_ = std::max(0, invulnerableMs);
  RestartInvulnerabilityClock();
  rageActive_ = false;
  rageEndChunk_ = 0;
  // The base speed restarts from the car's own respawn value, independent of the speed passed in
  // for the body.
  baseSpeed_ = respawnSpeed_;
  accelerationElapsedMs_ = 0;
  accelerationWaitOver_ = false;
  // A fresh blend drops the boost at once, where StopNitro would let it fade over a second.
  boostBlend_ = SmoothedFloat();
  laneChangeSpan_ = 0.0f;
  laneChangeProgress_ = 0.0f;
  // The car comes back on a chunk the track may have switched off behind it.
  if (TrackChunk* chunk = GetCurrentChunk(); chunk != nullptr && !chunk->HasFlag(orlet::DataEntity::FlagEnabled)) {
    chunk->SetEnabled(true);
  }
  if (drive_ != nullptr) drive_->ResetDrift();
  if (body_ != nullptr) body_->ClearSpeedHold();
  yawTimerMs_ = 0;
  if (CarRaceLink* link = CarRaceLink::Get()) {
    link->OnCarNotice(this, "respawned");
    if (IsPlayer()) link->TellPoliceChase(CarRaceLink::ChaseEvent::kTeleported);
  }
}

// Picks a percentage by the player's acceleration upgrade level, and the last entry serves all
// higher levels. With 100, 80 and 60, level 1 gives 0.8 and level 5 gives 0.6.
float CarEntity::GetSpeedLossFactor() const {
  CarRaceLink* link = CarRaceLink::Get();
  if (link == nullptr || !IsPlayer()) return 1.0f;
  std::vector<float> factors;
  if (!link->GetParamList("AccelerationUpgradesSlowdownFactor", &factors) || factors.empty()) return 1.0f;
  const int32_t level = link->GetOwnedCarItemCount(carDef_, kAccelerationUpgradeItem);
  // Tested before the cast to size_t, where a negative level would become a huge index and select
  // the last entry.
  if (level < 0) return 1.0f;
  const float factor = factors[std::min(static_cast<size_t>(level), factors.size() - 1)] / 100.0f;
  return std::isfinite(factor) ? factor : 1.0f;
}

void CarEntity::ApplyImpulseUp(float relativeSpeed) {
  physics::PhysicsRigidBody* rigid = GetRigidBody();
  if (rigid == nullptr) return;
  // Multiplying by the mass makes the change of speed the same for light and heavy cars: a
  // relative speed of 20 adds 5.02 upwards.
  rigid->ApplyImpulse(Vec3::Up * ((relativeSpeed * 0.001f + 5.0f) * rigid->GetMass()), {});
}

// Answers false to let the car pass through its partner. The special rules apply only to the car's
// own body while invulnerableNow_ is set; track chunks stay solid in every case.
bool CarEntity::EvaluatePairBroad(physics::PhysicsObject* body, physics::PhysicsObject* partner) {
  GameEntity* other = partner != nullptr ? static_cast<GameEntity*>(partner->GetUserData()) : nullptr;
  if (body != GetRigidBody() || LevelCollisionFilter::IsTrackChunkOwner(other) || !invulnerableNow_) return true;
  // The timed protection is over but invulnerableNow_ still holds: marking the obstacle now
  // matters because ClassifyObstacleHit ignores obstacles whose damager is active.
  if (PlayerDamager* damager = DamagerOf(other); damager != nullptr && !damager->IsActive() && !IsInvulnerable()) {
    damager->SetDamaging(true, true);
  }
  if (HasClassKey(other, "Unbreakable") || HasClassKey(other, "Collision")) {
    // Even a protected car must be carried by surfaces it can drive on, so only the other parts of
    // an obstacle let it through.
    return IsGroundLike(SurfaceOf(partner));
  }
  if (HasClassKey(other, "TrafficCar") || HasClassKey(other, "RacerEntity")) return false;
  return true;
}

// Returns 0 for no effect, 1 for a wreck and 2 for a bounce. A drifting car skips the lane change
// and ground tests, so with no active damager its result is 1.
int32_t CarEntity::ClassifyObstacleHit(GameEntity* other, int32_t flags, const Vec3& normal, bool mark) {
  PlayerDamager* damager = DamagerOf(other);
  if (damager != nullptr && damager->IsActive()) return 0;
  int32_t outcome = 1;
  if (!IsDrifting()) {
    // Comes before the ground test, so a bounce during a lane change is not cancelled by a
    // ground-like surface. A normal of (0.1, 0.95, 0.2) bounces; one mainly along x does not.
    if (laneChangeStarted_ && (std::fabs(normal.y) >= 0.8f || std::fabs(normal.z) >= 0.8f)) {
      outcome = 2;
    } else if (IsGroundLike(flags) || (flags & kNeverFlipBits) != 0 || LevelCollisionFilter::IsTrackChunkOwner(other)) {
      return 0;
    }
  }
  if (mark && damager != nullptr) damager->SetDamaging(true, false);
  return outcome;
}

// Decides before the contact is handled, so a hit that would wreck the car can be turned into a
// pass-through. True leaves the pair solid.
bool CarEntity::EvaluatePairNarrow(physics::PhysicsObject* bodyA, physics::PhysicsObject* bodyB) {
  if ((bodyA != nullptr && bodyA->GetKind() == 1) || (bodyB != nullptr && bodyB->GetKind() == 1)) return true;
  physics::PhysicsObject* partner = bodyA == GetRigidBody() ? bodyB : bodyA;
  GameEntity* other = partner != nullptr ? static_cast<GameEntity*>(partner->GetUserData()) : nullptr;
  if (LevelCollisionFilter::IsTrackChunkOwner(other) || HasClassKey(other, "Collectible")) return true;
  PlayerDamager* damager = DamagerOf(other);
  const int32_t flags = SurfaceOf(partner);
  if (boost_[2]) {
    if (damager != nullptr && !damager->IsActive()) damager->SetDamaging(true, false);
    return IsGroundLike(flags);
  }
  // Without boost_[0] no outcome is predicted; the pair is dropped only when the obstacle's
  // damager is held.
  if (!boost_[0]) return damager == nullptr || !damager->IsHeld();
  const bool traffic = LevelCollisionFilter::IsTrafficCar(other);
  if (!IsWall(flags) && !traffic) return true;
  // Whether the two really touch, and where: the world's pair test, never from inside itself.
  Vec3 onOwn, onPartner, normal;
  physics::PhysicsRigidBody* own = GetRigidBody();
  physics::PhysicsWorld* world = own != nullptr ? own->GetWorld() : nullptr;
  if (world != nullptr && partner != nullptr && partner->GetKind() == physics::PhysicsObject::kRigidBody) {
    // The pair test can lead back into this method. The nested question is answered with true,
    // which ends the recursion and leaves the decision to the outer call.
    if (inPairTest_) return true;
    inPairTest_ = true;
    const bool touching =
        world->ContactPairTest(own, static_cast<physics::PhysicsRigidBody*>(partner), onOwn, onPartner, normal);
    inPairTest_ = false;
    if (!touching) return true;
  }
  if (traffic) {
    // Passes false for mark, because this is a prediction; OnCollision classifies the real contact
    // and marks it.
    const int32_t outcome = ClassifyTrafficHit(other, onOwn, false);
    if (outcome == 3) {
      if (CarRaceLink* link = CarRaceLink::Get()) link->SetTrafficDamaging(other, false);
      Bounce(true);
      return true;
    }
    // Of the remaining traffic outcomes only 1, the wreck, goes on to the protection below; the
    // others need the real contact to happen.
    if (outcome != 1) return true;
  } else {
    const int32_t outcome = ClassifyObstacleHit(other, flags, normal, false);
    if (outcome == 0) return true;
    if (outcome == 2) {
      if (damager != nullptr) damager->SetDamaging(true, false);
      Bounce(true);
      return true;
    }
  }
  // Reached only by hits that would wreck the car: it becomes invincible and the pair is dropped,
  // so OnCollision does not get to wreck it for this contact.
  SetInvincible(true);
  if (damager != nullptr) damager->SetDamaging(true, true);
  return false;
}

// Returns 0 for no effect, 1 wreck, 2 landed on top, 3 bounce, 4 heavy hit in rage, 6 or 7
// takedown by side and 8 rear hit with speed loss. OnTrafficOutcome acts on these codes.
int32_t CarEntity::ClassifyTrafficHit(GameEntity* traffic, const Vec3& contactPoint, bool mark) {
  CarRaceLink* link = CarRaceLink::Get();
  if (link == nullptr || traffic == nullptr) return 0;
  const CarRaceLink::TrafficTraits traits = link->GetTrafficTraits(traffic);
  if (traits.damaging) return 0;
  const Vec3 ownVelocity = GetVelocity();
  const Vec3 otherVelocity = traffic->GetVelocity();
  // Only the sign is used below: negative means oncoming. If either car stands still the result is
  // 1, so the contact point decides between side and rear.
  const float facing = ownVelocity.LengthSquared() > 0.0f && otherVelocity.LengthSquared() > 0.0f
                           ? math::Dot(ownVelocity.Normalized(), otherVelocity.Normalized())
                           : 1.0f;
  // Landing on an unbreakable truck: the normal of the ground under the car (the plane its ground
  // probe found) within 75 degrees of the direction from the truck to the car.
  const auto landed = [&]() {
    if (!traits.landable) return false;
    const Vec3 towardsCar = GetPosition() - traffic->GetPosition();
    if (towardsCar.LengthSquared() <= 0.0f) return false;
    float plane[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    if (!GetGroundPlane(plane)) return false;
    const Vec3 normal = Vec3{plane[0], plane[1], plane[2]}.Normalized();
    return math::Dot(normal, towardsCar.Normalized()) > std::cos(75.0f * 3.14159265f / 180.0f);
  };
  int32_t outcome = 0;
  const Vec3 local = Quaternion::Rotate(Quaternion::Conjugate(traffic->GetRotation()), contactPoint - traffic->GetPosition());
  // The lengthwise coordinate in the traffic car's frame: its back is towards +y (it faces -y).
  const float along = local.y;
  // With a half length of 2 the limit for a breakable car is 1.7: contact at 1.5 counts as the
  // side and at 1.8 as the rear.
  const float sideLimit = (traits.unbreakable ? 0.9f : 0.85f) * traits.halfLength;
  enum class Rules { kFront, kSide, kRear } rules;
  // Oncoming traffic always follows the front rule, wherever on the car the contact lies.
  if (facing < 0.0f) {
    rules = Rules::kFront;
  } else {
    rules = along <= sideLimit ? Rules::kSide : Rules::kRear;
  }
  if (traits.unbreakable) {
    // Landing is tested first, so a car coming down on a landable truck neither bounces nor
    // wrecks, even where the contact point would say side or front.
    if (landed()) {
      outcome = 2;
    } else if (rules == Rules::kSide) {
      outcome = 3;
    } else {
      outcome = invulnerableNow_ ? 0 : 1;
    }
  } else if (rules == Rules::kSide) {
    if (Param("Takedown_EnableMicroPause", 0.0f) != 0.0f) {
      link->StartMicroPause(Param("Takedown_MicroPauseRatio", 0.0f), Param("Takedown_MicroPauseDelay", 0.0f),
                            Param("Takedown_MicroPauseDuration", 0.0f));
    }
    // The side of the hit: the sign of the crosswise coordinate (negative: the first side).
    outcome = local.x < 0.0f ? 6 : 7;
  } else if (rageActive_) {
    // Side hits are settled above, so a takedown still counts during rage; rage replaces only the
    // wreck of a front hit and the slowdown of a rear hit.
    outcome = 4;
  } else {
    outcome = rules == Rules::kFront ? 1 : 8;
  }
  if (mark) link->SetTrafficDamaging(traffic, false);
  return outcome;
}

void CarEntity::OnTrafficOutcome(GameEntity* traffic, int32_t outcome) {
  CarRaceLink* link = CarRaceLink::Get();
  switch (outcome) {
    case 1:
      // The reason is set first because SetWrecked passes it to the listeners; this wreck takes
      // effect at once instead of waiting as a request.
      wreckReason_ = kWreckCrash;
      SetWrecked(true);
      ResetDrafting();
      break;
    case 2:
      OnLandedOnTraffic(true);
      if (IsPlayer() && link != nullptr) link->TellPoliceChase(CarRaceLink::ChaseEvent::kCrash);
      break;
    case 3:
      Bounce(true);
      if (IsPlayer() && link != nullptr) link->PlaySound("k_SND_Evt_No_Takedown_Coll", traffic->GetPosition());
      break;
    case 4:
      if (IsPlayer() && link != nullptr) link->PlaySound("ev_crash_heavy", traffic->GetPosition());
      break;
    case 6:
    case 7:
      if (link != nullptr && IsPlayer()) link->OnScoreEvent(this, "takedown", outcome);
      OnTakedownSide(true, outcome == 6);
      PlayTakedownVoice();
      // A takedown pays the draft out, whereas the crash, the bounce and the rear hit forfeit it
      // through ResetDrafting.
      EndDrafting();
      if (IsPlayer() && link != nullptr) {
        link->PlaySound("k_SND_Evt_Takedown_Crash", traffic->GetPosition());
        link->StartCameraShake(-10.0f, 10.0f, 1.0f, outcome == 6 ? 5.0f : 10.0f, 500);
      }
      break;
    case 8: {
      if (link != nullptr && IsPlayer()) link->OnScoreEvent(this, "combo", 2);
      const float rearSlow = link != nullptr ? link->GetTrafficTraits(traffic).rearSlow : 0.0f;
      // The two factors multiply: an upgrade factor of 0.8 and a rearSlow of 0.1 cost 8 percent of
      // the maximum speed.
      ApplySpeedLoss(GetSpeedLossFactor() * rearSlow);
      ResetDrafting();
      // Start and target are both zeroed before SetTarget, so a second hit during a flash begins
      // it again from nothing.
      hitFlash_.from = hitFlash_.current = hitFlash_.to = 0.0f;
      hitFlash_.elapsed = 0;
      hitFlash_.duration = 1000;
      hitFlash_.SetTarget(1.0f);
      if (IsPlayer() && link != nullptr) {
        link->CallHud("CarHit", 1.0f);
        link->PlaySound("ev_crash_heavy", traffic->GetPosition());
      }
      break;
    }
    default:
      break;
  }
}

// Handles one contact and may rewrite its friction and restitution through the reference. Later
// rules override earlier ones, so the order of the blocks matters.
void CarEntity::OnCollision(physics::PhysicsContactInfo& contact) {
  physics::PhysicsRigidBody* own = GetRigidBody();
  const bool ownIsA = contact.objectA == own;
  physics::PhysicsObject* partner = ownIsA ? contact.objectB : contact.objectA;
  // Once a wreck has happened or been requested, further contacts are ignored, so one crash cannot
  // score or slow the car repeatedly.
  if (wrecked_ || wreckRequest_ || (partner != nullptr && partner->GetKind() != 0)) return;
  GameEntity* other = partner != nullptr ? static_cast<GameEntity*>(partner->GetUserData()) : nullptr;
  if (body_ != nullptr) body_->ClearSpeedHold();
  // The car may be either side of the pair, so the partner's material and the car's own contact
  // point are chosen by ownIsA.
  const int32_t flags = ownIsA ? contact.materialB : contact.materialA;
  // Not flipped with the order of the pair: ClassifyObstacleHit looks only at absolute components,
  // so the sign does not matter.
  const Vec3 normal = contact.normalOnB;
  collided_ = true;
  msSinceCollision_ = 0;
  if (const PhysicsMaterialRegistry* registry = PhysicsMaterialRegistry::GetInstance()) {
    if (const PhysicsMaterialDef* material = registry->Find(flags)) contact.friction = material->GetChassisFriction();
  }
  if (IsWall(flags)) {
    contact.restitution = 0.1f;
    if (body_ != nullptr) body_->StartCollisionHelper();
    if (drive_ != nullptr) drive_->ResetDrift();
  }
  RacerEntity* otherRacer = kovo::TypeCast<RacerEntity>(other);
  const Vec3 ownPoint = ownIsA ? contact.positionOnA : contact.positionOnB;
  if ((SurfaceKind(flags) == kRacerKindA || SurfaceKind(flags) == kRacerKindB) && otherRacer != nullptr) {
    OnRacerContact(*otherRacer, ownPoint);
  }
  if (IsDrifting() && SurfaceKind(flags) < 31) {
    // While drifting, the car slides along walls and ground without grip or rebound, replacing the
    // material friction and wall restitution set above. Kinds from 31 up, the racers among them,
    // keep theirs.
    contact.restitution = 0.0f;
    contact.friction = 0.0f;
  }
  if (IsGroundLike(flags) && (flags & kNeverFlipBits) == 0 && !wrecked_ && !invulnerableNow_ && IsFlipped()) {
    RequestWreck(kWreckFlipped);
    ResetDrafting();
  }
  if (SurfaceKind(flags) == kLaneBarrier) {
    // Both ends are set to the lane the change began in, so the car does not go on steering into
    // the barrier.
    position_.lane = target_.lane = laneChangeStartLane_;
    ClearStuntPath();
  }
  if (LevelCollisionFilter::IsTrafficCar(other)) {
    CarRaceLink* link = CarRaceLink::Get();
    // Contact with the same car can be reported again; the mark keeps one crash from counting
    // twice.
    if (link == nullptr || !link->GetTrafficTraits(other).alreadyHit) {
      OnTrafficOutcome(other, ClassifyTrafficHit(other, ownIsA ? contact.positionOnA : contact.positionOnB, true));
    }
  }
  if (IsWall(flags) && !invulnerableNow_) {
    const int32_t outcome = ClassifyObstacleHit(other, flags, normal, true);
    if (outcome == 2) {
      Bounce(true);
    } else if (outcome == 1) {
      wreckReason_ = kWreckCrash;
      SetWrecked(true);
    }
  }
  if (!wreckRequest_ && !wrecked_ && !invulnerableNow_ && AllWheelsInAir()) {
    const Vec3 up = Quaternion::Rotate(GetRotation(), Vec3::Up).Normalized();
    // A dot product below 0.5 means a tilt of more than 60 degrees. A held body and motion states
    // 9 and 11 are exempt from this wreck.
    if (math::Dot(up, Vec3::Up) < 0.5f && !bodyHeld_ && motionState_ != 9 && motionState_ != 11) {
      RequestWreck(kWreckFlipped);
    }
  }
  if (racerFlags_[2]) {
    if (CarEntity* otherCar = kovo::TypeCast<CarEntity>(other)) KnockRacer(*otherCar, ownPoint);
  }
}

// Works in the lane's frame, so bends and the cars' own yaw do not affect who counts as ahead. One
// corner case is the hit from behind, its mirror image has no effect, and the rest is treated as a
// side contact of the player.
void CarEntity::OnRacerContact(RacerEntity& other, const Vec3& contactPoint) {
  CarRaceLink* link = CarRaceLink::Get();
  // The contact and the car seen from the other racer, in the car's lane frame.
  const Quaternion toLane = Quaternion::Conjugate(laneRotation_);
  const float side = math::Dot(Quaternion::Rotate(toLane, contactPoint - other.GetPosition()), Vec3::Right);
  const float ahead = math::Dot(Quaternion::Rotate(toLane, GetPosition() - other.GetPosition()), Vec3::Forward);
  const bool bossFight = link != nullptr && link->IsBossFightRunning();
  if (side > 1.0f && ahead > kRacerBehind) {
    // Hit from behind.
    if (bossFight) {
      const float loss = Param("PlayerSpeedLossAfterBossHit", 0.0f) / 100.0f;
      // The car that was hit pays: the player loses speed and the draft, while for any other car
      // it is the racer behind that slows down and bounces.
      if (IsPlayer()) {
        ApplySpeedLoss(GetSpeedLossFactor() * loss);
        ResetDrafting();
      } else {
        other.ApplySpeedLoss(loss);
        if (CarEntity* otherCar = kovo::TypeCast<CarEntity>(&other)) otherCar->Bounce(false);
      }
    }
  } else if (!(side < -1.0f && ahead < -kRacerBehind) && IsPlayer()) {
    const bool changing = IsChangingLane() && target_.lane != position_.lane;
    if (!changing) {
      // A player who keeps its lane is pushed out of it; one already changing lanes is handled by
      // the swap below instead.
      Bounce(false);
    } else if (target_.lane == other.GetTrackPosition().lane) {
      // Swapping start and target turns a change into the other racer's lane around, so the player
      // heads back to where it came from.
      std::swap(position_, target_);
      laneSwapped_ = true;
    }
    if (link != nullptr && link->IsBoss(&other)) {
      const TrackPosition& bossAt = other.GetTrackPosition();
      const TrackPosition& bossTarget = other.GetTargetPosition();
      // Reads position_ after the bounce or swap above. With the boss moving from lane 1 to 2 and
      // the player in lane 2, the player is pushed off and wrecked, and the boss takes no hit.
      if (bossTarget.lane != bossAt.lane && bossTarget.lane == position_.lane) {
        RequestWreck(kWreckPushed);
      } else if (link->OnPlayerHitBoss()) {
        ApplySpeedLoss(Param("PlayerSpeedLossAfterHitingBoss", 0.0f) / 100.0f);
      }
    }
  }
  if (body_ != nullptr) body_->SetGripRecovery(other.GetRacerFlagA() && racerFlags_[1] ? 1 : 0);
}

// Returns false without any effect if the race has no active record of the racer; otherwise the
// car bounces, whether or not the knock counted.
bool CarEntity::KnockRacer(CarEntity& other, const Vec3& contactPoint) {
  CarRaceLink* link = CarRaceLink::Get();
  if (link == nullptr) return false;
  const CarRaceLink::RacerRecordView record = link->GetRacerRecord(&other);
  if (!record.found || record.out) return false;
  // Touching a racer in mid lane change costs this car speed; record.hit keeps a marked racer from
  // charging it again.
  if (other.IsChangingLane() && !record.hit) {
    ApplySpeedLoss(record.hitValue);
    link->MarkRacerHit(&other);
  }
  const float relativeSpeed = GetVelocity().Length() - other.GetVelocity().Length();
  // Read before the reset, which happens on every contact: two cars touching every 2000 ms never
  // reach the 3000 ms pause, so only separate knocks count.
  const int64_t otherSinceHit = other.msSinceHit_;
  other.msSinceHit_ = 0;
  const KnockAngles angles = MeasureKnock(other);
  if (otherSinceHit >= kKnockPauseMs && !other.IsWrecked() && !angles.parallel && angles.side) {
    // A car without a maximum speed yet takes nobody down by its speed alone.
    const bool bySpeed = maxSpeed_ > 0.0f && GetSpeed() / maxSpeed_ >= Param("TakedownMinSpeedFactor", FLT_MAX);
    // The difference of the two speeds is converted to km/h: 10 metres per second faster counts as
    // 36.
    if (relativeSpeed * 3.6f >= Param("TakedownDeltaKm", FLT_MAX) || bySpeed) {
      ++other.hitsTaken_;
      const bool nitro = drive_ != nullptr && drive_->GetNitroLadder().GetLevel() > 0;
      // With nitro the first counted knock is enough; otherwise hitsTaken_ must reach
      // hitsToWreck_. A racer already taken down is left out.
      if ((nitro || other.hitsTaken_ >= other.hitsToWreck_) && record.state != kRacerTakenDown) {
        other.RequestWreck(kWreckPushed);
        if (physics::PhysicsRigidBody* rigid = other.GetRigidBody()) {
          // The same lift as ApplyImpulseUp, but applied at the contact point, so the car also
          // spins.
          rigid->ApplyImpulse(Vec3::Up * ((relativeSpeed * 0.001f + 5.0f) * rigid->GetMass()),
                              contactPoint - rigid->GetPosition());
        }
        SetTakedownVictim(&other);
      }
    }
  }
  Bounce(false);
  return true;
}

CarEntity::KnockAngles CarEntity::MeasureKnock(const CarEntity& other) const {
  constexpr float kDegrees = 57.29578f;
  KnockAngles angles;
  const Vec3 forward = Quaternion::Rotate(GetRotation(), Vec3::Forward).Normalized();
  const Vec3 otherForward = Quaternion::Rotate(other.GetRotation(), Vec3::Forward).Normalized();
  // Rounding can push the dot product of two unit vectors slightly past 1, where acos returns NaN,
  // hence the clamp.
  const float between = std::acos(std::clamp(math::Dot(forward, otherForward), -1.0f, 1.0f)) * kDegrees;
  // Cars pointing within 5 degrees of the same or the opposite direction count as parallel, and
  // KnockRacer then takes nobody down.
  angles.parallel = between < 5.0f || between > 175.0f;
  // The side: the angle in the ground plane from the lane direction to the direction from the
  // other car, 0 to 360 degrees.
  const Vec3 lane = Quaternion::Rotate(laneRotation_, Vec3::Forward);
  const Vec3 fromOther = GetPosition() - other.GetPosition();
  // Cross and dot product in the ground plane give a signed angle. With the lane along +y and this
  // car at +x of the other, atan2(-1, 0) is -90, which becomes 270 and counts as a side.
  float angle = std::atan2(lane.x * fromOther.y - lane.y * fromOther.x, lane.x * fromOther.x + lane.y * fromOther.y) * kDegrees;
  if (!std::isfinite(angle)) angle = 0.0f;
  if (angle < 0.0f) angle += 360.0f;
  angles.degrees = angle;
  angles.side = (angle >= 30.0f && angle <= 150.0f) || (angle >= 210.0f && angle <= 330.0f);
  angles.behind = angle > 330.0f;
  return angles;
}

}  // namespace kovo::cars

namespace kovo::cars {

void CarEntity::PlayTakedownVoice() {
  constexpr int32_t kWindowMs = 3000;
  constexpr int32_t kInARow = 3;
  // The timer restarts with every takedown, so the window runs from the previous one: three in a
  // row may span almost 6 seconds.
  if (takedownTimerMs_ < kWindowMs) {
    ++takedownCount_;
    CarRaceLink* link = CarRaceLink::Get();
    if (takedownCount_ >= kInARow && link != nullptr && IsPlayer() &&
        (takedownVoice_ == -1 || !link->IsSoundPlaying(takedownVoice_))) {
      takedownVoice_ = link->PlayVoice("takedown");
      // Cleared only when the line plays; if the last one is still heard the count stays, and the
      // next takedown in time tries again.
      takedownCount_ = 0;
    }
  } else {
    takedownCount_ = 1;
  }
  takedownTimerMs_ = 0;
}

void CarEntity::PlayDestroyVoice() {
  CarRaceLink* link = CarRaceLink::Get();
  if (link == nullptr || !IsPlayer()) return;
  // Drawn before the voice's own test: whether the last line still plays depends on the audio
  // device's clock, and the race's numbers must not.
  const uint32_t r = link->Random() % 100;
  if (destroyVoice_ != -1 && link->IsSoundPlaying(destroyVoice_)) return;
  // The chance grows from 35 to 65 percent over 30 seconds: after 15 seconds the threshold is 50,
  // so draws from 0 to 49 play the line.
  const float threshold = 35.0f + 30.0f * std::min(static_cast<float>(destroyTimerMs_) / 30000.0f, 1.0f);
  // After three misses the draw no longer matters and the line plays. A call that returns because
  // the last line is still playing does not count as a miss.
  if (static_cast<float>(r) >= threshold && destroyMisses_ < 3) {
    ++destroyMisses_;
    return;
  }
  destroyVoice_ = link->PlayVoice("destroy");
  destroyMisses_ = 0;
  destroyTimerMs_ = 0;
}

}  // namespace kovo::cars
