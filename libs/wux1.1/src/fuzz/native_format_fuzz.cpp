// Fuzz target of the interactive-music container reader: the input is a file read from memory;
// on success every table number is used once as an index, so that a check the reader missed
// shows as an out-of-bounds access. A file that parses is then played for a while through an
// interactive-music cursor, with state requests and rollbacks.

#include <cstddef>
#include <cstdint>

#include "libs/wux1.1/src/wux_decoder_native.h"
#include "libs/wux1.1/src/wux_native_format.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  wux::MemoryBufferDescriptor descriptor{data, static_cast<int32_t>(size), false, false};
  wux::StreamMemoryBuffer memory(descriptor);
  wux::StreamCursorInterface* bytes = memory.CreateNewCursor();
  if (!bytes) return 0;
  wux::NativeTables tables;
  if (wux::ParseNativeFile(bytes, &tables)) {
    volatile int64_t sink = 0;
    for (const wux::NativePlaylistInfo& playlist : tables.playlists) {
      for (const wux::NativeGroupInfo& group : playlist.groups) {
        for (int32_t e : group.elements) sink = sink + tables.segments.at(static_cast<size_t>(playlist.elements.at(static_cast<size_t>(e)).segment)).frames;
      }
    }
    for (const wux::NativeStateInfo& state : tables.states) {
      if (state.playlist >= 0) sink = sink + tables.playlists.at(static_cast<size_t>(state.playlist)).loopCount;
    }
    for (const auto& list : tables.transitions) {
      for (const wux::NativeTransition& t : list) {
        if (t.rule >= 0) sink = sink + tables.rules.at(static_cast<size_t>(t.rule)).sync;
      }
    }
  }
  memory.DestroyCursor(bytes);
  if (!tables.states.empty()) {
    wux::StreamCursorInterface* stream = memory.CreateNewCursor();
    wux::DecoderNativeFactory factory;
    auto* cursor = static_cast<wux::DecoderNativeCursor*>(factory.CreateNewCursor(stream));
    int16_t buffer[1024];
    for (int call = 0; cursor && call < 48 && cursor->HasData(); ++call) {
      if (call % 5 == 2) cursor->SetState(tables.states[static_cast<size_t>(call / 5) % tables.states.size()].name.c_str());
      if (call % 7 == 6) cursor->Rollback(cursor->GetMaxRollback() / 2 / 2 * 2);
      cursor->Decode(buffer, static_cast<int32_t>(sizeof buffer) - 2 * call);
    }
    factory.DestroyCursor(cursor);
    memory.DestroyCursor(stream);
  }
  return 0;
}
