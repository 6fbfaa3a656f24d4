/*
 * Films a crashed car from preset static shots and, separately, drives an orbiting camera. When
 * CrashCameraSet enters mode 1, PickShot tries its shots in random order, and the first with a
 * clear view goes into the director's crash slot. Prepare must run before IsViewClear, which tests
 * the car and position it stored. The shots and the set hold plain car pointers, so
 * OnFocusedCarChanged has to be called before the focused car is destroyed.
 */
#include "game/level/crash_cameras.h"

#include <cmath>

#include "engine/core/game_random.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/physics_world.h"
#include "game/level/camera_director.h"
#include "game/level/game_entity.h"
#include "game/level/game_level.h"

using kovo::math::Quaternion;
using kovo::math::Vec3;

namespace {

// Ray filters of the crash shots: the camera group against the world (and, for the view, the
// dynamic objects).
constexpr uint16_t kRayGroup = 8;
constexpr uint16_t kViewMask = 1025;
constexpr uint16_t kGroundMask = 67;

// A quarter of pi, 45 degrees. It is only the starting value: Prepare replaces it with the active
// controller's field of view.
constexpr float kShotFov = 0.7853982f;
constexpr float kShotZoomIn = 0.1f;

struct ShotSpec {
  Vec3 offset;
  int32_t zoomSpeedMs;
};

// The array length is fixed by kShotCount, so a missing entry would become a shot with zero
// offset, placed at the car itself.
constexpr ShotSpec kShots[CrashCameraSet::kShotCount] = {
    {{1.5f, 1.5f, 2.0f}, 500},  {{1.5f, 1.5f, 2.0f}, 1000}, {{3.0f, -2.0f, 5.5f}, 500}, {{-3.0f, 2.0f, 5.5f}, 500},
    {{3.0f, 7.0f, 7.5f}, 500},  {{3.0f, -4.0f, 5.0f}, 500},  {{6.0f, 3.0f, 8.0f}, 500},
};

// Only the angle about the vertical axis is kept, so a car lying on its side or roof does not tilt
// the shot's offset.
float Heading(const Quaternion& rotation) {
  float z = 0.0f, x = 0.0f, y = 0.0f;
  Quaternion::ToEuler(rotation, &z, &x, &y);
  return z;
}

}  // namespace

Vec3 EntityCameraTarget::GetTargetPosition() const { return entity_ != nullptr ? entity_->GetPosition() : Vec3(); }

Quaternion EntityCameraTarget::GetTargetRotation() const {
  return entity_ != nullptr ? entity_->GetRotation() : Quaternion();
}

// StaticCrashCamera

StaticCrashCamera::StaticCrashCamera(const Vec3& offset, int32_t zoomSpeedMs, float fov, float zoomIn)
    : controller_(Vec3(), fov, nullptr, offset, zoomSpeedMs, zoomIn), fov_(fov), offset_(offset) {}

bool StaticCrashCamera::Prepare(GameEntity* car, const Vec3& targetOffset, bool relative, const RandomDraw& draw,
                                kovo::CameraManager* manager) {
  if (car == nullptr) return false;
  // Bit 2 of the draw picks the side: a draw of 5 gives -pi/2, a draw of 3 gives +pi/2.
  side_ = (draw() & 0x7FFFFFFFu & 4u) != 0 ? -kovo::math::kHalfPi : kovo::math::kHalfPi;
  // The turn is about z, so the offset's height is kept: a shot with an up part of 5.5 is 5.5
  // above the car's position on either side.
  const Quaternion turn = kovo::RotationZ(Heading(car->GetRotation()) + side_);
  position_ = car->GetPosition() + Quaternion::Rotate(turn, offset_);
  target_.SetEntity(car);
  kovo::CameraController* active = manager != nullptr ? manager->GetActiveController() : nullptr;
  // By now the position and car are already stored, so a false result does not mean the shot is
  // unchanged.
  if (active == nullptr) return false;
  controller_.SetFov(active->GetFov(), 0);
  controller_.SetPosition(position_);
  controller_.SetTarget(&target_);
  controller_.SetTargetOffset(targetOffset);
  controller_.SetRelative(relative_, relative);
  controller_.SetVibration(vibrationMode_, vibrationIntensity_);
  controller_.SetLookMode(lookMode_);
  controller_.Update(0);
  return true;
}

bool StaticCrashCamera::IsViewClear(kovo::physics::PhysicsWorld* world) const {
  GameEntity* car = target_.GetEntity();
  if (car == nullptr || world == nullptr) return false;
  const Vec3 carPosition = car->GetPosition();
  if (kovo::math::Distance(carPosition, position_) > kMaxDistance) return false;
  kovo::physics::PhysicsRayHit hit;
  if (world->RayTest(carPosition, position_, kRayGroup, kViewMask, hit, Vec3::Zero, Vec3::Zero)) return false;
  // The ground must be found within 20 units below the shot and lie at least 2 below it. For a
  // shot at height 5.5, ground at 0 passes, while ground at 4 fails because 4 is above 3.5.
  const Vec3 below = position_ - Vec3(0.0f, 0.0f, kGroundProbe);
  if (!world->RayTest(position_, below, kRayGroup, kGroundMask, hit, Vec3::Zero, Vec3::Zero)) return false;
  return hit.point.z <= position_.z - kMinHeight;
}

// Afterwards IsViewClear refuses the shot until the next Prepare.
void StaticCrashCamera::DropCar() {
  target_.SetEntity(nullptr);
  controller_.SetTarget(nullptr);
}

// CrashCameraSet

CrashCameraSet::CrashCameraSet(CameraDirector* director, kovo::CameraManager* manager, RandomDraw draw)
    : director_(director), manager_(manager), draw_(draw != nullptr ? std::move(draw) : RandomDraw(&kovo::GameRandom::Draw)) {
  shots_.reserve(16);
  for (const ShotSpec& spec : kShots) {
    shots_.push_back(std::make_unique<StaticCrashCamera>(spec.offset, spec.zoomSpeedMs, kShotFov, kShotZoomIn));
  }
}

// The controllers live inside the shots, which are destroyed after this body has run, so the
// director must let go of them first. The director therefore has to outlive the set.
CrashCameraSet::~CrashCameraSet() {
  for (const auto& shot : shots_) {
    if (director_ != nullptr) director_->ReleaseController(shot->GetController());
  }
}

kovo::physics::PhysicsWorld* CrashCameraSet::World() const {
  if (world_ != nullptr) return world_;
  GameLevel* level = GameLevel::GetCurrent();
  return level != nullptr ? level->GetPhysicsWorld() : nullptr;
}

// Each round removes one candidate, so the search ends even when no shot fits. A tried shot uses
// two draws, one here for the index and one in Prepare for the side; the excluded shot uses only
// the first.
StaticCrashCamera* CrashCameraSet::PickShot(StaticCrashCamera* exclude) {
  if (car_ == nullptr) return nullptr;
  std::vector<StaticCrashCamera*> candidates;
  for (const auto& shot : shots_) candidates.push_back(shot.get());
  while (!candidates.empty()) {
    // The draw's two lowest bits are dropped before the remainder is taken: with 7 candidates a
    // draw of 41 becomes 10, and 10 % 6 picks index 4.
    const uint32_t r = draw_();
    const size_t n = candidates.size();
    // The last candidate is drawn only once it is the only one left.
    const size_t index = n > 1 ? ((r & 0x7FFFFFFFu) >> 2) % (n - 1) : 0;
    StaticCrashCamera* shot = candidates[index];
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(index));
    if (shot == exclude) continue;
    // A car's camera point is its position, so the shot aims at the car with no offset.
    if (shot->Prepare(car_, Vec3(), true, draw_, manager_) && shot->IsViewClear(World())) return shot;
  }
  return nullptr;
}

void CrashCameraSet::SetMode(int32_t mode) {
  if (mode == mode_) return;
  if (mode == 1) {
    StaticCrashCamera* shot = PickShot();
    if (shot != nullptr && director_ != nullptr) {
      chosen_ = shot;
      // The slot gets its new controller before it is switched on, so it does not come up with the
      // shot used last time.
      director_->SetSlotCamera(CameraDirector::kCrashSlot, shot->GetController(), 0);
      director_->SetSlotActive(CameraDirector::kCrashSlot, true, 0);
    }
  } else {
    if (director_ != nullptr) director_->SetSlotActive(CameraDirector::kCrashSlot, false, 0);
    chosen_ = nullptr;
  }
  // The mode is stored even when no shot was found, so calling again with 1 does not search again;
  // the mode has to leave 1 first.
  mode_ = mode;
}

void CrashCameraSet::OnFocusedCarChanged(GameEntity* car) {
  if (car != car_) {
    // The crash slot is switched off before the shots lose their target. The mode then stays 0,
    // and the new car needs its own SetMode(1).
    if (mode_ == 1) SetMode(0);
    for (const auto& shot : shots_) shot->DropCar();
  }
  car_ = car;
}

// FreeCamera

FreeCamera::FreeCamera()
    : orbit_(8.0f, 4.0f, 1.4f, kovo::math::kHalfPi, false, nullptr, Vec3(), false),
      direct_(Vec3(), Quaternion(), kovo::math::kPi / 4.0f) {}

// Does not look at enabled_, so the caller has to check IsEnabled. Without a target the scene
// camera keeps its last pose.
void FreeCamera::Update(uint32_t elapsedMs) {
  if (target_.GetEntity() == nullptr) return;
  const float g = static_cast<float>(elapsedMs) * 0.001f;
  kovo::CameraController* controller = &direct_;
  if (mode_ == 0) {
    // A held input turns a quarter circle per second: 500 ms adds pi/4.
    const float turn = g * kovo::math::kHalfPi;
    if (yawInput_ < 0.0f) yaw_ += turn;
    if (yawInput_ > 0.0f) yaw_ -= turn;
    if (pitchInput_ < 0.0f) pitch_ -= turn;
    if (pitchInput_ > 0.0f) pitch_ += turn;
    // Zoom changes by a factor, not a step: 100 ms multiplies the distance by 1.05 or 0.95.
    if (zoomInput_ < 0.0f) zoom_ *= 1.0f + 0.5f * g;
    if (zoomInput_ > 0.0f) zoom_ *= 1.0f - 0.5f * g;
    const float full = 2.0f * kovo::math::kPi;
    yaw_ = std::fmod(yaw_, full);
    // std::fmod keeps the sign, so -0.5 is moved up to about 5.78 and the angle stays within one
    // positive turn.
    if (yaw_ < 0.0f) yaw_ += full;
    pitch_ = std::fmod(pitch_, full);
    if (pitch_ < 0.0f) pitch_ += full;
    // A frame of more than two seconds makes the zoom-in factor negative; this brings the distance
    // back to the minimum. Written as a negated test, it also catches NaN.
    if (!(zoom_ >= kMinZoom)) zoom_ = kMinZoom;
    // Splits the distance by pitch: zoom 10 gives 10 and 0 at pitch 0, and about 0 and 10 at a
    // quarter turn.
    orbit_.SetOrbit(zoom_ * std::cos(pitch_), zoom_ * std::sin(pitch_));
    orbit_.SetYaw(yaw_);
    orbit_.SetRelativeToTarget(keepRelative_);
    orbit_.SetTarget(&target_);
    orbit_.SetRotationDuration(1000);
    controller = &orbit_;
  }
  controller->Update(elapsedMs);
  // The scene camera's setters are called only for values that differ.
  if (camera_.GetPosition() != controller->GetPosition()) camera_.SetPosition(controller->GetPosition());
  if (camera_.GetRotation() != controller->GetRotation()) camera_.SetRotation(controller->GetRotation());
  if (camera_.GetFov() != controller->GetFov()) camera_.SetFov(controller->GetFov());
}
