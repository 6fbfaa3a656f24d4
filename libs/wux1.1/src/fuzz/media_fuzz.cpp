// Fuzz target of the sound-pack reader and the Vorbis decoder. The first byte chooses: even reads
// the rest as a sound-pack description through the audio file system, odd decodes it as Ogg
// Vorbis, in place from memory and fed in pieces from a file cursor, looping.

#include <cstdint>
#include <vector>

#include "libs/wux1.1/src/fuzz/memory_hooks.h"
#include "libs/wux1.1/src/wux_decoder_stbvorbis.h"
#include "libs/wux1.1/src/wux_filesystem.h"
#include "libs/wux1.1/src/wux_soundpack_xml.h"
#include "libs/wux1.1/src/wux_stream_cfile.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace {

void DecodeSome(wux::DecoderInterface& decoder, wux::StreamCursorInterface* bytes) {
  if (!bytes) return;
  wux::DecoderCursorInterface* cursor = decoder.CreateNewCursor(bytes);
  cursor->SetLoop(true);
  std::vector<char> buffer(4096 + 6);
  for (int call = 0; call < 64 && cursor->HasData(); ++call) {
    if (call == 8) cursor->SetBitsPerSample(32);
    if (call == 20) cursor->Seek(0);
    cursor->Decode(buffer.data(), static_cast<int32_t>(buffer.size()));
  }
  decoder.DestroyCursor(cursor);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 22)) return 0;
  wux::fuzz::SetInput(data + 1, size - 1);
  wux::FileSystemInterface* fs = wux::WuxNewFileSystem();
  fs->SetFileHooks(wux::fuzz::kMemoryHooks);
  if (data[0] % 2 == 0) {
    wux::WuxEngine engine;
    wux::WuxSoundPackXML pack(&engine);
    pack.LoadXML("fuzz.pak");
    pack.RegisterGroups();
    pack.RegisterBanks();
    wux::EmitterParams params;
    wux::SoundLoadParams load;
    for (int32_t i = 0; i < pack.GetSoundCount() && i < 16; ++i) {
      pack.GetSoundInfo(i, &params);
      pack.GetSoundLoadInfo(i, &load);
    }
    for (int32_t i = 0; i < 16; ++i) {
      int32_t sound;
      pack.PickEventSound(i, &sound);
    }
    pack.ResolveEvent("a", &params);
  } else {
    wux::DecoderStbVorbisFactory decoder;
    wux::MemoryBufferDescriptor descriptor{data + 1, static_cast<int32_t>(size - 1), false, false};
    wux::StreamMemoryBuffer memory(descriptor);
    wux::StreamCursorInterface* inPlace = memory.CreateNewCursor();
    DecodeSome(decoder, inPlace);
    memory.DestroyCursor(inPlace);
    wux::DecoderStbVorbisCursor::SetWholeReadLimit(0);
    wux::StreamCFile file("fuzz.pak");
    wux::StreamCursorInterface* fed = file.CreateNewCursor();
    DecodeSome(decoder, fed);
    file.DestroyCursor(fed);
  }
  wux::DestroyFileSystem();
  return 0;
}
