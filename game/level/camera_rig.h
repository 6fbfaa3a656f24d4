#pragma once

// The level's camera objects as the level holds them: the camera director, the crash camera
// set and the free camera, each told about the focused car, made by the maker the game installs
// with InstallCameraRig.

#include <memory>

#include "game/level/camera_director.h"
#include "game/level/crash_cameras.h"
#include "game/level/game_level.h"

class CameraRig : public LevelCameraRig {
 public:
  explicit CameraRig(GameLevel& level);
  ~CameraRig() override;

  std::vector<FocusListener*> GetFocusListeners() override;
  kovo::CameraManagerListener* GetManagerListener() override { return &director_; }
  void UpdateDirector(uint32_t stepMs) override { director_.Update(stepMs); }
  void UpdateFreeCamera(uint32_t stepMs) override { free_.Update(stepMs); }
  void SetCrashCameraMode(int32_t mode) override { crash_.SetMode(mode); }
  void SetDefaultController(kovo::CameraController* controller) override;
  void SetCarCameraEntity(GameEntity* entity) override;
  void Shutdown() override { director_.Shutdown(); }

  CameraDirector& GetDirector() { return director_; }
  CrashCameraSet& GetCrashCameras() { return crash_; }
  FreeCamera& GetFreeCamera() { return free_; }

 private:
  // One focus listener per camera object, in the level's order.
  class Focus : public FocusListener {
   public:
    explicit Focus(std::function<void(GameEntity*)> onChange) : onChange_(std::move(onChange)) {}
    void OnFocusChanged(RacerEntity* oldCar, RacerEntity* newCar) override;

   private:
    std::function<void(GameEntity*)> onChange_;
  };

  CameraDirector director_;
  CrashCameraSet crash_;
  FreeCamera free_;
  Focus freeFocus_;
  Focus crashFocus_;
  Focus directorFocus_;
};

std::unique_ptr<LevelCameraRig> MakeCameraRig(GameLevel& level);
// Makes every level the game builds from now on carry a camera rig.
inline void InstallCameraRig() { GameLevel::SetCameraRigMaker(&MakeCameraRig); }
