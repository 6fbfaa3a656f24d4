#pragma once

// The interactive-music decoder (decoder type 4, ".wxn" files). The factory reads the file's
// tables once; each cursor plays its own copy of the playlists through a layer engine, takes state
// requests by name (served oldest first, one per Decode), and keeps two snapshots so that audio
// decoded but not yet played can be taken back.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "libs/wux1.1/src/wux_decoder.h"
#include "libs/wux1.1/src/wux_mutex_pthread.h"
#include "libs/wux1.1/src/wux_native_format.h"
#include "libs/wux1.1/src/wux_native_music.h"
#include "libs/wux1.1/src/wux_native_playlists.h"

namespace wux {

class DecoderNativeFactory : public DecoderInterface {
 public:
  DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
  void DestroyCursor(DecoderCursorInterface* cursor) override;
  int32_t GetType() override { return kDecoderInteractiveMusic; }

  // The tables, parsed with the first cursor's stream; false when the file cannot be played.
  bool Prepare(StreamCursorInterface* stream);
  const NativeTables& GetTables() const { return tables_; }
  const NativePlaylistsManager* GetPlaylists() const { return playlists_.get(); }

 private:
  NativeTables tables_;
  std::unique_ptr<NativePlaylistsManager> playlists_;
  bool needsParse_ = true;
  bool usable_ = false;
};

// The decoder table's entry 4.
DecoderInterface* CreateDecoderNative(const void* parameters);

class DecoderNativeCursor : public DecoderCursorInterface {
 public:
  DecoderNativeCursor(DecoderNativeFactory* factory, StreamCursorInterface* stream);
  ~DecoderNativeCursor() override;

  int32_t Decode(void* buffer, int32_t bytes) override;
  bool HasData() override;
  // Back to the beginning: the next Decode starts with the first queued state, else state 0.
  void Reset() override { Restart(); }
  void Restart();
  // Interactive music has no positions to seek to; answers 0.
  int Seek(int64_t) override { return 0; }
  // Interactive music ends only when its playlists run out.
  void SetLoop(bool) override {}
  int GetDebugInfo(JsonWriter& writer, uint64_t flags) override;
  void SetStartState(const char* name) override { SetState(name); }

  // Queues the named state; an unknown name is ignored.
  void SetState(const char* name);
  // Whether a request for the named state would be carried out from the state in effect.
  bool IsStateReachable(const char* name);
  // Bytes of output that Rollback can take back.
  int32_t GetMaxRollback() const;
  // Steps the music back by `bytes` of output already decoded; nothing changes when the snapshots
  // do not reach that far.
  void Rollback(int32_t bytes);

  const WuxNativeSubDecoder* GetEngine() const { return engine_.get(); }

 private:
  int32_t StateNumber(const char* name) const;
  void TakeSnapshot();

  const NativeTables* tables_ = nullptr;
  std::unique_ptr<NativePlaylistsManager> playlists_;
  std::unique_ptr<WuxNativeSubDecoder> engine_;
  NativeSubDecoderState older_;  // snapshot A
  NativeSubDecoderState newer_;  // snapshot B
  // Counted in 64 bits: music without a state change runs for hours.
  int64_t decodeCalls_ = 0;
  int64_t bytesSinceOlder_ = 0;
  int64_t bytesSinceNewer_ = 0;
  int64_t bytesSinceChange_ = 0;
  int64_t secondBytes_ = 0;
  bool changedLastCall_ = false;
  Mutex requestMutex_;
  std::deque<int32_t> requests_;
};

}  // namespace wux
