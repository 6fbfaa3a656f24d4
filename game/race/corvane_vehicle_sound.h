#pragma once

// One car's engine sound: a vehicle-sound synthesiser behind the small interface the car's sound
// code uses, and the sound manager's generator (attached to its engine bus, the group calls reach
// it). Without its package file there is no synthesiser and every operation does nothing.

#include <cstdint>
#include <memory>

#include "engine/core/interned_string.h"
#include "engine/ext/sound_mgr.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds.h"

class CorvaneVehicleSound : public kovo::SoundGenerator {
 public:
  // Creates the synthesiser when the stream manager finds the package file.
  CorvaneVehicleSound(const kovo::String& package, const kovo::String& configuration);
  // The last live instance releases the synthesisers' shared buffers.
  ~CorvaneVehicleSound() override;
  CorvaneVehicleSound(const CorvaneVehicleSound&) = delete;
  CorvaneVehicleSound& operator=(const CorvaneVehicleSound&) = delete;

  void Play();
  // Volume and gear-shift level to 0, then stop.
  void Stop() override;
  void Pause() override;
  void Resume() override;
  // Stores the volume and hands it on.
  void SetVolume(float volume) override;
  virtual void ApplyVolume(float volume);
  // The level is scaled by the stored volume.
  void SetGearShiftLevel(float level);
  // The synthesiser's status; kStatusNoObject without one.
  int32_t Update(const wux::vs::VehicleState* state);

  // Whether the synthesiser loaded its configuration.
  virtual bool IsLoaded() const { return loaded_; }
  bool IsValid() override { return IsLoaded(); }
  const kovo::String GetTypeName() override;
  virtual wux::vs::VehicleSounds* GetPlugin() const { return plugin_.get(); }
  // The synthesiser as the sound manager attaches it to a bus; null without one.
  wux::Generator* GetGenerator() override { return GetPlugin(); }
  float GetVolume() const { return volume_; }

  static int32_t GetLiveCount();

 private:
  std::unique_ptr<wux::vs::VehicleSounds> plugin_;
  bool loaded_ = false;
  float volume_ = 0.0f;
};
