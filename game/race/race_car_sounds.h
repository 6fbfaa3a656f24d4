#pragma once

// The drawn cars' sounds inside the running game: one-shots, loops and the tunnel reverb through
// the sound manager, engine loops through the vehicle-sound plug-in on the manager's engine bus,
// names and volume sets from the level's sound parameters. Without a sound manager every sound
// answers -1 and nothing plays.

#include <cstdint>
#include <memory>

#include "game/cars/car_sound_set.h"

class RaceCarSoundPlayer : public kovo::cars::CarSoundPlayer {
 public:
  int32_t Play(const char* event, const kovo::math::Vec3& position, int32_t fadeInMs) override;
  bool IsPlaying(int32_t id) override;
  void Stop(int32_t id, float fadeSeconds) override;
  void Pause(int32_t id, float fadeSeconds) override;
  void SetGain(int32_t id, float gain) override;
  void SetLooping(int32_t id) override;
  float GetGroupVolume(const char* group) override;
  // Whether the sound manager is in a tunnel and not on its way out (false without one).
  bool IsInTunnel() override;
  void SetInTunnel(bool inTunnel) override;
  void LoadReverbBank(const char* name) override;
  void UpdateEnvironment(int32_t elapsedMs) override;
  kovo::String GetSoundName(const char* key) override;
  bool GetCarVolumes(bool cinematic, kovo::cars::CarVolumePercents* percents) override;
  // A plug-in generator; null when the package cannot be read.
  std::unique_ptr<kovo::cars::CarEngineSound> MakeGenerator(const kovo::String& package,
                                                           const char* configuration) override;
  // From the level's GlobalSoundParams: "DeclutchRPMEffectDuration", "DeclutchRPMEffectCurve" and
  // "GearProgressToEngineRPM_1" to "_4".
  float GetDeclutchDurationMs() override;
  float EvaluateDeclutchCurve(float progress) override;
  float EvaluateGearCurve(int32_t virtualGear, float progress) override;
};

// Seconds to whole milliseconds: 0 for anything not positive (NaN too), saturated.
uint32_t SecondsToWholeMs(float seconds);
