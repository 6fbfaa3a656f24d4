#include "game/app/running_game_hooks.h"

#include <algorithm>

#include "engine/anim/animation_mgr.h"
#include "engine/core/math.h"
#include "engine/ext/sound_mgr.h"
#include "engine/video/texture_loader.h"
#include "game/app/flash_ui_bridge.h"
#include "game/app/game_debug_hooks.h"

namespace {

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
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) {
    sound->Update(ms, kovo::math::Vec3::Zero, kovo::math::Vec3::Forward, kovo::math::Vec3::Up);
  }
}

void RunningGameHooks::PurgeCaches() {
  // The level's Lua garbage collection joins here, between the animations and the textures.
  if (kovo::anim::AnimationMgr::HasInstance()) kovo::anim::AnimationMgr::GetInstance().UnloadAll();
  CollectLevelGarbage();
  if (kovo::video::TextureLoader::HasInstance()) kovo::video::TextureLoader::GetInstance().PurgeUnused();
}

bool RunningGameHooks::IsLoadingScreenShown() { return FlashUIBridge::Get().IsLoadingScreenShown(); }

std::unique_ptr<GameDebugSettingsHooks> RunningGameHooks::CreateDebugSettingsHooks() {
  return std::make_unique<GameDebugSettingsHooks>();
}
