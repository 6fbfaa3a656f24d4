#pragma once

// The running audio engine behind the facade: sounds, voices, groups, banks, buses and 3D values.
// Every operation may be called from any thread; changes are recorded and applied by the next
// emitter tick. Unknown or invalid handles give neutral values (the invalid handle, false, 0 or -1).

#include <cstdint>

#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_driver.h"
#include "libs/wux1.1/src/wux_engine_internal.h"
#include "libs/wux1.1/src/wux_handle.h"

namespace wux {

// Loading flags of LoadSound beyond the modes: asynchronous, the low 16 bits then being the mode.
constexpr int32_t kLoadAsync = 0x10000;

class WuxEngineCore : public WuxEngine {
 public:
  // The process-wide engine, made on first call (before other threads use it).
  static WuxEngineCore* Get();
  // Stops the threads and destroys everything; handles still held become inert.
  static void ReleaseEngine();

  // Creates the output driver and starts both update threads, once. False when no output driver
  // could be made: the engine then creates no voices (nothing could be heard).
  bool Initialize();
  // As Initialize with a driver the caller keeps, and no threads: the caller runs the ticks.
  bool InitializeWithDriver(Driver* driver, bool startThreads);
  bool HasDriver() const;
  // The clock of the emitter thread's dt; null restores the monotonic clock.
  void SetClock(double (*now)(void* context), void* context);

  // Sounds.
  void LoadSound(DataHandle& out, const SoundLoadParams& params);
  // The building blocks, with decoder parameters (a raw format for decoder 0).
  DataHandle LoadDataSource(int32_t streamIndex, const void* streamParams, int32_t decoderIndex,
                            const void* decoderParams, int32_t group);
  DataHandle LoadDataSourceAsync(int32_t streamIndex, const void* streamParams, int32_t decoderIndex,
                                 const void* decoderParams, int32_t group, int32_t mode);
  DataHandle ConvertToRawSource(const DataHandle& source);
  DataHandle ConvertToRamBufferSource(const DataHandle& source);
  // The user value stored at load; -1.
  int32_t GetDataSourceGroup(const DataHandle& source);
  // Seconds; 0 while loading or unknown.
  float GetDuration(const DataHandle& source);
  // Handles of the source's emitters, main map first, at most `maximum`; the count written.
  int32_t GetEmittersOf(const DataHandle& source, EmitterHandle* out, int32_t maximum);

  // Voices.
  void CreateEmitterFor(EmitterHandle& out, const DataHandle& source, const EmitterParams& params,
                        const EmitterOptions& options = EmitterOptions());
  void GetDataSourceOf(DataHandle& out, const EmitterHandle& emitter);
  void Play(const EmitterHandle& emitter, bool loop, float fadeIn);
  void PlayFromSegment(const EmitterHandle& emitter, const char* segment, float fadeIn);
  void Stop(const EmitterHandle& emitter, float fadeOut);
  void Pause(const EmitterHandle& emitter, float fadeOut);
  void SetGain(const EmitterHandle& emitter, float gain, float fade);
  void SetLoop(const EmitterHandle& emitter, bool loop);
  // Seconds from the start; bounded to the sound when applied.
  void SetPlayCursor(const EmitterHandle& emitter, float seconds);
  bool IsPlaying(const EmitterHandle& emitter);
  bool IsDone(const EmitterHandle& emitter);
  int32_t GetGroupOf(const EmitterHandle& emitter);
  void SetPosition(const EmitterHandle& emitter, float x, float y, float z);
  // Parameter 0 sets the 3D mode (-1 not positioned, 0 world, 1 listener-relative).
  void SetEmitterParameter(const EmitterHandle& emitter, int32_t number, float value);

  // Groups (0 is "master"): SetGroup returns 1 on success, 0 on failure.
  int32_t GetGroupIndex(const char* name) override;
  int32_t SetGroup(int32_t index, const GroupDescription& group) override;
  int32_t AddGroup(const GroupDescription& group) override;
  void StopGroup(const char* name, float fade);
  void PauseGroup(const char* name, float fade);
  void ResumeGroup(const char* name, float fade);
  void SetGroupGain(const char* name, float gain, float fade);
  void SetGroupGainByIndex(int32_t index, float gain, float fade);
  float GetGroupGain(const char* name);
  void SetMasterGain(float gain, float fade);
  float GetMasterGain();

  // Banks (0 is "default"): SetPriorityBank returns 1 on success, 0 on failure.
  int32_t GetPriorityBankIndex(const char* label) override;
  int32_t SetPriorityBank(int32_t index, const PriorityBankDescription& bank) override;
  int32_t AddPriorityBank(const PriorityBankDescription& bank) override;

  // Buses: routing changes reach the driver at the next emitter tick.
  void SetRoutingVolume(const char* sourceBus, const char* targetBus, int32_t mode, float dry, float wet, float fade);
  void SetRoutingVolumeFade(const char* sourceBus, const char* targetBus, int32_t mode, float dry, float wet);

  // Listener and global 3D values, sent at the next emitter tick.
  void SetListenerPosition(float x, float y, float z);
  void SetListenerOrientation(float lookX, float lookY, float lookZ, float upX, float upY, float upZ);
  void Set3DParameterFloat(int32_t number, float value);
  void Set3DParameterInt(int32_t number, int32_t value);

  // The ticks, for callers that run them themselves (InitializeWithDriver without threads).
  void UpdateEmitters(float dt);
  void UpdateSources();
  void EmitterThreadStep();

  WuxEngineInternal* Internal() const { return internal_; }

 private:
  WuxEngineCore() = default;
  ~WuxEngineCore() override = default;

  WuxEngineInternal* internal_ = nullptr;
};

}  // namespace wux
