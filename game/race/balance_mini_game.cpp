/*
 * Moves a balance needle by a changing random force and the averaged device tilt, and turns its
 * position into a zone, a car lean and a stunt result. The start methods share Begin, which resets
 * the run and slows the game's time; Update then advances the timer, force, needle, zone and lean
 * in that order. Stop restores normal speed unless the player is wrecked. EndBalanceStunt takes
 * the run's outcome once and scores it by the last zone.
 */
#include "game/race/balance_mini_game.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_random.h"
#include "engine/ext/device_motion.h"
#include "game/app/game.h"
#include "game/race/global_params.h"
#include "game/race/main_hud.h"

namespace {

constexpr float kForceStep = 0.01f;
constexpr float kTiltStep = 0.015f;
// Applied once per update within a period: after 14 updates about half of the echo is left.
constexpr float kEchoDecay = 0.95f;
// Not 0, because a duration of 0 means no time limit.
constexpr uint32_t kShortestTwoWheelsMs = 1;

// A duration in ms from a float: saturated into 0..UINT32_MAX (NaN gives 0).
uint32_t SaturatedMs(double ms) {
  // Converting a double outside the range of uint32_t is undefined, so both limits are tested
  // before the cast.
  if (!(ms > 0.0)) return 0;
  if (ms >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(ms);
}

}  // namespace

void MiniGameHost::StartSlowMotion(float ratio, uint32_t transitionMs, int32_t durationMs) {
  if (Game* game = Game::Get()) game->StartSlowMotion(ratio, transitionMs, durationMs);
}

bool MiniGameHost::IsGamePaused() { return Game::Get() != nullptr && Game::Get()->IsGamePaused(); }

void MiniGameHost::EnableDeviceMotion(bool enabled) {
  if (kovo::DeviceMotion::Exists()) kovo::DeviceMotion::EnableAccelerometer(enabled);
}

MiniGameTuning MiniGameTuning::FromGlobalParams() {
  MiniGameTuning tuning;
  const GlobalParams* params = GlobalParams::GetInstance();
  // The zero defaults still give a run that works: Begin turns the ratio into 1, the drawn force
  // is 0, and Update ignores the tilt, so the needle rests in the middle.
  if (params == nullptr) return tuning;
  const GlobalParams::BalanceParams& balance = params->GetBalanceParams();
  tuning.slomoRatio = balance.slomoRatio;
  tuning.maxTilting = balance.maxTilting;
  tuning.minPeriod = balance.minPeriod;
  tuning.maxPeriod = balance.maxPeriod;
  tuning.minAttraction = balance.minAttraction;
  tuning.maxAttraction = balance.maxAttraction;
  tuning.carLeaningDelay = balance.carLeaningDelay;
  tuning.carLeaningRandomNoise = balance.carLeaningRandomNoise;
  tuning.redZone = balance.redZone;
  tuning.startPerfectSpot = balance.startPerfectSpot;
  tuning.grindDuration = static_cast<float>(balance.grindDuration);
  tuning.twoWheelsDistance = static_cast<float>(balance.twoWheelsDuration);
  return tuning;
}

MiniGameController::MiniGameController(MiniGameHost* host, MainHud* hud)
    : host_(host != nullptr ? host : &defaultHost_), hud_(hud) {
  // Room for the larger of the two window sizes, so PushTilt does not allocate during a run.
  tiltRing_.reserve(kIdleTiltSamples);
}

uint32_t MiniGameController::DrawPeriod() const {
  const uint32_t draw = kovo::GameRandom::Draw();
  const uint32_t lo = std::min(minPeriodMs_, maxPeriodMs_);
  const uint32_t hi = std::max(minPeriodMs_, maxPeriodMs_);
  // Equal bounds would make the modulo below divide by zero. Otherwise the result lies in [lo,
  // hi): with bounds 200 and 500, a draw of 4000 is shifted to 1000, leaves 100 and gives 300 ms.
  if (lo == hi) return lo;
  return (((draw & 0x7FFFFFFFu) >> 2) % (hi - lo)) + lo;
}

float MiniGameController::DrawForce() const {
  const float lo = std::min(minForce_, maxForce_);
  const float hi = std::max(minForce_, maxForce_);
  const float unit = static_cast<float>(kovo::GameRandom::Draw() & 0xFFFFu) / 65536.0f;
  // The sign comes from direction_, so callers set that first. With bounds 0.4 and 0.8, a unit of
  // 0.5 gives a force of 0.6 in size.
  return direction_ * (lo + unit * (hi - lo));
}

void MiniGameController::Begin() {
  host_->EnableDeviceMotion(true);
  // A ratio not positive (an absent key) would freeze the game's time while the mini-game only
  // steps on non-zero steps: it runs at normal speed instead.
  slowMotionRatio_ = tuning_.slomoRatio > 0.0f ? tuning_.slomoRatio : 1.0f;
  maxTilt_ = tuning_.maxTilting;
  host_->StartSlowMotion(slowMotionRatio_, 0, -1);
  // Periods shrink with the ratio, which must therefore be settled above: 1000 ms at ratio 0.5
  // becomes 500.
  minPeriodMs_ = SaturatedMs(static_cast<double>(tuning_.minPeriod) * slowMotionRatio_);
  maxPeriodMs_ = SaturatedMs(static_cast<double>(tuning_.maxPeriod) * slowMotionRatio_);
  minForce_ = tuning_.minAttraction;
  maxForce_ = tuning_.maxAttraction;
  state_ = kRunning;
  outcomePending_ = true;
  elapsedMs_ = 0;
  tiltRing_.clear();
  tiltCapacity_ = kRunningTiltSamples;
  tiltWrite_ = 0;
  needle_ = 0.0f;
  perfectZone_ = tuning_.startPerfectSpot;
  redZone_ = tuning_.redZone;
  direction_ = (kovo::GameRandom::Draw() & 1u) == 0 ? -1.0f : 1.0f;
  force_ = DrawForce();
  // The echo cancels the first force, so the needle starts gently. A force of 0.6 meets an echo of
  // -0.57 on the first update within the period, and the net 0.03 grows as the echo fades.
  echoForce_ = -force_;
  periodElapsedMs_ = 0;
  periodMs_ = DrawPeriod();
  zone_ = previousZone_ = kPerfect;
  lean_.Snap(0.0f);
  leanDelayMs_ = tuning_.carLeaningDelay;
  leanNoise_ = tuning_.carLeaningRandomNoise;
  zoneDepth_ = 0.0f;
}

void MiniGameController::Start() {
  // Begin leaves the duration alone, so the limit of an earlier run is cleared here; this run
  // lasts until Stop.
  durationMs_ = 0;
  Begin();
}

void MiniGameController::StartGrind() {
  Begin();
  // Follows Begin, which sets the ratio used here.
  durationMs_ = SaturatedMs(static_cast<double>(slowMotionRatio_) * tuning_.grindDuration);
  if (hud_ != nullptr) hud_->StartMiniGame(needle_);
}

void MiniGameController::StartTwoWheels(float speed) {
  Begin();
  // The time to cover the distance at this speed, in slow motion; a speed not positive gives the
  // shortest limit rather than an infinite or negative one.
  if (speed > 0.0f) {
    // For example, 30 metres at 15 m/s take 2000 ms, which ratio 0.5 turns into a limit of 1000.
    const double ms = static_cast<double>(tuning_.twoWheelsDistance) * 1000.0 / speed * slowMotionRatio_;
    durationMs_ = std::max(SaturatedMs(ms), kShortestTwoWheelsMs);
  } else {
    durationMs_ = kShortestTwoWheelsMs;
  }
  if (hud_ != nullptr) hud_->StartMiniGame(needle_);
}

void MiniGameController::Stop() {
  if (state_ == kEnded) return;
  host_->EnableDeviceMotion(false);
  state_ = kEnded;
  if (hud_ != nullptr) hud_->HideMinigame(zone_ != kRed);
  if (!host_->IsPlayerWrecked()) host_->StartSlowMotion(1.0f, 0, -1);
}

void MiniGameController::PushTilt(float value) {
  if (tiltCapacity_ == 0) return;
  if (tiltRing_.size() < tiltCapacity_) {
    tiltRing_.push_back(value);
    return;
  }
  // Once the window is full, tiltWrite_ points at the oldest sample. The order of the samples does
  // not matter, as only their mean is read.
  tiltRing_[tiltWrite_] = value;
  tiltWrite_ = (tiltWrite_ + 1) % tiltCapacity_;
}

float MiniGameController::TiltMean() const {
  if (tiltRing_.empty()) return 0.0f;
  float sum = 0.0f;
  for (float value : tiltRing_) sum += value;
  // Divides by the samples held, not the capacity, so the first tilts count in full.
  return sum / static_cast<float>(tiltRing_.size());
}

void MiniGameController::SendLean(float target, int32_t durationMs) {
  // Starting from the present value lets the target change in mid-transition without a jump in the
  // lean.
  lean_.from = lean_.current;
  lean_.to = target;
  lean_.elapsed = 0;
  lean_.duration = durationMs;
  if (durationMs <= 0) {
    lean_.current = target;
    lean_.active = false;
    return;
  }
  lean_.active = true;
}

void MiniGameController::Update(uint32_t dtMs) {
  if (state_ != kRunning || dtMs == 0 || host_->IsGamePaused()) return;
  elapsedMs_ += dtMs;
  if (durationMs_ != 0 && durationMs_ < elapsedMs_) Stop();

  periodElapsedMs_ += dtMs;
  if (periodMs_ >= periodElapsedMs_) {
    echoForce_ *= kEchoDecay;
  } else {
    periodElapsedMs_ = 0;
    periodMs_ = DrawPeriod();
    direction_ = -direction_;
    // The old force must be saved before the new one is drawn. It lives on as the echo against the
    // opposite force, so the needle turns gradually: 0.6 followed by -0.5 still nets 0.1 at first.
    echoForce_ = force_;
    force_ = DrawForce();
  }

  float tilt = 0.0f;
  // A maximum not positive adds no tilt (it would divide by zero).
  if (maxTilt_ > 0.0f && host_->GetPlayerTilt(&tilt)) PushTilt(std::clamp(tilt, -maxTilt_, maxTilt_) / maxTilt_);

  needle_ = std::clamp(needle_ + kForceStep * (force_ + echoForce_), -1.0f, 1.0f);
  needle_ = std::clamp(needle_ + kTiltStep * TiltMean(), -1.0f, 1.0f);

  previousZone_ = zone_;
  const float magnitude = std::fabs(needle_);
  // The red border itself is not red yet, and the perfect border still counts as perfect.
  if (needle_ < -redZone_ || needle_ > redZone_) {
    zone_ = kRed;
    zoneDepth_ = 1.0f;
  } else if (magnitude <= perfectZone_) {
    zone_ = kPerfect;
    zoneDepth_ = 0.0f;
    // Arriving from the middle zone straightens the car over the full delay; otherwise half of it
    // is used.
    SendLean(0.0f, previousZone_ == kMiddle ? leanDelayMs_ : leanDelayMs_ / 2);
  } else {
    zone_ = kMiddle;
    const float span = redZone_ - perfectZone_;
    // Depth runs from 0 at the perfect border to 1 at the red one: with borders 0.2 and 0.8, a
    // needle at -0.5 has depth 0.5 and leans the car to -0.5.
    zoneDepth_ = span > 0.0f ? (magnitude - perfectZone_) / span : 1.0f;
  }
  if (zone_ != kPerfect) SendLean(zoneDepth_ * (needle_ > perfectZone_ ? 1.0f : -1.0f), leanDelayMs_);

  lean_.StepSmooth(static_cast<int32_t>(std::min<uint32_t>(dtMs, 0x7FFFFFFF)));
  if (hud_ != nullptr) hud_->UpdateMiniGame(needle_);
}

void EndBalanceStunt(MiniGameController& game, BalanceStunt stunt, int32_t coins, BalanceScoring* scoring,
                     bool hasPlayerCar) {
  // Each run is scored once: also when its own timer stopped it before the stunt ended.
  if (!game.TakeOutcome()) return;
  // Returns at once if the timer has already ended the run; the zone stays readable either way.
  game.Stop();
  if (scoring == nullptr) return;
  const int32_t zone = game.GetZone();
  if (zone != MiniGameController::kRed) {
    const int32_t rating = zone == MiniGameController::kPerfect ? BalanceScoring::kPerfect : BalanceScoring::kLate;
    if (stunt == BalanceStunt::kGrind) {
      scoring->OnSlide(rating, coins);
    } else {
      scoring->OnTwoWheels(rating, coins);
    }
    return;
  }
  // The car's reaction counts the wrong jump itself: a direct count here would make it two.
  if (hasPlayerCar) scoring->OnStuntFailed();
}

float GetMiniGameLean(const MiniGameController& game) {
  const float noise = std::fabs(game.GetLeanNoise());
  const float unit = static_cast<float>(kovo::GameRandom::Draw() & 0xFFFFu) / 65536.0f;
  // Maps the unit from [0, 1) around the lean: with noise 0.1, a unit of 0.75 adds 0.05. Each call
  // draws anew, so repeated calls differ while the lean stands still.
  return game.GetLean() + unit * 2.0f * noise - noise;
}
