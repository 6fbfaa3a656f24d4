/*
 * Turns the player's gestures and tilt into a car's input. Input events arrive at any time and are
 * gathered in a pending record; GetInput hands that record to the car and clears its gestures, so
 * each acts once. The tuning comes from a definition entity, which passes later changes on to the
 * one current controller held in a global pointer. Depending on the mode, the inherited controller
 * may steer instead.
 */
#include "game/cars/player_input.h"

#include <strings.h>

#include <algorithm>
#include <cmath>

#include "engine/core/clock.h"
#include "game/app/debug_settings.h"
#include "game/app/input_map.h"
#include "game/cars/car_entity.h"
#include "game/level/track_chunk_sequencer.h"

namespace kovo::cars {

namespace {

constexpr float kHalfPi = 1.57079632679490f;

// The controller made last, not owned here; its constructor sets it and its destructor clears it.
PlayerInputController* g_player = nullptr;
int64_t (*g_clock)() = nullptr;

int64_t Now() { return g_clock != nullptr ? g_clock() : GetLogicTimeMs(); }

bool ReadDegrees(const GameEntity& record, const char* name, float* out) {
  float degrees = 0.0f;
  // A missing parameter leaves the target untouched, so the value it had stays in force.
  if (!record.GetParamFloat(name, degrees)) return false;
  *out = degrees * PlayerInputBlock::kDegrees;
  return true;
}

bool ReadSensitivity(const GameEntity& record, float* out) {
  float percent = 0.0f;
  if (!record.GetParamFloat("TiltSensitivity", percent)) return false;
  *out = std::clamp(percent * 0.01f, 0.0f, 1.0f);
  return true;
}

// A block whose full-tilt angle is not positive would divide the tilt by 0 or turn it round:
// the previous tilt limits stay.
void KeepPositiveFullTilt(PlayerInputBlock* block, const PlayerInputBlock& previous) {
  // Written for the block before and after a change; a positive angle needs nothing.
  if (block->FullTiltAngle() > 0.0f) return;
  // The three values go back as a set, since one new value among old ones could again give an
  // unusable angle.
  block->minInputTilt = previous.minInputTilt;
  block->maxInputTilt = previous.maxInputTilt;
  block->tiltSensitivity = previous.tiltSensitivity;
}

}  // namespace

void PlayerInputDef::Init() {
  GameEntity::Init();
  // Taken before anything is read, so it still holds usable limits if the record's are not.
  const PlayerInputBlock previous = block_;
  GetParamUInt("InputSchemeType", block_.inputSchemeType);
  if (block_.inputSchemeType == 1) GetParamUInt("Delay", block_.delay);
  if (block_.inputSchemeType == 0) {
    ReadDegrees(*this, "MinInputTilt", &block_.minInputTilt);
    ReadDegrees(*this, "MaxInputTilt", &block_.maxInputTilt);
    ReadCurveParam(*this, "SensitivityCurve", block_.sensitivityCurve);
    ReadDegrees(*this, "TiltCameraLimit", &block_.tiltCameraLimit);
    ReadSensitivity(*this, &block_.tiltSensitivity);
    KeepPositiveFullTilt(&block_, previous);
  }
  GetParamBool("AutoAccelerate", block_.autoAccelerate);
}

void PlayerInputDef::OnParamChanged(const kovo::String& name) {
  const std::string key = name.ToStdString();
  // Names are matched without regard to letter case.
  const auto is = [&key](const char* other) { return strcasecmp(key.c_str(), other) == 0; };
  const PlayerInputBlock previous = block_;
  float value = 0.0f;
  if (is("MinInputTilt")) {
    ReadDegrees(*this, "MinInputTilt", &block_.minInputTilt);
  } else if (is("MaxInputTilt")) {
    if (ReadDegrees(*this, "MaxInputTilt", &value) && value > 0.0f) block_.maxInputTilt = value;
  } else if (is("TiltCameraLimit")) {
    if (ReadDegrees(*this, "TiltCameraLimit", &value) && value > 0.0f) block_.tiltCameraLimit = value;
  } else if (is("SensitivityCurve")) {
    ReadCurveParam(*this, "SensitivityCurve", block_.sensitivityCurve);
  } else if (is("TiltSensitivity")) {
    // A percentage outside 0 to 100 is ignored here, while Init clamps it: 150 becomes 1.0 there,
    // but a change to 150 keeps the old sensitivity.
    if (GetParamFloat("TiltSensitivity", value) && value >= 0.0f && value <= 100.0f) {
      block_.tiltSensitivity = std::clamp(value * 0.01f, 0.0f, 1.0f);
    }
  } else {
    // An unrelated parameter leaves before the controller is touched.
    return;
  }
  KeepPositiveFullTilt(&block_, previous);
  // The controller works on its own copy of the block, so a change has no effect on the running
  // race until it is handed over.
  if (PlayerInputController* controller = PlayerInputController::GetInstance()) controller->SetInputDef(block_);
}

PlayerInputController::PlayerInputController(const GameEntity* definition, const AiInputParams& params,
                                             const PlayerInputBlock& block)
    : CarInputController(definition, params, 0) {
  unusedChannel_.duration = 500;
  brake_.duration = 500;
  SetInputDef(block);
  g_player = this;
}

PlayerInputController::~PlayerInputController() {
  // A newer controller (a restart) may already have taken the place.
  if (g_player == this) g_player = nullptr;
}

PlayerInputController* PlayerInputController::GetInstance() { return g_player; }
// Passing null brings back the logic clock.
void PlayerInputController::SetClock(int64_t (*clock)()) { g_clock = clock; }

void PlayerInputController::SetInputDef(const PlayerInputBlock& block) {
  const PlayerInputBlock previous = block_;
  block_ = block;
  // The angle is cached for TiltSteering. A block without a usable one still brings its other
  // settings, but keeps the earlier tilt limits.
  if (block_.FullTiltAngle() > 0.0f) {
    fullTiltAngle_ = block_.FullTiltAngle();
    return;
  }
  KeepPositiveFullTilt(&block_, previous);
  fullTiltAngle_ = block_.FullTiltAngle();
}

void PlayerInputController::SetMode(int32_t mode) { mode_ = mode; }

void PlayerInputController::SetRaceState(int32_t state) {
  CarInputController::SetRaceState(state);
  // The race state's number is used directly as the mode, so the two sets of values must agree. A
  // mode set by hand lasts until the next race state.
  SetMode(state);
}

void PlayerInputController::DebugDraw(video::Painter& painter) {
  if (mode_ == kNormal) CarInputController::DebugDraw(painter);
}

float PlayerInputController::TiltSteering(float tilt) const {
  if (!(fullTiltAngle_ > 0.0f)) return 0.0f;
  // A tilt of 1 stands for a quarter turn. With a full-tilt angle of 0.5 radians, a tilt of 0.2
  // gives 0.314 / 0.5, about 0.63, and from about 0.32 on the steering is full.
  const float t = std::clamp(tilt * kHalfPi / fullTiltAngle_, -1.0f, 1.0f);
  if (!(t != 0.0f)) return 0.0f;  // 0 and NaN steer nowhere
  // The curve sees only the size of the tilt, in percent, and the sign is put back at the end, so
  // left and right respond alike.
  const float magnitude = std::fabs(t);
  // Without a curve the response is the tilt itself.
  const float response = block_.sensitivityCurve.IsEmpty() ? magnitude : block_.sensitivityCurve.Evaluate(magnitude * 100.0f) * 0.01f;
  return t > 0.0f ? response : -response;
}

void PlayerInputController::OnInputEvent(const InputActionEvent& event) {
  // Locked controls keep the gesture from the car; the listeners (a tutorial waiting for it) still
  // hear every event.
  switch (AreControlsLocked() ? -1 : event.action) {
    case kGameInputChangeLaneLeft:
      // The last gesture before the next GetInput wins: left and then right leaves 1, though both
      // times are noted.
      pending_.laneChange = -1;
      pending_.leftLaneTimeMs = Now();
      break;
    case kGameInputChangeLaneRight:
      pending_.laneChange = 1;
      pending_.rightLaneTimeMs = Now();
      break;
    case kGameInputStuntBarrelRoll:
      pending_.barrelRoll = event.value;
      pending_.barrelRollTimeMs = Now();
      break;
    case kGameInputStunt360: pending_.spin = event.value; break;
    case kGameInputStuntStabilize: pending_.stabilize = 1; break;
    case kGameInputStuntTwister: pending_.twister = event.value; break;
    case kGameInputNitro:
      // Nitro goes straight to the racer and does not wait for GetInput.
      if (racer_ != nullptr) racer_->StartNitro();
      break;
    case kGameInputStuntTilt:
      // An event without touch data counts as held level.
      pending_.tiltSteering = TiltSteering(event.touches != nullptr ? event.touches->tilt : 0.0f);
      break;
    default: break;
  }
  // A listener may remove itself or another: walk a copy and skip those gone meanwhile.
  const std::vector<PlayerInputListener*> listeners = listeners_;
  for (PlayerInputListener* listener : listeners) {
    // Only the pointer's value is compared before the call, so a listener destroyed after removing
    // itself is not touched.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) continue;
    listener->OnPlayerInput(event.action, event.value);
  }
}

// Nothing checks for duplicates: a listener added twice hears each event twice, and one
// RemoveListener call takes out both entries.
void PlayerInputController::AddListener(PlayerInputListener* listener) { listeners_.push_back(listener); }

void PlayerInputController::RemoveListener(PlayerInputListener* listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void PlayerInputController::GetInput(TrackChunkSequencer* sequencer, RacerEntity* other, int32_t dtMs,
                                     CarInput* out) {
  if (DebugSettings::IsEnabled() && (*DebugSettings::GetFlags())[kDebugSpectator]) {
    CarInputController::GetInput(sequencer, other, dtMs, out);
    return;
  }
  // Only these two fields are written; the rest of the input stays as the caller passed it. Like
  // the other early exits, this one leaves the pending gestures in place.
  if (mode_ == kThrottleOnly) {
    out->noInput = 0;
    out->speedFactor = 1.0f;
    return;
  }
  if (mode_ == kAutopilot) {
    CarInputController::GetInput(sequencer, other, dtMs, out);
    return;
  }
  if (racer_ == nullptr || !enabled_) {
    out->noInput = 1;
    return;
  }
  if (block_.inputSchemeType == 1) {
    // In scheme 1 the brake runs down to 0 over its 500 ms duration, while scheme 0 sets it to 0
    // directly.
    brake_.SetTarget(0.0f);
    brake_.Update(dtMs);
    out->brake = brake_.current;
  } else if (block_.inputSchemeType == 0) {
    out->brake = 0.0f;
  }
  out->tiltSteering = pending_.tiltSteering;
  out->laneChange = pending_.laneChange;
  out->barrelRoll = pending_.barrelRoll;
  out->spin = pending_.spin;
  out->stabilize = pending_.stabilize;
  out->twister = pending_.twister;
  out->barrelRollTimeMs = pending_.barrelRollTimeMs;
  out->leftLaneTimeMs = pending_.leftLaneTimeMs;
  out->rightLaneTimeMs = pending_.rightLaneTimeMs;
  out->speedFactor = 1.0f;
  out->noInput = 0;
  // The tilt is cleared too, so a frame without a new tilt event steers straight. The three
  // gesture times are kept.
  pending_.tiltSteering = 0.0f;
  pending_.laneChange = 0;
  pending_.barrelRoll = 0;
  pending_.spin = 0;
  pending_.stabilize = 0;
  pending_.twister = 0;
  CarEntity* car = kovo::TypeCast<CarEntity>(racer_);
  // The lane segment is looked up from the car's position only while physics moves the car;
  // otherwise the last one stays.
  if (sequencer != nullptr && car != nullptr && car->IsPhysicsDriven()) {
    const TrackPosition& at = car->GetTrackPosition();
    laneSegment_ = sequencer->FindLaneSegment(at.chunk, at.lane, car->GetPosition());
  }
}

void CarDebugSettingsHooks::ApplyPlayerInput(bool autoAccelerate) {
  if (PlayerInputController* controller = PlayerInputController::GetInstance()) {
    // Changes only the controller's copy, so the next SetInputDef replaces this value with the
    // definition's.
    controller->GetInputDef().autoAccelerate = autoAccelerate;
  }
}

std::unique_ptr<GameDebugSettingsHooks> MakeCarDebugSettingsHooks() { return std::make_unique<CarDebugSettingsHooks>(); }

}  // namespace kovo::cars
