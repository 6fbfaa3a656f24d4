#pragma once

// Handles of the audio engine's objects. A handle names a loaded sound (DataHandle) or a voice
// (EmitterHandle) by a 64-bit id, keeps one reference to it while it lives, and remembers the
// object's address together with the generation of its cache slot, so that a lookup can skip the
// engine's maps while no object of that slot has been destroyed. Handles outliving the engine are
// inert: they reach it through a cell that the engine clears when it is released.

#include <atomic>
#include <cstdint>

namespace wux {

class HandledObject;
class WuxEngineInternal;

using EngineCell = std::atomic<WuxEngineInternal*>;

class Handle {
 public:
  static constexpr uint32_t kInvalidWord = 0xffffffffu;

  virtual ~Handle() = default;

  uint64_t GetId() const { return (uint64_t{idHigh_} << 32) | idLow_; }
  HandledObject* GetCachedObject() const { return cachedObject_; }
  void GetCacheKey(int32_t* generation, int32_t* slot) const {
    *generation = generation_.load(std::memory_order_relaxed);
    *slot = slot_;
  }
  void SetCacheKey(int32_t generation, int32_t slot) const {
    generation_.store(generation, std::memory_order_relaxed);
    slot_ = slot;
  }
  // The invalid handle has both id words with every bit set.
  bool IsValid() const { return (idLow_ & idHigh_) != kInvalidWord; }
  // Equal ids name the same object; the cached parts are not compared.
  bool operator==(const Handle& other) const { return idLow_ == other.idLow_ && idHigh_ == other.idHigh_; }

  // Filled by the engine when it makes a handle.
  void Bind(uint64_t id, int32_t generation, int32_t slot, HandledObject* object, const EngineCell* cell);

 protected:
  Handle() = default;
  void CopyFields(const Handle& other);
  WuxEngineInternal* Engine() const { return cell_ ? cell_->load(std::memory_order_acquire) : nullptr; }

  uint32_t idLow_ = kInvalidWord;
  uint32_t idHigh_ = kInvalidWord;
  mutable std::atomic<int32_t> generation_{0};
  mutable int32_t slot_ = 0;
  HandledObject* cachedObject_ = nullptr;
  const EngineCell* cell_ = nullptr;
  HandledObject* object_ = nullptr;  // kept for debuggers; the engine reads the cached pointer
};

// A loaded sound. Releasing the last handle lets the source thread destroy it.
class DataHandle : public Handle {
 public:
  DataHandle() = default;
  DataHandle(const DataHandle& other);
  DataHandle& operator=(const DataHandle& other);
  ~DataHandle() override;
};

// A voice. An unreferenced voice is removed once it has stopped (or was never played).
class EmitterHandle : public Handle {
 public:
  EmitterHandle() = default;
  EmitterHandle(const EmitterHandle& other);
  EmitterHandle& operator=(const EmitterHandle& other);
  ~EmitterHandle() override;
};

}  // namespace wux
