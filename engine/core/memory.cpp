#include "engine/core/memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace kovo {
namespace {

// The tracker's own containers take memory from the C library, so recording a block never
// allocates a tracked block.
template <class T>
struct MallocAllocator {
  using value_type = T;
  MallocAllocator() = default;
  template <class U>
  MallocAllocator(const MallocAllocator<U>&) {}
  T* allocate(size_t count) {
    void* block = std::malloc(count * sizeof(T));
    if (block == nullptr) std::abort();  // the containers cannot report failure without exceptions
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) { std::free(block); }
  template <class U>
  bool operator==(const MallocAllocator<U>&) const { return true; }
};

using TagName = std::basic_string<char, std::char_traits<char>, MallocAllocator<char>>;

struct BlockRecord {
  int64_t countedSize;
  int32_t tag;
};

using TagTable = std::map<TagName, int32_t, std::less<>, MallocAllocator<std::pair<const TagName, int32_t>>>;
// The live blocks of one shard: an open-addressing table (linear probing, deletion by shifting
// back) from block address to record, in memory from the C library. One probe of a flat array per
// allocation instead of a tree node allocated per block.
class BlockTable {
 public:
  ~BlockTable() { std::free(slots_); }

  // The record of the block, or null.
  BlockRecord* Find(const void* block) {
    if (count_ == 0) return nullptr;
    for (size_t i = Home(block);; i = (i + 1) & mask_) {
      if (slots_[i].block == block) return &slots_[i].record;
      if (slots_[i].block == nullptr) return nullptr;
    }
  }
  // Adds the block's record; when the block has one already, returns it (unchanged) and false.
  std::pair<BlockRecord*, bool> TryEmplace(const void* block, const BlockRecord& record) {
    if (BlockRecord* found = Find(block)) return {found, false};
    if ((count_ + 1) * 4 > capacity_ * 3 && !Grow()) std::abort();  // no way to report it here
    size_t i = Home(block);
    while (slots_[i].block != nullptr) i = (i + 1) & mask_;
    slots_[i] = Slot{block, record};
    ++count_;
    return {&slots_[i].record, true};
  }
  void Assign(const void* block, const BlockRecord& record) {
    auto [found, added] = TryEmplace(block, record);
    if (!added) *found = record;
  }
  // Removes the block's record; false when it had none.
  bool Erase(const void* block) {
    if (count_ == 0) return false;
    size_t i = Home(block);
    while (slots_[i].block != block) {
      if (slots_[i].block == nullptr) return false;
      i = (i + 1) & mask_;
    }
    // Shift the following run back so that no probe sequence is cut by the hole.
    for (size_t j = (i + 1) & mask_; slots_[j].block != nullptr; j = (j + 1) & mask_) {
      const size_t home = Home(slots_[j].block);
      // Move slot j into the hole when its home does not lie cyclically in (i, j].
      if (((j - home) & mask_) >= ((j - i) & mask_)) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = Slot{};
    --count_;
    return true;
  }

 private:
  struct Slot {
    const void* block = nullptr;
    BlockRecord record{};
  };
  static constexpr size_t kFirstCapacity = 256;

  size_t Home(const void* block) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(block) >> 4) * 0x9E3779B97F4A7C15ull >> 20) & mask_;
  }
  bool Grow() {
    const size_t capacity = capacity_ == 0 ? kFirstCapacity : capacity_ * 2;
    Slot* slots = static_cast<Slot*>(std::calloc(capacity, sizeof(Slot)));
    if (slots == nullptr) return false;
    Slot* old = slots_;
    const size_t oldCapacity = capacity_;
    slots_ = slots;
    capacity_ = capacity;
    mask_ = capacity - 1;
    count_ = 0;
    for (size_t i = 0; i < oldCapacity; ++i) {
      if (old[i].block != nullptr) TryEmplace(old[i].block, old[i].record);
    }
    std::free(old);
    return true;
  }

  Slot* slots_ = nullptr;
  size_t capacity_ = 0;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// Block records are spread over shards by address region, each shard with its own lock and table:
// the C library gives each thread's blocks their own arena, so threads allocating at once mostly
// work in shards of their own and do not pass a lock's cache line back and forth. The byte
// counters are per thread (see CountSlot) and added up when read. Tags and external bytes (rare)
// have one lock of their own. Byte totals are kept in 64 bits so that heavy use cannot overflow;
// readers get them clamped to the 32-bit range of the interface. Lock order: the tag lock, then
// shard locks.
constexpr uint32_t kShardBits = 6;
constexpr uint32_t kShardCount = 1u << kShardBits;
// Blocks within one region of this many bytes share a shard.
constexpr uint32_t kShardRegionBits = 16;

// A lock held for a few dozen instructions: one atomic exchange to take, a plain store to give.
class SpinLock {
 public:
  void lock() {
    while (held_.exchange(true, std::memory_order_acquire)) {
      for (int spins = 0; held_.load(std::memory_order_relaxed); ++spins) {
        if (spins > 64) std::this_thread::yield();
      }
    }
  }
  void unlock() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

struct alignas(64) Shard {
  SpinLock lock;
  BlockTable blocks;
};

struct Tracker {
  std::recursive_mutex tagMutex;
  TagTable tags;
  int32_t lastTag = 0;
  int64_t externalBytes = 0;
  int64_t externalTagBytes[kMemTagCount] = {};
  std::atomic<bool> tablesCreated{false};
  Shard shards[kShardCount];

  Shard& ShardOf(const void* block) {
    const uint64_t region = reinterpret_cast<uintptr_t>(block) >> kShardRegionBits;
    return shards[(region * 0x9E3779B97F4A7C15ull) >> (64 - kShardBits)];
  }
};

// Never destroyed: threads and static destructors may still free blocks after main returns.
Tracker& GetTracker() {
  alignas(Tracker) static unsigned char storage[sizeof(Tracker)];
  static Tracker* tracker = new (storage) Tracker();
  return *tracker;
}

struct TagStack {
  int32_t tags[kMemTagStackDepth];
  int32_t depth;
};
thread_local TagStack t_tagStack = {};

std::atomic<bool> g_tracking{false};
std::atomic<std::atomic<uint32_t>*> g_frameAllocCounter{nullptr};

// The frame counter is the video driver's: allocations of the thread that attached it count at
// once; other threads add theirs in batches, so that they do not all write one cache line.
constexpr uint32_t kFrameCountBatch = 64;
thread_local char t_threadMarker;
thread_local uint32_t t_pendingFrameCount = 0;
std::atomic<const void*> g_frameCounterThread{nullptr};

void FlushPendingFrameCount() {
  if (t_pendingFrameCount == 0) return;
  if (std::atomic<uint32_t>* counter = g_frameAllocCounter.load(std::memory_order_relaxed)) {
    counter->fetch_add(t_pendingFrameCount, std::memory_order_relaxed);
  }
  t_pendingFrameCount = 0;
}

// Allocation counts and tracked bytes are kept per thread, each thread's on cache lines of its own
// and written only by that thread, and summed when read: shared counters would make every
// allocation of every thread fight over their lines. A block freed on another thread than the one
// that allocated it is taken off the freeing thread's counters, so one thread's counts may be
// negative; only the sums mean anything. A thread's slot goes back to a free pool when the thread
// ends and keeps its counts, so the sums never lose what ended threads counted.
struct alignas(64) CountSlot {
  std::atomic<uint32_t> allocations{0};
  std::atomic<bool> inUse{false};
  CountSlot* next = nullptr;
  std::atomic<int64_t> totalBytes{0};
  std::atomic<int64_t> tagBytes[kMemTagCount] = {};
};
std::atomic<CountSlot*> g_countSlots{nullptr};
// Counts of a thread whose slot has already gone back, made during its own exit (or when no slot
// could be had): several threads may add to it at once.
std::atomic<uint32_t> g_exitingThreadCount{0};
constinit CountSlot g_exitingThreadBytes;

enum class SlotState : uint8_t { kNone, kHeld, kReleased };
thread_local CountSlot* t_countSlot = nullptr;
thread_local SlotState t_slotState = SlotState::kNone;

// Gives the thread's slot back when the thread ends.
struct SlotRelease {
  ~SlotRelease() {
    FlushPendingFrameCount();
    if (t_countSlot != nullptr) t_countSlot->inUse.store(false, std::memory_order_release);
    t_countSlot = nullptr;
    t_slotState = SlotState::kReleased;
  }
};

CountSlot* AcquireCountSlot() {
  for (CountSlot* slot = g_countSlots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
    bool expected = false;
    if (!slot->inUse.load(std::memory_order_relaxed) &&
        slot->inUse.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
      return slot;
    }
  }
  // The slots come from the C library and are never freed, so a late reader always finds them.
  void* memory = std::aligned_alloc(alignof(CountSlot), sizeof(CountSlot));
  if (memory == nullptr) return nullptr;
  CountSlot* slot = new (memory) CountSlot();
  slot->inUse.store(true, std::memory_order_relaxed);
  CountSlot* head = g_countSlots.load(std::memory_order_relaxed);
  do {
    slot->next = head;
  } while (!g_countSlots.compare_exchange_weak(head, slot, std::memory_order_release, std::memory_order_relaxed));
  return slot;
}

// The calling thread's slot, taken on its first use; null while the thread is ending.
[[gnu::noinline]] CountSlot* AcquireOwnSlot() {
  if (t_slotState == SlotState::kNone) {
    t_countSlot = AcquireCountSlot();
    if (t_countSlot != nullptr) {
      t_slotState = SlotState::kHeld;
      thread_local SlotRelease release;
      (void)release;
    }
  }
  return t_countSlot;
}

CountSlot* OwnSlot() {
  if (CountSlot* slot = t_countSlot) return slot;
  return AcquireOwnSlot();
}

[[gnu::noinline]] void CountOnNewSlot() {
  if (CountSlot* slot = AcquireOwnSlot()) {
    slot->allocations.fetch_add(1, std::memory_order_relaxed);
  } else {
    g_exitingThreadCount.fetch_add(1, std::memory_order_relaxed);
  }
}

// Adds to the byte counters of the calling thread's slot (null: the shared counters of ending
// threads). Called under the lock of the block's shard, so that a reader holding every shard lock
// sees each block's bytes either counted or not, never half.
void AddBytes(CountSlot* slot, int32_t tag, int64_t delta) {
  if (slot != nullptr) {
    // Only this thread writes its slot: a plain load and store, no locked instruction.
    slot->totalBytes.store(slot->totalBytes.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    slot->tagBytes[tag].store(slot->tagBytes[tag].load(std::memory_order_relaxed) + delta,
                              std::memory_order_relaxed);
  } else {
    g_exitingThreadBytes.totalBytes.fetch_add(delta, std::memory_order_relaxed);
    g_exitingThreadBytes.tagBytes[tag].fetch_add(delta, std::memory_order_relaxed);
  }
}

// Holds every shard lock for a scope: then no block is being recorded or removed anywhere.
class AllShardsLocked {
 public:
  explicit AllShardsLocked(Tracker& tracker) : tracker_(tracker) {
    for (Shard& shard : tracker_.shards) shard.lock.lock();
  }
  ~AllShardsLocked() {
    for (Shard& shard : tracker_.shards) shard.lock.unlock();
  }
  AllShardsLocked(const AllShardsLocked&) = delete;
  AllShardsLocked& operator=(const AllShardsLocked&) = delete;

 private:
  Tracker& tracker_;
};

// The recorded bytes of all blocks (tag < 0) or of one tag, summed over the threads' slots.
int64_t SumRecordedBytes(Tracker& tracker, int32_t tag) {
  AllShardsLocked locked(tracker);
  auto bytesOf = [tag](const CountSlot& slot) {
    return (tag < 0 ? slot.totalBytes : slot.tagBytes[tag]).load(std::memory_order_relaxed);
  };
  int64_t total = bytesOf(g_exitingThreadBytes);
  for (CountSlot* slot = g_countSlots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
    total += bytesOf(*slot);
  }
  return total;
}

bool IsTracking() { return g_tracking.load(std::memory_order_relaxed); }

void CountAllocation() {
  if (std::atomic<uint32_t>* frameCounter = g_frameAllocCounter.load(std::memory_order_relaxed)) {
    if (g_frameCounterThread.load(std::memory_order_relaxed) == &t_threadMarker) {
      frameCounter->fetch_add(1, std::memory_order_relaxed);
    } else if (++t_pendingFrameCount >= kFrameCountBatch) {
      FlushPendingFrameCount();
    }
  }
  if (CountSlot* slot = t_countSlot) {
    // Only this thread writes its slot: a plain load and store, no locked instruction.
    slot->allocations.store(slot->allocations.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    return;
  }
  CountOnNewSlot();
}

int32_t ClampTo32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// The multiple of 16 just above the requested size: 0 and 1 count 16, 16 counts 32.
int64_t CountedSize(size_t size) { return static_cast<int64_t>((static_cast<uint64_t>(size) + 16) & ~uint64_t{15}); }

int32_t CurrentTag() { return t_tagStack.tags[t_tagStack.depth]; }

// Returns the tag number of name, creating it when new. A name first used once every counter is
// taken is not entered and its memory is counted under tag 0; such a name answers -1.
int32_t FindOrCreateTag(Tracker& tracker, const char* name, size_t length) {
  std::string_view key(name, length);
  auto found = tracker.tags.find(key);
  if (found != tracker.tags.end()) return found->second;
  if (tracker.lastTag >= kMemTagCount - 1) return -1;
  tracker.lastTag++;
  tracker.tags.emplace(TagName(name, length), tracker.lastTag);
  return tracker.lastTag;
}

void RecordBlock(void* block, size_t size) {
  Tracker& tracker = GetTracker();
  // The block whose allocation creates the tables is not recorded.
  if (!tracker.tablesCreated.load(std::memory_order_acquire) && !tracker.tablesCreated.exchange(true)) return;
  const int64_t counted = CountedSize(size);
  const int32_t tag = CurrentTag();
  CountSlot* slot = OwnSlot();
  Shard& shard = tracker.ShardOf(block);
  std::lock_guard<SpinLock> lock(shard.lock);
  auto [record, inserted] = shard.blocks.TryEmplace(block, BlockRecord{counted, tag});
  if (!inserted) {
    // A stale record of a block freed while tracking was off: the C library reused its address,
    // so the old bytes are gone and must not stay counted.
    AddBytes(slot, record->tag, -record->countedSize);
    *record = BlockRecord{counted, tag};
  }
  AddBytes(slot, tag, counted);
}

// Removes the block's record; returns it through removed when there was one.
bool RemoveBlock(const void* block, BlockRecord* removed) {
  CountSlot* slot = OwnSlot();
  Shard& shard = GetTracker().ShardOf(block);
  std::lock_guard<SpinLock> lock(shard.lock);
  const BlockRecord* found = shard.blocks.Find(block);
  if (found == nullptr) return false;
  const BlockRecord record = *found;
  shard.blocks.Erase(block);
  AddBytes(slot, record.tag, -record.countedSize);
  if (removed) *removed = record;
  return true;
}

void RestoreBlock(const void* block, const BlockRecord& record) {
  CountSlot* slot = OwnSlot();
  Shard& shard = GetTracker().ShardOf(block);
  std::lock_guard<SpinLock> lock(shard.lock);
  shard.blocks.Assign(block, record);
  AddBytes(slot, record.tag, record.countedSize);
}

}  // namespace

void* Alloc(size_t size) {
  void* block = std::calloc(size, 1);
  if (block != nullptr && IsTracking()) RecordBlock(block, size);
  CountAllocation();
  return block;
}

void* AllocUninitialized(size_t size) {
  void* block = std::malloc(size);
  if (block != nullptr && IsTracking()) RecordBlock(block, size);
  CountAllocation();
  return block;
}

void* Realloc(void* block, size_t size) {
  const bool tracking = IsTracking();
  BlockRecord oldRecord{};
  const bool hadRecord = tracking && block != nullptr && RemoveBlock(block, &oldRecord);
  void* result = std::realloc(block, size);
  if (tracking) {
    if (result != nullptr) {
      RecordBlock(result, size);
    } else if (hadRecord && size != 0) {
      // The resize failed and the old block is still live: keep counting it. (A zero size may
      // have freed it, so its record stays removed.)
      RestoreBlock(block, oldRecord);
    }
  }
  CountAllocation();
  return result;
}

void* Realloc(void* block, size_t /*oldSize*/, size_t newSize) { return Realloc(block, newSize); }

void Free(void* block) {
  if (block == nullptr) return;
  if (IsTracking()) RemoveBlock(block, nullptr);
  std::free(block);
}

void MemSetTracking(bool enabled) { g_tracking.store(enabled, std::memory_order_relaxed); }

bool MemIsTracking() { return IsTracking(); }

void MemTagPush() {
  if (!IsTracking()) return;
  TagStack& stack = t_tagStack;
  if (stack.depth >= kMemTagStackDepth - 1) return;
  stack.depth++;
  stack.tags[stack.depth] = stack.tags[stack.depth - 1];
}

void MemTagSet(const char* name) {
  if (!IsTracking() || name == nullptr) return;
  Tracker& tracker = GetTracker();
  int32_t tag;
  {
    std::lock_guard<std::recursive_mutex> lock(tracker.tagMutex);
    tracker.tablesCreated.store(true);
    tag = FindOrCreateTag(tracker, name, std::strlen(name));
  }
  t_tagStack.tags[t_tagStack.depth] = tag < 0 ? 0 : tag;
}

int32_t MemTagPop() {
  if (!IsTracking()) return 0;
  TagStack& stack = t_tagStack;
  if (stack.depth <= 0) return stack.depth;
  stack.depth--;
  return stack.depth;
}

int32_t MemTagGetBytes(const String& name) {
  if (!IsTracking()) return 0;
  Tracker& tracker = GetTracker();
  std::lock_guard<std::recursive_mutex> lock(tracker.tagMutex);
  tracker.tablesCreated.store(true);
  const int32_t tag = FindOrCreateTag(tracker, name.c_str(), name.Length());
  return tag < 0 ? 0 : ClampTo32(SumRecordedBytes(tracker, tag) + tracker.externalTagBytes[tag]);
}

int32_t MemGetTrackedBytes() {
  Tracker& tracker = GetTracker();
  std::lock_guard<std::recursive_mutex> lock(tracker.tagMutex);
  return ClampTo32(SumRecordedBytes(tracker, -1) + tracker.externalBytes);
}

uint32_t MemGetAllocCount() {
  uint32_t total = g_exitingThreadCount.load(std::memory_order_relaxed);
  for (CountSlot* slot = g_countSlots.load(std::memory_order_acquire); slot != nullptr; slot = slot->next) {
    total += slot->allocations.load(std::memory_order_relaxed);
  }
  return total;
}

std::vector<String> MemGetTagNames() {
  std::vector<String> result;
  if (!IsTracking()) return result;
  std::vector<TagName, MallocAllocator<TagName>> names;
  {
    Tracker& tracker = GetTracker();
    std::lock_guard<std::recursive_mutex> lock(tracker.tagMutex);
    names.reserve(tracker.tags.size());
    for (const auto& [name, tag] : tracker.tags) names.push_back(name);
  }
  // Interning takes the string pool's lock and allocates; doing it outside the tracker's lock
  // keeps the lock order pool first, tracker second.
  result.reserve(names.size());
  for (const TagName& name : names) result.emplace_back(name.data(), name.data() + name.size());
  return result;
}

void MemAddExternalBytes(int32_t bytes) {
  if (!IsTracking()) return;
  Tracker& tracker = GetTracker();
  std::lock_guard<std::recursive_mutex> lock(tracker.tagMutex);
  tracker.externalBytes += bytes;
  tracker.externalTagBytes[CurrentTag()] += bytes;
}

void MemRemoveExternalBytes(int32_t bytes) {
  if (!IsTracking()) return;
  Tracker& tracker = GetTracker();
  std::lock_guard<std::recursive_mutex> lock(tracker.tagMutex);
  // The tag and the total go down by the bytes, but not below 0: the part taken off is what
  // the blocks and external bytes counted together allow.
  const int32_t tag = CurrentTag();
  const int64_t total = SumRecordedBytes(tracker, -1) + tracker.externalBytes;
  tracker.externalBytes -= total - std::max<int64_t>(total - bytes, 0);
  const int64_t tagTotal = SumRecordedBytes(tracker, tag) + tracker.externalTagBytes[tag];
  tracker.externalTagBytes[tag] -= tagTotal - std::max<int64_t>(tagTotal - bytes, 0);
}

void MemSetFrameAllocCounter(std::atomic<uint32_t>* counter) {
  FlushPendingFrameCount();
  g_frameCounterThread.store(counter != nullptr ? &t_threadMarker : nullptr, std::memory_order_relaxed);
  g_frameAllocCounter.store(counter, std::memory_order_relaxed);
}

std::atomic<uint32_t>* MemGetFrameAllocCounter() { return g_frameAllocCounter.load(std::memory_order_relaxed); }

}  // namespace kovo
