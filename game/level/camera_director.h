#pragma once

// The level's camera director: four priority slots of camera controllers (0 gameplay, 1 crash,
// 2 never filled, 3 menu and garage); the camera of the highest enabled slot is the one on top
// of the camera manager. Around the slots it switches the car camera's modes, plays the scripted
// Hollywood camera rig, follows the focused car and keeps the ring the chase camera averages its
// roll over. Controllers stay owned by their creators, who call RemoveSlotCamera before they
// delete one.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/interned_string.h"
#include "engine/ext/camera_manager.h"

namespace orlet {
class Database;
class Movie;
}  // namespace orlet

namespace kovo::scene {
class AnimationPlayer;
}

class CameraCarEntity;
class CameraCinematicEntity;
class Deco;
class GameEntity;

// A ring of the last N floats and their mean.
class FloatRing {
 public:
  explicit FloatRing(int32_t capacity) : capacity_(capacity) { values_.reserve(static_cast<size_t>(capacity)); }
  // Appends until full, then overwrites the oldest.
  void Push(float value);
  // 0 when empty.
  float Mean() const;
  size_t GetCount() const { return values_.size(); }

 private:
  std::vector<float> values_;
  int32_t capacity_;
  int32_t write_ = 0;
};

class CameraDirector : public kovo::CameraManagerListener {
 public:
  static constexpr int32_t kSlotCount = 4;
  static constexpr int32_t kGameplaySlot = 0;
  static constexpr int32_t kCrashSlot = 1;
  static constexpr int32_t kMenuSlot = 3;
  static constexpr int32_t kRollSamples = 60;
  // A blend of -1 in SetCarCameraMode: the car camera's LaneSwitchDelay for mode 0, a cut else.
  static constexpr int32_t kDefaultBlend = -1;
  // The car camera modes: the central lane's chase, the police chase's, the full pipe's.
  static constexpr int32_t kCentralLaneMode = 0;
  static constexpr int32_t kPoliceChaseMode = 1;
  static constexpr int32_t kFullPipeMode = 2;

  // The names of the Hollywood rig's pieces in the entity database.
  static constexpr const char* kRigDecoName = "camera_anim_deco";
  static constexpr const char* kRigCameraName = "camera_anim_camera";
  static constexpr const char* kRigMovieName = "camera_anim_movie";

  struct Slot {
    bool enabled = false;
    int32_t blendMs = 0;
    kovo::CameraController* controller = nullptr;
  };

  // manager and database are not owned (database null: the game's); the director listens to the
  // manager while it lives.
  CameraDirector(kovo::CameraManager* manager, orlet::Database* database);
  ~CameraDirector() override;
  CameraDirector(const CameraDirector&) = delete;
  CameraDirector& operator=(const CameraDirector&) = delete;

  // The level's director while one lives (the last made), for the entities that reach it.
  static CameraDirector* GetCurrent();

  // Each answers false, changing nothing, for a slot outside 0 to 3.
  // Sets the slot's flag and blend; when the top enabled slot changes its camera is pushed with
  // this blend. Returns the top slot when it stayed the same (-1: none), else 0.
  int32_t SetSlotActive(int32_t slot, bool enabled, int32_t blendMs);
  // Stores the controller; pushes it at once when the slot is the top enabled one.
  bool SetSlotCamera(int32_t slot, kovo::CameraController* controller, int32_t blendMs);
  // Empties the slot when it holds controller, takes controller off the camera manager and
  // forgets it as the Hollywood camera's saved one. Call before deleting a controller.
  bool RemoveSlotCamera(int32_t slot, kovo::CameraController* controller);
  // RemoveSlotCamera over every slot.
  void ReleaseController(kovo::CameraController* controller);
  const Slot& GetSlot(int32_t slot) const { return slots_[static_cast<size_t>(slot & 3)]; }
  // The highest enabled slot, -1 when none.
  int32_t GetTopSlot() const;

  void SetCarCameraEntity(CameraCarEntity* entity);
  CameraCarEntity* GetCarCameraEntity() const { return carCamera_; }
  // Stores the mode only (0 to 2; others refused).
  bool SetCarCameraModeValue(int32_t mode);
  int32_t GetCarCameraMode() const { return mode_; }
  // Switches the car camera to mode (0 to 2; others refused). Without a car camera entity only
  // the mode is stored.
  bool SetCarCameraMode(int32_t mode, int32_t blendMs);
  void SetDefaultCarCamera(int32_t blendMs) { SetCarCameraMode(0, blendMs); }
  void ResetCarCamera();

  void Update(uint32_t elapsedMs);
  void Shutdown() {}

  void EnableHollywoodCamera(const kovo::String& animationName, int32_t blendMs);
  void DisableHollywoodCamera(int32_t blendMs);
  bool IsHollywoodActive() const { return hollywoodActive_; }
  kovo::CameraController* GetSavedController() const { return savedController_; }

  // The car the cameras follow (null: none); the car camera's set-ups take it as their target.
  void OnFocusedCarChanged(GameEntity* car);
  GameEntity* GetFocusedCar() const { return focusedCar_; }

  void PushRollSample(float value) { roll_.Push(value); }
  float GetRollAverage() const { return roll_.Mean(); }

  void OnControllerPushed(kovo::CameraController* controller) override { (void)controller; }
  void OnControllerPopped(kovo::CameraController* controller) override { (void)controller; }

  kovo::CameraManager* GetCameraManager() const { return manager_; }

 private:
  static bool IsSlot(int32_t slot) { return slot >= 0 && slot < kSlotCount; }
  static bool IsMode(int32_t mode) { return mode >= 0 && mode < 3; }
  void Push(kovo::CameraController* controller, int32_t blendMs);
  // The manager while it lives, else null.
  kovo::CameraManager* LiveManager() const;
  void FindRig();
  // The rig deco's animation player, made when its model has none; null without a model.
  kovo::scene::AnimationPlayer* RigPlayer();

  kovo::CameraManager* manager_;
  orlet::Database* database_;
  GameEntity* focusedCar_ = nullptr;
  CameraCarEntity* carCamera_ = nullptr;
  bool switching_ = false;
  int32_t mode_ = 0;
  bool rigSearched_ = false;
  Deco* rigDeco_ = nullptr;
  CameraCinematicEntity* rigCamera_ = nullptr;
  kovo::CameraController* savedController_ = nullptr;
  orlet::Movie* rigMovie_ = nullptr;
  bool hollywoodActive_ = false;
  bool lastMovieActive_ = false;
  std::array<Slot, kSlotCount> slots_{};
  int32_t restoreSlot_ = kGameplaySlot;
  FloatRing roll_{kRollSamples};
};

// Rewinds a model's animation player to its first frame and plays it.
void RewindAnimation(kovo::scene::AnimationPlayer& player);
// Rewinds a movie's clock to its start without firing events and makes it play.
void RewindMovieClock(orlet::Movie& movie);
