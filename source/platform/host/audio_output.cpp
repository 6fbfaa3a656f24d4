/*
 * Implements two sound outputs behind one interface: a null sink that counts what it is given, and
 * an SDL device fed through SDL's own queue. In both, Open closes any earlier stream, checks the
 * format and then accepts frames through Push. Callers count in frames, and the channel count of
 * the opened format converts these to samples or bytes.
 */
#include "source/platform/host/audio_output.h"

#include <SDL2/SDL.h>

#include "source/platform/host/host_log.h"

namespace kovo::host {

bool IsValidAudioFormat(const AudioFormat& format) {
  return format.sampleRate >= kMinAudioRate && format.sampleRate <= kMaxAudioRate && format.channels >= 1 &&
         format.channels <= kMaxAudioChannels;
}

bool NullAudioOutput::Open(const AudioFormat& format) {
  // Closing first also resets the queue, the frame count and the energy, so the totals cover one
  // opening.
  Close();
  if (!IsValidAudioFormat(format)) {
    LogFormat("audio output: format %d Hz, %d channels refused", format.sampleRate, format.channels);
    return false;
  }
  m_format = format;
  m_open = true;
  return true;
}

void NullAudioOutput::Close() {
  m_open = false;
  m_queued = 0;
  m_pushed = 0;
  m_energy = 0.0;
}

bool NullAudioOutput::Push(const int16_t* samples, size_t frameCount) {
  if (!m_open || (samples == nullptr && frameCount != 0)) {
    return false;
  }
  // A frame holds one sample per channel: 100 stereo frames are 200 samples.
  const size_t count = frameCount * static_cast<size_t>(m_format.channels);
  for (size_t i = 0; i < count; ++i) {
    // Squares keep positive and negative samples from cancelling out: 3 and -4 add 9 + 16 = 25.
    // Silence adds nothing.
    m_energy += static_cast<double>(samples[i]) * samples[i];
  }
  m_queued += frameCount;
  m_pushed += frameCount;
  return true;
}

size_t NullAudioOutput::Play(size_t frameCount) {
  // Asking for more than is queued takes what there is, so m_queued cannot wrap below zero.
  const size_t taken = frameCount < m_queued ? frameCount : m_queued;
  m_queued -= taken;
  return taken;
}

namespace {

// Frames per device buffer: about 23 ms at 44.1 kHz, short enough to follow the picture.
constexpr Uint16 kDeviceBufferFrames = 1024;

class SdlAudioOutput : public AudioOutput {
 public:
  ~SdlAudioOutput() override { Close(); }

  bool Open(const AudioFormat& format) override {
    Close();
    if (!IsValidAudioFormat(format)) {
      LogFormat("audio output: format %d Hz, %d channels refused", format.sampleRate, format.channels);
      return false;
    }
    // SDL counts these initialisations, so a successful one needs one SDL_QuitSubSystem: below if
    // the device fails to open, otherwise in Close.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      LogFormat("audio output: no audio driver (%s)", SDL_GetError());
      return false;
    }
    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = format.sampleRate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(format.channels);
    wanted.samples = kDeviceBufferFrames;
    wanted.callback = nullptr;  // queued: Push hands SDL the samples
    SDL_AudioSpec obtained;
    // No changes allowed: SDL converts to what the device needs.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (m_device == 0) {
      LogFormat("audio output: no audio device (%s)", SDL_GetError());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    m_format = format;
    // SDL opens devices paused; without this call the queue would fill and nothing would be heard.
    SDL_PauseAudioDevice(m_device, 0);
    return true;
  }

  void Close() override {
    // A zero id means there is nothing to release, which makes repeated calls and the destructor's
    // call harmless to SDL's count.
    if (m_device == 0) {
      return;
    }
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool IsOpen() const override { return m_device != 0; }
  AudioFormat GetFormat() const override { return m_format; }

  bool Push(const int16_t* samples, size_t frameCount) override {
    if (m_device == 0 || (samples == nullptr && frameCount != 0)) {
      return false;
    }
    // Two bytes per sample: 1024 stereo frames make 4096 bytes. The product is taken in 64 bits
    // because SDL's length is 32 bits wide, and a larger push is refused whole instead of being
    // cut short.
    const uint64_t bytes = static_cast<uint64_t>(frameCount) * static_cast<uint64_t>(m_format.channels) * 2u;
    if (bytes > UINT32_MAX) {
      return false;
    }
    if (SDL_QueueAudio(m_device, samples, static_cast<Uint32>(bytes)) != 0) {
      LogFormat("audio output: samples not queued (%s)", SDL_GetError());
      return false;
    }
    return true;
  }

  size_t GetQueuedFrames() const override {
    if (m_device == 0) {
      return 0;
    }
    // SDL reports bytes, so 8192 bytes of stereo are 2048 frames.
    return SDL_GetQueuedAudioSize(m_device) / (static_cast<size_t>(m_format.channels) * 2u);
  }

  void Clear() override {
    if (m_device != 0) {
      SDL_ClearQueuedAudio(m_device);
    }
  }

 private:
  SDL_AudioDeviceID m_device = 0;
  AudioFormat m_format;
};

}  // namespace

std::unique_ptr<AudioOutput> CreateSdlAudioOutput() {
  return std::make_unique<SdlAudioOutput>();
}

}  // namespace kovo::host
