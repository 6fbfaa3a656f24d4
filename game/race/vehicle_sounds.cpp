/*
 * Routes the creation of vehicle sounds and the release of their shared buffers through one
 * process-wide backend pointer. The pointer starts at a silent backend and returns to it when null
 * is installed, so the two static calls need no null check.
 */
#include "game/race/vehicle_sounds.h"

namespace wux::vs {
namespace {

// Loads nothing and makes no sound.
class SilentVehicleSounds : public VehicleSounds {
 public:
  bool Init(const kovo::String&, const kovo::String&, const float*, uint32_t) override { return true; }
  void Play(bool) override {}
  void Stop() override {}
  void Pause() override {}
  void Resume() override {}
  void SetVolume(float) override {}
  void SetLevel(float) override {}
  // Answers 0, not kStatusNoObject, so callers see a working object.
  int32_t Update(const VehicleState*) override { return 0; }
};

class SilentBackend : public VehicleSounds::Backend {
 public:
  std::unique_ptr<VehicleSounds> Create() override { return std::make_unique<SilentVehicleSounds>(); }
  void ReleaseSharedBuffers() override {}
};

SilentBackend g_silent;
VehicleSounds::Backend* g_backend = &g_silent;

}  // namespace

std::unique_ptr<VehicleSounds> VehicleSounds::Create() { return g_backend->Create(); }
void VehicleSounds::ReleaseSharedBuffers() { g_backend->ReleaseSharedBuffers(); }
void VehicleSounds::SetBackend(Backend* backend) { g_backend = backend != nullptr ? backend : &g_silent; }

}  // namespace wux::vs
