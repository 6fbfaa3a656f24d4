#pragma once

// The vehicle-sound plug-in of the audio engine as the game sees it: one engine-sound
// synthesiser per car, created through the installed backend. Until the plug-in itself is
// installed the game runs a silent backend; tests install a recording one.

#include <cstdint>
#include <memory>

#include "engine/core/interned_string.h"

namespace wux::vs {

// The per-frame vehicle state the synthesiser is fed with (defined with the plug-in).
struct VehicleState;

// Update's answer when the plug-in has no internal object.
inline constexpr int32_t kStatusNoObject = 6;

class VehicleSounds {
 public:
  virtual ~VehicleSounds() = default;

  // Loads the configuration from the package; position and options may be null and 0.
  virtual bool Init(const kovo::String& package, const kovo::String& configuration, const float* position,
                    uint32_t options) = 0;
  virtual void Play(bool start) = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual void SetVolume(float volume) = 0;
  virtual void SetLevel(float level) = 0;
  virtual int32_t Update(const VehicleState* state) = 0;

  // What creates the synthesisers and owns the buffers they share.
  class Backend {
   public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<VehicleSounds> Create() = 0;
    virtual void ReleaseSharedBuffers() = 0;
  };

  // A new synthesiser of the installed backend (the silent one without).
  static std::unique_ptr<VehicleSounds> Create();
  // Frees the buffers every synthesiser shares.
  static void ReleaseSharedBuffers();
  // Installs a backend (null: the silent one). The caller keeps it alive while installed.
  static void SetBackend(Backend* backend);
};

}  // namespace wux::vs
