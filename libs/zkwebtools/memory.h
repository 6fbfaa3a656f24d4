#pragma once

// The allocation hooks of the HTTP task layer. Every record, text buffer and container node of the
// library comes from Alloc and goes back through Free; they forward to malloc until the application
// installs its own (the game forwards them to the engine allocator).

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <new>

namespace zkwebtools {

// What a block is for; the library passes kMemHintLibrary everywhere.
using MemHint = int;
inline constexpr MemHint kMemHintLibrary = 4;

using AllocHook = void* (*)(size_t size, MemHint hint, const char* file, const char* function);
using FreeHook = void (*)(void* block);
using ReallocHook = void* (*)(void* block, size_t size, MemHint hint, const char* file);

// Installs the application's hooks; null for all three restores malloc, free and realloc. The
// hooks must be installed before the first block is allocated and stay for the process's life.
void SetAllocHooks(AllocHook alloc, FreeHook free, ReallocHook realloc);

// A block of size bytes, or null.
void* Alloc(size_t size, MemHint hint = kMemHintLibrary, const char* file = "", const char* function = "");
// Null is ignored.
void Free(void* block);
// The block resized (its contents kept up to the smaller size), or null with the block unchanged.
void* Realloc(void* block, size_t size, MemHint hint = kMemHintLibrary, const char* file = "");

// An object of type T in memory of the hooks, or null.
template <class T, class... Args>
T* New(Args&&... args) {
  void* block = Alloc(sizeof(T));
  return block != nullptr ? new (block) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T>
void Delete(T* object) {
  if (object == nullptr) return;
  object->~T();
  Free(object);
}

// Deletes through Delete, for objects made with New.
struct HookDeleter {
  template <class T>
  void operator()(T* object) const {
    Delete(object);
  }
};
template <class T>
using Owned = std::unique_ptr<T, HookDeleter>;

// The standard-library allocator over the hooks, for the containers of the library and its users.
template <class T, MemHint Hint = kMemHintLibrary>
class SAllocator {
 public:
  using value_type = T;
  template <class U>
  struct rebind {
    using other = SAllocator<U, Hint>;
  };

  SAllocator() = default;
  template <class U>
  SAllocator(const SAllocator<U, Hint>&) {}

  T* allocate(size_t count) {
    if (count > std::numeric_limits<size_t>::max() / sizeof(T)) return nullptr;
    return static_cast<T*>(Alloc(count * sizeof(T), Hint));
  }
  void deallocate(T* block, size_t) { Free(block); }

  template <class U>
  bool operator==(const SAllocator<U, Hint>&) const {
    return true;
  }
};

// A text of the library's records, in memory of the hooks; converted at the API's edges.
using SString = std::basic_string<char, std::char_traits<char>, SAllocator<char>>;
inline SString ToSString(const std::string& text) { return SString(text.data(), text.size()); }
inline std::string ToStdString(const SString& text) { return std::string(text.data(), text.size()); }

}  // namespace zkwebtools
