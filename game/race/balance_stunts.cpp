/*
 * Runs two car stunts step by step, judged by the needle and zone of a shared mini-game. Start
 * launches the car and starts the mini-game, Update moves the car through AdvanceBalanceStunt and
 * acts on the zone, and End gives the body its velocity and passes the result to EndBalanceStunt.
 * What must last between steps sits in the StuntRecord and in the stunt's own fields. The
 * mini-game and HUD links, set by InstallStuntMiniGame, may be null and are tested before use.
 */
#include "game/race/balance_stunts.h"

#include <cmath>

#include "game/race/balance_mini_game.h"
#include "game/race/main_hud.h"
#include "game/race/race_set_pieces.h"

using kovo::cars::StuntRecord;
using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

constexpr float kQuarterTurn = 1.5707964f;
constexpr float kWobble = 0.08726647f;  // 5 degrees
// Slide progress is the distance from the launch position over kLength, so the landing starts at
// 184 m and kEnd lies at 220 m.
constexpr float kLandingStart = 0.92f;
constexpr float kEnd = 1.1f;

MiniGameController* MiniGame() { return StuntMiniGame::Get().game; }

// Without a mini-game the zone is kMiddle, which neither rewards nor punishes the slide.
int32_t Zone() {
  const MiniGameController* game = MiniGame();
  return game != nullptr ? game->GetZone() : MiniGameController::kMiddle;
}

float Lean() {
  const MiniGameController* game = MiniGame();
  return game != nullptr ? GetMiniGameLean(*game) : 0.0f;
}

float Needle() {
  const MiniGameController* game = MiniGame();
  return game != nullptr ? game->GetNeedle() : 0.0f;
}

// A value that is not a number comes out as low, because fmax and fmin return their other
// argument; std::clamp would let it through.
float Clamp(float value, float low, float high) { return std::fmin(high, std::fmax(low, value)); }

}  // namespace

// The links are shared by both stunts and outlive a race, so they must be cleared with null pieces
// before the pieces are destroyed. Scoring and HUD are dropped together with the game.
void InstallStuntMiniGame(RaceSetPieces* pieces, BalanceScoring* scoring, MainHud* hud) {
  StuntMiniGame& links = StuntMiniGame::Get();
  links.game = pieces != nullptr ? &pieces->GetMiniGame() : nullptr;
  links.scoring = pieces != nullptr ? scoring : nullptr;
  links.hud = pieces != nullptr ? hud : nullptr;
}

bool AdvanceBalanceStunt(kovo::cars::StuntCar& car, uint32_t dtMs, const StuntRecord& record, Vec3* point) {
  const Vec3 lane = car.GetLaneForward();
  const float laneSquared = kovo::math::Dot(lane, lane);
  // Projects the launch velocity onto the lane direction; dividing by the squared length means the
  // lane vector need not be normalised. A zero lane vector would divide by zero, so the whole
  // launch velocity is used then.
  const Vec3 alongLane =
      laneSquared > 0.0f ? lane * (kovo::math::Dot(lane, record.launchVelocity) / laneSquared) : record.launchVelocity;
  // The division by 3.6 turns km/h into m/s: at a top speed of 180 and a balance of 30, 50 m/s *
  // 30 / 100 takes 15 m/s off.
  const float lost = car.GetTopSpeed() / 3.6f * record.slideBalance / 100.0f;
  const float speed = std::fmax(0.0f, alongLane.Length() - lost);
  const float seconds = static_cast<float>(dtMs) * 0.001f;
  *point = car.GetStuntPosition();
  // The fmax above already turns a speed that is not a number into 0, but an infinite one passes
  // it and is stopped here.
  if (!car.GetChunkPoint(std::isfinite(speed) ? speed * seconds : 0.0f, point)) return false;
  point->x += record.launchVelocity.x * seconds;
  point->y += record.launchVelocity.y * seconds;
  return true;
}

// The slide.

void StuntSlide::Start(StuntRecord& record) {
  Launch launch;
  launch.project = false;
  if (!LaunchCar(record, launch)) return;
  hopTime_ = FlightTime(kHopDistance, record);
  if (MiniGameController* game = MiniGame()) game->StartGrind();
  record.slideProgress = 0.0f;
  record.slideBalance = 0.0f;
  record.previousProgress = 0.0f;
  coins_ = 0.0f;
  car_->SetGhostMode(false);
  car_->SetStuntRotation(car_->GetLaneRotationNow());
  grindIn_ = car_->StartGrindIn();
  landingPoint_ = 0.0f;
}

void StuntSlide::Update(uint32_t dtMs, StuntRecord& record) {
  // A zero step must leave here, since the velocity below is divided by dtMs.
  if (dtMs == 0) return;
  if (car_->IsGrindInPlaying()) {
    car_->PlaceBodyAtGrindNode();
  } else if (grindIn_) {
    car_->FinishGrindIn();
    grindIn_ = false;
    landingPoint_ = Clamp(record.previousProgress, 0.0f, kEnd);
    return;
  }
  Vec3 point;
  if (!AdvanceBalanceStunt(*car_, dtMs, record, &point)) {
    state_ = kovo::cars::kStuntEnding;
    return;
  }
  const float e = Clamp((point - record.launchPosition).Length() / kLength, 0.0f, kEnd);
  const float laneHeight = point.z;
  if (e < kLandingStart) {
    // The hop is a parabola above the launch height: 0 at e = 0, 0.5 m at e = 0.5. The fmax keeps
    // the car at least kRailHeight above the lane.
    const float arc = 2.0f * e - 1.0f;
    point.z = std::fmax(laneHeight + kRailHeight, record.launchPosition.z + 0.5f - 0.5f * arc * arc);
  } else {
    // The car comes down linearly to the lane: 1.3 m above it at e = 1.0, 0 at kEnd.
    point.z = laneHeight + std::fmax(0.0f, kRailHeight * 10.0f * (kEnd - e));
  }

  const float previous = record.previousProgress;
  const bool player = car_->IsPlayerCar();
  // Comparing with the previous step's progress makes each threshold fire once as it is crossed,
  // however far one step jumps. This needs previousProgress to be stored only after the last such
  // test.
  if (e > 0.25f && previous <= 0.25f) {
    if (player) car_->StartStuntShake(0.5f, 20.0f, 2.0f, 50.0f, 800);
    car_->SetGrindEffect(true);
    car_->SetGrindSound(true);
  }
  if (e > 0.25f && e <= 0.9f) car_->ShowGrindZone(Zone() == MiniGameController::kPerfect);
  if (e > 0.9f && previous <= 0.9f) car_->SetGrindEffect(false);
  if (e >= 1.0f && previous < 1.0f && player) car_->StartStuntShake(1.0f, 40.0f, 4.0f, 750.0f, 800);
  record.previousProgress = e;
  car_->SetSoundNeedle(Needle());

  const float seconds = static_cast<float>(dtMs) * 0.001f;
  const StuntTuning& tuning = StuntTuning::Get();
  switch (Zone()) {
    case MiniGameController::kPerfect: {
      record.slideProgress += tuning.balanceNitroGain * seconds;
      // Coins gather as a fraction; the HUD and End round them down, so a started coin does not
      // count.
      coins_ += tuning.slideCoins * seconds;
      if (MainHud* hud = StuntMiniGame::Get().hud) hud->Call("UpdateScoreMiniGame", std::floor(coins_));
      // Every whole unit of progress is one unit of nitro; a gain that is not a number adds nothing.
      if (!std::isfinite(record.slideProgress)) record.slideProgress = 0.0f;
      const float units = std::floor(record.slideProgress);
      if (units >= 1.0f) {
        // Only whole units are paid out and the rest is carried on: progress 1.25 gives 1 nitro
        // and keeps 0.25, so short steps lose nothing.
        record.slideProgress -= units;
        car_->AddStuntNitro(units);
      }
      break;
    }
    case MiniGameController::kRed:
      // The loss is in percent and builds up while the needle stays in the red.
      // AdvanceBalanceStunt reads it on the next step, and End applies the total to the car.
      record.slideBalance = std::fmin(kMaxSpeedLoss, record.slideBalance + tuning.balanceSpeedLoss * seconds);
      if (!std::isfinite(record.slideBalance)) record.slideBalance = kMaxSpeedLoss;
      // The red zone wrecks the car only once the grind-in is over and the car is past the landing
      // point; before that it costs speed alone.
      if (e > landingPoint_ && !car_->IsGrindInPlaying()) car_->WreckFromStunt();
      break;
    default:
      break;
  }

  velocity_ = Vec3(record.launchVelocity.x / 1.5f, record.launchVelocity.y / 1.5f,
                   (point.z - car_->GetStuntPosition().z) / (static_cast<float>(dtMs) * 1000.0f));
  if (!car_->IsGrindInPlaying()) car_->SetStuntPosition(point);
  if (e >= kEnd) state_ = kovo::cars::kStuntEnding;
  // A lean of 1 sets a target of -45 degrees; the easing keeps needle jumps from snapping the car
  // over.
  leanEase_.SetTarget(-0.5f * kQuarterTurn * Lean());
  leanEase_.Step(static_cast<int32_t>(dtMs));
  Turn(e, record);
}

void StuntSlide::Turn(float e, StuntRecord& record) {
  if (e < 0.01f) return;
  const Vec3 lane = StuntEulerOf(car_->GetLaneRotationNow());
  // From the landing on, the stunt no longer sets the rotation.
  if (e >= kLandingStart) {
    car_->EaseTimeBack(200);
    car_->OnStuntLanded(record.rating);
    return;
  }
  if (e <= landingPoint_) {
    // Sideways on the rail.
    car_->SetStuntRotation(StuntRotationOf(Vec3(lane.x, lane.y + leanEase_.current, lane.z + kQuarterTurn)));
    if (e >= landingPoint_ - 0.01f && car_->IsPlayerCar()) car_->StartStuntShake(0.0f, 0.0f, 5.0f, 20.0f, 800);
    return;
  }
  float yaw = kQuarterTurn;
  // The sine's argument runs from 0 to 10 radians over this range, a little more than one and a
  // half swings of up to 5 degrees.
  if (e > 0.2f && e < 0.45f) yaw += kWobble * std::sin(10.0f * (e - 0.2f) / 0.25f);
  const float span = kLandingStart - landingPoint_;
  // The weight grows from 0 at the landing point to 1 at kLandingStart: with a landing point of
  // 0.2, e = 0.56 gives 0.36 / 0.72 = 0.5. Each step blends from the car's current rotation, so
  // the turn closes in faster than the weight alone suggests.
  const float weight = span > 0.0f ? Clamp((e - landingPoint_) / span, 0.0f, 1.0f) : 1.0f;
  const Vec3 target(lane.x, lane.y + leanEase_.current, lane.z + yaw);
  car_->SetStuntRotation(Quaternion::Slerp(car_->GetStuntRotation(), StuntRotationOf(target), weight));
}

void StuntSlide::End(StuntRecord& record) {
  car_->SetGhostMode(true);
  car_->SetArmedStunt(0);
  // Update stored the launch x and y divided by 1.5, so this factor restores them.
  car_->SetBodyVelocities(velocity_ * 1.5f, Vec3());
  car_->SetGrindSound(false);
  if (record.slideBalance > 0.0f) car_->ApplyStuntSpeedLoss(record.slideBalance / 100.0f);
  if (MiniGameController* game = MiniGame()) {
    EndBalanceStunt(*game, BalanceStunt::kGrind, static_cast<int32_t>(std::floor(coins_)),
                    StuntMiniGame::Get().scoring, car_->IsPlayerCar());
  }
  record.airTime = 0.0f;
  record.target = Vec3();
}

// Two wheels.

void StuntTwoWheels::Start(StuntRecord& record) {
  Launch launch;
  launch.project = false;
  if (!LaunchCar(record, launch)) return;
  if (MiniGameController* game = MiniGame()) game->StartTwoWheels(record.launchVelocity.Length());
  record.slideProgress = 0.0f;
  record.slideBalance = 0.0f;
  coins_ = 0;
  car_->SetTwoWheelsSound(true);
}

void StuntTwoWheels::Update(uint32_t dtMs, StuntRecord& record) {
  if (dtMs == 0) return;
  car_->SyncWithCollisionBox();
  car_->SetGhostMode(false);
  Vec3 point;
  if (!AdvanceBalanceStunt(*car_, dtMs, record, &point)) {
    state_ = kovo::cars::kStuntEnding;
    return;
  }
  // Red ends the stunt on either side, but only a positive needle wrecks the car; otherwise the
  // stunt just finishes. The rest of the step still runs.
  if (Zone() == MiniGameController::kRed) {
    state_ = kovo::cars::kStuntEnding;
    if (Needle() > 0.0f) {
      // Over the tipping point: the car falls onto its side.
      car_->AddBodySpin(Vec3(6.2831855f, 0.0f, 0.0f));
      car_->WreckFromStunt();
      if (MainHud* hud = StuntMiniGame::Get().hud) hud->HideMinigame(false);
    }
  }
  velocity_ = Vec3(record.launchVelocity.x / 1.5f, record.launchVelocity.y / 1.5f,
                   (car_->GetStuntPosition().z - point.z) / (static_cast<float>(dtMs) * 1000.0f));
  const MiniGameController* game = MiniGame();
  // With no running mini-game the stunt ends before the new position is written, so the car stays
  // where the last step put it.
  if (game == nullptr || !game->IsRunning()) {
    state_ = kovo::cars::kStuntEnding;
    return;
  }
  car_->SetStuntPosition(point);
  const Vec3 lane = StuntEulerOf(car_->GetLaneRotationNow());
  // The tilt is 45 degrees plus 0.4 radians per unit of lean: a lean of 0.5 gives about 56
  // degrees.
  car_->SetStuntRotation(StuntRotationOf(Vec3(lane.x, lane.y + 0.7853982f + 0.4f * Lean(), lane.z)));
}

void StuntTwoWheels::End(StuntRecord& record) {
  car_->SetGhostMode(true);
  car_->SetArmedStunt(0);
  car_->SetBodyVelocities(velocity_ * 1.5f, Vec3());
  if (record.slideBalance > 0.0f) car_->ApplyStuntSpeedLoss(record.slideBalance / 100.0f);
  car_->SetTwoWheelsSound(false);
  if (MiniGameController* game = MiniGame()) {
    EndBalanceStunt(*game, BalanceStunt::kTwoWheels, coins_, StuntMiniGame::Get().scoring, car_->IsPlayerCar());
  }
  record.airTime = 0.0f;
  record.target = Vec3();
}
