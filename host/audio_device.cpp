#include <SDL2/SDL.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "host/audio_output.h"
#include "host/host_log.h"

namespace kovo::host {

namespace {

// The engine renders at this rate; slower devices are opened at it and converted by SDL.
constexpr int kEngineRate = 44100;

int OpenRate(int requested) { return requested < kEngineRate ? kEngineRate : requested; }

// SDL keeps data for each thread that calls it (the text of its last error) and frees it only for
// the threads it started itself. The audio engine calls the device from its own threads, so each of
// them is given a thread-exit clean-up of SDL's data the first time it calls in.
void ReleaseSdlThreadDataAtThreadExit() {
  static pthread_key_t key;
  static std::once_flag made;
  static bool usable = false;
  std::call_once(made, [] { usable = pthread_key_create(&key, [](void*) { SDL_TLSCleanup(); }) == 0; });
  if (usable && pthread_getspecific(key) == nullptr) pthread_setspecific(key, &key);
}

bool PathExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// Whether the machine may have somewhere to play sound: a sound card's device nodes, or a sound
// server's socket in the user's runtime folder. An explicit SDL_AUDIODRIVER is taken at its word.
bool MayHaveSoundDevice() {
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  if (driver != nullptr && driver[0] != '\0') return true;
  const char* server = std::getenv("PULSE_SERVER");
  if (server != nullptr && server[0] != '\0') return true;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev/snd", error), end; !error && it != end; it.increment(error)) {
    if (it->path().filename().string().rfind("pcm", 0) == 0) return true;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || runtime[0] == '\0') return false;
  const std::string folder = runtime;
  return PathExists(folder + "/pulse/native") || PathExists(folder + "/pipewire-0");
}

// Chooses SDL's silent driver, once, on a machine without a sound device: each other driver's
// attempt would print its library's errors and fail again at every opening of the device.
void ChooseDriverForThisMachine() {
  static std::once_flag chosen;
  std::call_once(chosen, [] {
    if (MayHaveSoundDevice()) return;
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    LogFormat("audio device: this machine has no sound device (no /dev/snd, no sound server); the game plays silent");
  });
}

}  // namespace

int ChooseAudioRate(int defaultDeviceRate) {
  if (const char* value = std::getenv(kAudioRateVariable)) {
    char* end = nullptr;
    const long rate = std::strtol(value, &end, 10);
    if (end != value && *end == '\0' && rate >= kMinAudioRate && rate <= kMaxAudioRate) {
      return static_cast<int>(rate);
    }
    LogFormat("audio device: %s=%s ignored", kAudioRateVariable, value);
  }
  if (defaultDeviceRate >= kMinAudioRate && defaultDeviceRate <= kMaxAudioRate) return defaultDeviceRate;
  return kEngineRate;
}

// ---- scripted device -------------------------------------------------------------------------

bool ScriptedAudioDevice::Open(const AudioDeviceRequest& request, AudioDeviceObtained* obtained) {
  Close();
  if (m_script.failOpens > 0 || request.callback == nullptr) {
    if (m_script.failOpens > 0) --m_script.failOpens;
    ++m_counts.failedOpens;
    return false;
  }
  ++m_counts.opens;
  m_request = request;
  m_request.sampleRate = OpenRate(request.sampleRate);
  if (m_script.obtainedFrames > 0) m_request.frames = m_script.obtainedFrames;
  m_counts.openedRate = m_request.sampleRate;
  m_open = true;
  m_playing = false;
  m_removed = false;
  if (obtained) {
    obtained->sampleRate = m_request.sampleRate;
    obtained->frames = m_request.frames;
  }
  return true;
}

void ScriptedAudioDevice::RenderDuringStop() {
  if (!m_open || !m_script.renderDuringStop) return;
  int16_t buffer[2 * 64];
  for (int16_t& sample : buffer) sample = 0x5555;
  m_request.callback(m_request.user, reinterpret_cast<uint8_t*>(buffer), static_cast<int>(sizeof(buffer)));
  ++m_counts.stopRenders;
  bool silent = true;
  for (int16_t sample : buffer) silent = silent && sample == 0;
  if (silent) ++m_counts.silentStopRenders;
}

void ScriptedAudioDevice::Pause() {
  RenderDuringStop();
  ++m_counts.pauses;
  m_playing = false;
}

bool ScriptedAudioDevice::Resume() {
  if (!m_open || m_removed || m_script.failResumes > 0) {
    if (m_script.failResumes > 0) --m_script.failResumes;
    ++m_counts.failedResumes;
    return false;
  }
  ++m_counts.resumes;
  m_playing = true;
  return true;
}

void ScriptedAudioDevice::Close() {
  if (!m_open) return;
  RenderDuringStop();
  ++m_counts.closes;
  m_open = false;
  m_playing = false;
}

AudioDeviceStatus ScriptedAudioDevice::GetStatus() {
  if (!m_open || m_removed) return AudioDeviceStatus::kStopped;
  return m_playing ? AudioDeviceStatus::kPlaying : AudioDeviceStatus::kPaused;
}

void ScriptedAudioDevice::SetListener(AudioDeviceListener listener, void* user) {
  m_listener = listener;
  m_listenerUser = user;
}

bool ScriptedAudioDevice::Render(int16_t* out, int frames) {
  if (!m_open || !m_playing || m_removed || frames <= 0) return false;
  m_request.callback(m_request.user, reinterpret_cast<uint8_t*>(out), frames * 4);
  return true;
}

void ScriptedAudioDevice::Remove() {
  if (!m_open || m_removed) return;
  m_removed = true;
  m_playing = false;
  if (m_listener) m_listener(m_listenerUser, AudioDeviceNotice::kRemoved);
}

void ScriptedAudioDevice::Add() {
  if (m_listener) m_listener(m_listenerUser, AudioDeviceNotice::kAdded);
}

// ---- SDL2 device -----------------------------------------------------------------------------

namespace {

class SdlAudioDevice;

// The open SDL devices that hear removal notices (the engine opens one).
std::mutex g_devicesMutex;
SdlAudioDevice* g_openDevice = nullptr;

class SdlAudioDevice : public AudioDevice {
 public:
  ~SdlAudioDevice() override {
    Close();
    if (m_subsystem) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(const AudioDeviceRequest& request, AudioDeviceObtained* obtained) override {
    ReleaseSdlThreadDataAtThreadExit();
    Close();
    if (request.callback == nullptr || request.channels != 2 || request.frames <= 0 ||
        request.frames > 65535) {
      LogFormat("audio device: request refused");
      return false;
    }
    if (!InitSubsystem()) return false;
    m_request = request;
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = OpenRate(request.sampleRate);
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = static_cast<Uint16>(request.frames);
    wanted.callback = &SdlAudioDevice::Callback;
    wanted.userdata = this;
    SDL_AudioSpec got;
    SDL_zero(got);
    // The rate and format are kept (SDL converts); only the buffer size may change.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &wanted, &got, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) {
      LogFormat("audio device: no audio device (%s)", SDL_GetError());
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(g_devicesMutex);
      m_device = id;
      m_removed = false;
      g_openDevice = this;
    }
    if (obtained) {
      obtained->sampleRate = got.freq;
      obtained->frames = got.samples;
    }
    return true;
  }

  void Pause() override {
    if (m_device != 0) SDL_PauseAudioDevice(m_device, 1);
  }

  bool Resume() override {
    if (m_device == 0 || m_removed) return false;
    SDL_PauseAudioDevice(m_device, 0);
    return SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_PLAYING;
  }

  void Close() override {
    if (m_device == 0) return;
    SDL_CloseAudioDevice(m_device);
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    m_device = 0;
    if (g_openDevice == this) g_openDevice = nullptr;
  }

  AudioDeviceStatus GetStatus() override {
    if (m_device == 0 || m_removed) return AudioDeviceStatus::kStopped;
    switch (SDL_GetAudioDeviceStatus(m_device)) {
      case SDL_AUDIO_PLAYING: return AudioDeviceStatus::kPlaying;
      case SDL_AUDIO_PAUSED: return AudioDeviceStatus::kPaused;
      default: return AudioDeviceStatus::kStopped;
    }
  }

  int GetDefaultRate() override {
    ReleaseSdlThreadDataAtThreadExit();
    if (!InitSubsystem()) return 0;
    SDL_AudioSpec spec;
    SDL_zero(spec);
    char* name = nullptr;
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0) return 0;  // dummy and disk know none
    SDL_free(name);
    return spec.freq;
  }

  void SetListener(AudioDeviceListener listener, void* user) override {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    m_listener = listener;
    m_listenerUser = user;
  }

  // Under g_devicesMutex: the notice for this device, or none.
  AudioDeviceListener Notice(bool added, uint32_t which, AudioDeviceNotice* notice, void** user) {
    if (added) {
      if (!m_removed) return nullptr;
      *notice = AudioDeviceNotice::kAdded;
    } else {
      if (which != m_device || m_removed) return nullptr;
      m_removed = true;
      *notice = AudioDeviceNotice::kRemoved;
    }
    *user = m_listenerUser;
    return m_listener;
  }

 private:
  bool InitSubsystem() {
    if (m_subsystem) return true;
    ChooseDriverForThisMachine();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      LogFormat("audio device: no audio driver (%s)", SDL_GetError());
      return false;
    }
    m_subsystem = true;
    return true;
  }

  static void Callback(void* user, Uint8* stream, int length) {
    auto* self = static_cast<SdlAudioDevice*>(user);
    self->m_request.callback(self->m_request.user, stream, length);
  }

  AudioDeviceRequest m_request;
  SDL_AudioDeviceID m_device = 0;
  bool m_subsystem = false;
  std::atomic<bool> m_removed{false};  // written under g_devicesMutex
  AudioDeviceListener m_listener = nullptr;
  void* m_listenerUser = nullptr;
};

}  // namespace

std::unique_ptr<AudioDevice> CreateSdlAudioDevice() { return std::make_unique<SdlAudioDevice>(); }

void ForwardAudioDeviceEvent(bool added, bool capture, uint32_t which) {
  if (capture) return;
  AudioDeviceListener listener = nullptr;
  AudioDeviceNotice notice = AudioDeviceNotice::kRemoved;
  void* user = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_devicesMutex);
    if (g_openDevice) listener = g_openDevice->Notice(added, which, &notice, &user);
  }
  // Outside the lock: the listener may close and reopen the device.
  if (listener) listener(user, notice);
}

}  // namespace kovo::host
