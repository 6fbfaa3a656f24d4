#pragma once

// A loaded ActionScript 3 bytecode block (tags 82 and 300): its bytes, kept in the player's
// permanent allocator, and the URL of the movie it came from. The bytecode reader reads them.

#include <cstdint>

#include "libs/flinta/player_string.h"
#include "libs/flinta/ref_counted.h"

namespace flinta {

class Player;

class abc_def : public RefCounted {
 public:
  // nativeLayout: the player's own variant (tag 300), whose method records carry byte sizes.
  abc_def(Player* player, const String& url, const uint8_t* bytes, int size, bool nativeLayout);

  const uint8_t* bytes() const { return bytes_; }
  int size() const { return size_; }
  const String& url() const { return url_; }
  bool nativeLayout() const { return nativeLayout_; }

 private:
  weak_ptr<Player> player_;
  String url_;
  const uint8_t* bytes_ = nullptr;
  int size_ = 0;
  bool nativeLayout_;
};

}  // namespace flinta
