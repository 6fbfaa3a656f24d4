#pragma once

// One car's engine sound: a vehicle-sound synthesiser behind the small interface the car's sound
// code uses. Without its package file there is no synthesiser and every operation does nothing.

#include <cstdint>
#include <memory>

#include "engine/core/interned_string.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds.h"

class CorvaneVehicleSound {
 public:
  // Creates the synthesiser when the stream manager finds the package file.
  CorvaneVehicleSound(const kovo::String& package, const kovo::String& configuration);
  // The last live instance releases the synthesisers' shared buffers.
  virtual ~CorvaneVehicleSound();
  CorvaneVehicleSound(const CorvaneVehicleSound&) = delete;
  CorvaneVehicleSound& operator=(const CorvaneVehicleSound&) = delete;

  void Play();
  // Volume and gear-shift level to 0, then stop.
  virtual void Stop();
  virtual void Pause();
  virtual void Resume();
  // Stores the volume and hands it on.
  void SetVolume(float volume);
  virtual void ApplyVolume(float volume);
  // The level is scaled by the stored volume.
  void SetGearShiftLevel(float level);
  // The synthesiser's status; kStatusNoObject without one.
  int32_t Update(const wux::vs::VehicleState* state);

  // Whether the synthesiser loaded its configuration.
  virtual bool IsLoaded() const { return loaded_; }
  virtual const kovo::String& GetTypeName() const;
  virtual wux::vs::VehicleSounds* GetPlugin() const { return plugin_.get(); }
  float GetVolume() const { return volume_; }

  static int32_t GetLiveCount();

 private:
  std::unique_ptr<wux::vs::VehicleSounds> plugin_;
  bool loaded_ = false;
  float volume_ = 0.0f;
};
