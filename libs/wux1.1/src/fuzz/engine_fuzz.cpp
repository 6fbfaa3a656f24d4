// Fuzz target of the engine's loading and playing of raw PCM whose format comes with it: a
// 16-byte header (channels, sample rate, frames as little-endian 32-bit values, then a mode byte,
// a loop byte and a 16-bit seek position in tenths of seconds) and the PCM. The sound is loaded,
// converted to memory and to decoded PCM, and played by two voices on the offline driver.

#include <cstdint>
#include <cstring>
#include <vector>

#include "libs/wux1.1/src/tests/offline_driver.h"
#include "libs/wux1.1/src/wux_engine_core.h"
#include "libs/wux1.1/src/wux_stream_memorybuffer.h"

namespace {

int32_t Word(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return static_cast<int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 16 || size > (1u << 20)) return 0;
  wux::testing::OfflineDriver driver;
  wux::WuxEngine::ReleaseEngine();
  wux::WuxEngineCore* engine = wux::WuxEngineCore::Get();
  if (!engine) return 0;
  engine->InitializeWithDriver(&driver, false);
  wux::AudioFormat format{Word(data), Word(data + 4), 16, Word(data + 8)};
  const int mode = data[12] % 3;
  const bool loop = data[13] & 1;
  uint16_t tenths;
  std::memcpy(&tenths, data + 14, 2);
  wux::MemoryBufferDescriptor descriptor{data + 16, static_cast<int32_t>(size - 16), true, false};
  {
    wux::DataHandle source = mode == 0
        ? engine->LoadDataSource(wux::kStreamMemoryBuffer, &descriptor, wux::kDecoderRaw, &format, 0)
        : engine->LoadDataSourceAsync(wux::kStreamMemoryBuffer, &descriptor, wux::kDecoderRaw, &format, 0, mode);
    engine->UpdateSources();
    wux::DataHandle ram = engine->ConvertToRamBufferSource(source);
    wux::DataHandle decoded = engine->ConvertToRawSource(source);
    wux::EmitterHandle voices[2] = {engine->CreateEmitterFor(ram.IsValid() ? ram : source, wux::EmitterParams()),
                                    engine->CreateEmitterFor(decoded, wux::EmitterParams())};
    for (wux::EmitterHandle& voice : voices) {
      engine->SetPlayCursor(voice, tenths / 10.0f);
      engine->Play(voice, loop, 0.0f);
    }
    for (int tick = 0; tick < 6; ++tick) {
      engine->UpdateEmitters(0.066f);
      driver.Render(2910);
      engine->UpdateSources();
    }
  }
  wux::WuxEngine::ReleaseEngine();
  return 0;
}
