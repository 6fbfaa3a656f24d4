// The Game Center friends' known list as the cache gives it back, read and written again.
#include <cstddef>
#include <cstdint>

#include "social_framework/game_center_friends.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = socialframework::FormatKnownList(socialframework::ParseKnownList(data, size));
  // Written again, the list reads the same.
  if (socialframework::ParseKnownList(reinterpret_cast<const uint8_t*>(text.data()), text.size()) !=
      socialframework::ParseKnownList(data, size)) {
    __builtin_trap();
  }
  return 0;
}
