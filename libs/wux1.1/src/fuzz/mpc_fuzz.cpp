// Fuzz target of the Musepack decoder: the input is a stream, opened through a memory cursor and
// decoded in odd-sized calls, looping, with seeks between them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/wux1.1/src/wux_decoder_mpc8.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  wux::MemoryBufferDescriptor descriptor{data, static_cast<int32_t>(size), false, false};
  wux::StreamMemoryBuffer memory(descriptor);
  wux::StreamCursorInterface* bytes = memory.CreateNewCursor();
  if (!bytes) return 0;
  wux::DecoderMPC8Factory decoder(-1);
  wux::DecoderCursorInterface* cursor = decoder.CreateNewCursor(bytes);
  cursor->SetLoop(true);
  std::vector<char> buffer(8192 + 6);
  for (int call = 0; call < 48 && cursor->HasData(); ++call) {
    if (call == 10) cursor->Seek(cursor->GetSampleCount() / 2 + 1);
    if (call == 20) cursor->Seek(int64_t{cursor->GetSampleCount()} * 3 + 7);
    if (call == 30) cursor->SetBitsPerSample(32);
    cursor->Decode(buffer.data(), static_cast<int32_t>(buffer.size() - call));
  }
  decoder.DestroyCursor(cursor);
  memory.DestroyCursor(bytes);
  return 0;
}
