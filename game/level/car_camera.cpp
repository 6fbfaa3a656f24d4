/*
 * Turns a car's state into the pose of a chase camera, frame by frame. A CameraCarDef reads its
 * record in a fixed chain, builds its CarCameraCtrl part of the way through, and on each update
 * eases distance, height, field of view, lean and roll towards targets taken from the car before
 * handing them over. The controller smooths the pitch and adds roll and vibration when its pose is
 * asked for, so the follow state underneath stays free of them. CameraCarEntity holds one def per
 * mode and answers with the current one's controller. Until Start has built the controller, Step
 * does nothing.
 */
#include "game/level/car_camera.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/euler.h"
#include "game/level/camera_director.h"
#include "game/level/chase_camera_car.h"
#include "libs/orlet/database.h"

using kovo::SmoothedFloat;
using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

constexpr float kDegreesToRadians = kovo::math::kPi / 180.0f;
constexpr float kRadiansToDegrees = 57.29578f;
// Limit of the slide value in StepRoll, where it is multiplied by 100, so the rolling curves are
// sampled between 0 and 2.
constexpr float kMaxSlide = 0.02f;

float Clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

// Restarts a transition from its current value towards target over durationMs.
void Restart(SmoothedFloat& value, float target, int32_t durationMs) {
  value.from = value.current;
  value.to = target;
  value.elapsed = 0;
  value.duration = durationMs;
  value.active = value.current != target;
  // Without a duration there is nothing to step through, so the transition is finished here
  // instead of staying active.
  if (durationMs <= 0) value.Finish();
}

// A new target with a new duration; a duration of 0 jumps there.
void Retarget(SmoothedFloat& value, float target, int32_t durationMs) {
  // The duration goes in before the target, so that SetTarget already works with the new one; set
  // afterwards, a 0 would come too late for the jump.
  value.duration = durationMs;
  value.SetTarget(target);
}

// Durations are signed. A record value such as 4000000000 is held at 2147483647 instead of turning
// into a negative time.
int32_t Ms(uint32_t value) { return static_cast<int32_t>(std::min<uint32_t>(value, 0x7FFFFFFF)); }

bool SameKey(const kovo::String& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

// CarCameraCtrl

void CarCameraCtrl::SetCarTarget(kovo::CameraTarget* target) {
  SetTarget(target);
  // Snapping after the change puts the camera at the new car instead of letting it swing over from
  // the old one. Callers therefore compare targets first and call this only on a real change.
  Snap();
}

// Share of a correction to apply, as 1 - (1 - t)^2, so it starts fast and flattens out. For 100 ms
// of 400 the rest is 0.75 and the weight 1 - 0.5625 = 0.4375. The early returns keep the result
// between 0 and 1 and keep a time of 0 out of the division.
float CarCameraCtrl::AlignmentWeight(int32_t elapsedMs, int32_t timeMs) {
  if (elapsedMs < 0) return 0.0f;
  if (timeMs <= 0 || elapsedMs >= timeMs) return 1.0f;
  const float rest = 1.0f - static_cast<float>(elapsedMs) / static_cast<float>(timeMs);
  return 1.0f - rest * rest;
}

void CarCameraCtrl::SetStabilisationTarget(int32_t weightMs) {
  const float target = static_cast<float>(weightMs);
  // CameraCarDef::Step may ask for the same target frame after frame; restarting each time would
  // put the elapsed time back to 0 and hold up the transition.
  if (weight_.to == target) return;
  Restart(weight_, target, weight_.duration < 1 ? 0 : weight_.duration);
}

// Works from the follow rotation left by the previous update, because Update calls it before the
// base class moves the camera. The yaw correction is the difference of the two headings; the pitch
// correction is measured after that heading turn has been taken out of the car's rotation, so the
// two don't count the same turn twice. Needs target_ to be set.
void CarCameraCtrl::Align(int32_t elapsedMs) {
  float camZ = 0.0f, camX = 0.0f, camY = 0.0f, carZ = 0.0f, carX = 0.0f, carY = 0.0f;
  Quaternion::ToEuler(FollowCamera::GetRotation(), &camZ, &camX, &camY);
  const Quaternion car = target_->GetTargetRotation();
  Quaternion::ToEuler(car, &carZ, &carX, &carY);
  const Quaternion yawTarget = kovo::RotationZ(carZ - camZ);
  // The car's pitch with the yaw target taken out.
  float restZ = 0.0f, restX = 0.0f, restY = 0.0f;
  Quaternion::ToEuler(kovo::Then(car, Quaternion::Conjugate(yawTarget)), &restZ, &restX, &restY);
  const Quaternion pitchTarget = kovo::RotationX(restX - camX);
  const bool snapping = IsSnapping();
  if (yawAlignment) {
    // While snapping, the whole turn is applied in one frame; otherwise the weight for this
    // frame's time gives a share of it.
    SetYawCorrection(snapping ? yawTarget
                              : Quaternion::Slerp(Quaternion(), yawTarget, AlignmentWeight(elapsedMs, yawAlignmentMs)));
  }
  if (pitchAlignment) {
    SetPitchCorrection(snapping ? pitchTarget
                                : Quaternion::Slerp(Quaternion(), pitchTarget,
                                                    AlignmentWeight(elapsedMs, pitchAlignmentMs)));
  }
}

// Runs the follow camera first, then smooths the pitch of its result. The smoothed rotation goes
// to baseRotationOut_ only, never back into the follow state, so the lag can't feed on itself in
// the next frame.
void CarCameraCtrl::Update(uint32_t elapsedMs) {
  const int32_t ms = static_cast<int32_t>(elapsedMs);
  // Align reads the target, so it has to be left out here. baseRotationOut_ keeps the rotation of
  // the last frame that had a target.
  if (target_ == nullptr) {
    FollowCameraEx::Update(elapsedMs);
    return;
  }
  if (yawAlignment || pitchAlignment) Align(ms);
  FollowCameraEx::Update(elapsedMs);
  Quaternion base = FollowCamera::GetRotation();

  weight_.StepEaseOut(ms);
  // weight_ holds a time in milliseconds, not a fraction: it becomes the duration of the pitch
  // smoother. Easing it towards 0 shortens the lag bit by bit, and at 0 the follow rotation passes
  // through unchanged.
  const int32_t weight = static_cast<int32_t>(weight_.current);
  stabilisedPitch_.duration = weight;
  if (weight <= 0) {
    stabilisedPitch_.Finish();
  } else {
    float z = 0.0f, x = 0.0f, y = 0.0f;
    Quaternion::ToEuler(base, &z, &x, &y);
    const float lag = x - stabilisedPitch_.current;
    // Keeps the smoothed pitch within kMaxPitchLag of the real one, on whichever side it trails.
    // If the limit were 0.3, a real pitch of 0.5 and a smoothed one of 0.1 would move the smoothed
    // one up to 0.2. This also bounds the error when smoothing resumes after a spell at weight 0.
    if (std::fabs(lag) > kMaxPitchLag) {
      stabilisedPitch_.from = stabilisedPitch_.current = lag > 0.0f ? x - kMaxPitchLag : x + kMaxPitchLag;
      stabilisedPitch_.elapsed = 0;
      stabilisedPitch_.to = stabilisedPitch_.current;
    }
    stabilisedPitch_.SetTarget(x);
    stabilisedPitch_.StepEaseOut(ms);
    // Only the pitch is replaced; the other two angles go back in as they came out of the follow
    // rotation.
    base = kovo::math::FromEulerYXZ(stabilisedPitch_.current, y, z);
  }
  baseRotationOut_ = base;
}

// The vibration offset is given in the camera's own axes, so it is turned by the stabilised
// rotation before it is added to the world position.
Vec3 CarCameraCtrl::GetPosition() const { return position_ + Quaternion::Rotate(baseRotationOut_, vibrationOffset); }

Quaternion CarCameraCtrl::GetRotation() const {
  // A turn about Y, the viewing axis of the camera frame, written as a half-angle quaternion. It
  // is combined ahead of the base rotation so that the picture tilts about the line of sight, not
  // about a world axis.
  const Quaternion roll(0.0f, std::sin(rollAngle * 0.5f), 0.0f, std::cos(rollAngle * 0.5f));
  return kovo::Then(kovo::Then(roll, vibrationRotation), baseRotationOut_);
}

// CameraCarDef

CameraCarDef::CameraCarDef(const orlet::RecordClass* recordClass) : GameEntity(recordClass) {
  // A def is no CameraEntity itself, but it borrows that update order so that Step reads the car's
  // state of this frame and not of the one before.
  SetUpdatePriority(CameraEntity::kUpdateOrder);
  // The manager is remembered because the destructor must take the listener off this very
  // instance, and may do so only while it is still the live one.
  listenedManager_ = kovo::CameraManager::GetInstance();
  if (listenedManager_ != nullptr) listenedManager_->GetListeners().Add(this);
  SetUpdateEnabled(true);
}

CameraCarDef::~CameraCarDef() {
  // The slots and the manager have to let go of the controller before the unique_ptr deletes it,
  // or they would be left with a dangling pointer.
  if (controller_ != nullptr) {
    // Only the live director and manager: the ones handed in may be gone already.
    if (CameraDirector* director = CameraDirector::GetCurrent()) director->ReleaseController(controller_.get());
    if (kovo::CameraManager* manager = kovo::CameraManager::GetInstance()) manager->RemoveController(controller_.get());
  }
  // The remembered pointer is compared before it is used: if the live instance is another one or
  // null, the old manager may no longer exist.
  if (listenedManager_ != nullptr && kovo::CameraManager::GetInstance() == listenedManager_) {
    listenedManager_->GetListeners().Remove(this);
  }
}

kovo::CameraManager* CameraCarDef::Manager() const {
  return manager_ != nullptr ? manager_ : kovo::CameraManager::GetInstance();
}

CameraDirector* CameraCarDef::Director() const {
  return director_ != nullptr ? director_ : CameraDirector::GetCurrent();
}

// An inactive def gets no updates, so its smoothers stand still where they are. Its controller
// stays alive and keeps its last pose inputs.
void CameraCarDef::SetActive(bool active) {
  active_ = active;
  SetUpdateEnabled(active);
}

void CameraCarDef::Init() {
  GameEntity::Init();
  vibration_.Start(kovo::CameraNoise::kModePitchUp | kovo::CameraNoise::kModeYawRight, 0);
  // With the envelope already at 1 there is no fade-in, which leaves the strength to the amount
  // that Step sets from the speed.
  vibration_.GetEnvelope().Snap(1.0f);
}

void CameraCarDef::OnControllerPushed(kovo::CameraController* controller) {
  // The null test matters: without it, a null controller being pushed would match a def that has
  // not built one yet. TriggerShake relies on this flag.
  ownControllerCurrent_ = controller_ != nullptr && controller == controller_.get();
}

namespace {

// Tells ReadParam which getter to call and which pointer of Field to write through.
enum class Kind { kUInt, kFloat, kBool, kVec3, kCurve };

struct KeySpec {
  const char* key;
  Kind kind;
  // A missing required key ends ReadParams at that point; a missing optional one is passed over.
  bool required;
  bool live;  // re-read by OnParamChanged
};

// The record keys in reading order.
constexpr KeySpec kKeys[] = {
    {"CameraLeaningDelay", Kind::kUInt, true, true},
    {"LeaningMinSpeed", Kind::kFloat, true, true},
    {"LeaningMaxSpeed", Kind::kFloat, true, true},
    {"MaintainHorizont", Kind::kBool, true, false},
    {"Distance", Kind::kFloat, true, true},
    {"Height", Kind::kFloat, true, true},
    {"Right", Kind::kFloat, true, true},
    {"HorizontalOffset", Kind::kFloat, true, true},
    {"HorizontalOffsetWhenDrifting", Kind::kFloat, true, true},
    {"HorizontalDelayOffsetWhenDrifting", Kind::kFloat, true, true},
    {"HeightOffset", Kind::kFloat, true, true},
    {"RightOffset", Kind::kFloat, true, true},
    {"LeaningDistance", Kind::kFloat, true, true},
    {"YawCorrectionDelay", Kind::kUInt, true, true},
    {"DefaultConfigCameraDelay", Kind::kUInt, true, true},
    {"SpeedAdditionalParameters", Kind::kVec3, true, true},
    {"EnableCameraDelayWhenDrifting", Kind::kBool, true, true},
    {"LeaningDistanceWhenDrifting", Kind::kFloat, true, true},
    {"YawCorrectionDelayWhenDrifting", Kind::kUInt, true, true},
    {"DriftingDeltaFovDelay", Kind::kUInt, true, false},
    {"DriftingDeltaFov", Kind::kFloat, true, false},
    {"DistanceWhenNitroing", Kind::kFloat, true, true},
    {"HeightWhenNitroing", Kind::kFloat, true, true},
    {"YawCorrectionDelayWhenNitroing", Kind::kUInt, true, true},
    {"NitroingConfigCameraDelay", Kind::kUInt, true, true},
    {"VibrationDeltasWhenNitroing", Kind::kVec3, true, true},
    {"JumpMaximumAdditionalFov", Kind::kFloat, true, false},
    {"JumpMaximumAdditionalDistance", Kind::kFloat, true, false},
    {"JumpDistanceIncreaseDelay", Kind::kFloat, true, false},
    {"JumpDistanceIncreaseTime", Kind::kFloat, true, false},
    {"JumpDistanceDecreaseTime", Kind::kUInt, true, false},
    {"HorizontalDelayTime", Kind::kFloat, true, true},
    {"VerticalDelayTime", Kind::kFloat, true, true},
    {"TestCollisions", Kind::kBool, true, true},
    {"Fov", Kind::kFloat, true, true},
    {"SpeedDeltaFovCurve", Kind::kCurve, false, true},
    {"RollingCurve", Kind::kCurve, false, true},
    {"RollingCurveForDrift", Kind::kCurve, false, true},
    {"NitroDeltaFov", Kind::kVec3, true, true},
    {"NitroFovDelay", Kind::kUInt, true, true},
    {"MinShakeAmplitude", Kind::kFloat, true, true},
    {"MaxShakeAmplitude", Kind::kFloat, true, true},
    {"ShakeFrequency", Kind::kFloat, true, true},
    {"MinShakeDuration", Kind::kUInt, true, true},
    {"MaxShakeDuration", Kind::kUInt, true, true},
    {"VibrationMaxPitchIntensity", Kind::kFloat, true, true},
    {"VibrationMinSpeedPercent", Kind::kFloat, true, true},
    {"VibrationMaxSpeedPercent", Kind::kFloat, true, true},
    {"DraftingDeltaFov", Kind::kFloat, false, true},
    {"DraftingDeltaFovTransition", Kind::kUInt, false, true},
    {"DraftingDeltaFovTransitionBack", Kind::kUInt, false, true},
};

// The field of a key, by its kind.
struct Field {
  uint32_t* u = nullptr;
  float* f = nullptr;
  bool* b = nullptr;
  Vec3* v = nullptr;
  kovo::math::Curve* c = nullptr;
};

// Maps a key to its member of params_. A key added to kKeys needs an entry here with the pointer
// for the same kind, because ReadParam writes through that pointer without testing it. The
// comparison minds case, so both tables must spell a key alike.
Field FieldOf(CameraCarDef::Params& p, const char* key) {
  struct Entry {
    const char* key;
    Field field;
  };
  const Entry entries[] = {
      {"CameraLeaningDelay", {&p.leaningDelay}},
      {"LeaningMinSpeed", {nullptr, &p.leaningMinSpeed}},
      {"LeaningMaxSpeed", {nullptr, &p.leaningMaxSpeed}},
      {"MaintainHorizont", {nullptr, nullptr, &p.maintainHorizon}},
      {"Distance", {nullptr, &p.distance}},
      {"Height", {nullptr, &p.height}},
      {"Right", {nullptr, &p.right}},
      {"HorizontalOffset", {nullptr, &p.horizontalOffset}},
      {"HorizontalOffsetWhenDrifting", {nullptr, &p.horizontalOffsetWhenDrifting}},
      {"HorizontalDelayOffsetWhenDrifting", {nullptr, &p.horizontalDelayOffsetWhenDrifting}},
      {"HeightOffset", {nullptr, &p.heightOffset}},
      {"RightOffset", {nullptr, &p.rightOffset}},
      {"LeaningDistance", {nullptr, &p.leaningDistance}},
      {"YawCorrectionDelay", {&p.yawCorrectionDelay}},
      {"DefaultConfigCameraDelay", {&p.defaultConfigCameraDelay}},
      {"SpeedAdditionalParameters", {nullptr, nullptr, nullptr, &p.speedAdditional}},
      {"EnableCameraDelayWhenDrifting", {nullptr, nullptr, &p.enableCameraDelayWhenDrifting}},
      {"LeaningDistanceWhenDrifting", {nullptr, &p.leaningDistanceWhenDrifting}},
      {"YawCorrectionDelayWhenDrifting", {&p.yawCorrectionDelayWhenDrifting}},
      {"DriftingDeltaFovDelay", {&p.driftingDeltaFovDelay}},
      {"DriftingDeltaFov", {nullptr, &p.driftingDeltaFov}},
      {"DistanceWhenNitroing", {nullptr, &p.distanceWhenNitroing}},
      {"HeightWhenNitroing", {nullptr, &p.heightWhenNitroing}},
      {"YawCorrectionDelayWhenNitroing", {&p.yawCorrectionDelayWhenNitroing}},
      {"NitroingConfigCameraDelay", {&p.nitroingConfigCameraDelay}},
      {"VibrationDeltasWhenNitroing", {nullptr, nullptr, nullptr, &p.vibrationDeltasWhenNitroing}},
      {"JumpMaximumAdditionalFov", {nullptr, &p.jumpMaximumAdditionalFov}},
      {"JumpMaximumAdditionalDistance", {nullptr, &p.jumpMaximumAdditionalDistance}},
      {"JumpDistanceIncreaseDelay", {nullptr, &p.jumpDistanceIncreaseDelay}},
      {"JumpDistanceIncreaseTime", {nullptr, &p.jumpDistanceIncreaseTime}},
      {"JumpDistanceDecreaseTime", {&p.jumpDistanceDecreaseTime}},
      {"HorizontalDelayTime", {nullptr, &p.horizontalDelayTime}},
      {"VerticalDelayTime", {nullptr, &p.verticalDelayTime}},
      {"TestCollisions", {nullptr, nullptr, &p.testCollisions}},
      {"Fov", {nullptr, &p.fov}},
      {"SpeedDeltaFovCurve", {nullptr, nullptr, nullptr, nullptr, &p.speedDeltaFovCurve}},
      {"RollingCurve", {nullptr, nullptr, nullptr, nullptr, &p.rollingCurve}},
      {"RollingCurveForDrift", {nullptr, nullptr, nullptr, nullptr, &p.rollingCurveForDrift}},
      {"NitroDeltaFov", {nullptr, nullptr, nullptr, &p.nitroDeltaFov}},
      {"NitroFovDelay", {&p.nitroFovDelay}},
      {"MinShakeAmplitude", {nullptr, &p.minShakeAmplitude}},
      {"MaxShakeAmplitude", {nullptr, &p.maxShakeAmplitude}},
      {"ShakeFrequency", {nullptr, &p.shakeFrequency}},
      {"MinShakeDuration", {&p.minShakeDuration}},
      {"MaxShakeDuration", {&p.maxShakeDuration}},
      {"VibrationMaxPitchIntensity", {nullptr, &p.vibrationMaxPitchIntensity}},
      {"VibrationMinSpeedPercent", {nullptr, &p.vibrationMinSpeedPercent}},
      {"VibrationMaxSpeedPercent", {nullptr, &p.vibrationMaxSpeedPercent}},
      {"DraftingDeltaFov", {nullptr, &p.draftingDeltaFov}},
      {"DraftingDeltaFovTransition", {&p.draftingDeltaFovTransition}},
      {"DraftingDeltaFovTransitionBack", {&p.draftingDeltaFovTransitionBack}},
  };
  for (const Entry& entry : entries) {
    if (strcmp(entry.key, key) == 0) return entry.field;
  }
  return {};
}

}  // namespace

// Reads one key into params_, converts its unit in place and updates the smoother it drives. Used
// for the first read and for live changes alike, since each successful read starts again from the
// raw record value. Answers false for an unknown name and for a key the record lacks.
bool CameraCarDef::ReadParam(const kovo::String& name) {
  const KeySpec* spec = nullptr;
  for (const KeySpec& k : kKeys) {
    if (SameKey(name, k.key)) spec = &k;
  }
  if (spec == nullptr) return false;
  // The name was matched without regard to case; from here on the table's own spelling is used, as
  // FieldOf and the comparisons below need it exactly.
  const kovo::String key(spec->key);
  const Field field = FieldOf(params_, spec->key);
  bool found = false;
  switch (spec->kind) {
    case Kind::kUInt: found = GetParamUInt(key, *field.u); break;
    case Kind::kFloat: found = GetParamFloat(key, *field.f); break;
    case Kind::kBool: found = GetParamBool(key, *field.b); break;
    case Kind::kVec3: found = GetParamVec3(key, *field.v); break;
    case Kind::kCurve:
      // Whether a curve is present is asked separately, because the call that reads it gives no
      // answer used here.
      found = FindParam(key) != nullptr;
      ReadCurveParam(*this, key, *field.c);
      break;
  }
  // Leaving before the conversions keeps a value that was converted earlier from being scaled a
  // second time.
  if (!found) return false;
  // Units and the smoothers the values drive.
  const char* k = spec->key;
  if (strcmp(k, "CameraLeaningDelay") == 0) {
    lean_.duration = Ms(params_.leaningDelay);
    if (lean_.duration == 0) lean_.Finish();
  } else if (strcmp(k, "HorizontalDelayOffsetWhenDrifting") == 0) {
    const float ms = params_.horizontalDelayOffsetWhenDrifting;
    // This time is a float in the record. NaN, infinity and negative values become 0, and
    // 2147483520 is the largest float that still fits a signed 32-bit integer, so the cast can't
    // overflow.
    driftSide_.duration = std::isfinite(ms) && ms > 0.0f ? static_cast<int32_t>(std::fmin(ms, 2147483520.0f)) : 0;
    if (driftSide_.duration == 0) driftSide_.Finish();
  } else if (strcmp(k, "DriftingDeltaFov") == 0) {
    params_.driftingDeltaFov *= kDegreesToRadians;
  } else if (strcmp(k, "Fov") == 0) {
    params_.fov *= kDegreesToRadians;
  } else if (strcmp(k, "JumpMaximumAdditionalFov") == 0) {
    params_.jumpMaximumAdditionalFov *= kDegreesToRadians;
  } else if (strcmp(k, "NitroDeltaFov") == 0) {
    params_.nitroDeltaFov = params_.nitroDeltaFov * kDegreesToRadians;
  } else if (strcmp(k, "JumpDistanceIncreaseDelay") == 0) {
    // Seconds from here on, to match airTime_ in Step: 250 in the record becomes 0.25.
    params_.jumpDistanceIncreaseDelay *= 0.001f;
  } else if (strcmp(k, "JumpDistanceIncreaseTime") == 0) {
    params_.jumpDistanceIncreaseTime *= 0.001f;
    // Distance gained per second in the air. The maximum comes earlier in the key order, so it is
    // already read: 2 units over 500 ms give 2 / 0.5 = 4. A time of 0 gives a rate of 0 instead of
    // a division by zero.
    jumpRate_ = params_.jumpDistanceIncreaseTime != 0.0f
                    ? params_.jumpMaximumAdditionalDistance / params_.jumpDistanceIncreaseTime
                    : 0.0f;
  } else if (strcmp(k, "JumpDistanceDecreaseTime") == 0) {
    jumpDistance_.duration = Ms(params_.jumpDistanceDecreaseTime);
  } else if (strcmp(k, "VibrationMinSpeedPercent") == 0) {
    // Percent to fraction, because Step compares it with a speed ratio between 0 and 1.
    params_.vibrationMinSpeedPercent *= 0.01f;
  } else if (strcmp(k, "VibrationMaxSpeedPercent") == 0) {
    params_.vibrationMaxSpeedPercent *= 0.01f;
  } else if (strcmp(k, "NitroFovDelay") == 0) {
    nitroFov_.duration = Ms(params_.nitroFovDelay);
  } else if (strcmp(k, "TestCollisions") == 0 && controller_ != nullptr) {
    // During the first read there is no controller yet and CreateController applies the flag; this
    // branch serves later changes.
    controller_->SetTestCollisions(params_.testCollisions);
  }
  return true;
}

void CameraCarDef::CreateController() {
  nitroFov_.duration = Ms(params_.nitroFovDelay);
  nitroFovFallMs_ = kNitroFovFallMs;
  // An existing controller is reused, so pointers to it held in the director's slots stay valid if
  // the parameters are read again.
  if (controller_ == nullptr) controller_ = std::make_unique<CarCameraCtrl>(nullptr);
  heightOffset_.Snap(params_.heightOffset);
  controller_->SetFocusOffset(Vec3(0.0f, 0.0f, params_.heightOffset));
  controller_->SetOffsets(params_.distance, params_.height, params_.right, params_.horizontalOffset,
                          params_.rightOffset);
  controller_->SetTestCollisions(params_.testCollisions);
  // params_.fov is in radians by now, as ReadParam converted it when the key was read.
  controller_->SetFov(params_.fov, 0);
  controller_->SetKeepHorizon(params_.maintainHorizon);
  controller_->SetDelayTimes(params_.horizontalDelayTime, params_.verticalDelayTime);
  controller_->SetDelaysEnabled(params_.horizontalDelayTime > 0.0f || params_.verticalDelayTime > 0.0f);
  controller_->SetFreeRotation(false, 0.0f);
}

// Goes through kKeys in table order, which matters: values used by a later key or by
// CreateController must already be in params_.
bool CameraCarDef::ReadParams() {
  for (const KeySpec& spec : kKeys) {
    const bool found = ReadParam(kovo::String(spec.key));
    if (!found && spec.required) {
      std::fprintf(stderr, "CameraCarDef %s: missing \"%s\"\n", GetName().c_str(), spec.key);
      return false;
    }
    // The controller is built in the middle of the chain, once the distances, delays, collision
    // flag and field of view are known. A required key missing before this point leaves the def
    // without one; a key missing after it makes the result false but keeps the controller.
    if (strcmp(spec.key, "NitroFovDelay") == 0) CreateController();
  }
  return true;
}

void CameraCarDef::Start() {
  GameEntity::Start();
  complete_ = ReadParams();
  if (!complete_) return;
  lastNitroLevel_ = 0;
  // Makes the first Step jump to the starting distance and height instead of easing there.
  snap_ = true;
}

void CameraCarDef::OnParamChanged(const kovo::String& name) {
  if (SameKey(name, "SpeedDeltaFov")) return;  // accepted, read by nothing
  for (const KeySpec& spec : kKeys) {
    if (SameKey(name, spec.key)) {
      // Only keys marked live are read again; a change to another known key is ignored.
      // CreateController is not run from here, so a changed NitroFovDelay alters just the
      // smoother's duration.
      if (spec.live) ReadParam(name);
      return;
    }
  }
}

void CameraCarDef::Update() {
  GameEntity::Update();
  Step(GetFrameStepMs());
}

void CameraCarDef::SetTarget(ChaseCameraCar* car) {
  // The car is kept even when there is no controller yet; Step attaches the camera target later.
  car_ = car;
  if (controller_ == nullptr) return;
  kovo::CameraTarget* target = car != nullptr ? car->GetCameraTarget() : nullptr;
  if (controller_->GetTarget() != target) controller_->SetCarTarget(target);
}

int64_t CameraCarDef::RollTimerMs() const { return kovo::GetCameraWallClockMs() - rollTimerStart_; }

void CameraCarDef::ResetRollTimer() { rollTimerStart_ = kovo::GetCameraWallClockMs(); }

// Position of value between low and high, held to 0..1: 30 between 20 and 60 gives 0.25. A range
// of almost no width turns into a switch at low, which avoids dividing by nearly 0. A reversed
// range works too, as both differences change sign.
float CameraCarDef::RangeFactor(float value, float low, float high) {
  const float range = high - low;
  if (!(std::fabs(range) > kovo::math::kFloatEpsilon)) return value >= low ? 1.0f : 0.0f;
  const float f = (value - low) / range;
  return std::isfinite(f) ? Clamp01(f) : 0.0f;
}

void CameraCarDef::StepNitro(const ChaseCarState& state) {
  const int32_t level = state.nitroLevel;
  const int32_t defaultDelay = Ms(params_.defaultConfigCameraDelay);
  // Without nitro the targets are set anew every frame, so live changes to the distance or height
  // are picked up here.
  if (level == 0) {
    Retarget(distance_, params_.distance, defaultDelay);
    Retarget(height_, params_.height, defaultDelay);
    Retarget(nitroFov_, 0.0f, nitroFovFallMs_);
    // The extra vibration dies down over the camera delay, not over the field of view's fall time.
    Retarget(vibrationDelta_, 0.0f, defaultDelay);
  } else if (level == 1 && lastNitroLevel_ != 1) {
    const int32_t nitroDelay = Ms(params_.nitroingConfigCameraDelay);
    Retarget(distance_, params_.distanceWhenNitroing, nitroDelay);
    Retarget(height_, params_.heightWhenNitroing, nitroDelay);
    // Rising takes NitroFovDelay, falling the longer time.
    const int32_t fovMs = nitroFov_.current < params_.nitroDeltaFov.x ? Ms(params_.nitroFovDelay) : nitroFovFallMs_;
    Retarget(nitroFov_, params_.nitroDeltaFov.x, fovMs);
    Retarget(vibrationDelta_, params_.vibrationDeltasWhenNitroing.x, fovMs);
  }
  // Levels 2 and 3 keep the targets of level 1.
  if (snap_) {
    distance_.Snap(distance_.to);
    height_.Snap(height_.to);
  }
  lastNitroLevel_ = level;
}

// Chooses the roll target from the car's slide and passes the eased angle to the controller. The
// smoother is stepped before the new target is set, so a new target begins to move the roll in the
// next frame.
void CameraCarDef::StepRoll(const ChaseCarState& state, int32_t ms) {
  roll_.StepSmooth(ms);
  float target = 0.0f;
  if (state.crashTimerRunning || !state.activeDriving || !state.allWheelsOnGround || state.wrecked) {
    // While one of these conditions holds, the timer keeps starting over, so the roll stays level
    // until the car has driven normally for longer than kRollSettleMs.
    ResetRollTimer();
  } else if (RollTimerMs() <= kRollSettleMs || (state.motionState != 0 && !state.drifting) ||
             state.verticalPushValue > 0.0f) {
    target = 0.0f;
  } else {
    const float w = std::fmin(std::fmax(state.slideValue, -kMaxSlide), kMaxSlide);
    const kovo::math::Curve& curve = state.drifting ? params_.rollingCurveForDrift : params_.rollingCurve;
    // The curve is sampled by the size of the slide and the sign is put back afterwards, so left
    // and right mirror each other. A slide of -0.01 samples at 1; if the curve gives 0.5 there,
    // the result is -0.05.
    const float sample = curve.Evaluate(std::fabs(w) * 100.0f) * (w >= 0.0f ? 1.0f : -1.0f) / 10.0f;
    if (CameraDirector* director = Director()) {
      // The sample goes in before the average is read, so this frame counts towards it. Frames
      // that hold the roll level push nothing.
      director->PushRollSample(sample);
      target = director->GetRollAverage();
    } else {
      target = sample;
    }
  }
  Retarget(roll_, target, 300);
  controller_->rollAngle = roll_.current;
}

// One frame of the chase camera: reads the car's state once, moves the smoothers and writes the
// results into the controller. It sets the controller's inputs but doesn't run the controller's
// own Update.
void CameraCarDef::Step(int32_t ms) {
  if (car_ == nullptr || controller_ == nullptr) return;
  const ChaseCarState state = car_->GetChaseState();
  kovo::CameraTarget* target = car_->GetCameraTarget();
  // The car may answer with another target than before. The comparison keeps the camera from
  // snapping every frame.
  if (controller_->GetTarget() != target) controller_->SetCarTarget(target);

  const float speedFov = params_.speedDeltaFovCurve.Evaluate(std::fabs(state.currentTopSpeed));
  // The curve gives degrees while params_.fov is already in radians, so only the curve's part is
  // converted.
  const float baseFov = params_.fov + speedFov * kDegreesToRadians;

  StepNitro(state);
  nitroFov_.StepEaseOut(ms);
  // Cleared only after StepNitro has used it, so the jump lasts a single frame.
  snap_ = false;

  if (state.inAir) {
    airTime_ += static_cast<float>(ms) / 1000.0f;
    if (airTime_ > params_.jumpDistanceIncreaseDelay) {
      // Grows by the rate times the frame's seconds, up to the maximum: at 4 per second, a frame
      // of 16 ms adds 0.064. Nothing is added until the air time has passed the delay.
      jumpValue_ = std::fmin(std::fmax(jumpValue_ + static_cast<float>(ms) / 1000.0f * jumpRate_, 0.0f),
                             params_.jumpMaximumAdditionalDistance);
      jumpDistance_.Snap(jumpValue_);
    }
  } else {
    // The way back starts once per landing: when the target is 0 already, the running transition
    // is left alone.
    if (jumpDistance_.to != 0.0f) {
      jumpDistance_.SetTarget(0.0f);
      jumpValue_ = 0.0f;
    }
    airTime_ = 0.0f;
  }
  controller_->SetLookMode(false);

  if (state.drafting) {
    // DraftingDeltaFov stays in degrees in params_, unlike the other field of view values, and is
    // converted here.
    Retarget(draftingFov_, params_.draftingDeltaFov * kDegreesToRadians, Ms(params_.draftingDeltaFovTransition));
  } else {
    Retarget(draftingFov_, 0.0f, Ms(params_.draftingDeltaFovTransitionBack));
  }
  draftingFov_.StepEaseOut(ms);
  jumpDistance_.StepInOutQuad(ms);

  controller_->SetFov(baseFov + nitroFov_.current + draftingFov_.current, 0);

  const float f = RangeFactor(state.signedSpeed, params_.leaningMinSpeed, params_.leaningMaxSpeed);
  const float base = (state.steering + state.laneChangeAmount) * params_.leaningDistance;
  const float d = state.driftAmount;
  // Mixes steering lean and drift lean by the size of the drift, then scales the result by speed.
  // With base 1 and a drift distance of 2, d = 0 gives 1, d = 1 gives 2 and d = -1 gives -2, so a
  // full drift overrides the steering.
  lean_.SetTarget(f * (base + (d * params_.leaningDistanceWhenDrifting - base) * std::fabs(d)));
  lean_.StepEaseOut(ms);
  controller_->SetFocusOffset(Vec3(-lean_.current, 0.0f, params_.heightOffset));

  yawDelay_.duration = Ms(params_.defaultConfigCameraDelay);
  yawDelay_.SetTarget(static_cast<float>(params_.yawCorrectionDelay));
  controller_->yawAlignment = false;
  controller_->yawAboutUpOnly = true;
  controller_->yawAlignmentMs = static_cast<int32_t>(yawDelay_.current);

  heightOffset_.StepEaseOut(ms);
  distance_.StepEaseOut(ms);
  height_.StepEaseOut(ms);
  vibrationDelta_.StepEaseOut(ms);
  yawDelay_.StepEaseOut(ms);

  const uint64_t now = kovo::GetCameraGameClockMs();
  if (state.verticalPhysicsValue < kAirborneVertical) {
    controller_->pitchAlignment = false;
    controller_->pitchAlignmentMs = kAirSettleMs;
    const int64_t airMs = static_cast<int64_t>(now) - airTimerStart_;
    // The pitch smoothing is released only when more than kAirSettleMs of game time has passed
    // since airTimerStart_, which is renewed in the branch below.
    if (airMs > kAirSettleMs) controller_->SetStabilisationTarget(0);
  } else if (height_.current == 0.0f) {
    controller_->pitchAlignment = false;
    controller_->pitchAlignmentMs = 0;
    controller_->SetStabilisationTarget(kAirSettleMs);
    airTimerStart_ = static_cast<int64_t>(now);
  }

  // ToEuler gives the heading first; the second angle, about the car's side axis, is the nose's
  // pitch. The camera rises and pulls back with the nose, whichever way the car is heading.
  float z = 0.0f, x = 0.0f, y = 0.0f;
  Quaternion::ToEuler(state.rotation, &z, &x, &y);
  const float pitchDegrees = x * kRadiansToDegrees;
  // A pitch of 10 degrees takes 1 off the extra height and doubles the extra distance; one of -10
  // degrees adds 1 to the height and brings the extra distance to 0.
  const float extraHeight = state.additionalCameraHeight - 0.1f * pitchDegrees;
  const float extraDistance = state.additionalCameraDistance * (1.0f + 0.1f * pitchDegrees);

  // Speed as a percentage of the maximum. A car without a maximum counts as being at 100, which
  // gives no low-speed extra.
  const float q = state.maxSpeed > 0.0f ? 100.0f * state.currentTopSpeed / state.maxSpeed : 100.0f;
  const Vec3& extra = params_.speedAdditional;
  float lowDistance = 0.0f, lowHeight = 0.0f;
  if (!(q >= 100.0f)) {
    // The full extra applies below extra.x percent and fades out towards 100: with extra.x at 40,
    // a speed of 70 percent gives 30 / 60 = 0.5. As q is under 100 here, an extra.x of 100 or more
    // takes the first choice, so the divisor can't be 0.
    const float k = q < extra.x ? 1.0f : (100.0f - q) / (100.0f - extra.x);
    lowDistance = k * extra.y;
    lowHeight = k * extra.z;
  }
  // Restarted every frame from the current value, so only the beginning of the blend is played
  // each time and the value closes in on a target that moves with the speed.
  Restart(lowSpeedDistance_, lowDistance, kLowSpeedBlendMs);
  Restart(lowSpeedHeight_, lowHeight, kLowSpeedBlendMs);
  lowSpeedDistance_.Step(ms);
  lowSpeedHeight_.Step(ms);

  // The drift side smoother is kept up to date; the controller takes "Right" itself.
  driftSide_.SetTarget(state.drifting ? params_.horizontalOffsetWhenDrifting * (state.slideValue >= 0.0f ? 1.0f : -1.0f)
                                      : params_.right);
  driftSide_.Step(ms, kovo::math::EaseOutPow8);

  // The offsets add up three parts: the car's own extra, the nitro or normal setting, and the
  // low-speed extra.
  controller_->SetOffsets(extraDistance + distance_.current + lowSpeedDistance_.current,
                          extraHeight + height_.current + lowSpeedHeight_.current, params_.right,
                          params_.horizontalOffset, params_.rightOffset);

  const float r = state.physicsTopSpeed > 0.0f ? Clamp01(std::fabs(state.signedSpeed) / state.physicsTopSpeed) : 0.0f;
  // With limits of 0.6 and 1.0, a speed ratio of 0.8 gives half the vibration; below the lower
  // limit there is none.
  const float g = RangeFactor(r, params_.vibrationMinSpeedPercent, params_.vibrationMaxSpeedPercent);
  vibration_.SetAmount((params_.vibrationMaxPitchIntensity + vibrationDelta_.current) * g);
  vibrationIntensity_ = vibration_.GetAmount();
  // During a landing or another motion state the noise stops advancing, but its last offset and
  // rotation are still handed over below, so the camera doesn't jump back to centre.
  if (state.landingState == 0 && state.motionState == 0) vibration_.Update(ms);
  controller_->vibrationOffset = vibration_.GetOffset();
  controller_->vibrationRotation = vibration_.GetRotation();

  StepRoll(state, ms);

  // With the factor 0.2, a vertical speed of 25 gives 5, where the shake is at its minimum, and
  // 125 gives 25, where it is at its maximum.
  if (state.justLanded) TriggerShake(0.0f, 0.2f * state.linearVelocity.z);
}

// Starts a shake from an impact along two axes, but only while this def's controller is the
// manager's current one, so defs in the background don't shake someone else's view.
void CameraCarDef::TriggerShake(float x, float y) {
  if (!ownControllerCurrent_) return;
  kovo::CameraManager* manager = Manager();
  if (manager == nullptr) return;
  const float m = std::sqrt(x * x + y * y);
  // A running shake gives way only to a stronger impact. The strength compared is the one before
  // the limit of 25, so 40 still replaces 30 although both shake equally hard.
  if (manager->IsShaking() && m <= lastShake_) return;
  const float ax = std::fmin(std::fabs(x), 25.0f);
  const float ay = std::fmin(std::fabs(y), 25.0f);
  // Impacts up to 5 give 0 and those from 25 up give 1; an impact of 15 gives 0.5, halfway between
  // the minimum and maximum amplitude.
  const float k = Clamp01((std::fmax(ax, ay) - 5.0f) / 20.0f);
  const float a = params_.minShakeAmplitude + (params_.maxShakeAmplitude - params_.minShakeAmplitude) * k;
  // The stronger axis gets the full amplitude. When x leads, the second gets 0.7 of it; when y
  // leads, as on a landing, the first gets only 0.1. A tie counts as x.
  const float first = ax >= ay ? a : 0.1f * a;
  const float second = ax >= ay ? 0.7f * a : a;
  // Stronger impacts also use more of the maximum duration: with 200 and 600 ms, k = 0.5 gives
  // 400.
  const float duration = (1.0f - k) * static_cast<float>(params_.minShakeDuration) +
                         k * static_cast<float>(params_.maxShakeDuration);
  manager->StartShake(first, params_.shakeFrequency, second, 0.7f * params_.shakeFrequency,
                      static_cast<int32_t>(std::fmin(duration, 2147483520.0f)));
  lastShake_ = m;
}

// CameraCarEntity

namespace {
// The position in this list is the mode number, and Start stores each def under it.
constexpr const char* kModeKeys[CameraCarEntity::kModeCount] = {"CentralLaneCam", "PoliceChaseCam", "FullPipeCam"};
}

CameraCarEntity::CameraCarEntity(const orlet::RecordClass* recordClass) : CameraEntity(recordClass) {
  SetUpdatePriority(kUpdateOrder);
  SetUpdateEnabled(true);
  // The entity built last becomes the director's car camera.
  if (CameraDirector* director = CameraDirector::GetCurrent()) director->SetCarCameraEntity(this);
}

CameraCarEntity::~CameraCarEntity() {
  CameraDirector* director = CameraDirector::GetCurrent();
  // Withdraws only its own registration; if another entity has taken the place since, that one
  // stays.
  if (director != nullptr && director->GetCarCameraEntity() == this) director->SetCarCameraEntity(nullptr);
}

void CameraCarEntity::Start() {
  CameraEntity::Start();
  orlet::Database* database = orlet::Database::GetInstance();
  for (int32_t mode = 0; mode < kModeCount; ++mode) {
    orlet::Path path;
    // A mode whose path or database is missing keeps its slot as it was, and the remaining modes
    // are still read.
    if (!GetParamPath(kovo::String(kModeKeys[mode]), path) || database == nullptr) continue;
    // A path to anything but a chase set-up counts as absent.
    defs_[static_cast<size_t>(mode)] = dynamic_cast<CameraCarDef*>(database->FindEntityByPath(path));
  }
  mode_ = 0;
  GetParamFloat(kovo::String("LaneSwitchDelay"), laneSwitchDelay_);
  for (int32_t mode = 0; mode < kModeCount; ++mode) {
    // Only the first mode's def starts out updating.
    if (CameraCarDef* def = defs_[static_cast<size_t>(mode)]) def->SetActive(mode == 0);
  }
}

kovo::CameraController* CameraCarEntity::GetController() {
  CameraCarDef* def = GetCurrentDef();
  return def != nullptr ? def->GetController() : nullptr;
}

bool CameraCarEntity::SetMode(int32_t mode) {
  if (mode < 0 || mode >= kModeCount) return false;
  // Changes just the index that picks the current def. Which defs receive updates stays as Start
  // or the last SetActive call left it.
  mode_ = mode;
  return true;
}

CameraCarDef* CameraCarEntity::GetDef(int32_t mode) const {
  return mode >= 0 && mode < kModeCount ? defs_[static_cast<size_t>(mode)] : nullptr;
}

// Seconds to whole milliseconds: 0.5 gives 500. The negated test sends NaN to 0 along with
// negative values, and the upper test runs before the cast because a float that large would not
// fit the integer.
int32_t CameraCarEntity::GetLaneSwitchDelayMs() const {
  const float ms = laneSwitchDelay_ * 1000.0f;
  if (!(ms > 0.0f)) return 0;
  if (ms >= 2147483647.0f) return kMaxBlendMs;
  return static_cast<int32_t>(ms);
}

void CameraCarEntity::SetTarget(ChaseCameraCar* car) {
  // All defs get the car, not just the current one, so a mode change finds its def already aimed
  // at it.
  for (CameraCarDef* def : defs_) {
    if (def != nullptr) def->SetTarget(car);
  }
}

void CameraCarEntity::SetDef(int32_t mode, CameraCarDef* def) {
  // Null empties the slot, and a mode out of range is ignored. The def is not activated here.
  if (mode >= 0 && mode < kModeCount) defs_[static_cast<size_t>(mode)] = def;
}
