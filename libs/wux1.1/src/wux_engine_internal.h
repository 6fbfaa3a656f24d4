#pragma once

// The audio engine's internals: the objects behind the handles, the maps and locks that keep
// them, the group table, the priority banks and the 3D values, and the two update ticks. The
// facade (wux_engine_core.h) is the only user outside the engine's own files and its tests.
//
// Lock order: a main map's lock before its pending map's; map locks before the bank manager's
// mutex; that before an object's mutex. The engine mutex is never held while a map lock is taken.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "libs/wux1.1/src/wux.h"
#include "libs/wux1.1/src/wux_decoder.h"
#include "libs/wux1.1/src/wux_driver_callback_template.h"
#include "libs/wux1.1/src/wux_mutex_pthread.h"
#include "libs/wux1.1/src/wux_stream.h"

namespace wux {

class WuxThread;
class PriorityBank;

// A gain or pitch moving linearly from `from` to `to` over `duration` seconds.
struct Fade {
  float from = 1.0f;
  float to = 1.0f;
  float elapsed = 0.0f;
  float duration = 0.0f;
  bool done = false;

  float Value() const;
  // From the present value to a new target.
  void Restart(float target, float seconds);
  void Set(float fromValue, float toValue, float seconds, bool isDone);
  void Advance(float dt);
};

// How an emitter's driver source queues its buffers.
struct BufferSettings {
  int32_t count = 3;
  int32_t milliseconds = 250;
};

using EngineCell = std::atomic<WuxEngineInternal*>;

// The common part of data sources and emitters.
class EngineObject : public HandledObject {
 public:
  void AddRef() override;
  void Release() override;
  int32_t RefCount();
  int32_t RefCountLocked() const { return refCount_; }

  uint64_t id = 0;
  int32_t cacheSlot = 0;
  Mutex mutex;  // every field the update threads also read

 protected:
  int32_t refCount_ = 0;
};

// Data-source states.
enum DataState : int32_t { kDataReady = 0, kDataLoading = 2, kDataFailed = -1 };

class DataObj : public EngineObject {
 public:
  int32_t group = 0;
  int32_t userValue = -1;
  AudioFormat format;
  StreamInterface* stream = nullptr;    // owned
  DecoderInterface* decoder = nullptr;  // owned
  std::vector<uint64_t> emitters;       // under `mutex`
  bool queued = false;                  // under the release-check queue's mutex
  int32_t state = kDataReady;           // under `stateMutex`
  int32_t asyncMode = 0;
  Mutex stateMutex;
};

// Emitter states (current: what the driver source reports; requested: what was asked).
enum EmitterState : int32_t { kStateError = -1, kStateInitial = 0, kStatePlaying = 1, kStatePaused = 2, kStateStopped = 3 };

// Called on the emitter thread with no engine lock held; codes 1 playing, 2 paused, 4 stopped or
// initial, 0 error.
using StateCallback = void (*)(const EmitterHandle* emitter, void* userData, int32_t code);

// What an emitter takes beyond EmitterParams: the state callback, the driver buffers and the cones.
struct EmitterOptions {
  StateCallback callback = nullptr;
  void* userData = nullptr;
  BufferSettings buffers;
  float innerConeAngle = 360.0f;
  float outerConeAngle = 360.0f;
  float outerConeGain = 0.0f;
};

// Per-emitter 3D values, by driver-source parameter number (SourceParameter).
constexpr int32_t kSource3DCount = 10;

struct Source3D {
  int32_t mode = 0;  // -1 not positioned, 0 world, 1 listener-relative
  float values[kSourceOuterConeGain + 1] = {};  // 1 to 6
  float position[3] = {};
  float velocity[3] = {};
  float direction[3] = {};
  bool changed[kSource3DCount] = {};
};

class EmitterObj : public EngineObject {
 public:
  // Applies a parameter set; takes the mutex itself.
  void SetDSPParameter(const EmitterParams& params, const EmitterOptions& options);
  // One tick's work; the caller holds the mutex.
  void Update(float dt);
  void RequestStop(float fadeOut);
  void RequestPause(float fadeOut);
  void RequestResume(float fadeIn);
  // The play request once the bank admitted the voice; the draws are made by the caller.
  void StartPlay(float fadeIn, float randomGainDraw, float randomPitchDraw);

  int64_t bytesPerSecond = 0;
  int64_t totalBytes = 0;
  int32_t group = 0;
  int32_t priority = 0;
  int32_t bank = 0;
  bool inBank = false;

  float sentGain = -1.0f;
  float computedGain = 1.0f;
  float groupGain = 1.0f;
  Fade userGain;
  Fade playFade;
  float baseGain = 1.0f;
  bool randomGain = false;
  float maxGainModifier = 1.0f;
  float minGainModifier = 1.0f;

  float sentPitch = -1.0f;
  float groupPitch = 1.0f;
  float computedPitch = 1.0f;
  Fade pitchFade;
  float basePitch = 1.0f;
  bool randomPitch = false;
  float maxPitchModifier = 0.0f;
  float minPitchModifier = 0.0f;

  bool appliedLoop = false;
  bool requestedLoop = false;
  double pendingPosition = 0.0;
  bool positionPending = false;

  int32_t current = kStateInitial;
  int32_t requested = kStateInitial;
  bool stateChanged = false;
  bool restart = false;

  BufferSettings buffers;
  Source3D source3D;
  std::string currentBus;
  std::string pendingBus;
  bool busPending = false;

  std::vector<uint8_t*> ring;
  int32_t ringIndex = 0;
  int32_t bufferBytes = 0;
  int32_t filled = 0;
  bool directCursor = false;

  DriverSource* driverSource = nullptr;
  StreamCursorInterface* streamCursor = nullptr;
  DecoderCursorInterface* cursor = nullptr;
  DataObj* data = nullptr;
  bool invalid = false;

  StateCallback callback = nullptr;
  void* callbackUserData = nullptr;
  int32_t decoderType = -1;
  std::string startSegment;

  // Steps of Update and creation, under the mutex.
  void Feed(float dt);
  void Push3D();
  void SetupRing();
};

// A group record; index -1 marks an unused one.
struct GroupRecord {
  int32_t index = -1;
  float gain = 1.0f;
  int32_t parent = -1;
  char name[32] = {};
  bool enabled = true;
  Fade gainFade;
  float pitch = 1.0f;
  Fade pitchFade;
  float effectiveGain = 1.0f;
  float effectivePitch = 1.0f;
};

// Global 3D parameter numbers.
enum Global3DParam : int32_t {
  kDopplerFactor = 0,
  kSpeedOfSound = 1,
  kDistanceModel = 2,
  kEnhanced3D = 3,
  kListenerPosition = 4,
  kListenerVelocity = 5,
  kListenerOrientation = 6,
  kGlobal3DCount = 25,
};

struct Global3D {
  float values[kGlobal3DCount][6] = {};  // integers (2, 3) are kept in `ints`
  int32_t ints[kGlobal3DCount] = {};
  bool changed[kGlobal3DCount] = {};
};

// The gain a distance model gives; 1 wherever the model's terms do not make sense.
float DistanceGain(int32_t model, float distance, float reference, float maximum, float rolloff);

class PriorityBank {
 public:
  struct Entry {
    EmitterObj* emitter;
    PriorityBank* child;
    int32_t priority;
  };

  std::string label;
  int32_t threshold = 0;
  int32_t maxPlaybacks = 32;
  int32_t behaviour = kStealNothing;
  PriorityBank* parent = nullptr;
  bool overridePriority = false;
  int32_t parentPriority = 0;
  std::vector<Entry> entries;
};

class WuxEngineInternal {
 public:
  WuxEngineInternal();
  ~WuxEngineInternal();

  // Factory tables.
  using StreamFactory = StreamInterface* (*)(const void* parameters);
  using DecoderFactory = DecoderInterface* (*)(const void* parameters);
  static constexpr int kMaxFactories = 32;
  void RegisterStreamFactory(StreamFactory factory);
  void RegisterDecoderFactory(DecoderFactory factory);
  void RegisterDefaultFactories();

  // Lookups; the caller holds the read lock of the kind's main map.
  DataObj* FindDataSource(const Handle& handle);
  EmitterObj* FindEmitter(const Handle& handle);
  // The engine's side of handles.
  enum HandleKind : uint8_t { kDataKind = 0, kEmitterKind = 1 };
  static void BindHandle(Handle& handle, uint64_t id, int32_t generation, int32_t slot, HandledObject* object,
                         HandleKind kind);
  static void GetCacheKey(const Handle& handle, int32_t* generation, int32_t* slot);
  static void SetCacheKey(const Handle& handle, int32_t generation, int32_t slot);
  static void TakeReference(const Handle& handle);
  static void DropReference(const Handle& handle);

  // Loading.
  DataHandle LoadDataSource(int32_t streamIndex, const void* streamParams, int32_t decoderIndex,
                            const void* decoderParams, int32_t group);
  DataHandle LoadDataSourceAsync(int32_t streamIndex, const void* streamParams, int32_t decoderIndex,
                                 const void* decoderParams, int32_t group, int32_t mode);
  DataHandle ConvertToRawSource(const DataHandle& source);
  DataHandle ConvertToRamBufferSource(const DataHandle& source);
  // Makes a ready source of the parts (both deleted on failure).
  DataHandle AdoptSource(StreamInterface* stream, DecoderInterface* decoder, int32_t group, const char* label);
  DataHandle Admit(DataObj* source);
  void QueueReleaseCheck(DataObj* source);
  void UpdateSources();

  // Emitters.
  EmitterHandle CreateEmitter(const DataHandle& source, const EmitterParams& params, const EmitterOptions& options);
  // Under the emitter map's read lock; takes the bank mutex before the emitter's.
  void PlayEmitter(EmitterObj* emitter, bool loop, float fadeIn);
  void StopEmitter(EmitterObj* emitter, float fadeOut);
  void UpdateEmitters(float dt);
  // The emitter thread's step: dt from the engine clock.
  void EmitterThreadStep();

  // Groups, under the engine mutex.
  int32_t FindGroupLocked(const char* name) const;
  bool GroupUsedLocked(int32_t index) const;
  bool BelongsToGroupLocked(int32_t group, int32_t wanted) const;
  void UpdateGroupsLocked(float dt);
  void GroupChainLocked(int32_t group, float* gain, float* pitch) const;
  enum GroupAction { kGroupStop, kGroupPause, kGroupResume };
  void ForEachEmitterOfGroup(const char* name, GroupAction action, float fade);

  // Banks, under the bank mutex.
  bool BankInsert(PriorityBank* bank, EmitterObj* emitter, PriorityBank* child, int32_t priority);
  bool BankRemove(PriorityBank* bank, EmitterObj* emitter, bool stop, bool upward, bool downward);
  void BankSweep(PriorityBank* bank);
  float EstimateDistanceGain(EmitterObj* emitter);
  PriorityBank* BankAt(int32_t index);
  // Whether the bank and every ancestor would take the priority (threshold and room or a victim).
  bool BankWouldAdmit(PriorityBank* bank, EmitterObj* emitter, int32_t priority);
  PriorityBank::Entry* ChooseVictim(PriorityBank* bank, EmitterObj* emitter, int32_t priority);

  void Push3DLocked();

  // Creation common to both kinds.
  void BindNew(EngineObject* object, uint64_t id, Handle* handle, HandleKind kind);
  void DestroyDataSource(DataObj* source);
  // `unlink`: remove the id from its data source's list (false while the source itself is destroyed).
  void DestroyEmitter(EmitterObj* emitter, bool unlink);

  static EngineCell cell;  // the handles' way to the engine
  // The engine behind a handle, null when it is gone (or another engine took its place).
  static WuxEngineInternal* EngineOf(const Handle& handle);
  static std::atomic<uint32_t> nextSerial;
  const uint32_t serial = nextSerial.fetch_add(1) + 1;

  DriverCallback* driver = nullptr;
  bool ownsDriver = false;  // made by Initialize: the facade destroys it
  double (*clock)(void* context) = nullptr;
  void* clockContext = nullptr;
  double previousTick = 0.0;

  // Ids ordered by their high word as a signed number, then their low word as an unsigned one:
  // exactly the order of the ids read as signed 64-bit numbers, which one compare gives.
  struct IdOrder {
    bool operator()(uint64_t a, uint64_t b) const { return static_cast<int64_t>(a) < static_cast<int64_t>(b); }
  };
  std::map<uint64_t, DataObj*, IdOrder> dataSources;
  std::map<uint64_t, DataObj*, IdOrder> pendingDataSources;
  std::map<uint64_t, EmitterObj*, IdOrder> emitters;
  std::map<uint64_t, EmitterObj*, IdOrder> pendingEmitters;
  std::atomic<uint64_t> nextDataId{1};
  std::atomic<uint64_t> nextEmitterId{1};
  std::atomic<int32_t> generations[16] = {};
  std::atomic<int32_t> nextSlot{0};
  RWLock dataLock;
  RWLock pendingDataLock;
  RWLock emitterLock;
  RWLock pendingEmitterLock;

  Mutex engineMutex;  // groups, 3D values, routing changes, bus calls
  std::vector<GroupRecord> groups;
  Global3D global3D;
  struct RoutingRequest {
    std::string sourceBus;
    std::string targetBus;
    int32_t kind;
    float dry;
    float wet;
    float fade;
  };
  std::list<RoutingRequest> routingChanges;

  Mutex bankMutex;
  std::vector<PriorityBank*> banks;

  Mutex queueMutex;
  std::list<DataObj*> releaseQueue;

  StreamFactory streamFactories[kMaxFactories] = {};
  int32_t streamFactoryCount = 0;
  DecoderFactory decoderFactories[kMaxFactories] = {};
  int32_t decoderFactoryCount = 0;

  struct Notification {
    EmitterHandle emitter;
    StateCallback callback = nullptr;
    void* userData = nullptr;
    int32_t code = 0;
  };
  std::vector<EmitterObj*> removals;
  std::list<Notification> notifications;

  WuxThread* emitterThread = nullptr;
  WuxThread* sourceThread = nullptr;
  bool initialised = false;
};

// The largest decoded or in-memory copy of a sound the engine makes (a memory stream's size is 32-bit).
constexpr int64_t kMaxSoundBytes = int64_t{1} << 30;

// Whether a format can play: channels, a rate and a sample width.
bool FormatPlayable(const AudioFormat& format);

}  // namespace wux
