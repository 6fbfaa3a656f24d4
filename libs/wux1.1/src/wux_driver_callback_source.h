#pragma once

// One driver voice: a ring of queued 16-bit PCM buffers mixed into a bus with its gain, pitch
// glide and 3D attenuation. Made and destroyed by the driver (CreateDriverSource,
// DestroyDriverSource); every operation takes the voice's mutex.

#include <cstdint>

#include "libs/wux1.1/src/wux_driver_callback_template.h"
#include "libs/wux1.1/src/wux_mutex_pthread.h"
#include "libs/wux1.1/src/wux_voice_mixing.h"

namespace wux {

// One queue entry. The data is not owned.
struct DriverBuffer {
  const int16_t* data = nullptr;
  int32_t length = 0;      // bytes, whole frames
  int32_t lengthCopy = 0;
  int32_t fraction = 0;    // Q14 fraction of a frame, 0..16383
  int32_t readPosition = 0;  // whole frames consumed
  uint8_t free = 1;
};

class DriverCallbackSource final : public DriverSource {
 public:
  // `id` 0 makes a voice that keeps one queue entry and ignores 3D parameters.
  explicit DriverCallbackSource(int32_t id);
  ~DriverCallbackSource() override;
  DriverCallbackSource(const DriverCallbackSource&) = delete;
  DriverCallbackSource& operator=(const DriverCallbackSource&) = delete;

  bool SetFormat(const DriverFormat& format, const DriverBufferOptions& options) override;
  void Play() override;
  void Stop() override;
  void Pause() override;
  void Reset() override;
  int GetState() override;
  int GetBytesConsumed() override;
  void SetBytesConsumed(int bytes) override;
  bool CanQueueBuffer() override;
  void QueueBuffer(const int16_t* data, int bytes) override;
  void SetGain(float gain) override;
  void SetPitch(float pitch) override;
  float GetGain() override;
  float GetPitch() override;
  void Set3DParameter(int which, const void* value) override;
  void AttachToBus(int kind, const char* bus) override;
  void ReportUpdateInterval(float seconds) override;
  int KeepsBufferQueue() override { return 1; }
  void TrimQueuedData(int bytes, int* freedEntries, int* removedBytes) override;
  int GetDebugJson(JsonWriter& writer, uint64_t flags) override;
  void Reserved() override {}
  int GetBufferCount() override;
  void ClearQueue() override;
  void Mix(int32_t* out, int frames) override;

  // The interface by which the bus graph pulls the voice.
  DataGenerator* GetGenerator() { return &generator_; }
  int32_t GetId() const { return id_; }
  // False when the constructor could not make the queue.
  bool IsValid() const { return queue_ != nullptr; }

  // Read-outs for diagnostics and tests (under the voice mutex).
  struct Snapshot {
    int32_t state, userGain, leftGain, rightGain, targetPitch, currentPitch, pitchStep, resampleStep;
    int32_t bufferCount, writeIndex, readIndex, fadeLength, updateInterval;
    float baseRatio, maxStep, maxUserPitch;
  };
  Snapshot GetSnapshot();
  DriverBuffer GetEntry(int index);

 private:
  class Generator : public DataGenerator {
   public:
    explicit Generator(DriverCallbackSource* voice) : voice_(voice) {}
    void Generate(int32_t* buffer, int frames, int /*sampleRate*/) override { voice_->Mix(buffer, frames); }

   private:
    DriverCallbackSource* voice_;
  };

  // The gains and runs of one mix call.
  struct GainPlan;

  bool ResizeQueue(int count);
  void ClearEntries();
  int AvailableFrames() const;
  void ComputeTargets(int32_t* left, int32_t* right);
  GainPlan PlanGains(int frames, int mixFrames, int fadeFrames);
  void MixInPlace(int32_t* out, int frames);
  void MixPitched(int32_t* out, int frames);
  int FetchSourceData(int16_t* destination, int64_t bytes, int64_t advance);

  uint8_t enhanced_ = 1;
  Generator generator_{this};
  int32_t updateInterval_ = 540;  // Q14 seconds, about 33 ms
  Mutex mutex_;
  float baseRatio_ = 1.0f;
  DriverFormat format_;
  int32_t fadeLength_ = 132;  // frames: 3 ms at the output rate
  bool gainsInitialised_ = false;
  int32_t userGain_ = 16384;
  int32_t leftGain_ = 0;
  int32_t rightGain_ = 0;
  int32_t targetPitch_ = 16384;
  int32_t currentPitch_ = 16384;
  int32_t pitchStep_ = 0;
  int32_t resampleStep_ = 16384;
  float maxStep_ = 2.0f;
  float maxUserPitch_ = 2.0f;
  int32_t bufferCount_ = 1;
  int32_t writeIndex_ = 0;
  int32_t readIndex_ = 0;
  int32_t state_ = kSourceIdle;
  int32_t id_;
  int32_t bytesConsumed_ = 0;
  int32_t frameSize_ = 2;
  DriverBuffer* queue_ = nullptr;  // bufferCount_ entries
  VoiceGeometry geometry_;
  float currentDoppler_ = 1.0f;
  // The enhanced path's filters and delay line.
  Biquad filters_[4];
  int32_t delayedEar_ = 0;
  int16_t delayLine_[128] = {};
  int32_t delayWrite_ = 0;
  int32_t delayRead_ = 64;
  bool mixingEnhanced_ = false;  // this mix call renders through the enhanced path
};

}  // namespace wux
