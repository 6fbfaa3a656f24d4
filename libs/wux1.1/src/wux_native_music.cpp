/*
 * Turns requests for a music state into 16-bit audio by reading and mixing up to three segment
 * layers: the current one, the outgoing one and the oldest one. A state request either starts a
 * segment at once or sets a transition point, which the next decode calls watch for. When a
 * segment has to change, the choice of element, the push of older content down the layers and the
 * start of the new content run in that fixed order on one shared engine state. That state and a
 * copy of the playlists form a snapshot, so a caller can save, restore and then skip forward to
 * the same audio position.
 */
#include "libs/wux1.1/src/wux_native_music.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "libs/wux1.1/src/wux_stream.h"

namespace wux {
namespace {

// Reads in a row that deliver nothing and move no layer on, after which the layer counts as broken
// (a playlist of segments that end before they start cannot spin the reader).
constexpr int kMaxIdleSteps = 64;
// In frames; used by PushToOldest when no rule applies and the pushed layer was not already
// fading.
constexpr int32_t kOldestDefaultFade = 256;

// Positions, delays and gains are summed in 64 bits and pass through here on the way back, so that
// large values from the file stick at the limit and do not wrap.
int32_t Saturate32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

WuxNativeSubDecoder::WuxNativeSubDecoder(StreamCursorInterface* stream, const NativeTables& tables,
                                         NativePlaylistsManager* playlists)
    : stream_(stream),
      tables_(tables),
      channels_(tables.format.channels),
      rate_(tables.format.sampleRate),
      blockAlign_(tables.format.blockAlign),
      playlists_(playlists) {
  // A role stays with its place in the array for good; only the content moves between places.
  // ResetLayer and CopyContent both keep the role for this reason.
  state_.layers[kLayerA].role = kRoleOldest;
  state_.layers[kLayerB].role = kRoleOutgoing;
  state_.layers[kLayerC].role = kRoleCurrent;
}

// Null for -1 and for a number past the table, which callers treat as a change without a rule.
const NativeTransitionRule* WuxNativeSubDecoder::Rule(int32_t rule) const {
  return rule >= 0 && static_cast<size_t>(rule) < tables_.rules.size() ? &tables_.rules[rule] : nullptr;
}

NativePlaylist* WuxNativeSubDecoder::Playlist(int32_t playlist) const {
  return playlist >= 0 ? playlists_->GetPlaylist(playlist) : nullptr;
}

NativePlaylist* WuxNativeSubDecoder::StatePlaylist(int32_t state) const {
  if (state < 0 || static_cast<size_t>(state) >= tables_.states.size()) return nullptr;
  return Playlist(tables_.states[state].playlist);
}

// An index past the list gives its last entry, so with cues {0, 100, 900, 1000} index 2 gives 900
// and index 7 gives 1000. The list of a valid segment must not be empty.
int32_t WuxNativeSubDecoder::Cue(int32_t segment, int index) const {
  if (segment < 0 || static_cast<size_t>(segment) >= tables_.cues.size()) return 0;
  const std::vector<int32_t>& list = tables_.cues[segment];
  return static_cast<size_t>(index) < list.size() ? list[index] : list.back();
}

// Inclusive: a segment of 1000 frames gives 999. Lengths computed from it therefore add 1.
int32_t WuxNativeSubDecoder::LastFrame(int32_t segment) const {
  if (segment < 0 || static_cast<size_t>(segment) >= tables_.segments.size()) return 0;
  return tables_.segments[segment].frames - 1;
}

// Seconds from the file to frames; values that are not finite count as 0.
int32_t WuxNativeSubDecoder::Frames(float seconds) const {
  // The product is cut toward zero: 0.5 seconds at 44100 Hz gives 22050 frames.
  const double frames = static_cast<double>(static_cast<float>(rate_)) * seconds;
  if (!std::isfinite(frames)) return 0;
  // The clamp has to come before the cast, because converting a double outside the integer's range
  // is undefined.
  return Saturate32(static_cast<int64_t>(std::clamp(frames, -2147483648.0, 2147483647.0)));
}

// Does no range check, so the caller must hold a valid segment number.
int64_t WuxNativeSubDecoder::SegmentStart(int32_t segment) const {
  return tables_.dataOffset + tables_.segments[segment].offset;
}

bool WuxNativeSubDecoder::SeekStream(int64_t offset) {
  if (offset < 0 || offset > std::numeric_limits<int32_t>::max()) return false;
  if (stream_->Tell() == offset) return true;
  return stream_->Seek(static_cast<int32_t>(offset), 0) == 0;
}

// There is one slot for each layer. The result is -1 when the decoder uses no slots or all three
// are taken.
int32_t WuxNativeSubDecoder::AllocateSlot() {
  if (!UsesSlots()) return -1;
  for (int32_t slot = 0; slot < 3; ++slot) {
    if (!state_.slotInUse[slot]) {
      state_.slotInUse[slot] = true;
      return slot;
    }
  }
  return -1;
}

// Ignores -1, so callers can pass a layer's slot without checking whether it has one.
void WuxNativeSubDecoder::ReleaseSlot(int32_t slot) {
  if (!UsesSlots() || slot < 0 || slot > 2) return;
  state_.slotInUse[slot] = false;
  EmptySlot(slot);
}

void WuxNativeSubDecoder::ResetLayer(NativeSegmentLayer& layer) {
  const int32_t role = layer.role;
  layer = NativeSegmentLayer{};
  layer.role = role;
}

// The slot number travels with the content, so after a plain copy two layers name the same slot.
// Callers must then set one of them to -1 or complete a swap, or releasing one layer would empty
// the slot the other still reads.
void WuxNativeSubDecoder::CopyContent(NativeSegmentLayer& to, const NativeSegmentLayer& from) {
  const int32_t role = to.role;
  to = from;
  to.role = role;
}

void WuxNativeSubDecoder::Reset() {
  for (size_t i = 0; i < playlists_->GetPlaylistCount(); ++i) playlists_->GetPlaylist(static_cast<int32_t>(i))->Restart();
  state_ = NativeEngineState{};
  state_.layers[kLayerA].role = kRoleOldest;
  state_.layers[kLayerB].role = kRoleOutgoing;
  state_.layers[kLayerC].role = kRoleCurrent;
  for (int32_t slot = 0; slot < 3; ++slot) EmptySlot(slot);
}

void WuxNativeSubDecoder::Save(NativeSubDecoderState* snapshot) const {
  snapshot->engine = state_;
  // The first save allocates the playlist copy and later saves into the same snapshot reuse it.
  if (!snapshot->playlists) {
    snapshot->playlists = std::make_unique<NativePlaylistsManager>(*playlists_);
  } else {
    snapshot->playlists->CopyFrom(*playlists_);
  }
}

void WuxNativeSubDecoder::Restore(const NativeSubDecoderState& snapshot) {
  state_ = snapshot.engine;
  if (snapshot.playlists) playlists_->CopyFrom(*snapshot.playlists);
  // The snapshot holds positions but nothing of what the stream or the decoders were at, so each
  // sounding layer has to line its reader up again before its next read.
  for (NativeSegmentLayer& layer : state_.layers) {
    if (layer.status >= kLayerPlaying) {
      layer.resync = true;
      layer.needsDecoder = true;
    }
  }
}

// The first request needs no transition and starts a segment immediately. Later ones need a rule
// from the current state to the wanted one.
bool WuxNativeSubDecoder::RequestState(int32_t state) {
  if (state < 0 || static_cast<size_t>(state) >= tables_.states.size()) return false;
  int32_t rule = -1;
  bool restart = state_.restart;
  if (state_.currentState >= 0) {
    const std::vector<NativeTransition>& list = tables_.transitions[state_.currentState];
    if (static_cast<size_t>(state) >= list.size() || list[state].rule < 0) return false;
    rule = list[state].rule;
    restart = list[state].restart;
  }
  // Written only after the checks, so a refused request leaves the engine as it was, and before
  // the calls below, which read both values.
  state_.requestedState = state;
  state_.nextPlaylist = tables_.states[state].playlist;
  if (state_.currentState >= 0) {
    state_.currentRule = rule;
    state_.restart = restart;
    ScheduleTransition(tables_.rules[rule]);
  } else {
    AdvanceSegment();
  }
  return true;
}

// ---- Decoding and mixing ----

int32_t WuxNativeSubDecoder::Decode(void* buffer, int32_t bytes) {
  // Only whole frames are produced: 10 bytes of stereo make 2 frames, and the other 2 bytes are
  // left untouched and uncounted.
  const int32_t frameBytes = channels_ * 2;
  const int32_t frames = bytes / frameBytes;
  if (!buffer || frames <= 0) return 0;
  auto* out = static_cast<int16_t*>(buffer);
  NativeSegmentLayer& c = C();
  // With the position at 1000, a request for 512 frames and a point at 1200, the lead-in is 200:
  // the new segment begins 200 frames into this buffer. A point already passed gives a negative
  // lead-in, which StartNext turns into a later start position. A point exactly at the buffer's
  // end waits for the next call.
  if (state_.transitionPoint >= 0 && int64_t{c.position} + frames > state_.transitionPoint) {
    state_.leadIn = state_.transitionPoint - c.position;
    state_.transitionPoint = -1;  // used up; the next segment places its own
    AdvanceSegment();
  }
  int32_t delivered = 0;
  // A lone layer needs the mixer only while its fade runs; otherwise it is decoded straight into
  // the caller's buffer.
  if (state_.activeLayers > 1 || (state_.activeLayers == 1 && c.fadeRemaining >= 1)) {
    delivered = MixMultipleSegments(out, frames);
  } else if (state_.activeLayers == 1) {
    delivered = DecodeMain(out, frames);
  }
  ReleaseFinishedLayers();
  return delivered * frameBytes;
}

void WuxNativeSubDecoder::Skip(int64_t bytes) {
  // Decoding and dropping keeps every position, loop, fade and release exactly as the audio had
  // been produced, which is what a rollback relies on.
  const int32_t frameBytes = channels_ * 2;
  constexpr int32_t kChunkFrames = 4096;
  skipBuffer_.resize(static_cast<size_t>(kChunkFrames) * channels_);
  int64_t frames = bytes / frameBytes;
  while (frames > 0) {
    const auto take = static_cast<int32_t>(std::min<int64_t>(frames, kChunkFrames));
    Decode(skipBuffer_.data(), take * frameBytes);
    frames -= take;
  }
}

void WuxNativeSubDecoder::ReleaseFinishedLayers() {
  for (NativeSegmentLayer& layer : state_.layers) {
    if (layer.status != kLayerDropped && layer.status != kLayerFinished) continue;
    ReleaseSlot(layer.slot);
    // A dropped layer was already taken off the count in ApplyRule, so only finished ones are
    // subtracted here; otherwise it would count twice.
    if (layer.status == kLayerFinished) state_.activeLayers = std::max(0, state_.activeLayers - 1);
    if (layer.role == kRoleCurrent) state_.playing = false;
    ResetLayer(layer);
  }
}

int32_t WuxNativeSubDecoder::DecodeMain(int16_t* out, int32_t frames) {
  const int32_t lead = std::clamp(state_.leadIn, 0, frames);
  // Cleared before the read, because ReadLayer may reach the end of the segment and call
  // AdvanceSegment, whose helpers would apply the same lead-in again.
  state_.leadIn = 0;
  std::memset(out, 0, static_cast<size_t>(lead) * channels_ * 2);
  return lead + ReadLayer(kLayerC, out + int64_t{lead} * channels_, frames - lead);
}

// Fills the buffer across loop passes and, for the current layer, across segments: AdvanceSegment
// rewrites this same layer in the middle of the loop and reading goes on behind the frames already
// delivered. A short count means that the layer ended.
int32_t WuxNativeSubDecoder::ReadLayer(int index, int16_t* out, int32_t frames) {
  NativeSegmentLayer& layer = state_.layers[index];
  int32_t delivered = 0;
  int idleSteps = 0;
  while (delivered < frames && layer.status >= kLayerPlaying) {
    // A layer left on no segment (a transition to none in a damaged file) has nothing to read.
    if (layer.segment < 0 || static_cast<size_t>(layer.segment) >= tables_.segments.size()) {
      layer.status = kLayerFinished;
      break;
    }
    if (layer.resync) {
      Resync(layer);
      layer.resync = false;
    }
    if (layer.position <= layer.end) {
      int32_t want = frames - delivered;
      // The end frame is itself played, hence the 1: at position 900 with end 999, 100 frames
      // remain.
      if (ReadsStopAtEnd()) want = static_cast<int32_t>(std::min<int64_t>(want, int64_t{layer.end} - layer.position + 1));
      const int32_t got = ReadFrames(layer, out + int64_t{delivered} * channels_, want);
      if (got <= 0) {
        layer.status = kLayerFinished;
        break;
      }
      delivered += got;
      layer.position += got;
      idleSteps = 0;
      if (layer.position <= layer.end) continue;
    } else if (++idleSteps > kMaxIdleSteps) {
      layer.status = kLayerFinished;
      break;
    }
    // Past the end of a pass.
    if (layer.loops > 1 && layer.loopsRemaining == layer.loops) layer.loopStart = Cue(layer.segment, kCueEntry);
    // Taken before the count goes down. A count of 3 gives three passes, the last one ending while
    // it stands at 1. A count of 0 never meets 1 on its way down, so the segment repeats until a
    // transition ends it.
    const bool lastPassEnded = layer.loopsRemaining == 1;
    // The limit keeps an endless loop from wrapping the counter round to positive values.
    if (layer.loopsRemaining > std::numeric_limits<int32_t>::min()) --layer.loopsRemaining;
    if (lastPassEnded) {
      // The tail is played by moving the end outward once. The loop then reads on, and at the new
      // end the count is no longer 1, so a layer on its last pass finishes there.
      if (layer.tail) layer.end = LastFrame(layer.segment);
      if (layer.role == kRoleCurrent) AdvanceSegment();
    }
    if (layer.status == kLayerLastPass && layer.position > layer.end) {
      layer.status = kLayerFinished;
      break;
    }
    if (layer.status == kLayerPlaying && layer.loopsRemaining != 0) SeekLayer(layer, -1);
  }
  // The oldest layer gets just one read, so MixLayer must fit its fade into that same call.
  if (layer.role == kRoleOldest) layer.status = kLayerFinished;
  return delivered;
}

void WuxNativeSubDecoder::SeekLayer(NativeSegmentLayer& layer, int32_t frame) {
  // -1 stands for the loop start. Any other frame outside the segment leaves the layer where it
  // was.
  if (frame == -1) frame = layer.loopStart;
  if (layer.segment < 0 || frame < 0 || frame > tables_.segments[layer.segment].frames) return;
  layer.position = frame;
  Resync(layer);
  layer.resync = false;
}

int32_t WuxNativeSubDecoder::MixMultipleSegments(int16_t* out, int32_t frames) {
  const size_t samples = static_cast<size_t>(frames) * channels_;
  // Sums are kept in 32 bits, since two loud layers can exceed 16: 30000 + 10000 is clamped to
  // 32767 only at the end. The caller's buffer serves meanwhile as the read buffer for one layer
  // after another.
  if (scratch_.size() < samples) scratch_.resize(samples);
  std::fill(scratch_.begin(), scratch_.begin() + static_cast<std::ptrdiff_t>(samples), 0);
  int32_t most = 0;
  for (int index : {kLayerA, kLayerB}) {
    NativeSegmentLayer& layer = state_.layers[index];
    if (layer.status < kLayerPlaying) continue;
    const int32_t got = ReadLayer(index, out, frames);
    MixLayer(layer, out, got);
    most = std::max(most, got);
  }
  // The current layer is read last because its read can push its content into the outgoing layer.
  // If that layer were read afterwards, the pushed content would sound from the start of this same
  // buffer.
  const int32_t got = DecodeMain(out, frames);
  MixLayer(C(), out, got);
  most = std::max(most, got);
  for (size_t i = 0; i < samples; ++i) out[i] = static_cast<int16_t>(std::clamp(scratch_[i], -32768, 32767));
  return most;
}

void WuxNativeSubDecoder::MixLayer(NativeSegmentLayer& layer, const int16_t* samples, int32_t frames) {
  const int32_t c = channels_;
  int32_t* acc = scratch_.data();
  auto addFull = [&](int32_t from, int32_t to) {
    for (int64_t i = int64_t{from} * c; i < int64_t{to} * c; ++i) acc[i] += samples[i];
  };
  const int32_t d = std::clamp(layer.delay, 0, frames);
  // The rest of the delay carries over: 600 frames against a buffer of 512 leaves 88 for the next
  // call.
  layer.delay = std::max(0, layer.delay - frames);
  if (layer.fadeStep < 0) addFull(0, d);  // a fade-out sounds at full level until it starts
  int32_t at = d;
  if (layer.fadeRemaining > 0) {
    const int32_t rest = frames - at;
    int32_t count = layer.fadeRemaining;
    if (rest < layer.fadeRemaining) {
      // Steepens the fade so that it ends with this buffer: with 100 frames left of a 256-frame
      // fade, the gain falls by a hundredth of its present value for each frame.
      if (layer.role == kRoleOldest && rest > 0) layer.fadeStep = -layer.gain / rest;
      count = rest;
    }
    for (int32_t f = at; f < at + count; ++f) {
      // The shifted gain is a factor in units of 1/32768. A gain of 536870912 becomes 16384, so a
      // sample of 20000 adds 10000.
      const int32_t g = layer.gain >> 15;
      for (int32_t ch = 0; ch < c; ++ch) acc[int64_t{f} * c + ch] += (samples[int64_t{f} * c + ch] * g) >> 15;
      layer.gain = Saturate32(int64_t{layer.gain} + layer.fadeStep);
    }
    layer.fadeRemaining -= count;
    at += count;
  }
  if (layer.fadeRemaining <= 0) {
    // Read before the next line clears the step, whose sign is the sole mark of a fade-out. The
    // gain is cleared too, so it means something only while a fade runs; a layer without a fade
    // plays at full level.
    const bool fadedOut = layer.fadeStep < 0;
    layer.gain = layer.delay = layer.fadeLength = layer.fadeRemaining = layer.fadeStep = 0;
    if (fadedOut) {
      layer.status = kLayerFinished;
    } else {
      addFull(at, frames);
    }
  }
  if (layer.role == kRoleOldest) layer.status = kLayerFinished;
}

// ---- Choosing and starting segments ----

void WuxNativeSubDecoder::AdvanceSegment() {
  const NativeTransitionRule* rule = nullptr;
  // Staying in the same state, or entering the first one, simply takes the playlist's next
  // element, and the rule stays null for the helpers below.
  if (state_.requestedState == state_.currentState || state_.currentState < 0) {
    NativePlaylist* playlist = StatePlaylist(state_.requestedState);
    const NativePlaylistElement* element = playlist ? playlist->GetNextElement() : nullptr;
    state_.nextElement = element ? *element : NativePlaylistElement{};
    state_.nextPlaylist = state_.requestedState >= 0 ? tables_.states[state_.requestedState].playlist : -1;
  } else {
    rule = Rule(state_.currentRule);
    if (rule) {
      ApplyRule(*rule);
    } else {
      state_.nextElement = NativePlaylistElement{};
    }
  }
  NativeSegmentLayer& c = C();
  if (state_.nextElement.segment >= 0) {
    if (state_.activeLayers == 0) {
      state_.activeLayers = 1;
    } else {
      // Without overlap the new segment replaces the current layer's content in place and nothing
      // is pushed, so the old one stops there.
      const bool overlap = rule ? (rule->sync != 0 || rule->fadeOutLength > 0)
                                : (state_.currentElement.playTail || state_.nextElement.startAtFirstSample);
      if (overlap) state_.activeLayers = std::min(3, state_.activeLayers + 1);
    }
    if (state_.activeLayers == 3) {
      // The oldest layer must take the outgoing content before that is overwritten by the current
      // content, and StartNext comes after both because it rewrites the current layer.
      PushToOldest(rule);
      PushToOutgoing(rule);
    } else if (state_.activeLayers == 2) {
      PushToOutgoing(rule);
    }
    StartNext(rule);
    // Decode compares the point with the position alone and not with the pass, so a point set
    // while passes remain would cut the loops short.
    if (c.loopsRemaining == 1) {
      PlaceTransitionPoint();
    } else {
      state_.transitionPoint = -1;
    }
  } else {
    // With no segment to follow, the current one plays out its present pass and then finishes.
    c.loops = 1;
    c.loopsRemaining = 1;
    if (c.status >= kLayerPlaying) c.status = kLayerLastPass;
    state_.transitionPoint = -1;
  }
  // These shifts come last because ApplyRule, the overlap test and PlaceTransitionPoint still need
  // the old current and previous values.
  state_.previousState = state_.currentState;
  state_.currentState = state_.requestedState;
  state_.previousPlaylist = state_.currentPlaylist;
  state_.currentPlaylist = state_.nextPlaylist;
  state_.previousElement = state_.currentElement;
  state_.currentElement = state_.nextElement;
  state_.previousRule = state_.currentRule;
  state_.currentRule = rule ? state_.currentRule : -1;
}

void WuxNativeSubDecoder::PlaceTransitionPoint() {
  NativePlaylist* playlist = StatePlaylist(state_.requestedState);
  const NativePlaylistElement* following = playlist ? playlist->PeekNextElement() : nullptr;
  if (!following || following->segment < 0) {
    state_.transitionPoint = -1;
    return;
  }
  const NativeSegmentLayer& c = C();
  // With this exit cue at 90000 and the following entry cue at 4000, the point is 86000.
  if (following->startAtFirstSample) {
    // The next segment starts early so that its entry cue meets this one's exit cue.
    // A point before the segment's start means at once (the next segment's start is skipped).
    state_.transitionPoint = std::max(0, Cue(c.segment, kCueExit) - Cue(following->segment, kCueEntry));
  } else if (state_.nextElement.playTail) {
    // The next element is still the segment just started, since AdvanceSegment moves it to the
    // current element later. The following segment starts at the exit cue while this one's tail
    // sounds on.
    state_.transitionPoint = Cue(c.segment, kCueExit);
  }
}

void WuxNativeSubDecoder::ApplyRule(const NativeTransitionRule& rule) {
  NativeSegmentLayer& c = C();
  NativeSegmentLayer& b = B();
  bool reverted = false;
  if (state_.activeLayers >= 2) {
    // True when the last change has not taken hold yet: the newer layer is still quieter than the
    // one it replaces, or has not reached its entry cue. The earlier playlist then counts as the
    // one being left.
    reverted = (state_.currentElement.mode == 1 && state_.requestedState != state_.currentState && c.gain < b.gain) ||
               (state_.currentElement.startAtFirstSample && c.position < Cue(c.segment, kCueEntry));
  }
  NativePlaylist* next = Playlist(state_.nextPlaylist);
  const NativePlaylistElement* element = nullptr;
  if (rule.mode == 1) {
    NativePlaylist* current = Playlist(state_.currentPlaylist);
    NativePlaylist* previous = Playlist(state_.previousPlaylist);
    if (!reverted) {
      if (next && current && next != current) next->TransferPositionFrom(*current);
    } else {
      if (previous && previous == current) previous->Undo();
      if (next && previous && previous != next) next->TransferPositionFrom(*previous);
      // A full swap, so each slot number ends up with exactly one layer. The roles stay put, and
      // both layers need their decoders renewed.
      NativeSegmentLayer held = c;
      CopyContent(c, b);
      CopyContent(b, held);
      c.needsDecoder = b.needsDecoder = true;
    }
    if (next) element = next->GetElement(next->GetCurrentElement());
    if (Frames(rule.fadeOutLength) < 1) {
      for (NativeSegmentLayer* layer : {&b, &A()}) {
        if (layer->status < kLayerPlaying) continue;
        layer->status = kLayerDropped;
        // Lowers the count now, because AdvanceSegment uses it right afterwards to decide which
        // layers to push.
        state_.activeLayers = std::max(0, state_.activeLayers - 1);
      }
    }
  } else {
    if (next && state_.restart) {
      next->Restart();
      state_.restart = false;
    }
    if (next) element = next->GetNextElement();
  }
  if (element) {
    state_.nextElement = *element;
    state_.nextElement.mode = rule.mode;
    // The rule's start setting replaces the element's own, while its loop count and tail setting
    // stay.
    state_.nextElement.startAtFirstSample = rule.startAtFirstSample;
  } else {
    state_.nextElement = NativePlaylistElement{};
  }
}

void WuxNativeSubDecoder::StartNext(const NativeTransitionRule* rule) {
  NativeSegmentLayer& c = C();
  const NativePlaylistElement& next = state_.nextElement;
  c.needsDecoder = true;
  if (next.mode == 1 && c.segment >= 0) {
    c.segment = next.segment;
    // In this mode the position, end and loop counts carry over into the new segment, and a
    // shorter one caps the position at its frame count.
    c.position = std::min(c.position, tables_.segments[next.segment].frames);
  } else {
    c.segment = next.segment;
    c.loopStart = next.startAtFirstSample ? 0 : Cue(next.segment, kCueEntry);
    c.end = Cue(next.segment, kCueExit);
    c.loops = c.loopsRemaining = next.loopCount;
    c.tail = next.playTail;
    // A lead-in of -100 starts the segment at frame 100, as if it had begun on time.
    c.position = state_.leadIn < 0 ? std::min(-state_.leadIn, LastFrame(next.segment)) : c.loopStart;
    c.status = kLayerPlaying;
  }
  // The reader re-reads from the new position whatever its buffers held before.
  c.resync = true;
  if (UsesSlots() && c.slot < 0) c.slot = AllocateSlot();

  const int32_t heldDelay = c.delay;
  c.gain = kNativeUnityGain;
  c.delay = c.fadeLength = c.fadeRemaining = c.fadeStep = 0;
  const int32_t length = rule ? Frames(rule->fadeInLength) : 0;
  if (length <= 0) return;
  int64_t delay = heldDelay;
  if (rule->sync == 6 && next.mode == 0) {
    // Counted from the start of the buffer, so the lead-in is included. With a fade-in end of
    // 3000, a length of 1000, a lead-in of 200 and an entry cue at 4000, the delay is 6200; the
    // fade then ends at segment frame 7000, which is 3000 after the entry cue.
    delay = int64_t{Frames(rule->fadeInEnd)} - length + state_.leadIn +
            (next.startAtFirstSample ? Cue(c.segment, kCueEntry) : 0);
  } else if (rule->sync == 0) {
    delay = Frames(rule->fadeInEnd - rule->fadeInLength);
  }
  int64_t fade = length;
  if (delay < 0) {
    // The part of the fade that lies in the past is cut off: a delay of -300 with 1000 frames
    // leaves 700, starting at once.
    fade = std::max<int64_t>(0, fade + delay);
    delay = 0;
  }
  if (c.loopsRemaining == 1) {
    int64_t reference = 0;
    if (rule->sync == 0) {
      reference = next.mode == 1 ? c.position : next.startAtFirstSample ? 0 : Cue(c.segment, kCueEntry);
    } else if (rule->sync == 6 && next.mode == 0) {
      reference = next.startAtFirstSample ? 0 : Cue(c.segment, kCueEntry);
    }
    const int64_t last = rule->playTail ? LastFrame(c.segment) : Cue(c.segment, kCueExit);
    // On the last pass a fade may not outlast the segment: from frame 4000 to a last frame of 4999
    // it gets at most 1000 frames.
    fade = std::min(fade, last - reference + 1);
  }
  if (fade <= 0) return;  // nothing left to fade: full level
  c.delay = Saturate32(delay);
  c.fadeLength = c.fadeRemaining = static_cast<int32_t>(fade);
  c.fadeStep = kNativeUnityGain / c.fadeLength;
  c.gain = 0;
}

void WuxNativeSubDecoder::PushToOutgoing(const NativeTransitionRule* rule) {
  NativeSegmentLayer& b = B();
  NativeSegmentLayer& c = C();
  // Must precede the copy, which overwrites the number. After PushToOldest it is -1, so the slot
  // that the oldest layer took over is not emptied.
  ReleaseSlot(b.slot);
  CopyContent(b, c);
  b.needsDecoder = true;
  // The slot now belongs to the outgoing layer, and StartNext allocates another for the new
  // content.
  c.slot = -1;
  int64_t length = rule ? Frames(rule->fadeOutLength) : 0;
  if (rule) b.tail = rule->playTail;
  auto playToEnd = [&] {
    b.gain = kNativeUnityGain;
    b.delay = b.fadeLength = b.fadeRemaining = b.fadeStep = 0;
    b.status = kLayerLastPass;
    b.loops = b.loopsRemaining = 1;
  };
  if (!rule || length <= 0) {
    playToEnd();
    return;
  }
  // The sync point is looked for from the frame at which the switch happens: a switch at a
  // transition point comes `leadIn` frames into this call, and a search from the call's start
  // would make the fade depend on how the caller cuts its requests.
  const int64_t switchAt = int64_t{b.position} + std::max(0, state_.leadIn);
  int64_t syncPoint = rule->sync == 0 ? b.position : switchAt;
  const std::vector<int32_t>& cues = tables_.cues[b.segment];
  if (rule->sync == 4 || rule->sync == 5) {
    // One choice searches the whole cue list, the other skips the start, entry and exit. With
    // ordinary cues at 20000 and 40000 and a switch at 25000, the latter picks 40000. If no cue
    // lies later, the switch frame itself stays the sync point.
    const size_t first = rule->sync == 4 ? 0 : kCueFirstOrdinary;
    for (size_t i = first; i < cues.size(); ++i) {
      if (cues[i] > switchAt) {
        syncPoint = cues[i];
        break;
      }
    }
  } else if (rule->sync == 6) {
    syncPoint = Cue(b.segment, kCueExit);
  }
  // Relative to the layer's position: at 10000, a sync point of 12000 and a fade-out delay of 500
  // frames start the fade 2500 frames on.
  int64_t start = int64_t{Frames(rule->fadeOutDelay)} + (syncPoint - b.position);
  if (start < 0) {
    length = std::max<int64_t>(0, length + start);
    start = 0;
  }
  // A change with sync 0 lets a looping segment go on looping beneath its fade, so neither the
  // length nor the loop count is cut.
  if (!(rule->sync == 0 && b.loopsRemaining != 1)) {
    const int64_t last = b.tail ? LastFrame(b.segment) : Cue(b.segment, kCueExit);
    length = std::min(length, last - syncPoint + 1);
    b.status = kLayerLastPass;
    b.loops = b.loopsRemaining = 1;
  }
  if (length <= 0) {
    // The fade would already be over: the outgoing segment stops here.
    b.status = kLayerFinished;
    return;
  }
  // A layer caught during its fade-in fades out from the level it had reached, which avoids a
  // jump. Outside a fade the stored gain says nothing, so full level is used.
  b.gain = c.fadeRemaining < 1 ? kNativeUnityGain : c.gain;
  b.delay = Saturate32(start);
  b.fadeLength = b.fadeRemaining = static_cast<int32_t>(length);
  // The early return above guarantees a length of at least 1, so the division is defined.
  b.fadeStep = -b.gain / b.fadeLength;
}

void WuxNativeSubDecoder::PushToOldest(const NativeTransitionRule* rule) {
  NativeSegmentLayer& a = A();
  NativeSegmentLayer& b = B();
  ReleaseSlot(a.slot);
  CopyContent(a, b);
  b.slot = -1;  // A reads on in it; the outgoing layer's next content takes its own
  a.needsDecoder = true;  // Musepack decoders belong to a role
  if (a.status >= kLayerPlaying) a.status = kLayerLastPass;
  if (b.fadeRemaining < 1) a.gain = kNativeUnityGain;
  // A rule's fade-out length comes first, then what is left of the layer's own fade, then the
  // default. A rule without a fade-out gives 0 and ends the layer below.
  int64_t length = rule ? Frames(rule->fadeOutLength) : b.fadeRemaining > 0 ? b.fadeRemaining : kOldestDefaultFade;
  const int64_t last = a.tail ? LastFrame(a.segment) : Cue(a.segment, kCueExit);
  length = std::min(length, last - a.position + 1);
  if (length > 0) {
    a.fadeLength = a.fadeRemaining = static_cast<int32_t>(length);
    a.fadeStep = -a.gain / a.fadeLength;
  } else {
    a.status = kLayerFinished;
  }
}

void WuxNativeSubDecoder::ScheduleTransition(const NativeTransitionRule& rule) {
  // Sync 0 switches at once. Other values wait for the current segment's exit cue, provided that
  // something is playing and a following segment exists; if not, the change is also immediate.
  if (rule.sync != 0 && C().segment >= 0) {
    NativePlaylist* playlist = StatePlaylist(state_.requestedState);
    const NativePlaylistElement* next = playlist ? playlist->PeekNextElement() : nullptr;
    if (next && next->segment >= 0) {
      state_.transitionPoint =
          std::max(0, Cue(C().segment, kCueExit) - (next->startAtFirstSample ? Cue(next->segment, kCueEntry) : 0));
      return;
    }
  }
  AdvanceSegment();
}

}  // namespace wux
