#pragma once

// The running audio engine behind the facade: sounds, voices, groups, banks, buses and 3D values.
// Every operation may be called from any thread; changes are recorded and applied by the next
// emitter tick. Unknown or invalid handles give neutral values (the invalid handle, false, 0 or -1).

#include <cstdint>

#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_driver_callback_template.h"
#include "libs/wux1.1/src/wux_engine_internal.h"

namespace wux {

// Loading flags of LoadSound beyond the modes: asynchronous, the low 16 bits then being the mode.
constexpr int32_t kLoadAsync = 0x10000;

class WuxEngineCore : public WuxEngine {
 public:
  WuxEngineCore();
  // Stops the threads and destroys everything; handles still held become inert.
  ~WuxEngineCore() override;

  // The running engine behind GetWuxEngine, or null when the accessor holds another (a fake).
  static WuxEngineCore* Get();

  // Creates the output driver and starts both update threads, once. Without an output driver the
  // engine creates no voices (nothing could be heard): HasDriver tells.
  void Initialize() override;
  // As Initialize with a driver the caller keeps, and optionally no threads: the caller then runs
  // the ticks. False without a driver.
  bool InitializeWithDriver(DriverCallback* driver, bool startThreads);
  bool HasDriver() const;
  // The clock of the emitter thread's dt; null restores the monotonic clock.
  void SetClock(double (*now)(void* context), void* context);

  // Sounds.
  DataHandle LoadSound(const SoundLoadParams& params) override;
  // The building blocks, with decoder parameters (a raw format for decoder 0).
  DataHandle LoadDataSource(int32_t streamIndex, const void* streamParams, int32_t decoderIndex,
                            const void* decoderParams, int32_t group);
  // `mode`: 0 stream, 1 to memory, 2 decoded.
  DataHandle LoadDataSourceAsync(int32_t streamIndex, const void* streamParams, int32_t decoderIndex,
                                 const void* decoderParams, int32_t group, int32_t mode);
  DataHandle ConvertToRawSource(const DataHandle& source);
  DataHandle ConvertToRamBufferSource(const DataHandle& source);
  // The user value stored at load; -1.
  int32_t GetDataSourceGroup(const DataHandle& source) override;
  // Seconds; 0 while loading or unknown.
  float GetDuration(const DataHandle& source) override;
  // Handles of the source's emitters, main map first, at most `maximum`; the count written.
  int32_t GetEmittersOf(const DataHandle& source, EmitterHandle* out, int32_t maximum) override;

  // Voices.
  EmitterHandle CreateEmitterFor(const DataHandle& source, const EmitterParams& params) override;
  EmitterHandle CreateEmitterFor(const DataHandle& source, const EmitterParams& params, const EmitterOptions& options);
  DataHandle GetDataSourceOf(const EmitterHandle& emitter) override;
  void Play(const EmitterHandle& emitter, bool loop, float fadeIn) override;
  void PlayFromSegment(const EmitterHandle& emitter, const char* segment, float fadeIn) override;
  void Stop(const EmitterHandle& emitter, float fadeOut) override;
  void Pause(const EmitterHandle& emitter, float fadeOut) override;
  void SetGain(const EmitterHandle& emitter, float gain, float fade) override;
  void SetLoop(const EmitterHandle& emitter, bool loop) override;
  // Seconds from the start; bounded to the sound when applied.
  void SetPlayCursor(const EmitterHandle& emitter, float seconds) override;
  bool IsPlaying(const EmitterHandle& emitter) override;
  bool IsDone(const EmitterHandle& emitter) override;
  int32_t GetGroupOf(const EmitterHandle& emitter) override;
  void SetPosition(const EmitterHandle& emitter, float x, float y, float z) override;
  // Parameter 0 sets the 3D mode (-1 not positioned, 0 world, 1 listener-relative).
  void SetEmitterParameter(const EmitterHandle& emitter, int32_t number, float value) override;

  // Groups (0 is "master"): SetGroup returns 1 on success, 0 on failure.
  int32_t GetGroupIndex(const char* name) override;
  int32_t SetGroup(int32_t index, const GroupDescription& group) override;
  int32_t AddGroup(const GroupDescription& group) override;
  void StopGroup(const char* name, float fade) override;
  void PauseGroup(const char* name, float fade) override;
  void ResumeGroup(const char* name, float fade) override;
  void SetGroupGain(const char* name, float gain, float fade) override;
  void SetGroupGainByIndex(int32_t index, float gain, float fade);
  float GetGroupGain(const char* name) override;
  void SetMasterGain(float gain, float fade) override;
  float GetMasterGain() override;

  // Banks (0 is "default"): SetPriorityBank returns 1 on success, 0 on failure.
  int32_t GetPriorityBankIndex(const char* label) override;
  int32_t SetPriorityBank(int32_t index, const PriorityBankDescription& bank) override;
  int32_t AddPriorityBank(const PriorityBankDescription& bank) override;

  // Buses: routing changes reach the driver at the next emitter tick; effects and generators go
  // to the bus mixer at once (false while it does not run).
  void SetRoutingVolume(const char* sourceBus, const char* targetBus, int32_t mode, float dry, float wet, float fade);
  void SetRoutingVolumeFade(const char* sourceBus, const char* targetBus, int32_t mode, float dry, float wet) override;
  bool SetBusDSP(const char* bus, BusEffect* effect) override;
  bool ClearBusDSP(const char* bus) override;
  bool AttachGeneratorToBus(Generator* generator, const char* bus) override;
  void DetachGenerator(Generator* generator) override;

  // Listener and global 3D values, sent at the next emitter tick.
  void SetListenerPosition(float x, float y, float z) override;
  void SetListenerOrientation(float lookX, float lookY, float lookZ, float upX, float upY, float upZ) override;
  void Set3DParameterFloat(int32_t number, float value) override;
  void Set3DParameterInt(int32_t number, int32_t value) override;

  // Describes the engine as a JSON array of objects, each with its "kind": the global 3D values
  // (listener_lookat's value to value5: the look-at, then the up vector), every group, bank, data
  // source and emitter. 0, or -1 when the writer has an open member it cannot take an array in.
  int GetDebugInfo(JsonWriter& writer);

  // The ticks, for callers that run them themselves (InitializeWithDriver without threads).
  void UpdateEmitters(float dt);
  void UpdateSources();
  void EmitterThreadStep();

  WuxEngineInternal* Internal() const { return internal_; }

 private:
  struct Adapters;
  WuxEngineInternal* internal_ = nullptr;
  Adapters* adapters_ = nullptr;
};

}  // namespace wux
