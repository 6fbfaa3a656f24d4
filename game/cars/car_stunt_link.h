#pragma once

// What the drawn car's stunt hooks ask of the race around it besides CarRaceLink: the tutorial
// movie's quick-time-event prompt, slow motion, the race HUD's jump call, the global sound
// parameters' sound groups, the race's stunt list, the stunt scoring's landing and the HUD's
// invincibility display. The race code installs its link (RaceStuntLink); without one the prompt
// never shows, nothing plays and the stunt list is empty.

#include <cstdint>

#include "engine/core/math.h"

namespace kovo::cars {

class CarEntity;

class CarStuntLink {
 public:
  virtual ~CarStuntLink() = default;

  // Shows the tutorial movie's prompt with a localised text key: the prompt element visible and
  // playing "up", its dialogue visible and playing from frame 1, the label showing the text.
  // False when the movie lacks one of the three elements (nothing is shown).
  virtual bool ShowQtePrompt(const char* textKey) = 0;
  // Hides the prompt element (the dialogue stays as it is).
  virtual void HideQtePrompt() = 0;
  // The game's slow motion towards a time ratio; durationMs -1 has no end.
  virtual void StartSlowMotion(float ratio, int32_t transitionMs, int32_t durationMs) = 0;
  // An entry of the global sound parameters' sound group at a position.
  virtual void PlaySoundGroupEntry(int32_t entry, const math::Vec3& position) = 0;
  // The global sound parameters' invincibility sound.
  virtual void PlayInvincibilitySound() = 0;
  // The race HUD hears a jump start or end.
  virtual void OnHudJump(bool start) = 0;
  // The race's stunt list: its length, and the end of a jump.
  virtual int32_t GetStuntListCount() = 0;
  virtual void OnJumpEnded() = 0;
  // The stunt scoring hears that a car landed (on traffic).
  virtual void OnCarLanded(CarEntity* car) = 0;
  // The race HUD shows or hides the invincibility, and hears the share of it left (0 to 1).
  virtual void OnHudInvincibility(bool on) = 0;
  virtual void OnHudInvincibilityRatio(float ratio) = 0;

  // The installed link, or null.
  static CarStuntLink* Get();
  static void Set(CarStuntLink* link);
};

}  // namespace kovo::cars
