/*
 * Provides two sinks for pushed 16-bit samples. The null sink only counts frames and sums energy,
 * and its queue shrinks when its owner calls Play. The device sink keeps the samples in a queue
 * that Push fills on the caller's thread and Fill drains on the device's callback thread,
 * resampling by stepping a fixed-point position without interpolation. One mutex guards the queue,
 * position and step, and it must not be held while the device is being closed.
 */
#include "host/audio_output.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "host/host_log.h"

namespace kovo::host {

bool IsValidAudioFormat(const AudioFormat& format) {
  return format.sampleRate >= kMinAudioRate && format.sampleRate <= kMaxAudioRate && format.channels >= 1 &&
         format.channels <= kMaxAudioChannels;
}

bool NullAudioOutput::Open(const AudioFormat& format) {
  Close();
  if (!IsValidAudioFormat(format)) {
    LogFormat("audio output: format %d Hz, %d channels refused", format.sampleRate, format.channels);
    return false;
  }
  m_format = format;
  m_open = true;
  return true;
}

// Zeroes the totals as well as the queue, so they must be read before closing; Open comes through
// here, so each opening counts from zero.
void NullAudioOutput::Close() {
  m_open = false;
  m_queued = 0;
  m_pushed = 0;
  m_energy = 0.0;
}

bool NullAudioOutput::Push(const int16_t* samples, size_t frameCount) {
  // A null pointer is accepted with zero frames, which makes an empty push succeed on an open
  // output.
  if (!m_open || (samples == nullptr && frameCount != 0)) {
    return false;
  }
  const size_t count = frameCount * static_cast<size_t>(m_format.channels);
  for (size_t i = 0; i < count; ++i) {
    m_energy += static_cast<double>(samples[i]) * samples[i];
  }
  m_queued += frameCount;
  m_pushed += frameCount;
  return true;
}

size_t NullAudioOutput::Play(size_t frameCount) {
  const size_t taken = frameCount < m_queued ? frameCount : m_queued;
  m_queued -= taken;
  return taken;
}

namespace {

// Frames per device callback: about 23 ms at 44.1 kHz, short enough to follow the picture.
constexpr int kDeviceCallbackFrames = 1024;
// Frame positions in 16.16 fixed point.
constexpr uint64_t kUnitStep = uint64_t{1} << 16;

// The pushed stream played by a callback device: the device's thread takes the queued frames,
// stepped from the stream's rate to the device's and spread to its two channels; silence when the
// queue runs dry.
class DeviceAudioOutput : public AudioOutput {
 public:
  explicit DeviceAudioOutput(std::unique_ptr<AudioDevice> device) : m_device(std::move(device)) {}
  ~DeviceAudioOutput() override { Close(); }

  bool Open(const AudioFormat& format) override {
    Close();
    if (!IsValidAudioFormat(format)) {
      LogFormat("audio output: format %d Hz, %d channels refused", format.sampleRate, format.channels);
      return false;
    }
    AudioDeviceRequest request;
    request.sampleRate = format.sampleRate;
    request.channels = 2;
    request.frames = kDeviceCallbackFrames;
    request.callback = &DeviceAudioOutput::Render;
    request.user = this;
    AudioDeviceObtained obtained;
    // The rate check also protects the division that computes m_step below.
    if (m_device == nullptr || !m_device->Open(request, &obtained) || obtained.sampleRate <= 0) {
      LogFormat("audio output: no audio device");
      if (m_device != nullptr) m_device->Close();
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_format = format;
      // For example, 22050 Hz on a 44100 Hz device gives 32768, half a frame, so each stream frame
      // is played twice.
      m_step = (static_cast<uint64_t>(format.sampleRate) << 16) / static_cast<uint64_t>(obtained.sampleRate);
      if (m_step == 0) m_step = 1;
      m_position = 0;
      m_queue.clear();
      m_open = true;
    }
    // The device opens paused, so no callback runs until the step, position and queue above are
    // set.
    m_device->Resume();
    return true;
  }

  void Close() override {
    // m_open is set only after a device has opened, so m_device is not null past this check.
    if (!m_open) return;
    // The device's thread is out of the callback once Close returns.
    m_device->Close();
    // Locked only now because Fill takes the same mutex: holding it while the device waits for a
    // running callback would deadlock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
    m_queue.clear();
  }

  bool IsOpen() const override { return m_open; }
  AudioFormat GetFormat() const override { return m_format; }

  bool Push(const int16_t* samples, size_t frameCount) override {
    if (!m_open || (samples == nullptr && frameCount != 0)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.insert(m_queue.end(), samples, samples + frameCount * static_cast<size_t>(m_format.channels));
    return true;
  }

  size_t GetQueuedFrames() const override {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The divisor is never zero: m_format starts at two channels and is replaced only by a
    // validated format.
    return m_queue.size() / static_cast<size_t>(m_format.channels);
  }

  void Clear() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
    m_position = 0;
  }

 private:
  static void Render(void* user, uint8_t* bytes, int byteCount) {
    // A stereo frame is two 16-bit samples, so 4096 bytes are 1024 frames.
    static_cast<DeviceAudioOutput*>(user)->Fill(reinterpret_cast<int16_t*>(bytes), byteCount / 4);
  }

  void Fill(int16_t* stereo, int frames) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const size_t channels = static_cast<size_t>(m_format.channels);
    for (int f = 0; f < frames; ++f) {
      const size_t frame = static_cast<size_t>(m_position >> 16);
      // The position stays put during silence, so the next frames pushed are played from where the
      // stream stopped.
      if ((frame + 1) * channels > m_queue.size()) {
        stereo[2 * f] = stereo[2 * f + 1] = 0;
        continue;
      }
      stereo[2 * f] = m_queue[frame * channels];
      // The last channel of the frame: the right sample for stereo, the same single sample again
      // for mono.
      stereo[2 * f + 1] = m_queue[frame * channels + channels - 1];
      m_position += m_step;
    }
    // The frames played go; the fraction of the next one stays.
    const size_t played = std::min(static_cast<size_t>(m_position >> 16), m_queue.size() / channels);
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(played * channels));
    // A step above one frame can pass the queue's end, and the excess is kept. With a step of 2.0
    // and three frames queued, frames 0 and 2 play and the position reaches 4.0; three frames are
    // erased and 1.0 remains, which skips the first frame of the next push.
    m_position -= static_cast<uint64_t>(played) << 16;
  }

  std::unique_ptr<AudioDevice> m_device;
  mutable std::mutex m_mutex;
  AudioFormat m_format;
  std::deque<int16_t> m_queue;  // interleaved in the stream's channels
  uint64_t m_step = kUnitStep;   // stream frames per device frame
  uint64_t m_position = 0;       // into the queue's first frame
  std::atomic<bool> m_open{false};
};

}  // namespace

std::unique_ptr<AudioOutput> CreateDeviceAudioOutput(std::unique_ptr<AudioDevice> device) {
  return std::make_unique<DeviceAudioOutput>(std::move(device));
}

std::unique_ptr<AudioOutput> CreateSdlAudioOutput() { return CreateDeviceAudioOutput(CreateSdlAudioDevice()); }

}  // namespace kovo::host
