/*
 * Holds the shared part of an output driver and the control side of its voices, everything but
 * their mixing. FillBuffer renders sound: under the driver mutex it publishes the 3D parameters to
 * process-wide mix globals, lets the bus manager add up the sources attached to its buses in a
 * 32-bit buffer, and saturates the sum to 16-bit stereo. Control calls on a voice only change its
 * ring of queued buffers, gains, pitch and geometry under the voice's own mutex. Init must come
 * before the first FillBuffer, and a voice needs SetFormat before it is given data.
 */
#include "libs/wux1.1/src/wux_driver_callback_template.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "libs/wux1.1/src/wux_driver_callback_source.h"
#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_mix_globals.h"

namespace wux {

namespace {

// 1.0 in the Q14 fixed-point form used for gains, pitches and durations: 0.5 is stored as 8192.
constexpr int32_t kUnity = 16384;

std::atomic<int32_t> g_outputRate{44100};
std::atomic<int32_t> g_ioBufferDuration{380};
MixGlobals g_mixGlobals;

// One NaN or infinity rejects the whole vector, so the callers keep the previous position or
// orientation complete rather than mixing old and new components.
bool AllFinite(const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

// Clamps instead of letting the cast wrap: a sum of 40000 becomes 32767, where a plain cast would
// flip it to a large negative sample.
int16_t Saturate(int32_t value) {
  return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

}  // namespace

// The order matters: entry i names the i-th float counted from enhanced.stereoPanningPower, as
// GetDebugJson walks them, and Set3DParameter uses the same offset from kDriverFirstEnhanced. A
// new parameter has to go in at the same place in the struct, the ids and this table.
const char* const kEnhanced3DParamKeys[kEnhanced3DParamCount] = {
    "stereo_panning_power", "stereo_max_delay_front", "stereo_max_delay_back", "notch_depth",
    "notch_depth_side",     "notch_depth_back",       "notch_depth_distance",  "notch_width",
    "notch_width_side",     "notch_width_back",       "notch_width_distance",  "distance_width_minimum",
    "distance_width_maximum", "distance_width_curve", "distance_width_side",   "distance_width_back",
    "distance_frequency",   "rolloff_factor",
};

// The two values are loaded separately, so a reader may see a new rate with an old duration.
// Voices take a copy when they need one: a changed rate reaches an existing voice's base ratio
// only at its next SetFormat, and its fade length not at all.
MixTiming GetMixTiming() {
  MixTiming timing;
  timing.outputRate = g_outputRate.load(std::memory_order_relaxed);
  timing.ioBufferDuration = g_ioBufferDuration.load(std::memory_order_relaxed);
  return timing;
}

// Zero and negative rates are ignored, which keeps the division by the output rate in SetFormat
// valid.
void SetMixOutputRate(int32_t rate) {
  if (rate > 0) g_outputRate.store(rate, std::memory_order_relaxed);
}

void SetMixIoBufferDuration(int32_t q14Seconds) {
  if (q14Seconds > 0) g_ioBufferDuration.store(q14Seconds, std::memory_order_relaxed);
}

MixGlobals& GetMixGlobals() { return g_mixGlobals; }

// Copies the driver's parameter block to where the mixing code reads it. _FillBuffer calls it once
// per buffer with the driver mutex held, so one buffer is rendered with one set of listener
// values.
void PublishMixGlobals(const Driver3DBlock& block) {
  MixGlobals& g = g_mixGlobals;
  std::memcpy(g.listenerPosition, block.listenerPosition, sizeof(g.listenerPosition));
  std::memcpy(g.listenerVelocity, block.listenerVelocity, sizeof(g.listenerVelocity));
  std::memcpy(g.listenerLookAt, block.listenerLookAt, sizeof(g.listenerLookAt));
  std::memcpy(g.listenerUp, block.listenerUp, sizeof(g.listenerUp));
  g.distanceModel = block.distanceModel;
  g.enhanced3D = block.enhanced3D;
  g.enhanced = block.enhanced;
  g.dopplerFactor = block.dopplerFactor;
  // Folds the Doppler factor into the speed of sound: speed 340 with factor 2 gives 170. A factor
  // of 0 or less leaves the plain speed and avoids dividing by zero.
  g.speedOverDoppler = block.dopplerFactor > 0.0f ? block.speedOfSound / block.dopplerFactor : block.speedOfSound;
}

// ---- driver base -----------------------------------------------------------------------------

DriverCallback::DriverCallback() = default;

// The work and mix buffers belong to the process-wide globals but are freed here, so two drivers
// must not be alive at once. The pointers and sizes are cleared together, because a capacity left
// behind would make _FillBuffer skip its allocation and write through null.
DriverCallback::~DriverCallback() {
  MutexLock lock(mutex_);
  MixGlobals& g = g_mixGlobals;
  HostFree(g.workBuffer);
  g.workBuffer = nullptr;
  g.workBufferBytes = 0;
  HostFree(g.mixBuffer);
  g.mixBuffer = nullptr;
  g.mixCapacity = 0;
}

bool DriverCallback::Init() {
  // A previous driver freed them; this one starts without.
  MixGlobals& g = g_mixGlobals;
  // The pointers are dropped without being freed, so Init may only run while no driver still owns
  // buffers in the globals.
  g.workBuffer = nullptr;
  g.workBufferBytes = 0;
  g.mixBuffer = nullptr;
  g.mixCapacity = 0;
  return true;
}

bool DriverCallback::IsRunning() { return running_.load(std::memory_order_acquire); }

void DriverCallback::Reset3DBlock() { block_ = Driver3DBlock(); }

// Changes only the driver's own block; the mix sees it when the next _FillBuffer publishes it. The
// caller must supply as many values as the parameter needs, since nothing here can check the
// length. Non-finite floats are ignored and the old value stays.
void DriverCallback::Set3DParameter(int which, const void* value) {
  if (!value) return;
  MutexLock lock(mutex_);
  const auto* floats = static_cast<const float*>(value);
  switch (which) {
    case kDriverDopplerFactor:
      if (AllFinite(floats, 1)) block_.dopplerFactor = floats[0];
      break;
    case kDriverSpeedOfSound:
      if (AllFinite(floats, 1)) block_.speedOfSound = floats[0];
      break;
    case kDriverDistanceModel:
      // The integer parameters arrive through the same untyped pointer and are copied as bytes.
      // The value is not range-checked, which is why GetDebugJson has a name for unknown models.
      std::memcpy(&block_.distanceModel, value, sizeof(int32_t));
      break;
    case kDriverEnhanced3D:
      std::memcpy(&block_.enhanced3D, value, sizeof(int32_t));
      break;
    case kDriverListenerPosition:
      if (AllFinite(floats, 3)) std::memcpy(block_.listenerPosition, floats, 3 * sizeof(float));
      break;
    case kDriverListenerVelocity:
      if (AllFinite(floats, 3)) std::memcpy(block_.listenerVelocity, floats, 3 * sizeof(float));
      break;
    case kDriverOrientation:
      // Six floats: the look-at vector first, then the up vector. Both are checked before either
      // is stored, so the pair stays consistent.
      if (AllFinite(floats, 6)) {
        std::memcpy(block_.listenerLookAt, floats, 3 * sizeof(float));
        std::memcpy(block_.listenerUp, floats + 3, 3 * sizeof(float));
      }
      break;
    default:
      if (which >= kDriverFirstEnhanced && which <= kDriverLastEnhanced && AllFinite(floats, 1)) {
        // The enhanced parameters are addressed as an array that starts at stereoPanningPower, so
        // the struct must keep them as consecutive floats in id order.
        float* params = &block_.enhanced.stereoPanningPower;
        params[which - kDriverFirstEnhanced] = floats[0];
      }
      break;
  }
}

void DriverCallback::SetBusRouting(int kind, const BusRoutingChange* change) {
  if (kind != 0 || !change) return;
  if (MiniBusManager* manager = MiniBusManager::GetInstance()) manager->ApplyRoutingChange(*change);
}

// Returns null while the driver is not running, when memory runs out, or when the voice could not
// allocate its queue. The id counter advances only on success, so a failed attempt uses up no id.
DriverSource* DriverCallback::CreateDriverSource() {
  MutexLock lock(mutex_);
  if (!IsRunning()) return nullptr;
  auto* voice = HostNew<DriverCallbackSource>(__FILE__, "CreateDriverSource", nextVoiceId_);
  if (!voice) return nullptr;
  if (!voice->IsValid()) {
    HostDelete(voice);
    return nullptr;
  }
  ++nextVoiceId_;
  return voice;
}

void DriverCallback::DestroyDriverSource(DriverSource* source) {
  if (!source) return;
  auto* voice = static_cast<DriverCallbackSource*>(source);
  // Detaching comes first: the generator is a member of the voice, and a bus that still held it
  // would pull samples from freed memory.
  MiniBusManager::DetachDataGenerator(voice->GetGenerator());
  HostDelete(voice);
}

int DriverCallback::GetDebugJson(JsonWriter& writer, uint64_t flags) {
  MutexLock lock(mutex_);
  writer.BeginObject();
  const int32_t active = IsRunning() ? 1 : 0;
  writer.WriteInt("active", &active);
  if (flags & kDebugDriver3D) {
    writer.BeginObject("I3DL1");
    if (flags & kDebugDriverDoppler) {
      writer.WriteFloat("doppler_factor", &block_.dopplerFactor);
      writer.WriteFloat("speed_of_sound", &block_.speedOfSound);
      static const char* const kModels[] = {"None", "Inverse Distance Clamped", "Linear Distance Clamped",
                                            "Exponential Distance Clamped"};
      const int32_t model = block_.distanceModel;
      writer.WriteStringValue("distance_model", model >= 0 && model <= 3 ? kModels[model] : "Unknown");
    }
    if (flags & kDebugDriverListener) {
      writer.WriteFloatTriple("listener_position", block_.listenerPosition);
      writer.WriteFloatTriple("listener_velocity", block_.listenerVelocity);
      writer.WriteFloatTriple("listener_up", block_.listenerUp);
      writer.WriteFloatTriple("listener_lookat", block_.listenerLookAt);
    }
    writer.End();
  }
  // The enhanced values are written only while the enhanced mode is switched on, whatever the
  // flags ask for.
  if (block_.enhanced3D && (flags & kDebugDriverEnhanced)) {
    writer.BeginObject("enhanced_3d");
    const float* params = &block_.enhanced.stereoPanningPower;
    for (int i = 0; i < kEnhanced3DParamCount; ++i) writer.WriteFloat(kEnhanced3DParamKeys[i], &params[i]);
    writer.End();
  }
  if (flags & kDebugDriverBuses) {
    if (MiniBusManager* manager = MiniBusManager::GetInstance()) {
      manager->GetDebugJson(writer);
    } else {
      // Without a bus manager an empty array is written, so a reader that asked for buses still
      // finds the key.
      writer.BeginArray("buses");
      writer.End();
    }
  }
  writer.End();
  return 0;
}

// The mutex is held for the whole render, so parameter changes, voice creation and the freeing of
// the mix buffer wait until the buffer is done.
void DriverCallback::FillBuffer(int16_t* out, int frames) {
  MutexLock lock(mutex_);
  if (IsRunning()) _FillBuffer(out, frames);
}

// The caller must hold the driver mutex. `out` receives interleaved stereo, so 512 frames need
// 4096 bytes in the 32-bit mix buffer and give 1024 samples, 2048 bytes, of output.
void DriverCallback::_FillBuffer(int16_t* out, int frames) {
  if (!out || frames <= 0) return;
  PublishMixGlobals(block_);
  MixGlobals& g = g_mixGlobals;
  // The buffer only grows; its capacity counts frames, not bytes. If the allocation fails the
  // capacity becomes 0, so the next call tries again.
  if (g.mixCapacity < frames) {
    HostFree(g.mixBuffer);
    g.mixBuffer = static_cast<int32_t*>(HostAlloc(static_cast<size_t>(frames) * 8u, __FILE__, "_FillBuffer"));
    g.mixCapacity = g.mixBuffer ? frames : 0;
    if (!g.mixBuffer) {
      // The device would play whatever its buffer held.
      std::memset(out, 0, static_cast<size_t>(frames) * 4u);
      return;
    }
  }
  // Clearing removes the previous buffer's sum. It also means that without a bus manager the
  // output is silence.
  std::memset(g.mixBuffer, 0, static_cast<size_t>(frames) * 8u);
  if (MiniBusManager* manager = MiniBusManager::GetInstance()) manager->_InitializeBusBuffers(g.mixBuffer, frames);
  const int values = frames * 2;
  for (int i = 0; i < values; ++i) out[i] = Saturate(g.mixBuffer[i]);
}

// ---- voice operations ------------------------------------------------------------------------

namespace {
constexpr int32_t kMaxSourceRate = 192000;
constexpr int32_t kFullQueueGuard = 1 << 16;  // the largest queue a voice keeps
}  // namespace

// Starts with a one-entry queue, which SetFormat later resizes for voices whose id is not 0. The
// fade is 3 ms of output frames: 44100 * 0.003 gives 132. If the allocation fails queue_ stays
// null, and IsValid tells the driver to discard the voice.
DriverCallbackSource::DriverCallbackSource(int32_t id) : id_(id) {
  fadeLength_ = static_cast<int32_t>(static_cast<float>(GetMixTiming().outputRate) * 0.003f);
  queue_ = static_cast<DriverBuffer*>(HostAlloc(sizeof(DriverBuffer), __FILE__, "internal_new"));
  if (queue_) new (queue_) DriverBuffer();
}

DriverCallbackSource::~DriverCallbackSource() {
  MutexLock lock(mutex_);
  HostFree(queue_);
  queue_ = nullptr;
  bufferCount_ = 0;
}

// Expects the voice mutex to be held. The new ring is allocated before the old one is given up, so
// a failure leaves the old queue usable. An unchanged count returns early and keeps the queued
// entries.
bool DriverCallbackSource::ResizeQueue(int count) {
  if (count == bufferCount_ && queue_) return true;
  auto* grown = static_cast<DriverBuffer*>(
      HostAlloc(sizeof(DriverBuffer) * static_cast<size_t>(count), __FILE__, "internal_new"));
  if (!grown) return false;
  const int32_t lengthCopy = queue_ ? queue_[0].lengthCopy : 0;
  for (int i = 0; i < count; ++i) {
    new (&grown[i]) DriverBuffer();
    grown[i].lengthCopy = lengthCopy;
  }
  // A resized ring restarts empty: the old entries' places no longer exist.
  HostFree(queue_);
  queue_ = grown;
  bufferCount_ = count;
  writeIndex_ = readIndex_ = 0;
  return true;
}

// Accepts mono or stereo 16-bit PCM from 1 to 192000 Hz; anything else puts the voice in the error
// state. That state outlasts a later valid format, so this keeps returning false until Reset
// clears it.
bool DriverCallbackSource::SetFormat(const DriverFormat& format, const DriverBufferOptions& options) {
  MutexLock lock(mutex_);
  const bool playable = (format.channels == 1 || format.channels == 2) && format.bitsPerSample == 16 &&
                        format.sampleRate >= 1 && format.sampleRate <= kMaxSourceRate;
  if (!playable) {
    state_ = kSourceError;
    return false;
  }
  format_ = format;
  frameSize_ = format.channels * (format.bitsPerSample / 8);
  const MixTiming timing = GetMixTiming();
  baseRatio_ = static_cast<float>(format.sampleRate) / static_cast<float>(timing.outputRate);
  if (baseRatio_ != 0.0f) {
    const float duration = static_cast<float>(timing.ioBufferDuration) / 16384.0f;
    // The step limit scales with the base ratio, and the pitch limit divides that ratio out again.
    // At 22050 Hz into 44100 with the 380 duration, baseRatio_ is 0.5, maxStep_ about 5.28 and
    // maxUserPitch_ about 3.64; the last is the same for every source rate.
    maxStep_ = baseRatio_ * 0.25f / (1.02f * duration);
    maxUserPitch_ = maxStep_ / baseRatio_ / 2.9f;
  }
  int count = options.count < 1 ? 1 : options.count;
  if (count > kFullQueueGuard) count = kFullQueueGuard;
  // Failing to resize is an error only if no queue is left at all; otherwise the voice goes on
  // with the ring it had.
  if (id_ != 0 && !ResizeQueue(count) && !queue_) state_ = kSourceError;
  return state_ != kSourceError;
}

void DriverCallbackSource::Play() {
  MutexLock lock(mutex_);
  if (state_ != kSourceError) state_ = kSourcePlaying;
}

// Expects the voice mutex to be held. Marking the entries free hands the buffers back to their
// owner; the data is not touched, because the queue never owned it.
void DriverCallbackSource::ClearEntries() {
  for (int i = 0; i < bufferCount_; ++i) queue_[i].free = 1;
  writeIndex_ = readIndex_ = 0;
  bytesConsumed_ = 0;
}

// Unlike Pause, this drops all queued buffers and resets the consumed-byte count. The error state
// is kept.
void DriverCallbackSource::Stop() {
  MutexLock lock(mutex_);
  if (state_ == kSourceError) return;
  state_ = kSourceStopped;
  ClearEntries();
  leftGain_ = rightGain_ = 0;
}

void DriverCallbackSource::Pause() {
  MutexLock lock(mutex_);
  if (state_ != kSourcePlaying) return;
  state_ = kSourcePaused;
  leftGain_ = rightGain_ = 0;  // a resumed voice ramps up from silence
}

void DriverCallbackSource::Reset() {
  MutexLock lock(mutex_);
  if (!queue_ || bufferCount_ == 0) return;
  state_ = kSourceIdle;
  ClearEntries();
}

int DriverCallbackSource::GetState() {
  MutexLock lock(mutex_);
  // A playing voice whose read entry is free has run dry and is reported as stopped. The stored
  // state stays playing, so queueing another buffer is enough to make it report playing again
  // without a new Play.
  if (state_ == kSourcePlaying && (!queue_ || queue_[readIndex_].free)) return kSourceStopped;
  return state_;
}

int DriverCallbackSource::GetBytesConsumed() {
  MutexLock lock(mutex_);
  return bytesConsumed_;
}

void DriverCallbackSource::SetBytesConsumed(int bytes) {
  MutexLock lock(mutex_);
  bytesConsumed_ = bytes;
}

bool DriverCallbackSource::CanQueueBuffer() {
  MutexLock lock(mutex_);
  return state_ != kSourceError && queue_ && bufferCount_ > 0 && queue_[writeIndex_].free;
}

// Stores the pointer, not a copy, so the data must stay valid and unchanged until the entry is
// free again. The call is silently ignored when the ring is full or less than one frame is given,
// so callers should ask CanQueueBuffer first.
void DriverCallbackSource::QueueBuffer(const int16_t* data, int bytes) {
  MutexLock lock(mutex_);
  if (state_ == kSourceError || !queue_ || !data || bytes < frameSize_) return;
  DriverBuffer& entry = queue_[writeIndex_];
  if (!entry.free) return;
  // Cuts to whole frames: 1001 bytes of 4-byte frames become 1000.
  const int32_t whole = bytes - bytes % frameSize_;
  entry.data = data;
  entry.length = whole;
  entry.lengthCopy = whole;
  entry.fraction = 0;
  entry.readPosition = 0;
  entry.free = 0;
  writeIndex_ = (writeIndex_ + 1) % bufferCount_;
}

void DriverCallbackSource::SetGain(float gain) {
  if (!std::isfinite(gain)) return;
  MutexLock lock(mutex_);
  gain = gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
  userGain_ = static_cast<int32_t>(gain * kUnity);
}

// Limits the pitch to maxUserPitch_, which SetFormat derives. Zero or less becomes 1.5 / 16384,
// which truncates to 1, the smallest Q14 step. While playing, the pitch glides to the target;
// otherwise it jumps there.
void DriverCallbackSource::SetPitch(float pitch) {
  if (!std::isfinite(pitch)) return;
  MutexLock lock(mutex_);
  if (pitch > maxUserPitch_) pitch = maxUserPitch_;
  if (pitch <= 0.0f) pitch = 1.5f / kUnity;
  targetPitch_ = static_cast<int32_t>(pitch * kUnity);
  if (state_ == kSourcePlaying) {
    const float duration = static_cast<float>(GetMixTiming().ioBufferDuration);
    // The step is the share of the change that one I/O buffer has in the measured update interval.
    // With 380 against 540, going from 16384 to 32768 gives a step of 11529. If updates come at
    // least as often as buffers, the step is the whole change.
    const float k = duration < static_cast<float>(updateInterval_) ? duration / static_cast<float>(updateInterval_) : 1.0f;
    pitchStep_ = static_cast<int32_t>(static_cast<float>(targetPitch_ - currentPitch_) * k);
  } else {
    currentPitch_ = targetPitch_;
  }
}

float DriverCallbackSource::GetGain() {
  MutexLock lock(mutex_);
  return static_cast<float>(userGain_) / kUnity;
}

float DriverCallbackSource::GetPitch() {
  MutexLock lock(mutex_);
  // Returns the target, not the value the glide has reached; GetDebugJson reports the latter.
  return static_cast<float>(targetPitch_) / kUnity;
}

void DriverCallbackSource::Set3DParameter(int which, const void* value) {
  if (!value) return;
  MutexLock lock(mutex_);
  if (id_ == 0) return;
  const auto* floats = static_cast<const float*>(value);
  VoiceGeometry& g = geometry_;
  float* single = nullptr;
  float* triple = nullptr;
  switch (which) {
    // The only integer among the voice parameters, so it is copied and returned from before the
    // float checks below.
    case kSourceRelative: std::memcpy(&g.relative, value, sizeof(int32_t)); return;
    case kSourceMaxDistance: single = &g.maxDistance; break;
    case kSourceReferenceDistance: single = &g.referenceDistance; break;
    case kSourceRolloff: single = &g.rolloff; break;
    case kSourceInnerConeAngle: single = &g.innerConeAngle; break;
    case kSourceOuterConeAngle: single = &g.outerConeAngle; break;
    case kSourceOuterConeGain:
      if (AllFinite(floats, 1)) g.outerConeGain = floats[0] < 0.0f ? 0.0f : (floats[0] > 1.0f ? 1.0f : floats[0]);
      return;
    case kSourcePosition: triple = g.position; break;
    case kSourceVelocity: triple = g.velocity; break;
    case kSourceDirection: triple = g.direction; break;
    default: return;
  }
  if (single && AllFinite(floats, 1)) *single = floats[0];
  if (triple && AllFinite(floats, 3)) std::memcpy(triple, floats, 3 * sizeof(float));
}

void DriverCallbackSource::AttachToBus(int kind, const char* bus) {
  if (id_ < 0 || kind != 0) return;
  // A null or unrecognised bus name goes to the master bus; the AUX names match in any letter
  // case.
  int index = kBusMaster;
  if (bus && strcasecmp(bus, "AUX1") == 0) index = kBusAux1;
  if (bus && strcasecmp(bus, "AUX2") == 0) index = kBusAux2;
  if (MiniBusManager* manager = MiniBusManager::GetInstance()) manager->AttachDataGeneratorToBus(index, &generator_);
}

void DriverCallbackSource::ReportUpdateInterval(float seconds) {
  // A day at most: beyond that the estimate would overflow.
  if (!std::isfinite(seconds) || seconds < 0.0f || seconds > 86400.0f) return;
  MutexLock lock(mutex_);
  // A running average that moves an eighth of the way per report: from 540, a report of 0.05 s
  // (819) adds 279 >> 3 = 34 and gives 574. SetPitch sizes its glide by it, so one late update
  // barely changes the glide.
  updateInterval_ += (static_cast<int32_t>(seconds * kUnity) - updateInterval_) >> 3;
}

// Takes back up to `bytes` of the newest queued data, but leaves alone what the mixer is about to
// need. For example, with three unread mono entries of 8000 bytes and 4108 protected, a request
// for 10000 frees the third entry and shortens the second to 6000. Both results are optional and
// are 0 when nothing was cut.
void DriverCallbackSource::TrimQueuedData(int bytes, int* freedEntries, int* removedBytes) {
  int freed = 0;
  int removed = 0;
  MutexLock lock(mutex_);
  if (bytes > 0 && state_ != kSourceError && queue_) {
    const MixTiming timing = GetMixTiming();
    // Protects two I/O buffers of source data, rounded up. At 44100 with duration 380 that is 1026
    // output frames; at a resample step of 16384 it is 1027 source frames, so 4108 bytes for mono.
    const int64_t outputFrames = ((static_cast<int64_t>(timing.outputRate) * (timing.ioBufferDuration + 1)) >> 14) + 1;
    const int64_t sourceFrames = (static_cast<int64_t>(resampleStep_) * outputFrames) / kUnity + 1;
    const int64_t protectedBytes = 2 * sourceFrames * frameSize_;
    // Forwards from the read entry: where the protected amount ends.
    int protectedEntry = -1;
    int64_t protectedOffset = 0;
    int64_t sum = 0;
    for (int k = 0; k < bufferCount_; ++k) {
      const int index = (readIndex_ + k) % bufferCount_;
      const DriverBuffer& e = queue_[index];
      if (e.free) break;
      const int64_t unread = e.length - static_cast<int64_t>(frameSize_) * e.readPosition;
      if (sum + unread >= protectedBytes) {
        protectedEntry = index;
        protectedOffset = static_cast<int64_t>(frameSize_) * e.readPosition + (protectedBytes - sum);
        break;
      }
      sum += unread;
    }
    // Backwards from the newest entry, cutting whole frames; nothing when all is protected.
    int64_t taken = 0;
    for (int k = 0; protectedEntry >= 0 && k < bufferCount_; ++k) {
      // Walks from the slot before the read entry towards older data. Adding bufferCount_ keeps
      // the index positive: with three entries and read index 0, -1 becomes 2. Free slots are
      // passed over, because the ring need not be full.
      const int index = ((readIndex_ - 1 - k) % bufferCount_ + bufferCount_) % bufferCount_;
      DriverBuffer& e = queue_[index];
      if (e.free) continue;
      const int64_t want = bytes - taken;
      const int64_t unread = e.length - static_cast<int64_t>(frameSize_) * e.readPosition;
      if (index == protectedEntry || unread >= want) {
        int64_t length = e.length - want;
        length += (frameSize_ - length % frameSize_) % frameSize_;  // whole frames: cut less
        // The cut may reach neither into the protected part nor, by the next check, behind frames
        // already consumed.
        if (index == protectedEntry && length < protectedOffset) length = protectedOffset;
        if (length < static_cast<int64_t>(frameSize_) * e.readPosition) length = static_cast<int64_t>(frameSize_) * e.readPosition;
        removed += static_cast<int>(e.length - length);
        if (length == 0) {
          e.free = 1;
          ++freed;
          // The write index moves back to the cut so that new data follows directly on what
          // remains; otherwise a gap of free entries would make the voice look dry.
          writeIndex_ = index;
        } else {
          e.length = static_cast<int32_t>(length);
          writeIndex_ = (index + 1) % bufferCount_;
        }
        break;
      }
      // The write index can wait here: the walk ends at the protected entry at the latest, and the
      // branch above then sets it.
      e.free = 1;
      ++freed;
      removed += static_cast<int>(unread);
      taken += unread;
    }
  }
  if (freedEntries) *freedEntries = freed;
  if (removedBytes) *removedBytes = removed;
}

int DriverCallbackSource::GetDebugJson(JsonWriter& writer, uint64_t flags) {
  MutexLock lock(mutex_);
  writer.BeginObject();
  const float gain = static_cast<float>(userGain_) / kUnity;
  const float pitch = static_cast<float>(currentPitch_) / kUnity;
  if (flags & kDebugSourceGain) writer.WriteFloat("gain", &gain);
  if (flags & kDebugSourcePitch) writer.WriteFloat("pitch_user", &pitch);
  // Side gains, Doppler and 3D geometry are written for mono voices only.
  if (format_.channels == 1) {
    if (flags & kDebugSourceGains) {
      const float left = static_cast<float>(leftGain_) / kUnity;
      const float right = static_cast<float>(rightGain_) / kUnity;
      writer.WriteFloat("gain_left", &left);
      writer.WriteFloat("gain_rigth", &right);
    }
    if (flags & kDebugSourceDoppler) writer.WriteFloat("pitch_doppler", &currentDoppler_);
    if (flags & kDebugSource3D) {
      const VoiceGeometry& g = geometry_;
      writer.BeginObject("I3DL1");
      if (flags & kDebugSourcePosition) writer.WriteFloatTriple("position", g.position);
      if (flags & kDebugSourceVelocity) writer.WriteFloatTriple("velocity", g.velocity);
      if (flags & kDebugSourceDirection) writer.WriteFloatTriple("direction", g.direction);
      if (flags & kDebugSourceDistance) {
        writer.WriteInt("relative", &g.relative);
        writer.WriteFloat("max_distance", &g.maxDistance);
        writer.WriteFloat("reference_distance", &g.referenceDistance);
        writer.WriteFloat("rolloff_factor", &g.rolloff);
        const int32_t enhanced = enhanced_;
        writer.WriteInt("enhanced", &enhanced);
      }
      if (flags & kDebugSourceCone) {
        writer.WriteFloat("inner_cone_angle", &g.innerConeAngle);
        writer.WriteFloat("outer_cone_angle", &g.outerConeAngle);
        writer.WriteFloat("outer_cone_gain", &g.outerConeGain);
      }
      writer.End();
    }
  }
  writer.End();
  return 0;
}

int DriverCallbackSource::GetBufferCount() {
  MutexLock lock(mutex_);
  return bufferCount_;
}

// Removes the ring itself, not just its contents. The voice then takes no buffers, and Reset does
// nothing, until SetFormat allocates a new ring, which it does only for a non-zero id.
void DriverCallbackSource::ClearQueue() {
  MutexLock lock(mutex_);
  HostFree(queue_);
  queue_ = nullptr;
  bufferCount_ = 0;
  writeIndex_ = readIndex_ = 0;
}

DriverCallbackSource::Snapshot DriverCallbackSource::GetSnapshot() {
  MutexLock lock(mutex_);
  return Snapshot{state_,       userGain_,    leftGain_,    rightGain_,  targetPitch_, currentPitch_,
                  pitchStep_,   resampleStep_, bufferCount_, writeIndex_, readIndex_,   fadeLength_,
                  updateInterval_, baseRatio_, maxStep_,     maxUserPitch_};
}

DriverBuffer DriverCallbackSource::GetEntry(int index) {
  MutexLock lock(mutex_);
  // An index outside the ring gives a default entry, which is marked free and has no data.
  if (!queue_ || index < 0 || index >= bufferCount_) return DriverBuffer();
  return queue_[index];
}

}  // namespace wux
