/*
 * Ties the level's camera director, crash set and free camera together; the director is built
 * first because the crash set is given its address, and a small listener for each passes on the
 * newly focused car.
 */
#include "game/level/camera_rig.h"

#include "game/level/car_camera.h"
#include "game/level/racer_entity.h"

void CameraRig::Focus::OnFocusChanged(RacerEntity* oldCar, RacerEntity* newCar) {
  (void)oldCar;
  onChange_(newCar);
}

CameraRig::CameraRig(GameLevel& level)
    : director_(level.GetCameraManager(), level.GetDatabase()),
      crash_(&director_, level.GetCameraManager()),
      freeFocus_([this](GameEntity* car) { free_.OnFocusedCarChanged(car); }),
      crashFocus_([this](GameEntity* car) { crash_.OnFocusedCarChanged(car); }),
      directorFocus_([this](GameEntity* car) { director_.OnFocusedCarChanged(car); }) {}

CameraRig::~CameraRig() = default;

std::vector<FocusListener*> CameraRig::GetFocusListeners() { return {&freeFocus_, &crashFocus_, &directorFocus_}; }

void CameraRig::SetDefaultController(kovo::CameraController* controller) {
  director_.SetSlotCamera(CameraDirector::kGameplaySlot, controller, 0);
  director_.SetSlotActive(CameraDirector::kGameplaySlot, true, 0);
}

void CameraRig::SetCarCameraEntity(GameEntity* entity) {
  // An entity of another type casts to null here, so the director is left without a car camera
  // rather than with a wrong one.
  director_.SetCarCameraEntity(dynamic_cast<CameraCarEntity*>(entity));
}

std::unique_ptr<LevelCameraRig> MakeCameraRig(GameLevel& level) { return std::make_unique<CameraRig>(level); }
