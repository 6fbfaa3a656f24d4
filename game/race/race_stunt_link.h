#pragma once

// The race's side of the drawn car's stunt hooks: the global sound parameters' sound groups and
// invincibility sound through the sound manager, and the game's slow motion. The tutorial
// movie's prompt, the HUD's jump call and the stunt list are not served yet (their defaults).

#include "game/cars/car_stunt_link.h"

class RaceStuntLink : public kovo::cars::CarStuntLink {
 public:
  void PlaySoundGroupEntry(int32_t entry, const kovo::math::Vec3& position) override;
  void PlayInvincibilitySound() override;
  void StartSlowMotion(float ratio, int32_t transitionMs, int32_t durationMs) override;

  // Installs the one race link (the stunts' installation does).
  static void Install();
};
