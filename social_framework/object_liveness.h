#pragma once

// Objects that can be freed while the menus' wrappers still borrow them register here at
// construction and leave at destruction. Each registration gets a serial, so an address reused by
// a later object is not mistaken for the first one. Objects register from any thread; the wrappers
// that check them run on the game thread.

#include <cstdint>

namespace socialframework {

class ObjectLiveness {
 public:
  static constexpr uint64_t kUntracked = 0;
  // Registers the address (again: a new serial); answers its serial. Only the address's value is
  // kept, never read through: a constructor registers its object before any member is set.
  static uint64_t Add(const void* address) { return AddKey(reinterpret_cast<std::uintptr_t>(address)); }
  static void Remove(const void* address);
  // The serial of the address while it lives, else kUntracked.
  static uint64_t SerialOf(const void* address);
  static bool IsAlive(const void* address, uint64_t serial) {
    return serial != kUntracked && SerialOf(address) == serial;
  }

 private:
  static uint64_t AddKey(std::uintptr_t key);
};

// A base that registers its object for the whole of its life; a copy is a new object, an
// assignment keeps the object's registration.
class LivenessTracked {
 public:
  const void* LivenessKey() const { return this; }

 protected:
  LivenessTracked() { ObjectLiveness::Add(this); }
  LivenessTracked(const LivenessTracked&) { ObjectLiveness::Add(this); }
  LivenessTracked& operator=(const LivenessTracked&) { return *this; }
  ~LivenessTracked() { ObjectLiveness::Remove(this); }
};

}  // namespace socialframework
