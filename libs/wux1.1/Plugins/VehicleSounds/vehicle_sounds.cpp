/*
 * Renders one car's engine sound from a parsed package and keeps one background thread that serves
 * every registered instance. The game's calls store requests and vehicle snapshots under the
 * instance mutex; GenerateWith, called per audio block, estimates RPM and load from the last two
 * snapshots, mixes sounds and layers into a mono block and places that in the stereo buffer. A
 * request becomes the current state only at the end of a block. A shared pass takes the list lock
 * first and an instance's mutex second, so no code may take the list lock while it holds an
 * instance mutex.
 */
#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "libs/wux1.1/Plugins/VehicleSounds/vehicle_sounds_internal.h"
#include "libs/wux1.1/src/wux_driver_callback_template.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_thread_pthread.h"
#include "libs/wux1.1/src/wux_time.h"

namespace wux::vs {

namespace {

// Longest accepted names in bytes, the terminator not counted: 255 passes, 256 is refused.
constexpr size_t kMaxPackageName = 255;
constexpr size_t kMaxConfigurationName = 31;
constexpr int kPassSleepMs = 20;

// What every instance shares: the registered instances with their lock and the thread that parses
// and refills them. Never destroyed, so that the thread, which runs from the first instance on
// until the process ends (or the tests turn it off), touches only what outlives it. It is not
// stopped with the last instance: stopping it joins it on the game's thread, which waited there
// for the thread's sleeps (up to 53 ms, a frame skipped at a race's start and end).
struct Shared {
  // Guards the fields below; a pass holds it from the first instance to the last.
  Mutex listLock;
  std::vector<VehicleSoundsInternal*> instances;
  // Null while no thread exists. Both places that create one test this under listLock, so there is
  // at most one.
  WuxThread* thread = nullptr;
  bool threadEnabled = true;
  double (*clock)(void*) = nullptr;
  void* clockContext = nullptr;
};

Shared& GetShared() {
  static Shared* shared = new Shared();
  return *shared;
}

// Has no loop of its own: one call is one pass and one sleep. The sleep comes after RunSharedPass
// has released the list lock, so registering an instance does not wait for it.
void UpdateCommon(void*, int32_t) {
  VehicleSounds::RunSharedPass();
  Sleep(kPassSleepMs);
}

// Must be called without the instance's mutex: a pass holds the list lock while it takes that
// mutex, and the opposite order could deadlock. The thread is created here with the first
// instance, unless it is turned off.
void Register(VehicleSoundsInternal* instance) {
  Shared& shared = GetShared();
  MutexLock lock(shared.listLock);
  shared.instances.push_back(instance);
  if (shared.threadEnabled && !shared.thread) {
    shared.thread = new WuxThread(&UpdateCommon, nullptr, 0, "VehicleSounds::UpdateCommon");
  }
}

// The pass running at the moment has finished with the instance once the list lock is taken.
void Unregister(VehicleSoundsInternal* instance) {
  Shared& shared = GetShared();
  MutexLock lock(shared.listLock);
  auto& list = shared.instances;
  list.erase(std::remove(list.begin(), list.end(), instance), list.end());
}

class PluginBackend : public VehicleSounds::Backend {
 public:
  std::unique_ptr<VehicleSounds> Create() override { return std::make_unique<VehicleSounds>(); }
  void ReleaseSharedBuffers() override { VSBufferPool::DestroyInstance(); }
};

PluginBackend g_plugin;
// Never null, because SetBackend turns null into the plug-in; Create and ReleaseSharedBuffers rely
// on that and call it unchecked.
VehicleSounds::Backend* g_backend = &g_plugin;

float Clamp01(float value) { return value >= 0.0f ? std::min(value, 1.0f) : 0.0f; }  // NaN gives 0

}  // namespace

// Snapshots and blocks both take their times here. AdvanceState subtracts one from the other, so
// they have to come from the same clock.
double VehicleSoundsNow() {
  Shared& shared = GetShared();
  return shared.clock ? shared.clock(shared.clockContext) : GetTime();
}

// ---- public object ----------------------------------------------------------------------------

VehicleSounds::VehicleSounds() { internal_ = HostNew<VehicleSoundsInternal>(__FILE__, "VehicleSounds"); }

VehicleSounds::~VehicleSounds() {
  if (!internal_) return;
  // The bus mixer must not call a freed generator.
  if (WuxEngine* engine = PeekWuxEngine()) engine->DetachGenerator(this);
  HostDelete(internal_);
}

// This and the forwarding calls below test internal_ because the protected constructor leaves it
// null.
bool VehicleSounds::Init(const char* package, const char* configuration, const PositionalBlock* position,
                         const BufferOptions* options) {
  return internal_ && internal_->Init(package, configuration, position, options);
}
void VehicleSounds::Play(bool start) {
  if (internal_) internal_->Play(start);
}
void VehicleSounds::Stop() {
  if (internal_) internal_->Stop();
}
void VehicleSounds::Pause() {
  if (internal_) internal_->Pause();
}
void VehicleSounds::Resume() {
  if (internal_) internal_->Resume();
}
void VehicleSounds::SetVolume(float volume) {
  if (internal_) internal_->SetVolume(volume);
}
void VehicleSounds::SetLevel(float level) {
  if (internal_) internal_->SetLevel(level);
}
// A null state only asks for the status; no snapshot is stored and the earlier ones stay in use.
int32_t VehicleSounds::Update(const VehicleState* state) {
  if (!internal_) return kStatusNoObject;
  return state ? internal_->Update(*state) : internal_->GetStatus();
}
void VehicleSounds::Generate(int32_t* stereo, int32_t frames, int32_t sampleRate) {
  if (internal_) internal_->Generate(stereo, frames, sampleRate);
}
void VehicleSounds::Get3DParameters(Source3DParams* out) const {
  if (internal_) internal_->Get3DParameters(out);
}
void VehicleSounds::GetListener(ListenerBlock* out) const {
  if (internal_) internal_->GetListener(out);
}
void VehicleSounds::GetEmitter(EmitterBlock* out) const {
  if (internal_) internal_->GetEmitter(out);
}
void VehicleSounds::Set3DParameters(const Source3DParams& params) {
  if (internal_) internal_->Set3DParameters(params);
}
void VehicleSounds::SetListener(const ListenerBlock& listener) {
  if (internal_) internal_->SetListener(listener);
}
void VehicleSounds::SetEmitter(const EmitterBlock& emitter) {
  if (internal_) internal_->SetEmitter(emitter);
}

std::unique_ptr<VehicleSounds> VehicleSounds::Create() { return g_backend->Create(); }
void VehicleSounds::ReleaseSharedBuffers() { g_backend->ReleaseSharedBuffers(); }
void VehicleSounds::SetBackend(Backend* backend) { g_backend = backend ? backend : &g_plugin; }

// The context is handed back on each reading, so it has to stay valid until another clock is set.
void VehicleSounds::SetClock(double (*now)(void* context), void* context) {
  Shared& shared = GetShared();
  MutexLock lock(shared.listLock);
  shared.clock = now;
  shared.clockContext = context;
}

// Turning it off takes the thread out of the shared record under the lock, so that Register sees
// none. Turning it on starts a thread here only if instances are already registered; otherwise the
// next Register does it.
void VehicleSounds::SetSharedThreadEnabled(bool enabled) {
  Shared& shared = GetShared();
  WuxThread* stopping = nullptr;
  {
    MutexLock lock(shared.listLock);
    shared.threadEnabled = enabled;
    if (!enabled) {
      std::swap(stopping, shared.thread);
    } else if (!shared.thread && !shared.instances.empty()) {
      shared.thread = new WuxThread(&UpdateCommon, nullptr, 0, "VehicleSounds::UpdateCommon");
    }
  }
  delete stopping;  // joins outside the list lock, which its pass takes
}

// Holds the list lock throughout, parses included. An instance therefore cannot be freed in the
// middle of its pass, and Register and Unregister wait until the pass ends.
void VehicleSounds::RunSharedPass() {
  Shared& shared = GetShared();
  MutexLock lock(shared.listLock);
  for (VehicleSoundsInternal* instance : shared.instances) instance->SharedPass();
}

bool VehicleSounds::IsSharedThreadRunning() {
  Shared& shared = GetShared();
  MutexLock lock(shared.listLock);
  return shared.thread && shared.thread->IsRunning();
}

// ---- internal instance ------------------------------------------------------------------------

VehicleSoundsInternal::VehicleSoundsInternal() = default;

// Unregisters before taking mutex_, in keeping with the lock order. Taking mutex_ afterwards waits
// for a block that is still rendering before the configuration goes.
VehicleSoundsInternal::~VehicleSoundsInternal() {
  if (registered_) Unregister(this);
  MutexLock lock(mutex_);
  configuration_.reset();
}

// Loads at once, or with loadOnThread only records the names and leaves the parse to the next
// shared pass. In that second case true means accepted, not loaded: if the parse fails later, the
// status simply stays idle.
bool VehicleSoundsInternal::Init(const char* package, const char* configuration, const PositionalBlock* position,
                                 const BufferOptions* options) {
  if (!package || !configuration || std::strlen(package) > kMaxPackageName ||
      std::strlen(configuration) > kMaxConfigurationName) {
    std::fprintf(stderr, "VehicleSounds: package or configuration name too long\n");
    return false;
  }
  bool onThread = false;
  {
    MutexLock lock(mutex_);
    if (parsed_ || registered_) return false;  // one package per instance
    package_ = package;
    configurationName_ = configuration;
    if (position) {
      params_ = position->params;
      listener_ = position->listener;
      emitter_ = position->emitter;
    }
    // The I/O buffer duration is in 1/16384 s: 164 is about 10 ms. AdvanceState uses it in seconds
    // as the smallest snapshot distance it extrapolates from.
    const MixTiming timing = GetMixTiming();
    timing_.mixRate = timing.outputRate;
    timing_.ioDurationQ14 = timing.ioBufferDuration;
    ioSeconds_ = timing.ioBufferDuration / 16384.0;
    rampLength_ = static_cast<int32_t>(timing.outputRate * 0.003);
    ClearEnhancedHistory();
    if (options) {
      options_ = *options;
      hasOptions_ = true;
      onThread = options->loadOnThread != 0;
    }
    // parsed_ stays false here so that the pass knows the parse is due; registered_ alone makes a
    // second Init fail.
    if (onThread) registered_ = true;
  }
  if (onThread) {
    Register(this);
    return true;
  }
  // Parsed outside the instance mutex: the audio thread never waits for the disk.
  auto parsed = ParseSoundPackage(package, configuration, options, timing_, static_cast<uint32_t>(VehicleSoundsNow()));
  {
    MutexLock lock(mutex_);
    // Set on failure too, so an instance whose package could not be used refuses another Init.
    parsed_ = true;
    if (!parsed) return false;
    Install(std::move(parsed));
    registered_ = true;
  }
  // Comes after Install, so the first pass finds a loaded configuration, and outside the scope
  // above, because Register takes the list lock.
  Register(this);
  return true;
}

// The caller holds mutex_. Limits, volume and wobble are copied before loaded_ is set, since
// SharedPass and IsLoaded read that flag without the mutex.
void VehicleSoundsInternal::Install(std::unique_ptr<VSConfiguration> configuration) {
  configuration_ = std::move(configuration);
  rpmMinimum_ = configuration_->rpmMinimum;
  rpmMaximum_ = configuration_->rpmMaximum;
  // Replaces a volume that was set before the package was loaded.
  if (configuration_->hasInitialVolume) volume_ = configuration_->initialVolume;
  wobbleDepth_ = configuration_->wobbleDepth;
  wobblePhaseStep_ = configuration_->wobblePhaseStep;
  if (starting_ && !configuration_->hasStartSound) starting_ = false;
  // A Play made before loading could not know whether the package has a start sound, so the
  // decision is made up for here.
  if (requested_ == kStatePlaying && startRequested_ && configuration_->hasStartSound && current_ != kStatePlaying) {
    starting_ = true;
  }
  loaded_ = true;
}

// Claims the parse by setting parsed_ and copies its arguments under the mutex, then parses
// without it, so rendering is not held up. A failed parse is not tried again, as parsed_ stays
// set.
void VehicleSoundsInternal::SharedPass() {
  bool parse = false;
  std::string package, name;
  BufferOptions options;
  VSTiming timing;
  {
    MutexLock lock(mutex_);
    if (!parsed_) {
      parse = true;
      parsed_ = true;
      package = package_;
      name = configurationName_;
      options = options_;
      timing = timing_;
    }
  }
  if (parse) {
    auto parsed = ParseSoundPackage(package.c_str(), name.c_str(), &options, timing,
                                    static_cast<uint32_t>(VehicleSoundsNow()));
    MutexLock lock(mutex_);
    if (parsed) Install(std::move(parsed));
  }
  // The configuration is installed once and lives as long as the instance.
  VSConfiguration* configuration = configuration_.get();
  if (!configuration || !loaded_) return;
  // The refills run without mutex_, so a block may render from the same voices at the same time.
  for (const auto& layer : configuration->layers) {
    for (const auto& voice : layer->voices) voice->Refill();
  }
  for (const auto& sound : configuration->sounds) {
    for (const auto& voice : sound->GetVoices()) voice->Refill();
  }
}

// Only a start from idle or stopped takes up the start sound. From paused it merely continues, and
// `start` is ignored.
void VehicleSoundsInternal::Play(bool start) {
  MutexLock lock(mutex_);
  if (current_ == kStateIdle || current_ == kStateStopped) {
    requested_ = kStatePlaying;
    startRequested_ = start;
    starting_ = start && configuration_ && configuration_->hasStartSound;
  } else {
    requested_ = kStatePlaying;
  }
}

// If no block has made a Play current yet, there is nothing to fade or stop: the request falls
// back to the current state. Play followed by Stop before the first block thus ends at idle. Pause
// and Resume withdraw pending requests in the same way.
void VehicleSoundsInternal::Stop() {
  MutexLock lock(mutex_);
  if (current_ == kStatePlaying || current_ == kStatePaused) {
    requested_ = kStateStopped;
  } else if (requested_ != kStateStopped) {
    requested_ = current_;
  }
}

void VehicleSoundsInternal::Pause() {
  MutexLock lock(mutex_);
  if (current_ == kStatePlaying) {
    requested_ = kStatePaused;
  } else if (requested_ != kStatePaused) {
    requested_ = current_;
  }
}

// Also cancels a pause that no block has carried out: current_ is still playing, so the request
// returns to playing.
void VehicleSoundsInternal::Resume() {
  MutexLock lock(mutex_);
  if (current_ == kStatePaused) {
    requested_ = kStatePlaying;
  } else if (requested_ != kStatePlaying) {
    requested_ = current_;
  }
}

void VehicleSoundsInternal::SetVolume(float volume) {
  MutexLock lock(mutex_);
  volume_ = Clamp01(volume);
}

// Atomic instead of locked, so the caller does not wait for a block being rendered; the next block
// picks the value up.
void VehicleSoundsInternal::SetLevel(float level) { level_.store(Clamp01(level)); }

// The caller holds mutex_. Pending requests are tested before settled states: playing with a pause
// requested gives pausing, and once a block has run, paused. A requested Play already reports
// starting or playing before its first block.
int32_t VehicleSoundsInternal::StatusLocked() const {
  if (!loaded_) return kStatusIdle;
  if (requested_ == kStateStopped) return current_ == kStateStopped ? kStatusStopped : kStatusStopping;
  if (requested_ == kStatePaused && current_ != kStatePaused) return kStatusPausing;
  if (requested_ == kStatePlaying || current_ == kStatePlaying) return starting_ ? kStatusStarting : kStatusPlaying;
  if (current_ == kStateStopped) return kStatusStopped;
  if (current_ == kStatePaused) return kStatusPaused;
  return kStatusIdle;
}

int32_t VehicleSoundsInternal::GetStatus() {
  MutexLock lock(mutex_);
  return StatusLocked();
}

int32_t VehicleSoundsInternal::Update(const VehicleState& state) {
  // Read before the lock, so waiting for a block in progress does not shift the snapshot's time.
  const double now = VehicleSoundsNow();
  MutexLock lock(mutex_);
  hasState_ = true;
  // Orientations go straight into the positional blocks and are not extrapolated. Positions and
  // velocities go through the snapshot, and AdvanceState writes them.
  std::memcpy(listener_.at, state.listenerAt, sizeof(listener_.at));
  std::memcpy(listener_.up, state.listenerUp, sizeof(listener_.up));
  std::memcpy(emitter_.direction, state.emitterDirection, sizeof(emitter_.direction));
  gear_ = state.gear;
  wobbleEnabled_ = state.wobble != 0;
  StoreSnapshot(state, now);
  UpdateTrend();
  return StatusLocked();
}

// Shifts the newest snapshot to previous_ and fills a new one; AdvanceState extrapolates from this
// pair.
void VehicleSoundsInternal::StoreSnapshot(const VehicleState& state, double now) {
  const double gap = current_snapshot_.time - previous_.time;
  previous_ = current_snapshot_;
  // Resuming: the pause does not count as elapsed time.
  if (requested_ == kStatePlaying && current_ == kStatePaused) previous_.time = now - gap;
  Snapshot& s = current_snapshot_;
  // Until a configuration is installed both limits are 0, and so is the stored RPM.
  s.rpm = state.rpm < rpmMinimum_ ? rpmMinimum_ : std::min(state.rpm, rpmMaximum_);
  std::memcpy(s.emitterPosition, state.emitterPosition, sizeof(s.emitterPosition));
  std::memcpy(s.emitterVelocity, state.emitterVelocity, sizeof(s.emitterVelocity));
  std::memcpy(s.listenerPosition, state.listenerPosition, sizeof(s.listenerPosition));
  std::memcpy(s.listenerVelocity, state.listenerVelocity, sizeof(s.listenerVelocity));
  s.time = now;
}

// Classifies the RPM as rising or falling beyond 300 per second; between the two thresholds the
// old trend stays. From 3000 to 3010 in 0.02 s is 500 per second and gives 1, while 3000 to 3004
// is 200 and changes nothing.
void VehicleSoundsInternal::UpdateTrend() {
  previousTrend_ = trend_;
  if (previous_.rpm >= 0 && current_snapshot_.rpm >= 0) {
    const double elapsed = current_snapshot_.time - previous_.time;
    if (elapsed > 0.0) {
      const double rate = (current_snapshot_.rpm - previous_.rpm) / elapsed;
      if (rate > 300.0) {
        trend_ = 1;
      } else if (rate < -300.0) {
        trend_ = -1;
      }
    }
  }
  // RPM drops during an upshift and climbs once the new gear pulls, so the turn from falling to
  // rising ends the shift; a downshift ends the other way round. Full extrapolation then returns.
  if (shift_ && ((upshift_ && previousTrend_ == -1 && trend_ == 1) || (!upshift_ && previousTrend_ == 1 && trend_ == -1))) {
    shift_ = false;
    factor_ = 1.0;
  }
}

namespace {

// Continues the line through both points: current 10, previous 8 and m 0.5 give 11. A result that
// is not finite falls back to the current value.
void Extrapolate(const float* current, const float* previous, double m, float* out) {
  for (int i = 0; i < 3; ++i) {
    const double value = current[i] + m * (static_cast<double>(current[i]) - previous[i]);
    out[i] = std::isfinite(static_cast<float>(value)) ? static_cast<float>(value) : current[i];
  }
}

}  // namespace

// Works out this block's RPM, placement and load; the caller holds mutex_. The load needs the RPM
// of the block before, so that value is saved only after the load is computed.
void VehicleSoundsInternal::AdvanceState(double now) {
  // During a gear shift the RPM runs on less far, since its slope is about to turn: the factor
  // falls by 0.1 a block from 1.0 and stops at 0.5.
  if (shift_) {
    if (factor_ > 0.5) factor_ -= 0.1;
    if (factor_ < 0.5) factor_ = 0.5;
  }
  const Snapshot& c = current_snapshot_;
  const Snapshot& p = previous_;
  if (p.rpm >= 0 && c.time - p.time > ioSeconds_) {
    // How far the block lies past the newest snapshot, in snapshot intervals. GenerateWith reads
    // the clock before it gets the mutex, so an Update in between can make this negative; it then
    // counts as 0.
    double m = (now - c.time) / (c.time - p.time);
    if (!std::isfinite(m) || m < 0.0) m = 0.0;
    // Clamped in double: without Updates m grows without bound.
    const double rpm = c.rpm + std::trunc((static_cast<double>(c.rpm) - p.rpm) * m * factor_);
    blockRpm_ = static_cast<int32_t>(std::clamp(rpm, static_cast<double>(rpmMinimum_), static_cast<double>(rpmMaximum_)));
    Extrapolate(c.emitterPosition, p.emitterPosition, m, emitter_.position);
    Extrapolate(c.emitterVelocity, p.emitterVelocity, m, emitter_.velocity);
    Extrapolate(c.listenerPosition, p.listenerPosition, m, listener_.position);
    Extrapolate(c.listenerVelocity, p.listenerVelocity, m, listener_.velocity);
  } else if (c.rpm >= 0) {
    blockRpm_ = c.rpm;
    std::memcpy(emitter_.position, c.emitterPosition, sizeof(emitter_.position));
    std::memcpy(emitter_.velocity, c.emitterVelocity, sizeof(emitter_.velocity));
    std::memcpy(listener_.position, c.listenerPosition, sizeof(listener_.position));
    std::memcpy(listener_.velocity, c.listenerVelocity, sizeof(listener_.velocity));
  }
  blockRpm_ = std::clamp(blockRpm_, rpmMinimum_, std::max(rpmMinimum_, rpmMaximum_));
  if (previousBlockRpm_ < 0) {
    load_ = 0.5f;
  } else {
    const double elapsed = now - previousBlockTime_;
    // Two blocks at one clock reading carry no rate.
    if (elapsed > 0.0) {
      const double sensitivity = configuration_ ? configuration_->loadSensitivity : 1400.0;
      const double smoothing = configuration_ ? configuration_->loadSmoothing : 0.0;
      // A leaky sum of RPM change, centred on load 0.5. With sensitivity 1400 and smoothing 0.5, a
      // rise of 14 RPM in 10 ms adds 1, halved to 0.5, for a load of 1.0. At steady RPM the sum
      // then halves each block and the load returns to 0.5.
      integrator_ = static_cast<float>(smoothing * (integrator_ + (blockRpm_ - previousBlockRpm_) / (elapsed * sensitivity)));
      if (!std::isfinite(integrator_)) integrator_ = 0.0f;
      load_ = std::clamp(integrator_ + 0.5f, 0.0f, 1.0f);
    }
  }
  clampedLoad_ = load_;
  previousBlockRpm_ = blockRpm_;
  previousBlockTime_ = now;
  blockTime_ = now;
}

// Mixes one mono block into mono_, which the caller has zeroed, while holding mutex_. Sounds run
// before layers because a start sound may set the countdown that holds the layers back.
void VehicleSoundsInternal::RenderBlock(int32_t frames, int32_t rate, const MixGlobals& globals) {
  const int32_t doppler = static_cast<int32_t>(GetDopplerRatio(globals) * kUnityQ14);
  // The product of two Q14 values, taken in 64 bits: a ratio of 8 times unity already reaches
  // 2^31. It is kept at 1 or more.
  blockPitch_ = std::max(1, static_cast<int32_t>((static_cast<int64_t>(doppler) * pitchMultiplier_) >> 14));
  SoundState sound;
  sound.state = requested_;
  sound.volume = volume_;
  sound.level = level_.load();
  sound.pitch = blockPitch_;
  sound.scratch = mono_.data();
  sound.frames = frames;
  sound.rate = rate;
  sound.start = startRecord_;
  sound.input = &input_;
  for (const auto& entry : configuration_->sounds) {
    switch (entry->GetKind()) {
      case 2: {
        StartRecord started;
        static_cast<VSStartSound&>(*entry).Update(sound, startRequested_, &started);
        // Entries later in the list, and the layers, see the new countdown in this same block.
        if (started.countdown > 0) startRecord_ = started;
        sound.start = startRecord_;
        break;
      }
      case 0:
        // Holds the sound back until the block in which the countdown runs out. With 1000 frames
        // left and blocks of 512, the first block skips it and leaves 488; the second plays it.
        if (startRecord_.countdown < frames) {
          const int32_t direction = static_cast<VSGearShiftSound&>(*entry).Update(sound, gear_);
          if (direction != 0) {
            shift_ = true;
            upshift_ = direction > 0;
          }
        }
        break;
      default:
        if (startRecord_.countdown < frames) static_cast<VSTurboDumpSound&>(*entry).Update(sound, blockRpm_, load_);
        break;
    }
  }
  if (startRecord_.countdown < frames) {
    double wobble = 1.0;
    if (wobbleEnabled_) {
      // The phase advances once per block, not per frame, so the wobble's speed depends on the
      // block length. A depth of 0.02 swings the factor between 0.98 and 1.02.
      wobblePhase_ += wobblePhaseStep_;
      wobble = 1.0 + wobbleDepth_ * std::sin(wobblePhase_);
    } else {
      wobblePhase_ = 0.0;
    }
    for (const auto& layer : configuration_->layers) layer->Update(sound, blockRpm_, load_, wobble);
  }
  // Counted down after the sounds and layers, which need the value from the start of the block.
  // Dropping below zero ends the start phase, and the status changes from starting to playing.
  if (startRecord_.countdown >= 0) {
    startRecord_.countdown -= frames;
    if (startRecord_.countdown < 0) {
      startRecord_ = StartRecord{};
      starting_ = false;
    }
  } else {
    starting_ = false;  // no start sound is running
  }
}

void VehicleSoundsInternal::Generate(int32_t* stereo, int32_t frames, int32_t sampleRate) {
  GenerateWith(stereo, frames, sampleRate, GetMixGlobals());
}

// Renders and places one block, then makes the pending request current. Until the configuration is
// loaded it returns early, so requests stay pending and the buffer is untouched.
void VehicleSoundsInternal::GenerateWith(int32_t* stereo, int32_t frames, int32_t sampleRate,
                                         const MixGlobals& globals) {
  if (!stereo || frames <= 0 || sampleRate <= 0) return;
  const double now = VehicleSoundsNow();
  MutexLock lock(mutex_);
  if (!loaded_ || !configuration_) return;
  // Only ever grows; samples beyond `frames` are left over from a longer earlier block.
  if (mono_.size() < static_cast<size_t>(frames)) mono_.resize(static_cast<size_t>(frames));
  std::fill(mono_.begin(), mono_.begin() + frames, 0);
  // A block that carries out a pause or stop still renders, because current_ is playing; the
  // sounds get the new state through RenderBlock. Nothing sounds before the first Update, though
  // requests still take effect.
  if (hasState_ && (requested_ == kStatePlaying || current_ == kStatePlaying)) {
    AdvanceState(now);
    RenderBlock(frames, sampleRate, globals);
    // 3 ms at this block's rate: 132 frames at 44100.
    const int32_t rampLength = static_cast<int32_t>(sampleRate * 0.003);
    // The layers and sounds have applied the volume already.
    if (UsesEnhanced3D(globals)) {
      MixEnhanced3D(mono_.data(), stereo, frames, kUnityQ14, sampleRate, globals, rampLength);
    } else {
      MixStereo(mono_.data(), stereo, frames, kUnityQ14, globals, rampLength);
    }
  }
  current_ = requested_;
  if (requested_ == kStateStopped && current_ == kStateStopped) ResetAfterStop();
}

// Returns the instance to idle, with the configuration kept. Since hasState_ and the snapshots are
// cleared, a later Play needs a new Update before it is heard, and the volume is back at 1.
void VehicleSoundsInternal::ResetAfterStop() {
  for (const auto& sound : configuration_->sounds) sound->Reset();
  for (const auto& layer : configuration_->layers) layer->Reset();
  requested_ = current_ = kStateIdle;
  volume_ = 1.0f;
  previousBlockRpm_ = -1;
  trend_ = previousTrend_ = 0;
  load_ = clampedLoad_ = 0.5f;
  integrator_ = 0.0f;
  upshift_ = false;
  pitchMultiplier_ = kUnityQ14;
  startRequested_ = true;
  starting_ = false;
  startRecord_ = StartRecord{};
  shift_ = false;
  factor_ = 1.0;
  ResetOutput();
  hasState_ = false;
  previous_ = Snapshot{};
  current_snapshot_ = Snapshot{};
}

// These wrappers add the mutex, because Update and AdvanceState write the same positional blocks
// from other calls.
void VehicleSoundsInternal::Get3DParameters(Source3DParams* out) const {
  MutexLock lock(mutex_);
  PositionalGenerator::Get3DParameters(out);
}
void VehicleSoundsInternal::GetListener(ListenerBlock* out) const {
  MutexLock lock(mutex_);
  PositionalGenerator::GetListener(out);
}
void VehicleSoundsInternal::GetEmitter(EmitterBlock* out) const {
  MutexLock lock(mutex_);
  PositionalGenerator::GetEmitter(out);
}
void VehicleSoundsInternal::Set3DParameters(const Source3DParams& params) {
  MutexLock lock(mutex_);
  PositionalGenerator::Set3DParameters(params);
}
// Lasts only until the vehicle state replaces it: Update overwrites the orientation, the next
// rendered block position and velocity.
void VehicleSoundsInternal::SetListener(const ListenerBlock& listener) {
  MutexLock lock(mutex_);
  PositionalGenerator::SetListener(listener);
}
void VehicleSoundsInternal::SetEmitter(const EmitterBlock& emitter) {
  MutexLock lock(mutex_);
  PositionalGenerator::SetEmitter(emitter);
}

int32_t VehicleSoundsInternal::GetRequestedState() {
  MutexLock lock(mutex_);
  return requested_;
}
int32_t VehicleSoundsInternal::GetCurrentState() {
  MutexLock lock(mutex_);
  return current_;
}
int32_t VehicleSoundsInternal::GetBlockRpm() {
  MutexLock lock(mutex_);
  return blockRpm_;
}
float VehicleSoundsInternal::GetLoad() {
  MutexLock lock(mutex_);
  return load_;
}
int32_t VehicleSoundsInternal::GetTrend() {
  MutexLock lock(mutex_);
  return trend_;
}
bool VehicleSoundsInternal::GetShiftFlag() {
  MutexLock lock(mutex_);
  return shift_;
}
double VehicleSoundsInternal::GetExtrapolationFactor() {
  MutexLock lock(mutex_);
  return factor_;
}
bool VehicleSoundsInternal::IsLoaded() { return loaded_; }
// Returns a copy of the whole buffer, which can be longer than the last block; the caller cuts it
// to its frame count.
std::vector<int32_t> VehicleSoundsInternal::GetLastMono() {
  MutexLock lock(mutex_);
  return mono_;
}

}  // namespace wux::vs
