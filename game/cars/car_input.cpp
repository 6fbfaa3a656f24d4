/*
 * Turns the player's motion and three ray results into one input record per frame. GetInput calls
 * RunAi, which derives a speed from the gap to a target point near the player and then lets
 * dodging, stunts and the attack step override it; CopyOutput hands over what was stored. An
 * attack cycles through approach, charge, strike and wait, told apart by inAttack_ and the timers.
 * Positions are claimed in static tables that outlive the controllers, so a claim has to be
 * released while position_ still names it.
 */
#include "game/cars/car_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/ext/physics_object.h"
#include "engine/ext/physics_world.h"
#include "engine/video/material.h"
#include "engine/video/painter.h"
#include "game/cars/car_entity.h"
#include "game/cars/drive_modules.h"
#include "game/level/game_level.h"
#include "game/level/track_chunk.h"

namespace kovo::cars {

namespace {

// Not owned: Set only stores the pointer, so whoever installs a link has to set null or another
// one before destroying it.
ControllerRaceLink* g_link = nullptr;

// The attack positions shared by every opponent: chosen, and attacking from.
struct PositionTables {
  // Set as soon as a controller draws the position, so that no other one draws it too.
  std::array<uint8_t, CarInputController::kTablePositions> taken{};
  // Set only once the charge at that position has run out; until then it differs from taken and
  // holds back the other attackers.
  std::array<uint8_t, CarInputController::kTablePositions> attacking{};
  bool cleared = false;
  bool retireFlag = false;
};

// Built on first use and kept for the whole process. The entries are wiped only once, so a claim
// that is never released would stay taken for later controllers as well.
PositionTables& Tables() {
  static PositionTables tables;
  return tables;
}

// Guards the array accesses: kHold, kRetiring and kRetired are 6 to 8 and have no entry.
bool InTable(int32_t position) { return position >= 0 && position < CarInputController::kTablePositions; }

constexpr uint32_t kRampFlags = 0x400 | 0x1000 | 0x2000;
constexpr int32_t kFirstWallId = 20;
constexpr int32_t kChassisId = 31;
constexpr int32_t kPlayerChassisId = 32;
constexpr float kRayStartAhead = 2.5f;
constexpr float kRayLift = 0.5f;
constexpr int32_t kGetAwayWaitMs = 2000;
constexpr int32_t kAbandonWaitMs = 20;
constexpr int32_t kStuntPauseMs = 1000;
constexpr float kSidePush = 2.5f;
constexpr float kRetireAheadLimit = 6.0f;

math::Vec3 Heading(const GameEntity& entity) { return math::Quaternion::Rotate(entity.GetRotation(), math::Vec3::Forward); }

}  // namespace

ControllerRaceLink* ControllerRaceLink::Get() { return g_link; }
void ControllerRaceLink::Set(ControllerRaceLink* link) { g_link = link; }

CarInputController::CarInputController(const GameEntity* definition, const AiInputParams& params, int32_t kind)
    : kind_(kind), definition_(definition), params_(params) {
  PositionTables& tables = Tables();
  tables.taken[kBehind] = 1;
  // The very first controller of the process starts with no position marked.
  if (!tables.cleared) {
    tables.taken.fill(0);
    tables.attacking.fill(0);
    tables.cleared = true;
  }
  // For the first controller the fill has just wiped the mark, so this is false and there is
  // nothing to release; for later ones it is true.
  holdsEntry_ = tables.taken[kBehind] != 0;
}

CarInputController::~CarInputController() {
  ReleaseTables();
  // A retiring controller destroyed before its attack would leave the player's autopilot slowed.
  if (position_ == kRetiring && Tables().retireFlag) Tables().retireFlag = false;
}

bool CarInputController::IsPositionTaken(int32_t position) { return InTable(position) && Tables().taken[position] != 0; }
bool CarInputController::IsPositionAttacking(int32_t position) {
  return InTable(position) && Tables().attacking[position] != 0;
}
bool CarInputController::IsRetireFlagSet() { return Tables().retireFlag; }

void CarInputController::ReleaseTables() {
  // The entry is found through position_, so this must run before position_ is given a new value.
  // A second call does nothing, because holdsEntry_ is cleared below.
  if (!holdsEntry_ || !InTable(position_)) return;
  Tables().taken[position_] = 0;
  Tables().attacking[position_] = 0;
  holdsEntry_ = false;
}

void CarInputController::MarkTables() {
  if (!InTable(position_)) return;
  Tables().taken[position_] = 1;
  Tables().attacking[position_] = 1;
  holdsEntry_ = true;
}

void CarInputController::AttachRacer(RacerEntity* racer) {
  racer_ = racer;
  if (racer != nullptr) startChunk_ = racer->GetTrackPosition().chunk;
}

void CarInputController::DebugDraw(video::Painter& painter) {
  // A copy, so the render states changed below are not written into the painter's current
  // material. The painter must already have one, as the pointer is dereferenced unchecked.
  video::Material material = *painter.GetMaterial();
  for (uint32_t pass = 0; pass < material.GetPassCount(); ++pass) {
    video::RenderState& state = material.EditRenderState(pass);
    state.SetDepthTest(false);
    state.SetDepthWrite(false);
    state.SetCulling(false);
  }
  painter.SetMaterial(material);
  static constexpr uint32_t kColours[2] = {0xFFFF4040u, 0xFF40FF40u};
  for (size_t i = 0; i < 3; ++i) {
    video::PainterVertex a, b;
    a.x = rayStart_[i].x, a.y = rayStart_[i].y, a.z = rayStart_[i].z;
    b.x = rayEnd_[i].x, b.y = rayEnd_[i].y, b.z = rayEnd_[i].z;
    a.colour = b.colour = kColours[i % 2];
    painter.DrawLine(a, b);
  }
}

CarEntity* CarInputController::GetCar() const { return TypeCast<CarEntity>(static_cast<GameEntity*>(racer_)); }

CarEntity* CarInputController::GetPlayerCar() {
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? TypeCast<CarEntity>(level->GetFocusedCar()) : nullptr;
}

float CarInputController::SpeedRatio(const CarEntity* car, const CarEntity* player) {
  const float top = car->GetMaxSpeed();
  // Written as a negated test so that a NaN top speed is rejected along with zero and negative
  // ones. With the player at 30 and a top speed of 60 the ratio is 0.5, the fraction of its own
  // top speed at which this car keeps pace.
  if (!(top > 0.0f)) return 0.0f;
  const float ratio = player->GetSpeed() / top;
  return std::isfinite(ratio) ? ratio : 0.0f;
}

void CarInputController::GetInput(TrackChunkSequencer* sequencer, RacerEntity* other, int32_t dtMs, CarInput* out) {
  (void)sequencer, (void)other;
  if (racer_ == nullptr || !enabled_ || GetPlayerCar() == nullptr) {
    // Only this flag is written here; the other fields keep what the caller had in them.
    out->noInput = 1;
    return;
  }
  // The result is not looked at: when the step leaves the car alone, the speed factor of an
  // earlier step is sent again, while roll and spin have been cleared.
  RunAi(dtMs);
  CopyOutput(out);
}

void CarInputController::CopyOutput(CarInput* out) const {
  out->speedFactor = speedFactor_;
  out->steering = std::clamp(steering_, -1.0f, 1.0f);
  out->stunt = stunt_;
  out->barrelRoll = barrelRoll_;
  out->spin = spin_;
  out->noInput = 0;
}

bool CarInputController::IsAttacking() const {
  // The timer runs during the strike itself; the table test below also covers a car that has
  // finished charging and waits for the others.
  if (getAwayTimerMs_ > 0) return true;
  return InTable(position_) && Tables().attacking[position_] != 0 &&
         Tables().attacking[position_] == Tables().taken[position_];
}

void CarInputController::ReleasePosition() { ReleaseTables(); }

// Lets the attackers strike together: true when each chosen position is also marked attacking.
// With behind and left taken but only behind marked, entry 2 differs and the answer is false until
// the left car has charged. Empty tables count as settled.
bool CarInputController::AllPositionsSettled() const {
  const PositionTables& tables = Tables();
  for (int32_t i = 0; i < kTablePositions; ++i) {
    if (tables.attacking[i] != tables.taken[i]) return false;
  }
  return true;
}

void CarInputController::GetAway() {
  // A wait already running is not restarted, and a retiring car keeps its negative timer.
  if (waitTimerMs_ >= 1 || retired_) return;
  ReleaseTables();
  waitTimerMs_ = kGetAwayWaitMs;
  // Indexed by position, so the order must follow the Position values from kBehind to kStopRight.
  static constexpr float AiInputParams::*kFactors[kTablePositions] = {
      &AiInputParams::behindGettingAwaySpeedPerc,   &AiInputParams::frontGettingAwaySpeedPerc,
      &AiInputParams::leftGettingAwaySpeedPerc,     &AiInputParams::rightGettingAwaySpeedPerc,
      &AiInputParams::stopLeftGettingAwaySpeedPerc, &AiInputParams::stopRightGettingAwaySpeedPerc};
  if (InTable(position_)) getAwaySpeedFactor_ = params_.*kFactors[position_];
  CarEntity* car = GetCar();
  if (car == nullptr) return;
  car->ReleaseLane();
  // Direction 0 is left and 1 is right, so a car beside the player moves off to its own side, away
  // from him.
  if (position_ == kLeft || position_ == kStopLeft) car->ChangeLane(0, car->GetLaneChangeSpan(), false);
  if (position_ == kRight || position_ == kStopRight) car->ChangeLane(1, car->GetLaneChangeSpan(), false);
}

void CarInputController::Retire() {
  // Has to come before position_ becomes kRetiring, which lies outside the tables and would make
  // the release do nothing.
  ReleaseTables();
  if (CarEntity* car = GetCar()) car->ReleaseLane();
  position_ = kRetiring;
  attackTimerMs_ = 0;
  getAwayTimerMs_ = 0;
  inAttack_ = false;
  // A negative timer keeps AttackStep out of its waiting branch, so the next step goes straight to
  // Approach and its kRetiring case.
  waitTimerMs_ = -1;
  retired_ = true;
}

void CarInputController::GetOffsetAndDistance(float* offset, float* minDistance) const {
  switch (position_) {
    case kBehind: *offset = params_.behindAttackOffset, *minDistance = params_.behindAttackMinDistance; return;
    case kFront: *offset = params_.frontAttackOffset, *minDistance = params_.frontAttackMinDistance; return;
    case kLeft: *offset = params_.leftAttackOffset, *minDistance = params_.leftAttackMinDistance; return;
    case kRight: *offset = params_.rightAttackOffset, *minDistance = params_.rightAttackMinDistance; return;
    case kStopLeft: *offset = params_.stopLeftAttackOffset, *minDistance = params_.stopLeftAttackMinDistance; return;
    case kStopRight: *offset = params_.stopRightAttackOffset, *minDistance = params_.stopRightAttackMinDistance; return;
    case kRetiring: *offset = 0.0f, *minDistance = 0.5f; return;
    default: *offset = 0.0f, *minDistance = 5.5f; return;
  }
}

bool CarInputController::RunAi(int32_t dtMs) {
  // Cleared before the early return, so a roll or spin is requested for one step only.
  barrelRoll_ = 0;
  spin_ = 0;
  CarEntity* car = GetCar();
  CarEntity* player = GetPlayerCar();
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (car == nullptr || player == nullptr || !car->HasFlag(orlet::Entity::FlagEnabled) || car->IsWrecked() || sequencer == nullptr ||
      !sequencer->HasChunk(car->GetTrackPosition().chunk)) {
    return false;
  }
  LookAhead(car, player);

  float offset = 0.0f, minDistance = 0.0f;
  GetOffsetAndDistance(&offset, &minDistance);
  Target target;
  target.ratio = SpeedRatio(car, player);
  const math::Vec3 heading = Heading(*player);
  const float headingSquared = math::Dot(heading, heading);
  const math::Vec3 toCar = car->GetPosition() - (player->GetPosition() + heading * offset);
  // A zero heading has no target point to measure along: the car is at it.
  const float p = headingSquared > 0.0f ? math::Dot(heading, toCar) / headingSquared : 0.0f;
  // p is the gap divided by the heading's length, so multiplying by that length gives the distance
  // along the heading; sideways distance does not count.
  target.distance = std::sqrt(headingSquared) * std::fabs(p);
  target.behind = p < 0.0f;
  const float sign = target.behind ? 1.0f : -1.0f;
  // Example with gettingCloseSpeed_k at 0.05: 4 units behind the target point gives a correction
  // of 0.2 and a factor of 1.2, 4 units ahead gives 0.8. At 30 units the correction is capped at
  // 1, so the factor ends at 1.5 behind and 0.001 ahead.
  const float correction = std::clamp(target.distance * params_.gettingCloseSpeed_k, 0.0f, 1.0f);
  const float factor = std::clamp(1.0f + sign * (std::isfinite(correction) ? correction : 0.0f), 0.001f, 1.5f);
  speedFactor_ = target.ratio * factor;
  // A retired car only keeps its speed matched; it neither dodges nor attacks any more.
  if (position_ == kRetired) return true;

  // A dodge ends the step, so the timers in AttackStep stand still while the way is blocked.
  if (Dodge(car, player)) return true;
  Stunts(car, dtMs);
  if (car == player) {
    // The flag is raised by a retiring opponent in Approach, so the player's car, when driven from
    // here, slows down until that opponent's attack starts.
    speedFactor_ = Tables().retireFlag ? 0.7f : 1.0f;
    return true;
  }
  // A collision breaks off a charge or a strike, except at the front. The step goes on afterwards
  // and reaches the waiting branch through the timer that Abandon sets.
  if (car->HasImpact() && (attackTimerMs_ > 0 || IsPositionAttacking(position_)) && position_ != kFront) {
    Abandon(car, player);
  }
  const bool nitroOn = player->GetNitroLadder() != nullptr && player->GetNitroLadder()->IsActive();
  // The sum is 64 bits wide so that a large chunk limit cannot overflow. Starting at chunk 10 with
  // a limit of 40, the car stops attacking from chunk 51 on. finished_ makes this permanent, also
  // when nitro was the cause and has ended.
  if (static_cast<int64_t>(startChunk_) + params_.numberOfChunks < car->GetTrackPosition().chunk || nitroOn ||
      finished_) {
    // The fall-back kind drops behind at half the matching speed; the others pull away at 1.2
    // times it.
    speedFactor_ = target.ratio * (kind_ == kKindFallBack ? 0.5f : 1.2f);
    finished_ = true;
    return true;
  }
  AttackStep(car, player, target, dtMs);
  return true;
}

void CarInputController::LookAhead(CarEntity* car, const CarEntity* player) {
  GameLevel* level = GameLevel::GetCurrent();
  physics::PhysicsWorld* world = level != nullptr ? level->GetPhysicsWorld() : nullptr;
  const math::Vec3 lift{0.0f, 0.0f, kRayLift};
  const math::Vec3 ahead = Heading(*car) * kRayStartAhead;
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  for (size_t i = 0; i < 3; ++i) {
    // The defaults mean a free lane, so each continue below leaves the lane open at the full
    // look-ahead distance.
    blocked_[i] = false;
    distance_[i] = kLookAhead;
    // Points ahead are relative to the chunk they lie in: its position takes them to the world.
    int32_t startChunk = 0, endChunk = 0;
    if (!car->GetPointAhead(&rayStart_[i], kLookLanes[i], 0.0f, &startChunk) ||
        !car->GetPointAhead(&rayEnd_[i], kLookLanes[i], kLookAhead, &endChunk)) {
      continue;
    }
    const TrackChunk* from = sequencer != nullptr ? sequencer->GetChunk(startChunk) : nullptr;
    const TrackChunk* to = sequencer != nullptr ? sequencer->GetChunk(endChunk) : nullptr;
    if (from == nullptr || to == nullptr) continue;
    // Only the start is moved forward along the car's heading; both ends are raised by the same
    // lift. A hit on the car's own chassis would not be exempted below.
    rayStart_[i] += from->GetPosition() + ahead + lift;
    rayEnd_[i] += to->GetPosition() + lift;
    physics::PhysicsRayHit hit;
    if (world == nullptr || !world->RayTest(rayStart_[i], rayEnd_[i], kRayGroup, kRayMask, hit, {}, {})) continue;
    const uint32_t surface = static_cast<uint32_t>(hit.material);
    // The low byte is the surface id and the flag bits sit above it. 0x0019 has id 25 and blocks,
    // 0x1019 has the same id but a ramp flag and is ignored, and 0x000A has id 10, below the first
    // wall id.
    const int32_t id = static_cast<int32_t>(surface & 0xFFu);
    if ((surface & kRampFlags) != 0 || id < kFirstWallId) continue;
    if (id == kChassisId || id == kPlayerChassisId) {
      // Bodies with these two ids must carry a GameEntity as user data, since the pointer is cast
      // without a check. The player never blocks a lane, or an opponent could not close in on him;
      // during a charge no chassis does.
      const GameEntity* owner = hit.object != nullptr ? static_cast<GameEntity*>(hit.object->GetUserData()) : nullptr;
      if (owner == static_cast<const GameEntity*>(player) || attackTimerMs_ >= 1) continue;
    }
    blocked_[i] = true;
    distance_[i] = hit.distance;
  }
}

bool CarInputController::IsLaneFree(int32_t lane) const {
  for (size_t i = 0; i < 3; ++i) {
    if (kLookLanes[i] == lane) return !blocked_[i];
  }
  // A lane outside 3 to 5 counts as not free, which keeps ChangeTowards and LeaveLane from
  // steering off the three lanes.
  return false;
}

bool CarInputController::Dodge(CarEntity* car, const CarEntity* player) {
  const int32_t lane = car->GetTrackPosition().lane;
  if (blocked_[0] && blocked_[1] && blocked_[2]) {
    // With no way through, the car heads for the lane whose obstacle is farthest, and ties favour
    // the middle. Distances 40, 40, 10 give lane 4, and 10, 10, 40 give lane 5.
    int32_t goal = 5;
    if (distance_[0] > distance_[1] && distance_[0] > distance_[2]) {
      goal = 3;
    } else if (distance_[1] >= distance_[0] && distance_[1] >= distance_[2]) {
      goal = 4;
    }
    if (goal != lane) car->ChangeLane(goal > lane ? 1 : 0, car->GetLaneChangeSpan(), false);
    Abandon(car, player);
    return true;
  }
  // Only a car in one of the looked-at lanes has its own lane among the results.
  if (lane < kLookLanes[0] || lane > kLookLanes[2] || !blocked_[static_cast<size_t>(lane - kLookLanes[0])]) {
    return false;
  }
  const float span = car->GetLaneChangeSpan();
  if (lane == 3) {
    car->ChangeLane(1, span, false);
    // Lane 5 must be free here, because the case of three blocked lanes returned above; the second
    // request carries the car past the blocked middle. Lane 5 mirrors this.
    if (blocked_[1]) car->ChangeLane(1, span, false);
  } else if (lane == 5) {
    car->ChangeLane(0, span, false);
    if (blocked_[1]) car->ChangeLane(0, span, false);
  } else {
    // From the middle the car prefers the left and goes right only if lane 3 is blocked too.
    car->ChangeLane(blocked_[0] ? 1 : 0, span, false);
  }
  Abandon(car, player);
  return true;
}

void CarInputController::Abandon(const CarEntity* car, const CarEntity* player) {
  if (car == player || retired_) return;
  // The short wait sends AttackStep through its waiting branch, where a new position is drawn.
  // Each further dodge sets it again, so the draw comes only after the way is clear.
  waitTimerMs_ = kAbandonWaitMs;
  attackTimerMs_ = 0;
  getAwayTimerMs_ = 0;
  inAttack_ = false;
  ReleaseTables();
  GetCar()->SetLaneOffset(0.0f);
  GetCar()->ReleaseLane();
}

void CarInputController::Stunts(CarEntity* car, int32_t dtMs) {
  if (stuntTimerMs_ >= 1) {
    stuntTimerMs_ -= dtMs;
    return;
  }
  const int32_t state = car->GetMotionState();
  if (state == 1) {
    const int draw = std::rand() % 3;
    if (draw == 2) spin_ = -1;
    if (draw == 1) spin_ = 1;
    if (draw == 0) barrelRoll_ = 1;
  } else if (state >= 2 && state <= 4) {
    barrelRoll_ = 1;
  } else {
    return;
  }
  // Spaces the stunts out: no new one is requested until this pause has been counted down.
  stuntTimerMs_ = kStuntPauseMs;
}

void CarInputController::StartAttack(float speedFactor, bool laneChange, int32_t direction) {
  inAttack_ = true;
  attackTimerMs_ = params_.waitingForAttackTimeMill;
  // Kept for the strike, because speedFactor_ is computed anew in every step of the charge. A lane
  // change is likewise only noted here and carried out when the strike begins.
  attackSpeedFactor_ = speedFactor;
  speedFactor_ = speedFactor;
  attackLaneChangePending_ = laneChange;
  attackLaneDirection_ = direction;
}

void CarInputController::EndAttackAsRetired() {
  inAttack_ = false;
  position_ = kRetired;
  if (ControllerRaceLink* link = ControllerRaceLink::Get()) link->OnRacerRetired(this);
}

void CarInputController::DrawPosition() {
  int32_t free[kTablePositions];
  int32_t count = 0;
  for (int32_t i = 0; i < kTablePositions; ++i) {
    if (Tables().taken[i] == 0) free[count++] = i;
  }
  // With every position taken the controller holds back and waits for one to come free.
  if (count == 0) {
    // kHold has no table entry, so nothing is claimed; when the wait runs out, AttackStep draws
    // again.
    position_ = kHold;
    waitTimerMs_ = kGetAwayWaitMs;
    return;
  }
  position_ = free[std::rand() % count];
  Tables().taken[position_] = 1;
  holdsEntry_ = true;
}

// Runs one phase per step, and the order of the tests decides which: charge, strike, wait, then
// approach. A full round goes from StartAttack through the charge to the strike, then GetAway
// starts the wait and DrawPosition picks the next position.
void CarInputController::AttackStep(CarEntity* car, CarEntity* player, const Target& target, int32_t dtMs) {
  if (inAttack_) {
    speedFactor_ = target.ratio;
    if (position_ == kBehind) speedFactor_ = target.ratio - 0.01f;
    if (position_ == kFront) speedFactor_ = target.ratio + 0.5f;
    if (position_ == kLeft || position_ == kStopLeft) car->SetLaneOffset(kSidePush);
    if (position_ == kRight || position_ == kStopRight) car->SetLaneOffset(-kSidePush);
    if (position_ == kRetiring) {
      const int32_t length = params_.waitingForAttackTimeMill;
      // The push grows from 0 to 1 as the timer runs down: with a length of 1000 and 250 left it
      // is 0.75. A length of 0 would divide by zero, so it gives no push.
      const float push =
          length > 0 ? std::clamp(1.0f - static_cast<float>(attackTimerMs_) / static_cast<float>(length), 0.0f, 1.0f)
                     : 0.0f;
      car->SetLaneOffset(-push);
      player->SetLaneOffset(push);
    }
    if (attackTimerMs_ >= 1) attackTimerMs_ -= dtMs;
    if (attackTimerMs_ >= 1) return;
    // Once charged, the car stays in this phase and repeats the mark and the test each step until
    // the other claimed positions are charged too. Retiring has no entry to mark and ends below
    // whether or not the others are settled.
    MarkTables();
    if (AllPositionsSettled()) {
      if (position_ == kRetiring) {
        EndAttackAsRetired();
        return;
      }
      inAttack_ = false;
      getAwayTimerMs_ = params_.attackDuration;
      car->SetLaneOffset(0.0f);
      car->ReleaseLane();
    } else if (position_ == kRetiring) {
      EndAttackAsRetired();
    }
    return;
  }
  // The strike lasts attackDuration milliseconds at the speed stored by StartAttack, with the
  // noted lane change made once, in its first step.
  if (getAwayTimerMs_ > 0 && IsPositionAttacking(position_)) {
    speedFactor_ = attackSpeedFactor_;
    if (attackLaneChangePending_) {
      car->ChangeLane(attackLaneDirection_, car->GetLaneChangeSpan(), false);
      attackLaneChangePending_ = false;
    }
    getAwayTimerMs_ -= dtMs;
    if (getAwayTimerMs_ <= 0) {
      getAwayTimerMs_ = 0;
      GetAway();
    }
    return;
  }
  if (waitTimerMs_ > 0 && !retired_) {
    speedFactor_ = target.ratio * (position_ == kFront ? getAwaySpeedFactor_ : approachSpeedFactor_);
    // Frees the position for others during the wait; after the first step it finds nothing left to
    // release.
    ReleaseTables();
    waitTimerMs_ -= dtMs;
    if (waitTimerMs_ < 1) DrawPosition();
    return;
  }
  Approach(car, player, target);
}

void CarInputController::ChangeTowards(CarEntity* car, int32_t lane) {
  const int32_t own = car->GetTrackPosition().lane;
  if (lane == own) return;
  const int32_t direction = lane > own ? 1 : 0;
  // Moves one lane at most and checks only that neighbour: from lane 3 towards lane 5 it is lane 4
  // that must be free.
  if (IsLaneFree(own + (direction == 1 ? 1 : -1))) car->ChangeLane(direction, car->GetLaneChangeSpan(), false);
}

void CarInputController::LeaveLane(CarEntity* car) {
  const int32_t own = car->GetTrackPosition().lane;
  // Left is tried first. In lane 3 the left neighbour is lane 2, which is never free, so the car
  // can only go to lane 4.
  if (IsLaneFree(own - 1)) {
    car->ChangeLane(0, car->GetLaneChangeSpan(), false);
  } else if (IsLaneFree(own + 1)) {
    car->ChangeLane(1, car->GetLaneChangeSpan(), false);
  }
}

void CarInputController::Approach(CarEntity* car, CarEntity* player, const Target& target) {
  float offset = 0.0f, minDistance = 0.0f;
  GetOffsetAndDistance(&offset, &minDistance);
  // Also read by later steps: the waiting branch uses the value stored here until the next
  // approach.
  approachSpeedFactor_ = target.behind ? params_.behindGettingAwaySpeedPerc : params_.frontGettingAwaySpeedPerc;
  const int32_t lane = car->GetTrackPosition().lane;
  const int32_t playerLane = player->GetTrackPosition().lane;
  const bool sameLane = lane == playerLane;
  const bool near = target.distance <= minDistance;
  const bool playerChanging = player->GetActiveLaneChangeSpan() != 0.0f;
  switch (position_) {
    case kBehind:
      if (target.behind && near && sameLane) {
        StartAttack(target.ratio * params_.behindAttackSpeedPerc, false, 0);
        car->HoldLane(lane);
      } else if (!sameLane) {
        ChangeTowards(car, playerLane);
      } else if (!target.behind) {
        // In the player's lane but already ahead of the target point, the car gets out of the way
        // instead of starting its charge.
        LeaveLane(car);
      }
      return;
    case kFront:
      if (target.behind) {
        if (sameLane) LeaveLane(car);
        speedFactor_ = target.ratio * params_.frontOvertakeSpeedPerc;
      } else if (near && sameLane) {
        StartAttack(target.ratio * params_.frontAttackSpeedPerc, false, 0);
      } else {
        ChangeTowards(car, playerLane);
        speedFactor_ = target.ratio * params_.frontOvertakeSpeedPerc;
      }
      return;
    case kLeft:
    case kStopLeft:
    case kRight:
    case kStopRight: {
      const bool left = position_ == kLeft || position_ == kStopLeft;
      const int32_t edge = left ? kLookLanes[0] : kLookLanes[2];
      const int32_t beside = left ? playerLane - 1 : playerLane + 1;
      if (playerChanging) return;
      // There is no lane beyond the edge: with the player in lane 3 a left attacker would need
      // lane 2. It gives the position up, waits and draws again.
      if (playerLane == edge) {
        GetAway();
        return;
      }
      if (lane == beside && near) {
        // The attack's own change goes towards the player, off the held lane.
        car->ReleaseLane();
        // The direction is the reverse of the side: a left attacker in lane 3 swerves right
        // towards a player in lane 4.
        StartAttack(target.ratio, true, left ? 1 : 0);
        return;
      }
      speedFactor_ = target.ratio;
      if (lane != beside) car->ChangeLane(beside > lane ? 1 : 0, car->GetLaneChangeSpan(), false);
      car->HoldLane(beside);
      return;
    }
    case kRetiring: {
      const math::Vec3 heading = Heading(*player);
      const float headingLength = heading.Length();
      const float lead =
          headingLength > 0.0f ? math::Dot(car->GetPosition() - player->GetPosition(), heading) / headingLength : 0.0f;
      // Too far ahead, the car keeps the speed from RunAi, which is reduced ahead of the target
      // point, until the player has closed up to less than 6 units.
      if (lead >= kRetireAheadLimit) return;
      speedFactor_ = target.ratio * approachSpeedFactor_;
      Tables().retireFlag = true;
      waitTimerMs_ = -1;
      if (lane != kLookLanes[2]) car->ChangeLane(1, car->GetLaneChangeSpan(), false);
      if (playerLane != kLookLanes[0]) player->ChangeLane(0, player->GetLaneChangeSpan(), false);
      // The final charge needs the opponent settled in lane 5 and the player in lane 3, neither
      // changing lanes, and at most 0.5 units between them along the heading. Until then the
      // changes above are requested again each step.
      if (lane == kLookLanes[2] && playerLane == kLookLanes[0] && car->GetActiveLaneChangeSpan() == 0.0f &&
          !playerChanging && near) {
        StartAttack(target.ratio, false, 0);
        Tables().retireFlag = false;
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace kovo::cars
