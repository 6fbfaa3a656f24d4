#pragma once

// Grace periods for tables read without a lock. A reader marks the span in which it may stand on
// shared nodes with a ReadGuard; a writer that has unlinked nodes calls WaitForReaders before it
// frees or reuses them, which returns once every reader that could still see them has left.
// Readers pay two plain stores per span (the writer's wait makes every running thread pass a
// full barrier); where the system offers no such barrier, the first store is a fenced one.

#include <atomic>
#include <cstdint>

namespace kovo {

struct alignas(64) ReaderSlot {
  std::atomic<uint64_t> sequence{0};  // odd while a read span is open
  std::atomic<bool> inUse{false};
  ReaderSlot* next = nullptr;
};

namespace detail {
extern thread_local constinit ReaderSlot* t_readerSlot;
extern const bool g_asymmetricFence;
// The calling thread's slot, taken on its first read; null while the thread is ending.
ReaderSlot* AcquireReaderSlot();
}  // namespace detail

// Marks one read span of the calling thread.
class ReadGuard {
 public:
  ReadGuard() : ReadGuard(detail::t_readerSlot != nullptr ? detail::t_readerSlot : detail::AcquireReaderSlot()) {}
  // Only with the slot the thread holds already: inactive, and no call made, while it holds none,
  // for fast paths that then fall back to a guard of the first form.
  struct HeldSlotOnly {};
  explicit ReadGuard(HeldSlotOnly) : ReadGuard(detail::t_readerSlot) {}
  ~ReadGuard() {
    // The span's own odd value, kept from its start: only this thread writes its slot, and the
    // value need not be read back after the span's locked steps.
    if (slot_ != nullptr) slot_->sequence.store(odd_ + 1, std::memory_order_release);
  }
  // False while the thread is ending: the caller must then read under its locks instead.
  bool IsActive() const { return slot_ != nullptr; }
  ReadGuard(const ReadGuard&) = delete;
  ReadGuard& operator=(const ReadGuard&) = delete;

 private:
  explicit ReadGuard(ReaderSlot* slot) : slot_(slot) {
    if (slot_ == nullptr) return;
    const uint64_t odd = slot_->sequence.load(std::memory_order_relaxed) + 1;
    odd_ = odd;
    if (detail::g_asymmetricFence) {
      // The writer's barrier orders this store before the loads that follow it.
      slot_->sequence.store(odd, std::memory_order_relaxed);
      std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
      // Sequentially consistent, like the loads of the links that follow it and the writer's
      // stores: a writer that sees this slot idle unlinked its nodes before this span began.
      slot_->sequence.store(odd);
    }
  }

  ReaderSlot* slot_;
  uint64_t odd_ = 0;
};

// Returns once no read span that began before the call is still open. onWait (when set) runs
// each time the wait meets an open span.
void WaitForReaders(void (*onWait)() = nullptr);

}  // namespace kovo
