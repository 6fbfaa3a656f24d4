#pragma once

// The single owner of the scene camera's pose: a stack of camera controllers, each pushed with a
// blend time, blended from the bottom up every update, with a camera shake on top. Controllers
// stay owned by their creators and must be removed before they are destroyed.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/ext/observer_list.h"

namespace kovo::scene {
class Camera;
}

namespace kovo {

class CameraController;
class CameraShake;

// Told about every controller that enters or leaves the stack.
class CameraManagerListener : public Observer {
 public:
  virtual void OnControllerPushed(CameraController* controller) = 0;
  virtual void OnControllerPopped(CameraController* controller) = 0;
};

class CameraManager {
 public:
  static constexpr size_t kMaxControllers = 10;

  // Registers the instance; camera is the scene camera, not owned.
  explicit CameraManager(scene::Camera* camera);
  // Pops every controller (listeners hear of each) and clears the instance.
  ~CameraManager();
  CameraManager(const CameraManager&) = delete;
  CameraManager& operator=(const CameraManager&) = delete;

  static CameraManager* GetInstance();

  // Ignored for null and for the controller already on top. On a full stack the top controller
  // is replaced (and popped). Stops a running shake.
  void PushController(CameraController* controller, uint32_t blendMs);
  void RemoveController(CameraController* controller);
  void ClearControllers();
  CameraController* GetActiveController() const;
  // The blend time the active controller was pushed with (0 when the stack is empty).
  uint32_t GetActiveBlendMs() const { return stack_.empty() ? 0 : stack_.back().blendMs; }
  size_t GetControllerCount() const { return stack_.size(); }

  void Update(uint32_t elapsedMs);

  // Amplitudes in degrees, frequencies in radians per second.
  void StartShake(float amplitudeA, float frequencyA, float amplitudeB, float frequencyB, int32_t durationMs);
  bool IsShaking() const;
  const CameraShake* GetShake() const { return shake_.get(); }

  ObserverList<CameraManagerListener>& GetListeners() { return listeners_; }
  scene::Camera* GetCamera() const { return camera_; }
  void SetExtraRotation(const math::Quaternion& rotation) { extraRotation_ = rotation; }

 private:
  struct Entry {
    CameraController* controller;
    uint32_t blendMs;
    uint32_t elapsedMs;
  };

  void NotifyPopped(CameraController* controller);

  ObserverList<CameraManagerListener> listeners_;
  std::unique_ptr<CameraShake> shake_;
  std::vector<Entry> stack_;
  scene::Camera* camera_;
  math::Quaternion extraRotation_;
};

}  // namespace kovo
