/*
 * Drives the boss car of a duel and keeps its health, nitro and distance to the player. Attaching
 * the racer starts the nitro and loads the health; after that GetInput runs Step, which measures
 * the lead, switches the nitro, fails the mission if the boss escapes, and chooses speed factor,
 * lane and stunts. Hits by the player arrive separately: CanBeHit applies a cooldown that Step
 * counts down, and OnHitByPlayer takes health until the duel ends. Tuning values are looked up by
 * name in the race link whenever they are needed.
 */
#include "game/cars/boss_input.h"

#include <algorithm>
#include <cmath>

#include "engine/ext/spline_path.h"
#include "game/cars/car_entity.h"
#include "game/cars/car_race_link.h"
#include "game/cars/drive_modules.h"
#include "game/cars/player_input.h"
#include "game/level/chunk_lane.h"
#include "game/level/track_chunk.h"

namespace kovo::cars {

namespace {

// The most recently constructed boss, not owned; null when there is none.
BossInputController* g_boss = nullptr;

// Gives 0 when no race link exists.
float Param(const char* key) {
  CarRaceLink* link = CarRaceLink::Get();
  return link != nullptr ? link->GetParam(key, 0.0f) : 0.0f;
}

}  // namespace

BossInputController::BossInputController(const GameEntity* definition, const AiInputParams& params)
    : CarInputController(definition, params, kKindBoss) {
  g_boss = this;
}

BossInputController::~BossInputController() {
  // A newer boss (a restart) may already have taken the place.
  if (g_boss == this) g_boss = nullptr;
}

BossInputController* BossInputController::GetInstance() { return g_boss; }

void BossInputController::StartBossNitro(CarEntity* boss) {
  boss->AddNitro(-1.0f, true);
  boss->StartNitro();
}

// Active nitro and loaded nitro are separate conditions; a boss without a ladder has neither.
bool BossInputController::HasNitroLevel(const CarEntity* boss) const {
  return boss->GetNitroLadder() != nullptr && boss->GetNitroLadder()->IsActive();
}

bool BossInputController::HasNitroLoaded(const CarEntity* boss) const {
  return boss->GetNitroLadder() != nullptr && boss->GetNitroLadder()->GetCount() != 0;
}

void BossInputController::AttachRacer(RacerEntity* racer) {
  CarInputController::AttachRacer(racer);
  CarEntity* boss = GetCar();
  if (boss == nullptr) return;
  StartBossNitro(boss);
  boss->ApplyBossSettings();
  nitroLeadLimit_ = static_cast<int32_t>(Param("BossNitroDurationFightStart"));
  // The cast drops any fraction, so 3.7 gives three hits.
  health_ = static_cast<int32_t>(Param("BossMaxHealth"));
  inDuelEvent_ = false;
}

// Not a pure query: a yes starts the cooldown, so asking again before Step has counted it down
// gives no. Ask once per contact.
bool BossInputController::CanBeHit() {
  if (hitCooldownMs_ != 0) return false;
  hitCooldownMs_ = kHitCooldownMs;
  return true;
}

// True means the boss took the hit and drives on; a refused hit and the final one both return
// false. With health 2, the first hit leaves 1, starts the nitro and returns true. Further hits
// are refused until that nitro is neither active nor loaded, and the next one ends the duel.
bool BossInputController::OnHitByPlayer() {
  CarEntity* boss = GetCar();
  // A boss beaten into the duel's event takes no more hits: each would start the event afresh.
  if (boss == nullptr || inDuelEvent_ || HasNitroLevel(boss) || HasNitroLoaded(boss) || boss->IsWrecked()) {
    return false;
  }
  --health_;
  // Tested with <= because health starts at 0 when the parameter is 0, and the first hit then
  // takes it to -1.
  if (health_ <= 0) {
    // The duel ends: the race starts its quick-time event, the boss is down and the mission won.
    // While the event runs the boss races beside the player, and the won event wrecks it: a wreck
    // would stop dead in the player's way.
    ControllerRaceLink* link = ControllerRaceLink::Get();
    // If there is no link or the event does not start, the boss is wrecked at once instead.
    inDuelEvent_ = link != nullptr && link->StartQTE();
    if (!inDuelEvent_) boss->SetWrecked(true);
    if (link != nullptr) link->CompleteMission();
    return false;
  }
  StartBossNitro(boss);
  nitroLeadLimit_ = static_cast<int32_t>(Param("BossNitroDurationAfterPlayerHit"));
  hitCooldownMs_ = kHitCooldownMs;
  return true;
}

void BossInputController::GetInput(TrackChunkSequencer* sequencer, RacerEntity* player, int32_t dtMs, CarInput* out) {
  (void)sequencer;
  CarEntity* boss = GetCar();
  CarEntity* playerCar = TypeCast<CarEntity>(static_cast<GameEntity*>(player));
  // Step is skipped here, so the cooldown and the stunt pause stand still as well.
  if (boss == nullptr || !enabled_ || playerCar == nullptr) {
    out->noInput = 1;
    return;
  }
  Step(boss, playerCar, dtMs);
  CopyOutput(out);
}

float BossInputController::NitroTopSpeed(const CarEntity* car) { return car->GetMaxSpeed() + car->GetNitroExtraSpeed(); }

// Finds the lane nearest to the point lying the given distance further along the boss's path from
// the car; -1 if the chunk, lane or path is missing.
int32_t BossInputController::LaneAtDistance(const CarEntity* car, float distance) {
  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  const TrackChunk* chunk = sequencer != nullptr ? sequencer->GetChunk(car->GetTrackPosition().chunk) : nullptr;
  if (chunk == nullptr) return -1;
  // The boss rides the chunk's first lane (the boss lane where the chunk has one).
  const int32_t first = chunk->GetNeighbourLane(TrackChunk::kBossLane);
  const ChunkLane* lane = first >= 0 ? chunk->GetUsableLane(first) : nullptr;
  ext::SplinePath* path = lane != nullptr ? lane->GetPath() : nullptr;
  if (path == nullptr) return -1;
  // The path is in the chunk's own space, so the car's position is moved and rotated into it, and
  // the result is turned back into world space below.
  const math::Vec3 local = math::Quaternion::Rotate(math::Quaternion::Conjugate(chunk->GetRotation()),
                                                    car->GetPosition() - chunk->GetPosition());
  int32_t segment = 0;
  float t = 0.0f;
  path->FindClosestPoint(local, &segment, &t);
  if (std::isfinite(distance) && distance != 0.0f) path->Advance(segment, t, distance, &segment, &t);
  math::Vec3 onPath;
  path->GetPosition(&onPath, segment, t);
  const math::Vec3 world = chunk->GetPosition() + math::Quaternion::Rotate(chunk->GetRotation(), onPath);
  return chunk->FindNearestLane(world, &segment, &t);
}

// Roll and spin are cleared first, so a stunt request lasts for one step.
void BossInputController::Step(CarEntity* boss, CarEntity* player, int32_t dtMs) {
  barrelRoll_ = 0;
  spin_ = 0;
  const math::Vec3 heading = math::Quaternion::Rotate(player->GetRotation(), math::Vec3::Forward);
  const float headingSquared = math::Dot(heading, heading);
  const float c = math::Dot(boss->GetPosition() - player->GetPosition(), heading);
  // A zero heading gives no direction to lead along.
  lead_ = headingSquared > 0.0f ? std::sqrt(headingSquared) * std::fabs(c / headingSquared) : 0.0f;
  if (c < 0.0f) lead_ = -lead_;

  const bool nitroLevel = HasNitroLevel(boss);
  // The limit is compared with the lead, so it is a distance, although its parameters are named as
  // durations. Each start of the nitro sets its own limit.
  if (nitroLevel && lead_ > static_cast<float>(nitroLeadLimit_)) {
    boss->StopNitro();
  } else if (!nitroLevel && !HasNitroLoaded(boss) && !boss->IsWrecked() && Param("DistanceToActivateNitro") < -lead_) {
    StartBossNitro(boss);
    nitroLeadLimit_ = static_cast<int32_t>(Param("BossNitroDurationIfPlayerAhead"));
  }

  // The flag makes the failure and the switch to autopilot happen once, not on each step the boss
  // stays ahead.
  if (lead_ > Param("DistanceToFailMission") && !escaped_) {
    escaped_ = true;
    if (PlayerInputController* controller = PlayerInputController::GetInstance()) {
      controller->SetMode(PlayerInputController::kAutopilot);
    }
    if (ControllerRaceLink* link = ControllerRaceLink::Get()) link->FailMission();
  }

  const float multiplier =
      lead_ > Param("BossSpeedLossIfAheadOfPlayerDistance") ? Param("BossSpeedLossIfAheadOfPlayer") / 100.0f : 1.0f;
  // Held at 0 because CanBeHit tests for exactly 0; a negative rest would block hits for good. It
  // runs before the early return below, so it also counts down for a wrecked boss.
  hitCooldownMs_ = std::max(0, hitCooldownMs_ - dtMs);

  TrackChunkSequencer* sequencer = TrackChunkSequencer::GetActive();
  if (!boss->HasFlag(orlet::Entity::FlagEnabled) || boss->IsWrecked() || sequencer == nullptr ||
      !sequencer->HasChunk(boss->GetTrackPosition().chunk)) {
    return;
  }
  const int32_t lane = boss->GetTrackPosition().lane;
  // Corrects the lane only when no lane change is under way, so a running one is not restarted.
  if (boss->GetActiveLaneChangeSpan() == 0.0f) {
    const int32_t nearest = LaneAtDistance(boss, 0.0f);
    if (nearest >= 0 && nearest != lane) boss->ChangeLane(nearest > lane ? 1 : 0, boss->GetLaneChangeSpan(), false);
  }
  speedFactor_ = multiplier;
  if (HasNitroLevel(boss) && HasNitroLoaded(boss) && !boss->IsWrecked()) {
    const float bossTop = NitroTopSpeed(boss);
    // Nitro replaces the multiplier above. With both top speeds at 200 and BossNitroSpeed 110 the
    // factor is 1.1; a setting of 50 gives 0.5, which is raised to 1.
    const float ratio = bossTop > 0.0f ? Param("BossNitroSpeed") * NitroTopSpeed(player) / (100.0f * bossTop) : 1.0f;
    speedFactor_ = std::isfinite(ratio) ? std::clamp(ratio, 1.0f, 1.5f) : 1.0f;
  }

  // The step that uses up the pause still returns, so the next stunt comes one step later at the
  // earliest.
  if (laneStuntTimerMs_ >= 1) {
    laneStuntTimerMs_ -= dtMs;
    return;
  }
  const int32_t state = boss->GetMotionState();
  if (state == 1) {
    const int32_t ahead = LaneAtDistance(boss, kStuntLookAhead);
    // Leaves before the pause is set, so the look ahead is repeated on the next step.
    if (ahead < 0) return;
    if (ahead == lane) {
      barrelRoll_ = 1;
    } else {
      // The sign gives the side: 1 towards a higher lane index, -1 towards a lower one.
      spin_ = ahead > lane ? 1 : -1;
    }
  } else if (state >= 2 && state <= 4) {
    barrelRoll_ = 1;
  } else {
    return;
  }
  laneStuntTimerMs_ = kStuntPauseMs;
}

}  // namespace kovo::cars
