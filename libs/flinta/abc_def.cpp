#include "libs/flinta/abc_def.h"

#include <cstring>

#include "libs/flinta/log.h"
#include "libs/flinta/player.h"

namespace flinta {

abc_def::abc_def(Player* player, const String& url, const uint8_t* bytes, int size, bool nativeLayout)
    : player_(player), url_(url), nativeLayout_(nativeLayout) {
  if (!player || !bytes || size <= 0) return;
  auto* copy = static_cast<uint8_t*>(player->permanentAllocator().allocate(size));
  if (!copy) {
    logError("abc_def: %d bytes of bytecode from '%s' cannot be kept\n", size, url.c_str());
    return;
  }
  std::memcpy(copy, bytes, static_cast<size_t>(size));
  bytes_ = copy;
  size_ = size;
}

}  // namespace flinta
