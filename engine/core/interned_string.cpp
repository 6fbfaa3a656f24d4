#include "engine/core/interned_string.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "engine/core/memory.h"

namespace kovo {

// One spelling of an interned text. Variants share the canonical entry's hash, canonical text and
// reference count.
struct StringEntry {
  uint32_t length;
  uint32_t hash;
  const char* canonicalText;
  char* text;
  StringEntry* nextInBucket;  // also links the free list
  StringEntry* nextVariant;
  std::atomic<int32_t> count;
  std::atomic<int32_t>* countPtr;  // null while the entry is free
  char inlineText[32];
};

namespace {

constexpr uint32_t kBucketCount = 65536;
constexpr uint32_t kEntriesPerBlock = 64;
constexpr int32_t kCreationsPerPurge = 1000;
// Texts shorter than this live in the entry itself.
constexpr size_t kInlineLimit = 31;
constexpr uint32_t kMurmurMultiplier = 0x5BD1E995u;
constexpr uint32_t kHashSeed = 0xFF4F5u;
constexpr size_t kStackBufferSize = 1024;
constexpr size_t kMinHeapBufferSize = 4096;

char g_emptyText[1] = {0};

struct EntryBlock {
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

void AddRef(StringEntry* entry) {
  if (entry) entry->countPtr->fetch_add(1);
}

void Release(StringEntry* entry) {
  if (entry) entry->countPtr->fetch_sub(1);
}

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

struct StringPool::Impl {
  std::mutex mutex;
  StringEntry** buckets = nullptr;
  EntryBlock* firstBlock = nullptr;
  EntryBlock* newestBlock = nullptr;
  uint32_t blockCount = 0;
  StringEntry* freeList = nullptr;  // last reclaimed entry first
  uint32_t freeCount = 0;
  int32_t createdSincePurge = 0;
  uint32_t purges = 0;
  uint32_t lastPurgeReclaimed = 0;

  bool AddBlock() {
    void* memory = Alloc(sizeof(EntryBlock));
    if (memory == nullptr) return false;
    EntryBlock* block = new (memory) EntryBlock();
    if (newestBlock) {
      newestBlock->next = block;
    } else {
      firstBlock = block;
    }
    newestBlock = block;
    blockCount++;
    return true;
  }

  // Takes a free entry and gives it its own copy of the text; null when memory runs out.
  StringEntry* CreateEntry(const char* text, uint32_t length) {
    char* heapText = nullptr;
    if (length >= kInlineLimit) {
      heapText = static_cast<char*>(Alloc(static_cast<size_t>(length) + 1));
      if (heapText == nullptr) return nullptr;
    }
    StringEntry* entry = nullptr;
    if (freeList) {
      entry = freeList;
      freeList = entry->nextInBucket;
      freeCount--;
    } else {
      if (newestBlock == nullptr || newestBlock->handedOut == kEntriesPerBlock) {
        if (!AddBlock()) {
          Free(heapText);
          return nullptr;
        }
      }
      entry = &newestBlock->entries[newestBlock->handedOut++];
    }
    createdSincePurge++;

    entry->length = length;
    entry->hash = 0;
    entry->nextInBucket = nullptr;
    entry->nextVariant = nullptr;
    entry->count.store(0);
    entry->countPtr = &entry->count;
    entry->text = heapText ? heapText : entry->inlineText;
    if (length > 0) std::memcpy(entry->text, text, length);
    entry->text[length] = 0;
    entry->canonicalText = entry->text;
    return entry;
  }

  StringEntry* CreateCanonical(uint32_t hash, const char* text, uint32_t length) {
    StringEntry* entry = CreateEntry(text, length);
    if (entry) entry->hash = hash;
    return entry;
  }

  void FreeEntry(StringEntry* entry) {
    entry->countPtr = nullptr;
    if (entry->text != entry->inlineText) Free(entry->text);
    entry->text = nullptr;
    entry->canonicalText = nullptr;
    entry->nextInBucket = nullptr;
    entry->nextVariant = nullptr;
  }

  uint32_t Purge() {
    uint32_t reclaimed = 0;
    for (uint32_t bucket = 0; bucket < kBucketCount; ++bucket) {
      StringEntry** link = &buckets[bucket];
      while (StringEntry* entry = *link) {
        if (entry->count.load() != 0) {
          link = &entry->nextInBucket;
          continue;
        }
        *link = entry->nextInBucket;
        for (StringEntry* variant = entry->nextVariant; variant;) {
          StringEntry* next = variant->nextVariant;
          FreeEntry(variant);
          variant = next;
        }
        FreeEntry(entry);
        reclaimed++;
      }
    }
    // Rebuilt in block order; the entry appended last is handed out first.
    freeList = nullptr;
    freeCount = 0;
    for (EntryBlock* block = firstBlock; block; block = block->next) {
      for (uint32_t i = 0; i < block->handedOut; ++i) {
        StringEntry* entry = &block->entries[i];
        if (entry->countPtr != nullptr) continue;
        entry->nextInBucket = freeList;
        freeList = entry;
        freeCount++;
      }
    }
    purges++;
    lastPurgeReclaimed = reclaimed;
    return reclaimed;
  }

  StringEntry* FindOrInsert(uint32_t hash, const char* text, uint32_t length) {
    if (createdSincePurge >= kCreationsPerPurge) {
      createdSincePurge = 0;
      Purge();
    }
    StringEntry*& head = buckets[BucketOf(hash)];
    if (head == nullptr) {
      head = CreateCanonical(hash, text, length);
      return head;
    }
    StringEntry* last = nullptr;
    for (StringEntry* entry = head; entry; entry = entry->nextInBucket) {
      last = entry;
      if (entry->length != length) continue;
      if (length == 0) return entry;
      // Texts equal ignoring case have equal hashes, so a different hash rules both tests out.
      if (entry->hash != hash) continue;
      if (std::memcmp(entry->text, text, length) == 0) return entry;
      if (!EqualsFolded(entry->text, text, length)) continue;
      StringEntry* tail = entry;
      for (StringEntry* variant = entry->nextVariant; variant; variant = variant->nextVariant) {
        if (std::memcmp(variant->text, text, length) == 0) return variant;
        tail = variant;
      }
      StringEntry* variant = CreateEntry(text, length);
      if (variant == nullptr) return nullptr;
      variant->hash = entry->hash;
      variant->canonicalText = entry->canonicalText;
      variant->countPtr = &entry->count;
      tail->nextVariant = variant;
      return variant;
    }
    StringEntry* entry = CreateCanonical(hash, text, length);
    if (entry) last->nextInBucket = entry;
    return entry;
  }
};

StringPool::StringPool() {
  alignas(Impl) static unsigned char storage[sizeof(Impl)];
  impl_ = new (storage) Impl();
  impl_->buckets = static_cast<StringEntry**>(Alloc(sizeof(StringEntry*) * kBucketCount));
  impl_->AddBlock();
}

StringPool& StringPool::GetInstance() {
  alignas(StringPool) static unsigned char storage[sizeof(StringPool)];
  static StringPool* pool = new (storage) StringPool();
  return *pool;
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
  StringEntry* entry = nullptr;
  if (begin != nullptr && end >= begin && length < std::numeric_limits<uint32_t>::max()) {
    const uint32_t hash = Hash(begin, length);
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->buckets != nullptr) {
      entry = impl_->FindOrInsert(hash, begin, static_cast<uint32_t>(length));
      AddRef(entry);
    }
    out.Reset(entry);
    return;
  }
  out.Reset(nullptr);
}

StringPool::Stats StringPool::GetStats() {
  Stats stats;
  std::lock_guard<std::mutex> lock(impl_->mutex);
  if (impl_->buckets != nullptr) {
    for (uint32_t bucket = 0; bucket < kBucketCount; ++bucket) {
      for (StringEntry* entry = impl_->buckets[bucket]; entry; entry = entry->nextInBucket) {
        stats.canonicalEntries++;
        for (StringEntry* variant = entry->nextVariant; variant; variant = variant->nextVariant) stats.variantEntries++;
      }
    }
  }
  stats.freeEntries = impl_->freeCount;
  stats.blocks = impl_->blockCount;
  stats.createdSincePurge = impl_->createdSincePurge;
  stats.purges = impl_->purges;
  stats.lastPurgeReclaimed = impl_->lastPurgeReclaimed;
  return stats;
}

// ---- String ----

String::String(const char* text) {
  if (text != nullptr && text[0] != 0) StringPool::GetInstance().Intern(text, text + std::strlen(text), *this);
}

String::String(const char* begin, const char* end) { StringPool::GetInstance().Intern(begin, end, *this); }

String::String(std::string_view text) {
  if (!text.empty()) StringPool::GetInstance().Intern(text.data(), text.data() + text.size(), *this);
}

String::String(const String& other) : entry_(other.entry_) { AddRef(entry_); }

String::~String() { Release(entry_); }

String& String::operator=(const String& other) {
  AddRef(other.entry_);
  Reset(other.entry_);
  return *this;
}

String& String::operator=(String&& other) noexcept {
  if (this != &other) {
    Reset(other.entry_);
    other.entry_ = nullptr;
  }
  return *this;
}

String& String::operator=(const char* text) {
  if (text == nullptr || text[0] == 0) {
    Reset(nullptr);
  } else {
    StringPool::GetInstance().Intern(text, text + std::strlen(text), *this);
  }
  return *this;
}

void String::Reset(StringEntry* entry) {
  StringEntry* old = entry_;
  entry_ = entry;
  Release(old);
}

const char* String::c_str() const { return entry_ ? entry_->text : g_emptyText; }
uint32_t String::Length() const { return entry_ ? entry_->length : 0; }
uint32_t String::GetHash() const { return entry_ ? entry_->hash : 0; }
const char* String::CanonicalText() const { return entry_ ? entry_->canonicalText : nullptr; }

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
