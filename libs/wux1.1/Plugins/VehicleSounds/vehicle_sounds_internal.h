/*
 * Holds the state that three callers share: the game sets requests and snapshots, the audio side
 * renders blocks from them, and the shared thread parses the package and refills the voices.
 * mutex_ guards that state, apart from two atomics and the voice refills. Init comes first and
 * works once per instance; requests made before loading ends are kept until a block can carry them
 * out.
 */
#pragma once

// The instance behind a VehicleSounds object: the requests and the status table, the vehicle
// snapshots with RPM extrapolation and the load estimate, and the per-block rendering.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds.h"
#include "libs/wux1.1/Plugins/VehicleSounds/vs_configuration.h"
#include "libs/wux1.1/src/wux_mutex_pthread.h"
#include "libs/wux1.1/src/wux_positional_generator.h"

namespace wux::vs {

// Values of both requested_ and current_; they differ from the Status numbers that Update returns.
inline constexpr int32_t kStateIdle = 0;
inline constexpr int32_t kStatePlaying = 1;
inline constexpr int32_t kStateStopped = 2;
inline constexpr int32_t kStatePaused = 3;

class VehicleSoundsInternal : public PositionalGenerator {
 public:
  VehicleSoundsInternal();
  ~VehicleSoundsInternal() override;

  bool Init(const char* package, const char* configuration, const PositionalBlock* position,
            const BufferOptions* options);
  void Play(bool start);
  void Stop();
  void Pause();
  void Resume();
  void SetVolume(float volume);
  void SetLevel(float level);
  int32_t Update(const VehicleState& state);
  int32_t GetStatus();
  void Generate(int32_t* stereo, int32_t frames, int32_t sampleRate) override;
  // As Generate, under these engine-wide values instead of the driver's.
  void GenerateWith(int32_t* stereo, int32_t frames, int32_t sampleRate, const MixGlobals& globals);

  void Get3DParameters(Source3DParams* out) const override;
  void GetListener(ListenerBlock* out) const override;
  void GetEmitter(EmitterBlock* out) const override;
  void Set3DParameters(const Source3DParams& params) override;
  void SetListener(const ListenerBlock& listener) override;
  void SetEmitter(const EmitterBlock& emitter) override;

  // The shared thread's work on this instance: the parse when it is still due, then refills.
  void SharedPass();

  // For tests and the status.
  int32_t GetRequestedState();
  int32_t GetCurrentState();
  int32_t GetBlockRpm();
  float GetLoad();
  int32_t GetTrend();
  bool GetShiftFlag();
  double GetExtrapolationFactor();
  bool IsLoaded();
  // The mono block of the last Generate (before placement).
  std::vector<int32_t> GetLastMono();
  // Null until a parse has succeeded.
  VSConfiguration* GetConfiguration() { return configuration_.get(); }

 private:
  // One Update's RPM and placement. An RPM of -1 marks an empty snapshot, which AdvanceState and
  // UpdateTrend do not use.
  struct Snapshot {
    int32_t rpm = -1;
    float emitterPosition[3] = {0.0f, 0.0f, 0.0f};
    float emitterVelocity[3] = {0.0f, 0.0f, 0.0f};
    float listenerPosition[3] = {0.0f, 0.0f, 0.0f};
    float listenerVelocity[3] = {0.0f, 0.0f, 0.0f};
    double time = 0.0;
  };

  void Install(std::unique_ptr<VSConfiguration> configuration);
  void StoreSnapshot(const VehicleState& state, double now);
  void UpdateTrend();
  void AdvanceState(double now);
  void RenderBlock(int32_t frames, int32_t rate, const MixGlobals& globals);
  void ResetAfterStop();
  // Expects mutex_ to be held, as do the private methods above.
  int32_t StatusLocked() const;

  // Mutable so that the const getters can lock it. Never held while taking the shared list lock.
  mutable Mutex mutex_;
  std::string package_;
  std::string configurationName_;
  std::unique_ptr<VSConfiguration> configuration_;
  // The parse was tried or claimed, whatever its result; loaded_ tells whether it succeeded.
  bool parsed_ = false;
  std::atomic<bool> loaded_{false};
  BufferOptions options_;
  bool hasOptions_ = false;
  VSTiming timing_;
  double ioSeconds_ = 0.0;
  bool registered_ = false;

  // What the game asked for last; current_ follows at the end of a block.
  int32_t requested_ = kStateIdle;
  int32_t current_ = kStateIdle;
  float volume_ = 1.0f;
  std::atomic<float> level_{1.0f};
  int32_t rampLength_ = 0;
  bool wobbleEnabled_ = false;
  float wobbleDepth_ = 0.0f;
  double wobblePhase_ = 0.0;
  float wobblePhaseStep_ = 0.0f;
  bool hasState_ = false;

  int32_t rpmMinimum_ = 0;
  int32_t rpmMaximum_ = 0;
  int32_t blockRpm_ = 0;
  // Below zero: no block since the start or the last stop, so the load begins at 0.5.
  int32_t previousBlockRpm_ = -1;
  double blockTime_ = 0.0;
  double previousBlockTime_ = 0.0;
  int32_t trend_ = 0;
  int32_t previousTrend_ = 0;
  Snapshot previous_;
  Snapshot current_snapshot_;
  float load_ = 0.5f;
  float clampedLoad_ = 0.5f;
  // Signed offset of the load from 0.5, carried from block to block.
  float integrator_ = 0.0f;
  int32_t gear_ = 0;
  bool upshift_ = false;
  int32_t pitchMultiplier_ = kUnityQ14;
  int32_t blockPitch_ = kUnityQ14;
  bool startRequested_ = true;
  bool starting_ = false;
  // Counts down the frames until the engine layers take over from the start sound.
  StartRecord startRecord_;
  bool shift_ = false;
  // Share of the RPM slope used in extrapolation: 1.0 normally, down to 0.5 during a shift.
  double factor_ = 1.0;

  std::vector<int32_t> mono_;
  std::vector<int16_t> input_;
};

// The clock the instances read (seconds).
double VehicleSoundsNow();

}  // namespace wux::vs
