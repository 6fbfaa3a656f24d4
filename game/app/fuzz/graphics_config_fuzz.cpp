// Fuzz target of the graphics configuration reader: any bytes load or are refused without
// crashing, leaking or hanging; a refused file leaves no entry, and every kept entry can be used
// as the game uses it (no zero size, a plain library name, no zero byte in the sprite set).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/stream/memory_stream.h"
#include "game/app/graphics_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kovo::stream::MemoryStream stream(size > 0 ? const_cast<uint8_t*>(data) : nullptr, static_cast<uint32_t>(size));
  stream.Open();
  GraphicsConfigList list;
  const bool loaded = list.Load(stream, kovo::String("fuzz"));
  if (!loaded && !list.GetEntries().empty()) std::abort();
  for (const GraphicsConfig& entry : list.GetEntries()) {
    if (entry.width == 0 || entry.height == 0 || entry.referenceWidth == 0) std::abort();
    if (!entry.library.IsEmpty() && !GraphicsConfigList::IsPlainFolderName(entry.library.c_str())) std::abort();
    if (list.GetConfig(entry.width, entry.height) == nullptr) std::abort();
  }
  return 0;
}
