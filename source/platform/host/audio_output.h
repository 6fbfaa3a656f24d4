// The machine's sound output: a stream of interleaved signed 16-bit samples at one rate and
// channel count, pushed by the program and played in order. Two implementations: SDL2's audio
// device for real runs, and a null sink (no device needed) for headless runs and tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace kovo::host {

struct AudioFormat {
  int sampleRate = 44100;  // frames per second
  int channels = 2;        // 1 or 2
};

// Rates and channel counts an output accepts.
inline constexpr int kMinAudioRate = 8000;
inline constexpr int kMaxAudioRate = 192000;
inline constexpr int kMaxAudioChannels = 2;
bool IsValidAudioFormat(const AudioFormat& format);

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;

  // Opens the output in the format; false (logged) when the format is refused or there is no
  // device. Opening an open output closes it first.
  virtual bool Open(const AudioFormat& format) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // The format it was opened with.
  virtual AudioFormat GetFormat() const = 0;
  // Queues frames (frameCount * channels samples) behind those queued; false when closed.
  virtual bool Push(const int16_t* samples, size_t frameCount) = 0;
  // Frames queued and not played yet.
  virtual size_t GetQueuedFrames() const = 0;
  // Drops every queued frame.
  virtual void Clear() = 0;
};

// The null sink: keeps what is pushed until the owner plays it with Play (a headless run's clock
// does). It needs no device, so it opens wherever the format is valid.
class NullAudioOutput : public AudioOutput {
 public:
  bool Open(const AudioFormat& format) override;
  void Close() override;
  bool IsOpen() const override { return m_open; }
  AudioFormat GetFormat() const override { return m_format; }
  bool Push(const int16_t* samples, size_t frameCount) override;
  size_t GetQueuedFrames() const override { return m_queued; }
  void Clear() override { m_queued = 0; }

  // Takes up to frameCount frames off the queue as if they were heard; the frames taken.
  size_t Play(size_t frameCount);
  // Every frame pushed since opening.
  uint64_t GetPushedFrames() const { return m_pushed; }
  // Sum of the squares of every sample pushed since opening, for checking that sound came.
  double GetPushedEnergy() const { return m_energy; }

 private:
  AudioFormat m_format;
  bool m_open = false;
  size_t m_queued = 0;
  uint64_t m_pushed = 0;
  double m_energy = 0.0;
};

// SDL2's audio device (the driver SDL picks, or the one SDL_AUDIODRIVER names; "dummy" needs no
// sound card). Closed until Open.
std::unique_ptr<AudioOutput> CreateSdlAudioOutput();

}  // namespace kovo::host
