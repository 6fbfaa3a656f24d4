#include "engine/core/read_guard.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <new>
#include <thread>

namespace kovo {
namespace detail {

thread_local constinit ReaderSlot* t_readerSlot = nullptr;

namespace {

// Every thread's slot, newest first; slots come from the C library and are never freed, so that
// a writer can always walk them. A thread's slot goes back to the pool when the thread ends.
std::atomic<ReaderSlot*> g_readerSlots{nullptr};
thread_local bool t_readerSlotGone = false;

struct ReaderSlotRelease {
  ~ReaderSlotRelease() {
    if (t_readerSlot != nullptr) t_readerSlot->inUse.store(false, std::memory_order_release);
    t_readerSlot = nullptr;
    t_readerSlotGone = true;
  }
};

// Whether the process may use asymmetric fences (membarrier): then the writer makes every running
// thread pass a full barrier, so that readers can mark themselves with plain stores.
bool RegisterAsymmetricFence() {
  return ::syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
}

}  // namespace

const bool g_asymmetricFence = RegisterAsymmetricFence();

[[gnu::noinline]] ReaderSlot* AcquireReaderSlot() {
  if (t_readerSlotGone) return nullptr;
  for (ReaderSlot* slot = g_readerSlots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
    bool expected = false;
    if (!slot->inUse.load(std::memory_order_relaxed) &&
        slot->inUse.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
      t_readerSlot = slot;
      break;
    }
  }
  if (t_readerSlot == nullptr) {
    void* memory = std::aligned_alloc(alignof(ReaderSlot), sizeof(ReaderSlot));
    if (memory == nullptr) return nullptr;
    ReaderSlot* slot = new (memory) ReaderSlot();
    slot->inUse.store(true, std::memory_order_relaxed);
    ReaderSlot* head = g_readerSlots.load(std::memory_order_relaxed);
    do {
      slot->next = head;
    } while (!g_readerSlots.compare_exchange_weak(head, slot, std::memory_order_release, std::memory_order_relaxed));
    t_readerSlot = slot;
  }
  thread_local ReaderSlotRelease release;
  (void)release;
  return t_readerSlot;
}

}  // namespace detail

void WaitForReaders(void (*onWait)()) {
  if (detail::g_asymmetricFence) ::syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0);
  for (ReaderSlot* slot = detail::g_readerSlots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
    const uint64_t seen = slot->sequence.load();
    if (seen % 2 == 0) continue;
    if (onWait != nullptr) onWait();
    for (int spins = 0; slot->sequence.load(std::memory_order_acquire) == seen; ++spins) {
      if (spins > 64) std::this_thread::yield();
    }
  }
}

}  // namespace kovo
