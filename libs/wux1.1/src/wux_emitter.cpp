// Emitters: creation, the requests the facade records, the per-tick update that turns them into
// driver-source calls, the buffer ring that feeds decoded PCM, and the emitter tick.

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>

#include "libs/wux1.1/src/wux_engine_internal.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_random.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_emitter";

int32_t BytesPerSample(const DecoderCursorInterface& cursor) { return cursor.GetBitsPerSample() / 8; }

// Translates a state into the code given to the state callback. An emitter at rest and one that
// has stopped both report 4; an error, or a state not listed, reports 0.
int32_t StateCode(int32_t state) {
  switch (state) {
    case kStateInitial: return 4;
    case kStatePlaying: return 1;
    case kStatePaused: return 2;
    case kStateStopped: return 4;
    default: return 0;
  }
}

// A draw in 0..1 in steps of 1/1000.
float RandomDraw() { return static_cast<float>(Random() % 1001) / 1000.0f; }

}  // namespace

// Records the wanted settings under the emitter's mutex; the voice sees none of them until Update
// passes them on.
void EmitterObj::SetDSPParameter(const EmitterParams& params, const EmitterOptions& options) {
  MutexLock lock(mutex);
  randomGain = params.gainVariation != 0;
  maxGainModifier = params.maxGainModifier;
  minGainModifier = params.minGainModifier;
  baseGain = params.baseGain;
  userGain.Restart(params.baseGain, 0.0f);
  randomPitch = params.pitchVariation != 0;
  maxPitchModifier = params.maxPitchModifier;
  minPitchModifier = params.minPitchModifier;
  basePitch = params.basePitch;
  pitchFade.Restart(params.basePitch, 0.0f);
  requestedLoop = params.loop != 0;
  priority = params.priority;
  bank = params.priorityBankIndex;

  Source3D& s = source3D;
  // -1 stands for no 3D, 0 for a position in the world and 1 for one relative to the listener. The
  // listener-relative setting has no effect while 3D is off.
  s.mode = params.enable3D ? (params.listenerRelative ? 1 : 0) : -1;
  s.values[kSourceMaxDistance] = params.maxDistance;
  s.values[kSourceReferenceDistance] = params.referenceDistance;
  s.values[kSourceRolloff] = params.rolloff;
  s.values[kSourceInnerConeAngle] = options.innerConeAngle;
  s.values[kSourceOuterConeAngle] = options.outerConeAngle;
  s.values[kSourceOuterConeGain] = options.outerConeGain;
  for (bool& changed : s.changed) changed = true;

  pendingBus = params.busName ? params.busName : "master";
  busPending = true;
  // A null callback leaves the one already set in place, together with its user data.
  if (options.callback) {
    callback = options.callback;
    callbackUserData = options.userData;
  }
}

// PlayEmitter calls this with the emitter's mutex held and both draws, each 0 to 1, already made.
// After a requested pause the fade only gets a new target of 1; otherwise it is set up afresh from
// 0.
void EmitterObj::StartPlay(float fadeIn, float randomGainDraw, float randomPitchDraw) {
  if (requested == kStatePaused) {
    playFade.Restart(1.0f, fadeIn);
  } else {
    playFade.Set(0.0f, 1.0f, fadeIn, false);
  }
  requested = kStatePlaying;
  if (randomGain) {
    // The draw picks a point between the modifiers, which scales the base gain: modifiers 0.8 and
    // 1.2, a draw of 0.25 and base gain 0.5 give 0.9 × 0.5 = 0.45. Starting from baseGain keeps
    // the variations of repeated plays from piling up.
    const float g = (minGainModifier + (maxGainModifier - minGainModifier) * randomGainDraw) * baseGain;
    userGain.Set(g, g, 0.0f, false);
  }
  if (randomPitch) {
    // Pitch varies in cents, 1200 to the octave: modifiers -100 and 100 with a draw of 1 give 100
    // cents, a factor of 2^(1/12) = 1.0595.
    const float cents = minPitchModifier + randomPitchDraw * (maxPitchModifier - minPitchModifier);
    const float p = basePitch * std::pow(2.0f, cents / 1200.0f);
    pitchFade.Set(p, p, 0.0f, false);
  }
}

void EmitterObj::RequestStop(float fadeOut) {
  if (current == kStatePlaying) {
    if (requested == kStateStopped) {
      // A stop under way can only be hastened. When a 2 second fade has run for 0.5, a request for
      // 1 second replaces the remaining 1.5, while one for 3 seconds is ignored.
      if (fadeOut < playFade.duration - playFade.elapsed) playFade.Restart(0.0f, fadeOut);
      return;
    }
    requested = kStateStopped;
    playFade.Restart(0.0f, fadeOut);
    return;
  }
  requested = kStateStopped;
  // The voice is not playing, so there is nothing to fade; the fade is marked as done and Update
  // need not wait for it.
  playFade.Set(0.0f, 1.0f, 0.0f, true);
}

// An emitter that is already stopping stays so: a pause can shorten its fade but does not change
// the goal.
void EmitterObj::RequestPause(float fadeOut) {
  if (requested == kStatePlaying) {
    requested = kStatePaused;
    if (current != kStatePlaying) {
      playFade.Set(0.0f, 1.0f, 0.0f, true);
      return;
    }
    playFade.Restart(0.0f, fadeOut);
  } else if (requested == kStatePaused || requested == kStateStopped) {
    if (fadeOut < playFade.duration - playFade.elapsed) playFade.Restart(0.0f, fadeOut);
  }
}

// Works both during the pause fade and after the pause took hold, but does not override a
// requested stop.
void EmitterObj::RequestResume(float fadeIn) {
  if (requested == kStatePaused || (current == kStatePaused && requested != kStateStopped)) {
    requested = kStatePlaying;
    playFade.Restart(1.0f, fadeIn);
  }
}

// Decides where the PCM lives: memory streams are queued by pointer, other data is decoded into
// buffers owned by the ring. A size out of range or a failed allocation only marks the emitter
// invalid, and UpdateEmitters removes it later.
void EmitterObj::SetupRing() {
  const AudioFormat format = cursor->GetFormat();
  const bool queueing = (driverSource->KeepsBufferQueue() != 0);
  directCursor = cursor->IsMemoryStream();
  const int64_t frameBytes = int64_t{format.channels} * (format.bitsPerSample / 8);
  int64_t frames = 0;
  if (queueing && directCursor) {
    frames = format.frames;
  } else {
    // A length below 1 millisecond counts as 1. For 44100 Hz 16-bit stereo, 250 milliseconds are
    // 11025 frames or 44100 bytes.
    frames = int64_t{format.sampleRate} * std::max(buffers.milliseconds, 1) / 1000;
  }
  const int64_t size = frames * frameBytes;
  totalBytes = int64_t{format.frames} * frameBytes;
  bytesPerSecond = int64_t{format.sampleRate} * frameBytes;
  if (size < 1 || size > kMaxSoundBytes) {
    invalid = true;
    return;
  }
  bufferBytes = static_cast<int32_t>(size);
  if (directCursor) {
    // The single null entry keeps Feed from taking the ring for empty and its index arithmetic
    // valid; DestroyEmitter frees nothing for it.
    ring.assign(1, nullptr);
    return;
  }
  // The voice can hold as many buffers as its queue has entries, so one more is needed to decode
  // into while those are in use.
  const int32_t wanted = queueing ? driverSource->GetBufferCount() + 1 : 1;
  for (int32_t i = 0; i < wanted; ++i) {
    auto* buffer = static_cast<uint8_t*>(HostAlloc(static_cast<size_t>(size), kSource, "EmitterObj"));
    if (!buffer) break;
    ring.push_back(buffer);
  }
  // A shorter ring would hand the driver a buffer it still holds.
  if (static_cast<int32_t>(ring.size()) < wanted) invalid = true;
}

// Sends only what is flagged as changed and clears each flag. The values are indexed by the
// voice's own parameter numbers, so one loop covers 1 to 6.
void EmitterObj::Push3D() {
  Source3D& s = source3D;
  if (s.changed[kSourceRelative]) {
    // A sound without 3D is placed at the origin relative to the listener, so it stays with the
    // listener. As the mode decides which position is sent, a change of mode forces the position
    // out again.
    const int32_t relative = s.mode == -1 ? 1 : s.mode;
    driverSource->Set3DParameter(kSourceRelative, &relative);
    s.changed[kSourceRelative] = false;
    s.changed[kSourcePosition] = true;
  }
  for (int32_t number = kSourceMaxDistance; number <= kSourceOuterConeGain; ++number) {
    if (!s.changed[number]) continue;
    driverSource->Set3DParameter(number, &s.values[number]);
    s.changed[number] = false;
  }
  if (s.changed[kSourcePosition]) {
    static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
    driverSource->Set3DParameter(kSourcePosition, s.mode == -1 ? kOrigin : s.position);
    s.changed[kSourcePosition] = false;
  }
  if (s.changed[kSourceVelocity]) {
    driverSource->Set3DParameter(kSourceVelocity, s.velocity);
    s.changed[kSourceVelocity] = false;
  }
  if (s.changed[kSourceDirection]) {
    driverSource->Set3DParameter(kSourceDirection, s.direction);
    s.changed[kSourceDirection] = false;
  }
}

// Gives the voice at most one buffer per call. An empty ring or a missing buffer turns the request
// into an error, which Update carries over to the state.
void EmitterObj::Feed(float dt) {
  if (ring.empty()) {
    requested = kStateError;
    return;
  }
  uint8_t*& entry = ring[ringIndex];
  const int32_t ringSize = static_cast<int32_t>(ring.size());
  if (directCursor) {
    if (driverSource->CanQueueBuffer() && cursor->HasData()) {
      void* piece = nullptr;
      // The cursor hands out a pointer to the data, so nothing is copied, and the data must stay
      // valid while the voice has it queued.
      const int32_t got = cursor->DecodeRef(&piece, bufferBytes);
      if (got >= 1 && piece) {
        driverSource->QueueBuffer(static_cast<const int16_t*>(piece), got);
        ringIndex = (ringIndex + 1) % ringSize;
      }
    }
    return;
  }
  if (!entry) {
    requested = kStateError;
    return;
  }
  const int32_t frameBytes = cursor->GetChannels() * BytesPerSample(*cursor);
  if (!driverSource->CanQueueBuffer()) {
    if (filled < bufferBytes && cursor->HasData() && frameBytes > 0) {
      // With the voice's queue full, only as much is decoded ahead as dt plays, which spreads the
      // work over the ticks. At 176400 bytes per second and 0.016 seconds that is 2822 bytes, cut
      // to 2820 to keep whole 4-byte frames.
      const int64_t forDt = static_cast<int64_t>(static_cast<double>(bytesPerSecond) * dt);
      int64_t n = std::min<int64_t>(bufferBytes - filled, forDt);
      n -= n % frameBytes;
      if (n >= 1) filled += std::max(cursor->Decode(entry + filled, static_cast<int32_t>(n)), 0);
    }
    return;
  }
  // The voice has room now, so the rest of the buffer is decoded at once. A partly filled buffer,
  // as at the end of a sound, is still queued.
  if (cursor->HasData() && filled < bufferBytes) {
    filled += std::max(cursor->Decode(entry + filled, bufferBytes - filled), 0);
  }
  if (filled > 0) {
    driverSource->QueueBuffer(reinterpret_cast<const int16_t*>(entry), filled);
    filled = 0;
    ringIndex = (ringIndex + 1) % ringSize;
  }
}

// Runs one tick with the emitter's mutex held: pending changes, then gain and pitch, then data,
// and last the step from the current state towards the requested one. Feed comes before Play so
// that a starting voice can already have data queued.
void EmitterObj::Update(float dt) {
  if (decoderType == -1 || !cursor || !driverSource) {
    invalid = true;
    return;
  }
  const int32_t before = current;
  if (restart) {
    restart = false;
    cursor->Reset();
    filled = 0;
    current = driverSource->GetState();
    // The voice still holds the previous run, so it is reset and everything else waits for the
    // next tick.
    if (current != kStateInitial) {
      driverSource->Reset();
      return;
    }
  }
  // Applied before the seek below, which reads appliedLoop to choose between folding and stopping
  // at the end.
  if (requestedLoop != appliedLoop) {
    cursor->SetLoop(requestedLoop);
    appliedLoop = requestedLoop;
  }
  if (positionPending) {
    const AudioFormat format = cursor->GetFormat();
    if (format.frames >= 1 && decoderType != kDecoderInteractiveMusic) {
      // Bounded in double precision: from the start, and folded or stopped at the end.
      double frames = std::max(pendingPosition, 0.0) * format.sampleRate;
      const double total = format.frames;
      // In a 10 second sound, a position of 12 seconds becomes 2 when looping and 10, the very
      // end, when not.
      if (frames > total) frames = appliedLoop ? std::fmod(frames, total) : total;
      // Written as a negation so that NaN, which fails the comparison, becomes 0 as well.
      if (!(frames >= 0.0)) frames = 0.0;
      const auto frame = static_cast<int64_t>(frames);
      pendingPosition = std::max(pendingPosition, 0.0);
      // The voice's queue and the partly filled buffer both hold audio from the old position, so
      // they are emptied before the new one is set.
      driverSource->Reset();
      filled = 0;
      driverSource->SetBytesConsumed(static_cast<int>(
          std::min<int64_t>(frame * format.channels * BytesPerSample(*cursor), INT32_MAX)));
      cursor->Seek(frame);
      if (requested == kStatePaused) requested = kStateStopped;
    }
    positionPending = false;
  }
  if (cursor->GetChannels() == 1) Push3D();
  if (busPending) {
    currentBus = pendingBus;
    busPending = false;
    driverSource->AttachToBus(0, currentBus.c_str());
  }
  driverSource->ReportUpdateInterval(dt);

  userGain.Advance(dt);
  playFade.Advance(dt);
  computedGain = groupGain * playFade.Value() * userGain.Value();
  // Compared with what the voice reports, not with the last value sent, because the voice's Stop
  // silences its gain by itself.
  sentGain = driverSource->GetGain();
  if (computedGain != sentGain) {
    driverSource->SetGain(computedGain);
    sentGain = computedGain;
  }
  pitchFade.Advance(dt);
  computedPitch = groupPitch * pitchFade.Value();
  sentPitch = driverSource->GetPitch();
  if (computedPitch != sentPitch) {
    driverSource->SetPitch(computedPitch);
    sentPitch = computedPitch;
  }

  if (decoderType == kDecoderInteractiveMusic && !startSegment.empty()) {
    cursor->SetStartState(startSegment.c_str());
    startSegment.clear();
  }
  current = driverSource->GetState();
  // A stopped voice has run dry or was stopped. If the cursor has no data left, the sound is over:
  // a stop is recorded and the next tick rewinds. If data is left while play is requested, the
  // voice was only starved, so Feed queues more and Play is called again below.
  if (current == kStateStopped && requested != kStateStopped && !cursor->HasData()) {
    requested = kStateStopped;
    restart = true;
  }
  if (current == kStateError) {
    if (before != kStateError) stateChanged = true;
    return;
  }
  Feed(dt);

  if (requested != current) {
    if (requested < kStateInitial || requested > kStateStopped) {
      current = kStateError;
      requested = kStateError;
    } else if (requested == kStateInitial) {
      requested = current;
    } else if (requested == kStatePlaying) {
      driverSource->Play();
      current = driverSource->GetState();
    } else if (requested == kStatePaused) {
      // The voice keeps playing until its fade has finished and is paused only then; the stop
      // below waits in the same way.
      if (playFade.done) {
        driverSource->SetGain(0.0f);
        driverSource->Pause();
        current = driverSource->GetState();
      }
    } else if (requested == kStateStopped) {
      if (current == kStateInitial) {
        requested = kStateInitial;
        // Stopping an emitter that was already at rest changes no state, so the flag is set here
        // to make the callback run.
        if (before == kStateInitial) stateChanged = true;
      } else if (playFade.done) {
        driverSource->Stop();
        current = driverSource->GetState();
        // The check at the end skips the initial state, so a voice that reports it after a stop is
        // taken as stopped.
        if (current == kStateInitial) current = kStateStopped;
        restart = true;
      }
    }
  }
  if (current != before && current != kStateInitial) stateChanged = true;
}

EmitterHandle WuxEngineInternal::CreateEmitter(const DataHandle& handle, const EmitterParams& params,
                                               const EmitterOptions& options) {
  if (!driver) return EmitterHandle();
  // Held until the emitter is in the source's list, so that the data source stays in place in
  // between.
  dataLock.ReadLock();
  DataObj* source = FindDataSource(handle);
  bool ready = false;
  if (source) {
    MutexLock lock(source->stateMutex);
    ready = source->state == kDataReady && source->stream && source->decoder;
  }
  EmitterObj* emitter = nullptr;
  StreamCursorInterface* streamCursor = ready ? source->stream->CreateNewCursor() : nullptr;
  DecoderCursorInterface* cursor = streamCursor ? source->decoder->CreateNewCursor(streamCursor) : nullptr;
  DriverSource* driverSource = nullptr;
  if (cursor && FormatPlayable(cursor->GetFormat())) {
    const AudioFormat format = cursor->GetFormat();
    driverSource = driver->CreateDriverSource();
    const DriverFormat driverFormat{format.channels, format.sampleRate, format.bitsPerSample, format.frames};
    const DriverBufferOptions bufferOptions{options.buffers.milliseconds, options.buffers.count};
    if (driverSource && !driverSource->SetFormat(driverFormat, bufferOptions)) {
      driver->DestroyDriverSource(driverSource);
      driverSource = nullptr;
    }
    // Only tests that the sound yields at least one byte; SetupRing works out the real buffer
    // size.
    const int64_t bytes = driverSource && (driverSource->KeepsBufferQueue() != 0) && cursor->IsMemoryStream()
                              ? int64_t{format.bitsPerSample} * format.frames / 8
                              : int64_t{format.sampleRate} * format.channels * format.bitsPerSample / 8 * 250 / 1000;
    if (driverSource && bytes >= 1) emitter = HostNew<EmitterObj>(kSource, "CreateEmitter");
  }
  if (!emitter) {
    // Undone in reverse order, since the decoder cursor was made on top of the stream cursor.
    // Either cursor exists only if the source was found, so source is not null there.
    if (driverSource) driver->DestroyDriverSource(driverSource);
    if (cursor) source->decoder->DestroyCursor(cursor);
    if (streamCursor) source->stream->DestroyCursor(streamCursor);
    dataLock.ReadUnlock();
    return EmitterHandle();
  }
  emitter->userGain.Set(1.0f, 1.0f, 0.0f, true);
  emitter->pitchFade.Set(1.0f, 1.0f, 0.0f, true);
  emitter->playFade.Set(0.0f, 1.0f, 0.0f, true);
  emitter->decoderType = source->decoder->GetType();
  emitter->streamCursor = streamCursor;
  emitter->cursor = cursor;
  emitter->driverSource = driverSource;
  emitter->data = source;
  emitter->buffers = options.buffers;
  emitter->SetupRing();
  emitter->SetDSPParameter(params, options);
  // An unknown group (or -1) becomes the data source's.
  {
    MutexLock lock(engineMutex);
    emitter->group = GroupUsedLocked(params.groupIndex) ? params.groupIndex : source->group;
  }
  EmitterHandle result;
  BindNew(emitter, nextEmitterId.fetch_add(1), &result, kEmitterKind);
  {
    MutexLock lock(source->mutex);
    source->emitters.push_back(emitter->id);
  }
  // Counted before the emitter is published, because UpdateEmitters removes a resting emitter
  // without references.
  emitter->AddRef();
  // New emitters wait in a map of their own, so creation does not need emitterLock; the next tick
  // moves them over.
  pendingEmitterLock.WriteLock();
  pendingEmitters[emitter->id] = emitter;
  pendingEmitterLock.WriteUnlock();
  dataLock.ReadUnlock();
  return result;
}

void WuxEngineInternal::PlayEmitter(EmitterObj* emitter, bool loop, float fadeIn) {
  const float gainDraw = RandomDraw();
  const float pitchDraw = RandomDraw();
  // The bank mutex before the emitter's: the sweep and evictions nest them the same way.
  MutexLock bankLock(bankMutex);
  int32_t bankIndex = 0;
  int32_t priority = 0;
  bool inBank = false;
  {
    MutexLock lock(emitter->mutex);
    bankIndex = emitter->bank;
    priority = emitter->priority;
    inBank = emitter->inBank;
  }
  PriorityBank* bank = BankAt(bankIndex);
  if (inBank) {
    // Every bank is searched, as SetDSPParameter may have changed the bank index since the last
    // play.
    for (PriorityBank* other : banks) BankRemove(other, emitter, false, true, true);
  }
  const bool admitted = bank && BankInsert(bank, emitter, nullptr, priority);
  MutexLock lock(emitter->mutex);
  if (admitted) {
    // Playing an emitter that already plays starts it over from the beginning.
    if (emitter->current == kStatePlaying || emitter->requested == kStatePlaying) emitter->restart = true;
    emitter->StartPlay(fadeIn, gainDraw, pitchDraw);
    emitter->requestedLoop = loop;
    emitter->inBank = true;
  } else {
    emitter->inBank = false;
    // The bank refused the emitter or does not exist. The flag is set by hand because the state
    // may not change, and the callback should still hear of it.
    emitter->RequestStop(0.0f);
    emitter->stateChanged = true;
  }
}

void WuxEngineInternal::StopEmitter(EmitterObj* emitter, float fadeOut) {
  MutexLock bankLock(bankMutex);
  // The place in the bank is given up at once, even though the sound may still be fading out.
  for (PriorityBank* bank : banks) BankRemove(bank, emitter, false, true, true);
  MutexLock lock(emitter->mutex);
  emitter->inBank = false;
  emitter->RequestStop(fadeOut);
}

void WuxEngineInternal::UpdateEmitters(float dt) {
  // Longer gaps count as 0.1 seconds. NaN passes through the clamp unchanged and becomes 0 on the
  // next line.
  dt = std::clamp(dt, 0.0f, 0.1f);
  if (!(dt >= 0.0f)) dt = 0.0f;
  {
    MutexLock lock(engineMutex);
    Push3DLocked();
    if (driver) {
      for (const RoutingRequest& request : routingChanges) {
        BusRoutingChange change;
        change.busName = request.sourceBus.c_str();
        change.kind = request.kind;
        change.dryGain = request.dry;
        change.wetGain = request.wet;
        change.fadeTime = request.fade;
        driver->SetBusRouting(0, &change);
      }
      driver->_FakeFillBuffer(dt);
    }
    routingChanges.clear();
    UpdateGroupsLocked(dt);
  }
  emitterLock.WriteLock();
  pendingEmitterLock.WriteLock();
  for (auto& [id, emitter] : pendingEmitters) emitters[id] = emitter;
  pendingEmitters.clear();
  pendingEmitterLock.WriteUnlock();
  emitterLock.WriteUnlock();

  emitterLock.ReadLock();
  for (auto& [id, emitter] : emitters) {
    int32_t group = 0;
    {
      MutexLock lock(emitter->mutex);
      // Copied first, so that this loop does not hold the emitter's mutex while it takes the
      // engine's.
      group = emitter->group;
    }
    float gain = 1.0f;
    float pitch = 1.0f;
    {
      MutexLock lock(engineMutex);
      GroupChainLocked(group, &gain, &pitch);
    }
    StateCallback callback = nullptr;
    void* userData = nullptr;
    int32_t code = 0;
    {
      MutexLock lock(emitter->mutex);
      emitter->groupGain = gain;
      emitter->groupPitch = pitch;
      emitter->Update(dt);
      if (emitter->stateChanged && emitter->callback) {
        emitter->stateChanged = false;
        callback = emitter->callback;
        userData = emitter->callbackUserData;
        code = StateCode(emitter->current);
      }
    }
    if (callback) {
      // Built in place: a copy would look the emitter up again.
      notifications.emplace_back();
      Notification& note = notifications.back();
      BindHandle(note.emitter, emitter->id, generations[emitter->cacheSlot].load(), emitter->cacheSlot, emitter,
                 kEmitterKind);
      note.callback = callback;
      note.userData = userData;
      note.code = code;
      emitter->AddRef();
    }
  }
  // A second pass, made after the notifications took their references, so that a resting emitter
  // with a callback due is kept. Failed or invalid emitters go whatever their count. They are only
  // collected here, since erasing needs the write lock and would disturb the iteration.
  for (auto& [id, emitter] : emitters) {
    MutexLock lock(emitter->mutex);
    const bool rest = (emitter->current == kStateInitial && emitter->requested == kStateInitial) ||
                      (emitter->current == kStateStopped && emitter->requested == kStateStopped);
    if ((emitter->RefCountLocked() == 0 && rest) || emitter->current == kStateError || emitter->invalid) {
      removals.push_back(emitter);
    }
  }
  {
    MutexLock lock(bankMutex);
    for (PriorityBank* bank : banks) BankSweep(bank);
  }
  emitterLock.ReadUnlock();

  if (!removals.empty()) {
    emitterLock.WriteLock();
    for (auto it = removals.rbegin(); it != removals.rend(); ++it) {
      emitters.erase((*it)->id);
      DestroyEmitter(*it, true);
    }
    removals.clear();
    emitterLock.WriteUnlock();
  }
  // Callbacks run after this function has released its locks, so they do not hold up other threads
  // that need them.
  while (!notifications.empty()) {
    Notification& note = notifications.front();
    note.callback(&note.emitter, note.userData, note.code);
    notifications.pop_front();
  }
}

void WuxEngineInternal::DestroyEmitter(EmitterObj* emitter, bool unlink) {
  // Handles are bound with this generation, so raising it outdates them before anything is freed.
  generations[emitter->cacheSlot].fetch_add(1, std::memory_order_acq_rel);
  {
    MutexLock lock(bankMutex);
    for (PriorityBank* bank : banks) BankRemove(bank, emitter, false, true, true);
  }
  // The voice goes first, because its queue points into the ring buffers or the cursor's data
  // without owning them.
  if (driver && emitter->driverSource) driver->DestroyDriverSource(emitter->driverSource);
  if (!emitter->directCursor) {
    for (uint8_t* buffer : emitter->ring) HostFree(buffer);
  }
  DataObj* source = emitter->data;
  if (source) {
    if (emitter->cursor) source->decoder->DestroyCursor(emitter->cursor);
    if (emitter->streamCursor) source->stream->DestroyCursor(emitter->streamCursor);
    // Without unlink the data source keeps the id in its list and no release check is queued.
    if (unlink) {
      dataLock.ReadLock();
      {
        MutexLock lock(source->mutex);
        auto& ids = source->emitters;
        ids.erase(std::remove(ids.begin(), ids.end(), emitter->id), ids.end());
      }
      QueueReleaseCheck(source);
      dataLock.ReadUnlock();
    }
  }
  HostDelete(emitter);
}

}  // namespace wux
