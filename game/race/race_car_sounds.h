#pragma once

// The drawn cars' sounds inside the running game: one-shots, loops and the tunnel reverb through
// the sound manager, engine loops through the vehicle-sound plug-in. Without a sound manager every
// sound answers -1 and nothing plays.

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
  bool IsInTunnel() override { return inTunnel_; }
  void SetInTunnel(bool inTunnel) override;
  void LoadReverbBank(const char* name) override;
  // A plug-in generator; null when the package cannot be read.
  std::unique_ptr<kovo::cars::CarEngineSound> MakeGenerator(const kovo::String& package,
                                                           const char* configuration) override;

 private:
  bool inTunnel_ = false;
};

// Seconds to whole milliseconds: 0 for anything not positive (NaN too), saturated.
uint32_t SecondsToWholeMs(float seconds);
