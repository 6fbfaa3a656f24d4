/*
 * Plays interactive music through a layer engine and keeps enough history to take output back.
 * Prepare parses the tables for the first cursor; the cursors then share them read-only, while
 * each copies the playlists. A Decode call runs in a fixed order: snapshot if one is due, take at
 * most one queued state, decode, advance the byte counters. The counters tell how far the engine
 * stands past each snapshot and past the last state change, and GetMaxRollback and Rollback work
 * from them alone.
 */
#include "libs/wux1.1/src/wux_decoder_native.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "libs/wux1.1/src/wux_json_writer.h"
#include "libs/wux1.1/src/wux_memory.h"
#include "libs/wux1.1/src/wux_stream.h"

namespace wux {
namespace {

constexpr const char* kSource = "libs/wux1.1/src/wux_decoder_native";

// The debug name of a container's format tag; a tag the WAV decoder does not share is "Unsupported".
const char* CompressionName(uint16_t tag) {
  switch (tag) {
    case kNativePcm:
      return "PCM";
    case kNativeMsAdpcm:
      return "MSADPCM";
    case kNativeImaAdpcm:
      return "IMAADPCM";
    default:
      return "Unsupported";
  }
}

}  // namespace

DecoderInterface* CreateDecoderNative(const void*) {
  return HostNew<DecoderNativeFactory>(kSource, "DecoderNativeFactory");
}

bool DecoderNativeFactory::Prepare(StreamCursorInterface* stream) {
  if (!needsParse_) return usable_;
  // Cleared before parsing, so a failed attempt, even one with a null stream, is final: later
  // calls return the false in usable_ without reading again.
  needsParse_ = false;
  if (!stream || !ParseNativeFile(stream, &tables_)) return false;
  playlists_ = std::make_unique<NativePlaylistsManager>(tables_);
  usable_ = playlists_->IsValid();
  return usable_;
}

DecoderCursorInterface* DecoderNativeFactory::CreateNewCursor(StreamCursorInterface* stream) {
  return HostNew<DecoderNativeCursor>(kSource, "CreateNewCursor", this, stream);
}

void DecoderNativeFactory::DestroyCursor(DecoderCursorInterface* cursor) { HostDelete(cursor); }

DecoderNativeCursor::DecoderNativeCursor(DecoderNativeFactory* factory, StreamCursorInterface* stream)
    : DecoderCursorInterface(factory, stream) {
  // Each early return leaves engine_ null, which the other methods take as an unusable cursor:
  // Decode gives 0 and HasData false.
  if (!factory->Prepare(stream)) return;
  tables_ = &factory->GetTables();
  playlists_ = std::make_unique<NativePlaylistsManager>(*factory->GetPlaylists());
  if (!playlists_->IsValid()) return;
  engine_ = WuxNativeSubDecoder::Create(stream, *tables_, playlists_.get());
  if (!engine_) return;
  // Both snapshots start at the beginning, in step with the zero counters.
  engine_->Save(&older_);
  engine_->Save(&newer_);
  channels_ = tables_->format.channels;
  sampleRate_ = tables_->format.sampleRate;
  bitsPerSample_ = 16;
  sampleCount_ = 0;
  // One second of output: 48000 Hz stereo gives 48000 * 2 * 2 = 192000 bytes. Widened first, so
  // the product is not formed in 32 bits.
  secondBytes_ = int64_t{sampleRate_} * channels_ * 2;
}

// Members are destroyed in reverse order of declaration, so the engine goes before the playlists
// it was given a pointer to.
DecoderNativeCursor::~DecoderNativeCursor() = default;

void DecoderNativeCursor::TakeSnapshot() {
  // The former newer snapshot becomes the older one and its distance moves along with it; what the
  // swap puts into newer_ is overwritten at once.
  std::swap(older_, newer_);
  engine_->Save(&newer_);
  bytesSinceOlder_ = bytesSinceNewer_;
  bytesSinceNewer_ = 0;
}

int32_t DecoderNativeCursor::Decode(void* buffer, int32_t bytes) {
  if (!engine_ || !buffer || bytes <= 0) return 0;
  // A snapshot is due in the call after a state change, or when this call would take the newer one
  // past a second. With 192000 bytes a second and calls of 8192, that happens after 23 calls
  // (188416 + 8192 > 192000), so the older one then reaches back 188416 bytes.
  if (changedLastCall_ || secondBytes_ < bytes + bytesSinceNewer_) TakeSnapshot();
  changedLastCall_ = false;
  int32_t request = -1;
  {
    MutexLock lock(requestMutex_);
    if (!requests_.empty()) {
      request = requests_.front();
      requests_.pop_front();
    }
  }
  if (request < 0 && decodeCalls_ == 0) request = 0;
  // A refused request is dropped, not queued again, and the distance to the last change keeps
  // growing.
  if (request >= 0 && engine_->RequestState(request)) {
    bytesSinceChange_ = 0;
    changedLastCall_ = true;
  }
  const int32_t decoded = engine_->Decode(buffer, bytes);
  bytesSinceOlder_ += decoded;
  bytesSinceNewer_ += decoded;
  bytesSinceChange_ += decoded;
  ++decodeCalls_;
  return decoded;
}

bool DecoderNativeCursor::HasData() { return engine_ && engine_->IsPlaying(); }

void DecoderNativeCursor::Restart() {
  if (!engine_) return;
  engine_->Reset();
  {
    // Names queued before the restart are lost; with decodeCalls_ at 0, the next Decode asks for
    // state 0 unless a new name arrives first.
    MutexLock lock(requestMutex_);
    requests_.clear();
  }
  decodeCalls_ = bytesSinceOlder_ = bytesSinceNewer_ = bytesSinceChange_ = 0;
  changedLastCall_ = false;
  engine_->Save(&older_);
  engine_->Save(&newer_);
}

int32_t DecoderNativeCursor::StateNumber(const char* name) const {
  if (!tables_ || !name) return -1;
  const auto found = tables_->stateByName.find(name);
  return found == tables_->stateByName.end() ? -1 : found->second;
}

void DecoderNativeCursor::SetState(const char* name) {
  const int32_t state = StateNumber(name);
  if (state < 0) return;
  MutexLock lock(requestMutex_);
  requests_.push_back(state);
}

bool DecoderNativeCursor::IsStateReachable(const char* name) {
  if (!engine_) return false;
  MutexLock lock(requestMutex_);
  // Judged from the oldest waiting request if there is one, else from the engine's current state.
  // While no state is in effect the answer is true for whatever name is given.
  const int32_t from = requests_.empty() ? engine_->GetState().currentState : requests_.front();
  if (from < 0) return true;
  const int32_t to = StateNumber(name);
  if (to < 0) return false;
  const std::vector<NativeTransition>& list = tables_->transitions[from];
  return static_cast<size_t>(to) < list.size() && list[to].rule >= 0;
}

int32_t DecoderNativeCursor::GetMaxRollback() const {
  int64_t most = bytesSinceNewer_;
  // A snapshot counts only if taken after the last change, that is, if its distance is the smaller
  // one. With the change 12000 bytes back, older at 16000 and newer at 4000, the answer is 4000;
  // with newer at 12000 too, it is 0.
  if (bytesSinceNewer_ >= bytesSinceChange_) {
    most = 0;
  } else if (bytesSinceOlder_ < bytesSinceChange_) {
    most = bytesSinceOlder_;
  }
  return static_cast<int32_t>(std::min<int64_t>(most, INT32_MAX));
}

void DecoderNativeCursor::Rollback(int32_t bytes) {
  // Never further back than the last state change: replaying from before it would lose it.
  if (!engine_ || bytes <= 0 || bytes > GetMaxRollback()) return;
  if (bytesSinceNewer_ >= bytes) {
    engine_->Restore(newer_);
    // Going back means restoring and moving forward again: with the snapshot 10000 bytes back and
    // 4000 to undo, 6000 are skipped.
    engine_->Skip(bytesSinceNewer_ - bytes);
    bytesSinceOlder_ -= bytes;
    bytesSinceNewer_ -= bytes;
  } else if (bytesSinceOlder_ >= bytes) {
    engine_->Restore(older_);
    // The newer snapshot lies past the point reached: both now stand at the older one.
    engine_->Save(&newer_);
    engine_->Skip(bytesSinceOlder_ - bytes);
    bytesSinceOlder_ = bytesSinceNewer_ = bytesSinceOlder_ - bytes;
  }
}

int DecoderNativeCursor::GetDebugInfo(JsonWriter& writer, uint64_t flags) {
  writer.BeginObject();
  writer.WriteText("type", "WXN");
  if (flags & kDebugCompression) writer.WriteText("compression", CompressionName(tables_ ? tables_->format.tag : 0));
  // Channels and bits as the container's header gives them.
  const int16_t channels = tables_ ? static_cast<int16_t>(tables_->format.channels) : 0;
  const int16_t bits = tables_ ? static_cast<int16_t>(tables_->format.bitsPerSample) : 0;
  if (flags & kDebugChannel) writer.WriteShort("channel", &channels);
  if (flags & kDebugSampleRate) writer.WriteInt("sample_rate", &sampleRate_);
  if (flags & kDebugSampleCount) {
    const int32_t unknown = -1;
    writer.WriteInt("sample_count", &unknown);
  }
  if (flags & kDebugBitsPerSample) writer.WriteShort("bit_per_sample", &bits);
  // The state's name only when the music is in a named state; escaped, as a name is the file's text.
  const int32_t state = engine_ ? engine_->GetState().currentState : -1;
  const bool named = tables_ && state >= 0 && static_cast<size_t>(state) < tables_->states.size() &&
                     !tables_->states[state].name.empty();
  if (named) writer.WriteStringValue("state", tables_->states[state].name.c_str());
  writer.End();
  return 0;
}

}  // namespace wux
