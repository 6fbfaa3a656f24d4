/*
 * Forwards the game's hook calls to the sound manager, the caches, the Flash UI bridge and the
 * promotion layer. Sound calls do nothing while no sound manager exists. The per-frame sound step
 * also places the listener from the scene camera, and the only state kept here is whether that
 * camera was there at the last log line.
 */
#include "game/app/running_game_hooks.h"

#include <algorithm>

#include "engine/anim/animation_mgr.h"
#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/ext/camera_manager.h"
#include "engine/ext/sound_mgr.h"
#include "engine/video/texture_loader.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game_debug_hooks.h"
#include "promo/bridge_ads.h"
#include "engine/scene/camera.h"

namespace {

// A negative fade counts as none. Without the clamp, -1 would convert to 4294967295 ms, a fade of
// about 49 days.
uint32_t Fade(int fadeMs) { return static_cast<uint32_t>(std::max(fadeMs, 0)); }

}  // namespace

void RunningGameHooks::PauseSoundGroup(const char* group, int fadeMs) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) sound->PauseGroup(kovo::String(group), Fade(fadeMs));
}

void RunningGameHooks::ResumeSoundGroup(const char* group, int fadeMs) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) sound->ResumeGroup(kovo::String(group), Fade(fadeMs));
}

void RunningGameHooks::PauseAllSounds(int fadeMs) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) sound->PauseAll(Fade(fadeMs));
}

void RunningGameHooks::SetAudioScale(float scale) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) sound->SetAudioScale(scale);
}

void RunningGameHooks::UpdateSound(uint32_t ms) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  if (sound == nullptr) return;
  // These values stay in use when there is no camera manager or it has no camera, so the sound
  // update still gets a valid pose.
  kovo::math::Vec3 position = kovo::math::Vec3::Zero;
  kovo::math::Vec3 forward = kovo::math::Vec3::Forward;
  kovo::math::Vec3 up = kovo::math::Vec3::Up;
  kovo::CameraManager* cameras = kovo::CameraManager::GetInstance();
  if (kovo::scene::Camera* camera = cameras != nullptr ? cameras->GetCamera() : nullptr) {
    // The vectors are those of the camera's latest pose, not of the frame before.
    if (camera->IsDirty() || camera->IsScreenSizeChanged()) camera->Update();
    position = camera->GetPosition();
    forward = camera->GetForward();
    up = camera->GetUp();
  }
  const bool onCamera = cameras != nullptr && cameras->GetCamera() != nullptr;
  // Logs only when the camera appears or goes away, not on each frame. The flag starts as false,
  // so a run that begins without a camera logs nothing until one turns up.
  if (onCamera != m_listenerOnCamera) {
    m_listenerOnCamera = onCamera;
    if (onCamera) {
      kovo::log::Print("sound: the listener follows the scene camera, at (%.1f, %.1f, %.1f)", position.x, position.y,
                       position.z);
    } else {
      kovo::log::Print("sound: the listener stands at the origin (no camera)");
    }
  }
  // Reached with or without a camera; only a missing sound manager skips the step.
  sound->Update(ms, position, forward, up);
}

void RunningGameHooks::PurgeCaches() {
  // The level's Lua garbage collection joins here, between the animations and the textures.
  if (kovo::anim::AnimationMgr::HasInstance()) kovo::anim::AnimationMgr::GetInstance().UnloadAll();
  // A virtual call answered by the derived hooks. In StandardGameHooks it is empty, and the purge
  // then covers just the animations and textures.
  CollectLevelGarbage();
  // Idle textures go down to their previews or are unloaded; the cache keeps every entry.
  if (kovo::video::TextureLoader::HasInstance()) kovo::video::TextureLoader::GetInstance().FreeAll();
}

bool RunningGameHooks::IsLoadingScreenShown() { return FlashUIBridge::Get().IsLoadingScreenShown(); }
bool RunningGameHooks::OverlayOnInput(const InputActionEvent& event) { return FlashUIBridge::Get().OnInputEvent(event); }
void RunningGameHooks::RenderOverlays() { FlashUIBridge::Get().Render(); }

std::unique_ptr<GameDebugSettingsHooks> RunningGameHooks::CreateDebugSettingsHooks() {
  // Each call makes a new object, which the caller owns.
  return std::make_unique<GameDebugSettingsHooks>();
}

bool RunningGameHooks::IsOfferWallShowing() { return promo::IsInShowFreeCash(); }

bool RunningGameHooks::IsBrowserShowing() { return promo::IsInInGameBrowser(); }
