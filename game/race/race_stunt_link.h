#pragma once

// The race's side of the drawn car's stunt hooks: the global sound parameters' sound groups and
// invincibility sound through the sound manager, the game's slow motion, the quick-time-event
// prompt on the tutorial overlay's movie ("ingame", its "dialogue" and the dialogue's "mc_label"),
// the race HUD's jump and invincibility calls, and the run's score keeper as the stunt list (its
// aerial combo) and the stunt scoring that hears jump ends and landings.

#include <cstdint>

#include "game/cars/car_stunt_link.h"

namespace flinta {
class Vistelle;
}  // namespace flinta

class RaceStuntLink : public kovo::cars::CarStuntLink {
 public:
  void PlaySoundGroupEntry(int32_t entry, const kovo::math::Vec3& position) override;
  void PlayInvincibilitySound() override;
  void StartSlowMotion(float ratio, int32_t transitionMs, int32_t durationMs) override;
  // The prompt's three elements are looked up in the tutorial movie at each call, as its
  // timeline may place them again; a movie that went since it was set counts as none.
  bool ShowQtePrompt(const char* textKey) override;
  void HideQtePrompt() override;
  void OnHudJump(bool start) override;
  // The aerial stunts of the running combo; 0 without a score keeper.
  int32_t GetStuntListCount() override;
  // Both reach the score keeper as car events.
  void OnJumpEnded() override;
  void OnCarLanded(kovo::cars::CarEntity* car) override;
  void OnHudInvincibility(bool on) override;
  void OnHudInvincibilityRatio(float ratio) override;

  // The tutorial overlay's movie the prompt lives in, not owned; null: none (the prompt never
  // shows).
  void SetTutorialMovie(flinta::Vistelle* movie);

  // The one race link, and its installation (the stunts' installation does it).
  static RaceStuntLink& Instance();
  static void Install();

 private:
  flinta::Vistelle* LiveTutorialMovie() const;

  flinta::Vistelle* tutorialMovie_ = nullptr;
  uint64_t tutorialSerial_ = 0;
};
