/*
 * Decides which camera controller sits on top of the camera manager. A slot's controller is pushed
 * only when that slot is, or becomes, the highest enabled one. The car camera's modes feed the
 * gameplay slot, and the scripted rig borrows the same slot: enabling it saves the slot's
 * controller and rewinds the rig's movie, Update advances that movie and keeps the rig at the
 * focused car, and the movie's end puts the saved controller back. Rig pieces, car camera and
 * focused car may each be missing, so their uses test for null.
 */
#include "game/level/camera_director.h"

#include "engine/ext/camera_controller.h"
#include "engine/scene/model.h"
#include "game/level/camera_entities.h"
#include "game/level/car_camera.h"
#include "game/level/chase_camera_car.h"
#include "game/level/deco.h"
#include "libs/orlet/database.h"
#include "libs/orlet/movie.h"

namespace {

// Set by the newest director and cleared only by that same one, so deleting an older director late
// leaves the newer one registered.
CameraDirector* g_current = nullptr;

}  // namespace

// FloatRing

void FloatRing::Push(float value) {
  // Also keeps the modulo below from dividing by zero.
  if (capacity_ <= 0) return;
  if (static_cast<int32_t>(values_.size()) < capacity_) {
    values_.push_back(value);
    return;
  }
  // write_ stays 0 while the ring fills, so the first overwrite hits the oldest value. With
  // capacity 3, pushing 1, 2, 3, 4 leaves {4, 2, 3} and write_ at 1.
  values_[static_cast<size_t>(write_)] = value;
  write_ = (write_ + 1) % capacity_;
}

float FloatRing::Mean() const {
  if (values_.empty()) return 0.0f;
  float sum = 0.0f;
  for (float v : values_) sum += v;
  // Divides by the values held, not the capacity: 2 and 4 in a ring of 60 give 3.
  return sum / static_cast<float>(values_.size());
}

// Rewinds

void RewindAnimation(kovo::scene::AnimationPlayer& player) { player.Rewind(); }

void RewindMovieClock(orlet::Movie& movie) {
  orlet::MovieClock& clock = movie.GetClock();
  const int32_t previous = clock.current;
  clock.fraction = 0;
  clock.finished = 0;
  clock.previous = previous;
  movie.Seek(clock.start, false);
  clock.current = clock.start;
  clock.previous = -1;
  // Only the step from stopped to playing takes control; rewinding a running movie skips it.
  // DisableHollywoodCamera gives control up under the matching test.
  if (clock.playing == 0) {
    clock.playing = 1;
    movie.SetControlling(true);
  }
}

// CameraDirector

CameraDirector::CameraDirector(kovo::CameraManager* manager, orlet::Database* database)
    : manager_(manager), database_(database) {
  if (manager_ != nullptr) manager_->GetListeners().Add(this);
  g_current = this;
}

CameraDirector::~CameraDirector() {
  if (kovo::CameraManager* manager = LiveManager()) manager->GetListeners().Remove(this);
  if (g_current == this) g_current = nullptr;
}

CameraDirector* CameraDirector::GetCurrent() { return g_current; }

// Compares addresses only, so a manager_ that has already been deleted is never dereferenced.
kovo::CameraManager* CameraDirector::LiveManager() const {
  // The level deletes its camera manager before its camera objects.
  return manager_ != nullptr && kovo::CameraManager::GetInstance() == manager_ ? manager_ : nullptr;
}

int32_t CameraDirector::GetTopSlot() const {
  for (int32_t slot = kSlotCount - 1; slot >= 0; --slot) {
    if (slots_[static_cast<size_t>(slot)].enabled) return slot;
  }
  return -1;
}

void CameraDirector::Push(kovo::CameraController* controller, int32_t blendMs) {
  kovo::CameraManager* manager = LiveManager();
  if (manager == nullptr) return;
  switching_ = true;
  // Without the clamp a blend of -1 would turn into 4294967295 ms in the unsigned cast.
  manager->PushController(controller, static_cast<uint32_t>(blendMs < 0 ? 0 : blendMs));
  switching_ = false;
}

// With slots 0 and 1 enabled, disabling slot 1 with blend 500 moves the top from 1 to 0, pushes
// slot 0's camera over 500 ms and returns 0. When the last enabled slot goes, the top is -1 and
// nothing is pushed.
int32_t CameraDirector::SetSlotActive(int32_t slot, bool enabled, int32_t blendMs) {
  if (!IsSlot(slot)) return -1;
  const int32_t before = GetTopSlot();
  slots_[static_cast<size_t>(slot)].enabled = enabled;
  slots_[static_cast<size_t>(slot)].blendMs = blendMs;
  const int32_t after = GetTopSlot();
  if (before == after) return after;
  // The blend is the changed slot's, not the new top slot's.
  if (after >= 0) Push(slots_[static_cast<size_t>(after)].controller, blendMs);
  return 0;
}

bool CameraDirector::SetSlotCamera(int32_t slot, kovo::CameraController* controller, int32_t blendMs) {
  if (!IsSlot(slot)) return false;
  Slot& entry = slots_[static_cast<size_t>(slot)];
  // Stored even while the slot is disabled; SetSlotActive pushes it once the slot becomes the top
  // one.
  entry.controller = controller;
  entry.blendMs = blendMs;
  if (entry.enabled && GetTopSlot() == slot) Push(controller, blendMs);
  return true;
}

bool CameraDirector::RemoveSlotCamera(int32_t slot, kovo::CameraController* controller) {
  if (!IsSlot(slot)) return false;
  Slot& entry = slots_[static_cast<size_t>(slot)];
  if (entry.controller == controller) {
    entry.controller = nullptr;
    entry.blendMs = 0;
  }
  // Otherwise DisableHollywoodCamera would put a deleted controller back into the slot.
  if (savedController_ == controller) savedController_ = nullptr;
  if (kovo::CameraManager* manager = LiveManager(); manager != nullptr && controller != nullptr) {
    manager->RemoveController(controller);
  }
  return true;
}

void CameraDirector::ReleaseController(kovo::CameraController* controller) {
  if (controller == nullptr) return;
  for (int32_t slot = 0; slot < kSlotCount; ++slot) RemoveSlotCamera(slot, controller);
}

// Hands the stored mode and focused car to the new entity, so either may have been set before the
// entity existed.
void CameraDirector::SetCarCameraEntity(CameraCarEntity* entity) {
  carCamera_ = entity;
  if (carCamera_ == nullptr) return;
  carCamera_->SetMode(mode_);
  if (focusedCar_ != nullptr) carCamera_->SetTarget(dynamic_cast<ChaseCameraCar*>(focusedCar_));
}

// Touches no camera. A later SetCarCameraMode with the same mode returns early, so the value takes
// effect through SetCarCameraEntity.
bool CameraDirector::SetCarCameraModeValue(int32_t mode) {
  if (!IsMode(mode)) return false;
  mode_ = mode;
  return true;
}

// Going from mode 1 to 2 deactivates set-up 1 and activates 2; going from 0 to 1 leaves set-up 0
// active. The new camera shows at once only if the gameplay slot is on top.
bool CameraDirector::SetCarCameraMode(int32_t mode, int32_t blendMs) {
  if (!IsMode(mode)) return false;
  if (mode == mode_) return true;
  if (blendMs == kDefaultBlend) {
    blendMs = mode == 0 && carCamera_ != nullptr ? carCamera_->GetLaneSwitchDelayMs() : 0;
  }
  if (carCamera_ == nullptr) {
    // A level without a car camera (a garage) only keeps the mode.
    mode_ = mode;
    return true;
  }
  // The mode-0 set-up keeps running underneath the others.
  if (mode_ != 0) {
    if (CameraCarDef* current = carCamera_->GetDef(mode_)) current->SetActive(false);
  }
  mode_ = mode;
  carCamera_->SetMode(mode);
  CameraCarDef* def = carCamera_->GetDef(mode);
  if (def != nullptr) def->ResetRollTimer();
  SetSlotCamera(kGameplaySlot, carCamera_->GetController(), blendMs);
  if (def != nullptr) def->SetActive(true);
  return true;
}

// Activates the mode 0 set-up whatever the current mode is, and leaves mode_ alone.
void CameraDirector::ResetCarCamera() {
  if (carCamera_ == nullptr) return;
  if (CameraCarDef* def = carCamera_->GetDef(0)) def->SetActive(true);
}

void CameraDirector::OnFocusedCarChanged(GameEntity* car) {
  if (car != focusedCar_) focusedCar_ = car;
  // A car that is not a ChaseCameraCar clears the target, yet it stays the focused car that the
  // rig is placed at.
  if (carCamera_ != nullptr) carCamera_->SetTarget(dynamic_cast<ChaseCameraCar*>(car));
}

// Hollywood camera

void CameraDirector::FindRig() {
  orlet::Database* database = database_ != nullptr ? database_ : orlet::Database::GetInstance();
  if (rigSearched_ || database == nullptr) return;
  // Set only once a database exists, so an earlier call can be repeated; after that, missing
  // pieces are not searched for again.
  rigSearched_ = true;
  rigDeco_ = dynamic_cast<Deco*>(database->FindEntityByName(kovo::String(kRigDecoName)));
  rigCamera_ = dynamic_cast<CameraCinematicEntity*>(database->FindEntityByName(kovo::String(kRigCameraName)));
  rigMovie_ = database->FindMovieByName(kovo::String(kRigMovieName));
}

kovo::scene::AnimationPlayer* CameraDirector::RigPlayer() {
  if (rigDeco_ == nullptr || rigDeco_->GetModel() == nullptr) return nullptr;
  return rigDeco_->GetModel()->GetPlayer();
}

void CameraDirector::EnableHollywoodCamera(const kovo::String& animationName, int32_t blendMs) {
  FindRig();
  const bool wasActive = hollywoodActive_;
  hollywoodActive_ = true;
  lastMovieActive_ = true;
  kovo::scene::AnimationPlayer* player = nullptr;
  if (rigDeco_ != nullptr) {
    rigDeco_->SetAnimationName(animationName);
    player = RigPlayer();
    if (player != nullptr) RewindAnimation(*player);
  }
  // The movie runs as long as the animation; without one it keeps its own length.
  if (rigMovie_ != nullptr) {
    // The range must be set before RewindMovieClock below, which seeks to the clock's start.
    rigMovie_->GetClock().start = 0;
    if (player != nullptr) rigMovie_->GetClock().end = player->endFrame;
  }
  // Enabled again while playing: keep the gameplay camera to give back, rebind only.
  if (!wasActive) savedController_ = slots_[static_cast<size_t>(restoreSlot_)].controller;
  if (rigCamera_ != nullptr && rigCamera_->GetController() != nullptr) {
    SetSlotCamera(restoreSlot_, rigCamera_->GetController(), blendMs);
  }
  if (rigMovie_ != nullptr) RewindMovieClock(*rigMovie_);
  if (rigDeco_ != nullptr && rigDeco_->GetModel() != nullptr) rigDeco_->GetModel()->ApplyAnimation(true);
}

void CameraDirector::DisableHollywoodCamera(int32_t blendMs) {
  if (!hollywoodActive_) return;
  hollywoodActive_ = false;
  // Skipped when the movie ended by itself, since Update gets here with playing already 0.
  if (rigMovie_ != nullptr && rigMovie_->GetClock().playing != 0) {
    rigMovie_->GetClock().playing = 0;
    rigMovie_->SetControlling(false);
  }
  lastMovieActive_ = false;
  // The deco's own update would keep advancing the rig's animation.
  if (kovo::scene::AnimationPlayer* player = RigPlayer()) player->playing = 0;
  kovo::CameraController* saved = savedController_;
  savedController_ = nullptr;
  // A saved camera deleted meanwhile gives nothing back: the slot keeps its camera.
  if (saved != nullptr) SetSlotCamera(restoreSlot_, saved, blendMs);
}

void CameraDirector::Update(uint32_t elapsedMs) {
  if (rigMovie_ == nullptr) return;
  const bool movieActive = rigMovie_->GetClock().playing != 0;
  // Only the movie's stop has an effect here: a start seen while the rig camera is off meets the
  // early return in DisableHollywoodCamera. The gameplay camera comes back as a cut.
  if (movieActive != lastMovieActive_) {
    lastMovieActive_ = movieActive;
    DisableHollywoodCamera(0);
  }
  if (!movieActive || rigCamera_ == nullptr) return;
  rigMovie_->Update(elapsedMs);
  // The rig stands at the focused car, and its camera's animation plays about it; without one
  // (menus, after a reset) it keeps its place.
  if (focusedCar_ != nullptr) {
    rigCamera_->SetPositionRotation(focusedCar_->GetPosition(), kovo::math::Quaternion());
    rigCamera_->SetCameraTransform(focusedCar_->GetPosition(), kovo::math::Quaternion());
  }
  if (rigDeco_ != nullptr && rigDeco_->GetModel() != nullptr) rigDeco_->GetModel()->ApplyAnimation(false);
  // Keeps the replaced gameplay camera moving, so it is up to date when it is given back.
  if (hollywoodActive_ && savedController_ != nullptr) savedController_->Update(elapsedMs);
}
