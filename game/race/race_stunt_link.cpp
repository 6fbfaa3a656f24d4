#include "game/race/race_stunt_link.h"

#include <algorithm>

#include "engine/ext/sound_mgr.h"
#include "game/app/game.h"
#include "game/race/global_sound_params.h"

namespace {

RaceStuntLink raceStuntLink;

void PlayAt(const kovo::String& name, const kovo::math::Vec3& position) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  if (sound != nullptr && !name.IsEmpty()) sound->PlaySound(name, position, 0);
}

}  // namespace

void RaceStuntLink::PlaySoundGroupEntry(int32_t entry, const kovo::math::Vec3& position) {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  if (params == nullptr || entry < 0 || entry >= static_cast<int32_t>(GlobalSoundParams::kSoundGroupCount)) return;
  PlayAt(params->GetSoundGroups()[static_cast<size_t>(entry)], position);
}

void RaceStuntLink::PlayInvincibilitySound() {
  if (const GlobalSoundParams* params = GlobalSoundParams::GetInstance()) {
    PlayAt(params->GetBoostSounds().invincibleActive, {});
  }
}

void RaceStuntLink::StartSlowMotion(float ratio, int32_t transitionMs, int32_t durationMs) {
  if (Game* game = Game::Get()) game->StartSlowMotion(ratio, static_cast<uint32_t>(std::max(transitionMs, 0)), durationMs);
}

void RaceStuntLink::Install() { kovo::cars::CarStuntLink::Set(&raceStuntLink); }
