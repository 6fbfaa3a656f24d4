#include "engine/core/interned_string.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "engine/core/memory.h"
#include "engine/core/read_guard.h"

namespace kovo {
namespace {

constexpr uint32_t kBucketCount = 65536;
constexpr uint32_t kEntriesPerBlock = 64;
constexpr int32_t kCreationsPerPurge = 1000;
// Buckets are guarded by this many locks, each for a run of neighbouring buckets: creations of
// names in different shards do not wait for each other, and a purge takes one lock for a run.
constexpr uint32_t kShardCount = 256;
constexpr uint32_t kBucketsPerShard = kBucketCount / kShardCount;
// The count of an entry a purge has taken: look-ups that still see it cannot revive it.
constexpr int32_t kDeadCount = std::numeric_limits<int32_t>::min() / 2;
// Texts shorter than this live in the entry itself.
constexpr size_t kInlineLimit = sizeof(StringEntry::inlineText) - 1;
constexpr uint32_t kMurmurMultiplier = 0x5BD1E995u;
constexpr uint32_t kHashSeed = 0xFF4F5u;
constexpr size_t kStackBufferSize = 1024;
constexpr size_t kMinHeapBufferSize = 4096;

struct alignas(64) EntryBlock {
  StringEntry entries[kEntriesPerBlock];
  uint32_t handedOut;
  EntryBlock* next;
};

char FoldLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

bool EqualsFolded(const char* a, const char* b, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (FoldLower(a[i]) != FoldLower(b[i])) return false;
  }
  return true;
}

// Buckets holding an entry whose last reference went, one bit each: a purge visits only these.
std::atomic<uint64_t> g_deadBuckets[kBucketCount / 64];

// The table's own hash, which picks an entry's bucket and rules out most entries of a chain: the
// pool hash takes four bytes a step, each step waiting for the last one's multiply, so looking up
// a name would cost about a cycle per byte; this one takes sixteen bytes a step, in lanes whose
// products do not wait for each other, so that a name of up to 64 bytes waits for one multiply
// (a look-up waits for its hash before it reads its bucket). Like the pool hash it sets bit 0x20
// of every byte, so texts equal ignoring ASCII case hash alike. Only creating an entry computes
// the pool hash.
uint64_t MixProduct(uint64_t a, uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

uint64_t LoadFolded8(const char* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word | 0x2020202020202020ull;
}

uint64_t LoadFolded4(const char* bytes) {
  uint32_t word;
  std::memcpy(&word, bytes, 4);
  return word | 0x20202020u;
}

constexpr uint64_t kTableSeed = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kTableFirst = 0xA0761D6478BD642Full;
constexpr uint64_t kTableSecond = 0xE7037ED1A0B428DBull;
constexpr uint64_t kTableThird = 0x8EBC6AF09C88C6E3ull;

// The table hash of a name above 64 bytes: two lanes of 16 bytes take 32 a step, each lane waiting
// for its last product, and one more product spreads what the steps carried.
[[gnu::always_inline]] inline uint32_t LongTableHash(const char* text, size_t length) {
  uint64_t state = length * kTableSeed;
  uint64_t other = state ^ kTableThird;
  size_t offset = 0;
  for (; length - offset > 32; offset += 32) {
    state = MixProduct(LoadFolded8(text + offset) ^ kTableFirst, LoadFolded8(text + offset + 8) ^ state);
    other = MixProduct(LoadFolded8(text + offset + 16) ^ kTableThird, LoadFolded8(text + offset + 24) ^ other);
  }
  // At most 32 bytes are left: the first lane takes the next 16 (or, when 16 or fewer remain, the
  // 16 before the last 16), the second the last 16.
  const size_t tail = length - offset > 16 ? offset : length - 32;
  state = MixProduct(LoadFolded8(text + tail) ^ kTableFirst, LoadFolded8(text + tail + 8) ^ state ^ kTableSecond);
  other = MixProduct(LoadFolded8(text + length - 16) ^ kTableThird,
                     LoadFolded8(text + length - 8) ^ other ^ kTableSecond);
  return static_cast<uint32_t>(MixProduct(state ^ other ^ kTableSecond, length ^ kTableFirst));
}

// The table hash of [text, end). The words at the end are read from end itself: a look-up has it at
// hand, and need not wait for text + length.
[[gnu::always_inline]] inline uint32_t TableHash(const char* text, const char* end) {
  const size_t length = static_cast<size_t>(end - text);
  const uint64_t state = length * kTableSeed;
  if (length - 17 < 48) {
    // 17 to 64 bytes, in two lanes: the first 16 bytes and the last 16 (which overlap below 32).
    // Above 32 bytes the 32 between them are folded into the lanes' words, each turned by its own
    // amount, before the two products: the hash stays two multiplies, while every byte counts.
    uint64_t front0 = LoadFolded8(text);
    uint64_t front1 = LoadFolded8(text + 8);
    uint64_t back0 = LoadFolded8(end - 16);
    uint64_t back1 = LoadFolded8(end - 8);
    if (length > 32) {
      front0 ^= std::rotl(LoadFolded8(text + 16), 29);
      front1 ^= std::rotl(LoadFolded8(text + 24), 29);
      back0 ^= std::rotl(LoadFolded8(end - 32), 37);
      back1 ^= std::rotl(LoadFolded8(end - 24), 37);
    }
    return static_cast<uint32_t>(MixProduct(front0 ^ kTableFirst, front1 ^ state) ^
                                 MixProduct(back0 ^ kTableThird, back1 ^ state ^ kTableSecond));
  }
  if (length > 64) return LongTableHash(text, length);
  // Overlapping loads from both ends cover every byte of a short text.
  uint64_t a = 0;
  uint64_t b = 0;
  if (length >= 8) {
    a = LoadFolded8(text);
    b = LoadFolded8(text + length - 8);
  } else if (length >= 4) {
    a = LoadFolded4(text);
    b = LoadFolded4(text + length - 4);
  } else if (length > 0) {
    const auto byte = [&](size_t i) { return static_cast<uint64_t>(static_cast<uint8_t>(text[i]) | 0x20u); };
    a = (byte(0) << 16) | (byte(length / 2) << 8) | byte(length - 1);
  }
  return static_cast<uint32_t>(MixProduct(a ^ kTableFirst, b ^ state ^ kTableSecond));
}

uint32_t BucketOfTableHash(uint32_t tableHash) { return tableHash & (kBucketCount - 1); }

// An entry's length and table hash as one word, for the one compare that filters a chain.
uint64_t KeyOf(uint32_t length, uint32_t tableHash) { return (static_cast<uint64_t>(tableHash) << 32) | length; }

void MarkBucketOfDeadEntry(uint32_t tableHash) {
  const uint32_t bucket = BucketOfTableHash(tableHash);
  g_deadBuckets[bucket / 64].fetch_or(uint64_t{1} << (bucket % 64), std::memory_order_relaxed);
}

// A handle's bits: the entry's address, with the low bit set for a second spelling.
constexpr uintptr_t kVariantBit = 1;
StringEntry* EntryOfBits(uintptr_t bits) { return reinterpret_cast<StringEntry*>(bits & ~kVariantBit); }

void AddRef(uintptr_t bits) {
  if (bits != 0) detail::CountOf(EntryOfBits(bits), (bits & kVariantBit) != 0).fetch_add(1, std::memory_order_relaxed);
}

void Release(uintptr_t bits) {
  if (bits != 0) detail::ReleaseStringEntry(EntryOfBits(bits), (bits & kVariantBit) != 0);
}

// Counts a reference unless a purge has already taken the entry. A taken entry's count stays far
// below zero, so the one step can be undone when it lands there.
bool TryAddRef(std::atomic<int32_t>& count) {
  if (count.fetch_add(1, std::memory_order_acquire) >= 0) return true;
  count.fetch_sub(1, std::memory_order_relaxed);
  return false;
}

// Byte equality of two texts of one length, eight bytes at a time (names are short: a call to
// memcmp would cost more than the comparison).
bool EqualBytes(const char* a, const char* b, size_t length) {
  if (length >= 8) {
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
      uint64_t x;
      uint64_t y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return false;
    }
    if (i == length) return true;
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + length - 8, 8);
    std::memcpy(&y, b + length - 8, 8);
    return x == y;
  }
  for (size_t i = 0; i < length; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The test seams (StringPool::SetTestHooks).
std::atomic<void (*)()> g_lookUpFoundHook{nullptr};
std::atomic<void (*)()> g_purgeWaitingHook{nullptr};

// Builds a text of a known length in a stack buffer, or on the heap when it is long.
class TextBuilder {
 public:
  explicit TextBuilder(size_t length) : length_(length) {
    if (length > kStackBufferSize) {
      heap_ = static_cast<char*>(AllocUninitialized(std::max(kMinHeapBufferSize, length)));
    }
  }
  ~TextBuilder() { Free(heap_); }
  TextBuilder(const TextBuilder&) = delete;
  TextBuilder& operator=(const TextBuilder&) = delete;

  char* data() { return heap_ ? heap_ : (length_ > kStackBufferSize ? nullptr : stack_); }
  String Intern() {
    String result;
    if (char* text = data()) StringPool::GetInstance().Intern(text, text + length_, result);
    return result;
  }

 private:
  size_t length_;
  char* heap_ = nullptr;
  char stack_[kStackBufferSize];
};

}  // namespace

// Look-ups walk the buckets without a lock and count a reference with one atomic step. Creating
// an entry takes the lock of its bucket's shard; taking entries from the blocks and the free list
// takes the entry lock. A purge visits only the buckets where an entry lost its last reference,
// takes the dead entries out under their shard locks, waits for running look-ups, and only then
// frees their texts and reuses them. Lock order: shard, then entry lock, then stats lock.
struct StringPool::Impl {
  std::atomic<StringEntry*>* buckets = nullptr;
  std::mutex shardMutex[kShardCount];

  std::mutex entryMutex;  // the blocks and the free list
  EntryBlock* firstBlock = nullptr;
  EntryBlock* newestBlock = nullptr;
  uint32_t blockCount = 0;
  StringEntry* freeList = nullptr;  // last reclaimed entry first
  uint32_t freeCount = 0;

  std::atomic<int32_t> createdSincePurge{0};
  std::mutex purgeMutex;  // one purge at a time
  std::mutex statsMutex;
  uint32_t purges = 0;
  uint32_t lastPurgeReclaimed = 0;

  std::mutex& ShardOf(uint32_t tableHash) { return shardMutex[BucketOfTableHash(tableHash) / kBucketsPerShard]; }

  bool AddBlock() {
    // Blocks start on a cache line and live as long as the pool: the slack is never given back.
    void* memory = Alloc(sizeof(EntryBlock) + alignof(EntryBlock));
    if (memory == nullptr) return false;
    const uintptr_t aligned = (reinterpret_cast<uintptr_t>(memory) + alignof(EntryBlock) - 1) &
                              ~uintptr_t{alignof(EntryBlock) - 1};
    EntryBlock* block = new (reinterpret_cast<void*>(aligned)) EntryBlock();
    if (newestBlock) {
      newestBlock->next = block;
    } else {
      firstBlock = block;
    }
    newestBlock = block;
    blockCount++;
    return true;
  }

  StringEntry* TakeEntry() {
    std::lock_guard<std::mutex> lock(entryMutex);
    if (freeList) {
      StringEntry* entry = freeList;
      freeList = entry->nextFree;
      freeCount--;
      // The next creation writes the next free entry: start bringing it in now.
      if (freeList != nullptr) __builtin_prefetch(freeList, 1);
      return entry;
    }
    if (newestBlock == nullptr || newestBlock->handedOut == kEntriesPerBlock) {
      if (!AddBlock()) return nullptr;
    }
    return &newestBlock->entries[newestBlock->handedOut++];
  }

  // Takes a free entry and gives it its own copy of the text; null when memory runs out. The entry
  // is not linked yet: nothing else sees it.
  StringEntry* CreateEntry(const char* text, uint32_t length, uint32_t tableHash) {
    char* heapText = nullptr;
    if (length >= kInlineLimit) {
      // Every byte is written below: no zero-filling.
      heapText = static_cast<char*>(AllocUninitialized(static_cast<size_t>(length) + 1));
      if (heapText == nullptr) return nullptr;
    }
    StringEntry* entry = TakeEntry();
    if (entry == nullptr) {
      Free(heapText);
      return nullptr;
    }
    createdSincePurge.fetch_add(1, std::memory_order_relaxed);

    entry->length = length;
    entry->hash = Hash(text, length);
    entry->tableHash = tableHash;
    entry->nextInBucket.store(nullptr, std::memory_order_relaxed);
    entry->nextVariant.store(nullptr, std::memory_order_relaxed);
    entry->count.store(0, std::memory_order_relaxed);
    entry->countPtr = &entry->count;
    entry->nextFree = nullptr;
    entry->text = heapText ? heapText : entry->inlineText;
    if (length > 0) std::memcpy(entry->text, text, length);
    entry->text[length] = 0;
    entry->canonicalText = entry->text;
    return entry;
  }

  void FreeText(StringEntry* entry) {
    entry->countPtr = nullptr;
    if (entry->text != entry->inlineText) Free(entry->text);
    entry->text = nullptr;
    entry->canonicalText = nullptr;
  }

  // The entry of the text in the bucket chain starting at head: the spelling itself, or null. When
  // another spelling of the text is there, *canonical is its canonical entry; *last is the chain's
  // last entry.
  static StringEntry* FindSpelling(StringEntry* head, uint32_t tableHash, const char* text, uint32_t length,
                                   StringEntry** canonical, StringEntry** last) {
    *canonical = nullptr;
    *last = nullptr;
    // The length and the table hash lie side by side, so one compare tests both: texts equal
    // ignoring case have equal hashes, so a different hash rules out both text tests.
    const uint64_t key = KeyOf(length, tableHash);
    // A text of this length is kept inline or on the heap alike in every entry, so a short one is
    // read from where it lies in the entry, along with the fields, without waiting for its pointer.
    const bool inlined = length < kInlineLimit;
    for (StringEntry* entry = head; entry; entry = entry->nextInBucket.load()) {
      *last = entry;
      if (KeyOf(entry->length, entry->tableHash) != key) continue;
      if (length == 0) return entry;
      const char* own = inlined ? entry->inlineText : entry->text;
      if (EqualBytes(own, text, length)) return entry;
      if (!EqualsFolded(own, text, length)) continue;
      *canonical = entry;
      for (StringEntry* variant = entry->nextVariant.load(); variant; variant = variant->nextVariant.load()) {
        if (EqualBytes(inlined ? variant->inlineText : variant->text, text, length)) return variant;
      }
      return nullptr;
    }
    return nullptr;
  }

  // The handle bits of a counted reference to an existing entry of the text, or 0 (not there, or
  // being purged).
  uintptr_t FindWithoutLock(uint32_t tableHash, const char* text, uint32_t length) {
    ReadGuard guard;
    if (!guard.IsActive()) return 0;
    StringEntry* canonical;
    StringEntry* last;
    StringEntry* found =
        FindSpelling(buckets[BucketOfTableHash(tableHash)].load(), tableHash, text, length, &canonical, &last);
    if (found == nullptr) return 0;
    if (auto hook = g_lookUpFoundHook.load(std::memory_order_relaxed)) hook();
    return CountFound(found, canonical);
  }

  // The handle bits of a counted reference to a spelling the walk found, 0 when a purge has taken
  // it. A spelling found in the chain is canonical and holds its own count; a second spelling's
  // count is its canonical entry's, which the walk has just read.
  [[gnu::always_inline]] static uintptr_t CountFound(StringEntry* found, StringEntry* canonical) {
    if (__builtin_expect(canonical != nullptr, 0)) {
      if (!TryAddRef(canonical->count)) return 0;
      return reinterpret_cast<uintptr_t>(found) | kVariantBit;
    }
    if (!TryAddRef(found->count)) return 0;
    return reinterpret_cast<uintptr_t>(found);
  }

  // The look-up of a name that exists, as FindWithoutLock, with nothing on its path that calls out:
  // the handle bits of a counted reference; 0 when the text is not there or is being purged;
  // kTakeSlowPath when a purge is due, a test hook is set or the thread holds no reader slot yet.
  static constexpr uintptr_t kTakeSlowPath = 1;
  [[gnu::always_inline]] uintptr_t FindCounted(uint32_t tableHash, const char* text, uint32_t length) {
    if (createdSincePurge.load(std::memory_order_relaxed) >= kCreationsPerPurge) return kTakeSlowPath;
    if (g_lookUpFoundHook.load(std::memory_order_relaxed) != nullptr) return kTakeSlowPath;
    ReadGuard guard{ReadGuard::HeldSlotOnly{}};
    if (!guard.IsActive()) return kTakeSlowPath;
    StringEntry* canonical;
    StringEntry* last;
    StringEntry* found =
        FindSpelling(buckets[BucketOfTableHash(tableHash)].load(), tableHash, text, length, &canonical, &last);
    return found != nullptr ? CountFound(found, canonical) : 0;
  }

  // The rest of Intern, out of line so that the look-up above keeps few registers and stack: the
  // purge when due, the look-up with its test hook or a new reader slot (lookFirst), then the
  // look-up under the shard lock that creates the entry when it is new.
  [[gnu::noinline]] uintptr_t InternSlowly(uint32_t tableHash, const char* text, uint32_t length, bool lookFirst) {
    if (lookFirst) {
      PurgeIfDue();
      if (const uintptr_t bits = FindWithoutLock(tableHash, text, length)) return bits;
    }
    return FindOrInsert(tableHash, text, length);
  }

  // The canonical entry of the text while someone holds it, or null; counts nothing. The caller
  // reads the entry before its guard (or the shard lock) ends.
  StringEntry* FindHeld(uint32_t tableHash, const char* text, uint32_t length) {
    StringEntry* canonical;
    StringEntry* last;
    StringEntry* found =
        FindSpelling(buckets[BucketOfTableHash(tableHash)].load(), tableHash, text, length, &canonical, &last);
    // Any spelling (one not interned yet as well) is the name of its canonical entry, whose own
    // text is the canonical text and whose count is the one shared by all spellings.
    if (canonical != nullptr) found = canonical;
    // An unreferenced entry (count 0, or taken by a purge) is held by no string alive now.
    return found != nullptr && found->count.load(std::memory_order_relaxed) > 0 ? found : nullptr;
  }

  // The handle bits of a counted reference to the entry of the text, created when new; 0 when
  // memory runs out.
  uintptr_t FindOrInsert(uint32_t tableHash, const char* text, uint32_t length) {
    std::lock_guard<std::mutex> lock(ShardOf(tableHash));
    std::atomic<StringEntry*>& head = buckets[BucketOfTableHash(tableHash)];
    StringEntry* canonical;
    StringEntry* last;
    // Under the shard lock no purge is taking entries of this bucket, so a found entry is alive.
    if (StringEntry* found = FindSpelling(head.load(), tableHash, text, length, &canonical, &last)) {
      const uintptr_t bits = reinterpret_cast<uintptr_t>(found) | (canonical != nullptr ? kVariantBit : 0);
      AddRef(bits);
      return bits;
    }
    StringEntry* entry = CreateEntry(text, length, tableHash);
    if (entry == nullptr) return 0;
    if (canonical != nullptr) {
      entry->canonicalText = canonical->canonicalText;
      entry->countPtr = &canonical->count;
      StringEntry* tail = canonical;
      while (StringEntry* next = tail->nextVariant.load()) tail = next;
      const uintptr_t bits = reinterpret_cast<uintptr_t>(entry) | kVariantBit;
      AddRef(bits);
      tail->nextVariant.store(entry);
      return bits;
    }
    // Not linked yet, so no other thread counts it: the first reference needs no locked step.
    entry->count.store(1, std::memory_order_relaxed);
    if (last == nullptr) {
      head.store(entry);
    } else {
      last->nextInBucket.store(entry);
    }
    return reinterpret_cast<uintptr_t>(entry);
  }

  void Purge() {
    std::unique_lock<std::mutex> purging(purgeMutex, std::try_to_lock);
    if (!purging.owns_lock()) return;  // another thread is purging right now
    StringEntry* reclaimed = nullptr;
    uint32_t reclaimedCount = 0;
    for (uint32_t word = 0; word < kBucketCount / 64; ++word) {
      // A plain look first: a word with no dead bucket needs no locked step.
      if (g_deadBuckets[word].load(std::memory_order_relaxed) == 0) continue;
      uint64_t bits = g_deadBuckets[word].exchange(0, std::memory_order_acq_rel);
      if (bits == 0) continue;
      // The 64 buckets of one word lie in one shard.
      std::lock_guard<std::mutex> lock(shardMutex[word * 64 / kBucketsPerShard]);
      // The chains' first entries are fetched together, not one after the other as the walk
      // reaches them: most lie outside the caches.
      for (uint64_t rest = bits; rest != 0; rest &= rest - 1) {
        if (StringEntry* head = buckets[word * 64 + static_cast<uint32_t>(__builtin_ctzll(rest))].load()) {
          __builtin_prefetch(head);
        }
      }
      while (bits != 0) {
        const uint32_t bucket = word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
        bits &= bits - 1;
        std::atomic<StringEntry*>* link = &buckets[bucket];
        while (StringEntry* entry = link->load()) {
          int32_t unreferenced = 0;
          // A plain look first: most entries of a bucket are alive, and need no locked instruction.
          if (entry->count.load(std::memory_order_relaxed) != 0 ||
              !entry->count.compare_exchange_strong(unreferenced, kDeadCount)) {
            link = &entry->nextInBucket;
            continue;
          }
          // Unlinked, but its own links stay intact for look-ups still standing on it.
          link->store(entry->nextInBucket.load());
          entry->nextFree = reclaimed;
          reclaimed = entry;
          reclaimedCount++;
        }
      }
    }
    if (reclaimed != nullptr) WaitForReaders(g_purgeWaitingHook.load(std::memory_order_relaxed));
    StringEntry* freed = nullptr;
    StringEntry* freedTail = nullptr;
    uint32_t freedCount = 0;
    auto release = [&](StringEntry* entry) {
      FreeText(entry);
      entry->nextFree = freed;
      freed = entry;
      if (freedTail == nullptr) freedTail = entry;
      freedCount++;
    };
    for (StringEntry* entry = reclaimed; entry;) {
      StringEntry* next = entry->nextFree;
      for (StringEntry* variant = entry->nextVariant.load(); variant;) {
        StringEntry* nextVariant = variant->nextVariant.load();
        release(variant);
        variant = nextVariant;
      }
      release(entry);
      entry = next;
    }
    if (freed != nullptr) {
      std::lock_guard<std::mutex> lock(entryMutex);
      freedTail->nextFree = freeList;
      freeList = freed;
      freeCount += freedCount;
    }
    std::lock_guard<std::mutex> lock(statsMutex);
    purges++;
    lastPurgeReclaimed = reclaimedCount;
  }

  // Runs a purge when 1000 entries were created since the last one.
  void PurgeIfDue() {
    if (createdSincePurge.load(std::memory_order_relaxed) < kCreationsPerPurge) return;
    int32_t seen = createdSincePurge.load(std::memory_order_relaxed);
    while (seen >= kCreationsPerPurge) {
      if (createdSincePurge.compare_exchange_weak(seen, 0, std::memory_order_relaxed)) {
        Purge();
        return;
      }
    }
  }
};

StringPool::StringPool() {
  alignas(Impl) static unsigned char storage[sizeof(Impl)];
  impl_ = new (storage) Impl();
  void* buckets = Alloc(sizeof(std::atomic<StringEntry*>) * kBucketCount);
  if (buckets != nullptr) {
    impl_->buckets = static_cast<std::atomic<StringEntry*>*>(buckets);
    for (uint32_t i = 0; i < kBucketCount; ++i) new (&impl_->buckets[i]) std::atomic<StringEntry*>(nullptr);
  }
  impl_->AddBlock();
}

namespace {
// The pool once made: every string operation reads it, so it is one load away, and the one-time
// construction (with its guard and calls) stays out of their paths.
std::atomic<StringPool*> g_pool{nullptr};
}  // namespace

StringPool& StringPool::CreateInstance() {
  alignas(StringPool) static unsigned char storage[sizeof(StringPool)];
  static StringPool* pool = new (storage) StringPool();
  g_pool.store(pool, std::memory_order_release);
  return *pool;
}

StringPool& StringPool::GetInstance() {
  StringPool* pool = g_pool.load(std::memory_order_acquire);
  return __builtin_expect(pool != nullptr, 1) ? *pool : CreateInstance();
}

void StringPool::SetTestHooks(const TestHooks& hooks) {
  g_lookUpFoundHook.store(hooks.lookUpFound);
  g_purgeWaitingHook.store(hooks.purgeWaiting);
}

uint32_t StringPool::Hash(const char* text, size_t length) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  uint32_t h = static_cast<uint32_t>(length) ^ kHashSeed;
  while (length >= 4) {
    uint32_t k = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
                 (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    k |= 0x20202020u;
    k *= kMurmurMultiplier;
    k ^= k >> 24;
    k *= kMurmurMultiplier;
    h *= kMurmurMultiplier;
    h ^= k;
    bytes += 4;
    length -= 4;
  }
  switch (length) {
    case 3:
      h ^= static_cast<uint32_t>(bytes[2] | 0x20) << 16;
      [[fallthrough]];
    case 2:
      h ^= static_cast<uint32_t>(bytes[1] | 0x20) << 8;
      [[fallthrough]];
    case 1:
      h ^= static_cast<uint32_t>(bytes[0] | 0x20);
      h *= kMurmurMultiplier;
      break;
    default:
      break;
  }
  h ^= h >> 13;
  h *= kMurmurMultiplier;
  h ^= h >> 15;
  return h;
}

void StringPool::Intern(const char* begin, const char* end, String& out) {
  const size_t length = static_cast<size_t>(end - begin);
  if (begin == nullptr || end < begin || length >= std::numeric_limits<uint32_t>::max() || impl_->buckets == nullptr) {
    return InternSlowly(nullptr, 0, 0, 0, out);
  }
  const uint32_t tableHash = TableHash(begin, end);
  const uintptr_t bits = impl_->FindCounted(tableHash, begin, static_cast<uint32_t>(length));
  // The common case, an existing name stored in an empty handle, calls nothing: no register is
  // saved and nothing else is stored before the count's locked step.
  if (__builtin_expect(bits > Impl::kTakeSlowPath && out.bits_ == 0, 1)) {
    out.bits_ = bits;
    return;
  }
  return InternSlowly(begin, static_cast<uint32_t>(length), tableHash, bits, out);
}

void StringPool::InternSlowly(const char* begin, uint32_t length, uint32_t tableHash, uintptr_t found, String& out) {
  uintptr_t bits = found;
  if (begin != nullptr && bits <= Impl::kTakeSlowPath) {
    bits = impl_->InternSlowly(tableHash, begin, length, bits == Impl::kTakeSlowPath);
  }
  out.ResetBits(bits);
}

StringRef StringPool::Find(const char* begin, const char* end) {
  const char* notFound = detail::kNotFoundText;
  if (begin == nullptr || end <= begin) return StringRef();  // the empty text: the null handle's
  const size_t length = static_cast<size_t>(end - begin);
  if (length >= std::numeric_limits<uint32_t>::max() || impl_->buckets == nullptr) return StringRef(notFound, 0);
  const uint32_t tableHash = TableHash(begin, end);
  ReadGuard guard;
  if (guard.IsActive()) {
    // Under the guard no purge reuses what the walk stands on, so the fields read are the name's.
    const StringEntry* found = impl_->FindHeld(tableHash, begin, static_cast<uint32_t>(length));
    return found != nullptr ? StringRef(found->text, found->hash) : StringRef(notFound, 0);
  }
  // The thread is ending: no purge takes entries of a bucket while its shard lock is held.
  std::lock_guard<std::mutex> lock(impl_->ShardOf(tableHash));
  const StringEntry* found = impl_->FindHeld(tableHash, begin, static_cast<uint32_t>(length));
  return found != nullptr ? StringRef(found->text, found->hash) : StringRef(notFound, 0);
}

StringRef::StringRef(std::string_view text) {
  *this = StringPool::GetInstance().Find(text.data(), text.data() + text.size());
}

StringPool::Stats StringPool::GetStats() {
  Stats stats;
  if (impl_->buckets != nullptr) {
    // Shard by shard: each shard's buckets are counted under its lock.
    for (uint32_t shard = 0; shard < kShardCount; ++shard) {
      std::lock_guard<std::mutex> lock(impl_->shardMutex[shard]);
      for (uint32_t bucket = shard * kBucketsPerShard; bucket < (shard + 1) * kBucketsPerShard; ++bucket) {
        for (StringEntry* entry = impl_->buckets[bucket].load(); entry; entry = entry->nextInBucket.load()) {
          stats.canonicalEntries++;
          for (StringEntry* variant = entry->nextVariant.load(); variant; variant = variant->nextVariant.load()) {
            stats.variantEntries++;
          }
        }
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(impl_->entryMutex);
    stats.freeEntries = impl_->freeCount;
    stats.blocks = impl_->blockCount;
  }
  stats.createdSincePurge = impl_->createdSincePurge.load();
  std::lock_guard<std::mutex> lock(impl_->statsMutex);
  stats.purges = impl_->purges;
  stats.lastPurgeReclaimed = impl_->lastPurgeReclaimed;
  return stats;
}

namespace detail {
void MarkStringEntryDead(uint32_t tableHash) { MarkBucketOfDeadEntry(tableHash); }
}  // namespace detail

// ---- String ----

String::String(const char* text) {
  if (text != nullptr && text[0] != 0) StringPool::GetInstance().Intern(text, text + std::strlen(text), *this);
}

String::String(const char* begin, const char* end) { StringPool::GetInstance().Intern(begin, end, *this); }

String::String(std::string_view text) {
  if (!text.empty()) StringPool::GetInstance().Intern(text.data(), text.data() + text.size(), *this);
}

String& String::operator=(const String& other) {
  AddRef(other.bits_);
  ResetBits(other.bits_);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    ResetBits(other.bits_);
    other.bits_ = 0;
  }
  return *this;
}

String& String::operator=(const char* text) {
  if (text == nullptr || text[0] == 0) {
    ResetBits(0);
  } else {
    StringPool::GetInstance().Intern(text, text + std::strlen(text), *this);
  }
  return *this;
}

void String::ResetBits(uintptr_t bits) {
  static_assert(alignof(StringEntry) > kVariantBit, "an entry's address leaves the variant bit free");
  static_assert(kVariantBit == kovo::kVariantBit, "the pool marks second spellings as handles do");
  const uintptr_t old = bits_;
  bits_ = bits;
  Release(old);
}

bool operator==(const String& a, const char* text) {
  if (text == nullptr || text[0] == 0) return a.IsNull();
  const size_t length = std::strlen(text);
  return !a.IsNull() && a.Length() == length && EqualsFolded(a.c_str(), text, length);
}

bool operator<(const String& a, const String& b) {
  if (a == b) return false;
  const char* textA = a.c_str();
  const char* textB = b.c_str();
  const uint32_t lengthA = a.Length();
  const uint32_t lengthB = b.Length();
  const uint32_t common = std::min(lengthA, lengthB);
  for (uint32_t i = 0; i < common; ++i) {
    const signed char byteA = static_cast<signed char>(FoldLower(textA[i]));
    const signed char byteB = static_cast<signed char>(FoldLower(textB[i]));
    if (byteA != byteB) return byteA < byteB;
  }
  // The shorter text's terminator (0) meets the longer text's next byte; when that byte is a zero
  // as well, the shorter text sorts first.
  if (lengthA < lengthB) {
    const signed char next = static_cast<signed char>(FoldLower(textB[lengthA]));
    return next != 0 ? 0 < next : true;
  }
  if (lengthB < lengthA) {
    const signed char next = static_cast<signed char>(FoldLower(textA[lengthB]));
    return next != 0 ? next < 0 : false;
  }
  return false;
}

String String::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  String result = FormatV(format, args);
  va_end(args);
  return result;
}

String String::FormatV(const char* format, va_list args) {
  constexpr size_t kFirstTry = 512;
  constexpr size_t kLastTry = 65536;
  char stackBuffer[kFirstTry];
  char* buffer = stackBuffer;
  size_t trySize = kFirstTry;
  size_t capacity = kFirstTry;
  String result;
  if (format == nullptr) return result;
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    const int written = std::vsnprintf(buffer, trySize - 1, format, copy);
    va_end(copy);
    if (written >= 0 && static_cast<size_t>(written) + 1 < trySize) {
      result = buffer;
      break;
    }
    if (trySize >= kLastTry) break;
    trySize *= 2;
    if (capacity < trySize) {
      const size_t newCapacity = std::max(capacity * 4, trySize);
      char* grown = static_cast<char*>(AllocUninitialized(newCapacity));
      if (grown == nullptr) break;
      std::memcpy(grown, buffer, capacity);
      if (buffer != stackBuffer) Free(buffer);
      buffer = grown;
      capacity = newCapacity;
    }
  }
  if (buffer != stackBuffer) Free(buffer);
  return result;
}

String& String::Append(char byte) {
  const uint32_t length = Length();
  TextBuilder builder(static_cast<size_t>(length) + 1);
  char* text = builder.data();
  if (text == nullptr) return *this;
  std::memcpy(text, c_str(), length);
  text[length] = byte;
  *this = builder.Intern();
  return *this;
}

String& String::Append(const char* text) {
  if (text == nullptr || text[0] == 0) return *this;
  if (IsEmpty()) return *this = text;
  const size_t extra = std::strlen(text);
  const size_t length = Length();
  TextBuilder builder(length + extra);
  char* buffer = builder.data();
  if (buffer == nullptr) return *this;
  std::memcpy(buffer, c_str(), length);
  std::memcpy(buffer + length, text, extra);
  *this = builder.Intern();
  return *this;
}

String& String::Append(const String& text) {
  if (text.IsEmpty()) return *this;
  if (IsEmpty()) return *this = text;
  const size_t extra = text.Length();
  const size_t length = Length();
  TextBuilder builder(length + extra);
  char* buffer = builder.data();
  if (buffer == nullptr) return *this;
  std::memcpy(buffer, c_str(), length);
  std::memcpy(buffer + length, text.c_str(), extra);
  *this = builder.Intern();
  return *this;
}

namespace {
String MapCase(const String& source, char (*map)(char)) {
  if (source.IsNull()) return String();
  const uint32_t length = source.Length();
  TextBuilder builder(length);
  char* buffer = builder.data();
  if (buffer == nullptr) return String();
  const char* text = source.c_str();
  for (uint32_t i = 0; i < length; ++i) buffer[i] = map(text[i]);
  return builder.Intern();
}

bool InSet(char byte, const char* set, size_t setLength) {
  const char upper = FoldUpper(byte);
  for (size_t i = 0; i < setLength; ++i) {
    if (FoldUpper(set[i]) == upper) return true;
  }
  return false;
}
}  // namespace

String String::ToLower(const String& text) { return MapCase(text, FoldLower); }
String String::ToUpper(const String& text) { return MapCase(text, FoldUpper); }

int32_t String::Find(char byte, int32_t start) const {
  const int32_t length = static_cast<int32_t>(Length());
  if (start < 0 || start >= length) return -1;
  const char* text = c_str();
  for (int32_t i = start; i < length; ++i) {
    if (text[i] == byte) return i;
  }
  return -1;
}

int32_t String::FindFirstNotOf(char byte, int32_t start) const {
  const int32_t length = static_cast<int32_t>(Length());
  if (start < 0 || start >= length) return -1;
  const char* text = c_str();
  for (int32_t i = start; i < length; ++i) {
    if (text[i] != byte) return i;
  }
  return -1;
}

int32_t String::FindFirstOf(const char* set, int32_t start) const {
  if (set == nullptr || set[0] == 0) return start;
  const int32_t length = static_cast<int32_t>(Length());
  if (start < 0 || start >= length) return -1;
  const size_t setLength = std::strlen(set);
  const char* text = c_str();
  for (int32_t i = start; i < length; ++i) {
    if (InSet(text[i], set, setLength)) return i;
  }
  return -1;
}

int32_t String::FindFirstOf(const String& set, int32_t start) const {
  if (set.IsNull()) return start;
  const int32_t length = static_cast<int32_t>(Length());
  if (start < 0 || start >= length) return -1;
  const char* text = c_str();
  for (int32_t i = start; i < length; ++i) {
    if (InSet(text[i], set.c_str(), set.Length())) return i;
  }
  return -1;
}

int32_t String::FindFirstNotOf(const String& set, int32_t start) const {
  if (set.IsEmpty()) return start;
  const int32_t length = static_cast<int32_t>(Length());
  if (start < 0 || start >= length) return -1;
  const char* text = c_str();
  for (int32_t i = start; i < length; ++i) {
    if (!InSet(text[i], set.c_str(), set.Length())) return i;
  }
  return -1;
}

int32_t String::FindLast(char byte, int32_t position) const {
  const int32_t length = static_cast<int32_t>(Length());
  if (position == -1) position = length - 1;
  if (position < 0 || position >= length) return -1;
  const char* text = c_str();
  for (int32_t i = position; i >= 0; --i) {
    if (text[i] == byte) return i;
  }
  return -1;
}

int32_t String::FindNoCase(const char* text, int32_t start) const {
  if (text == nullptr || text[0] == 0) return 0;
  const int32_t length = static_cast<int32_t>(Length());
  if (length == 0 || start >= length) return -1;
  if (start < 0) start = 0;
  const int32_t textLength = static_cast<int32_t>(std::strlen(text));
  const char* own = c_str();
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (int32_t i = start; i + textLength <= length; ++i) {
    int32_t k = 0;
    while (k < textLength && lower(own[i + k]) == lower(text[k])) ++k;
    if (k == textLength) return i;
  }
  return -1;
}

int32_t String::FindLastOf(const char* set, int32_t position) const {
  const int32_t length = static_cast<int32_t>(Length());
  if (position == -1) position = length - 1;
  if (set == nullptr || set[0] == 0) return position;
  if (position < 0 || position >= length) return -1;
  const size_t setLength = std::strlen(set);
  const char* text = c_str();
  for (int32_t i = position; i >= 0; --i) {
    if (InSet(text[i], set, setLength)) return i;
  }
  return -1;
}

// ---- on-disk form ----

namespace stream::detail {

bool ReadStringBytes(void* stream, ReadBytesFn read, uint32_t length, String& out) {
  if (length == 0) {
    out = String();
    return true;
  }
  TextBuilder builder(length);
  char* buffer = builder.data();
  if (buffer == nullptr || read(stream, buffer, length) != static_cast<int32_t>(length)) {
    out = String();
    return false;
  }
  // Interned as a C string: a zero byte ends the text.
  const size_t textLength = strnlen(buffer, length);
  if (textLength == 0) {
    out = String();
  } else {
    StringPool::GetInstance().Intern(buffer, buffer + textLength, out);
  }
  return true;
}

}  // namespace stream::detail
}  // namespace kovo
