#pragma once

// The vehicle-sound plug-in: one engine-sound synthesiser per car, read from a ".wxvs" package and
// rendered as a generator on a bus of the audio engine (the caller attaches it with
// AttachGeneratorToBus; destruction detaches it). The game creates synthesisers through the
// installed backend: the plug-in itself unless a test installs another.

#include <cstdint>
#include <memory>

#include "libs/wux1.1/src/wux_positional_generator.h"

namespace wux::vs {

class VehicleSoundsInternal;

// The per-frame vehicle state the synthesiser is fed with.
struct VehicleState {
  int32_t rpm = 0;
  int32_t gear = 0;  // compared with the configuration's neutral and first gear
  int32_t unused = 0;
  float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
  float listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
  float listenerAt[3] = {0.0f, 0.0f, -1.0f};
  float listenerUp[3] = {0.0f, 1.0f, 0.0f};
  float emitterPosition[3] = {0.0f, 0.0f, 0.0f};
  float emitterVelocity[3] = {0.0f, 0.0f, 0.0f};
  float emitterDirection[3] = {0.0f, 0.0f, 0.0f};
  uint8_t wobble = 0;
};

// The optional positional block of Init.
struct PositionalBlock {
  Source3DParams params;
  ListenerBlock listener;
  EmitterBlock emitter;
};

// The optional buffer options of Init.
struct BufferOptions {
  int32_t ringBufferCount = 0;  // with a positive size: overrides every voice's computed ring
  int32_t ringBufferSize = 0;   // bytes
  int32_t unused = 0;
  uint8_t loadOnThread = 0;  // non-zero: the shared thread parses the package
};

// Update's answers.
enum Status : int32_t {
  kStatusIdle = 0,  // also: not loaded
  kStatusStarting = 1,
  kStatusPlaying = 2,
  kStatusPausing = 3,
  kStatusPaused = 4,
  kStatusStopping = 5,
  kStatusStopped = 6,
};
// Update's answer when the plug-in has no internal object.
inline constexpr int32_t kStatusNoObject = kStatusStopped;

class VehicleSounds : public Generator {
 public:
  // A synthesiser with its internal object (and the shared thread running).
  VehicleSounds();
  // Detaches the generator from the engine's buses, then frees the internal object.
  ~VehicleSounds() override;
  VehicleSounds(const VehicleSounds&) = delete;
  VehicleSounds& operator=(const VehicleSounds&) = delete;

  // Loads the configuration from the package (names up to 255 and 31 characters); either block
  // may be null. False when the package or the configuration cannot be used.
  virtual bool Init(const char* package, const char* configuration, const PositionalBlock* position,
                    const BufferOptions* options);
  // `start`: play the engine start sound first when the package has one.
  virtual void Play(bool start);
  virtual void Stop();
  virtual void Pause();
  virtual void Resume();
  // Both clamped to 0..1; the level is that of the gear-shift sounds.
  virtual void SetVolume(float volume);
  virtual void SetLevel(float level);
  // Hands over this frame's state; the status (Status, kStatusNoObject without an internal object).
  virtual int32_t Update(const VehicleState* state);

  // The generator: adds `frames` stereo frames at `sampleRate` into the bus buffer.
  void Generate(int32_t* stereo, int32_t frames, int32_t sampleRate) override;
  void Get3DParameters(Source3DParams* out) const;
  void GetListener(ListenerBlock* out) const;
  void GetEmitter(EmitterBlock* out) const;
  void Set3DParameters(const Source3DParams& params);
  void SetListener(const ListenerBlock& listener);
  void SetEmitter(const EmitterBlock& emitter);

  // What creates the synthesisers and owns the buffers they share.
  class Backend {
   public:
    virtual ~Backend() = default;
    virtual std::unique_ptr<VehicleSounds> Create() = 0;
    virtual void ReleaseSharedBuffers() = 0;
  };

  // A new synthesiser of the installed backend (the plug-in without one).
  static std::unique_ptr<VehicleSounds> Create();
  // Frees the buffers every synthesiser shares (the segment buffer pool).
  static void ReleaseSharedBuffers();
  // Installs a backend (null: the plug-in). The caller keeps it alive while installed.
  static void SetBackend(Backend* backend);

  // The clock of vehicle snapshots and blocks, in seconds; null restores the engine clock.
  static void SetClock(double (*now)(void* context), void* context);
  // While off, no shared thread runs (tests run its passes with RunSharedPass). On by default:
  // the thread starts with the first instance and keeps running when the last one is destroyed.
  static void SetSharedThreadEnabled(bool enabled);
  // One pass of the shared thread over every registered instance: parses, then ring refills.
  static void RunSharedPass();
  // Whether the shared thread is running.
  static bool IsSharedThreadRunning();

  VehicleSoundsInternal* GetInternal() const { return internal_; }

 protected:
  // A synthesiser without an internal object (a test's stand-in): every operation does nothing.
  explicit VehicleSounds(std::nullptr_t) {}

 private:
  VehicleSoundsInternal* internal_ = nullptr;
};

}  // namespace wux::vs
