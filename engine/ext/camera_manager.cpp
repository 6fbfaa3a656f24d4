/*
 * Blends the stacked controllers into one pose and writes it to the scene camera. Update first
 * drops entries hidden by a finished blend, then advances the rest from the bottom up, mixing each
 * over the result so far, and adds the shake and the extra rotation last. Listeners hear of a
 * removal after the entry has left the stack.
 */
#include "engine/ext/camera_manager.h"

#include <algorithm>

#include "engine/ext/camera_controller.h"
#include "engine/ext/camera_shake.h"
#include "engine/scene/camera.h"

namespace kovo {

using math::Quaternion;
using math::Vec3;

namespace {

CameraManager* g_instance = nullptr;

}  // namespace

CameraManager::CameraManager(scene::Camera* camera) : camera_(camera) { g_instance = this; }

CameraManager::~CameraManager() {
  ClearControllers();
  // A manager created later has taken over the registration, and destroying an older one must not
  // clear it.
  if (g_instance == this) g_instance = nullptr;
}

CameraManager* CameraManager::GetInstance() { return g_instance; }

void CameraManager::NotifyPopped(CameraController* controller) {
  listeners_.Notify([controller](CameraManagerListener* listener) { listener->OnControllerPopped(controller); });
}

void CameraManager::PushController(CameraController* controller, uint32_t blendMs) {
  if (controller == nullptr || controller == GetActiveController()) return;
  controller->ResetFov();
  const Entry entry{controller, blendMs, 0};
  if (stack_.size() >= kMaxControllers) {
    // The replaced controller leaves the stack like any other: its listeners hear of it.
    CameraController* replaced = stack_.back().controller;
    stack_.back() = entry;
    NotifyPopped(replaced);
  } else {
    stack_.push_back(entry);
  }
  listeners_.Notify([controller](CameraManagerListener* listener) { listener->OnControllerPushed(controller); });
  if (shake_ != nullptr) shake_->Stop();
}

void CameraManager::RemoveController(CameraController* controller) {
  // A controller below the top can be pushed again and so be stacked twice; the whole stack is
  // searched. After an erase the next entry has moved to index i, which therefore stays.
  for (size_t i = 0; i < stack_.size();) {
    if (stack_[i].controller == controller) {
      stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i));
      NotifyPopped(controller);
    } else {
      ++i;
    }
  }
}

void CameraManager::ClearControllers() {
  while (!stack_.empty()) {
    CameraController* bottom = stack_.front().controller;
    stack_.erase(stack_.begin());
    NotifyPopped(bottom);
  }
  shake_.reset();
}

CameraController* CameraManager::GetActiveController() const {
  return stack_.empty() ? nullptr : stack_.back().controller;
}

void CameraManager::StartShake(float amplitudeA, float frequencyA, float amplitudeB, float frequencyB,
                               int32_t durationMs) {
  if (shake_ == nullptr) shake_ = std::make_unique<CameraShake>(CameraShake::kRotational);
  // The rotational shake turns the degrees into radians itself.
  shake_->Start(amplitudeA, frequencyA, amplitudeB, frequencyB, durationMs);
}

bool CameraManager::IsShaking() const { return shake_ != nullptr && shake_->IsActive(); }

void CameraManager::Update(uint32_t elapsedMs) {
  if (stack_.empty()) return;

  // A controller stays only while the one above it is still blending in (as of the last update).
  for (size_t i = 0; stack_.size() >= 2 && i + 1 < stack_.size();) {
    // An entry pushed with blend time 0 passes at once (0 >= 0), so the one below it goes on the
    // next update.
    if (stack_[i + 1].elapsedMs >= stack_[i + 1].blendMs) {
      CameraController* covered = stack_[i].controller;
      stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(i));
      NotifyPopped(covered);
    } else {
      ++i;
    }
  }

  Vec3 position;
  Quaternion rotation;
  float fov = 0.0f;
  for (size_t i = 0; i < stack_.size(); ++i) {
    Entry& entry = stack_[i];
    // Added in 64 bits so that a long blend cannot wrap, and capped at the blend time, which keeps
    // t at 1 or below.
    entry.elapsedMs = static_cast<uint32_t>(
        std::min<uint64_t>(static_cast<uint64_t>(entry.elapsedMs) + elapsedMs, entry.blendMs));
    entry.controller->Update(elapsedMs);
    const Vec3 p = entry.controller->GetPosition();
    const Quaternion r = entry.controller->GetRotation();
    const float f = entry.controller->GetFov();
    // The bottom entry has nothing to blend with, and a blend time of 0 would divide by zero; both
    // are taken whole.
    if (i == 0 || entry.blendMs == 0) {
      position = p;
      rotation = r;
      fov = f;
      continue;
    }
    const float t = static_cast<float>(entry.elapsedMs) / static_cast<float>(entry.blendMs);
    // Eases with zero slope at both ends: 125 ms into a 500 ms blend, t is 0.25 and s about 0.104,
    // so a field of view going from 1.0 to 2.0 stands at 1.104.
    const float s = std::clamp(t * t * t * (t * (6.0f * t - 15.0f) + 10.0f), 0.0f, 1.0f);
    rotation = Quaternion::Slerp(rotation, r, s);
    fov += (f - fov) * s;
    position = p * s + position * (1.0f - s);
  }

  if (shake_ != nullptr) {
    shake_->Update(static_cast<int32_t>(elapsedMs));
    // Checked after the step, so a shake that has just ended adds no rotation and is freed.
    if (shake_->IsActive()) {
      rotation = Then(shake_->GetRotation(), rotation);
    } else {
      shake_.reset();
    }
  }

  if (camera_ == nullptr) return;
  camera_->SetHorizontalFov(fov);
  const Quaternion final = Then(extraRotation_, rotation);
  if (camera_->GetPosition() != position) camera_->SetPosition(position);
  if (camera_->GetRotation() != final) camera_->SetRotation(final);
}

}  // namespace kovo
