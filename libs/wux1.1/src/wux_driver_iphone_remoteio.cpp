/*
 * Plays the mixer's 44100 Hz stereo output through a host audio device and keeps the mix advancing
 * when that device cannot. The device enters through RenderCallback, which renders, resamples if
 * the rates differ and applies one-buffer fades. The engine enters through _FakeFillBuffer, which
 * paces retries and restarts and meanwhile renders into a discarded buffer. Both share their state
 * under the driver mutex. Before a device call made with that mutex held, the in-transition flag
 * is raised, or this thread and a waiting callback could block each other.
 */
#include "libs/wux1.1/src/wux_driver_iphone_remoteio.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"
#include "host/audio_output.h"

namespace wux {

namespace {

using kovo::host::AudioDevice;
using kovo::host::AudioDeviceNotice;
using kovo::host::AudioDeviceStatus;

constexpr int kEngineRate = 44100;
constexpr int kRequestedFrames = 1024;
// The count is tested with >, so retries end after the sixth counted failure. The attempt made by
// Init is not counted, and a successful start sets the count back to 0.
constexpr int kMaxStartAttempts = 5;
constexpr float kRetryPeriod = 1.0f;       // seconds between start retries
constexpr float kEndPeriod = 0.5f;         // restart on the third period after an interruption ends
constexpr float kMaxFakeFillSeconds = 1.0f;
// Divided by the device rate, this gives the Q14 step through the source per output frame:
// 722534400 / 48000 = 15052, about 0.919 of a frame.
constexpr int32_t kQ14RateProduct = 722534400;  // 44100 × 16384

enum InterruptionState : uint32_t { kInterruptionEnd = 0, kInterruptionBegin = 1 };

// Grows a block to hold `bytes`; false (block kept) when it cannot.
bool Grow(int16_t** block, int64_t* capacity, int64_t bytes, const char* label) {
  // The old contents are not carried over, as both callers render into the block afresh.
  // Allocating before freeing leaves the old block usable when memory runs out.
  if (*capacity >= bytes) return true;
  auto* grown = static_cast<int16_t*>(HostAlloc(static_cast<size_t>(bytes), __FILE__, label));
  if (!grown) return false;
  HostFree(*block);
  *block = grown;
  *capacity = bytes;
  return true;
}

}  // namespace

// The driver on the host's callback audio device. Every field is guarded by the driver mutex but
// the in-transition flag, which the render thread reads without it.
class DriverIPhoneRemoteIO final : public DriverCallback {
 public:
  explicit DriverIPhoneRemoteIO(std::unique_ptr<AudioDevice> device) : device_(std::move(device)) {}
  ~DriverIPhoneRemoteIO() override;

  bool Init() override;
  void Shutdown() override;
  void Suspend() override;
  void Resume() override;
  void _FakeFillBuffer(float seconds) override;

 private:
  static void RenderCallback(void* user, uint8_t* bytes, int byteCount);
  static void DeviceListener(void* user, AudioDeviceNotice notice);
  void InterruptionListener(uint32_t state);
  // Renders one device buffer at the device's rate, with the fades; the driver mutex is held.
  // (Hides the mixing layer's 44100 Hz render of the same name, which it calls.)
  void _FillBuffer(int16_t* out, int frames);
  void InitializeAudioUnit();
  // Opens the default device; false when there is none.
  bool OpenDevice();
  // Starts the device, reopening a removed one; the caller sets in-transition.
  bool StartDevice();
  void StopDevice();
  void CountFailedStart();
  void RestartAfterInterruption();

  std::unique_ptr<AudioDevice> device_;
  double hardwareRate_ = kEngineRate;
  bool rateDiffers_ = false;
  int16_t* resampleBuffer_ = nullptr;
  int64_t resampleCapacity_ = 0;  // bytes
  // Once set, it also fixes how many frames each refill renders, whatever later callbacks ask for.
  int32_t resampleSize_ = 0;      // bytes filled; 0: to be filled
  int32_t resamplePosition_ = 0;  // Q14 frames
  // The source frame just before the read position; interpolation runs from it to the current
  // frame, across refills too.
  int16_t previousLeft_ = 0;
  int16_t previousRight_ = 0;
  int16_t* fakeBuffer_ = nullptr;
  int64_t fakeCapacity_ = 0;  // bytes
  bool fadeOutRequested_ = false;
  bool fadeInPending_ = false;
  bool muted_ = false;
  bool suspended_ = false;
  bool inputAvailable_ = false;  // recorded only: the program takes no input
  float retryTimer_ = 0.0f;
  float endTimer_ = 0.0f;
  int32_t endPeriods_ = 0;
  bool interrupted_ = false;
  bool interruptionEnded_ = false;
  bool resumePending_ = false;
  // Counts begin notices that arrive while already interrupted. With a resume pending, each end
  // takes one off and the restart waits for 0.
  int32_t nestedInterruptions_ = 0;
  bool needsInitialisation_ = true;
  bool startFailed_ = false;
  // Tells a render callback that cannot get the mutex to output silence and return instead of
  // waiting.
  std::atomic<bool> inTransition_{false};
  bool resetRequested_ = false;
  bool deviceLost_ = false;  // removed: it is reopened, not restarted
  int32_t startAttempts_ = 0;
};

DriverIPhoneRemoteIO::~DriverIPhoneRemoteIO() {
  {
    MutexLock lock(mutex_);
    running_ = false;
    inTransition_ = true;
  }
  // The close waits for a callback in progress, which sees in-transition and leaves at once.
  device_->SetListener(nullptr, nullptr);
  device_->Close();
  // A callback may use the buffers until the close returns, so they are freed after it.
  HostFree(resampleBuffer_);
  HostFree(fakeBuffer_);
}

bool DriverIPhoneRemoteIO::Init() {
  MutexLock lock(mutex_);
  DriverCallback::Init();
  // The bus graph exists before the device can call back.
  MiniBusManager::Create();
  MiniBusManager::SetSampleRate(kEngineRate);
  Reset3DBlock();
  device_->SetListener(&DriverIPhoneRemoteIO::DeviceListener, this);
  InitializeAudioUnit();
  return true;
}

bool DriverIPhoneRemoteIO::OpenDevice() {
  int rate = kovo::host::ChooseAudioRate(device_->GetDefaultRate());
  if (rate < kEngineRate) rate = kEngineRate;  // slower devices convert from 44100
  kovo::host::AudioDeviceRequest request;
  request.sampleRate = rate;
  request.channels = 2;
  request.frames = kRequestedFrames;
  request.callback = &DriverIPhoneRemoteIO::RenderCallback;
  request.user = this;
  kovo::host::AudioDeviceObtained obtained;
  // A zero rate or buffer size counts as a failed open, since the rate is a divisor both here and
  // in the resampler.
  if (!device_->Open(request, &obtained) || obtained.sampleRate <= 0 || obtained.frames <= 0) {
    device_->Close();
    return false;
  }
  deviceLost_ = false;
  hardwareRate_ = obtained.sampleRate;
  rateDiffers_ = obtained.sampleRate != kEngineRate;
  resampleSize_ = 0;
  previousLeft_ = previousRight_ = 0;
  // One device buffer's duration at 44100 Hz, which the voices size their limits by.
  double seconds = static_cast<double>(obtained.frames) / obtained.sampleRate;
  // The factor cancels the device rate and leaves frames / 44100: 1024 frames at 48000 Hz give
  // 0.02133 × 1.0884 = 0.02322 seconds, or 380 in Q14.
  if (rateDiffers_) seconds *= hardwareRate_ / kEngineRate;
  SetMixIoBufferDuration(static_cast<int32_t>(seconds * 16384.0));
  return true;
}

void DriverIPhoneRemoteIO::InitializeAudioUnit() {
  if (!needsInitialisation_) return;
  inTransition_ = true;
  // Assumed failed until the end, so that both early returns leave the flags ready for a retry.
  startFailed_ = true;
  if (running_) {
    running_ = false;
    device_->Close();
  }
  inputAvailable_ = false;
  if (!OpenDevice()) return;  // start-failed and needs-initialisation stay set: retried
  if (!device_->Resume()) {
    device_->Close();
    return;
  }
  inTransition_ = false;
  running_ = true;
  needsInitialisation_ = false;
  startFailed_ = false;
}

bool DriverIPhoneRemoteIO::StartDevice() {
  // Reopening asks for the default device again, which may run at another rate. A failed reopen
  // leaves deviceLost_ unchanged, so a lost device takes this path again on the next try.
  if (deviceLost_ || device_->GetStatus() == AudioDeviceStatus::kStopped) {
    device_->Close();
    if (!OpenDevice()) return false;
  }
  return device_->Resume();
}

void DriverIPhoneRemoteIO::StopDevice() {
  // The pause may wait for a running callback while that callback waits for the mutex held here;
  // the flag lets it leave.
  inTransition_ = true;
  device_->Pause();
  inTransition_ = false;
}

void DriverIPhoneRemoteIO::CountFailedStart() {
  startFailed_ = true;
  ++startAttempts_;
}

void DriverIPhoneRemoteIO::Shutdown() {
  MutexLock lock(mutex_);
  if (!running_) return;
  running_ = false;
  inTransition_ = true;
  device_->Pause();
  device_->Close();
}

void DriverIPhoneRemoteIO::Suspend() {
  MutexLock lock(mutex_);
  fadeOutRequested_ = true;
  suspended_ = true;
}

void DriverIPhoneRemoteIO::Resume() {
  MutexLock lock(mutex_);
  fadeInPending_ = true;
  suspended_ = false;
  if (interrupted_) {
    // During an interruption the first Resume stands in for the end notice. One that comes after
    // the end makes the next end notice restart the device without the usual delay, once no nested
    // interruption is left.
    if (interruptionEnded_) resumePending_ = true;
    interruptionEnded_ = true;
  }
}

void DriverIPhoneRemoteIO::RenderCallback(void* user, uint8_t* bytes, int byteCount) {
  auto* driver = static_cast<DriverIPhoneRemoteIO*>(user);
  if (!driver || !bytes || byteCount <= 0) return;
  // A plain lock could deadlock, because the holder may be pausing or closing the device and
  // waiting for this very callback. Checking the flag between tries breaks that cycle at the cost
  // of one silent buffer.
  while (!driver->mutex_.TryLock()) {
    if (driver->inTransition_) {
      std::memset(bytes, 0, static_cast<size_t>(byteCount));
      return;
    }
    Sleep(1);
  }
  driver->_FillBuffer(reinterpret_cast<int16_t*>(bytes), byteCount / 4);
  driver->mutex_.Unlock();
}

void DriverIPhoneRemoteIO::_FillBuffer(int16_t* out, int frames) {
  if (frames <= 0) return;
  const size_t outBytes = static_cast<size_t>(frames) * 4u;
  if (!running_ || muted_) {
    std::memset(out, 0, outBytes);
    if (fadeInPending_) muted_ = false;  // silent now; the next buffer fades in
    return;
  }
  if (!rateDiffers_) {
    DriverCallback::_FillBuffer(out, frames);
  } else {
    if (resampleSize_ <= 0) {
      resamplePosition_ = 0;
      if (Grow(&resampleBuffer_, &resampleCapacity_, static_cast<int64_t>(outBytes), "_FillBuffer")) {
        resampleSize_ = static_cast<int32_t>(outBytes);
        DriverCallback::_FillBuffer(resampleBuffer_, frames);
      } else {
        resampleSize_ = 0;  // silent, tried again on the next buffer
      }
    }
    if (resampleSize_ <= 0) {
      std::memset(out, 0, outBytes);
      return;
    }
    // At 48000 Hz, 1024 output frames move the position by 1024 × 15052 / 16384 = 940.75 source
    // frames. The rest of the rendered 1024 is kept for the next callback, which refills partway
    // through.
    const int32_t step = static_cast<int32_t>(kQ14RateProduct / static_cast<int64_t>(hardwareRate_));
    const int32_t sourceFrames = resampleSize_ / 4;
    for (int k = 0; k < frames; ++k) {
      while ((resamplePosition_ >> 14) >= sourceFrames) {
        DriverCallback::_FillBuffer(resampleBuffer_, sourceFrames);
        // Masking keeps the fraction and returns to frame 0 of the fresh buffer. The previous
        // sample still comes from the old one, so the seam is interpolated like any other place.
        resamplePosition_ &= 16383;
      }
      const int32_t i = resamplePosition_ >> 14;
      const int32_t f = resamplePosition_ & 16383;
      const int16_t* current = resampleBuffer_ + static_cast<size_t>(i) * 2u;
      // The product fits 32 bits: the largest difference of two samples, 65535, times 16383 is
      // 1073659905.
      out[2 * k] = static_cast<int16_t>(previousLeft_ + ((f * (current[0] - previousLeft_)) >> 14));
      out[2 * k + 1] = static_cast<int16_t>(previousRight_ + ((f * (current[1] - previousRight_)) >> 14));
      resamplePosition_ += step;
      if ((resamplePosition_ >> 14) != i) {
        previousLeft_ = current[0];
        previousRight_ = current[1];
      }
    }
  }
  int32_t gain;
  int32_t delta;
  if (fadeInPending_) {
    fadeInPending_ = false;
    fadeOutRequested_ = false;
    gain = 0;
    // For 1024 frames the step is 16, so the gain runs from 0 to 16368 and the following buffer
    // plays unscaled.
    delta = 16384 / frames;
  } else if (fadeOutRequested_) {
    fadeOutRequested_ = false;
    gain = 16384;
    delta = -16384 / frames;
    // This buffer is still heard while it fades; the mute applies from the next one. Clearing the
    // resampler keeps the later fade-in from starting with frames rendered before the suspend.
    muted_ = true;
    resampleSize_ = 0;
    previousLeft_ = previousRight_ = 0;
  } else {
    return;
  }
  for (int k = 0; k < frames; ++k, gain += delta) {
    out[2 * k] = static_cast<int16_t>((out[2 * k] * gain) >> 14);
    out[2 * k + 1] = static_cast<int16_t>((out[2 * k + 1] * gain) >> 14);
  }
}

void DriverIPhoneRemoteIO::_FakeFillBuffer(float seconds) {
  MutexLock lock(mutex_);
  if (!(std::isfinite(seconds) && seconds > 0.0f)) seconds = 0.0f;
  if (seconds > kMaxFakeFillSeconds) seconds = kMaxFakeFillSeconds;
  if (resetRequested_) {
    resetRequested_ = false;
    needsInitialisation_ = true;
    retryTimer_ = endTimer_ = 0.0f;
    endPeriods_ = 0;
  }
  // A device that vanished without a notice reaching us counts as removed and ended at once, so
  // the restart opens the default device after the usual delay.
  if (running_ && !interrupted_ && !startFailed_ && !deviceLost_ &&
      device_->GetStatus() == AudioDeviceStatus::kStopped) {
    deviceLost_ = true;
    InterruptionListener(kInterruptionBegin);
    InterruptionListener(kInterruptionEnd);
  }
  if (running_ && (interruptionEnded_ || startFailed_ || needsInitialisation_)) {
    // Rounds up to a multiple of 16 frames: 882 becomes (881 | 15) + 1 = 896, and 0 stays 0
    // because -1 | 15 is -1.
    const int frames = ((static_cast<int>(seconds * 44100.0) - 1) | 15) + 1;
    if (frames > 0 && Grow(&fakeBuffer_, &fakeCapacity_, static_cast<int64_t>(frames) * 4, "_FakeFillBuffer")) {
      DriverCallback::_FillBuffer(fakeBuffer_, frames);  // thrown away: the voices advance
    }
  }
  // Two clocks follow. This branch retries failed starts once a second; the code after it waits
  // out the delay once an interruption has ended on an initialised device.
  if (!interruptionEnded_ || needsInitialisation_) {
    retryTimer_ += seconds;
    if (startAttempts_ > kMaxStartAttempts) return;
    if (needsInitialisation_ && retryTimer_ >= kRetryPeriod) {
      InitializeAudioUnit();
      if (needsInitialisation_) {
        CountFailedStart();
      } else {
        startAttempts_ = 0;
      }
      retryTimer_ = 0.0f;
    } else if (running_ && startFailed_ && retryTimer_ >= kRetryPeriod) {
      inTransition_ = true;
      retryTimer_ = 0.0f;
      const bool started = StartDevice();
      inTransition_ = false;
      if (!started) {
        CountFailedStart();
      } else {
        startFailed_ = false;
        fadeInPending_ = true;
        startAttempts_ = 0;
      }
    }
    return;
  }
  endTimer_ += seconds;
  if (endTimer_ >= kEndPeriod) {
    endTimer_ = 0.0f;
    // The half-second periods count 0, 1, 2, so the restart comes about 1.5 seconds after the last
    // notice, as a new one sets the count back.
    if (endPeriods_ >= 2) {
      endPeriods_ = 0;
      RestartAfterInterruption();
    } else {
      ++endPeriods_;
    }
  }
}

void DriverIPhoneRemoteIO::DeviceListener(void* user, AudioDeviceNotice notice) {
  auto* driver = static_cast<DriverIPhoneRemoteIO*>(user);
  MutexLock lock(driver->mutex_);
  if (notice == AudioDeviceNotice::kRemoved) {
    driver->deviceLost_ = true;
    driver->InterruptionListener(kInterruptionBegin);
  } else if (driver->deviceLost_ && driver->interrupted_) {
    // After a removal, a notice of another kind ends the interruption; without a removal it is
    // ignored.
    driver->InterruptionListener(kInterruptionEnd);
  }
}

// The caller holds the driver mutex. A begin stops the device, while an end leaves the restart to
// the delay in _FakeFillBuffer unless a resume is pending.
void DriverIPhoneRemoteIO::InterruptionListener(uint32_t state) {
  if (state == kInterruptionBegin) {
    endPeriods_ = 0;
    if (interrupted_) {
      ++nestedInterruptions_;
      return;
    }
    interrupted_ = true;
    endTimer_ = 0.0f;
    if (running_ && !startFailed_) StopDevice();
  } else if (state == kInterruptionEnd) {
    interruptionEnded_ = true;
    if (!interrupted_ && running_ && !startFailed_) StopDevice();
    endTimer_ = 0.0f;
    endPeriods_ = 0;
    if (resumePending_) {
      if (nestedInterruptions_ > 0) --nestedInterruptions_;
      if (nestedInterruptions_ == 0) RestartAfterInterruption();
    }
  }
}

void DriverIPhoneRemoteIO::RestartAfterInterruption() {
  // Cleared before the start, so that a failure falls to the once-a-second retry in
  // _FakeFillBuffer, which is skipped while interruptionEnded_ is set on an initialised device.
  interruptionEnded_ = false;
  resumePending_ = false;
  interrupted_ = false;
  nestedInterruptions_ = 0;
  if (!running_ || startAttempts_ > kMaxStartAttempts) return;
  inTransition_ = true;
  retryTimer_ = 0.0f;
  const bool started = StartDevice();
  inTransition_ = false;
  if (!started) {
    CountFailedStart();
  } else {
    startFailed_ = false;
    fadeInPending_ = true;
    startAttempts_ = 0;
  }
}

DriverCallback* CreateDriver(std::unique_ptr<kovo::host::AudioDevice> device) {
  if (!device) return nullptr;
  auto* driver = HostNew<DriverIPhoneRemoteIO>(__FILE__, "CreateDriver", std::move(device));
  if (!driver) return nullptr;
  driver->Init();
  return driver;
}

void DestroyDriver(DriverCallback* driver) { HostDelete(driver); }

DriverCallback* CreateDriver() { return CreateDriver(kovo::host::CreateSdlAudioDevice()); }

}  // namespace wux
