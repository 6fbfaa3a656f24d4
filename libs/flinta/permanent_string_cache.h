#pragma once

// The per-player interning of names: each distinct text (byte-exact) is stored once in the
// cache's own pages and stays valid for the life of the player, so names compare by pointer.

#include "libs/flinta/hash.h"
#include "libs/flinta/permanent_allocator.h"
#include "libs/flinta/player_string.h"

namespace flinta {

class PermanentStringCache {
 public:
  PermanentStringCache() = default;
  PermanentStringCache(const PermanentStringCache&) = delete;
  PermanentStringCache& operator=(const PermanentStringCache&) = delete;

  // The interned string with this text, made on first use; null only when memory ran out.
  const String* get(const String& text);
  const String* get(const char* text) { return get(String(text)); }
  // A new permanent copy in the cache's pages, not recorded: names of 14 characters and more are a
  // heap-form view of the text right behind its header, shorter ones an inline header.
  String* create(const String& text);

  int size() const { return strings_.size(); }
  const PermanentAllocator& allocator() const { return allocator_; }

 private:
  hash<StringPointer, String*, string_pointer_hash_functor> strings_;
  PermanentAllocator allocator_;
};

}  // namespace flinta
