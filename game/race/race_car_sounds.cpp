#include "game/race/race_car_sounds.h"

#include "engine/ext/sound_mgr.h"
#include "game/race/corvane_vehicle_sound.h"

uint32_t SecondsToWholeMs(float seconds) {
  const double ms = static_cast<double>(seconds) * 1000.0;
  if (!(ms > 0.0)) return 0;
  return ms >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(ms);
}

namespace {

// An engine loop on the vehicle-sound plug-in.
class PluginEngineSound : public kovo::cars::CarEngineSound {
 public:
  PluginEngineSound(const kovo::String& package, const kovo::String& configuration) : sound_(package, configuration) {}
  bool IsReady() const override { return sound_.IsLoaded(); }
  void Play() override { sound_.Play(); }
  void Stop() override { sound_.Stop(); }
  void SetVolume(float volume) override { sound_.SetVolume(volume); }
  void SetSecondaryLevel(float level) override { sound_.SetGearShiftLevel(level); }
  void Update(int32_t rpm, int32_t gear, const kovo::math::Vec3& listener, const kovo::math::Vec3& source) override {
    wux::vs::VehicleState state;
    state.rpm = rpm;
    state.gear = gear;
    state.listenerPosition[0] = listener.x, state.listenerPosition[1] = listener.y, state.listenerPosition[2] = listener.z;
    state.emitterPosition[0] = source.x, state.emitterPosition[1] = source.y, state.emitterPosition[2] = source.z;
    sound_.Update(&state);
  }

 private:
  CorvaneVehicleSound sound_;
};

}  // namespace

int32_t RaceCarSoundPlayer::Play(const char* event, const kovo::math::Vec3& position, int32_t fadeInMs) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  if (sound == nullptr || event == nullptr) return -1;
  return sound->PlaySound(kovo::String(event), position, fadeInMs > 0 ? static_cast<uint32_t>(fadeInMs) : 0);
}

bool RaceCarSoundPlayer::IsPlaying(int32_t id) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  return sound != nullptr && id >= 0 && sound->IsSoundPlaying(id);
}

void RaceCarSoundPlayer::Stop(int32_t id, float fadeSeconds) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance(); sound != nullptr && id >= 0) {
    sound->StopSound(id, SecondsToWholeMs(fadeSeconds));
  }
}

void RaceCarSoundPlayer::Pause(int32_t id, float fadeSeconds) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance(); sound != nullptr && id >= 0) {
    sound->PauseSound(id, SecondsToWholeMs(fadeSeconds));
  }
}

void RaceCarSoundPlayer::SetGain(int32_t id, float gain) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance(); sound != nullptr && id >= 0) sound->SetSoundVolume(id, gain);
}

void RaceCarSoundPlayer::SetLooping(int32_t id) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance(); sound != nullptr && id >= 0) sound->SetSoundLoop(id, true);
}

float RaceCarSoundPlayer::GetGroupVolume(const char* group) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  return sound != nullptr && group != nullptr ? sound->GetGroupVolume(kovo::String(group)) : 1.0f;
}

void RaceCarSoundPlayer::SetInTunnel(bool inTunnel) {
  if (inTunnel == inTunnel_) return;
  inTunnel_ = inTunnel;
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) {
    if (inTunnel) {
      sound->EnterTunnel();
    } else {
      sound->ExitTunnel();
    }
  }
}

void RaceCarSoundPlayer::LoadReverbBank(const char* name) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance(); sound != nullptr && name != nullptr) {
    sound->LoadReverbBank(kovo::String(name));
  }
}

std::unique_ptr<kovo::cars::CarEngineSound> RaceCarSoundPlayer::MakeGenerator(const kovo::String& package,
                                                                             const char* configuration) {
  auto generator = std::make_unique<PluginEngineSound>(package, kovo::String(configuration != nullptr ? configuration : ""));
  if (!generator->IsReady()) return nullptr;
  return generator;
}
