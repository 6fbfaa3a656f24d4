#include "libs/wux1.1/src/wux_engine_core.h"

#include <cmath>
#include <cstdio>

#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"
#include "libs/wux1.1/src/wux_time.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_engine_core";

WuxEngineCore* g_engine = nullptr;

double MonotonicClock(void*) { return GetTime(); }

void EmitterThreadEntry(void* engine, int32_t) { static_cast<WuxEngineCore*>(engine)->EmitterThreadStep(); }
void SourceThreadEntry(void* engine, int32_t) { static_cast<WuxEngineCore*>(engine)->UpdateSources(); }

// Holds a reader side for the scope.
class ReadGuard {
 public:
  explicit ReadGuard(RWLock& lock) : lock_(lock) { lock_.ReadLock(); }
  ~ReadGuard() { lock_.ReadUnlock(); }

 private:
  RWLock& lock_;
};

}  // namespace

EngineCell WuxEngineInternal::cell{nullptr};

// Fades

float Fade::Value() const {
  if (elapsed >= duration) return to;
  if (duration > 0.0f) return from + elapsed * (to - from) / duration;
  return from;
}

void Fade::Restart(float target, float seconds) {
  from = Value();
  to = target;
  elapsed = 0.0f;
  duration = seconds;
  done = false;
}

void Fade::Set(float fromValue, float toValue, float seconds, bool isDone) {
  from = fromValue;
  to = toValue;
  elapsed = 0.0f;
  duration = seconds;
  done = isDone;
}

void Fade::Advance(float dt) {
  if (elapsed < duration) {
    elapsed += dt;
  } else {
    done = true;
  }
}

// Objects and handles

void HandledObject::AddRef() {
  MutexLock lock(mutex);
  ++refCount_;
}

void HandledObject::Release() {
  MutexLock lock(mutex);
  if (refCount_ > 0) --refCount_;
}

int32_t HandledObject::RefCount() {
  MutexLock lock(mutex);
  return refCount_;
}

void Handle::Bind(uint64_t id, int32_t generation, int32_t slot, HandledObject* object, const EngineCell* cell) {
  idLow_ = static_cast<uint32_t>(id);
  idHigh_ = static_cast<uint32_t>(id >> 32);
  generation_.store(generation, std::memory_order_relaxed);
  slot_ = slot;
  cachedObject_ = object;
  object_ = object;
  cell_ = cell;
}

void Handle::CopyFields(const Handle& other) {
  idLow_ = other.idLow_;
  idHigh_ = other.idHigh_;
  generation_.store(other.generation_.load(std::memory_order_relaxed), std::memory_order_relaxed);
  slot_ = other.slot_;
  cachedObject_ = other.cachedObject_;
  cell_ = other.cell_;
  object_ = other.object_;
}

namespace {

void AddDataRef(WuxEngineInternal* engine, const Handle& handle) {
  if (!engine || !handle.IsValid()) return;
  ReadGuard guard(engine->dataLock);
  if (DataObj* source = engine->FindDataSource(handle)) source->AddRef();
}

void ReleaseDataRef(WuxEngineInternal* engine, const Handle& handle) {
  if (!engine || !handle.IsValid()) return;
  ReadGuard guard(engine->dataLock);
  if (DataObj* source = engine->FindDataSource(handle)) {
    source->Release();
    engine->QueueReleaseCheck(source);
  }
}

void AddEmitterRef(WuxEngineInternal* engine, const Handle& handle) {
  if (!engine || !handle.IsValid()) return;
  ReadGuard guard(engine->emitterLock);
  if (EmitterObj* emitter = engine->FindEmitter(handle)) emitter->AddRef();
}

void ReleaseEmitterRef(WuxEngineInternal* engine, const Handle& handle) {
  if (!engine || !handle.IsValid()) return;
  ReadGuard guard(engine->emitterLock);
  if (EmitterObj* emitter = engine->FindEmitter(handle)) emitter->Release();
}

}  // namespace

DataHandle::DataHandle(const DataHandle& other) : Handle() {
  CopyFields(other);
  AddDataRef(Engine(), *this);
}

DataHandle& DataHandle::operator=(const DataHandle& other) {
  if (this == &other) return *this;
  ReleaseDataRef(Engine(), *this);
  CopyFields(other);
  AddDataRef(Engine(), *this);
  return *this;
}

DataHandle::~DataHandle() { ReleaseDataRef(Engine(), *this); }

EmitterHandle::EmitterHandle(const EmitterHandle& other) : Handle() {
  CopyFields(other);
  AddEmitterRef(Engine(), *this);
}

EmitterHandle& EmitterHandle::operator=(const EmitterHandle& other) {
  if (this == &other) return *this;
  ReleaseEmitterRef(Engine(), *this);
  CopyFields(other);
  AddEmitterRef(Engine(), *this);
  return *this;
}

EmitterHandle::~EmitterHandle() { ReleaseEmitterRef(Engine(), *this); }

// Lookups

namespace {

template <typename Object, typename Map>
Object* Find(WuxEngineInternal& engine, const Handle& handle, Map& main, Map& pending, RWLock& pendingLock) {
  if (!handle.IsValid()) return nullptr;
  int32_t generation = 0;
  int32_t slot = 0;
  handle.GetCacheKey(&generation, &slot);
  if (slot >= 0 && slot < 16 && handle.GetCachedObject() &&
      generation == engine.generations[slot].load(std::memory_order_acquire)) {
    return static_cast<Object*>(handle.GetCachedObject());
  }
  Object* found = nullptr;
  auto it = main.find(handle.GetId());
  if (it != main.end()) {
    found = it->second;
  } else {
    pendingLock.ReadLock();
    auto pendingIt = pending.find(handle.GetId());
    if (pendingIt != pending.end()) found = pendingIt->second;
    pendingLock.ReadUnlock();
  }
  if (found) {
    handle.SetCacheKey(engine.generations[found->cacheSlot].load(std::memory_order_acquire), found->cacheSlot);
  }
  return found;
}

}  // namespace

DataObj* WuxEngineInternal::FindDataSource(const Handle& handle) {
  return Find<DataObj>(*this, handle, dataSources, pendingDataSources, pendingDataLock);
}

EmitterObj* WuxEngineInternal::FindEmitter(const Handle& handle) {
  return Find<EmitterObj>(*this, handle, emitters, pendingEmitters, pendingEmitterLock);
}

void WuxEngineInternal::BindNew(HandledObject* object, uint64_t* nextId, Handle* handle) {
  object->id = *nextId;
  const int32_t slot = nextSlot.fetch_add(1) & 15;
  object->cacheSlot = slot;
  handle->Bind(object->id, generations[slot].load(std::memory_order_acquire), slot, object, &cell);
}

// The engine

WuxEngineInternal::WuxEngineInternal() {
  GroupRecord master;
  master.index = 0;
  std::snprintf(master.name, sizeof(master.name), "%s", "master");
  master.gainFade.Set(1.0f, 1.0f, 0.0f, false);
  master.pitchFade.Set(1.0f, 1.0f, 0.0f, false);
  groups.push_back(master);

  auto* bank = new PriorityBank;
  bank->label = "default";
  bank->threshold = INT32_MIN + 1;
  bank->maxPlaybacks = 32;
  bank->behaviour = kStealNothing;
  bank->entries.reserve(32);
  banks.reserve(32);
  banks.push_back(bank);

  static const float kFloatDefaults[kGlobal3DCount] = {1.0f,  343.3f, 0, 0,      0,     0,    0,   0.96f, 0.355f,
                                                       0.555f, 40.0f, -0.5f, -0.1f, 0, 0.025f, 5.0f, 1.0f,
                                                       0,      3.0f,  12.0f, 6.0f,  0, 0.2f,   1500.0f, 1.0f};
  for (int i = 0; i < kGlobal3DCount; ++i) global3D.values[i][0] = kFloatDefaults[i];
  global3D.ints[kDistanceModel] = 1;
  global3D.ints[kEnhanced3D] = 0;
  removals.reserve(128);
}

WuxEngineInternal::~WuxEngineInternal() {
  // Sources take their emitters with them; emitters of no source do not exist.
  std::vector<DataObj*> sources;
  for (auto& [id, source] : dataSources) sources.push_back(source);
  for (auto& [id, source] : pendingDataSources) sources.push_back(source);
  dataSources.clear();
  pendingDataSources.clear();
  for (DataObj* source : sources) {
    generations[source->cacheSlot].fetch_add(1);
    DestroyDataSource(source);
  }
  std::vector<EmitterObj*> orphans;
  for (auto& [id, emitter] : emitters) orphans.push_back(emitter);
  for (auto& [id, emitter] : pendingEmitters) orphans.push_back(emitter);
  emitters.clear();
  pendingEmitters.clear();
  for (EmitterObj* emitter : orphans) DestroyEmitter(emitter, false);
  for (PriorityBank* bank : banks) delete bank;
  notifications.clear();
  if (ownsDriver) delete driver;
}

void WuxEngineInternal::EmitterThreadStep() {
  const double now = clock ? clock(clockContext) : GetTime();
  double dt = now - previousTick;
  if (dt < 0.0) dt = 0.0;
  previousTick = now;
  UpdateEmitters(static_cast<float>(dt));
}

WuxEngineCore* WuxEngineCore::Get() {
  if (!g_engine) {
    g_engine = new WuxEngineCore;
    g_engine->internal_ = new WuxEngineInternal;
    WuxEngineInternal::cell.store(g_engine->internal_, std::memory_order_release);
  }
  return g_engine;
}

void WuxEngineCore::ReleaseEngine() {
  if (!g_engine) return;
  WuxEngineInternal* internal = g_engine->internal_;
  if (internal) {
    delete internal->emitterThread;
    internal->emitterThread = nullptr;
    delete internal->sourceThread;
    internal->sourceThread = nullptr;
    WuxEngineInternal::cell.store(nullptr, std::memory_order_release);
    g_engine->internal_ = nullptr;
    delete internal;
  }
  delete g_engine;
  g_engine = nullptr;
}

bool WuxEngineCore::Initialize() {
  if (!internal_) return false;
  if (internal_->initialised) return internal_->driver != nullptr;
  Driver* driver = internal_->driver ? internal_->driver : CreateDriver();
  if (!internal_->driver && driver) internal_->ownsDriver = true;
  if (!driver) std::fprintf(stderr, "wux: no output driver, the audio engine stays silent\n");
  return InitializeWithDriver(driver, true);
}

bool WuxEngineCore::InitializeWithDriver(Driver* driver, bool startThreads) {
  if (!internal_ || internal_->initialised) return internal_ && internal_->driver;
  internal_->initialised = true;
  internal_->driver = driver;
  internal_->RegisterDefaultFactories();
  internal_->previousTick = internal_->clock ? internal_->clock(internal_->clockContext) : GetTime();
  if (startThreads) {
    internal_->emitterThread = new WuxThread(EmitterThreadEntry, this, 0, "WuxEngine::UpdateEmitters");
    internal_->sourceThread = new WuxThread(SourceThreadEntry, this, 0, "WuxEngine::UpdateSources");
  }
  return driver != nullptr;
}

bool WuxEngineCore::HasDriver() const { return internal_ && internal_->driver; }

void WuxEngineCore::SetClock(double (*now)(void* context), void* context) {
  if (!internal_) return;
  internal_->clock = now ? now : MonotonicClock;
  internal_->clockContext = context;
}

void WuxEngineCore::UpdateEmitters(float dt) {
  if (internal_) internal_->UpdateEmitters(dt);
}
void WuxEngineCore::UpdateSources() {
  if (internal_) internal_->UpdateSources();
}
void WuxEngineCore::EmitterThreadStep() {
  if (internal_) internal_->EmitterThreadStep();
}

// Sounds

void WuxEngineCore::LoadSound(DataHandle& out, const SoundLoadParams& params) {
  out = DataHandle();
  if (!internal_) return;
  const int32_t flags = params.loadingMode;
  if (flags & kLoadAsync) {
    out = internal_->LoadDataSourceAsync(params.streamType, params.streamParameter, params.decoderType, nullptr,
                                         params.groupIndex, flags & 0xffff);
  } else {
    out = internal_->LoadDataSource(params.streamType, params.streamParameter, params.decoderType, nullptr,
                                    params.groupIndex);
    if (flags & 1) {
      out = internal_->ConvertToRamBufferSource(out);
    } else if (flags == kLoadAndDecode) {
      out = internal_->ConvertToRawSource(out);
    }
  }
  if (!out.IsValid()) return;
  ReadGuard guard(internal_->dataLock);
  if (DataObj* source = internal_->FindDataSource(out)) {
    MutexLock lock(source->mutex);
    source->userValue = params.soundIndex;
  }
}

DataHandle WuxEngineCore::LoadDataSource(int32_t streamIndex, const void* streamParams, int32_t decoderIndex,
                                         const void* decoderParams, int32_t group) {
  if (!internal_) return DataHandle();
  return internal_->LoadDataSource(streamIndex, streamParams, decoderIndex, decoderParams, group);
}

DataHandle WuxEngineCore::LoadDataSourceAsync(int32_t streamIndex, const void* streamParams, int32_t decoderIndex,
                                              const void* decoderParams, int32_t group, int32_t mode) {
  if (!internal_) return DataHandle();
  return internal_->LoadDataSourceAsync(streamIndex, streamParams, decoderIndex, decoderParams, group, mode);
}

DataHandle WuxEngineCore::ConvertToRawSource(const DataHandle& source) {
  return internal_ ? internal_->ConvertToRawSource(source) : DataHandle();
}

DataHandle WuxEngineCore::ConvertToRamBufferSource(const DataHandle& source) {
  return internal_ ? internal_->ConvertToRamBufferSource(source) : DataHandle();
}

int32_t WuxEngineCore::GetDataSourceGroup(const DataHandle& handle) {
  if (!internal_ || !handle.IsValid()) return -1;
  ReadGuard guard(internal_->dataLock);
  DataObj* source = internal_->FindDataSource(handle);
  if (!source) return -1;
  MutexLock lock(source->mutex);
  return source->userValue;
}

float WuxEngineCore::GetDuration(const DataHandle& handle) {
  if (!internal_ || !handle.IsValid()) return 0.0f;
  ReadGuard guard(internal_->dataLock);
  DataObj* source = internal_->FindDataSource(handle);
  if (!source) return 0.0f;
  {
    MutexLock lock(source->stateMutex);
    if (source->state != kDataReady) return 0.0f;
  }
  MutexLock lock(source->mutex);
  if (source->format.sampleRate <= 0 || source->format.frames <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(source->format.frames) / source->format.sampleRate);
}

int32_t WuxEngineCore::GetEmittersOf(const DataHandle& handle, EmitterHandle* out, int32_t maximum) {
  if (!internal_ || !handle.IsValid() || !out || maximum < 1) return 0;
  ReadGuard guard(internal_->dataLock);
  DataObj* source = internal_->FindDataSource(handle);
  if (!source) return 0;
  int32_t count = 0;
  auto collect = [&](std::map<uint64_t, EmitterObj*, WuxEngineInternal::IdOrder>& map) {
    for (auto& [id, emitter] : map) {
      if (count >= maximum) return;
      if (emitter->data != source) continue;
      EmitterHandle found;
      found.Bind(emitter->id, internal_->generations[emitter->cacheSlot].load(), emitter->cacheSlot, emitter,
                 &WuxEngineInternal::cell);
      emitter->AddRef();  // for `found`, released when it goes
      out[count++] = found;
    }
  };
  ReadGuard emitterGuard(internal_->emitterLock);
  collect(internal_->emitters);
  ReadGuard pendingGuard(internal_->pendingEmitterLock);
  collect(internal_->pendingEmitters);
  return count;
}

// Voices

void WuxEngineCore::CreateEmitterFor(EmitterHandle& out, const DataHandle& source, const EmitterParams& params,
                                     const EmitterOptions& options) {
  out = EmitterHandle();
  if (!internal_ || !source.IsValid()) return;
  out = internal_->CreateEmitter(source, params, options);
}

void WuxEngineCore::GetDataSourceOf(DataHandle& out, const EmitterHandle& handle) {
  out = DataHandle();
  if (!internal_ || !handle.IsValid()) return;
  uint64_t id = 0;
  {
    ReadGuard guard(internal_->emitterLock);
    EmitterObj* emitter = internal_->FindEmitter(handle);
    if (!emitter || !emitter->data) return;
    id = emitter->data->id;
  }
  // Generation 0 and no cached pointer: the first use goes through the map.
  DataHandle result;
  result.Bind(id, 0, 0, nullptr, &WuxEngineInternal::cell);
  ReadGuard guard(internal_->dataLock);
  if (DataObj* data = internal_->FindDataSource(result)) data->AddRef();
  out = result;  // adds the caller's reference; `result` drops its own
}

// Runs `action` on the emitter under the emitter map's read lock and the emitter's mutex.
template <typename Action>
static void WithEmitter(WuxEngineInternal* engine, const EmitterHandle& handle, Action action) {
  if (!engine || !handle.IsValid()) return;
  ReadGuard guard(engine->emitterLock);
  EmitterObj* emitter = engine->FindEmitter(handle);
  if (!emitter) return;
  MutexLock lock(emitter->mutex);
  action(*emitter);
}

void WuxEngineCore::Play(const EmitterHandle& handle, bool loop, float fadeIn) {
  if (!internal_ || !handle.IsValid()) return;
  ReadGuard guard(internal_->emitterLock);
  EmitterObj* emitter = internal_->FindEmitter(handle);
  if (!emitter) return;
  {
    MutexLock lock(emitter->mutex);
    if (emitter->decoderType == kDecoderInteractiveMusic) {
      emitter->startSegment.clear();
      loop = false;
    }
  }
  internal_->PlayEmitter(emitter, loop, fadeIn);
}

void WuxEngineCore::PlayFromSegment(const EmitterHandle& handle, const char* segment, float fadeIn) {
  if (!internal_ || !handle.IsValid()) return;
  ReadGuard guard(internal_->emitterLock);
  EmitterObj* emitter = internal_->FindEmitter(handle);
  if (!emitter) return;
  {
    MutexLock lock(emitter->mutex);
    if (emitter->decoderType != kDecoderInteractiveMusic) return;
    emitter->startSegment = segment ? segment : "";
  }
  internal_->PlayEmitter(emitter, false, fadeIn);
}

void WuxEngineCore::Stop(const EmitterHandle& handle, float fadeOut) {
  if (!internal_ || !handle.IsValid()) return;
  ReadGuard guard(internal_->emitterLock);
  if (EmitterObj* emitter = internal_->FindEmitter(handle)) internal_->StopEmitter(emitter, fadeOut);
}

void WuxEngineCore::Pause(const EmitterHandle& handle, float fadeOut) {
  WithEmitter(internal_, handle, [&](EmitterObj& e) { e.RequestPause(fadeOut); });
}

void WuxEngineCore::SetGain(const EmitterHandle& handle, float gain, float fade) {
  WithEmitter(internal_, handle, [&](EmitterObj& e) {
    e.baseGain = gain;
    e.userGain.Restart(gain, fade);
  });
}

void WuxEngineCore::SetLoop(const EmitterHandle& handle, bool loop) {
  WithEmitter(internal_, handle, [&](EmitterObj& e) { e.requestedLoop = loop; });
}

void WuxEngineCore::SetPlayCursor(const EmitterHandle& handle, float seconds) {
  WithEmitter(internal_, handle, [&](EmitterObj& e) {
    e.pendingPosition = seconds;
    e.positionPending = true;
  });
}

bool WuxEngineCore::IsPlaying(const EmitterHandle& handle) {
  bool playing = false;
  WithEmitter(internal_, handle,
              [&](EmitterObj& e) { playing = e.current == kStatePlaying || e.requested == kStatePlaying; });
  return playing;
}

bool WuxEngineCore::IsDone(const EmitterHandle& handle) {
  bool done = true;
  WithEmitter(internal_, handle, [&](EmitterObj& e) {
    done = (e.current == kStateInitial && e.requested == kStateInitial) ||
           (e.current == kStateStopped && e.requested == kStateStopped);
  });
  return done;
}

int32_t WuxEngineCore::GetGroupOf(const EmitterHandle& handle) {
  int32_t group = 0;
  WithEmitter(internal_, handle, [&](EmitterObj& e) { group = e.group; });
  return group;
}

void WuxEngineCore::SetPosition(const EmitterHandle& handle, float x, float y, float z) {
  WithEmitter(internal_, handle, [&](EmitterObj& e) {
    e.source3D.position[0] = x;
    e.source3D.position[1] = y;
    e.source3D.position[2] = z;
    e.source3D.changed[kSourcePosition] = true;
  });
}

void WuxEngineCore::SetEmitterParameter(const EmitterHandle& handle, int32_t number, float value) {
  if (number != kSourceRelative) return;
  WithEmitter(internal_, handle, [&](EmitterObj& e) {
    e.source3D.mode = static_cast<int32_t>(value);
    e.source3D.changed[kSourceRelative] = true;
  });
}

// Buses and 3D

void WuxEngineCore::SetRoutingVolume(const char* sourceBus, const char* targetBus, int32_t mode, float dry, float wet,
                                     float fade) {
  if (!internal_ || !sourceBus || !targetBus) return;
  BusRoutingChange change;
  std::snprintf(change.sourceBus, sizeof(change.sourceBus), "%s", sourceBus);
  std::snprintf(change.targetBus, sizeof(change.targetBus), "%s", targetBus);
  change.mode = mode;
  change.dryGain = dry;
  change.wetGain = wet;
  change.fadeSeconds = fade;
  MutexLock lock(internal_->engineMutex);
  internal_->routingChanges.push_back(change);
}

void WuxEngineCore::SetRoutingVolumeFade(const char* sourceBus, const char* targetBus, int32_t mode, float dry,
                                         float wet) {
  SetRoutingVolume(sourceBus, targetBus, mode, dry, wet, 0.05f);
}

void WuxEngineCore::SetListenerPosition(float x, float y, float z) {
  if (!internal_) return;
  MutexLock lock(internal_->engineMutex);
  float* v = internal_->global3D.values[kListenerPosition];
  v[0] = x;
  v[1] = y;
  v[2] = z;
  internal_->global3D.changed[kListenerPosition] = true;
}

void WuxEngineCore::SetListenerOrientation(float lookX, float lookY, float lookZ, float upX, float upY, float upZ) {
  if (!internal_) return;
  MutexLock lock(internal_->engineMutex);
  float* v = internal_->global3D.values[kListenerOrientation];
  const float values[6] = {lookX, lookY, lookZ, upX, upY, upZ};
  for (int i = 0; i < 6; ++i) v[i] = values[i];
  internal_->global3D.changed[kListenerOrientation] = true;
}

void WuxEngineCore::Set3DParameterFloat(int32_t number, float value) {
  if (!internal_) return;
  const bool floatParam = number == kDopplerFactor || number == kSpeedOfSound || (number >= 7 && number <= 24);
  if (!floatParam) return;
  MutexLock lock(internal_->engineMutex);
  internal_->global3D.values[number][0] = value;
  internal_->global3D.changed[number] = true;
}

void WuxEngineCore::Set3DParameterInt(int32_t number, int32_t value) {
  if (!internal_ || (number != kDistanceModel && number != kEnhanced3D)) return;
  MutexLock lock(internal_->engineMutex);
  internal_->global3D.ints[number] = value;
  internal_->global3D.changed[number] = true;
}

}  // namespace wux
