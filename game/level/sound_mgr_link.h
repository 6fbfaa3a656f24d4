#pragma once

// The attached sounds and the ambient volumes over the game's sound manager: each call goes to
// the manager that exists at the time (none: no sound is listed and none plays).

#include "game/level/game_entity.h"

class SoundMgrLink : public EntitySoundLink {
 public:
  bool IsListed(int32_t soundId) override;
  bool HasEmitter(int32_t soundId) override;
  void Stop(int32_t soundId) override;
  void SetPosition(int32_t soundId, const kovo::math::Vec3& position) override;
  void SetParameter(int32_t soundId, int32_t index, float value) override;
  int32_t Play(const kovo::String& event, const kovo::math::Vec3& position, uint32_t fadeInMs) override;
  bool IsPlaying(int32_t soundId) override;
  void StopWithFade(int32_t soundId, float fadeSeconds) override;
};
