// The machine's sound output. AudioDevice: a device that calls back for samples (the audio
// engine's output), on SDL2 or scripted by tests. AudioOutput: a stream of interleaved signed
// 16-bit samples at one rate and channel count, pushed by the program and played in order over
// such a device, or a null sink (no device needed) for headless runs and tests.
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


// A callback-driven output device: the device's own thread asks for 16-bit stereo frames.
// Pause and Close wait for a callback in progress, so callers must not hold a lock the callback
// takes.
using AudioRenderCallback = void (*)(void* user, uint8_t* bytes, int byteCount);

// What the owner asks of the device.
struct AudioDeviceRequest {
  int sampleRate = 44100;
  int channels = 2;
  int frames = 1024;  // per callback
  AudioRenderCallback callback = nullptr;
  void* user = nullptr;
};

// What the device gave.
struct AudioDeviceObtained {
  int sampleRate = 0;
  int frames = 0;
};

enum class AudioDeviceStatus { kStopped, kPlaying, kPaused };

// Notices about the device, delivered on the main thread.
enum class AudioDeviceNotice { kRemoved, kAdded };
using AudioDeviceListener = void (*)(void* user, AudioDeviceNotice notice);

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Opens the default device paused (closing an open one first); false (logged) when there is none.
  // Rates below 44100 are raised to 44100 and converted by the device layer.
  virtual bool Open(const AudioDeviceRequest& request, AudioDeviceObtained* obtained) = 0;
  virtual void Pause() = 0;
  // Starts or restarts the callbacks; false when the device is not open or was removed.
  virtual bool Resume() = 0;
  virtual void Close() = 0;
  virtual AudioDeviceStatus GetStatus() = 0;
  // The default device's rate; 0 when unknown.
  virtual int GetDefaultRate() = 0;
  // The listener of removal and arrival notices (null: none).
  virtual void SetListener(AudioDeviceListener listener, void* user) = 0;
};

// The rate the engine's device opens at: the value of KOVO_AUDIO_RATE when set and valid, else
// the default device's rate, else 44100.
inline constexpr char kAudioRateVariable[] = "KOVO_AUDIO_RATE";
int ChooseAudioRate(int defaultDeviceRate);

// SDL2's audio device.
std::unique_ptr<AudioDevice> CreateSdlAudioDevice();

// A pushed stream over a callback device (opened stereo at the stream's rate, 44100 at least): the
// device's callbacks take the queued frames, stepped to the device's rate, each channel of a mono
// stream on both sides, and silence when the queue is empty. Closed until Open.
std::unique_ptr<AudioOutput> CreateDeviceAudioOutput(std::unique_ptr<AudioDevice> device);
// The pushed stream on SDL2's audio device (the driver SDL picks, or the one SDL_AUDIODRIVER
// names; "dummy" needs no sound card).
std::unique_ptr<AudioOutput> CreateSdlAudioOutput();
// Called by the event loop for SDL_AUDIODEVICEADDED and SDL_AUDIODEVICEREMOVED: a removal of an
// open device, and an output device added after a removal, reach that device's listener.
void ForwardAudioDeviceEvent(bool added, bool capture, uint32_t which);

// A device the tests drive: it runs the callback only when asked, with the rates, frame counts,
// failures and removals the test chooses, and records the calls made to it.
class ScriptedAudioDevice : public AudioDevice {
 public:
  struct Script {
    int defaultRate = 44100;  // 0: unknown
    int obtainedFrames = 1024;  // 0: as requested
    int failOpens = 0;    // the next this many Opens fail
    int failResumes = 0;  // the next this many Resumes fail
    // Pause and Close run one callback first, as a real device's thread may be inside one while
    // they wait for it.
    bool renderDuringStop = false;
  };
  struct Counts {
    int opens = 0, failedOpens = 0, resumes = 0, failedResumes = 0, pauses = 0, closes = 0;
    int openedRate = 0;
    int stopRenders = 0;        // callbacks run by Pause and Close
    int silentStopRenders = 0;  // of which the owner answered with silence
  };

  ScriptedAudioDevice() = default;
  explicit ScriptedAudioDevice(const Script& script) : m_script(script) {}

  bool Open(const AudioDeviceRequest& request, AudioDeviceObtained* obtained) override;
  void Pause() override;
  bool Resume() override;
  void Close() override;
  AudioDeviceStatus GetStatus() override;
  int GetDefaultRate() override { return m_script.defaultRate; }
  void SetListener(AudioDeviceListener listener, void* user) override;

  // Runs one callback of `frames` frames into `out` (stereo) as the device thread would; false
  // (nothing written) when the device is not open and playing.
  bool Render(int16_t* out, int frames);
  // The device disappears (the listener hears of it), or a device arrives.
  void Remove();
  void Add();
  Script& GetScript() { return m_script; }
  const Counts& GetCounts() const { return m_counts; }

 private:
  void RenderDuringStop();

  Script m_script;
  Counts m_counts;
  AudioDeviceRequest m_request;
  bool m_open = false;
  bool m_playing = false;
  bool m_removed = false;
  AudioDeviceListener m_listener = nullptr;
  void* m_listenerUser = nullptr;
};

}  // namespace kovo::host
