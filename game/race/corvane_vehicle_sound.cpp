/*
 * Wraps one optional sound synthesiser and forwards calls to it, doing nothing when there is none.
 * A count of live instances decides when the buffers shared by the synthesisers are released.
 */
#include "game/race/corvane_vehicle_sound.h"

#include "engine/stream/stream_mgr.h"

namespace {

// Not atomic, so instances must not be created and destroyed on several threads at once.
int32_t g_liveCount = 0;

}  // namespace

CorvaneVehicleSound::CorvaneVehicleSound(const kovo::String& package, const kovo::String& configuration) {
  if (kovo::stream::StreamMgr::GetInstance().Exists(package)) {
    plugin_ = wux::vs::VehicleSounds::Create();
    // If Init fails the synthesiser is kept and still receives calls; only loaded_ tells the
    // difference.
    if (plugin_ != nullptr) loaded_ = plugin_->Init(package.c_str(), configuration.c_str(), nullptr, nullptr);
  }
  // Counted even without a synthesiser, because the destructor always counts down.
  ++g_liveCount;
}

CorvaneVehicleSound::~CorvaneVehicleSound() {
  // Members are destroyed after this body, so without the explicit reset the shared buffers would
  // go before the last synthesiser.
  plugin_.reset();
  if (--g_liveCount == 0) wux::vs::VehicleSounds::ReleaseSharedBuffers();
}

int32_t CorvaneVehicleSound::GetLiveCount() { return g_liveCount; }

const kovo::String CorvaneVehicleSound::GetTypeName() {
  static const kovo::String name("CorvaneVehicleSound");
  return name;
}

void CorvaneVehicleSound::Play() {
  if (plugin_ != nullptr) plugin_->Play(true);
}

void CorvaneVehicleSound::Stop() {
  // The stored volume stays 0 after a stop, and Play does not restore it; SetVolume must be called
  // again.
  volume_ = 0.0f;
  ApplyVolume(0.0f);
  SetGearShiftLevel(0.0f);
  if (plugin_ != nullptr) plugin_->Stop();
}

void CorvaneVehicleSound::Pause() {
  if (plugin_ != nullptr) plugin_->Pause();
}

void CorvaneVehicleSound::Resume() {
  if (plugin_ != nullptr) plugin_->Resume();
}

void CorvaneVehicleSound::SetVolume(float volume) {
  volume_ = volume;
  ApplyVolume(volume);
}

void CorvaneVehicleSound::ApplyVolume(float volume) {
  if (plugin_ != nullptr) plugin_->SetVolume(volume);
}

void CorvaneVehicleSound::SetGearShiftLevel(float level) {
  if (plugin_ != nullptr) plugin_->SetLevel(level * volume_);
}

int32_t CorvaneVehicleSound::Update(const wux::vs::VehicleState* state) {
  return plugin_ != nullptr ? plugin_->Update(state) : wux::vs::kStatusNoObject;
}
