/*
 * Mixes generators into a master buffer through two auxiliary buses with fading gains and optional
 * effects. Attachments wait in a pending list until the next render moves them into the active
 * list, so attaching does not have to wait for a whole buffer. That render then advances the
 * fades, lets the generators write into their buffers and mixes AUX1 before AUX2. Routing and
 * effect changes take the graph mutex and so fall between two buffers. The singleton is built
 * under one global mutex and published through an atomic pointer, which lets lookups go without a
 * lock.
 */
#include "libs/wux1.1/src/wux_minibus_system.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <strings.h>

#include "libs/wux1.1/src/wux_driver_callback_template.h"
#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_memory.h"

namespace wux {

namespace {

constexpr int32_t kUnity = 16384;  // Q14 1.0
constexpr float kMaxRoutingGain = 8.0f;

// A linear fade of one gain, in seconds.
struct Fade {
  float start;
  float target;
  float elapsed = 0.0f;
  float duration = 0.0f;
  bool done = false;

  float Value() const {
    // From 0 to 1 over 2 s, 0.5 s in gives 0 + 0.5 * 1 / 2 = 0.25. A zero duration skips this
    // branch and yields the target, so nothing is divided by zero.
    if (duration > elapsed) return start + elapsed * (target - start) / duration;
    return target;
  }
  void Advance(float dt) {
    if (done) return;
    if (elapsed < duration) {
      elapsed += dt;
    } else {
      done = true;
    }
  }
  void StartTo(float gain, float seconds) {
    // A fade cut short hands over its current value so that the gain does not jump: 0 to 1 over 1
    // s, interrupted at 0.25 s, restarts from 0.25. A finished fade starts from its target.
    start = (elapsed < duration && duration > 0.0f) ? Value() : target;
    target = gain;
    elapsed = 0.0f;
    duration = seconds;
    done = false;
  }
};

// Grows a block of stereo 32-bit frames to hold `frames`; false (capacity 0) when it cannot.
bool GrowFrames(int32_t** block, int* capacity, int frames, int buffers, const char* label) {
  if (*capacity >= frames) return true;
  // The old samples are dropped, not copied; callers clear the frames they use after growing. A
  // failed allocation leaves null and capacity 0, so the next call tries again.
  HostFree(*block);
  *block = static_cast<int32_t*>(
      HostAlloc(static_cast<size_t>(frames) * 8u * static_cast<size_t>(buffers), __FILE__, label));
  *capacity = *block ? frames : 0;
  return *block != nullptr;
}

// Adds (gain × in) >> 14 to `target`, with the product in 64 bits.
void AddScaled(int32_t* target, const int32_t* in, int values, int32_t gain) {
  if (gain == 0) return;
  if (gain == kUnity) {
    for (int i = 0; i < values; ++i) {
      target[i] = static_cast<int32_t>(static_cast<int64_t>(target[i]) + in[i]);
    }
    return;
  }
  for (int i = 0; i < values; ++i) {
    // A gain of 8 is 131072, so the product can pass 32 bits. A gain of one half is 8192 and turns
    // 1000 into 8192000 >> 14 = 500.
    const int64_t scaled = (static_cast<int64_t>(gain) * in[i]) >> 14;
    target[i] = static_cast<int32_t>(static_cast<int64_t>(target[i]) + scaled);
  }
}

// A routing gain as the fades take it: false for one that is not finite, else clamped to 0..8.
bool RoutingGain(float value, float* gain) {
  // NaN has to be caught here: both comparisons below are false for it, so it would pass the
  // clamp.
  if (!std::isfinite(value)) return false;
  *gain = value < 0.0f ? 0.0f : (value > kMaxRoutingGain ? kMaxRoutingGain : value);
  return true;
}

std::mutex g_createMutex;
std::atomic<MiniBusManager*> g_instance{nullptr};

}  // namespace

int DSP::Setup(float sampleRate, int channels, int flag) {
  sampleRate_ = sampleRate;
  return (channels == 2 && flag == 0) ? 1 : 0;
}

// One auxiliary bus.
struct MiniBus {
  // Q14 values of the two fades, refreshed once per rendered buffer, so a gain is constant within
  // a buffer.
  int32_t dryGain = kUnity;
  int32_t wetGain = 0;
  Fade dry{1.0f, 1.0f};
  Fade wet{0.0f, 0.0f};
  Mutex mutex;
  DSP* effect = nullptr;  // not owned
  bool enabled = false;
};

struct Attachment {
  int32_t bus;
  DataGenerator* generator;
  Attachment* previous;
  Attachment* next;
};

// A doubly linked list of attachments whose nodes come from the host hooks.
struct AttachmentList {
  Attachment* head = nullptr;
  Attachment* tail = nullptr;

  Attachment* Find(const DataGenerator* generator) const {
    for (Attachment* a = head; a; a = a->next) {
      if (a->generator == generator) return a;
    }
    return nullptr;
  }
  void Append(Attachment* node) {
    node->previous = tail;
    node->next = nullptr;
    (tail ? tail->next : head) = node;
    tail = node;
  }
  // Leaves the node's own links as they are, so a caller walking the list must fetch the next node
  // before it frees this one or appends it elsewhere.
  void Unlink(Attachment* node) {
    (node->previous ? node->previous->next : head) = node->next;
    (node->next ? node->next->previous : tail) = node->previous;
  }
  void RemoveAll(const DataGenerator* generator) {
    for (Attachment* a = head; a;) {
      Attachment* next = a->next;
      if (a->generator == generator) {
        Unlink(a);
        HostDelete(a);
      }
      a = next;
    }
  }
  void Clear() {
    for (Attachment* a = head; a;) {
      Attachment* next = a->next;
      HostDelete(a);
      a = next;
    }
    head = tail = nullptr;
  }
};

struct MiniBusManager::Impl {
  int32_t outputRate = 44100;
  int32_t aux1ToMaster = 1;  // 0 routes AUX1 into AUX2
  MiniBus* buses[2] = {nullptr, nullptr};  // AUX1, AUX2
  AttachmentList active;   // under graphMutex
  AttachmentList pending;  // under pendingMutex
  int busCapacity = 0;     // frames
  int32_t* busBlock = nullptr;  // AUX1 frames, then AUX2 frames
  int wetCapacity = 0;
  int32_t* wetBuffer = nullptr;
  bool initialised = false;
  Mutex graphMutex;
  Mutex pendingMutex;

  void MixBus(MiniBus& bus, const int32_t* in, int32_t* target, int frames);
};

MiniBusManager::MiniBusManager() {
  impl_ = HostNew<Impl>(__FILE__, "GetInstance");
  if (!impl_) return;
  impl_->buses[0] = HostNew<MiniBus>(__FILE__, "MiniBusManager");
  impl_->buses[1] = HostNew<MiniBus>(__FILE__, "MiniBusManager");
  impl_->initialised = impl_->buses[0] && impl_->buses[1];
}

MiniBusManager::~MiniBusManager() {
  if (!impl_) return;
  impl_->initialised = false;
  {
    // Both locking scopes end before Impl is deleted, because its mutexes must be unlocked when
    // they are destroyed.
    MutexLock lock(impl_->pendingMutex);
    impl_->pending.Clear();
  }
  {
    MutexLock lock(impl_->graphMutex);
    impl_->active.Clear();
  }
  HostDelete(impl_->buses[0]);
  HostDelete(impl_->buses[1]);
  HostFree(impl_->busBlock);
  HostFree(impl_->wetBuffer);
  HostDelete(impl_);
}

MiniBusManager* MiniBusManager::Create() {
  std::lock_guard<std::mutex> lock(g_createMutex);
  if (MiniBusManager* existing = g_instance.load(std::memory_order_acquire)) return existing;
  void* block = HostAlloc(sizeof(MiniBusManager), __FILE__, "GetInstance");
  if (!block) return nullptr;
  auto* manager = new (block) MiniBusManager();
  // The constructor cannot return a failure, so its outcome is read from impl_. The destructor
  // copes with a missing Impl or a missing bus.
  if (!manager->impl_ || !manager->impl_->initialised) {
    manager->~MiniBusManager();
    HostFree(manager);
    return nullptr;
  }
  manager->impl_->outputRate = GetMixTiming().outputRate;
  // The rate is filled in before the release store, so a thread that loads the pointer sees a
  // complete manager.
  g_instance.store(manager, std::memory_order_release);
  return manager;
}

MiniBusManager* MiniBusManager::GetInstance() {
  if (MiniBusManager* existing = GetExisting()) return existing;
  return Create();
}

MiniBusManager* MiniBusManager::GetExisting() { return g_instance.load(std::memory_order_acquire); }

void MiniBusManager::Destroy() {
  std::lock_guard<std::mutex> lock(g_createMutex);
  MiniBusManager* manager = g_instance.exchange(nullptr, std::memory_order_acq_rel);
  if (!manager) return;
  manager->~MiniBusManager();
  HostFree(manager);
}

void MiniBusManager::SetSampleRate(int rate) {
  SetMixOutputRate(rate);
  // GetInstance builds a manager when there is none, so setting the rate can create one.
  MiniBusManager* manager = GetInstance();
  if (!manager) return;
  MutexLock lock(manager->impl_->graphMutex);
  manager->impl_->outputRate = rate;
}

void MiniBusManager::AttachDataGeneratorToBus(int bus, DataGenerator* generator) {
  if (!impl_->initialised || !generator) return;
  // The node is allocated before the lock is taken, which keeps the allocation out of a section
  // that the audio thread also enters.
  auto* node = HostNew<Attachment>(__FILE__, "internal_new", Attachment{bus, generator, nullptr, nullptr});
  if (!node) return;
  MutexLock lock(impl_->pendingMutex);
  impl_->pending.Append(node);
}

void MiniBusManager::DetachDataGenerator(DataGenerator* generator) {
  MiniBusManager* manager = GetExisting();
  if (!manager || !manager->impl_->initialised) return;
  Impl& impl = *manager->impl_;
  {
    // Pending goes first: otherwise a render between the two steps could move a queued node into
    // the active list after that list was searched. The pending mutex is dropped before the graph
    // mutex is taken, because the render takes them in the opposite order.
    MutexLock lock(impl.pendingMutex);
    impl.pending.RemoveAll(generator);
  }
  MutexLock lock(impl.graphMutex);
  impl.active.RemoveAll(generator);
}

int MiniBusManager::SetBusDSP(const char* bus, DSP* dsp) {
  // Held to the end, so no buffer is being rendered while the effect is swapped and the old one is
  // released.
  MutexLock graph(impl_->graphMutex);
  if (!impl_->initialised || !bus) return 0;
  int index;
  if (strcasecmp(bus, "AUX1") == 0) {
    index = 0;
  } else if (strcasecmp(bus, "AUX2") == 0) {
    index = 1;
  } else {
    return 0;
  }
  MiniBus& target = *impl_->buses[index];
  MiniBus& other = *impl_->buses[1 - index];
  DSP* old;
  {
    MutexLock lock(other.mutex);
    if (dsp && other.effect == dsp) return 0;
  }
  {
    MutexLock lock(target.mutex);
    old = target.effect;
  }
  if (!dsp) {
    {
      MutexLock lock(target.mutex);
      target.enabled = false;
      target.effect = nullptr;
    }
    if (old) old->Release();
    return 1;
  }
  if (dsp == old) return 1;  // installed already: neither set up again nor released
  // Setup runs before the mix can see the new effect. A refusal changes nothing on the bus: the
  // old effect stays installed and is not released.
  if (dsp->Setup(static_cast<float>(impl_->outputRate), 2, 0) != 1) return 1;
  {
    MutexLock lock(target.mutex);
    target.enabled = true;
    target.effect = dsp;
  }
  if (old) old->Release();
  return 1;
}

void MiniBusManager::ApplyRoutingChange(const BusRoutingChange& change) {
  MutexLock graph(impl_->graphMutex);
  if (!impl_->initialised || !change.busName) return;
  MiniBus* bus = nullptr;
  if (strcasecmp(change.busName, "AUX1") == 0) {
    bus = impl_->buses[0];
  } else if (strcasecmp(change.busName, "AUX2") == 0) {
    bus = impl_->buses[1];
  } else {
    return;
  }
  MutexLock lock(bus->mutex);
  float gain;
  // The two gains are tested separately, so a dry gain that is not finite leaves its fade alone
  // while the wet fade can still start.
  if ((change.kind == kRouteDry || change.kind == kRouteDryAndWet) && RoutingGain(change.dryGain, &gain)) {
    bus->dry.StartTo(gain, change.fadeTime);
  }
  if ((change.kind == kRouteWet || change.kind == kRouteDryAndWet) && RoutingGain(change.wetGain, &gain)) {
    bus->wet.StartTo(gain, change.fadeTime);
  }
}

void MiniBusManager::Impl::MixBus(MiniBus& bus, const int32_t* in, int32_t* target, int frames) {
  MutexLock lock(bus.mutex);
  // Without a wet buffer the bus is left out of the mix altogether, its dry signal included.
  if (!GrowFrames(&wetBuffer, &wetCapacity, frames, 1, "_InitializeWetBuffer")) return;
  std::memset(wetBuffer, 0, static_cast<size_t>(frames) * 8u);
  const bool wetRan = bus.effect && bus.enabled && bus.effect->IsActive(1) == 1;
  if (wetRan) bus.effect->Process(in, wetBuffer, frames, kBusFormatStereoInt32);
  AddScaled(target, in, frames * 2, bus.dryGain);
  if (wetRan) AddScaled(target, wetBuffer, frames * 2, bus.wetGain);
}

void MiniBusManager::_InitializeBusBuffers(int32_t* master, int frames) {
  MutexLock graph(impl_->graphMutex);
  if (!impl_->initialised || frames <= 0) return;
  Impl& impl = *impl_;
  {
    MutexLock lock(impl.pendingMutex);
    for (Attachment* a = impl.pending.head; a;) {
      Attachment* next = a->next;
      impl.pending.Unlink(a);
      // A generator that is already active only changes its bus and the new node is deleted, so it
      // is not rendered twice. When it was queued twice, the later bus wins.
      if (Attachment* known = impl.active.Find(a->generator)) {
        known->bus = a->bus;
        HostDelete(a);
      } else {
        impl.active.Append(a);
      }
      a = next;
    }
  }
  // For example, 512 frames at 44100 Hz move the fades on by about 0.0116 s.
  const float dt = static_cast<float>(frames) / static_cast<float>(impl.outputRate);
  for (MiniBus* bus : impl.buses) {
    MutexLock lock(bus->mutex);
    bus->dry.Advance(dt);
    bus->dryGain = static_cast<int32_t>(bus->dry.Value() * kUnity);
    bus->wet.Advance(dt);
    bus->wetGain = static_cast<int32_t>(bus->wet.Value() * kUnity);
  }
  // When this fails, attachments are already merged and the fades advanced, but no generator runs
  // for this buffer, not even those on the master.
  if (!GrowFrames(&impl.busBlock, &impl.busCapacity, frames, 2, "_InitializeBusBuffers")) return;
  int32_t* aux1 = impl.busBlock;
  // The capacity, not the frame count, sets the offset: with room for 1024 frames AUX2 starts 2048
  // values in, even when only 256 frames are rendered.
  int32_t* aux2 = impl.busBlock + static_cast<size_t>(impl.busCapacity) * 2u;
  std::memset(aux1, 0, static_cast<size_t>(frames) * 8u);
  std::memset(aux2, 0, static_cast<size_t>(frames) * 8u);
  for (Attachment* a = impl.active.head; a; a = a->next) {
    int32_t* buffer = a->bus == kBusAux1 ? aux1 : a->bus == kBusAux2 ? aux2 : a->bus == kBusMaster ? master : nullptr;
    if (buffer) a->generator->Generate(buffer, frames, impl.outputRate);
  }
  // AUX1 has to go first: it may feed AUX2, whose buffer must be complete before its own mix.
  impl.MixBus(*impl.buses[0], aux1, impl.aux1ToMaster ? master : aux2, frames);
  impl.MixBus(*impl.buses[1], aux2, master, frames);
}

void MiniBusManager::GetDebugJson(JsonWriter& writer) {
  MutexLock graph(impl_->graphMutex);
  writer.BeginArray("buses");
  static const char* const kNames[2] = {"AUX1", "AUX2"};
  static const char* const kEffectKeys[2] = {"dps", "dsp"};
  for (int i = 0; i < 2; ++i) {
    MiniBus& bus = *impl_->buses[i];
    MutexLock lock(bus.mutex);
    writer.BeginObject();
    writer.WriteStringValue("name", kNames[i]);
    writer.WriteStringValue("route_to", (i == 0 && !impl_->aux1ToMaster) ? "AUX2" : "MASTER");
    // These are the gains of the last rendered buffer, not the fade targets; 8192 is written as
    // 0.5.
    const float dry = static_cast<float>(bus.dryGain) / kUnity;
    const float wet = static_cast<float>(bus.wetGain) / kUnity;
    writer.WriteFloat("route_dry_gain", &dry);
    writer.WriteFloat("route_wet_gain", &wet);
    const int32_t set = bus.effect ? 1 : 0;
    writer.WriteInt("dsp_set", &set);
    if (bus.effect) {
      std::ostringstream text;
      if (bus.effect->WriteDescription(text) >= 0 && !text.str().empty()) {
        writer.WriteRaw(kEffectKeys[i], text.str().c_str());
      }
    }
    writer.End();
  }
  writer.End();
}

}  // namespace wux
