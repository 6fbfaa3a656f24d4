/*
 * Implements the engine behind the public calls: it resolves handles to sources and emitters,
 * passes loading and playback to WuxEngineInternal, and runs two background threads that step
 * emitters and sources. A handle carries an id, a cached pointer and a cache generation, so most
 * lookups can skip the id maps. Many setters only record a value or request under a mutex and
 * leave it for a later step. Map locks are taken before an object's own mutex, and the data map's
 * lock before the emitter map's. Shutdown ends the threads first, then cuts off the handles, and
 * only then frees the objects.
 */
#include "libs/wux1.1/src/wux_engine_core.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>

#include "libs/wux1.1/src/wux_driver_iphone_remoteio.h"
#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_minibus_system.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"
#include "libs/wux1.1/src/wux_time.h"

namespace wux {
namespace {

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
std::atomic<uint32_t> WuxEngineInternal::nextSerial{0};

// Fades

float Fade::Value() const {
  // This test comes first so that a zero duration yields the target at once and an overshoot of
  // elapsed is clamped. A fade from 0 to 1 over 2 seconds gives 0 + 0.5 * 1 / 2 = 0.25 after half
  // a second.
  if (elapsed >= duration) return to;
  if (duration > 0.0f) return from + elapsed * (to - from) / duration;
  return from;
}

void Fade::Restart(float target, float seconds) {
  // Must run before the other fields change, since Value() reads them. Starting from the present
  // level avoids a jump: a fade from 1 to 0 over 2 seconds that is restarted after 1 second
  // continues from 0.5.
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
  // The step that reaches the end does not set done; the next call does. With a duration of 0.1
  // and steps of 0.1, the first call brings elapsed to 0.1 and the second marks the fade done, so
  // the final value is seen for one step before that.
  if (elapsed < duration) {
    elapsed += dt;
  } else {
    done = true;
  }
}

// Objects and handles

void EngineObject::AddRef() {
  MutexLock lock(mutex);
  ++refCount_;
}

void EngineObject::Release() {
  MutexLock lock(mutex);
  // The count stops at zero, and reaching zero frees nothing here.
  if (refCount_ > 0) --refCount_;
}

int32_t EngineObject::RefCount() {
  MutexLock lock(mutex);
  return refCount_;
}

void WuxEngineInternal::BindHandle(Handle& handle, uint64_t id, int32_t generation, int32_t slot,
                                   HandledObject* object, HandleKind kind) {
  // Splits the 64-bit id into halves: 0x100000002 gives low 2 and high 1. Binding takes no
  // reference, so a caller that hands the handle out has to account for one itself.
  handle.idLow_ = static_cast<int32_t>(static_cast<uint32_t>(id));
  handle.idHigh_ = static_cast<int32_t>(static_cast<uint32_t>(id >> 32));
  handle.object_ = object;
  handle.generation_.store(generation, std::memory_order_relaxed);
  handle.slot_.store(slot, std::memory_order_relaxed);
  handle.cell_ = &cell;
  WuxEngineInternal* engine = cell.load(std::memory_order_acquire);
  // The serial ties the handle to the engine alive now. Without it, a handle kept across a restart
  // could match an id of the next engine.
  handle.engineSerial_ = engine ? engine->serial : 0;
  handle.kind_ = kind;
}

WuxEngineInternal* WuxEngineInternal::EngineOf(const Handle& handle) {
  WuxEngineInternal* engine = handle.cell_ ? handle.cell_->load(std::memory_order_acquire) : nullptr;
  // Yields null once the engine is gone or has been replaced, which turns reference changes
  // through old handles into no-ops.
  return engine && engine->serial == handle.engineSerial_ ? engine : nullptr;
}

void WuxEngineInternal::GetCacheKey(const Handle& handle, int32_t* generation, int32_t* slot) {
  *generation = handle.generation_.load(std::memory_order_relaxed);
  *slot = handle.slot_.load(std::memory_order_relaxed);
}

void WuxEngineInternal::SetCacheKey(const Handle& handle, int32_t generation, int32_t slot) {
  handle.generation_.store(generation, std::memory_order_relaxed);
  handle.slot_.store(slot, std::memory_order_relaxed);
}

void WuxEngineInternal::TakeReference(const Handle& handle) {
  // A handle without a cell belongs to no engine map, so its object is counted directly.
  if (!handle.cell_) {
    if (handle.object_) handle.object_->AddRef();
    return;
  }
  WuxEngineInternal* engine = EngineOf(handle);
  if (!engine || !handle.IsValid()) return;
  if (handle.kind_ == kDataKind) {
    // The read lock spans both the lookup and the AddRef, so no writer can take the source out of
    // the map between them.
    ReadGuard guard(engine->dataLock);
    if (DataObj* source = engine->FindDataSource(handle)) source->AddRef();
  } else {
    ReadGuard guard(engine->emitterLock);
    if (EmitterObj* emitter = engine->FindEmitter(handle)) emitter->AddRef();
  }
}

void WuxEngineInternal::DropReference(const Handle& handle) {
  if (!handle.cell_) {
    if (handle.object_) handle.object_->Release();
    return;
  }
  WuxEngineInternal* engine = EngineOf(handle);
  if (!engine || !handle.IsValid()) return;
  if (handle.kind_ == kDataKind) {
    ReadGuard guard(engine->dataLock);
    if (DataObj* source = engine->FindDataSource(handle)) {
      source->Release();
      // Only data sources are queued for a release check; an emitter's count is lowered and
      // nothing more happens here.
      engine->QueueReleaseCheck(source);
    }
  } else {
    ReadGuard guard(engine->emitterLock);
    if (EmitterObj* emitter = engine->FindEmitter(handle)) emitter->Release();
  }
}

void Handle::TakeReference() const { WuxEngineInternal::TakeReference(*this); }
void Handle::DropReference() const { WuxEngineInternal::DropReference(*this); }

// Lookups

namespace {

// Resolves a handle by its cached pointer while the slot's generation is unchanged, otherwise by
// id in the main map and then in the pending one. Raising a slot's generation therefore
// invalidates every pointer cached under that slot; other objects sharing it merely pay for a map
// lookup. The caller must already hold the main map's lock, as only the pending lock is taken
// here.
template <typename Object, typename Map>
Object* Find(WuxEngineInternal& engine, const Handle& handle, Map& main, Map& pending, RWLock& pendingLock) {
  if (!handle.IsValid()) return nullptr;
  int32_t generation = 0;
  int32_t slot = 0;
  WuxEngineInternal::GetCacheKey(handle, &generation, &slot);
  if (slot >= 0 && slot < 16 && handle.GetObject() &&
      generation == engine.generations[slot].load(std::memory_order_acquire)) {
    return static_cast<Object*>(handle.GetObject());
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
    // Refreshes the generation and slot only; the object pointer in the handle is left as it was.
    WuxEngineInternal::SetCacheKey(handle, engine.generations[found->cacheSlot].load(std::memory_order_acquire),
                                   found->cacheSlot);
  }
  return found;
}

}  // namespace

DataObj* WuxEngineInternal::FindDataSource(const Handle& handle) {
  // Besides shutting out handles of another engine, the kind test is what makes the static_cast in
  // Find valid, because the handle itself stores just a base pointer.
  if (handle.engineSerial_ != serial || handle.kind_ != kDataKind) return nullptr;
  return Find<DataObj>(*this, handle, dataSources, pendingDataSources, pendingDataLock);
}

EmitterObj* WuxEngineInternal::FindEmitter(const Handle& handle) {
  if (handle.engineSerial_ != serial || handle.kind_ != kEmitterKind) return nullptr;
  return Find<EmitterObj>(*this, handle, emitters, pendingEmitters, pendingEmitterLock);
}

void WuxEngineInternal::BindNew(EngineObject* object, uint64_t id, Handle* handle, HandleKind kind) {
  object->id = id;
  // Spreads objects over 16 slots by the low four bits of the counter: 15 gives slot 15, 16 gives
  // slot 0 again. Slots are shared, so a generation speaks for a group of objects and not for one.
  const int32_t slot = nextSlot.fetch_add(1) & 15;
  object->cacheSlot = slot;
  BindHandle(*handle, id, generations[slot].load(std::memory_order_acquire), slot, object, kind);
}

// The engine

WuxEngineInternal::WuxEngineInternal() {
  // Group 0 always exists and starts at neutral gain and pitch.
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
  // The table is indexed by parameter number and fills only the first component of each entry; the
  // integer parameters live in their own array below.
  for (int i = 0; i < kGlobal3DCount; ++i) global3D.values[i][0] = kFloatDefaults[i];
  global3D.ints[kDistanceModel] = 1;
  global3D.ints[kEnhanced3D] = 0;
  removals.reserve(128);
}

WuxEngineInternal::~WuxEngineInternal() {
  // Sources take their emitters with them; emitters of no source do not exist.
  std::vector<DataObj*> sources;
  // The pointers are copied out and the maps emptied first, so nothing is destroyed while a map is
  // being walked and no lookup can find a half-destroyed object.
  for (auto& [id, source] : dataSources) sources.push_back(source);
  for (auto& [id, source] : pendingDataSources) sources.push_back(source);
  dataSources.clear();
  pendingDataSources.clear();
  for (DataObj* source : sources) {
    // Raised before the source is destroyed, so that pointers cached under this slot stop
    // matching.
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
}

void WuxEngineInternal::EmitterThreadStep() {
  const double now = clock ? clock(clockContext) : GetTime();
  double dt = now - previousTick;
  // A clock that steps back counts as no time passed, yet its reading is still stored. After a
  // tick at 10.0, a reading of 9.5 gives 0, and the next one at 9.6 gives 0.1.
  if (dt < 0.0) dt = 0.0;
  previousTick = now;
  UpdateEmitters(static_cast<float>(dt));
}

// The bus mixer takes its own kinds of effects and generators: one adapter per object handed in.
struct WuxEngineCore::Adapters {
  class Effect : public DSP {
   public:
    // The effect is borrowed: deleting the adapter leaves it alive, so its owner must keep it
    // until it has been taken off the bus.
    explicit Effect(BusEffect* effect) : effect_(effect) {}
    void Process(const int32_t* in, int32_t* out, int frames, int) override { effect_->Process(in, out, frames); }
    // An effect that refuses the set-up stays unconfigured, so the mixer does not run it.
    int Setup(float sampleRate, int channels, int flag) override {
      if (effect_->Configure(sampleRate, channels, flag) == 0) return 0;
      return DSP::Setup(sampleRate, channels, flag);
    }
    int IsActive(int query) override { return effect_->Activity(query); }
    int WriteDescription(std::ostream& out) override {
      JsonWriter writer(out);
      return effect_->DebugDump(&writer);
    }

   private:
    BusEffect* effect_;
  };
  class Source : public DataGenerator {
   public:
    // The generator is borrowed in the same way and must live until it has been detached.
    explicit Source(Generator* generator) : generator_(generator) {}
    void Generate(int32_t* buffer, int frames, int sampleRate) override {
      generator_->Generate(buffer, frames, sampleRate);
    }

   private:
    Generator* generator_;
  };
  std::map<std::string, Effect*> effects;  // by bus
  std::map<Generator*, Source*> generators;
};

WuxEngine* MakeEngine() { return new WuxEngineCore(); }

WuxEngineCore::WuxEngineCore() : internal_(new WuxEngineInternal), adapters_(new Adapters) {
  // Published only after the internals are built. The release store pairs with the acquire loads
  // in BindHandle and EngineOf, so a thread that sees the pointer also sees a complete object.
  WuxEngineInternal::cell.store(internal_, std::memory_order_release);
}

WuxEngineCore::~WuxEngineCore() {
  // The threads go first because their steps run through internal_, which is freed further down.
  delete internal_->emitterThread;
  internal_->emitterThread = nullptr;
  delete internal_->sourceThread;
  internal_->sourceThread = nullptr;
  // From here on handles find no engine, so those that outlive it can be copied and destroyed
  // without touching freed objects.
  WuxEngineInternal::cell.store(nullptr, std::memory_order_release);
  // The device closes first, then the voices go, then the driver and the bus mixer.
  DriverCallback* driver = internal_->driver;
  // Copied out because internal_ is already deleted when the driver is destroyed at the end.
  const bool ownsDriver = internal_->ownsDriver;
  if (driver && ownsDriver) driver->Shutdown();
  // Asks for an existing mixer only, so shutting down does not create one. The adapters come off
  // the buses before they are deleted below.
  if (MiniBusManager* buses = MiniBusManager::GetExisting()) {
    for (auto& [bus, adapter] : adapters_->effects) buses->SetBusDSP(bus.c_str(), nullptr);
  }
  for (auto& [generator, adapter] : adapters_->generators) {
    MiniBusManager::DetachDataGenerator(adapter);
    delete adapter;
  }
  for (auto& [bus, adapter] : adapters_->effects) delete adapter;
  delete adapters_;
  delete internal_;
  internal_ = nullptr;
  // A driver supplied by the caller is neither shut down nor destroyed here, and the bus mixer is
  // then left standing too.
  if (ownsDriver) {
    DestroyDriver(driver);
    MiniBusManager::Destroy();
  }
}

// Creates the engine if there is none, and gives null when the installed maker built some other
// class.
WuxEngineCore* WuxEngineCore::Get() { return dynamic_cast<WuxEngineCore*>(GetWuxEngine()); }

void WuxEngineCore::Initialize() {
  if (internal_->initialised) return;
  DriverCallback* driver = internal_->driver ? internal_->driver : CreateDriver();
  // Ownership is recorded only for a driver created here; one passed straight to
  // InitializeWithDriver remains the caller's.
  if (!internal_->driver && driver) internal_->ownsDriver = true;
  if (!driver) std::fprintf(stderr, "wux: no output driver, the audio engine stays silent\n");
  InitializeWithDriver(driver, true);
}

bool WuxEngineCore::InitializeWithDriver(DriverCallback* driver, bool startThreads) {
  // A repeated call ignores its arguments and reports on the driver of the first one.
  if (internal_->initialised) return internal_->driver != nullptr;
  // Set even when the driver is null, so a silent engine stays silent and later calls do not try
  // again.
  internal_->initialised = true;
  internal_->driver = driver;
  // The one file system every stream, pack and package opens through, made before the threads run.
  WuxNewFileSystem();
  internal_->RegisterDefaultFactories();
  // Taken before the threads start, so the first step measures from now and not from the field's
  // initial value.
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
  // The next step subtracts the previous tick, whichever clock that came from. Setting the clock
  // before initialisation makes both readings come from the same one.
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

DataHandle WuxEngineCore::LoadSound(const SoundLoadParams& params) {
  DataHandle out;
  const int32_t flags = params.loadingMode;
  if (flags & kLoadAsync) {
    // An asynchronous load hands the low 16 bits of the flags on as its mode; the conversions
    // below belong to the synchronous path alone.
    out = internal_->LoadDataSourceAsync(params.streamType, params.streamParameter, params.decoderType, nullptr,
                                         params.groupIndex, flags & 0xffff);
  } else {
    out = internal_->LoadDataSource(params.streamType, params.streamParameter, params.decoderType, nullptr,
                                    params.groupIndex);
    // Bit 0 selects the RAM copy and is tested first, whereas decoding needs the flags to equal
    // kLoadAndDecode exactly.
    if (flags & 1) {
      out = internal_->ConvertToRamBufferSource(out);
    } else if (flags == kLoadAndDecode) {
      out = internal_->ConvertToRawSource(out);
    }
  }
  if (!out.IsValid()) return out;
  ReadGuard guard(internal_->dataLock);
  if (DataObj* source = internal_->FindDataSource(out)) {
    MutexLock lock(source->mutex);
    // Stored after any conversion, so the index lands on the source that is returned.
    // GetDataSourceGroup reads it back.
    source->userValue = params.soundIndex;
  }
  return out;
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

// Returns the source's userValue, which LoadSound fills with the sound index; -1 means the handle
// leads to no source.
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
    // The state has its own mutex, released before the next is taken, so the two are not nested
    // here. Until the source is ready the duration reads as 0.
    MutexLock lock(source->stateMutex);
    if (source->state != kDataReady) return 0.0f;
  }
  MutexLock lock(source->mutex);
  if (source->format.sampleRate <= 0 || source->format.frames <= 0) return 0.0f;
  // Divides in double because a float cannot hold large frame counts exactly. 66150 frames at
  // 44100 Hz give 1.5 seconds.
  return static_cast<float>(static_cast<double>(source->format.frames) / source->format.sampleRate);
}

int32_t WuxEngineCore::GetEmittersOf(const DataHandle& handle, EmitterHandle* out, int32_t maximum) {
  if (!internal_ || !handle.IsValid() || !out || maximum < 1) return 0;
  // Held to the end, because the source pointer is compared with every emitter's data below.
  ReadGuard guard(internal_->dataLock);
  DataObj* source = internal_->FindDataSource(handle);
  if (!source) return 0;
  int32_t count = 0;
  auto collect = [&](std::map<uint64_t, EmitterObj*, WuxEngineInternal::IdOrder>& map) {
    for (auto& [id, emitter] : map) {
      // Stops at the caller's capacity; emitters beyond it are left out without notice, so a
      // result equal to maximum may be incomplete.
      if (count >= maximum) return;
      if (emitter->data != source) continue;
      EmitterHandle found;
      WuxEngineInternal::BindHandle(found, emitter->id, internal_->generations[emitter->cacheSlot].load(),
                                    emitter->cacheSlot, emitter, WuxEngineInternal::kEmitterKind);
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

EmitterHandle WuxEngineCore::CreateEmitterFor(const DataHandle& source, const EmitterParams& params) {
  return CreateEmitterFor(source, params, EmitterOptions());
}

EmitterHandle WuxEngineCore::CreateEmitterFor(const DataHandle& source, const EmitterParams& params,
                                              const EmitterOptions& options) {
  if (!source.IsValid()) return EmitterHandle();
  return internal_->CreateEmitter(source, params, options);
}

DataHandle WuxEngineCore::GetDataSourceOf(const EmitterHandle& handle) {
  if (!handle.IsValid()) return DataHandle();
  // Only the id leaves the emitter lock. Taking the data lock inside it would reverse the order
  // used by GetEmittersOf and could deadlock.
  uint64_t id = 0;
  {
    ReadGuard guard(internal_->emitterLock);
    EmitterObj* emitter = internal_->FindEmitter(handle);
    if (!emitter || !emitter->data) return DataHandle();
    id = emitter->data->id;
  }
  // Generation 0 and no cached pointer: the first use goes through the map.
  DataHandle result;
  WuxEngineInternal::BindHandle(result, id, 0, 0, nullptr, WuxEngineInternal::kDataKind);
  ReadGuard guard(internal_->dataLock);
  // Balances the drop made when the result is destroyed. If the source vanished between the two
  // locks, no reference is taken and the handle resolves to nothing.
  if (DataObj* data = internal_->FindDataSource(result)) data->AddRef();
  return result;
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
    // Interactive music started this way has no chosen segment and ignores the loop request.
    if (emitter->decoderType == kDecoderInteractiveMusic) {
      emitter->startSegment.clear();
      loop = false;
    }
  }
  // The emitter's mutex is released by now, but the map's read lock is still held, so the emitter
  // stays in the map during the call.
  internal_->PlayEmitter(emitter, loop, fadeIn);
}

void WuxEngineCore::PlayFromSegment(const EmitterHandle& handle, const char* segment, float fadeIn) {
  if (!internal_ || !handle.IsValid()) return;
  ReadGuard guard(internal_->emitterLock);
  EmitterObj* emitter = internal_->FindEmitter(handle);
  if (!emitter) return;
  {
    MutexLock lock(emitter->mutex);
    // For any other decoder type the whole call does nothing, not even a plain play.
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
  // An unknown handle skips the action silently, here and in the other calls built on WithEmitter.
  WithEmitter(internal_, handle, [&](EmitterObj& e) { e.RequestPause(fadeOut); });
}

void WuxEngineCore::SetGain(const EmitterHandle& handle, float gain, float fade) {
  WithEmitter(internal_, handle, [&](EmitterObj& e) {
    e.baseGain = gain;
    // Fades from the level heard now, not from the old target; a fade of 0 makes the new gain
    // apply at once.
    e.userGain.Restart(gain, fade);
  });
}

void WuxEngineCore::SetLoop(const EmitterHandle& handle, bool loop) {
  WithEmitter(internal_, handle, [&](EmitterObj& e) { e.requestedLoop = loop; });
}

void WuxEngineCore::SetPlayCursor(const EmitterHandle& handle, float seconds) {
  WithEmitter(internal_, handle, [&](EmitterObj& e) {
    e.pendingPosition = seconds;
    // A separate flag marks the request, since 0 is itself a valid position to seek to.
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
  // A handle that finds no emitter counts as done, so code waiting for the end does not wait
  // forever.
  bool done = true;
  WithEmitter(internal_, handle, [&](EmitterObj& e) {
    // Both states must agree: an initial or stopped emitter with a play request pending is not
    // done, and neither is a paused one.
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
    // The fraction is cut off, so 1.0 and 1.9 both give mode 1.
    e.source3D.mode = static_cast<int32_t>(value);
    e.source3D.changed[kSourceRelative] = true;
  });
}

// Buses and 3D

void WuxEngineCore::SetRoutingVolume(const char* sourceBus, const char* targetBus, int32_t mode, float dry, float wet,
                                     float fade) {
  if (!sourceBus || !targetBus) return;
  MutexLock lock(internal_->engineMutex);
  // Queued under the engine mutex and not applied here, so the call returns before the routing has
  // changed.
  internal_->routingChanges.push_back({sourceBus, targetBus, mode, dry, wet, fade});
}

void WuxEngineCore::SetRoutingVolumeFade(const char* sourceBus, const char* targetBus, int32_t mode, float dry,
                                         float wet) {
  SetRoutingVolume(sourceBus, targetBus, mode, dry, wet, 0.05f);
}

bool WuxEngineCore::SetBusDSP(const char* bus, BusEffect* effect) {
  if (!bus) return false;
  MutexLock lock(internal_->engineMutex);
  MiniBusManager* buses = MiniBusManager::GetInstance();
  if (!buses) return false;
  Adapters::Effect* adapter = effect ? new Adapters::Effect(effect) : nullptr;
  // The mixer switches to the new adapter before the old one is deleted; the other way round it
  // could run a freed effect. If it refuses, the new adapter is discarded and the old one stays
  // installed and recorded.
  if (!buses->SetBusDSP(bus, adapter)) {
    delete adapter;
    return false;
  }
  Adapters::Effect*& installed = adapters_->effects[bus];
  delete installed;
  // Clearing a bus leaves a null entry in the map, which deletion and later installs cope with.
  installed = adapter;
  return true;
}

bool WuxEngineCore::ClearBusDSP(const char* bus) { return SetBusDSP(bus, nullptr); }

bool WuxEngineCore::AttachGeneratorToBus(Generator* generator, const char* bus) {
  if (!generator || !bus) return false;
  MutexLock lock(internal_->engineMutex);
  MiniBusManager* buses = MiniBusManager::GetInstance();
  if (!buses) return false;
  // A reference into the map: a generator attached again reuses its adapter, so there is at most
  // one per generator.
  Adapters::Source*& adapter = adapters_->generators[generator];
  if (!adapter) adapter = new Adapters::Source(generator);
  // The match is exact, and every other name falls back to the master bus, so "aux1" in lower case
  // goes to master.
  const int32_t index = std::string(bus) == "AUX1" ? kBusAux1 : std::string(bus) == "AUX2" ? kBusAux2 : kBusMaster;
  buses->AttachDataGeneratorToBus(index, adapter);
  return true;
}

void WuxEngineCore::DetachGenerator(Generator* generator) {
  if (!generator) return;
  Adapters::Source* adapter = nullptr;
  {
    MutexLock lock(internal_->engineMutex);
    auto it = adapters_->generators.find(generator);
    if (it == adapters_->generators.end()) return;
    adapter = it->second;
    // Erased under the mutex, so of two threads detaching the same generator only one gets the
    // adapter and deletes it.
    adapters_->generators.erase(it);
  }
  // Outside the engine mutex: the detach waits for a buffer being rendered.
  MiniBusManager::DetachDataGenerator(adapter);
  delete adapter;
}

void WuxEngineCore::SetListenerPosition(float x, float y, float z) {
  if (!internal_) return;
  MutexLock lock(internal_->engineMutex);
  float* v = internal_->global3D.values[kListenerPosition];
  v[0] = x;
  v[1] = y;
  v[2] = z;
  // Set within the same lock as the three coordinates, so a reader holding the mutex never sees
  // the flag with a half-written position.
  internal_->global3D.changed[kListenerPosition] = true;
}

void WuxEngineCore::SetListenerOrientation(float lookX, float lookY, float lookZ, float upX, float upY, float upZ) {
  if (!internal_) return;
  MutexLock lock(internal_->engineMutex);
  float* v = internal_->global3D.values[kListenerOrientation];
  // The first three values are the look direction and the last three the up direction.
  const float values[6] = {lookX, lookY, lookZ, upX, upY, upZ};
  for (int i = 0; i < 6; ++i) v[i] = values[i];
  internal_->global3D.changed[kListenerOrientation] = true;
}

void WuxEngineCore::Set3DParameterFloat(int32_t number, float value) {
  if (!internal_) return;
  // Lets through the two named parameters and numbers 7 to 24; anything else is dropped before it
  // can index the array.
  const bool floatParam = number == kDopplerFactor || number == kSpeedOfSound || (number >= 7 && number <= 24);
  if (!floatParam) return;
  MutexLock lock(internal_->engineMutex);
  internal_->global3D.values[number][0] = value;
  internal_->global3D.changed[number] = true;
}

void WuxEngineCore::Set3DParameterInt(int32_t number, int32_t value) {
  // Just these two parameters are integers; they go to the separate ints array but share the
  // changed flags with the floats.
  if (!internal_ || (number != kDistanceModel && number != kEnhanced3D)) return;
  MutexLock lock(internal_->engineMutex);
  internal_->global3D.ints[number] = value;
  internal_->global3D.changed[number] = true;
}

}  // namespace wux
