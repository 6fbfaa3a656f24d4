// Fuzz target of sprite files: the bytes are parsed and, when they load, every frame's nested
// frames are walked as drawing would.

#include <cstdint>
#include <vector>

#include "engine/ext/sprite_data.h"
#include "engine/stream/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kovo::stream::MemoryStream stream(const_cast<uint8_t*>(data), static_cast<uint32_t>(size));
  stream.Open();
  kovo::SpriteData sprite;
  if (!sprite.Load(stream, "fuzz")) return 0;
  const auto& frames = sprite.GetFrames();
  const auto& records = sprite.GetFrameModules();
  std::vector<size_t> pending;
  for (size_t root = 0; root < frames.size(); ++root) {
    pending.assign(1, root);
    for (size_t steps = 0; !pending.empty() && steps < 100000; ++steps) {
      const auto& frame = frames[pending.back()];
      pending.pop_back();
      for (uint32_t k = 0; k < frame.moduleCount; ++k) {
        const auto& record = records.at(frame.firstModule + k);
        if (record.flags & kovo::SpriteData::kNestedFrame) {
          pending.push_back(static_cast<size_t>(record.index));
        } else {
          (void)sprite.GetModules().at(static_cast<size_t>(record.index));
        }
      }
    }
  }
  return 0;
}
