#pragma once

// The mixing layer of the output driver: the driver base (`DriverCallback`), which holds the 3D and
// listener settings, creates the voices the engine's emitters feed and renders one 44100 Hz
// 16-bit stereo output buffer on request; and the voice interface (`DriverSource`).
//
// Fixed point: gains, pitch factors and source positions are Q14 (16384 = 1.0) in 32-bit integers;
// the accumulators are 32-bit stereo frames of 16-bit-scaled samples.
//
// Threads and locks: `_FillBuffer` runs on the audio thread (or an engine thread during a fake
// fill) with the driver mutex held; each voice's operations and its `Mix` take the voice's own
// mutex. Lock order: driver mutex, graph mutex, then a pending, bus or voice mutex. The engine
// mutex may be held when calling the driver, but `Mix`, `Generate` and `Process` never take it.

#include <atomic>
#include <cstdint>

#include "libs/wux1.1/src/wux_minibus_system.h"
#include "libs/wux1.1/src/wux_mutex_pthread.h"

namespace wux {

class JsonWriter;

// The engine-wide output rate and the duration of one device buffer (Q14 seconds), which the voices
// size their limits by and the plug-ins read at start-up.
struct MixTiming {
  int32_t outputRate = 44100;
  int32_t ioBufferDuration = 380;  // 1024 frames at 44100 Hz until a device opens
};
MixTiming GetMixTiming();
void SetMixOutputRate(int32_t rate);
void SetMixIoBufferDuration(int32_t q14Seconds);

// The 18 parameters of enhanced 3D, in the order of their parameter numbers (7 to 24).
struct Enhanced3DParams {
  float stereoPanningPower = 0.96f;
  float stereoMaxDelayFront = 0.355f;  // milliseconds
  float stereoMaxDelayBack = 0.555f;
  float notchDepth = 40.0f;  // dB
  float notchDepthSide = -0.5f;
  float notchDepthBack = -0.1f;
  float notchDepthDistance = 0.0f;
  float notchWidth = 0.025f;  // octaves
  float notchWidthSide = 5.0f;
  float notchWidthBack = 1.0f;
  float notchWidthDistance = 0.0f;
  float distanceWidthMinimum = 3.0f;  // octaves
  float distanceWidthMaximum = 12.0f;
  float distanceWidthCurve = 6.0f;
  float distanceWidthSide = 0.0f;
  float distanceWidthBack = 0.2f;
  float distanceFrequency = 1500.0f;  // Hz
  float rolloffFactor = 1.0f;
};
inline constexpr int kEnhanced3DParamCount = 18;
// The debug keys of the parameters, in order.
extern const char* const kEnhanced3DParamKeys[kEnhanced3DParamCount];

// A biquad filter: y = b0·x + b1·x1 + b2·x2 + c1·y1 + c2·y2, c1 and c2 being the negated,
// normalised feedback coefficients; then the state and the low bits carried between samples.
// Constructed as the identity filter.
struct Biquad {
  float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, c1 = 0.0f, c2 = 0.0f;
  float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
  int32_t error = 0;
};

// The PCM format of a voice's data. Only 16-bit mono or stereo at 1..192000 Hz is played.
struct DriverFormat {
  int32_t channels = 2;
  int32_t sampleRate = 44100;
  int32_t bitsPerSample = 16;
  int32_t frames = 0;  // stored only
};

// How a voice queues its data.
struct DriverBufferOptions {
  int32_t milliseconds = 0;  // stored only
  int32_t count = 1;         // queue entries, at least 1
};

// Voice states.
enum DriverSourceState : int32_t {
  kSourceIdle = 0,
  kSourcePlaying = 1,
  kSourcePaused = 2,
  kSourceStopped = 3,  // also reported when a playing voice has run dry
  kSourceError = -1,
};

// Parameter numbers of a voice's Set3DParameter.
enum SourceParameter : int32_t {
  kSourceRelative = 0,  // one 32-bit word
  kSourceMaxDistance = 1,
  kSourceReferenceDistance = 2,
  kSourceRolloff = 3,
  kSourceInnerConeAngle = 4,  // degrees
  kSourceOuterConeAngle = 5,
  kSourceOuterConeGain = 6,
  kSourcePosition = 7,  // 3 floats
  kSourceVelocity = 8,
  kSourceDirection = 9,
};

// One voice as the engine sees it: a ring of queued 16-bit PCM buffers (not owned; each must stay
// valid until it is consumed, trimmed or the queue cleared) with gain, pitch and 3D parameters.
// Every operation is safe from any engine thread.
class DriverSource {
 public:
  virtual ~DriverSource() = default;
  // Sets the format and the queue size; false (state -1) for a format that is never played.
  virtual bool SetFormat(const DriverFormat& format, const DriverBufferOptions& options) = 0;
  virtual void Play() = 0;
  // Drops the queue, silences the gains; state 3.
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  // Drops the queue; state 0.
  virtual void Reset() = 0;
  virtual int GetState() = 0;
  virtual int GetBytesConsumed() = 0;
  // The play position.
  virtual void SetBytesConsumed(int bytes) = 0;
  // Whether the next queue entry is free.
  virtual bool CanQueueBuffer() = 0;
  // Queues whole frames of `data` into the next entry; ignored when the ring is full.
  virtual void QueueBuffer(const int16_t* data, int bytes) = 0;
  // 0..1; values that are not finite are ignored.
  virtual void SetGain(float gain) = 0;
  // A ratio, limited to the voice's maximum; 0 or less becomes the smallest pitch.
  virtual void SetPitch(float pitch) = 0;
  virtual float GetGain() = 0;
  virtual float GetPitch() = 0;
  // `which` is a SourceParameter; values that are not finite are ignored.
  virtual void Set3DParameter(int which, const void* value) = 0;
  // Kind 0 attaches the voice to "AUX1", "AUX2" or (any other name) the master.
  virtual void AttachToBus(int kind, const char* bus) = 0;
  // The time between the engine's updates of this voice, which paces pitch glides.
  virtual void ReportUpdateInterval(float seconds) = 0;
  // Whether the voice keeps a queue of buffers (always).
  virtual int KeepsBufferQueue() = 0;
  // Removes up to `bytes` of queued, unmixed data from the newest end, sparing what the next two
  // buffers need; reports the entries freed and the bytes removed.
  virtual void TrimQueuedData(int bytes, int* freedEntries, int* removedBytes) = 0;
  virtual int GetDebugJson(JsonWriter& writer, uint64_t flags) = 0;
  // A slot without effect.
  virtual void Reserved() = 0;
  virtual int GetBufferCount() = 0;
  // Removes every queue entry; used only before destruction.
  virtual void ClearQueue() = 0;
  // Adds the voice's next frames into a 32-bit stereo accumulator.
  virtual void Mix(int32_t* out, int frames) = 0;
};

// Parameter numbers of the driver's Set3DParameter; 7 to 24 are the enhanced parameters.
enum DriverParameter : int32_t {
  kDriverDopplerFactor = 0,
  kDriverSpeedOfSound = 1,
  kDriverDistanceModel = 2,  // one 32-bit word
  kDriverEnhanced3D = 3,     // one 32-bit word
  kDriverListenerPosition = 4,  // 3 floats
  kDriverListenerVelocity = 5,
  kDriverOrientation = 6,  // 6 floats: look-at, then up
  kDriverFirstEnhanced = 7,
  kDriverLastEnhanced = 24,
};

// Distance models.
enum DistanceModel : int32_t {
  kDistanceNone = 0,
  kDistanceInverseClamped = 1,
  kDistanceLinearClamped = 2,
  kDistanceExponentialClamped = 3,
};

// Bits of the debug dump's flag mask.
enum DriverDebugFlags : uint64_t {
  kDebugDriver3D = 0x1,
  kDebugDriverDoppler = 0x2,
  kDebugDriverListener = 0x4,
  kDebugDriverEnhanced = 0x8,
  kDebugDriverBuses = 0x10,
  kDebugSourceGain = 0x100000,
  kDebugSourcePitch = 0x200000,
  kDebugSourceGains = 0x400000,
  kDebugSourceDoppler = 0x800000,
  kDebugSource3D = 0x1000000,
  kDebugSourcePosition = 0x2000000,
  kDebugSourceVelocity = 0x4000000,
  kDebugSourceDirection = 0x8000000,
  kDebugSourceDistance = 0x10000000,
  kDebugSourceCone = 0x20000000,
};

// The driver's 3D settings.
struct Driver3DBlock {
  float dopplerFactor = 1.0f;
  float speedOfSound = 343.3f;
  int32_t distanceModel = kDistanceInverseClamped;
  int32_t enhanced3D = 0;
  Enhanced3DParams enhanced;
  float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
  float listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
  float listenerLookAt[3] = {0.0f, 0.0f, -1.0f};
  float listenerUp[3] = {0.0f, 1.0f, 0.0f};
};

// The driver base. The concrete driver owns the device and calls `_FillBuffer` from its render
// callback. Shutdown order for the engine: the driver's Shutdown (device closed), then the voices,
// then MiniBusManager::Destroy.
class DriverCallback {
 public:
  DriverCallback();
  virtual ~DriverCallback();
  DriverCallback(const DriverCallback&) = delete;
  DriverCallback& operator=(const DriverCallback&) = delete;

  // Starts the driver; the base forgets the shared buffers.
  virtual bool Init();
  // Stops and closes the device; voices stop advancing.
  virtual void Shutdown() = 0;
  // Fades the output out and keeps it silent until Resume.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
  // The engine's periodic update with the seconds elapsed: keeps voices advancing while the
  // device does not render, and retries failed starts.
  virtual void _FakeFillBuffer(float /*seconds*/) {}
  // `which` is a DriverParameter; values that are not finite are ignored.
  virtual void Set3DParameter(int which, const void* value);
  // Kind 0 hands the change to the bus graph; the caller keeps the record.
  virtual void SetBusRouting(int kind, const BusRoutingChange* change);
  // A new voice, or null while the driver is not running.
  virtual DriverSource* CreateDriverSource();
  // Detaches the voice from the buses and destroys it; null is ignored.
  virtual void DestroyDriverSource(DriverSource* source);
  // The driver's debug object (flags: DriverDebugFlags).
  virtual int GetDebugJson(JsonWriter& writer, uint64_t flags);
  // Renders `frames` frames under the driver mutex when running.
  virtual void FillBuffer(int16_t* out, int frames);

  bool IsRunning();

 protected:
  // Renders `frames` 44100 Hz stereo frames into `out`; the caller holds the driver mutex.
  void _FillBuffer(int16_t* out, int frames);
  // Restores the 3D block's defaults.
  void Reset3DBlock();

  Mutex mutex_;
  std::atomic<bool> running_{false};
  int32_t nextVoiceId_ = 1;
  Driver3DBlock block_;
};

}  // namespace wux
