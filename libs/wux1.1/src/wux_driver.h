#pragma once

// The output driver as the engine core sees it: one driver per engine, one driver source per
// emitter. The device-facing driver implements these; the tests have an offline one.

#include <cstdint>

#include "libs/wux1.1/src/wux_decoder.h"

namespace wux {

// How a driver source queues an emitter's buffers.
struct BufferSettings {
  int32_t count = 3;
  int32_t milliseconds = 250;
};

// A queued change of a bus's dry or wet gain; the engine frees it once the driver has it.
struct BusRoutingChange {
  char sourceBus[32] = {};
  char targetBus[32] = {};
  int32_t mode = 0;  // 0 dry, 1 wet, 2 both
  float dryGain = 1.0f;
  float wetGain = 1.0f;
  float fadeSeconds = 0.0f;
};

// Driver source states.
enum DriverSourceState : int32_t {
  kSourceError = -1,
  kSourceInitial = 0,
  kSourcePlaying = 1,
  kSourcePaused = 2,
  kSourceStopped = 3,  // also while playing without queued data
};

class DriverSource {
 public:
  virtual ~DriverSource() = default;
  virtual bool Initialize(const AudioFormat& format, const BufferSettings& buffers) = 0;
  virtual void Start() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  // Drops the queued buffers and returns to the initial state.
  virtual void Reset() = 0;
  virtual int32_t GetState() = 0;
  // 0 to 1, clamped.
  virtual void SetGain(float gain) = 0;
  virtual float GetGain() = 0;
  // A ratio, limited to the source's maximum; 0 or less becomes 1.5 / 16384.
  virtual void SetPitch(float pitch) = 0;
  virtual float GetPitch() = 0;
  virtual void SetPlayPosition(int64_t bytes) = 0;
  virtual bool HasFreeQueueSlot() = 0;
  // Takes the next queue slot; the buffer stays the caller's and is not written until the slot frees.
  virtual void QueueBuffer(const void* data, int32_t bytes) = 0;
  // Whether the source keeps a queue of handed-over buffers, and how long it is.
  virtual bool IsQueueing() = 0;
  virtual int32_t GetQueueLength() = 0;
  // Per-source 3D parameter (0 to 9) with a pointer to its value (an int for 0, 3 floats for 7 to 9).
  virtual void Set3DParameter(int32_t number, const void* value) = 0;
  virtual void SetBus(const char* busName) = 0;
  virtual void Update(float dt) = 0;
};

class Driver {
 public:
  virtual ~Driver() = default;
  // Elapsed seconds, once per emitter tick.
  virtual void Update(float dt) = 0;
  // Global 3D parameter 0 to 24 and a pointer to its value (6 floats for 6).
  virtual void Set3DParameter(int32_t number, const void* value) = 0;
  virtual void ApplyRoutingChange(const BusRoutingChange& change) = 0;
  // A new source or null.
  virtual DriverSource* CreateDriverSource() = 0;
  virtual void ReleaseDriverSource(DriverSource* source) = 0;
};

// The device output driver, or null when there is none (the engine then plays nothing).
Driver* CreateDriver();

}  // namespace wux
