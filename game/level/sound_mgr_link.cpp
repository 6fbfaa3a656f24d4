/*
 * Fetches the sound manager anew for each call instead of keeping a pointer, so a manager made or
 * replaced between calls is picked up; without one, queries answer false and commands do nothing.
 */
#include "game/level/sound_mgr_link.h"

#include <cmath>

#include "engine/ext/sound_mgr.h"

namespace {
kovo::SoundMgr* Manager() { return kovo::SoundMgr::GetInstance(); }
}  // namespace

bool SoundMgrLink::IsListed(int32_t soundId) { return Manager() != nullptr && Manager()->IsListed(soundId); }

bool SoundMgrLink::HasEmitter(int32_t soundId) {
  return Manager() != nullptr && Manager()->GetEmitter(soundId).IsValid();
}

void SoundMgrLink::Stop(int32_t soundId) {
  if (Manager() != nullptr) Manager()->StopSound(soundId, 0);
}

void SoundMgrLink::SetPosition(int32_t soundId, const kovo::math::Vec3& position) {
  if (Manager() != nullptr) Manager()->SetSoundPosition(soundId, position);
}

void SoundMgrLink::SetParameter(int32_t soundId, int32_t index, float value) {
  if (Manager() != nullptr) Manager()->SetSoundParameter(soundId, index, value);
}

int32_t SoundMgrLink::Play(const kovo::String& event, const kovo::math::Vec3& position, uint32_t fadeInMs) {
  // -1 stands for "no sound started".
  return Manager() != nullptr ? Manager()->PlaySound(event, position, fadeInMs) : -1;
}

bool SoundMgrLink::IsPlaying(int32_t soundId) { return Manager() != nullptr && Manager()->IsSoundPlaying(soundId); }

void SoundMgrLink::StopWithFade(int32_t soundId, float fadeSeconds) {
  if (Manager() == nullptr) return;
  // Seconds become milliseconds: 0.25 gives 250. A negative fade is raised to 0 first, since the
  // unsigned conversion below would turn it into a huge one.
  const float ms = std::fmax(0.0f, fadeSeconds * 1000.0f);
  Manager()->StopSound(soundId, static_cast<uint32_t>(std::lround(ms)));
}
