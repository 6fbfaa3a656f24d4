/*
 * Connects the cars' sound interface to the sound manager, the vehicle-sound plug-in and the
 * level's sound parameters. One-shots and loops are started by Play, and the id it returns is what
 * the stop, pause, gain and loop calls take afterwards. Engine loops go another way: MakeGenerator
 * builds a plug-in sound, which the caller attaches to a group and feeds through Update. The
 * manager and the parameters are fetched anew on each call and tested for null, so a call made
 * without them falls back to a neutral answer or does nothing.
 */
#include "game/race/race_car_sounds.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/ext/sound_mgr.h"
#include "game/race/corvane_vehicle_sound.h"
#include "game/race/global_sound_params.h"

// Works in double so that the limit 4294967295 is represented exactly, which a float cannot do.
// The negated test also catches NaN, for which every ordered comparison is false. The limit is
// applied before the cast because converting an out-of-range value is undefined. Fractions are cut
// off: 1.5 s gives 1500, 0.0005 s gives 0, and 5,000,000 s gives 4294967295.
uint32_t SecondsToWholeMs(float seconds) {
  const double ms = static_cast<double>(seconds) * 1000.0;
  if (!(ms > 0.0)) return 0;
  return ms >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(ms);
}

namespace {

// An engine loop on the vehicle-sound plug-in.
class PluginEngineSound : public kovo::cars::CarEngineSound {
 public:
  PluginEngineSound(const kovo::String& package, const kovo::String& configuration)
      : package_(package), sound_(package, configuration) {}
  bool IsReady() const override { return sound_.IsLoaded(); }
  void Play() override { sound_.Play(); }
  void Stop() override { sound_.Stop(); }
  void SetVolume(float volume) override { sound_.SetVolume(volume); }
  void SetSecondaryLevel(float level) override { sound_.SetGearShiftLevel(level); }
  // Packs one frame of engine data for the plug-in, with both positions laid out as x, y, z. The
  // state is a local whose address is passed on, so it is valid only during this call.
  void Update(int32_t rpm, int32_t gear, const kovo::math::Vec3& listener, const kovo::math::Vec3& source) override {
    wux::vs::VehicleState state;
    state.rpm = rpm;
    state.gear = gear;
    state.listenerPosition[0] = listener.x, state.listenerPosition[1] = listener.y, state.listenerPosition[2] = listener.z;
    state.emitterPosition[0] = source.x, state.emitterPosition[1] = source.y, state.emitterPosition[2] = source.z;
    sound_.Update(&state);
  }
  // The manager receives the address of a member, so this object must stay alive until Detach. A
  // second call while attached is ignored, even for a different group; moving to another group
  // takes a Detach first. A refused attachment leaves the flag false, so the call can be repeated.
  void Attach(const kovo::String& group) override {
    kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
    if (sound == nullptr || attached_) return;
    attached_ = sound->AttachGenerator(&sound_, group);
    if (attached_) kovo::log::Print("car sounds: %s plays on the engine bus (%s)", package_.c_str(), group.c_str());
  }
  void Detach() override {
    kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
    if (attached_ && sound != nullptr) sound->DetachGenerator(&sound_);
    // Cleared even when the manager is already gone, so a later Attach is not blocked by an old
    // attachment.
    attached_ = false;
  }

 private:
  kovo::String package_;
  CorvaneVehicleSound sound_;
  bool attached_ = false;
};

}  // namespace

int32_t RaceCarSoundPlayer::Play(const char* event, const kovo::math::Vec3& position, int32_t fadeInMs) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  if (sound == nullptr || event == nullptr) return -1;
  // A negative fade becomes 0 here; cast directly, -1 would turn into 4294967295 ms.
  return sound->PlaySound(kovo::String(event), position, fadeInMs > 0 ? static_cast<uint32_t>(fadeInMs) : 0);
}

bool RaceCarSoundPlayer::IsPlaying(int32_t id) {
  kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  // Play answers -1 when it cannot start a sound, and callers may hand that id straight back. The
  // id test here and in the calls below keeps it from reaching the manager.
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
  // Without a manager or a group name the volume is 1, which leaves a gain multiplied by it
  // unchanged.
  return sound != nullptr && group != nullptr ? sound->GetGroupVolume(kovo::String(group)) : 1.0f;
}

bool RaceCarSoundPlayer::IsInTunnel() {
  const kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance();
  // A return that is still fading out counts as outside: entering again reaches the manager and
  // cancels it, and leaving again does not restart the fade.
  return sound != nullptr && sound->IsInTunnel() && !sound->IsLeavingTunnel();
}

void RaceCarSoundPlayer::SetInTunnel(bool inTunnel) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) {
    if (inTunnel) {
      sound->EnterTunnel();
    } else {
      sound->ExitTunnel();
    }
  }
}

void RaceCarSoundPlayer::UpdateEnvironment(int32_t elapsedMs) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance()) sound->UpdateEnvironment(elapsedMs);
}

// Looks the key up in the level's sound groups and falls back to the key itself, so a caller gets
// a usable event name even when the level sets none.
kovo::String RaceCarSoundPlayer::GetSoundName(const char* key) {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  if (params != nullptr && key != nullptr) {
    for (uint32_t i = 0; i < GlobalSoundParams::kSoundGroupCount; ++i) {
      if (std::strcmp(GlobalSoundParams::kSoundGroupKeys[i], key) != 0) continue;
      // Keys and group names are parallel arrays: the index of the matching key selects the name,
      // so their order must agree.
      const kovo::String& name = params->GetSoundGroups()[i];
      if (!name.IsNull() && !name.IsEmpty()) return name;
      // The key was found but its name is null or empty, so the search ends and the key is
      // returned below.
      break;
    }
  }
  return kovo::String(key != nullptr ? key : "");
}

// This and the two curve reads below give 0 when the level has no sound parameters.
float RaceCarSoundPlayer::GetDeclutchDurationMs() {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  return params != nullptr ? params->GetDeclutchParams().rpmEffectDuration : 0.0f;
}

float RaceCarSoundPlayer::EvaluateDeclutchCurve(float progress) {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  return params != nullptr ? params->GetDeclutchParams().rpmEffectCurve.Evaluate(progress) : 0.0f;
}

float RaceCarSoundPlayer::EvaluateGearCurve(int32_t virtualGear, float progress) {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  return params != nullptr ? params->GetGearProgressCurve(virtualGear).Evaluate(progress) : 0.0f;
}

bool RaceCarSoundPlayer::GetCarVolumes(bool cinematic, kovo::cars::CarVolumePercents* percents) {
  const GlobalSoundParams* params = GlobalSoundParams::GetInstance();
  // On false the caller's percentages are left untouched, so they must not be read unless they
  // were set beforehand.
  if (params == nullptr || percents == nullptr) return false;
  const GlobalSoundParams::Volumes& set = cinematic ? params->GetCinematicVolumes() : params->GetVolumes();
  percents->tyre = set.carTyre;
  percents->drift = set.carDrift;
  percents->burnout = set.carBurnout;
  percents->brakes = set.carBrakes;
  percents->engine = set.carEngine;
  percents->clutch = set.carClutch;
  percents->nitro = set.carNitro;
  return true;
}

void RaceCarSoundPlayer::LoadReverbBank(const char* name) {
  if (kovo::SoundMgr* sound = kovo::SoundMgr::GetInstance(); sound != nullptr && name != nullptr) {
    sound->LoadReverbBank(kovo::String(name));
  }
}

std::unique_ptr<kovo::cars::CarEngineSound> RaceCarSoundPlayer::MakeGenerator(const kovo::String& package,
                                                                             const char* configuration) {
  // The sound is built first and then asked whether its package loaded. If not, the unique_ptr
  // destroys it on return, so a caller never receives a generator that was not ready.
  auto generator = std::make_unique<PluginEngineSound>(package, kovo::String(configuration != nullptr ? configuration : ""));
  if (!generator->IsReady()) return nullptr;
  return generator;
}
