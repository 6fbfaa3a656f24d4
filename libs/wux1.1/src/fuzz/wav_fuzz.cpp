// Fuzz target of the WAV decoder: the input is a file, opened through a memory cursor and decoded
// in odd-sized calls, looping, with seeks between them and a float-width pass.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libs/wux1.1/src/wux_decoder_mswav.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 22)) return 0;
  wux::MemoryBufferDescriptor descriptor{data, static_cast<int32_t>(size), false, false};
  wux::StreamMemoryBuffer memory(descriptor);
  wux::StreamCursorInterface* bytes = memory.CreateNewCursor();
  if (!bytes) return 0;
  wux::DecoderMSWavFactory decoder;
  for (int pass = 0; pass < 2; ++pass) {
    wux::DecoderCursorInterface* cursor = decoder.CreateNewCursor(bytes);
    cursor->SetLoop(pass == 0);
    if (pass == 1) cursor->SetBitsPerSample(32);
    std::vector<char> buffer(4096 + 6);
    for (int call = 0; call < 48 && cursor->HasData(); ++call) {
      if (call == 10) cursor->Seek(cursor->GetSampleCount() / 2 + 1);
      if (call == 20) cursor->Seek(int64_t{cursor->GetSampleCount()} * 3 + 7);
      cursor->Decode(buffer.data(), static_cast<int32_t>(buffer.size() - call));
    }
    decoder.DestroyCursor(cursor);
  }
  memory.DestroyCursor(bytes);
  return 0;
}
