/*
 * Keeps one permanent copy of each distinct text, so that equal texts get the same String pointer
 * for as long as the allocator lives.
 */
#include "libs/flinta/permanent_string_cache.h"

#include <cstring>
#include <new>

namespace flinta {

const String* PermanentStringCache::get(const String& text) {
  String* found = nullptr;
  if (strings_.get(StringPointer{&text}, &found)) return found;
  String* made = create(text);
  // The key must point at the permanent copy, because the caller's text may not outlive this call.
  if (!made || !strings_.add(StringPointer{made}, made)) return nullptr;
  return made;
}

String* PermanentStringCache::create(const String& text) {
  const int length = text.length();
  if (length + 1 > String::kMaxInlineLength) {
    // One block holds the String, then its characters and the ending zero, so the view set below
    // can't outlive its text.
    void* block = allocator_.allocate(static_cast<int>(sizeof(String)) + length + 1);
    if (!block) return nullptr;
    char* chars = static_cast<char*>(block) + sizeof(String);
    std::memcpy(chars, text.c_str(), static_cast<size_t>(length));
    chars[length] = '\0';
    auto* header = new (block) String();
    header->assignView(chars, length);
    header->setPermanent(true);
    return header;
  }
  void* block = allocator_.allocate(static_cast<int>(sizeof(String)));
  if (!block) return nullptr;
  auto* header = new (block) String(text.c_str(), length);
  header->setPermanent(true);
  return header;
}

}  // namespace flinta
