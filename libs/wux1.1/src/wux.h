#pragma once

// The audio engine's public header: the engine facade and its accessor, the handles of loaded
// data and playing voices, the records the sound pack fills, the bus effects and generators the
// mixer calls, the reverb effect, the host's file operations and the host's memory functions.
//
// Descriptions and records handed to the engine point into the sound pack's tables (names,
// labels, file names, bus names, custom parameters); a reload of the pack frees them, so the
// engine copies what it keeps. Gains are linear, fades and durations are seconds.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace wux {

// A mixing group as the engine registers it.
struct GroupDescription {
  const char* name = nullptr;
  int32_t parent = -1;  // -1: the master group has no parent
  float gain = 1.0f;    // linear
  float gainFactor = 1.0f;
  uint8_t enabled = 1;
};

// Voice-stealing behaviours of a priority bank.
enum BankBehaviour : int32_t {
  kStealOldest = 0,
  kStealLowestPriority = 1,
  kStealLowestPriorityThenOldest = 2,
  kStealQuietest = 3,
  kStealNothing = 4,
};

// A priority bank, which limits how many voices play at once.
struct PriorityBankDescription {
  const char* label = nullptr;
  int32_t threshold = 0;
  int32_t maxPlaybacks = 0;
  int32_t behaviour = kStealNothing;
  int32_t parent = -1;  // -1: the default bank has no parent
  uint8_t hasPriority = 0;
  int32_t priority = 0;
};

// The play parameters of an emitter; the engine initialises its defaults, the sound pack fills
// the fields it knows.
struct EmitterParams {
  float baseGain = 1.0f;  // linear
  float minGainModifier = 1.0f;
  float maxGainModifier = 1.0f;
  uint8_t gainVariation = 0;
  float basePitch = 1.0f;  // ratio
  float minPitchModifier = 0.0f;  // cents
  float maxPitchModifier = 0.0f;
  uint8_t pitchVariation = 0;
  uint8_t loop = 0;
  int32_t groupIndex = 0;  // the engine's
  int32_t priorityBankIndex = 0;
  int32_t priority = 0;
  uint8_t enable3D = 0;
  int32_t listenerRelative = 1;
  float maxDistance = 3.4028235e38f;
  float referenceDistance = 1.0f;
  float rolloff = 1.0f;
  const char* busName = nullptr;
  uint8_t killOnResume = 0;
  float fadeOnPlay = 0.0f;  // seconds
  float fadeOnStop = 0.0f;
  int32_t soundIndex = -1;
  int32_t reserved[3] = {0, 0, 0};
  int32_t customParameterCount = 0;
  const char* const* customParameters = nullptr;
};

// Stream types and loading modes of a sound's load description.
enum LoadingMode : int32_t { kLoadStream = 0, kLoadToMemory = 1, kLoadAndDecode = 2 };

// How to load one sound.
struct SoundLoadParams {
  int32_t streamType = 1;  // 1: a C file
  const char* streamParameter = nullptr;  // the file name
  int32_t decoderType = -1;
  int32_t reserved = 0;
  int32_t loadingMode = kLoadStream;
  int32_t soundIndex = -1;  // the user value the engine hands back
  int32_t groupIndex = 0;   // the sound pack's own group index
  int32_t customParameterCount = 0;
  const char* const* customParameters = nullptr;
};

// The host's six file operations, through which the engine opens every file. Offsets are bytes;
// files of 2 GiB or more are refused.
struct FileHooks {
  // Items read (0 for a zero size or count, on error and at the end), -1 without a handle.
  int (*read)(void* destination, int itemSize, int itemCount, void* handle);
  // Items written, -1 when the back end cannot write.
  int (*write)(const void* source, int itemSize, int itemCount, void* handle);
  // whence 0 from the start, 1 from the current offset, 2 from the end; 0 or -1 (nothing moved).
  int (*seek)(void* handle, int offset, int whence);
  // The current offset, -1 without a handle.
  int (*tell)(void* handle);
  // A handle or null; modes 0 and 6 open for reading.
  void* (*open)(const char* path, int mode);
  // The result of closing; null is ignored.
  int (*close)(void* handle);
};

// Replaces the file operations of the engine's file system for files opened from now on (files
// already open keep theirs).
void SetFileHooks(const FileHooks& hooks);

// An engine object that handles name: a handle holds one reference while it lives. The engine
// owns the object; a handle must not outlive the engine that made it.
class HandledObject {
 public:
  virtual ~HandledObject() = default;
  virtual void AddRef() = 0;
  virtual void Release() = 0;
};

class WuxEngineInternal;

// A reference-counted name of an engine object. The default handle is invalid (both id words
// -1); copies add a reference; equality compares the two id words only.
//
// Handles the engine makes also carry the generation of the object's cache slot, so that a lookup
// trusts the remembered object only while no object of that slot has been destroyed, and reach the
// engine through a cell that the engine clears when it goes: such a handle may outlive its object
// and the engine, and is then inert.
class Handle {
 public:
  Handle() = default;
  // A handle of the object with that id; takes a reference on it.
  Handle(int32_t idLow, int32_t idHigh, HandledObject* object);
  Handle(const Handle& other);
  Handle& operator=(const Handle& other);
  virtual ~Handle();

  bool operator==(const Handle& other) const { return idLow_ == other.idLow_ && idHigh_ == other.idHigh_; }
  bool operator!=(const Handle& other) const { return !(*this == other); }
  bool IsValid() const { return (idLow_ & idHigh_) != -1; }
  int32_t GetIdLow() const { return idLow_; }
  int32_t GetIdHigh() const { return idHigh_; }
  uint64_t GetId() const { return (uint64_t{static_cast<uint32_t>(idHigh_)} << 32) | static_cast<uint32_t>(idLow_); }
  // The object the handle names (null for the invalid handle); only its engine reads it.
  HandledObject* GetObject() const { return object_; }

 private:
  friend class WuxEngineInternal;
  void CopyFrom(const Handle& other);
  void TakeReference() const;
  void DropReference() const;

  int32_t idLow_ = -1;
  int32_t idHigh_ = -1;
  HandledObject* object_ = nullptr;
  // Engine handles only: the cache key, the engine cell, the serial number of the engine that made
  // the handle (a later engine in the same cell is not its engine) and the kind (0 data, 1 emitter).
  mutable std::atomic<int32_t> generation_{0};
  mutable std::atomic<int32_t> slot_{0};
  const std::atomic<WuxEngineInternal*>* cell_ = nullptr;
  uint32_t engineSerial_ = 0;
  uint8_t kind_ = 0;
};

// Loaded sound data.
class DataHandle : public Handle {
 public:
  using Handle::Handle;
};

// A voice playing loaded data.
class EmitterHandle : public Handle {
 public:
  using Handle::Handle;
};

class JsonWriter;

// An effect installed on a bus; the mixer configures it once and runs it once per audio callback
// on stereo 32-bit samples.
class BusEffect {
 public:
  virtual ~BusEffect() = default;
  virtual void Process(const int32_t* input, int32_t* output, int32_t frames) = 0;
  // Stores the rate in the base (which accepts, 1); an effect answers 0 when it refuses the set-up.
  virtual int32_t Configure(float sampleRate, int32_t channels, int32_t flag);
  virtual void Hook() {}
  virtual int32_t Activity(int32_t) { return 1; }
  // The effect's state as JSON; -1 when it has none to give.
  virtual int32_t DebugDump(JsonWriter*) { return -1; }

  float GetSampleRate() const { return sampleRate_; }

 protected:
  float sampleRate_ = -1.0f;  // -1 until configured
};

// A source of samples that the bus mixer calls directly (the cars' engine sounds).
class Generator {
 public:
  virtual ~Generator() = default;
  // Adds `frames` stereo frames at the output rate into the bus buffer.
  virtual void Generate(int32_t* stereo, int32_t frames, int32_t sampleRate) = 0;
};

class HqReverbVariant;

// The reverb effect with its named presets ("Exterior", "Tunnel") from a preset bank file; built
// in the plug-in library wux_hq_reverb. Banks and presets come from the game thread, configure,
// process and activity from the mixer's audio thread.
class hq_reverb : public BusEffect {
 public:
  hq_reverb();
  ~hq_reverb() override;
  hq_reverb(const hq_reverb&) = delete;
  hq_reverb& operator=(const hq_reverb&) = delete;

  // 1 when the preset bank loaded, else 0 (the reverb then has no presets).
  int32_t LoadBank(const char* fileName);
  // Fades to the bank's preset of that name (ASCII case ignored) over `fadeSeconds` and answers 1;
  // an unknown name fades to the default parameters and answers 0.
  int32_t SetPreset(const char* name, float fadeSeconds);

  // 1 for a positive rate with 2 channels and flag 0 (the delay lines are sized), else 0.
  int32_t Configure(float sampleRate, int32_t channels, int32_t flag) override;
  // Stereo frames in blocks of at most 128; the output (dry and wet) replaces the input.
  void Process(const int32_t* input, int32_t* output, int32_t frames) override;
  // 1 marks input as present; other values answer whether the reverb's tail still sounds.
  int32_t Activity(int32_t value) override;
  int32_t DebugDump(JsonWriter* writer) override;
  // The selected preset's name, "" when none.
  const char* GetPresetName() const;
  // The loaded bank's file name, "" when none.
  const char* GetBankFileName() const;
  // The implementation in use (the plug-in's tests reach the network through it); null when the
  // reverb could not be made.
  HqReverbVariant* Variant() const;

 private:
  struct State;
  State* state_;
};

// The engine facade. The base is the silent stand-in of a missing engine: every operation does
// nothing and answers its failure value (invalid handles, -1, 0, false); the engine's core
// overrides them. Operations given an invalid handle do nothing and answer the failure value.
class WuxEngine {
 public:
  virtual ~WuxEngine() = default;

  // Deletes the facade that GetWuxEngine made, and the engine behind it; the next GetWuxEngine
  // makes a new one. Handles of the old engine must be gone by then.
  static void ReleaseEngine();

  // Starts the engine once (output, file system, decoders, threads); later calls do nothing.
  virtual void Initialize() {}

  // 0 the doppler factor, 1 the speed of sound, 7 to 24 further settings; others ignored.
  virtual void Set3DParameterFloat(int32_t, float) {}
  // 2 the distance model, 3 enhanced 3D on (1) or off (0); others ignored.
  virtual void Set3DParameterInt(int32_t, int32_t) {}
  virtual void SetListenerPosition(float, float, float) {}
  virtual void SetListenerOrientation(float, float, float, float, float, float) {}

  // The loaded data, invalid when loading fails.
  virtual DataHandle LoadSound(const SoundLoadParams&) { return {}; }
  // The user value of the load description (its sound index); -1 for an invalid handle.
  virtual int32_t GetDataSourceGroup(const DataHandle&) { return -1; }
  // Seconds; 0 while the data still loads.
  virtual float GetDuration(const DataHandle&) { return 0.0f; }

  // A new voice of the data, invalid when the data handle is.
  virtual EmitterHandle CreateEmitterFor(const DataHandle&, const EmitterParams&) { return {}; }
  // Writes at most `capacity` handles of the data's voices; their number.
  virtual int32_t GetEmittersOf(const DataHandle&, EmitterHandle*, int32_t) { return 0; }
  virtual DataHandle GetDataSourceOf(const EmitterHandle&) { return {}; }

  virtual void Play(const EmitterHandle&, bool, float) {}
  // Plays an interactive-music voice from the named segment on.
  virtual void PlayFromSegment(const EmitterHandle&, const char*, float) {}
  // The position, in seconds, the voice plays from at its next update.
  virtual void SetPlayCursor(const EmitterHandle&, float) {}
  // Fades out to stopped, freeing its voice slot.
  virtual void Stop(const EmitterHandle&, float) {}
  // A playing voice fades out to paused.
  virtual void Pause(const EmitterHandle&, float) {}
  // True when the current or requested state is playing.
  virtual bool IsPlaying(const EmitterHandle&) { return false; }
  // True when stopped, or for an invalid handle.
  virtual bool IsDone(const EmitterHandle&) { return true; }
  virtual void SetPosition(const EmitterHandle&, float, float, float) {}
  virtual void SetGain(const EmitterHandle&, float, float) {}
  virtual void SetLoop(const EmitterHandle&, bool) {}
  virtual void SetEmitterParameter(const EmitterHandle&, int32_t, float) {}
  // The voice's group index, 0 when the voice is not found.
  virtual int32_t GetGroupOf(const EmitterHandle&) { return 0; }

  // Every voice of the group stops, as Stop does; an unknown group changes nothing.
  virtual void StopGroup(const char*, float) {}
  // Every playing voice of the group pauses.
  virtual void PauseGroup(const char*, float) {}
  // Every paused voice of the group plays again, fading in to full gain.
  virtual void ResumeGroup(const char*, float) {}
  virtual void SetGroupGain(const char*, float, float) {}
  // The group's gain, 0 for an unknown group.
  virtual float GetGroupGain(const char*) { return 0.0f; }
  // The master group's gain, clamped to 0..1.
  virtual void SetMasterGain(float, float) {}
  virtual float GetMasterGain() { return 0.0f; }

  // Installs the effect on the bus (the caller keeps it); false when the bus cannot take it.
  virtual bool SetBusDSP(const char*, BusEffect*) { return false; }
  virtual bool ClearBusDSP(const char*) { return false; }
  // Routing of `bus` into `target`: mode 0 fades the dry gain, 1 the wet gain, 2 both, over 0.05 s.
  virtual void SetRoutingVolumeFade(const char*, const char*, int32_t, float, float) {}
  // Attaches the generator (the caller keeps it) to "AUX1" or "AUX2"; false when refused.
  virtual bool AttachGeneratorToBus(Generator*, const char*) { return false; }
  virtual void DetachGenerator(Generator*) {}

  // The first group whose name equals `name` over at most 31 characters, ignoring ASCII case; -1
  // when there is none or for null.
  virtual int32_t GetGroupIndex(const char* name);
  // Replaces the group at the index (0 is the master group).
  virtual int32_t SetGroup(int32_t index, const GroupDescription& group);
  // The new group's index, or -1 when the group table refuses it.
  virtual int32_t AddGroup(const GroupDescription& group);
  // The first bank whose label equals `label` ignoring ASCII case; -1 when none or for null.
  virtual int32_t GetPriorityBankIndex(const char* label);
  // Replaces the bank at the index (0 is the default bank).
  virtual int32_t SetPriorityBank(int32_t index, const PriorityBankDescription& bank);
  // The new bank's index, or -1.
  virtual int32_t AddPriorityBank(const PriorityBankDescription& bank);
};

// Makes the engine a first GetWuxEngine asks for.
using EngineMaker = WuxEngine* (*)();
// The engine's own maker.
WuxEngine* MakeEngine();
// Puts another maker behind the accessor (a test's fake engine); null restores MakeEngine. Takes
// effect at the next creation.
void SetEngineMaker(EngineMaker maker);

}  // namespace wux

// The accessor: makes the facade on first use, then answers the same object until
// wux::WuxEngine::ReleaseEngine. Not locked: the first call comes before other threads use it.
wux::WuxEngine* GetWuxEngine();
// The engine if the accessor has made one, else null (never makes one).
wux::WuxEngine* PeekWuxEngine();

// The host's memory functions, which the host defines: every block of the engine comes from
// them (size, memory hint, source file, function name), or from the size-only form, and goes
// back through the free function. The host installs them with wux::SetAllocHooks.
void* SoundAllocHook(size_t size, int hint, const char* file, const char* function);
void* SoundAllocHookSimple(size_t size);
void SoundFreeHook(void* block);
